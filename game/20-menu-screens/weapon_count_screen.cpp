// Screen 6, the weapon counts: 18 lines in two columns, each a weapon label
// and the start ammunition of one weapon-panel slot (" ON" unlimited, "OFF"
// none, else the count), stepped by clicks through -1, 0, 1-9.  And the
// alternative-weapons switch: two typed code words turn it on and off;
// while it is on, lines 3, 5 and 9 carry other labels and stand for slots
// 20, 18 and 19, the turn code offers the alternative weapons and every
// unit gets its three alternative-weapon flags at its round's set-up.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kLines = 18;
constexpr u32 kValueColumn = 11;
constexpr u32 kLabelBytes = 11;
constexpr u32 kRepeatTicks = 36;
constexpr u32 kBackButton = 19;
constexpr u32 kUnits = 16;
constexpr u32 kTeams = 4;
constexpr u32 kWordLength = 6;

// Label texts of the alternative-weapon lines: on, then off.
constexpr u32 kLine5On = alt_weapon_labels, kLine5Off = alt_weapon_labels + 11;
constexpr u32 kLine3On = alt_weapon_labels + 22, kLine3Off = alt_weapon_labels + 33;
constexpr u32 kLine9On = alt_weapon_labels + 44, kLine9Off = alt_weapon_labels + 55;

u32 ammo_entry(u32 k) { return ammo + 4 * k; }

// The ammo entry a line stands for.
u32 line_entry(u32 i) {
    if (rd32(ammo_alt_entries) != 0) {
        if (i == 3) return 20;
        if (i == 5) return 18;
        if (i == 9) return 19;
    }
    return i;
}

void add_button(u32 ret, u32 centre, u32 row, u32 label) {
    R.EAX = centre;
    R.EDX = row;
    R.EBX = label;
    call(ret, mxls_410aa3);
}

u32 hit_test(u32 ret) {
    R.EAX = rd32(pointer_x);
    R.EDX = rd32(pointer_y);
    call(ret, mxls_410b1c);
    return R.EAX;
}

void copy_label(u32 line, u32 label) {
    const u32 text = rd32(ammo_lines + 4 * line);
    for (u32 c = 0; c < kLabelBytes; c++) wr8(text + c, rd8(label + c));
}

}  // namespace

// Value text: EAX = three characters, EDX = value; " ON" below 0, "OFF"
// for 0, else the number right-aligned.  EDX may change.
void mxls_412021() {
    push32(R.EBX);
    const u32 at = R.EAX;
    const i32 v = (i32)R.EDX;
    if (v < 0) {
        wr8(at, ' ');
        wr8(at + 1, 'O');
        wr8(at + 2, 'N');
    } else if (v == 0) {
        wr8(at, 'O');
        wr8(at + 1, 'F');
        wr8(at + 2, 'F');
    } else {
        R.EBX = 3;
        call(0x412021, mxls_411013);
    }
    R.EBX = pop32();
    RET();
}

// Rewrites the value of line EAX (0-17).  Keeps EBX and EDX.
void mxls_41204e() {
    push32(R.EDX);
    const u32 i = R.EAX;
    const u32 k = line_entry(i);
    if (i <= 17 || k != i) {
        R.EAX = rd32(ammo_lines + 4 * i) + kValueColumn;
        R.EDX = rd32(ammo_entry(k));
        call(0x41204e, mxls_412021);
    }
    R.EDX = pop32();
    RET();
}

// Draws screen 6: the title, lines 0-17 as buttons 1-18 (even lines left,
// odd right) and back (19).
void mxls_4120a0() {
    push_kept();
    call(0x4120a0, mxls_417cb1);
    R.EAX = 160;
    R.EDX = 0;
    R.EBX = weapon_count_title;
    call(0x4120a0, mxls_41092c);
    wr32(button_count, 0);
    for (u32 j = 0; j < 9; j++) {
        const u32 row = 24 + 12 * j;
        for (u32 side = 0; side < 2; side++) {
            const u32 line = 2 * j + side;
            R.EAX = line;
            call(0x4120a0, mxls_41204e);
            add_button(0x4120a0, side == 0 ? 80 : 240, row, rd32(ammo_lines + 4 * line));
        }
    }
    add_button(0x4120a0, 160, 144, team_list_back_label);
    pop_kept();
    RET();
}

// Builds screen 6.
void mxls_412366() {
    wr32(pointer_x, 160);
    wr32(pointer_y, 150);
    call(0x412366, mxls_4120a0);
    wr32(screen_id, 6);
    wr32(slide_height, 168);
    wr32(panel_y, 0xFFFFFF58u);
    wr32(panel_open, 1);
    wr32(slide_tick, rd32(tick));
    RET();
}

