// UltraSound voices and channels: volume (at once, read back or ramped),
// pan, pitch, start and stop of one hardware voice, and the channels, each a
// pair of voices of which a note starts the silent one while the sounding
// one fades out.  The last volume and period given to a voice are kept, so
// that the same value again writes nothing to the card.
#include "player/play.h"

namespace {

using namespace play;

constexpr u8 REG_CONTROL = 0x00;
constexpr u8 REG_FREQUENCY = 0x01;
constexpr u8 REG_START_HIGH = 0x02;
constexpr u8 REG_START_LOW = 0x03;
constexpr u8 REG_END_HIGH = 0x04;
constexpr u8 REG_END_LOW = 0x05;
constexpr u8 REG_RAMP_RATE = 0x06;
constexpr u8 REG_RAMP_START = 0x07;
constexpr u8 REG_RAMP_END = 0x08;
constexpr u8 REG_VOLUME = 0x09;
constexpr u8 REG_CURRENT_HIGH = 0x0A;
constexpr u8 REG_CURRENT_LOW = 0x0B;
constexpr u8 REG_PAN = 0x0C;
constexpr u8 REG_RAMP_CONTROL = 0x0D;
constexpr u8 READ = 0x80;

constexpr i32 PERIOD_MIN = 113;
constexpr i32 PERIOD_MAX = 856;
constexpr i32 AMIGA_CLOCK = 3579968;
constexpr u32 SAMPLES_MAX = 384;
constexpr u32 RECORDS = 16;
constexpr u32 RAMP_TIME = 10;

// The volume and period remembered for voices 16 to 31, which the 16-record
// channel table has no room for; kept apart from the volume table's working
// copy that follows the channel table.  Both start out as after a reset.
i32 high_voice_volume[16] = {};
i32 high_voice_period[16] = {PERIOD_MIN, PERIOD_MIN, PERIOD_MIN, PERIOD_MIN, PERIOD_MIN, PERIOD_MIN,
                             PERIOD_MIN, PERIOD_MIN, PERIOD_MIN, PERIOD_MIN, PERIOD_MIN, PERIOD_MIN,
                             PERIOD_MIN, PERIOD_MIN, PERIOD_MIN, PERIOD_MIN};

u16 port_of(u32 field) { return (u16)rd32(GusPortTable + field); }

void select_voice(u32 voice) { rt_out8(port_of(GusPort_voice_select), (u8)voice); }
void select_register(u8 reg) { rt_out8(port_of(GusPort_register_select), reg); }
void write8(u8 reg, u8 v) {
    select_register(reg);
    rt_out8(port_of(GusPort_data8), v);
}
void write16(u8 reg, u16 v) {
    select_register(reg);
    rt_out16(port_of(GusPort_data16), v);
}
u8 read8(u8 reg) {
    select_register(reg);
    return rt_in8(port_of(GusPort_data8));
}

// Writes v to the selected 8-bit register, waits the settle delay and writes
// it again, as the ramp and voice control registers want it.
void double_write(u32 ret, u8 v) {
    push32(R.EAX);
    rt_out8(port_of(GusPort_data8), v);
    call(ret, play_40b3b0);
    rt_out8(port_of(GusPort_data8), v);
    R.EAX = pop32();
}

u32 voice_count() { return rd32(gus_voices); }
i32 channel_count() { return (i32)voice_count() / 2; }

// The remembered volume and period of a voice.
u32 remembered_volume(u32 voice) {
    return voice < RECORDS ? GusChannelTable + GusChannel_size * voice + GusChannel_volume : 0;
}
i32 get_volume(u32 voice) {
    return voice < RECORDS ? (i32)rd32(remembered_volume(voice)) : high_voice_volume[(voice - RECORDS) & 15];
}
void set_volume(u32 voice, i32 v) {
    if (voice < RECORDS) wr32(remembered_volume(voice), (u32)v);
    else high_voice_volume[(voice - RECORDS) & 15] = v;
}
i32 get_period(u32 voice) {
    return voice < RECORDS ? (i32)rd32(GusChannelTable + GusChannel_size * voice + GusChannel_period)
                           : high_voice_period[(voice - RECORDS) & 15];
}
void set_period(u32 voice, i32 p) {
    if (voice < RECORDS) wr32(GusChannelTable + GusChannel_size * voice + GusChannel_period, (u32)p);
    else high_voice_period[(voice - RECORDS) & 15] = p;
}

// The card's 16-bit address form: the 256 KB bank kept, the offset halved.
u32 form16(u32 a) { return (a & 0xC0000) | ((a >> 1) & 0x1FFFF); }
u16 address_high(u32 a) { return (u16)((a >> 7) & 0x1FFF); }
u16 address_low(u32 a) { return (u16)(a << 9); }

i32 clamp(i32 v, i32 lo, i32 hi) { return v < lo ? lo : v > hi ? hi : v; }

// The current volume (12 bits) to register 09h of the selected voice.
void volume_write(u32 voice, i32 v) {
    const u32 flags = rt_get_eflags();
    rt_cli();
    select_voice(voice);
    write16(REG_VOLUME, (u16)(clamp(v, 0, 4095) << 4));
    rt_set_eflags(flags);
}

}  // namespace

