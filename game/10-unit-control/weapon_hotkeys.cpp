// The weapon hot keys and the option keys of the weapons with settings.
// While the current unit holds weapon 4, 36, 54 or 67, the keys 1 to 5 set
// its fuse to 1 to 5 seconds and "-" and "=" its two-state option to 1 and
// 0, shown in the weapon's name.  Each of F1 to F11 selects one of two
// weapons: the first press in a turn the first one, a second press of the
// same key (no other hot key in between) the other one.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kUnitSize = 172;
constexpr u32 kKeyMinus = 0x0C;
constexpr u32 kKeyEquals = 0x0D;

// The weapons with settings: their name record, fuse digit column and the
// address of the on/off word.
struct Settings {
    u32 weapon, record, digit_column, word;
};
constexpr Settings kSettings[] = {
    {4, WeaponNameTable + 41 * 1, 15, WeaponNameTable + 41 * 1 + 25},
    {36, WeaponNameTable + 41 * 10, 18, WeaponNameTable + 41 * 10 + 28},
    {54, WeaponNameTable + 41 * 11, 18, WeaponNameTable + 41 * 11 + 28},
    {67, WeaponNameTable + 41 * 12, 18, WeaponNameTable + 41 * 12 + 28},
};

// The hot keys in the order they are read, with their two selectors.
struct HotKey {
    u32 scan;
    GuestFn first, second;
};
constexpr HotKey kHotKeys[] = {
    {0x3B, mxls_40a51b, mxls_40a8b2},  // F1: weapon 0 / 43
    {0x3C, mxls_40a52e, mxls_40a70b},  // F2: weapon 4 / 36 (54)
    {0x3D, mxls_40a56f, mxls_40a849},  // F3: weapon 6 / 39 (47)
    {0x3E, mxls_40a6a8, mxls_40a6f7},  // F4: weapon 25 / 34
    {0x3F, mxls_40a588, mxls_40a5bc},  // F5: weapon 11 / 51 (62)
    {0x40, mxls_40a7ec, mxls_40a638},  // F6: weapon 38 / 22
    {0x41, mxls_40a5f4, mxls_40a61c},  // F7: weapon 16 / 20
    {0x42, mxls_40a919, mxls_40a93d},  // F8: weapon 63 / 56
    {0x43, mxls_40a961, mxls_40a9d8},  // F9: weapon 20 placed / turn tool 1
    {0x44, mxls_40a6c8, mxls_40a9ff},  // F10: weapon 31 / turn tool 2
    {0x57, mxls_40a9bf, mxls_40a7b0},  // F11: weapon 52 / 67
};

bool key(u32 scan) { return rd8(KeySnapshot + scan) != 0; }
u32 held_weapon() { return rd32(UnitRecord + kUnitSize * rd32(current_unit) + UnitRecord_weapon); }

// F1-F10 have their cells in key order; F11's follows F10's.
u32 choice_cell(u32 scan) { return hotkey_choice + 4 * (scan == 0x57 ? 10 : scan - 0x3B); }

}  // namespace

// Hot keys and option keys, no arguments.  EAX = hotkey_down on return;
// keeps every other register.
void mxls_40aa26() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    wr32(hotkey_down, 0);

    // The option keys apply in every pass while held; the weapon is read
    // afresh before each test.
    for (const Settings& s : kSettings) {
        poll_tick();
        if (held_weapon() != s.weapon) continue;
        for (u32 k = 1; k <= 5; k++) {
            if (!key(1 + k)) continue;
            R.EAX = 50 * k;
            R.EDX = s.record;
            R.EBX = s.digit_column;
            call(0x40AA26, mxls_40a38d);
        }
        if (key(kKeyMinus)) {
            R.EAX = 1;
            R.EDX = s.record;
            R.EBX = s.word;
            call(0x40AA26, mxls_40a3d5);
        }
        if (key(kKeyEquals)) {
            R.EAX = 0;
            R.EDX = s.record;
            R.EBX = s.word;
            call(0x40AA26, mxls_40a3d5);
        }
    }

    // The hot keys act when pressed, not while held.
    for (const HotKey& h : kHotKeys) {
        poll_tick();
        if (!key(h.scan)) continue;
        wr32(weapon_chosen, 1);
        wr32(hotkey_down, h.scan);
        if (rd32(hotkey_previous) == h.scan) continue;
        const u32 cell = choice_cell(h.scan);
        if (rd32(hotkey_last) == h.scan) wr8(cell, rd8(cell) ^ 1);
        wr32(hotkey_last, h.scan);
        call(0x40AA26, rd32(cell) != 0 ? h.second : h.first);
    }

    const u32 count = TeamInventory + 4 * (22 * rd32(current_team) + rd32(selected_slot));
    if (rd32(count) == 0) wr32(target_active, 0);
    wr32(hotkey_previous, rd32(hotkey_down));
    R.EAX = rd32(hotkey_down);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