// Input of screen 6: a click steps its line's count through -1, 0, 1-9 (a
// value off that cycle comes back into it); button 19 leaves to screen 4.
void mxls_4123c2() {
    push_kept();
    i32 step = 0;
    if (rd32(mouse_left) != 0)
        step = 1;
    else if (rd32(mouse_right) != 0)
        step = -1;
    if (step == 0) {
        wr32(last_click_tick, 0);
    } else {
        const u32 now = rd32(tick);
        if ((i32)(now - rd32(last_click_tick)) >= (i32)kRepeatTicks) {
            wr32(last_click_tick, now);
            for (u32 i = 0; i < kLines; i++) {
                poll_tick();
                if (hit_test(0x4123c2) != i + 1) continue;
                const u32 entry = ammo_entry(line_entry(i));
                const i32 v = (i32)rd32(entry) + step;
                wr32(entry, (u32)v);
                if (v <= -2) wr32(entry, 9);
                if ((i32)rd32(entry) >= 10) wr32(entry, 0xFFFFFFFFu);
                R.EAX = i;
                call(0x4123c2, mxls_41204e);
                R.EAX = i + 1;
                call(0x4123c2, mxls_410d09);
            }
        }
        if (hit_test(0x4123c2) == kBackButton) {
            wr32(panel_open, 0);
            wr32(screen_id, 4);
        }
    }
    pop_kept();
    RET();
}

// At a round's unit set-up: with the switch on, every unit gets its three
// alternative-weapon flags.
void mxls_412122() {
    if (rd32(ammo_alt_entries) != 0)
        for (u32 n = 0; n < kUnits; n++) {
            const u32 unit = UnitRecord + UnitRecord_size * n;
            wr32(unit + UnitRecord_upgrade_cell5, 1);
            wr32(unit + UnitRecord_upgrade_cell3, 1);
            wr32(unit + UnitRecord_upgrade_cell9, 1);
        }
    RET();
}

// The counts of slots 20, 18 and 19 into the four teams' inventories.
// EAX = 352 afterwards, the end of the walk over the records.
void mxls_412153() {
    for (u32 t = 0; t < kTeams; t++) {
        const u32 team = TeamInventory + 88 * t;
        wr32(team + 4 * 20, rd32(ammo_entry(20)));
        wr32(team + 4 * 18, rd32(ammo_entry(18)));
        wr32(team + 4 * 19, rd32(ammo_entry(19)));
    }
    R.EAX = 88 * kTeams;
    RET();
}

// Takes one typed character and follows it through both code words.  EAX
// = 1 or 2 when that word is now complete, else 0.  Keeps EBX, EDX, EDI.
void mxls_412211() {
    push32(R.EBX);
    push32(R.EDX);
    call(0x412211, mxls_40634e);
    const u8 c = lo8(R.EAX);
    if (c != 0)
        for (u32 w = 0; w < 2; w++) {
            const u32 count = code_word_match + 4 * w;
            const u32 p = rd32(count);
            wr32(count, rd8(code_words + kWordLength * w + p) == c ? p + 1 : 0);
        }
    R.EAX = 0;
    if (rd32(code_word_match) >= kWordLength) {
        wr32(code_word_match, 0);
        wr32(code_word_match + 4, 0);
        R.EAX = 1;
    } else if (rd32(code_word_match + 4) >= kWordLength) {
        wr32(code_word_match, 0);
        wr32(code_word_match + 4, 0);
        R.EAX = 2;
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Once a tick, while no screen and no round intro is up or screen 6 is
// shown: a completed code word switches the alternative weapons.
void mxls_412299() {
    push_kept();
    const u32 id = rd32(screen_id);
    const bool on_screen = id == 6 && rd32(menu_active) != 0;
    const bool in_play = rd32(round_intro_ticks) == 0 && id == 0 && rd32(menu_active) == 0;
    if (on_screen || in_play) {
        call(0x412299, mxls_412211);
        const u32 word = R.EAX;
        const u32 wanted = word == 1 ? 1 : 0;
        if (word != 0 && wanted != rd32(ammo_alt_entries)) {
            wr32(ammo_alt_entries, wanted);
            if (wanted == 1) {
                call(0x412299, mxls_4045d4);
                wr32(ammo_entry(20), rd32(alt_ammo_saved));
                wr32(ammo_entry(18), rd32(alt_ammo_saved + 4));
                wr32(ammo_entry(19), rd32(alt_ammo_saved + 8));
                call(0x412299, mxls_412153);
                copy_label(3, kLine3On);
                copy_label(5, kLine5On);
                copy_label(9, kLine9On);
            } else {
                call(0x412299, mxls_4046e1);
                wr32(alt_ammo_saved, rd32(ammo_entry(20)));
                wr32(ammo_entry(20), 0);
                wr32(alt_ammo_saved + 4, rd32(ammo_entry(18)));
                wr32(alt_ammo_saved + 8, rd32(ammo_entry(19)));
                wr32(ammo_entry(18), 0);
                wr32(ammo_entry(19), 0);
                call(0x412299, mxls_412153);
                copy_label(3, kLine3Off);
                copy_label(5, kLine5Off);
                copy_label(9, kLine9Off);
            }
            if (rd32(screen_id) == 6 && rd32(menu_active) != 0) call(0x412299, mxls_4120a0);
        }
    }
    pop_kept();
    RET();
}
