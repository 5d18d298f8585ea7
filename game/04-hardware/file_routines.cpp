// The game's file routines: load a whole file (unpacking a packed one),
// read the start of a file, write a file.  Reads hold the game clock, so
// the time they take is not game time; a missing file or a packed file over
// the scratch buffer's size ends the program with the game's message.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kPackedScratchSize = 40960;

// printf of the message format with the name in EBX, then exit code 1.
void end_with_message(u32 caller, u32 format) {
    push32(R.EBX);
    push32(format);
    call(caller, mxls_43a2e3);  // printf
    R.ESP += 8;
    R.EAX = 1;
    call(caller, mxls_43a306);  // exit
}

// fread of one item of EDX bytes into EAX from the stream in ECX, then
// fclose: EAX = the items read (1 or 0).  Keeps EBX.
void read_one_item_and_close(u32 caller) {
    push32(R.EBX);
    R.EBX = 1;
    call(caller, mxls_43ae40);  // fread
    R.EBX = R.EAX;
    R.EAX = R.ECX;
    call(caller, mxls_43acfe);  // fclose
    R.EAX = R.EBX;
    R.EBX = pop32();
}

}  // namespace

// Loads a whole file: EAX = file name, EDX = destination.  EAX = 1 when the
// file (for a packed file: its packed image) was read in full, else 0.  A
// packed file is read into the scratch buffer and unpacked into the
// destination.  Keeps EBX, ECX, ESI, EDI, EBP; EDX is changed.
//
// A plain file larger than the destination's buffer is read only as far as
// the buffer goes, and answers 0.
void mxls_40666b() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.EBX = R.EAX;  // the name
    R.EDI = R.EDX;  // the destination
    call(0x40666b, mxls_42d102);  // hold the game clock
    R.EAX = R.EBX;
    call(0x40666b, mxls_4065c5);  // size it declares
    R.EBP = R.EAX;
    R.EAX = R.EBX;
    call(0x40666b, mxls_40650a);  // size on disk
    R.ESI = R.EAX;
    R.EAX = R.EBX;
    R.EDX = read_mode;
    call(0x40666b, mxls_43aafa);  // fopen
    R.ECX = R.EAX;
    if (R.ECX == 0) end_with_message(0x40666b, load_open_message);
    if (R.EBP == R.ESI) {
        // Read as it is.
        u32 room = hw_buffer_room(R.EDI);
        R.EAX = R.EDI;
        R.EDX = R.ESI < room ? R.ESI : room;
        read_one_item_and_close(0x40666b);
        if (R.ESI > room) R.EAX = 0;
        R.ESI = R.EAX;
    } else {
        if (R.ESI > kPackedScratchSize) end_with_message(0x40666b, load_too_large_message);
        R.EAX = packed_scratch;
        R.EDX = R.ESI;
        hw_packed_length = R.ESI;
        read_one_item_and_close(0x40666b);
        R.EBP = R.EAX;
        R.EAX = packed_scratch;
        R.EDX = R.EDI;
        call(0x40666b, mxls_40614b);  // unpack
        R.ESI = R.EBP;
    }
    call(0x40666b, mxls_42d13e);  // the clock runs on
    R.EAX = R.ESI;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Reads the first EBX bytes of the file named in EAX into EDX.  EAX = 1 when
// they were all read; 0 when the file is shorter (what it holds is in the
// buffer) or cannot be opened (the buffer is untouched).  Keeps ECX, ESI,
// EDI, EBP; EBX and EDX are changed.
void mxls_406752() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESI = R.EAX;  // the name
    R.EDI = R.EDX;  // the destination
    R.EBP = R.EBX;  // the count
    call(0x406752, mxls_42d102);  // hold the game clock
    R.EAX = R.ESI;
    R.EDX = read_mode;
    call(0x406752, mxls_43aafa);  // fopen
    R.ECX = R.EAX;
    if (R.ECX == 0) {
        call(0x406752, mxls_42d13e);
        R.EAX = 0;
    } else {
        R.EAX = R.EDI;
        R.EDX = R.EBP;
        read_one_item_and_close(0x406752);
        R.EBX = R.EAX;
        call(0x406752, mxls_42d13e);
        R.EAX = R.EBX;
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// Writes EBX bytes from EDX as the file named in EAX.  EAX = 1 when they
// were all written, else 0; a file that cannot be created prints the game's
// message and ends the program.  Keeps ECX, ESI, EDI, EBP; EBX and EDX are
// changed.
void mxls_4067a4() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESI = R.EDX;  // the source
    R.EBP = R.EBX;  // the count
    R.EBX = R.EAX;  // the name
    R.EDX = write_mode;
    call(0x4067a4, mxls_43aafa);  // fopen
    R.ECX = R.EAX;
    if (R.ECX == 0) end_with_message(0x4067a4, write_open_message);
    R.EAX = R.ESI;
    R.EDX = R.EBP;
    R.EBX = 1;
    call(0x4067a4, mxls_43b043);  // fwrite
    R.EBX = R.EAX;
    R.EAX = R.ECX;
    call(0x4067a4, mxls_43acfe);  // fclose
    R.EAX = R.EBX;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}