// Resets the records of the configured channels: volume 0, period 113, the
// pair on its first voice; records beyond the channel count stay as they
// are.  EAX = channel count x 12.
void play_40b200() {
    const i32 n = channel_count();
    for (i32 i = 0; i < n; i++) {
        const u32 r = GusChannelTable + GusChannel_size * (u32)i;
        wr32(r + GusChannel_volume, 0);
        wr32(r + GusChannel_period, PERIOD_MIN);
        wr32(r + GusChannel_pair_select, 0);
    }
    // Voices 16 to 31 have no record; their remembered values start afresh
    // with every initialisation.
    for (u32 v = 0; v < 16; v++) {
        high_voice_volume[v] = 0;
        high_voice_period[v] = PERIOD_MIN;
    }
    R.EAX = (u32)(n * (i32)GusChannel_size);
    RET();
}

// Volume of voice EAX from GusVolumeTable entry EDX (clamped to 0 to 511),
// at once.
void play_40b2d0() {
    const i32 index = clamp((i32)R.EDX, 0, 511);
    volume_write(R.EAX, (i32)rd32(GusVolumeTable + 4 * (u32)index));
    RET();
}

// Volume of voice EAX as the 12-bit value EDX, at once.
void play_40b2f0() {
    volume_write(R.EAX, (i32)R.EDX);
    RET();
}

// EAX = the current 12-bit volume of voice EAX.
void play_40b290() {
    const u32 flags = rt_get_eflags();
    rt_cli();
    select_voice(R.EAX);
    select_register(REG_VOLUME | READ);
    const u16 v = rt_in16(port_of(GusPort_data16));
    rt_set_eflags(flags);
    R.EAX = (v >> 4) & 0xFFF;
    RET();
}

// Ramps voice EAX from its current volume to working-copy entry EDX
// (clamped to 0 to 511) in 10 ms.
void play_40b330() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    R.EDI = R.EAX;
    R.ESI = (u32)clamp((i32)R.EDX, 0, 511);
    call(0x40B330, play_40b680);
    R.EAX = R.EDI;
    call(0x40B330, play_40b290);
    R.EDX = R.EAX;
    R.EAX = R.EDI;
    R.EBX = rd32(gus_volume_copy + 4 * R.ESI);
    R.ECX = RAMP_TIME;
    push32(0);
    call(0x40B330, play_40b6d0);
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Stops the volume ramp of voice EAX.
void play_40b680() {
    const u32 flags = rt_get_eflags();
    rt_cli();
    select_voice(R.EAX);
    const u8 v = read8(REG_RAMP_CONTROL | READ) | 0x03;
    select_register(REG_RAMP_CONTROL);
    double_write(0x40B680, v);
    rt_set_eflags(flags);
    RET();
}

