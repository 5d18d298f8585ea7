// OPL2 synthesizer: registers, timers and the per-sample synthesis.
#include "pc/opl/opl.h"

#include <math.h>
#include <string.h>

#include <initializer_list>

#include "host/host.h"

OplState g_opl;
// Both tables are indexed by 8 bits and combined in g_magnitude: g_logsin turns a quarter-wave
// position into attenuation, and adding attenuations there replaces multiplying amplitudes.
u16 g_logsin[256];
u16 g_exp[256];
bool g_opl_tables_built = false;

// Register slot (index & 1Fh) to operator; FFh = no operator.
const u8 k_slot_op[32] = {
    0,    1,    2,    3,    4,    5,    0xFF, 0xFF, 6,    7,    8,    9,    10,   11,   0xFF, 0xFF,
    12,   13,   14,   15,   16,   17,   0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
// Modulator of each channel; the carrier is the modulator + 3.
const u8 k_ch_mod[9] = {0, 1, 2, 6, 7, 8, 12, 13, 14};
// Twice the frequency multiple.
static const u8 k_mult[16] = {1, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 20, 24, 24, 30, 30};
static const u8 k_ksl_rom[16] = {0, 32, 40, 45, 48, 51, 53, 55, 56, 58, 59, 60, 61, 62, 63, 64};
// ksl_base is at most 224, so the shift of 8 for level 0 always gives 0. Levels 1, 2 and 3 give a
// half, a quarter and all of it.
static const u8 k_ksl_shift[4] = {8, 1, 2, 0};
static const i8 vib_pat[8] = {0, 1, 2, 1, 0, -1, -2, -1};

// The magnitude of every log-domain value 0..8190: (2 x exp + 2048) >> (v >> 8).
static u16 g_magnitude[8191];

// What every operator of one sample shares, read once per sample into
// locals: the tremolo and vibrato positions and the chip-wide switches.
struct OplShared {
    // tremolo is an attenuation in envelope units, already scaled for depth; vib_pos indexes
    // vib_pat.
    int tremolo;
    int vib_pos;
    bool vib_depth;
    bool wave_enable;
    bool note_select;
};
static OplShared g_shared;  // of the latest sample, for opl_op

static OplShared shared_now(int tremolo, int vib_pos) {
    return OplShared{tremolo, vib_pos, g_opl.vibrato_depth != 0, g_opl.wave_enable != 0, g_opl.note_select != 0};
}

void opl_build_tables() {
    if (g_opl_tables_built) return;
    for (int i = 0; i < 256; i++) {
        // The half-step offset keeps the sine above zero, where the logarithm would be infinite.
        // Entry 0 is 2137, the quietest, and entry 255 is 0, the peak.
        double s = sin((i + 0.5) * M_PI / 512.0);
        g_logsin[i] = (u16)floor(-log2(s) * 256.0 + 0.5);
        g_exp[i] = (u16)floor((pow(2.0, (255 - i) / 256.0) - 1.0) * 1024.0 + 0.5);
    }
    // The low 8 bits pick the fraction and the rest halve the result: v = 0 gives 4084 and v = 256
    // gives 2042. Stopping at 8190 keeps the shift at 31 or less.
    for (int v = 0; v <= 8190; v++) g_magnitude[v] = (u16)((2 * g_exp[v & 0xFF] + 2048) >> (v >> 8));
    g_opl_tables_built = true;
}

void opl_reset() {
    g_opl = OplState{};
    // Zeroed operators would be at full level in the attack state, so both fields need setting.
    for (OplOperator& op : g_opl.op) {
        op.level = 511;
        op.state = OPL_RELEASE;
    }
    g_opl.noise = 1;
    g_shared = OplShared{};
}

// Only the phase restarts; the attack climbs from whatever level the operator still has.
static void key_on(OplOperator& op) {
    op.phase = 0;
    op.state = OPL_ATTACK;
}

static void key_off(OplOperator& op) { op.state = OPL_RELEASE; }

void opl_write_index(u8 index) {
    g_opl.index = index;
    g_opl.access_count++;
}

void opl_write_data(u8 value) { opl_write(g_opl.index, value); }

// Every access to the chip counts as one microsecond on top of the host
// clock, so a detection loop that polls the status sees a timer expire
// however coarse the clock is.
static u64 opl_now() { return host_time_us() + g_opl.access_count; }

// Timers have no events of their own; expiry is worked out when the status is read. A preset of
// FFh in timer 1 expires after 80 us, and in timer 2 after 320 us. A timer counts only if started
// and not masked, and its flag stays until bit 7 is written to register 04h.
u8 opl_read_status() {
    g_opl.access_count++;
    u64 v = opl_now();
    u8 c = g_opl.timer_control;
    if ((c & 0x41) == 0x01 && (i64)(v - g_opl.timer1_start) >= (i64)(256 - g_opl.timer1) * 80)
        g_opl.status |= 0xC0;
    if ((c & 0x22) == 0x02 && (i64)(v - g_opl.timer2_start) >= (i64)(256 - g_opl.timer2) * 320)
        g_opl.status |= 0xA0;
    return g_opl.status | 0x06;
}

static void write_rhythm(u8 v) {
    u8 old = g_opl.rhythm;
    u8 now = v & 0x3F;
    g_opl.tremolo_depth = (v >> 7) & 1;
    g_opl.vibrato_depth = (v >> 6) & 1;
    if (now & 0x20) {
        // With rhythm mode off before, no drum counts as held, so every drum bit set now starts
        // its drum. Going from 00h to 30h keys operators 12 and 15; writing 30h again changes
        // nothing.
        u8 before = (old & 0x20) ? (old & 0x1F) : 0;
        u8 changed = (now ^ before) & 0x1F;
        // bit 4 bass drum (operators 12 and 15), 3 snare (16), 2 tom-tom (14),
        // 1 cymbal (17), 0 hi-hat (13)
        static const struct { u8 bit, op, op2; } drums[5] = {
            {0x10, 12, 15}, {0x08, 16, 0xFF}, {0x04, 14, 0xFF}, {0x02, 17, 0xFF}, {0x01, 13, 0xFF}};
        for (const auto& d : drums) {
            if (!(changed & d.bit)) continue;
            for (u8 o : {d.op, d.op2}) {
                if (o == 0xFF) continue;
                if (now & d.bit) key_on(g_opl.op[o]);
                else key_off(g_opl.op[o]);
            }
        }
    }
    g_opl.rhythm = now;
}

void opl_write(u8 index, u8 v) {
    g_opl.regs[index] = v;
    if (index == 0x01) {
        g_opl.wave_enable = (v >> 5) & 1;
    } else if (index == 0x02) {
        g_opl.timer1 = v;
    } else if (index == 0x03) {
        g_opl.timer2 = v;
    } else if (index == 0x04) {
        // This write only clears the flags; its other bits are ignored and the timer control stays
        // as it was.
        if (v & 0x80) {
            g_opl.status = 0;
            return;
        }
        u8 old = g_opl.timer_control;
        // Only a change of the start bit from 0 to 1 restarts the timing; rewriting a set bit does
        // not.
        if ((v & 1) && !(old & 1)) g_opl.timer1_start = opl_now();
        if ((v & 2) && !(old & 2)) g_opl.timer2_start = opl_now();
        g_opl.timer_control = v;
    } else if (index == 0x08) {
        g_opl.note_select = (v >> 6) & 1;
    } else if (index >= 0x20 && index <= 0x95) {
        u8 o = k_slot_op[index & 0x1F];
        if (o == 0xFF) return;
        OplOperator& op = g_opl.op[o];
        switch (index & 0xE0) {
        case 0x20:
            op.am = (v >> 7) & 1;
            op.vib = (v >> 6) & 1;
            op.sustaining = (v >> 5) & 1;
            op.ksr = (v >> 4) & 1;
            op.multiple = v & 15;
            break;
        case 0x40:
            op.ksl = v >> 6;
            op.total_level = v & 63;
            break;
        case 0x60:
            op.attack = v >> 4;
            op.decay = v & 15;
            break;
        case 0x80:
            op.sustain = v >> 4;
            op.release = v & 15;
            break;
        }
    } else if (index >= 0xE0 && index <= 0xF5) {
        u8 o = k_slot_op[index & 0x1F];
        if (o != 0xFF) g_opl.op[o].waveform = v & 3;
    } else if (index >= 0xA0 && index <= 0xA8) {
        OplChannel& c = g_opl.ch[index - 0xA0];
        c.fnum = (u16)((c.fnum & 0x300) | v);
    } else if (index >= 0xB0 && index <= 0xB8) {
        int n = index - 0xB0;
        OplChannel& c = g_opl.ch[n];
        c.fnum = (u16)((c.fnum & 0xFF) | ((v & 3) << 8));
        c.block = (v >> 2) & 7;
        u8 key = (v >> 5) & 1;
        // Only an edge of the key bit acts, so a held note can change pitch through this register
        // without restarting.
        if (key != c.key) {
            OplOperator& mod = g_opl.op[k_ch_mod[n]];
            OplOperator& car = g_opl.op[k_ch_mod[n] + 3];
            if (key) {
                key_on(mod);
                key_on(car);
            } else {
                key_off(mod);
                key_off(car);
            }
        }
        c.key = key;
    } else if (index == 0xBD) {
        write_rhythm(v);
    } else if (index >= 0xC0 && index <= 0xC8) {
        OplChannel& c = g_opl.ch[index - 0xC0];
        c.feedback = (v >> 1) & 7;
        c.connection = v & 1;
    }
}

// Whole envelope steps this sample for rate r (1-15) of the current state.
static inline u32 env_steps(OplOperator* op, int offset, int rate) {
    int raw = offset + 4 * rate;
    int r = raw < 63 ? raw : 63;
    u32 base = 65536u + (u32)(r & 3) * 16384u;
    u32 inc = raw >= 56 ? base << ((r >> 2) - 13) : base >> (13 - (r >> 2));
    u32 acc = op->rate_acc + inc;
    op->rate_acc = acc & 0xFFFF;
    return acc >> 16;
}

// Rate offset of the key scale: the key scale number with KSR, else block / 2.
static inline int rate_offset(const OplOperator* op, u16 fnum, u8 block, bool note_select) {
    if (!op->ksr) return block >> 1;
    return 2 * block + ((note_select ? (fnum >> 8) : (fnum >> 9)) & 1);
}

static inline __attribute__((always_inline)) void envelope(OplOperator* op, u16 fnum, u8 block, bool ns) {
    switch (op->state) {
    case OPL_ATTACK:
        // Rate 15 reaches full level at once. Rate 0 never moves, so the operator stays in attack
        // unless its level is already 0.
        if (op->attack == 15) {
            op->level = 0;
        } else if (op->attack != 0) {
            u32 steps = env_steps(op, rate_offset(op, fnum, block, ns), op->attack);
            // The step shrinks with the level, giving a curved attack: 511 falls to 447, then 391.
            // The extra 1 makes sure that it reaches 0.
            for (u32 i = 0; i < steps && op->level > 0; i++) op->level = op->level - (op->level >> 3) - 1;
        }
        if (op->level <= 0) {
            op->level = 0;
            op->state = OPL_DECAY;
        }
        return;
    case OPL_DECAY: {
        if (op->decay != 0) op->level += (i32)env_steps(op, rate_offset(op, fnum, block, ns), op->decay);
        // The highest sustain setting stands for 496 instead of 240, close to silence.
        i32 target = op->sustain == 15 ? 496 : 16 * op->sustain;
        if (op->level >= target) {
            op->level = target;
            op->state = OPL_SUSTAIN;
        }
        return;
    }
    case OPL_SUSTAIN:
        // Without the hold flag the note goes on falling at the release rate while the key is
        // still down.
        if (op->sustaining) return;
        [[fallthrough]];
    default:
        if (op->release == 0) return;
        op->level += (i32)env_steps(op, rate_offset(op, fnum, block, ns), op->release);
        // Silence must settle at exactly 511, the value all_silent looks for.
        if (op->level >= 512) op->level = 511;
        return;
    }
}

void opl_envelope(OplOperator* op, u16 fnum, u8 block) { envelope(op, fnum, block, g_opl.note_select != 0); }

// Phase increment for one sample, with vibrato.
static inline void advance_phase(OplOperator* op, const OplChannel* ch, const OplShared& sh) {
    int f = ch->fnum;
    if (op->vib) {
        // The vibrato swing follows the top three bits of fnum: 580 gives 4, so the pattern's peak
        // of 2 shifts fnum by 4 at full depth and by 2 at half depth.
        int d = (f >> 7) & 7;
        if (!sh.vib_depth) d >>= 1;
        f += d * vib_pat[sh.vib_pos] / 2;
    }
    // The final shift undoes the doubling in k_mult. For fnum 580, block 4 and multiple 1 the step
    // is 9280 of the 1048576 in a cycle, about 440 Hz.
    op->phase += (((u32)f << ch->block) * k_mult[op->multiple]) >> 1;
}

// Output of a log-domain value v with its sign.
static inline int opl_magnitude(int v, bool negative) {
    if (v > 8190) return 0;
    int m = g_magnitude[v];
    // Negative values are the one's complement, so a magnitude of 0 becomes -1.
    return negative ? ~m : m;
}

// Key-scale term before the shift of the operator's key scale level.
static inline int ksl_base(const OplChannel* ch) {
    int ksl = 32 * ch->block + 4 * k_ksl_rom[ch->fnum >> 6] - 256;
    return ksl < 0 ? 0 : ksl;
}

// Phase and envelope advance before the output is worked out, so they keep running even where the
// waveform is cut to 0. All attenuations are added, capped at 511 and scaled by 8 to the units of
// g_logsin.
static inline __attribute__((always_inline)) int op_calc(OplOperator* op, const OplChannel* ch, int ksl, int input,
                                                        const OplShared& sh) {
    advance_phase(op, ch, sh);
    envelope(op, ch->fnum, ch->block, sh.note_select);
    int a = 4 * op->total_level + op->level + (op->am ? sh.tremolo : 0) + (ksl >> k_ksl_shift[op->ksl]);
    if (a > 511) a = 511;
    int i = (int)(op->phase >> 10) + input;
    bool negative = false;
    switch (sh.wave_enable ? op->waveform : 0) {
    case 0: negative = (i & 0x3FF) >= 512; break;
    case 1: if ((i & 0x3FF) >= 512) return 0; break;
    case 2: break;
    case 3: if (i & 0x100) return 0; break;
    }
    // The table holds a quarter wave, so the second quarter is read backwards: position 100h gives
    // entry 255 and 1FFh gives entry 0.
    int t = i & 0xFF;
    if (i & 0x100) t ^= 0xFF;
    return opl_magnitude(g_logsin[t] + 8 * a, negative);
}

int opl_op(OplOperator* op, const OplChannel* ch, int input) {
    OplShared sh = shared_now(g_shared.tremolo, g_shared.vib_pos);
    return op_calc(op, ch, ksl_base(ch), input, sh);
}

// A drum of the rhythm mode without waveform, tremolo or key-scale term.
static inline int drum_attenuation(OplOperator* op, const OplChannel* ch, bool note_select) {
    envelope(op, ch->fnum, ch->block, note_select);
    int a = 4 * op->total_level + op->level;
    return a < 511 ? a : 511;
}

// A chip whose every operator has decayed to silence with its rhythm mode
// off, and whose last sample left its operators and channels exactly as they
// were (no phase moving, no envelope counting), gives that same sample for
// as long as nothing changes them: the state it settled in and that sample.
namespace {
struct Settled {
    bool valid = false;
    OplOperator op[18];
    OplChannel ch[9];
    u8 wave_enable;
    i16 sample;
} g_settled;

bool all_silent(const OplState& s) {
    if (s.rhythm & 0x20) return false;
    for (const OplOperator& op : s.op)
        if (op.level != 511) return false;
    return true;
}

// Comparing the bytes catches every register write that alters an operator or channel, without a
// hook in opl_write. The snapshot is taken with memcpy, so padding bytes match as well.
bool still_settled(const OplState& s) {
    return g_settled.valid && s.cur_sample == g_settled.sample && s.wave_enable == g_settled.wave_enable &&
           !(s.rhythm & 0x20) && memcmp(s.op, g_settled.op, sizeof s.op) == 0 &&
           memcmp(s.ch, g_settled.ch, sizeof s.ch) == 0;
}
}  // namespace

i16 opl_sample() {
    OplState& s = g_opl;
    // These counters advance ahead of the settled shortcut, so tremolo, vibrato and noise keep
    // their timing through silence.
    u32 c = s.sample_count++;
    // A triangle of 210 steps of 64 samples each, about 3.7 Hz. It peaks at 105, which becomes 26
    // at full depth and 6 at reduced depth.
    int x = (int)((c >> 6) % 210);
    int tri = x < 105 ? x : 210 - x;
    const OplShared sh = shared_now(s.tremolo_depth ? tri >> 2 : tri >> 4, (c >> 10) & 7);
    g_shared = sh;

    u32 n = s.noise;
    // Shift register with bits 0 and 14 fed back into bit 22. All zeros would repeat forever,
    // hence the fallback to 1.
    n = (n >> 1) | (((n ^ (n >> 14)) & 1) << 22);
    s.noise = n ? n : 1;

    if (still_settled(s)) {
        s.prev_sample = s.cur_sample;
        return s.cur_sample;
    }
    const bool silent = all_silent(s);
    if (silent) {
        // Taken before synthesis, to be compared at the end: if nothing has moved by then, the
        // sample can be repeated.
        memcpy(g_settled.op, s.op, sizeof s.op);
        memcpy(g_settled.ch, s.ch, sizeof s.ch);
    }

    bool rhythm = s.rhythm & 0x20;
    // Rhythm mode takes channels 7 and 8 for the drums; channel 6 stays in the loop as the bass
    // drum.
    int channels = rhythm ? 7 : 9;
    int sum = 0;
    for (int k = 0; k < channels; k++) {
        const OplChannel* ch = &s.ch[k];
        OplOperator* mod = &s.op[k_ch_mod[k]];
        OplOperator* car = mod + 3;
        // Feedback shifts the sum of the modulator's last two outputs, by 8 at setting 1 and by 2
        // at setting 7.
        int fb = ch->feedback ? (mod->last[0] + mod->last[1]) >> (9 - ch->feedback) : 0;
        int ksl = ksl_base(ch);
        int m = op_calc(mod, ch, ksl, fb, sh);
        mod->last[1] = mod->last[0];
        mod->last[0] = m;
        int cv = op_calc(car, ch, ksl, ch->connection ? 0 : m, sh);
        car->last[0] = cv;
        // The bass drum adds only its carrier, doubled like the other drums, whatever the
        // connection bit says.
        if (rhythm && k == 6) sum += 2 * cv;
        else sum += cv + (ch->connection ? m : 0);
    }

    if (rhythm) {
        const OplChannel* c7 = &s.ch[7];
        const OplChannel* c8 = &s.ch[8];
        OplOperator* hh = &s.op[13];
        OplOperator* tom = &s.op[14];
        OplOperator* sd = &s.op[16];
        OplOperator* cym = &s.op[17];
        int drums = op_calc(tom, c8, ksl_base(c8), 0, sh);

        // All three phases move before any is read, since the hi-hat's and cymbal's phases
        // together form res, which shapes both sounds.
        advance_phase(hh, c7, sh);
        advance_phase(cym, c8, sh);
        advance_phase(sd, c7, sh);
        u32 h = (hh->phase >> 10) & 0x3FF;
        u32 y = (cym->phase >> 10) & 0x3FF;
        bool res = (((h >> 2) ^ (h >> 7)) & 1) | ((h >> 3) & 1) | (((y >> 3) ^ (y >> 5)) & 1);
        bool noise0 = s.noise & 1;

        int a = drum_attenuation(hh, c7, sh.note_select);
        // Noise equal to res picks the louder table entry, 208; otherwise the quieter 52. res also
        // sets the sign.
        int idx = ((!noise0) != res) ? 208 : 52;
        drums += opl_magnitude(g_logsin[idx] + 8 * a, res);

        a = drum_attenuation(sd, c7, sh.note_select);
        bool h8 = (h >> 8) & 1;
        // The snare takes its sign from the hi-hat's phase and jumps between the peak and the
        // quietest entry with the noise.
        drums += opl_magnitude(g_logsin[(h8 != noise0) ? 255 : 0] + 8 * a, h8);

        a = drum_attenuation(cym, c8, sh.note_select);
        drums += opl_magnitude(g_logsin[255] + 8 * a, res);
        sum += 2 * drums;
    }

    if (sum > 32767) sum = 32767;
    if (sum < -32768) sum = -32768;
    s.prev_sample = s.cur_sample;
    s.cur_sample = (i16)sum;
    // Holds only if the chip was silent beforehand and this sample changed no operator or channel,
    // output history included.
    g_settled.valid = silent && memcmp(s.op, g_settled.op, sizeof s.op) == 0 &&
                      memcmp(s.ch, g_settled.ch, sizeof s.ch) == 0;
    g_settled.wave_enable = s.wave_enable;
    g_settled.sample = s.cur_sample;
    return s.cur_sample;
}
