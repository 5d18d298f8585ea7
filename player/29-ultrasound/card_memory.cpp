// UltraSound card memory: sizing, a bump allocator whose blocks never cross
// a 256 KB bank, the table of samples resident on the card, the loader of
// sample chunks (plain or 4-bit delta codes) with faded edges and a 32-byte
// guard, and the release of every sample.
#include "player/play.h"

namespace {

using namespace play;

constexpr u32 SAMPLE_ENTRIES = 384;
constexpr u32 BANK_SHIFT = 18;
constexpr u32 KILOBYTE = 0x400;
constexpr u32 MEMORY_MAX = 0x100000;
constexpr u32 MEMORY_LIMIT = 0x7FFFFFFF;  // dram_next never goes past it
constexpr u32 GUARD = 32;
constexpr i32 FADE_MAX = 128;
constexpr u32 NOT_LOADED = 0xFFFFFFFF;
constexpr u32 CUT_SHORT = (u32)-3;
constexpr u32 NO_BUFFER = (u32)-4;
constexpr u32 HEADER_BYTES = GusSampleFileHeader_size;

u32 read_card(u32 ret, u32 address) {
    R.EAX = address;
    call(ret, play_40b430);
    return R.EAX;
}
void write_card(u32 ret, u32 address, u8 v) {
    R.EAX = address;
    R.EDX = v;
    call(ret, play_40b3d0);
}

void forget_samples() {
    for (u32 i = 0; i < SAMPLE_ENTRIES; i++) wr32(GusSampleTable + GusSampleEntry_size * i, NOT_LOADED);
}

// Scales the m bytes from s (fade in, forward) or before e (fade out) by
// i / m, i counting from the edge.
void fade(u32 ret, u32 s, u32 e, bool out) {
    i32 m = (i32)(e - s);
    if (m > FADE_MAX - 1) m = FADE_MAX;
    for (i32 i = 0; i < m; i++) {
        poll_tick();
        const u32 a = out ? e - 1 - (u32)i : s + (u32)i;
        const i32 b = (i8)read_card(ret, a);
        write_card(ret, a, (u8)(b * i / m));  // divisor: m > 0 inside the loop
    }
}

}  // namespace

// Card memory in bytes, 1 KB to 1 MB, found by writing AAh kilobyte by
// kilobyte while address 0 keeps its 00h; 0 when address 0 does not keep
// AAh.  Every byte changed is put back.
void play_40b470() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    const u8 first = (u8)read_card(0x40B470, 0);
    write_card(0x40B470, 0, 0xAA);
    if (read_card(0x40B470, 0) != 0xAA) {
        R.EAX = 0;
        goto out;
    }
    write_card(0x40B470, 0, 0x00);
    R.ESI = 1;           // good kilobytes
    R.EBX = KILOBYTE;    // test address
    for (;;) {
        poll_tick();
        if (read_card(0x40B470, 0) != 0) break;
        const u8 saved = (u8)read_card(0x40B470, R.EBX);
        write_card(0x40B470, R.EBX, 0xAA);
        if (read_card(0x40B470, R.EBX) != 0xAA) break;
        write_card(0x40B470, R.EBX, saved);
        R.ESI++;
        R.EBX += KILOBYTE;
        if (R.EBX >= MEMORY_MAX) break;
    }
    write_card(0x40B470, 0, first);
    R.EAX = R.ESI * KILOBYTE;
out:
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Empties the card memory: dram_next = 0, dram_size measured afresh;
// EAX = the size.  Keeps EDX.
void play_40b1e0() {
    wr32(dram_next, 0);
    call(0x40B1E0, play_40b470);
    wr32(dram_size, R.EAX);
    RET();
}

// EAX = the 256 KB bank of card address EAX.
void play_40c5a0() {
    R.EAX = (u32)((i32)R.EAX / (1 << BANK_SHIFT));
    RET();
}

// EAX = the first address of bank EAX.
void play_40c5b0() {
    R.EAX <<= BANK_SHIFT;
    RET();
}

