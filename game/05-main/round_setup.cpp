// Setting a round up from a 32-bit landscape seed: the world and the units
// are reset, the landscape is loaded from a stored file or generated from
// the seed, and the sound banks, team bars, weapon names, status panel,
// camera and game-mode flags are made ready before the picture fades in.
// The game clock stands still for the whole set-up.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 kSelf = 0x402E3C;

constexpr u32 kNameField = 14;
constexpr u32 kTeamBarBytes = 288 * 14;
constexpr u32 kFullZoom = 0x20000;
constexpr u32 kStartView = 1280;  // quarter pixels: 320, 232 pixels
constexpr u32 kStartViewY = 928;
constexpr u32 kMarkerHeight = (u32)-40960;
constexpr u32 kSlipperyThemes = 0x242;  // themes 1, 6 and 9
constexpr u32 kSlippery = 248;
constexpr u32 kFirm = 230;
constexpr u32 kDirNameBytes = 8;

// The i32 words the round start clears before the world reset.
constexpr u32 kClearedWords[] = {volley_count, tunnel_state,    stamp_active, hold_ticks, effect_counter,
                                 end_turn_countdown, blowup_gap_ticks, shake_amplitude, tool_motion};

}  // namespace

// Round start: EAX = the landscape seed.  Keeps EBX, ECX, EDX, ESI, EDI,
// EBP.
void mxls_402e3c() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.EBX = R.EAX;
    call(kSelf, mxls_42d102);
    call(kSelf, mxls_4104a0);  // bits 8-15 of the seed
    R.EBP = kFullZoom;
    R.ESI = (u32)-1;
    R.EAX = 0;
    R.ECX = 1;
    call(kSelf, mxls_410718);
    R.EDX = 0;
    call(kSelf, mxls_421f07);
    for (u32 a : kClearedWords) wr32(a, 0);

    call(kSelf, mxls_403934);
    call(kSelf, mxls_40870d);
    wr32(replay_marker, 0);
    wr32(button_hit, 0);
    wr32(round_decided, 0);
    wr32(aim_angle, 0);
    wr32(game_running, 1);
    wr32(turn_input, 1);
    wr32(unit_active, 0);
    wr32(settle_ticks, 0);
    wr32(follow_mode, 0);
    wr32(current_unit, 0);
    wr32(current_team, 0);
    wr32(deferred_handover, 0);
    wr32(turn_start_phase, 0);
    wr32(view_scale, kFullZoom);
    wr32(zoom_state, 0);
    wr32(turn_time_left, rd32(turn_length_ticks));
    wr32(panel_pointer_x, 640);
    wr32(panel_pointer_y, 16);
    R.ECX = 16;
    R.EDX = 640;
    call(kSelf, mxls_403635);
    wr32(level_music_track, (u32)-1);

    if (rd32(mission_mode) != 0) {
        const u32 text = rd32(MissionPresetText + MissionPreset_size * rd32(mission_index));
        R.EAX = text;
        call(kSelf, mxls_4031b2);
        if (rd32(stored_landscape) != 0) {
            push32(preset_name_format);
            push32(LandscapeName);
            call(kSelf, mxls_43a29d);
            R.ESP += 8;
            // The preset's text becomes the name as plain text, bounded by
            // the name field (it is not used as a format).
            u32 i = 0;
            for (; i < kNameField - 1; i++) {
                const u8 c = rd8(text + i);
                wr8(LandscapeName + i, c);
                if (c == 0) break;
            }
            if (i == kNameField - 1) wr8(LandscapeName + i, 0);
            guest_copy(LandscapeNameCopy, LandscapeName, kNameField);
        }
    }
    call(kSelf, mxls_402d8f);

    bool generate = true;
    if (rd32(stored_landscape) != 0) {
        call(kSelf, mxls_419753);
        generate = rd32(landscape_regenerate) != 0;
    }
    if (generate) {
        R.EAX = R.EBX;
        call(kSelf, mxls_419a13);
        const u32 t = rd32(theme);
        wr32(slide_factor, t <= 9 && ((kSlipperyThemes >> t) & 1) ? kSlippery : kFirm);
    }
    call(kSelf, mxls_42b5d4);
    wr32(slippery_landscape, rd32(slide_factor) == kSlippery ? 1 : 0);
    call(kSelf, mxls_416d38);
    call(kSelf, mxls_402ce8);

    for (u32 t = 0; t < 4; t++) {
        wr32(TeamBar + 12 * t + TeamBar_shown, 4 * rd32(team_start_energy + 4 * t));
        wr32(TeamBar + 12 * t + TeamBar_total, 0);
    }
    R.ESI = 0;
    guest_copy(TeamBarStrip, TeamBarSheet, kTeamBarBytes);
    call(kSelf, mxls_402a5e);
    R.EAX = TeamBarStrip;
    R.EDX = 288;
    R.EBX = 928;
    R.EBP = kFullZoom;
    call(kSelf, mxls_4023b8);
    call(kSelf, mxls_4026f3);
    call(kSelf, mxls_402857);
    call(kSelf, mxls_402904);

    R.EDI = 0;
    R.EDX = 0x500;
    wr32(scroll_target_x, kStartView);
    wr32(scroll_target_y, kStartViewY);
    wr32(view_x, kStartView);
    wr32(view_y, kStartViewY);
    call(kSelf, mxls_4029b6);
    call(kSelf, mxls_402282);

    R.EAX = 1;
    R.EDX = kMarkerHeight;
    R.EBX = rd32(upgrade_mode);
    wr32(zoom_state, 0);
    wr32(view_scale, kFullZoom);
    wr32(marker_hidden, 1);
    wr32(marker_y, kMarkerHeight);
    if (R.EBX != 0)
        call(kSelf, mxls_4045d4);
    else
        call(kSelf, mxls_4046e1);
    call(kSelf, mxls_4044c0);
    call(kSelf, mxls_40451c);
    call(kSelf, mxls_404578);
    if (rd32(mission_mode) != 0) call(kSelf, mxls_42fe04);
    call(kSelf, mxls_41056c);
    call(kSelf, mxls_42d13e);

    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Counts the units in play (pos_x nonzero) into units_in_play.  Keeps EDX.
