// The sample banks: one bank file per team slot in four slots of C0000h
// bytes.  A bank is loaded by its 8-character name; the round start reloads
// the slots whose team's bank name hashes differently from what the slot
// holds.  With an UltraSound the bank of slot 0 is converted to 10240 Hz
// into slot 1 and uploaded to the card.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kNameMax = 8;
constexpr u32 kPathBuffer = 128;
constexpr u32 kConvertedRate = 10240;
constexpr u32 kBankRate = 15360;
constexpr u32 kConvertedSize = 0xBE800;  // what the conversion reads of slot 0

// A bank name ends at a NUL, a space or its eighth character.
bool name_char(u32 name, u32 i, u8& ch) {
    if (i >= kNameMax) return false;
    ch = rd8(name + i);
    return ch != 0 && ch != ' ';
}

// The name hash: h = (h XOR c) x 2 over the name's characters.
u32 name_hash(u32 name) {
    u32 h = 0;
    u8 ch;
    for (u32 i = 0; name_char(name, i, ch); i++) h = (h ^ ch) * 2;
    return h;
}

// Appends the NUL-terminated text at `text` to the one at `dst`.
void append(u32 dst, u32 text) {
    while (rd8(dst) != 0) {
        poll_tick();
        dst++;
    }
    u8 ch;
    do {
        poll_tick();
        ch = rd8(text++);
        wr8(dst++, ch);
    } while (ch != 0);
}

u32 bank_name_of(u32 record) { return TeamStyleRecord + TeamStyleRecord_size * record + TeamStyleRecord_speech_bank; }

}  // namespace

// Load bank: EAX = slot 0-3, EDX = the bank's name.  Loads the bank file
// whole into the slot (a packed file unpacked); with an UltraSound converts
// slot 0 into slot 1 and uploads that to the card.  Without a card nothing
// is loaded.  The game clock stands still meanwhile.  Keeps EBX, ECX, ESI,
// EDI, EBP.
//
// A file that would not fit its slot is refused like a missing one: the
// loader's message with the path, and the program ends.
void mxls_42b6c0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    enter(kPathBuffer + 12);
    const u32 path = R.EBP - kPathBuffer;
    const u32 name = path - 12;
    R.ESI = R.EAX;  // the slot
    R.EDI = R.EDX;  // the name
    call(0x42b6c0, mxls_42d102);  // hold the game clock
    if (rd32(sb_present) != 0 || rd32(gus_memory_kb) != 0) {
        u32 n = 0;
        u8 ch;
        while (name_char(R.EDI, n, ch)) {
            poll_tick();
            wr8(name + n, ch);
            n++;
        }
        wr8(name + n, 0);
        push32(bank_path_prefix);
        push32(path);
        call(0x42b6c0, mxls_43a29d);  // sprintf
        R.ESP += 8;
        append(path, name);
        append(path, bank_path_suffix);
        R.EAX = path;
        call(0x42b6c0, mxls_4065c5);  // the size it unpacks to
        if (R.EAX > SampleBank_slot_size) {
            push32(path);
            push32(load_open_message);
            call(0x42b6c0, mxls_43a2e3);  // printf
            R.ESP += 8;
            R.EAX = 1;
            call(0x42b6c0, mxls_43a306);  // exit
        }
        R.EAX = path;
        R.EDX = rd32(bank_buffer + 4 * R.ESI);
        call(0x42b6c0, mxls_40666b);
        if (rd32(gus_memory_kb) != 0) {
            push32(kConvertedRate);
            R.EAX = rd32(bank_buffer);
            R.EDX = rd32(bank_buffer + 4);
            R.EBX = kConvertedSize;
            R.ECX = kBankRate;
            call(0x42b6c0, mxls_42b51e);
            R.EAX = rd32(bank_buffer + 4);
            R.EBX = 0;
            R.EDX = rd32(gus_memory_kb) * 1024;
            R.ECX = rd32(gus_gf1_base);
            call(0x42b6c0, mxls_429997);
        }
    }
    call(0x42b6c0, mxls_42d13e);  // the clock runs on
    leave();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Reload banks, at a round start: each team slot of the game whose team's
// bank name hashes differently from the slot's last load is loaded again
// (with an UltraSound only slot 0, from the team chosen first).  Keeps EBX,
// EDX, ESI, EDI, EBP.
void mxls_42b5d4() {
    push32(R.EBX);
    push32(R.EDX);
    push32(R.ESI);
    call(0x42b5d4, mxls_42d102);
    if (rd32(gus_memory_kb) != 0) {
        R.EDX = bank_name_of(rd32(first_chosen_team));
        u32 h = name_hash(R.EDX);
        if (h != rd32(bank_name_hash)) {
            wr32(bank_name_hash, h);
            R.EAX = 0;
            call(0x42b5d4, mxls_42b6c0);
        }
    }
    if (rd32(sb_present) != 0) {
        for (R.ESI = 0; (i32)R.ESI < (i32)rd32(selected_team_count); R.ESI++) {
            poll_tick();
            R.EDX = bank_name_of(rd32(slot_team + 4 * R.ESI));
            u32 h = name_hash(R.EDX);
            if (h != rd32(bank_name_hash + 4 * R.ESI)) {
                wr32(bank_name_hash + 4 * R.ESI, h);
                R.EAX = R.ESI;
                call(0x42b5d4, mxls_42b6c0);
            }
        }
    }
    call(0x42b5d4, mxls_42d13e);
    R.ESI = pop32();
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Release banks: frees the four slots; their addresses stay.  Keeps every
// register but EAX.
void mxls_42b94f() {
    push32(R.EBX);
    for (R.EBX = 0; R.EBX < 4; R.EBX++) {
        poll_tick();
        R.EAX = rd32(bank_buffer + 4 * R.EBX);
        call(0x42b94f, mxls_free);
    }
    R.EBX = pop32();
    RET();
}
