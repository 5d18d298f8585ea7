// The status panel and the band of overlays along the top of the playfield.
// The panel picture goes into the panel rows of the back buffer; the empty
// power bar and wind-bar halves go to the screen of the display mode (video
// memory in mode 13h, the back buffer in Mode X) together with the reset of
// the bar state.  Each frame the top band (round clock, rounds-won badges,
// team labels and the team energy strip) scrolls with the view and slides
// out of view while the menu is open or the round intro runs; the round
// intro banner and the blinking demo sign stand over the playfield.
#include "game/mxls.h"

namespace {

constexpr u32 SCREEN = 0xA0000;
constexpr u32 PANEL_ROWS = mxls::BackBuffer + 320 * 168;
constexpr u32 PANEL_BYTES = 320 * 32;
constexpr u32 POWER_BAR = 320 * 187 + 165, WIND_LEFT = 320 * 176 + 165, WIND_RIGHT = 320 * 176 + 255;
constexpr u32 POWER_BAR_WIDTH = 149, WIND_HALF_WIDTH = 58, BAR_ROWS = 6;
constexpr i32 STRENGTH_AT_REST = 16;

constexpr i32 SLIDE_MAX = 40;
constexpr u32 TICK_GAP_MAX = 50;  // a longer gap between two frames moves nothing
constexpr u32 STRIP_WIDTH = 288, STRIP_ROWS = 14, STRIP_HALF = 134, STRIP_RIGHT = 154;

// Badges: one per team for the rounds won, a row of the sprite sheet each.
constexpr u32 BADGE_TWO_TEAMS = 0x52DDB0;   // 12 x 16, 16 columns apart
constexpr u32 BADGE_MORE_TEAMS = 0x4FD780;  // 9 x 9, 12 columns apart
constexpr i32 BADGES_TWO_TEAMS = 20, BADGES_MORE_TEAMS = 9;
struct Badge {
    u32 team;
    i32 column, row;  // row relative to the reference row
};
constexpr Badge TWO_TEAM_BADGES[] = {{0, 2, 0}, {1, 305, 0}};
constexpr Badge MORE_TEAM_BADGES[] = {{0, 7, -1}, {2, 7, 7}, {1, 305, -1}, {3, 305, 7}};  // team 3 only with four

constexpr u32 INTRO_BANNER = 0x520A70;     // 128 x 8; the mission banner is its first 76 columns
constexpr u32 INTRO_BANNER_END = 0x52CA90;  // 46 x 8
constexpr u32 BUILDING_BANNER = 0x52C020;   // 168 x 8
constexpr u32 DEMO_SIGN = 0x4F6EC0, DEMO_SIGN_ALT = 0x4F78C0;  // 32 x 8 each

// One image through the clipped screen blit into the back buffer.  Leaves
// EBX, ECX and EDX as the blit leaves them.
void blit(u32 ret, u32 image, i32 column, i32 row, u32 width, u32 height) {
    push32(320);
    push32(320);
    push32(height);
    push32(width);
    R.EAX = image;
    R.EDX = mxls::BackBuffer;
    R.EBX = (u32)column;
    R.ECX = (u32)row;
    call(ret, mxls_408117);
}

i32 rounds_won(u32 team) { return (i32)rd32(mxls::TeamBar + 12 * team + mxls::TeamBar_won_rounds); }

// The copier of the two bar widths: EAX source, EDX destination, both rows
// of 320 bytes; the row counter lives on the guest stack.  EAX and EDX end
// just past the last row's copied bytes.
void copy_rect(u32 width) {
    push32(BAR_ROWS);
    for (;;) {
        for (u32 k = 0; k < width; k++) {
            wr8(R.EDX, rd8(R.EAX));
            R.EAX++;
            R.EDX++;
        }
        const u32 left = rd32(R.ESP) - 1;
        wr32(R.ESP, left);
        if (left == 0) break;
        R.EAX += 320 - width;
        R.EDX += 320 - width;
    }
    R.ESP += 4;
}

}  // namespace

// The panel picture into back buffer rows 168-199.  Keeps all but EAX,
// which ends at 10,240.
void mxls_402857() {
    for (R.EAX = 0; R.EAX < PANEL_BYTES; R.EAX += 4) wr32(PANEL_ROWS + R.EAX, rd32(mxls::BottomPanelPicture + R.EAX));
    RET();
}

// Copies 149 x 6 bytes as they are: EAX source, EDX destination, rows of
// 320.  Keeps EBX, ECX, ESI, EDI and EBP.
void mxls_402872() {
    copy_rect(POWER_BAR_WIDTH);
    RET();
}

// As mxls_402872 for 58 x 6 bytes.
void mxls_4028c0() {
    copy_rect(WIND_HALF_WIDTH);
    RET();
}

// Clears the power bar and both wind-bar halves to the empty look (all from
// the empty power bar's first columns) on the screen of the display mode,
// and resets the bar state to rest: strength 16, calm, no new wind pending.
// The shown power-bar value is left alone.  Keeps all but EAX.
void mxls_402904() {
    push32(R.EDX);
    const u32 screen = rd32(mxls::display_mode) != 0 ? mxls::BackBuffer : SCREEN;
    R.EAX = mxls::PanelBarPicture;
    R.EDX = screen + POWER_BAR;
    call(0x402904, mxls_402872);
    R.EAX = mxls::PanelBarPicture;
    R.EDX = screen + WIND_LEFT;
    call(0x402904, mxls_4028c0);
    R.EAX = mxls::PanelBarPicture;
    R.EDX = screen + WIND_RIGHT;
    call(0x402904, mxls_4028c0);
    wr32(mxls::shot_strength, STRENGTH_AT_REST);
    wr32(mxls::power_bar_origin, STRENGTH_AT_REST);
    wr32(mxls::wind_change_due, 0);
    wr32(mxls::wind, 0);
    wr32(mxls::shown_wind, 0);
    wr32(mxls::wind_bar_from, 0);
    wr32(mxls::shown_strength, STRENGTH_AT_REST);
    wr32(mxls::wind_bar_drawn, 0);
    R.EDX = pop32();
    RET();
}

