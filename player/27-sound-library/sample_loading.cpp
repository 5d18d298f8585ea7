// Samples for the software mixer: the loader that takes a sample chunk of a
// sound file into the pool (plain bytes or 4-bit delta codes) with a
// 1024-byte tail that continues it past its end, the delta decoder that the
// UltraSound upload shares, the periodic fill that builds the tail, and the
// clearing of the mixer's sample table.
#include "player/play.h"

namespace {

using namespace play;

constexpr u32 SAMPLE_ENTRIES = 384;
constexpr u32 TAIL_BYTES = 1024;
constexpr u32 BLOCK_EXTRA = MixerSampleRecord_size + TAIL_BYTES;  // 1048
constexpr u32 CUT_SHORT = (u32)-3;
constexpr u32 NO_ROOM = (u32)-4;

// Locals of the loader below its saved registers: the 48-byte header and the
// delta decoder's running byte.
constexpr u32 HEADER_BYTES = GusSampleFileHeader_size;
constexpr u32 FRAME = HEADER_BYTES + 4;

// DAC colour 0 shows a load while the debug switch is on.
void show_load(u32 ret, u8 red, u8 green) {
    if (rd32(debug_colours) == 0) return;
    R.EAX = 0;
    R.EDX = red;
    R.EBX = green;
    R.ECX = 0;
    call(ret, play_40a570);
}

}  // namespace

// Expands EBX 4-bit delta codes from EDX into bytes at EAX, two codes per
// source byte, low nibble first.  Each output is the running byte at [ECX]
// after its step from delta_table; the byte keeps its last value, so a long
// sample can be expanded piece by piece.  Every code is read before its
// output is written, so the source may lie in the upper part of the output.
// EAX = count (0 for a count of 0 or below), EDX = source past the whole
// bytes used; EBX not kept; keeps ECX, ESI, EDI, EBP.
void play_409dc0() {
    const i32 n = (i32)R.EBX;
    if (n <= 0) {
        R.EAX = 0;
        RET();
        return;
    }
    const u32 dst = R.EAX;
    u8 run = rd8(R.ECX);
    u32 i = 0;
    for (;;) {
        poll_tick();
        run = (u8)(run + rd8(delta_table + (rd8(R.EDX) & 0x0F)));
        wr8(dst + i, run);
        if ((i32)++i >= n) break;
        run = (u8)(run + rd8(delta_table + (rd8(R.EDX) >> 4)));
        wr8(dst + i, run);
        R.EDX++;
        if ((i32)++i >= n) break;
    }
    wr8(R.ECX, run);
    R.EAX = (u32)n;
    R.EBX = i;
    RET();
}

// Writes ECX bytes at EDX that repeat the EBX-byte pattern at EAX: byte i is
// pattern byte i mod EBX (signed).  Nothing for a count of 0 or below; a
// period of 0 is the guest's divide error.  EAX, EBX, ECX, EDX not kept;
// keeps ESI, EDI, EBP.
void play_40ab00() {
    const i32 n = (i32)R.ECX;
    const i32 p = (i32)R.EBX;
    for (i32 i = 0; i < n; i++) {
        poll_tick();
        wr8(R.EDX + (u32)i, rd8(R.EAX + (u32)idiv_rem(i, p)));
    }
    R.ECX = 0;
    RET();
}

