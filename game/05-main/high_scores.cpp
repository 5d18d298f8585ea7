// The mission score and the high-score table.
//
// A won mission adds its time bonus (less the seconds the game took, but
// never below half the bonus) and 100 plus the energy of every player's
// unit still in play to the series' score.  When the series ends, the team
// name, the score and the mission reached go into the table's spare 11th
// entry, the table is sorted and saved with the user's own set-up.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 ENTRIES = 11;
constexpr u32 NEW_ENTRY = RankingEntry + RankingEntry_size * 10;
constexpr u32 BACKUP_TABLE = GameSetupBackup + (RankingEntry - GameSetupBlock);
constexpr u32 NAME_BYTES = 8;

constexpr u32 SORTED_FIELDS[] = {RankingEntry_score, RankingEntry_missions};

u32 entry(u32 f) { return RankingEntry + RankingEntry_size * f; }

}  // namespace

// Score a won mission: mission_score += the mission's score.  Keeps EBX,
// ECX, EDX, ESI, EDI and EBP; EAX = 688 on return (the loop's end offset).
void mxls_4301ba() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const i32 bonus = (i32)rd32(MissionPreset + MissionPreset_size * rd32(mission_index) + MissionPreset_time_bonus);
    const i32 seconds = (i32)rd32(round_ticks) / 50;
    i32 v = bonus - seconds;
    if (v < bonus / 2) v = bonus / 2;
    for (R.EAX = 0; R.EAX < 4 * UnitRecord_size; R.EAX += UnitRecord_size)
        if (rd32(UnitRecord + R.EAX + UnitRecord_pos_x) != 0)
            v = (i32)((u32)v + rd32(UnitRecord + R.EAX + UnitRecord_energy) + 100);
    wr32(mission_score, rd32(mission_score) + (u32)v);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Enter the series' result into the table, sort it, copy it into the
// backup and save the backup as the setup file.  Nothing outside a series.
// Keeps EBX, ECX, EDX, ESI, EDI and EBP.
void mxls_430223() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    if (rd32(mission_mode) != 0) {
        wr32(NEW_ENTRY + RankingEntry_missions, rd32(mission_index) + 1);
        wr32(NEW_ENTRY + RankingEntry_score, rd32(mission_score));
        const u32 team = GameSetupBlock + TeamRosterRecord_size * rd32(slot_team);
        for (u32 b = 0; b < NAME_BYTES; b++) wr8(NEW_ENTRY + RankingEntry_name + b, rd8(team + b));
        call(0x430223, mxls_43013c);
        for (u32 f = 0; f < ENTRIES; f++) {
            const u32 from = entry(f), to = BACKUP_TABLE + RankingEntry_size * f;
            wr32(to + RankingEntry_score, rd32(from + RankingEntry_score));
            wr32(to + RankingEntry_missions, rd32(from + RankingEntry_missions));
            for (u32 b = 0; b < NAME_BYTES; b++) wr8(to + RankingEntry_name + b, rd8(from + RankingEntry_name + b));
        }
        call(0x430223, mxls_41300b);  // save the backup as the setup file
        wr32(mission_score, 0);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Sort the 11 entries by score, highest first: every pair (i, j) in turn,
// exchanged when score[j] < score[i].  Bytes 8 to 15 of an entry stay where
// they are.  Keeps EBX, ECX, EDX, ESI, EDI and EBP.
void mxls_43013c() {
    for (u32 i = 0; i < ENTRIES; i++) {
        poll_tick();
        for (u32 j = 0; j < ENTRIES; j++) {
            const u32 a = entry(i), b = entry(j);
            if ((i32)rd32(b + RankingEntry_score) >= (i32)rd32(a + RankingEntry_score)) continue;
            for (u32 f : SORTED_FIELDS) {
                const u32 t = rd32(a + f);
                wr32(a + f, rd32(b + f));
                wr32(b + f, t);
            }
            for (u32 k = 0; k < NAME_BYTES; k++) {
                const u8 t = rd8(a + k);
                wr8(a + k, rd8(b + k));
                wr8(b + k, t);
            }
        }
    }
    RET();
}