// Takes EAX bytes of card memory, in 256-byte units, moved to the next bank
// when it would reach into it; EAX = the block, or -5 when it runs past the
// card's memory (dram_next stays advanced, so later requests fail as well).
// The advance is held at 7FFFFFFFh: a size near 2 or 4 GB (a sample length
// from a file) would otherwise wrap dram_next negative or below the card's
// end and hand out a block that overruns the memory.
void play_40c5c0() {
    push32(R.EBX);
    push32(R.EDX);
    R.EBX = R.EAX;  // size
    R.EAX = rd32(dram_next);
    call(0x40C5C0, play_40c5a0);
    R.EDX = R.EAX;
    R.EAX = rd32(dram_next) + R.EBX;
    call(0x40C5C0, play_40c5a0);
    if (R.EAX != R.EDX) {
        R.EAX = R.EDX + 1;
        call(0x40C5C0, play_40c5b0);
        wr32(dram_next, R.EAX);
    }
    R.EDX = rd32(dram_next);
    const u64 next = (u64)R.EDX + (((u64)R.EBX + 255) & ~(u64)255);
    wr32(dram_next, next > (u64)MEMORY_LIMIT ? MEMORY_LIMIT : (u32)next);
    R.EAX = (i32)rd32(dram_next) > (i32)rd32(dram_size) ? (u32)-5 : R.EDX;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Uploads EBX samples from the stream in EAX to card memory from EDX, in
// pieces of the upload buffer's size; ECX nonzero: 4-bit delta codes, one
// running byte from piece to piece.  Stops at the first short read.
void play_40d130() {
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    push32(0);  // the running byte
    const u32 running = R.ESP;
    const u32 stream = R.EAX;
    const u32 packed = R.ECX;
    R.EDI = R.EDX;  // card address
    R.ESI = R.EBX;  // samples left
    const u32 buffer = rd32(gus_sample_upload);
    const i32 block = (i32)rd32(gus_upload_block);
    while (R.ESI != 0) {
        poll_tick();
        const i32 p = (i32)R.ESI < block ? (i32)R.ESI : block;
        if (packed == 0) {
            R.EAX = buffer;
            R.EDX = (u32)p;
        } else {
            R.EAX = buffer + (u32)((p + 1) / 2);
            R.EDX = (u32)((p + 1) / 2);
        }
        R.EBX = 1;
        R.ECX = stream;
        call(0x40D130, play_413281);  // fread
        if (R.EAX != 1) break;
        if (packed != 0) {
            const u32 half = (u32)((p + 1) / 2);
            R.EAX = buffer;
            R.EDX = buffer + half;
            R.EBX = (u32)p;
            R.ECX = running;
            call(0x40D130, play_409dc0);
        }
        R.EAX = R.EDI;
        R.EDX = buffer;
        R.EBX = (u32)p;
        call(0x40D130, play_40b410);
        R.EDI += (u32)p;
        R.ESI -= (u32)p;
    }
    R.ESP += 4;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    RET();
}

// Fades in the bytes from card address EAX toward EDX, over at most 128.
void play_40d1f0() {
    push32(R.EBX);
    push32(R.ECX);
    fade(0x40D1F0, R.EAX, R.EDX, false);
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Fades out the bytes before card address EDX, counted from EAX, over at
// most 128.
void play_40d240() {
    push32(R.EBX);
    push32(R.ECX);
    fade(0x40D240, R.EAX, R.EDX, true);
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Loads the sample chunk at the stream's position in EAX into card memory;
// EDX nonzero: 4-bit delta codes.  EAX = 1 loaded, 0 already on the card;
// -3 for a header cut short, another tag, a negative length or a loop start
// outside the sample; -4 when the upload buffer cannot be had; -5 when the
// card memory is full; the registry's code.  Keeps EBX, ECX, ESI, EDI, EBP.
void play_40d290() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESP -= HEADER_BYTES;
    const u32 header = R.ESP;
    R.ESI = R.EAX;  // stream
    R.EDI = R.EDX;  // packed
    if (rd32(gus_sample_upload) == 0) {
        R.EAX = rd32(gus_upload_block);
        R.EDX = 0x100;
        call(0x40D290, play_410c30);
        wr32(gus_sample_upload, R.EAX);
        if (R.EAX == 0) {
            R.EAX = NO_BUFFER;
            goto out;
        }
        forget_samples();
    }
    R.EAX = header;
    R.EDX = HEADER_BYTES;
    R.EBX = 1;
    R.ECX = R.ESI;
    call(0x40D290, play_413281);  // fread
    if (R.EAX != 1) goto cut_short;
    R.EAX = header;
    R.EDX = gus_sample_tag_a;
    R.EBX = 4;
    call(0x40D290, play_412d33);  // strncmp
    if (R.EAX != 0) {
        R.EAX = header;
        R.EDX = gus_sample_tag_b;
        R.EBX = 4;
        call(0x40D290, play_412d33);
        if (R.EAX != 0) goto cut_short;
    }
    {
        // A negative length, or a loop outside the sample, would fade and
        // guard bytes outside the sample's block.
        const i32 length = (i32)rd32(header + GusSampleFileHeader_length);
        const i32 loop = (i32)rd32(header + GusSampleFileHeader_loop_offset);
        if (length < 0 || loop < 0 || loop > length) goto cut_short;
    }
    R.EAX = header + GusSampleFileHeader_name;
    call(0x40D290, play_40f070);
    if ((i32)R.EAX < 0) goto out;
    R.EBP = GusSampleTable + GusSampleEntry_size * R.EAX;  // the entry
    if ((i32)rd32(R.EBP + GusSampleEntry_dram_start) >= 0) {
        R.EAX = 0;
        goto out;
    }
    {
        const u32 length = rd32(header + GusSampleFileHeader_length);
        const u32 loop = rd32(header + GusSampleFileHeader_loop_offset);
        const bool loops = loop != length;
        wr8(R.EBP + GusSampleEntry_flags, loops ? 8 : 0);
        R.EAX = length + GUARD;
        call(0x40D290, play_40c5c0);
        if ((i32)R.EAX < 0) goto out;
        const u32 start = R.EAX;
        const u32 end = start + length;
        wr32(R.EBP + GusSampleEntry_dram_start, start);
        wr32(R.EBP + GusSampleEntry_dram_loop, start + loop);
        wr32(R.EBP + GusSampleEntry_dram_end, end);
        R.EAX = R.ESI;
        R.EDX = start;
        R.EBX = length;
        R.ECX = R.EDI;
        call(0x40D290, play_40d130);
        if (loops) {
            R.EAX = start;
            R.EDX = start + loop;
            call(0x40D290, play_40d1f0);
            const i32 period = (i32)(length - loop);
            for (i32 i = 0; i < (i32)GUARD; i++) {
                poll_tick();
                const u8 v = (u8)read_card(0x40D290, start + loop + (u32)idiv_rem(i, period));
                write_card(0x40D290, end + (u32)i, v);
            }
        } else {
            R.EAX = start;
            R.EDX = end;
            call(0x40D290, play_40d1f0);
            R.EAX = start;
            R.EDX = end;
            call(0x40D290, play_40d240);
            for (u32 i = 0; i < GUARD; i++) {
                poll_tick();
                const u8 v = (u8)read_card(0x40D290, start);
                write_card(0x40D290, end + i, v);
            }
        }
    }
    R.EAX = 1;
    goto out;
cut_short:
    R.EAX = CUT_SHORT;
out:
    R.ESP += HEADER_BYTES;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Forgets every sample on the card: each channel silenced, every entry not
// loaded, the card memory emptied and measured again; EAX = its size.  Keeps
// EBX, ECX, EDX, ESI, EDI.
void play_40d4a0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    for (R.ESI = 0; (i32)R.ESI < (i32)rd32(gus_voices) / 2; R.ESI++) {
        poll_tick();
        push32(0);
        R.EAX = R.ESI;
        R.EDX = 0;
        R.EBX = 0;
        R.ECX = 0;
        call(0x40D4A0, play_40c3d0);
    }
    forget_samples();
    call(0x40D4A0, play_40b1e0);
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// EAX in the card's 16-bit address form: the bank kept, the offset halved.
void play_40da20() {
    R.EAX = (R.EAX & 0xC0000) | ((R.EAX >> 1) & 0x1FFFF);
    RET();
}