// Loads the sample chunk at the stream's position in EAX for the mixer; EDX
// nonzero: the data are 4-bit delta codes.  EAX = 0 when it is loaded or was
// loaded before; -3 for a header or data cut short, another tag, a negative
// length or a loop start outside the sample; -4 when the pool has no room;
// the registry's code when the name cannot be registered.  Keeps EBX, ECX,
// ESI, EDI, EBP.
void play_40ab40() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESP -= FRAME;
    const u32 header = R.ESP;
    const u32 running = R.ESP + HEADER_BYTES;
    R.ESI = R.EAX;  // the stream
    R.EDI = R.EDX;  // packed
    show_load(0x40AB40, 63, 63);

    R.EAX = header;
    R.EDX = HEADER_BYTES;
    R.EBX = 1;
    R.ECX = R.ESI;
    call(0x40AB40, play_413281);  // fread
    if (R.EAX != 1) goto cut_short;
    R.EAX = header;
    R.EDX = sample_tag_a;
    R.EBX = 4;
    call(0x40AB40, play_412d33);  // strncmp
    if (R.EAX != 0) {
        R.EAX = header;
        R.EDX = sample_tag_b;
        R.EBX = 4;
        call(0x40AB40, play_412d33);
        if (R.EAX != 0) goto cut_short;
    }
    {
        // A sample of negative length, or whose loop would start before it
        // or past its end, would build its loop and tail from foreign bytes.
        const i32 length = (i32)rd32(header + GusSampleFileHeader_length);
        const i32 loop = (i32)rd32(header + GusSampleFileHeader_loop_offset);
        if (length < 0 || loop < 0 || loop > length) goto cut_short;
    }
    R.EAX = header + GusSampleFileHeader_name;
    call(0x40AB40, play_40f070);
    if ((i32)R.EAX < 0) goto out;
    R.EBP = R.EAX;  // the name's index
    if (rd32(MixerSampleTable + 4 * R.EBP) != 0) {
        R.EAX = 0;
        goto out;
    }
    R.EAX = sample_pool_label;
    R.EDX = rd32(header + GusSampleFileHeader_length) + BLOCK_EXTRA;
    call(0x40AB40, play_40df50);
    if (R.EAX == 0) {
        R.EAX = NO_ROOM;
        goto out;
    }
    R.EBX = R.EAX;  // the block
    {
        const u32 start = R.EBX + MixerSampleRecord_size;
        const u32 length = rd32(header + GusSampleFileHeader_length);
        if (R.EDI != 0) {
            wr8(running, 0);
            const u32 half = (length + 1) / 2;
            push32(R.EBX);
            R.EAX = start + half;
            R.EDX = half;
            R.EBX = 1;
            R.ECX = R.ESI;
            call(0x40AB40, play_413281);  // fread
            R.EBX = pop32();
            if (R.EAX != 1) goto cut_short;
            push32(R.EBX);
            R.EAX = start;
            R.EDX = start + half;
            R.EBX = length;
            R.ECX = running;
            call(0x40AB40, play_409dc0);
            R.EBX = pop32();
        } else {
            push32(R.EBX);
            R.EAX = start;
            R.EDX = length;
            R.EBX = 1;
            R.ECX = R.ESI;
            call(0x40AB40, play_413281);  // fread
            R.EBX = pop32();
            if (R.EAX != 1) goto cut_short;
        }
        const u32 end = start + length;
        const u32 loop = rd32(header + GusSampleFileHeader_loop_offset);
        const u32 loop_start = loop == length ? end : start + loop;
        push32(R.EBX);
        R.EAX = loop == length ? start : loop_start;
        R.EDX = end;
        R.EBX = loop == length ? 1 : length - loop;
        R.ECX = TAIL_BYTES;
        call(0x40AB40, play_40ab00);
        R.EBX = pop32();
        wr32(R.EBX + MixerSampleRecord_start, start);
        wr32(R.EBX + MixerSampleRecord_end, end);
        wr32(R.EBX + MixerSampleRecord_loop_start, loop_start);
        wr32(R.EBX + MixerSampleRecord_loop_end, loop == length ? end + 1 : end);
        wr32(MixerSampleTable + 4 * R.EBP, R.EBX);
    }
    show_load(0x40AB40, 0, 0);
    R.EAX = 0;
    goto out;
cut_short:
    R.EAX = CUT_SHORT;
out:
    R.ESP += FRAME;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Forgets every mixer sample: the 384 entries of MixerSampleTable = 0, and
// not a byte beyond them.  EAX not kept.
void play_40ad20() {
    for (R.EAX = 0; R.EAX < SAMPLE_ENTRIES; R.EAX++) {
        poll_tick();
        wr32(MixerSampleTable + 4 * R.EAX, 0);
    }
    RET();
}
