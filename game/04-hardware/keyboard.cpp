// The game's keyboard: its own handler on vector 9 keeps the live key table
// (1 while a key is down) and queues the character of every key press into
// the local key ring.  The main loop copies the table to the snapshot the
// game logic reads, and moves the ring's characters on to the typed-character
// ring (or, in link play, to the other machine).
//
// Both rings are 16 bytes with two indexes 0-15: empty when they are equal,
// at most 15 bytes queued, and 0 is never queued (it is what an empty ring
// answers).
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kKeyboardVector = 9;
// Scancodes with a character in scancode_to_ascii (00h-59h); the game's
// next variables follow the table.
constexpr u32 kCharacterScancodes = 0x5A;

}  // namespace

// Empties both rings; EAX = 0, keeps every other register.  The typed-
// character ring keeps its read position.
void mxls_40632f() {
    wr32(char_ring_write, rd32(char_ring_read));
    mxls_406339();  // runs on into emptying the local key ring
}

// Empties the local key ring; EAX = 0, keeps every other register.
void mxls_406339() {
    push32(R.EDX);
    R.EDX = 0;
    wr32(key_ring_read, R.EDX);
    wr32(key_ring_write, R.EDX);
    R.EAX = 0;
    R.EDX = pop32();
    RET();
}

namespace {

// Get: AL = the oldest queued byte (EAX zero above it), or AL = 0 with the
// rest of EAX kept when the ring is empty.
void ring_get(u32 ring, u32 read_index, u32 write_index) {
    push32(R.EDX);
    set_lo8(R.EAX, 0);
    R.EDX = rd32(read_index);
    if (R.EDX != rd32(write_index)) {
        R.EAX = rd8(ring + R.EDX);
        R.EDX++;
    }
    wr32(read_index, R.EDX & 0x0F);
    R.EDX = pop32();
}

// Put: queues AL unless it is 0; a ring that already holds 15 bytes loses
// the new one.  Keeps every register.
void ring_put(u32 ring, u32 read_index, u32 write_index) {
    push32(R.EDX);
    if (lo8(R.EAX) != 0) {
        R.EDX = rd32(write_index);
        wr8(ring + R.EDX, lo8(R.EAX));
        R.EDX = (R.EDX + 1) & 0x0F;
        if (R.EDX == rd32(read_index)) R.EDX = (R.EDX - 1) & 0x0F;
        wr32(write_index, R.EDX);
    }
    R.EDX = pop32();
}

}  // namespace

// Typed-character ring: get.
void mxls_40634e() {
    ring_get(char_ring, char_ring_read, char_ring_write);
    RET();
}

// Typed-character ring: put.
void mxls_406379() {
    ring_put(char_ring, char_ring_read, char_ring_write);
    RET();
}

// Local key ring: get.
void mxls_4063b7() {
    ring_get(key_ring, key_ring_read, key_ring_write);
    RET();
}

// Local key ring: put.
void mxls_4063e2() {
    ring_put(key_ring, key_ring_read, key_ring_write);
    RET();
}

// The keyboard interrupt handler (vector 9): one byte from the keyboard
// controller per interrupt.  A make code marks its key down and queues its
// character; a break code (or a prefix byte) marks the key of its low seven
// bits up.  While a recorded shot plays back, the byte is read and dropped.
void mxls_406420() {
    pushad();
    push32(R.DS);
    push32(R.ES);
    push32(R.FS);
    push32(R.GS);
    R.EBP = R.ESP;
    R.DF = 0;
    call(0x406420, mxls_43a830);  // __GETDS
    push32(rt_get_eflags());
    rt_cli();
    R.EDX = 0;
    set_lo8(R.EAX, rt_in8(0x61));  // acknowledge the byte to the controller
    rt_out8(0x61, lo8(R.EAX) | 0x80);
    set_lo8(R.EDX, rt_in8(0x60));
    set_lo8(R.EAX, rt_in8(0x61));
    rt_out8(0x61, lo8(R.EAX) & 0x7F);
    if ((i32)rd32(replay_state) <= 2) {
        if (lo8(R.EDX) < 0x80) {
            wr8(KeyStateTable + R.EDX, 1);
            // Codes past the character table have no character of their own.
            R.EAX = R.EDX < kCharacterScancodes ? rd8(scancode_to_ascii + R.EDX) : 0;
            call(0x406420, mxls_4063e2);
        } else {
            wr8(KeyStateTable + (R.EDX & 0x7F), 0);
        }
    }
    rt_out8(0x20, 0x20);  // end of interrupt
    rt_set_eflags(pop32());
    rt_load_seg(5, (u16)pop32());
    rt_load_seg(4, (u16)pop32());
    rt_load_seg(0, (u16)pop32());
    rt_load_seg(3, (u16)pop32());
    popad();
    IRET();
}

// Installs the keyboard handler with all keys up and both rings empty.
// Keeps every register but EAX.
void mxls_406485() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EAX = KeyStateTable;
    R.EDX = 0;
    R.ECX = 256;
    call(0x406485, mxls_43a8c0);  // __STOSB
    wr32(char_ring_write, 0);
    wr32(char_ring_read, 0);
    call(0x406485, mxls_406339);
    wr32(keyboard_handler, 0x406420);
    wr16(keyboard_handler + 4, R.CS);
    R.EAX = kKeyboardVector;
    call(0x406485, mxls_43a85f);  // _dos_getvect
    wr32(old_keyboard_vector, R.EAX);
    wr16(old_keyboard_vector + 4, lo16(R.EDX));
    R.EAX = kKeyboardVector;
    R.EBX = rd32(keyboard_handler);
    set_lo16(R.ECX, rd16(keyboard_handler + 4));
    call(0x406485, mxls_43a893);  // _dos_setvect
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Gives vector 9 back; the key table and the rings stay as they are.
// Keeps every register but EAX.
void mxls_4064ee() {
    push32(R.EBX);
    push32(R.ECX);
    R.EAX = kKeyboardVector;
    R.EBX = rd32(old_keyboard_vector);
    set_lo16(R.ECX, rd16(old_keyboard_vector + 4));
    call(0x4064ee, mxls_43a893);  // _dos_setvect
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