// The top band: one slide step per logic tick since the last frame (none
// after a gap of more than 50 ticks or a tick count that went back), then
// the round clock, the badges, the team labels and the energy strip around
// the reference row 16 - (view top / 5 + slide).  Keeps all but EAX.
void mxls_4026f3() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    const u32 now = rd32(mxls::tick);
    u32 elapsed = now - rd32(mxls::top_overlay_tick);
    if (elapsed > TICK_GAP_MAX) elapsed = 0;
    wr32(mxls::top_overlay_tick, now);
    i32 slide = (i32)rd32(mxls::top_overlay_slide);
    if (rd32(mxls::menu_active) != 0 || rd32(mxls::round_intro_ticks) != 0) {
        slide += (i32)elapsed;
        if (slide > SLIDE_MAX) slide = SLIDE_MAX;
    } else {
        slide -= (i32)elapsed;
        if (slide < 0) slide = 0;
    }
    wr32(mxls::top_overlay_slide, (u32)slide);
    const i32 y = 16 - ((i32)rd32(mxls::view_top) / 5 + slide);

    R.EAX = (u32)(y + 2);
    R.EDX = (u32)y;
    call(0x4026f3, mxls_4176dd);
    R.EAX = (u32)y;
    R.EDX = (u32)y;
    call(0x4026f3, mxls_404f76);
    R.EAX = (u32)y;
    call(0x4026f3, mxls_40162c);

    // The strip's centre gap (columns 134-153) is left out, so the clock's
    // digits at screen columns 150-169 stay.
    for (i32 r = y < 0 ? -y : 0; r < (i32)STRIP_ROWS; r++) {
        const u32 src = mxls::TeamBarStrip + STRIP_WIDTH * (u32)r;
        const u32 dest = mxls::BackBuffer + 320 * (u32)(y + r);
        for (u32 x = 0; x < STRIP_HALF; x++) wr8(dest + 16 + x, rd8(src + x));
        for (u32 x = STRIP_RIGHT; x < STRIP_WIDTH; x++) wr8(dest + 16 + x, rd8(src + x));
    }
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Rounds-won badges beside the energy strip, EAX the reference row: large
// ones level with it for two teams, small ones above and below it on each
// side for three or four.  A team without a won round gets none, and so does
// a count past the end of its row of badges.  Keeps all but EAX.
void mxls_404f76() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    R.ESI = R.EAX;
    const i32 teams = (i32)rd32(mxls::team_count);
    if (teams == 2) {
        for (const Badge& b : TWO_TEAM_BADGES) {
            const i32 n = rounds_won(b.team);
            if (n >= 1 && n <= BADGES_TWO_TEAMS)
                blit(0x404f76, BADGE_TWO_TEAMS + 16 * (u32)(n - 1), b.column, (i32)R.ESI + b.row, 12, 16);
        }
    } else if (teams == 3 || teams == 4) {
        for (const Badge& b : MORE_TEAM_BADGES) {
            if (b.team == 3 && teams != 4) continue;
            const i32 n = rounds_won(b.team);
            if (n >= 1 && n <= BADGES_MORE_TEAMS)
                blit(0x404f76, BADGE_MORE_TEAMS + 12 * (u32)(n - 1), b.column, (i32)R.ESI + b.row, 9, 9);
        }
    }
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// The round intro banner at row 10, unless no round time runs: the mission
// banner, the landscape-building banner or the two-piece intro banner
// (columns 73-246).  Keeps all but EAX.
void mxls_4050fc() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    if ((i32)rd32(mxls::round_ticks_left) >= 0) {
        if (rd32(mxls::mission_mode) != 0) {
            blit(0x4050fc, INTRO_BANNER, 125, 10, 76, 8);
        } else if (rd32(mxls::landscape_busy) != 0) {
            blit(0x4050fc, BUILDING_BANNER, 76, 10, 168, 8);
        } else {
            blit(0x4050fc, INTRO_BANNER, 73, 10, 128, 8);
            blit(0x4050fc, INTRO_BANNER_END, 201, 10, 46, 8);
        }
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// The demo sign: a phase step every frame (0-63, also when the sign is not
// drawn), and while the demo plays with the menu closed the sign at column
// 144, row 32, its image changing every 32 frames.  Keeps all but EAX.
void mxls_4051c1() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    u32 phase = rd32(mxls::demo_sign_phase) + 1;
    wr32(mxls::demo_sign_phase, phase);
    phase &= 63;
    wr32(mxls::demo_sign_phase, phase);
    if (rd32(mxls::demo_mode) != 0 && rd32(mxls::menu_active) == 0 && rd32(mxls::demo_sign_hidden) == 0)
        blit(0x4051c1, phase < 32 ? DEMO_SIGN : DEMO_SIGN_ALT, 144, 32, 32, 8);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
