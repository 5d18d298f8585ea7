// The team roster's names in play: at every round start the four team
// slots take their control types, start energies, team names and unit names
// from the roster records they play, and the labels are drawn again.  Also
// three small text helpers of the team screens: a fixed-length compare, a
// blank test and a name copied right-aligned into an 8-character field.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kSlots = 4;
constexpr u32 kNameField = 18;   // bytes per name field of a roster record
constexpr u32 kNameChars = 16;   // characters of a name in the tables
constexpr u32 kTeamChars = 8;    // characters of a team name
constexpr u32 kLabelStep = 5;    // label pixels per character
constexpr u32 kHuman = 3;

}  // namespace

// Name tables of the game in play, from slot_team: control type, start
// energy, team name (8 characters and 8 spaces), the four unit names and
// the team label's width; an unused slot gets blank names, a human control
// type and width 5.  Then the unit and team labels are drawn.
void mxls_41174c() {
    push_kept();
    push32(R.EBP);
    for (u32 s = 0; s < kSlots; s++) {
        poll_tick();
        const i32 t = (i32)rd32(slot_team + 4 * s);
        const u32 team_name = TeamNameTable + kNameChars * s;
        const u32 unit_names = UnitNameTable + kNameChars * 4 * s;
        if (t < 0) {
            wr32(slot_control_type + 4 * s, kHuman);
            for (u32 k = 0; k < kNameChars; k++) {
                wr8(team_name + k, ' ');
                for (u32 u = 0; u < 4; u++) wr8(unit_names + kNameChars * u + k, ' ');
            }
            wr32(team_name_width + 4 * s, kLabelStep);
            continue;
        }
        const u32 record = GameSetupBlock + TeamRosterRecord_size * (u32)t;
        wr32(slot_control_type + 4 * s, rd32(demo_mode) != 0 ? 0 : rd32(control_type + 4 * (u32)t));
        wr32(slot_start_energy + 4 * s, rd32(start_energy + 4 * (u32)t));
        for (u32 k = 0; k < kNameChars; k++) {
            wr8(team_name + k, k < kTeamChars ? rd8(record + k) : ' ');
            for (u32 u = 0; u < 4; u++)
                wr8(unit_names + kNameChars * u + k, rd8(record + kNameField * (u + 1) + k));
        }
        u32 length = 1;  // the first character always counts
        for (u32 k = kTeamChars - 1; k >= 1; k--) {
            if (rd8(team_name + k) != ' ') {
                length = k + 1;
                break;
            }
        }
        wr32(team_name_width + 4 * s, kLabelStep * length);
    }
    call(0x41174c, mxls_40147f);  // unit labels
    call(0x41174c, mxls_40158f);  // team labels
    R.EBP = pop32();
    pop_kept();
    RET();
}

// Fixed-length compare: EAX = text A, EDX = text B, EBX = length.  EAX = 1
// when the first EBX bytes agree (also for a length of 0 or less), else 0.
// EBX ends as the count of leading bytes that matched, EDX advanced by it.
void mxls_411904() {
    const u32 a = R.EAX;
    const i32 n = (i32)R.EBX;
    i32 matched = 0;
    while (matched < n && rd8(a + (u32)matched) == rd8(R.EDX + (u32)matched)) {
        poll_tick();
        matched++;
    }
    R.EAX = matched >= n ? 1 : 0;
    R.EDX += (u32)(matched < 0 ? 0 : matched);
    R.EBX = (u32)(n <= 0 ? 0 : matched);
    RET();
}

// Blank test: EAX = text, EDX = length.  EAX = 1 when the first EDX
// characters are all spaces (also for a length of 0 or less), else 0.  EDX
// ends as the count of leading spaces found.
void mxls_411926() {
    const u32 text = R.EAX;
    const i32 n = (i32)R.EDX;
    i32 spaces = 0;
    while (spaces < n && rd8(text + (u32)spaces) == ' ') {
        poll_tick();
        spaces++;
    }
    R.EAX = spaces >= n ? 1 : 0;
    R.EDX = (u32)spaces;
    RET();
}

// Right-aligned copy: EAX = name, EDX = 8-character field.  The name up to
// its first space (at most 8 characters) goes to the field's end, spaces
// before it; no terminator.  Changes EAX and EDX.
void mxls_411c51() {
    const u32 name = R.EAX;
    const u32 field = R.EDX;
    u32 length = 0;
    while (length < kTeamChars && rd8(name + length) != ' ') length++;
    const u32 pad = kTeamChars - length;
    for (u32 k = 0; k < pad; k++) wr8(field + k, ' ');
    for (u32 k = 0; k < length; k++) wr8(field + pad + k, rd8(name + k));
    R.EAX = name + length;
    R.EDX = field + kTeamChars;
    RET();
}