// Volume ramp of voice EAX from the 12-bit volume EDX to EBX in ECX ms, the
// mode byte on the stack (removed): the rate byte, the limits (64 to 4032,
// shifted to 8 bits), the start volume, then the ramp control with the
// direction bit and the voice's rollover kept.  Nothing when both volumes
// are equal.
void play_40b6d0() {
    const u32 voice = R.EAX;
    const i32 a = (i32)R.EDX;
    const i32 b = (i32)R.EBX;
    u8 m = (u8)stack_arg(0);
    if (a == b) RETN(4);
    R.EAX = (u32)a;
    R.EDX = (u32)b;
    R.EBX = R.ECX;
    call(0x40B6D0, play_40b5f0);
    const u8 rate = lo8(R.EAX);
    m &= 0x78;
    i32 low = a, high = b;
    if (a > b) {
        m |= 0x40;
        low = b;
        high = a;
    }
    if (low < 64) low = 64;
    if (high > 4032) high = 4032;
    const u32 flags = rt_get_eflags();
    rt_cli();
    select_voice(voice);
    write8(REG_RAMP_RATE, rate);
    write8(REG_RAMP_START, (u8)(low >> 4));
    write8(REG_RAMP_END, (u8)(high >> 4));
    R.EAX = voice;
    R.EDX = (u32)a;
    call(0x40B6D0, play_40b2f0);
    select_voice(voice);
    if (read8(REG_RAMP_CONTROL | READ) & 0x04) m |= 0x04;
    select_register(REG_RAMP_CONTROL);
    double_write(0x40B6D0, m);
    rt_set_eflags(flags);
    RETN(4);
}

// Pan of voice EAX from the signed value EDX: EDX / 16 held to -8..7, plus 8.
void play_40bb40() {
    const i32 q = clamp((i32)R.EDX / 16, -8, 7);
    const u32 flags = rt_get_eflags();
    rt_cli();
    select_voice(R.EAX);
    write8(REG_PAN, (u8)(q + 8));
    rt_set_eflags(flags);
    RET();
}

// Frequency of voice EAX to EDX Hz: f x 512 / output rate, rounded, doubled,
// to register 01h.
void play_40bb90() {
    const u32 rate = rd32(GusVoiceRateTable + 4 * voice_count());
    R.EDX = (R.EDX << 9) + (rate >> 1);
    const u32 voice = R.EAX;
    R.EAX = R.EDX;
    R.EDX = 0;
    div32(rate);
    const u16 fc = (u16)(R.EAX * 2);
    const u32 flags = rt_get_eflags();
    rt_cli();
    select_voice(voice);
    write16(REG_FREQUENCY, fc);
    rt_set_eflags(flags);
    RET();
}

// Stops voice EAX: rollover off in the ramp control, then the voice control
// with stopped and stop set and the wave interrupt off.  Volume, ramp and
// addresses stay.
void play_40c010() {
    const u32 flags = rt_get_eflags();
    rt_cli();
    select_voice(R.EAX);
    const u8 rc = read8(REG_RAMP_CONTROL | READ) & 0xFB;
    select_register(REG_RAMP_CONTROL);
    double_write(0x40C010, rc);
    const u8 vc = (u8)((read8(REG_CONTROL | READ) & 0xDC) | 0x03);
    select_register(REG_CONTROL);
    double_write(0x40C010, vc);
    rt_set_eflags(flags);
    RET();
}

// Starts voice EAX at card address EDX between EBX and ECX (swapped, and the
// voice backwards, when EBX lies above ECX), mode byte on the stack
// (removed): bit 0 rollover, bit 2 16-bit data, the rest voice control bits.
void play_40c0d0() {
    const u32 voice = R.EAX;
    u32 current = R.EDX;
    u32 low = R.EBX, high = R.ECX;
    u8 m = (u8)stack_arg(0);
    if ((i32)R.EBX > (i32)R.ECX) {
        low = R.ECX;
        high = R.EBX;
        m |= 0x40;
    }
    if (m & 0x04) {
        current = form16(current);
        low = form16(low);
        high = form16(high);
    }
    u32 flags = rt_get_eflags();
    rt_cli();
    select_voice(voice);
    const u8 rc = (u8)((read8(REG_RAMP_CONTROL | READ) & 0xFB) | ((m & 1) << 2));
    select_register(REG_RAMP_CONTROL);
    double_write(0x40C0D0, rc);
    write16(REG_CURRENT_LOW, address_low(current));
    write16(REG_CURRENT_HIGH, address_high(current));
    write16(REG_START_HIGH, address_high(low));
    write16(REG_START_LOW, address_low(low));
    write16(REG_END_HIGH, address_high(high));
    write16(REG_END_LOW, address_low(high));
    rt_set_eflags(flags);
    flags = rt_get_eflags();
    rt_cli();
    select_voice(voice);
    write8(REG_CONTROL, m & 0xFC);
    rt_set_eflags(flags);
    RETN(4);
}

