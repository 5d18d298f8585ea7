// The game's packed data files: a 12-byte header (the magic, the checksum
// of the unpacked bytes, the unpacked size) and a stream of tokens.  A token
// is a count field (bit 7 of its first byte: 0 literal run, 1 match; bits
// 6-5: further bytes; the value big-endian, count = value + 1) followed by
// the literal bytes, or by a distance field (bits 7-6 of its first byte:
// further bytes; distance = value + 1) for a match, which copies count bytes
// one at a time from distance bytes back in the output.  The checksum
// rotates left by one bit and XORs in each byte.
#include "game/mxls.h"

using namespace mxls;

// Reads a count field at the position held in the variable at EAX and moves
// the position past it.  EAX = count OR (kind << 31); keeps every other
// register.
void mxls_4060a9() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    R.EBX = R.EAX;
    R.ESI = rd32(R.EBX);
    R.ECX = rd8(R.ESI);  // the first byte
    wr32(R.EBX, R.ESI + 1);
    R.EDI = R.ECX & 0x1F;
    R.EDX = (R.ECX >> 5) & 3;  // further bytes
    while (R.EDX != 0) {
        R.ESI = rd32(R.EBX);
        R.EDI = (R.EDI << 8) + rd8(R.ESI);
        wr32(R.EBX, R.ESI + 1);
        R.EDX--;
    }
    R.EAX = (R.EDI + 1) | ((R.ECX >> 7) << 31);
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Reads a distance field at the position held in the variable at EAX and
// moves the position past it.  EAX = distance; keeps every other register.
void mxls_4060ed() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    R.EBX = R.EAX;
    R.ESI = rd32(R.EBX);
    R.ECX = rd8(R.ESI);
    R.ESI++;
    R.EAX = R.ECX & 0x3F;
    R.EDX = R.ECX >> 6;  // further bytes
    while (R.EDX != 0) {
        R.EAX = (R.EAX << 8) + rd8(R.ESI);
        R.ESI++;
        R.EDX--;
    }
    wr32(R.EBX, R.ESI);
    R.EAX++;
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Checksum of EDX bytes from EAX: EAX = EDX = the checksum; keeps every
// other register.  No bytes (or a range that wraps) give 0.
void mxls_406122() {
    push32(R.EBX);
    push32(R.ECX);
    R.EBX = R.EAX;
    R.ECX = R.EAX + R.EDX;
    R.EAX = 0;
    while (R.EBX < R.ECX) {
        poll_tick();
        R.EAX = ((R.EAX << 1) | (R.EAX >> 31)) ^ rd8(R.EBX);
        R.EBX++;
    }
    R.EDX = R.EAX;
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

namespace {

// A damaged stream ends the program as a checksum mismatch does: the
// stored checksum and the one of the bytes produced so far (EBP, ESI, EDX
// as in the unpacker).
void stop_damaged_stream() {
    R.EAX = R.ESI;
    R.EDX -= R.ESI;
    call(0x40614b, mxls_406122);
    push32(R.EAX);
    push32(R.EBP);
    push32(unpack_checksum_message);
    call(0x40614b, mxls_43a2e3);  // printf
    R.ESP += 12;
    R.EAX = 1;
    call(0x40614b, mxls_43a306);  // exit
}

}  // namespace

// Unpacks the packed image at EAX into the buffer at EDX.  EAX = the unpacked
// size, EDX = the checksum of the unpacked bytes; keeps every other
// register.  A checksum that differs from the stored one prints the game's
// message and ends the program.  The byte at image + 4 is cleared.
//
// The stream is trusted no further than its bytes and the output buffer:
// the first token that would read past the packed image (its length from
// the file loader, else the end of its buffer), write past the unpacked size
// or the end of the output buffer, or copy from before the output's start
// ends the program as a checksum mismatch.
void mxls_40614b() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    push32(R.EAX);  // [ESP]: the read position
    const u32 image = R.EAX;
    const u32 image_end = image + (hw_packed_length ? hw_packed_length : hw_buffer_room(image));
    hw_packed_length = 0;
    R.ESI = R.EDX;  // output start
    R.EBP = rd32(R.EAX + 4);  // the stored checksum
    wr8(R.EAX + 4, 0);
    R.EDI = rd32(R.EAX + 8);  // the unpacked size
    set_esp32(0, R.EAX + 12);
    R.ECX = R.ESI + R.EDI;  // end
    const u32 room = hw_buffer_room(R.ESI);
    const u32 output_limit = R.ESI + (R.EDI < room ? R.EDI : room);
    while (R.EDX < R.ECX) {
        poll_tick();
        R.EAX = R.ESP;
        call(0x40614b, mxls_4060a9);
        if (esp32(0) > image_end) return stop_damaged_stream();
        if ((i32)R.EAX < 0) {
            R.EBX = R.EAX & rd32(unpack_count_mask);  // the count
            R.EAX = R.ESP;
            call(0x40614b, mxls_4060ed);
            if (esp32(0) > image_end || R.EAX > R.EDX - R.ESI || R.EBX > output_limit - R.EDX)
                return stop_damaged_stream();
            R.EAX = R.EDX - R.EAX;  // source
            while (R.EBX != 0) {
                poll_tick();
                wr8(R.EDX, rd8(R.EAX));
                R.EAX++;
                R.EDX++;
                R.EBX--;
            }
        } else {
            R.EBX = R.EAX;
            R.EAX = esp32(0);
            if (R.EBX > output_limit - R.EDX || R.EBX > image_end - R.EAX) return stop_damaged_stream();
            while (R.EBX != 0) {
                poll_tick();
                wr8(R.EDX, rd8(R.EAX));
                R.EAX++;
                R.EDX++;
                R.EBX--;
            }
            set_esp32(0, R.EAX);
        }
    }
    R.EAX = R.ESI;
    R.EDX = R.EDI;
    call(0x40614b, mxls_406122);
    if (R.EAX != R.EBP) {
        push32(R.EAX);
        push32(R.EBP);
        push32(unpack_checksum_message);
        call(0x40614b, mxls_43a2e3);  // printf
        R.ESP += 12;
        R.EAX = 1;
        call(0x40614b, mxls_43a306);  // exit
    }
    R.EAX = R.EDI;
    R.ESP += 4;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Probe: EAX = file name -> EAX = the unpacked size a packed file declares,
// else the file's size.  Keeps every other register.  A file that cannot be
// opened ends the program.  A file too short to hold the magic is answered
// with its size.
void mxls_4065c5() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    R.ESP -= 12;  // [ESP]: magic, [ESP + 4]: its terminator, [ESP + 8]: result
    R.EBX = R.EAX;  // the name
    call(0x4065c5, mxls_40650a);
    set_esp32(8, R.EAX);
    R.EAX = R.EBX;
    R.EDX = read_mode;
    call(0x4065c5, mxls_43aafa);  // fopen
    R.ESI = R.EAX;
    if (R.ESI == 0) {
        push32(R.EBX);
        push32(probe_open_message);
        call(0x4065c5, mxls_43a2e3);  // printf
        R.ESP += 8;
        R.EAX = 1;
        call(0x4065c5, mxls_43a306);  // exit
    }
    R.EAX = R.ESI;
    R.EDX = 0;
    R.EBX = 0;  // from the start
    call(0x4065c5, mxls_43abd2);  // fseek
    R.EAX = R.ESP;
    R.EDX = 4;
    R.EBX = 1;
    R.ECX = R.ESI;
    call(0x4065c5, mxls_43ae40);  // fread
    wr8(R.ESP + 4, 0);
    if (R.EAX == 1) {
        R.EAX = R.ESP;
        R.EDX = packed_magic;
        call(0x4065c5, mxls_43b00a);  // stricmp
        if (R.EAX == 0) {
            R.EAX = R.ESI;
            R.EDX = 8;
            R.EBX = 0;
            call(0x4065c5, mxls_43abd2);  // fseek
            R.EAX = R.ESP + 8;
            R.EDX = 4;
            R.EBX = 1;
            R.ECX = R.ESI;
            call(0x4065c5, mxls_43ae40);  // fread
        }
    }
    R.EAX = R.ESI;
    call(0x4065c5, mxls_43acfe);  // fclose
    R.EAX = esp32(8);
    R.ESP += 12;
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
