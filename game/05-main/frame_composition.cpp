// One frame of the game: the playfield is composed in the back buffer
// (world view, sprites, particles, HUD, message strip, menu panel, panel
// icons), a changed palette goes to the DAC, and the picture goes to the
// screen.  In mode 13h the playfield is one linear copy and the two panel
// bars are drawn straight onto the screen; in Mode X the bar rows and the
// playfield go plane by plane into the page being drawn, which is then
// shown.  The frame itself never waits for the retrace.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 ROW = 320;
constexpr u32 PLANE_ROW = 80;              // a Mode X row in each plane
constexpr u32 STRIP_ROW_PAIR = 2 * ROW;    // one step of the slide position
constexpr u32 STRIP_DESTINATION = BackBuffer + 158 * ROW;  // rows 158-166
constexpr u32 WIND_BAR_PICTURE = PanelBarPicture + 160;
constexpr u32 WIND_BAR_ROW = 176;
constexpr u32 POWER_BAR_ROW = 187;
constexpr u32 BAR_PAIRS = 240;  // 6 rows of 320 pixels: 240 word writes per plane

}  // namespace

// Compose and show one frame.  Keeps EBX, EDX, EDI and EBP; ECX and ESI
// come back as the drawing routines leave them.
void mxls_4052d1() {
    push32(R.EBX);
    push32(R.EDX);
    push32(R.EDI);
    push32(R.EBP);
    wr32(frame_in_progress, 1);

    call(0x4052D1, mxls_407de8);  // world view
    call(0x4052D1, mxls_40524c);  // every object kind queues its sprites
    call(0x4052D1, mxls_41e692);  // particles, under every sprite
    call(0x4052D1, mxls_4080c2);  // the sprite draw list

    if (rd32(action_taken) == 0 && rd32(menu_active) == 0 && (i32)rd32(round_ticks_left) >= 0)
        call(0x4052D1, mxls_40118a);  // turn clock

    call(0x4052D1, mxls_401fc8);  // indicators
    call(0x4052D1, mxls_404a32);  // weapon panel
    call(0x4052D1, mxls_404c24);  // weapon-panel pointer
    call(0x4052D1, mxls_423793);  // swinging or dropping line
    call(0x4052D1, mxls_4026f3);  // top overlays

    // The message strip: a link-play line always shows; the normal strip
    // only while it is not hidden, the menu is shut and the weapon panel
    // stands still.  One step of the slide position (1/512, toward zero)
    // is two strip rows.
    u32 source = rd32(strip_pointer);
    bool merge = true;
    if (source == 0) {
        if (rd32(message_state) == 2 || rd32(menu_active) != 0 || rd32(weapon_panel_speed) != 0) {
            merge = false;
        } else {
            i32 step = (i32)rd32(msg_scroll) / 512;
            source = MessageStrip + (u32)step * STRIP_ROW_PAIR;
        }
    }
    if (merge) {
        R.EAX = source;
        R.EDX = STRIP_DESTINATION;
        call(0x4052D1, mxls_43761f);
    }

    if (rd32(round_intro_ticks) != 0 && rd32(menu_active) == 0) call(0x4052D1, mxls_4050fc);  // round-start sprite

    call(0x4052D1, mxls_403f55);  // replay sign
    call(0x4052D1, mxls_4051c1);  // demo sign
    call(0x4052D1, mxls_417f59);  // menu panel over everything before it
    call(0x4052D1, mxls_40115c);  // panel icon
    if (rd32(paused) != 0) call(0x4052D1, mxls_403c99);  // pause sign
    call(0x4052D1, mxls_410593);  // a changed palette into the DAC

    if (rd32(display_mode) != 0) {
        // Mode X: the two bar spans of the back buffer's panel, then the
        // playfield, into the page being drawn; then show it.
        R.EBX = BAR_PAIRS;
        R.EAX = WIND_BAR_PICTURE;
        R.EDX = BackBuffer;
        call(0x4052D1, mxls_4025a1);  // wind bar
        R.EAX = BackBuffer + WIND_BAR_ROW * ROW;
        R.EDX = rd32(display_page) + VGA_WINDOW_START + WIND_BAR_ROW * PLANE_ROW;
        R.EBX = BAR_PAIRS;
        call(0x4052D1, mxls_43748d);
        R.EAX = PanelBarPicture;
        R.EDX = BackBuffer;
        call(0x4052D1, mxls_401dc5);  // power bar
        R.EAX = BackBuffer + POWER_BAR_ROW * ROW;
        R.EDX = rd32(display_page) + VGA_WINDOW_START + POWER_BAR_ROW * PLANE_ROW;
        R.EBX = BAR_PAIRS;
        call(0x4052D1, mxls_43748d);
        R.EAX = BackBuffer;
        R.EDX = rd32(display_page) + VGA_WINDOW_START;
        call(0x4052D1, mxls_4371a7);
        call(0x4052D1, mxls_4069a1);  // page flip
    } else {
        // Mode 13h: the bars straight onto the screen, then the playfield.
        R.EAX = WIND_BAR_PICTURE;
        R.EDX = VGA_WINDOW_START;
        call(0x4052D1, mxls_4025a1);
        R.EAX = PanelBarPicture;
        R.EDX = VGA_WINDOW_START;
        call(0x4052D1, mxls_401dc5);
        R.EAX = BackBuffer;
        R.EDX = VGA_WINDOW_START;
        call(0x4052D1, mxls_436e84);
    }

    wr32(frame_in_progress, 0);
    R.EBP = pop32();
    R.EDI = pop32();
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}
