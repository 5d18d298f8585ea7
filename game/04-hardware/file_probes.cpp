// Questions about a file that do not read it: its size (ending the program
// when it is missing, or answering 0), and whether it can be opened.
#include "game/mxls.h"

using namespace mxls;

namespace {

// Opens the file named in EBX for reading: EAX = the stream or 0.
void open_for_reading(u32 caller) {
    R.EAX = R.EBX;
    R.EDX = read_mode;
    call(caller, mxls_43aafa);  // fopen
}

// The size of the open stream in ECX, which is closed: EAX = the size.
void size_and_close(u32 caller) {
    R.EAX = R.ECX;
    R.EDX = 0;
    R.EBX = 2;  // from the end
    call(caller, mxls_43abd2);  // fseek
    R.EAX = R.ECX;
    call(caller, mxls_43acce);  // ftell
    R.EDX = R.EAX;
    R.EAX = R.ECX;
    call(caller, mxls_43acfe);  // fclose
    R.EAX = R.EDX;
}

}  // namespace

// EAX = file name -> EAX = its size in bytes; keeps every other register.
// A file that cannot be opened prints the game's message and ends the
// program with exit code 1.
void mxls_40650a() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EBX = R.EAX;
    open_for_reading(0x40650a);
    R.ECX = R.EAX;
    if (R.ECX == 0) {
        push32(R.EBX);
        push32(file_size_message);
        call(0x40650a, mxls_43a2e3);  // printf
        R.ESP += 8;
        R.EAX = 1;
        call(0x40650a, mxls_43a306);  // exit
    }
    size_and_close(0x40650a);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// EAX = file name -> EAX = its size in bytes, 0 when it cannot be opened;
// keeps every other register.
void mxls_40655b() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EBX = R.EAX;
    open_for_reading(0x40655b);
    R.ECX = R.EAX;
    if (R.ECX != 0) size_and_close(0x40655b);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// EAX = file name -> EAX = 1 when the file can be opened, else 0; keeps
// every other register.  The game clock stands still meanwhile.
void mxls_406590() {
    push32(R.EBX);
    push32(R.EDX);
    R.EBX = R.EAX;
    call(0x406590, mxls_42d102);  // hold the game clock
    open_for_reading(0x406590);
    R.EDX = R.EAX;
    if (R.EDX != 0) {
        R.EAX = R.EDX;
        call(0x406590, mxls_43acfe);  // fclose
        call(0x406590, mxls_42d13e);  // the clock runs on
        R.EAX = 1;
    } else {
        call(0x406590, mxls_42d13e);
        R.EAX = 0;
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}
