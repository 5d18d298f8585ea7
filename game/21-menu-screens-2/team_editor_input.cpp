// Input of the team screen (screen 3): the name lines through the name
// entry, and with the click guard the control type, the previous and next
// team, the start energy, clearing the team, its marker picture and its
// speech bank; and the drawing of the team's marker picture beside its
// button.  Control type, energy, marker and bank are stored at once.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kRepeatTicks = 36;
constexpr u32 kListSlots = 256;
constexpr u32 kBankColumn = 16;
constexpr u32 kEnergyColumn = 7;
constexpr u32 kMarkerRows = 14, kMarkerColumns = 13;
constexpr u32 kMarkerPlace = PanelBuffer + 320 * 94 + 268;

enum Button : u32 {
    kControlType = 6, kPreviousTeam, kNextTeam, kDone, kEnergy, kClear, kMarker, kSpeechBank
};

void redraw(u32 button) {
    R.EAX = button;
    call(0x416423, mxls_410d09);
}

bool commit() {
    call(0x416423, mxls_4161ba);
    return R.EAX == 1;
}

}  // namespace

// Draws the marker picture of TeamStyleRecord selected_team, 13 x 14 bytes
// from the marker sheet, at column 268, row 94 of the panel.
void mxls_4163bd() {
    push_kept();
    push32(R.EBP);
    // Eight pictures on the sheet: a number from a setup file wraps onto them.
    const u32 m = rd32(TeamStyleRecord + TeamStyleRecord_size * rd32(selected_team) + TeamStyleRecord_marker_image) & 7;
    for (u32 r = 0; r < kMarkerRows; r++)
        for (u32 c = 0; c < kMarkerColumns; c++) {
            poll_tick();
            wr8(kMarkerPlace + 320 * r + c, rd8(MarkerSheet + 16 * m + 320 * r + c));
        }
    R.EBP = pop32();
    pop_kept();
    RET();
}

// Input of screen 3, once a tick.
void mxls_416423() {
    push_kept();
    push32(R.EBP);
    const u32 now = rd32(tick);
    const i32 elapsed = (i32)(now - rd32(last_click_tick));
    call(0x416423, mxls_416256);
    i32 step = 0;
    if (rd32(mouse_left) != 0)
        step = 1;
    else if (rd32(mouse_right) != 0)
        step = -1;
    if (step == 0) {
        wr32(last_click_tick, 0);
    } else if (elapsed >= (i32)kRepeatTicks) {
        R.EAX = rd32(pointer_x);
        R.EDX = rd32(pointer_y);
        call(0x416423, mxls_410b1c);
        const u32 hit = R.EAX;
        const u32 team = rd32(selected_team);
        bool marked = true;
        if (hit <= 5) {
            marked = false;
            if (hit != rd32(edit_line) && commit()) {
                call(0x416423, mxls_40632f);  // characters typed before do not reach the new line
                R.EAX = hit;
                call(0x416423, mxls_41605b);
                if (rd32(edit_line) != 0) wr32(text_entry, 1);
            }
        } else if (hit == kControlType) {
            i32 type = (i32)rd32(control_type + 4 * team) + step;
            if (type >= 4) type = 0;
            if (type < 0) type = 3;
            wr32(control_type + 4 * team, (u32)type);
            R.EAX = kControlType;
            R.ECX = rd32(control_type_labels + 4 * (u32)type);
            R.EDX = 0xFFFFFFFFu;
            R.EBX = 0xFFFFFFFFu;
            call(0x416423, mxls_410969);
            redraw(kControlType);
        } else if (hit == kPreviousTeam || hit == kNextTeam) {
            if (commit()) {
                wr32(selected_team, (team + (hit == kNextTeam ? 1 : 0xFFFFFFFFu)) & 15);
                call(0x416423, mxls_411ca1);
                redraw(hit);
            } else {
                marked = false;
            }
        } else if (hit == kEnergy) {
            i32 energy = (i32)rd32(start_energy + 4 * team) + 25 * step;
            if (energy >= 501) energy = 75;
            if (energy <= 74) energy = 500;
            wr32(start_energy + 4 * team, (u32)energy);
            R.EAX = energy_line + kEnergyColumn;
            R.EDX = (u32)energy;
            R.EBX = 3;
            call(0x416423, mxls_411013);
            redraw(kEnergy);
        } else if (hit == kClear) {
            call(0x416423, mxls_411df5);
            call(0x416423, mxls_411ca1);
            redraw(kClear);
        } else if (hit == kMarker) {
            const u32 marker = TeamStyleRecord + TeamStyleRecord_size * team + TeamStyleRecord_marker_image;
            i32 m = (i32)rd32(marker) + step;
            if (m < 0) m = 7;
            wr32(marker, (u32)(m % 8));
            call(0x416423, mxls_4163bd);
        } else if (hit == kSpeechBank) {
            if (rd32(dir_scan_state) == 0xFFFFFFFFu) {
                R.EAX = bank_file_pattern;
                call(0x416423, mxls_406cd4);
            }
            // An empty listing leaves the bank as it was; a listing that ran
            // over the table counts only the names it holds.
            i32 count = (i32)rd32(dir_list_count);
            if (count > (i32)kListSlots) count = kListSlots;
            if (count > 0) {
                i32 i = (i32)rd32(dir_scan_state) + step;
                if (i < 0) i = count - 1;
                i %= count;  // divisor: count > 0
                wr32(dir_scan_state, (u32)i);
                const u32 name = dir_list_names + 8 * (u32)i;
                R.EAX = name;
                R.EDX = speech_bank_line + kBankColumn;
                call(0x416423, mxls_411c51);
                const u32 bank = TeamStyleRecord + TeamStyleRecord_size * team + TeamStyleRecord_speech_bank;
                for (u32 c = 0; c < 8; c++) wr8(bank + c, rd8(name + c));
                redraw(kSpeechBank);
            } else {
                marked = false;
            }
        } else if (hit == kDone) {
            marked = false;
            if (commit()) {
                wr32(panel_open, 0);
                wr32(screen_id, 1);
            }
        } else {
            marked = false;
        }
        if (marked) wr32(last_click_tick, now);
    }
    R.EBP = pop32();
    pop_kept();
    poll_tick();
    RET();
}
