// The roster record behind the team screen: its names copied into the five
// name lines and back with the record's in-use rules, the duplicate-name
// check of a typed name, the clearing of a record, and the one-line panel
// message that reports a name already taken.  The names of a line start at
// its character 13: 8 characters of the team name, 16 of a unit name.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kFields = 5;
constexpr u32 kNameColumn = 13;
constexpr u32 kFieldBytes = 18;
constexpr u32 kRosterTeams = 16;
constexpr u32 kMessageRow = 156;
constexpr u32 kMessageBytes = 320 * 10;
constexpr u32 kHuman = 3;
constexpr u32 kStartEnergy = 100;

u32 name_length(u32 field) { return field == 0 ? 8 : 16; }
u32 record(u32 r) { return GameSetupBlock + TeamRosterRecord_size * r; }
u32 name_field(u32 r, u32 f) { return record(r) + TeamRosterRecord_names + kFieldBytes * f; }
u32 line_name(u32 f) { return rd32(edit_lines + 4 * f) + kNameColumn; }

bool blank(u32 ret, u32 text, u32 length) {
    R.EAX = text;
    R.EDX = length;
    call(ret, mxls_411926);
    return R.EAX != 0;
}

}  // namespace

// Duplicate-name check: EAX = the typed name, EDX = the record edited, EBX
// = its field (0 team name, 1-4 a unit name).  EAX = 1 when a team name
// equals the team name of another of the 16 roster records, or a unit name
// another unit name of any of them (free records count); a blank name is
// never taken.  Changes EBX and EDX.
void mxls_41194a() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    const u32 name = R.EAX, edited = R.EDX, edited_field = R.EBX;
    const u32 n = edited_field != 0 ? 16 : 8;
    u32 taken = 0;
    if (!blank(0x41194a, name, n)) {
        const u32 first = edited_field != 0 ? 1 : 0, last = edited_field != 0 ? 4 : 0;
        for (u32 r = 0; r < kRosterTeams && !taken; r++) {
            for (u32 f = first; f <= last; f++) {
                poll_tick();
                if (r == edited && f == edited_field) continue;
                R.EAX = name;
                R.EDX = name_field(r, f);
                R.EBX = n;
                call(0x41194a, mxls_411904);
                if (R.EAX != 0) {
                    taken = 1;
                    break;
                }
            }
        }
    }
    R.EAX = taken;
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// The names of record selected_team into the five name lines.
void mxls_411a2b() {
    const u32 r = rd32(selected_team);
    for (u32 f = 0; f < kFields; f++)
        for (u32 k = 0; k < name_length(f); k++) {
            poll_tick();
            wr8(line_name(f) + k, rd8(name_field(r, f) + k));
        }
    RET();
}

// The five name lines into record selected_team.  A blank name is marked
// unused and its counters cleared; the record is in use when its team name
// is not blank and at least one unit name is not.
void mxls_411a9b() {
    push_kept();
    const u32 r = rd32(selected_team);
    u32 blanks = 0;
    for (u32 f = 0; f < kFields; f++) {
        const u32 n = name_length(f), field = name_field(r, f);
        for (u32 k = 0; k < n; k++) {
            poll_tick();
            wr8(field + k, rd8(line_name(f) + k));
        }
        const bool empty = blank(0x411a9b, field, n);
        wr32(record(r) + TeamRosterRecord_in_use + 4 * f, empty ? 0 : 1);
        if (empty) {
            wr32(record(r) + TeamRosterRecord_games + 4 * f, 0);
            wr32(record(r) + TeamRosterRecord_kills + 4 * f, 0);
            wr32(record(r) + TeamRosterRecord_deaths + 4 * f, 0);
            blanks++;
        }
    }
    if (blanks >= 4)
        wr32(record(r) + TeamRosterRecord_in_use, 0);
    else if (!blank(0x411a9b, name_field(r, 0), 8))
        wr32(record(r) + TeamRosterRecord_in_use, 1);
    pop_kept();
    RET();
}

// Shows the name-taken message on panel row 156, once.
void mxls_411be1() {
    push_kept();
    if (rd32(message_shown) == 0) {
        R.EAX = 160;
        R.EDX = kMessageRow;
        R.EBX = name_taken_message;
        call(0x411be1, mxls_41092c);
        wr32(message_shown, 1);
    }
    pop_kept();
    RET();
}

// Takes the message away: rows 156-165 back from the panel background.
void mxls_411c0d() {
    if (rd32(message_shown) != 0) {
        const u32 from = PanelBackground + 320 * kMessageRow, to = PanelBuffer + 320 * kMessageRow;
        for (u32 i = 0; i < kMessageBytes; i += 4) wr32(to + i, rd32(from + i));
        wr32(message_shown, 0);
    }
    RET();
}

// Clears record selected_team: blank names, no counters, no totals, a
// human team of start energy 100.  Its style record stays.
void mxls_411df5() {
    const u32 r = rd32(selected_team);
    for (u32 f = 0; f < kFields; f++) {
        poll_tick();
        for (u32 k = 0; k < 16; k++) wr8(name_field(r, f) + k, ' ');
        wr32(record(r) + TeamRosterRecord_games + 4 * f, 0);
        wr32(record(r) + TeamRosterRecord_kills + 4 * f, 0);
        wr32(record(r) + TeamRosterRecord_deaths + 4 * f, 0);
        wr32(record(r) + TeamRosterRecord_in_use + 4 * f, 0);
    }
    for (u32 i = 0; i < 24; i += 4) wr32(TeamTotalsRecord + 24 * r + i, 0);
    wr32(control_type + 4 * r, kHuman);
    wr32(start_energy + 4 * r, kStartEnergy);
    RET();
}
