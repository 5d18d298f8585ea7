// The mixer's inner loops: one channel's samples, resampled by a 17.15
// fixed-point step (nearest lower sample), go through a 256-byte volume row
// into the output for one chunk.  Three members of one family: store (the
// first channel), add modulo 256 (every further channel) and store to every
// other byte.
//
// Entry: EAX = sample base, EDX = output, EBX = position, ECX = step; on the
// stack the row (+4) and the count (+8).  Every general register comes back;
// the two stack arguments are removed.
//
// The loops first produce count AND 7 values indexing with the whole
// position, then count / 8 groups of eight in which the integer part of the
// position rides in the source address and the fraction in the top 17 bits
// of a word: each step adds the fraction's carry and the integer step, a
// byte that the routine writes into the immediate of each of its eight
// add-with-carry instructions and reads back from its code.  Nothing checks
// a segment end: the caller wraps once per chunk.
#include "player/play.h"

namespace {

using namespace play;

enum class Write { Store, Add };

// Offsets of the eight patched immediates from the first one.
constexpr u32 IMMEDIATE_OFFSETS[8] = {0, 12, 25, 38, 51, 64, 77, 90};

inline void put_value(Write mode, u32 out, u8 v) {
    if (mode == Write::Store) wr8(out, v);
    else wr8(out, (u8)(rd8(out) + v));
}

// The unrolled phase under the memory rule, every access through the guest
// accessors, the step immediates read back from the code at every step.
void groups_guest(Write mode, u32 stride, u32 imm, u32 src, u32 out, u32 frac, u32 fstep, u32 row, u32 groups) {
    for (; groups != 0; groups--) {
        poll_tick();
        for (u32 j = 0; j < 8; j++) {
            u8 b = rd8(src);
            u32 sum = frac + fstep;
            u32 carry = sum < frac;
            frac = sum;
            src += (u32)(i32)(i8)rd8(imm + IMMEDIATE_OFFSETS[j]) + carry;
            put_value(mode, out + stride * j, rd8(row + b));
        }
        out += 8 * stride;
    }
}

// The same on host pointers, for spans that lie in plain guest memory.
// Reads and writes keep the guest's order, so an output that overlaps the
// samples or the row sees the same bytes as under the memory rule.
template <Write mode, u32 stride>
void groups_host(u8* src, u8* out, u32 frac, u32 fstep, u32 istep, const u8* row, u32 groups) {
    for (; groups != 0; groups--) {
        for (u32 j = 0; j < 8; j++) {
            u8 b = *src;
            u32 sum = frac + fstep;
            src += istep + (sum < frac);
            frac = sum;
            u8 v = row[b];
            if constexpr (mode == Write::Store) out[stride * j] = v;
            else out[stride * j] = (u8)(out[stride * j] + v);
        }
        out += 8 * stride;
    }
}

void mix_loop(Write mode, u32 stride, u32 imm) {
    pushad();
    R.DF = 0;
    const u32 row = rd32(R.ESP + 36);
    const u32 count = rd32(R.ESP + 40);
    const u32 base = R.EAX;
    const u32 step = R.ECX;
    u32 out = R.EDX;
    u32 pos = R.EBX;

    for (u32 k = count & 7; k != 0; k--) {
        u8 b = rd8(base + (pos >> 15));
        put_value(mode, out, rd8(row + b));
        out += stride;
        pos += step;
    }

    if (count >= 8) {
        const u32 groups = count >> 3;
        const u32 src = base + (pos >> 15);
        const u32 frac = pos << 17;
        const u32 fstep = step << 17;
        const u8 istep = (u8)(step >> 15);
        for (u32 off : IMMEDIATE_OFFSETS) wr8(imm + off, istep);

        // Host pointers when the samples read, the output written and the
        // row all lie in plain guest memory, the source only moves forward
        // and the output stays clear of the patched code bytes.
        const u64 values = (u64)groups * 8;
        const u64 src_span = values * ((u64)istep + 1) + 1;
        const u64 out_span = (values - 1) * stride + 1;
        const bool out_clear_of_code = (u64)out + out_span <= imm || out > imm + IMMEDIATE_OFFSETS[7];
        if (istep < 0x80 && guest_span_plain(src, src_span) && guest_span_plain(out, out_span) &&
            guest_span_plain(row, 256) && out_clear_of_code) [[likely]] {
            u8* s = guest_ptr(src);
            u8* o = guest_ptr(out);
            const u8* r = guest_ptr(row);
            if (mode == Write::Store && stride == 1) groups_host<Write::Store, 1>(s, o, frac, fstep, istep, r, groups);
            else if (mode == Write::Add) groups_host<Write::Add, 1>(s, o, frac, fstep, istep, r, groups);
            else groups_host<Write::Store, 2>(s, o, frac, fstep, istep, r, groups);
        } else {
            groups_guest(mode, stride, imm, src, out, frac, fstep, row, groups);
        }
    }

    popad();
    RETN(8);
}

}  // namespace

// Stores each value: the first channel of a chunk.
void play_40a1d8() {
    mix_loop(Write::Store, 1, mix_store_step_imm);
}

// Adds each value to the byte there, modulo 256: every further channel.
void play_40a2b9() {
    mix_loop(Write::Add, 1, mix_add_step_imm);
}

// Stores each value to every other byte, leaving the bytes between.
void play_40a39c() {
    mix_loop(Write::Store, 2, mix_stride2_step_imm);
}