void mxls_402ce8() {
    push32(R.EDX);
    R.EAX = 0;
    for (u32 u = 0; u < 16; u++)
        if (rd32(UnitRecord + 172 * u + UnitRecord_pos_x) != 0) R.EAX++;
    wr32(units_in_play, R.EAX);
    R.EDX = pop32();
    RET();
}

// In the demo (not in link play), one round in four uses a stored
// landscape picked at random from the directory listing.  A listing that
// stays empty leaves the round to the generator.  Keeps EBX, EDX, ESI.
void mxls_402d8f() {
    push32(R.EBX);
    push32(R.EDX);
    push32(R.ESI);
    R.ESP -= 256;
    const u32 name = R.ESP;
    if (rd32(demo_mode) != 0 && rd32(link_play) == 0) {
        R.EAX = 0;
        R.EDX = 3;
        call(0x402D8F, mxls_418021);
        if (R.EAX == 0) {
            if (rd32(dir_list_count) == 0) {
                R.EAX = demo_level_pattern;
                call(0x402D8F, mxls_406cd4);
            }
            const i32 count = (i32)rd32(dir_list_count);
            if (count > 0) {
                R.EAX = 0;
                R.EDX = (u32)(count - 1);
                call(0x402D8F, mxls_418021);
                const u32 listed = dir_list_names + kDirNameBytes * R.EAX;
                u32 i = 0;
                for (; i < kDirNameBytes; i++) {
                    const u8 c = rd8(listed + i);
                    if (c == ' ') break;
                    wr8(name + i, c);
                }
                wr8(name + i, 0);
                push32(name);
                push32(demo_level_format);
                push32(stored_landscape_name);
                call(0x402D8F, mxls_43a29d);
                R.ESP += 12;
                wr32(stored_landscape, 1);
            }
        }
    }
    R.ESP += 256;
    R.ESI = pop32();
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Names the stored landscape file of the name at EAX and sets
// stored_landscape when that file exists (never in link play, where both
// machines generate the landscape).  Never clears it.  Keeps ECX, ESI, EDI.
void mxls_4031b2() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EAX);
    push32(level_name_format);
    push32(stored_landscape_name);
    call(0x4031B2, mxls_43a29d);
    R.ESP += 12;
    u32 end = stored_landscape_name;
    while (rd8(end) != 0) end++;
    for (u32 i = 0;; i++) {
        const u8 c = rd8(level_name_extension + i);
        wr8(end + i, c);
        if (c == 0) break;
    }
    if (rd32(link_play) == 0) {
        R.EAX = stored_landscape_name;
        call(0x4031B2, mxls_406590);
        if (R.EAX != 0) wr32(stored_landscape, 1);
    }
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}