// Pan positions from the spread in EAX: both voices of channels 1, 2, 5, 6,
// ... get +spread, those of channels 0, 3, 4, 7, ... -spread.  Keeps every
// register but EAX.
void play_40c520() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EBX = R.EAX;
    for (R.ECX = 0; (i32)R.ECX < channel_count(); R.ECX++) {
        poll_tick();
        const u32 pan = (R.ECX & 3) == 1 || (R.ECX & 3) == 2 ? R.EBX : (u32)-(i32)R.EBX;
        R.EAX = 2 * R.ECX;
        R.EDX = pan;
        call(0x40C520, play_40bb40);
        R.EAX = 2 * R.ECX + 1;
        R.EDX = pan;
        call(0x40C520, play_40bb40);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Period of voice EAX to the Amiga period EDX (held to 113..856), written
// only when it differs from the voice's remembered period.
void play_40c270() {
    const u32 voice = R.EAX;
    if ((i32)voice < 0 || (i32)voice >= (i32)voice_count()) RET();
    const i32 p = clamp((i32)R.EDX, PERIOD_MIN, PERIOD_MAX);
    if (get_period(voice) == p) RET();
    R.EDX = (u32)(AMIGA_CLOCK / p);  // divisor: 113 to 856
    call(0x40C270, play_40bb90);
    set_period(voice, p);
    RET();
}

// Volume of voice EAX on the 0 to 64 scale EDX (held), ramped to the table
// entry volume x 511 / 64 when it differs from the remembered one.
void play_40c2e0() {
    const u32 voice = R.EAX;
    if ((i32)voice < 0 || (i32)voice >= (i32)voice_count()) RET();
    const i32 v = clamp((i32)R.EDX, 0, 64);
    if (get_volume(voice) == v) RET();
    R.EDX = (u32)(v * 511 / 64);
    call(0x40C2E0, play_40b330);
    set_volume(voice, v);
    RET();
}

// Plays sample number EDX (0 = none) on channel EAX from byte offset EBX at
// volume ECX (0 to 64) and the Amiga period on the stack (removed): the
// silent voice of the pair starts, the sounding one ramps to 0, the pair
// changes over.  Nothing for a channel or sample number out of range.
void play_40c3d0() {
    const i32 channel = (i32)R.EAX;
    const u32 sample = R.EDX;
    const u32 offset = R.EBX;
    const u32 volume = R.ECX;
    const u32 period = stack_arg(0);
    if (channel < 0 || channel >= channel_count() || sample > SAMPLES_MAX) RETN(4);
    push32(R.ESI);
    push32(R.EDI);
    const u32 pair = GusChannelTable + GusChannel_size * (u32)channel + GusChannel_pair_select;
    const u32 s = rd32(pair);
    R.ESI = 2 * (u32)channel + s;        // the sounding voice
    R.EDI = 2 * (u32)channel + (s ^ 1);  // the voice that starts
    R.EBX = offset;
    if (sample >= 1) {
        R.ECX = GusSampleTable + GusSampleEntry_size * (sample - 1);
        const i32 start = (i32)rd32(R.ECX + GusSampleEntry_dram_start);
        if (start >= 0) {
            R.EAX = R.EDI;
            call(0x40C3D0, play_40c010);
            R.EAX = R.EDI;
            R.EDX = period;
            call(0x40C3D0, play_40c270);
            R.EAX = R.EDI;
            R.EDX = volume;
            call(0x40C3D0, play_40c2e0);
            const u32 end = rd32(R.ECX + GusSampleEntry_dram_end);
            if ((i32)R.EBX > (i32)(end - (u32)start)) R.EBX = end - (u32)start;
            push32(rd8(R.ECX + GusSampleEntry_flags));
            R.EAX = R.EDI;
            R.EDX = (u32)start + R.EBX;
            R.EBX = rd32(R.ECX + GusSampleEntry_dram_loop);
            R.ECX = end;
            call(0x40C3D0, play_40c0d0);
        }
    }
    R.EAX = R.ESI;
    R.EDX = 0;
    call(0x40C3D0, play_40c2e0);
    wr8(pair, rd8(pair) ^ 1);
    R.EDI = pop32();
    R.ESI = pop32();
    RETN(4);
}
