// Weapon names with their ammunition marks, and the team inventories.
//
// Each team has a count per weapon-panel slot (-1 = unlimited, 0 = none
// left).  The working weapon names are rebuilt from their templates and
// then carry the mark of the current team's stock; the inventories are
// filled from the ammunition options of the setup block in three ways.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 NAME_SIZE = 41;   // 40 characters and an end byte
constexpr u32 NAME_TEXT = 40;   // the end byte is never rebuilt
constexpr u32 NAME_RECORDS = 25;
constexpr u32 SLOTS = 22;
constexpr u32 OPTION_SLOTS = 21;  // slots 0-20 have their option in one run
constexpr u32 TEAM_INVENTORY_SIZE = 88;
constexpr u32 UNLIMITED = 0xFFFFFFFFu;

// The name record of each weapon-panel slot.
constexpr u32 SLOT_RECORD[SLOTS] = {0, 16, 1, 10, 2, 14, 7, 9, 3, 18, 13, 6, 4, 5, 20, 19, 15, 8, 17, 24, 11, 12};
// The order in which the rebuild marks the slots.
constexpr u32 MARK_ORDER[SLOTS] = {0, 2, 4, 8, 12, 13, 11, 6, 17, 7, 3, 20, 10, 5, 16, 1, 18, 9, 15, 14, 19, 21};

u32 count_address(u32 team, u32 slot) { return TeamInventory + TEAM_INVENTORY_SIZE * team + 4 * slot; }
u32 option_address(u32 slot) { return slot < OPTION_SLOTS ? ammo + 4 * slot : ammo_21; }

}  // namespace

// Mark one name: EAX = its text, EDX = its slot.  The slot becomes the
// selected one and the mark routine writes the current team's stock into
// the text (and returns to our caller).
void mxls_402a53() {
    wr32(selected_slot, R.EDX);
    mxls_40a21b();  // jumps on into the mark routine
}

// Rebuild the weapon names from their templates and mark 22 of them with
// the current team's stock; the selected slot ends at 0.  Keeps every
// register but EAX.
void mxls_402a5e() {
    push32(R.EDX);
    for (u32 i = 0; i < NAME_TEXT; i++) {
        poll_tick();
        for (u32 r = 0; r < NAME_RECORDS; r++) {
            poll_tick();
            wr8(WeaponNameTable + NAME_SIZE * r + i, rd8(WeaponNameTemplates + NAME_SIZE * r + i));
        }
    }
    for (u32 slot : MARK_ORDER) {
        poll_tick();
        R.EAX = WeaponNameTable + NAME_SIZE * SLOT_RECORD[slot];
        R.EDX = slot;
        call(0x402A5E, mxls_402a53);
    }
    wr32(selected_slot, 0);
    R.EDX = pop32();
    RET();
}

// Inventories from the options: every team's count of every slot becomes
// the slot's option.  Keeps every register but EAX.
void mxls_4037fb() {
    push32(R.EDX);
    for (u32 slot = 0; slot < SLOTS; slot++) {
        poll_tick();
        R.EAX = rd32(option_address(slot));
        for (R.EDX = 0; R.EDX < 4; R.EDX++) {
            poll_tick();
            wr32(count_address(R.EDX, slot), R.EAX);
        }
    }
    R.EDX = pop32();
    RET();
}

// Inventories reset: -1 where the option is unlimited, else 0.  Keeps every
// register but EAX.
void mxls_40383f() {
    push32(R.EDX);
    for (u32 slot = 0; slot < SLOTS; slot++) {
        poll_tick();
        R.EAX = rd32(option_address(slot)) == UNLIMITED ? UNLIMITED : 0;
        for (R.EDX = 0; R.EDX < 4; R.EDX++) {
            poll_tick();
            wr32(count_address(R.EDX, slot), R.EAX);
        }
    }
    R.EDX = pop32();
    RET();
}

// Options added to the inventories: each limited slot's option is added to
// every team's count (32-bit sums); unlimited slots keep their counts.
// Keeps every register.
void mxls_403896() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    for (u32 slot = 0; slot < SLOTS; slot++) {
        poll_tick();
        R.EBX = rd32(option_address(slot));
        if (R.EBX == UNLIMITED) continue;
        for (R.EDX = 0; R.EDX < 4; R.EDX++) {
            poll_tick();
            u32 count = count_address(R.EDX, slot);
            wr32(count, rd32(count) + R.EBX);
        }
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
