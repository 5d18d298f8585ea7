// Whose input the master merges, and which machine owns each team slot.
// On the team screen of the menu a roster team chosen while a machine's
// mouse button is down belongs to that machine; the slots take the chosen
// teams in bit order, and their owners travel in the master's record.  In
// play only the owner of the current unit's team steers (every slot owner
// while a round opens), unless owner control is off.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kTeamScreen = 10;
constexpr u32 kNoOwner = 31;
constexpr u32 kSlots = 4;
constexpr u32 kRosterTeams = 16;
constexpr u32 kOwnerField = 0xF;  // written for a slot without an owner

u32 team_owner(u32 slot) { return rd32(link_team_owner + 4 * slot); }

}  // namespace

// The master's arbitration, once per pass of the main loop before the
// merge; does nothing on another machine.  Keeps every register but EAX.
//
// A slot without an owner gets the field value 0Fh: no link player has
// that number, so no machine takes such a slot for its own.
void mxls_42efe5() {
    if (rd32(link_is_master) == 0) RET();
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    wr32(link_accept_mask, 0xFFFFFFFF);
    if (rd32(menu_active) != 0) {
        if (rd32(screen_id) != kTeamScreen) {
            wr32(link_owners_stale, 1);
        } else if (rd32(link_button_machine) != 0) {
            R.ESI = rd32(link_button_machine) - 1;  // the machine whose button is down
            if (rd32(link_owners_stale) != 0) {
                for (R.ECX = 0; (i32)R.ECX < (i32)rd32(link_machine_count); R.ECX++) {
                    poll_tick();
                    wr32(link_machine_teams + 4 * R.ECX, 0);
                }
                wr32(link_seen_roster, 0);
            }
            R.EDX = rd32(link_seen_roster) ^ rd32(roster_selection);
            if (R.EDX != 0) {
                if ((R.EDX & rd32(roster_selection)) != 0) {
                    wr32(link_machine_teams + 4 * R.ESI, rd32(link_machine_teams + 4 * R.ESI) | R.EDX);
                } else {
                    for (R.ECX = 0; (i32)R.ECX < (i32)rd32(link_machine_count); R.ECX++) {
                        poll_tick();
                        wr32(link_machine_teams + 4 * R.ECX, rd32(link_machine_teams + 4 * R.ECX) & ~R.EDX);
                    }
                }
            }
            wr32(link_seen_roster, rd32(roster_selection));

            // The chosen teams fill the slots in bit order; each slot's
            // owner is the highest machine the team is attributed to.
            for (R.ECX = 0; R.ECX < kSlots; R.ECX++) wr32(link_team_owner + 4 * R.ECX, kNoOwner);
            R.EBX = 0;  // next slot
            for (R.ECX = 0; R.ECX < kRosterTeams; R.ECX++) {
                poll_tick();
                if ((rd32(roster_selection) & (1u << R.ECX)) == 0) continue;
                if (R.EBX < kSlots) {
                    for (R.EDX = 0; (i32)R.EDX < (i32)rd32(link_machine_count); R.EDX++)
                        if (rd32(link_machine_teams + 4 * R.EDX) & (1u << R.ECX)) wr32(link_team_owner + 4 * R.EBX, R.EDX);
                }
                R.EBX++;
            }
            for (R.ECX = 0; R.ECX < kSlots; R.ECX++) {
                poll_tick();
                R.EBX = team_owner(R.ECX) == kNoOwner ? kOwnerField : rd32(link_player_number + 4 * team_owner(R.ECX));
                R.EAX = 0;
                R.EDX = R.ECX;
                call(0x42efe5, mxls_42ef86);
            }
            wr32(link_owners_stale, 0);
        }
    } else if (rd32(demo_mode) != 0) {
        wr32(link_owners_stale, 1);
    } else {
        if (rd32(round_intro_ticks) != 0) {
            R.EAX = 0;
            for (R.ECX = 0; R.ECX < kSlots; R.ECX++) R.EAX |= 1u << (team_owner(R.ECX) & 31);
        } else {
            R.EAX = 1u << (team_owner((u32)((i32)rd32(current_unit) / 4)) & 31);
        }
        wr32(link_accept_mask, R.EAX);
        wr32(link_owners_stale, 1);
        if (rd32(owner_control) == 0) wr32(link_accept_mask, 0xFFFFFFFF);
    }
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
