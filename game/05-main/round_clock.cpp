// The round clock at the top centre of the playfield.
//
// Two characters of the 10 x 10 menu font: the minutes left while a minute
// or more is left, the seconds, blinking once a second, in the last minute.
// With the clock option off or no time limit the game's fixed two
// characters are drawn instead.  The row can be negative while the
// overlays slide up; the characters are then clipped at the top.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 NO_TIME_LIMIT = 35;     // round_time_minutes: the rounds have no limit
constexpr i32 MAX_SECONDS = 5940;     // 99 minutes
constexpr u32 FONT_ROW_BYTES = 3200;  // one row of 32 glyphs, 10 rows of 320
constexpr u32 FIRST_COLUMN = 150;
constexpr u32 ROW = 320;

}  // namespace

// Draw the round clock: EAX = the back-buffer row of the characters' top,
// signed.  Keeps EBX, ECX, EDX, ESI, EDI and EBP.
void mxls_4176dd() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESP -= 4;
    const u32 text = R.ESP;
    const i32 y = (i32)R.EAX;
    for (u32 i = 0; i < 3; i++) wr8(text + i, rd8(clock_text + i));

    call(0x4176DD, mxls_414b89);  // seconds left
    const i32 s = (i32)R.EAX;
    bool blink = false;
    if (rd32(round_clock_shown) != 0 && rd32(round_time_minutes) != NO_TIME_LIMIT) {
        i32 v = s < 0 ? 0 : (s > MAX_SECONDS ? MAX_SECONDS : s);
        if (s >= 60) v = (i32)(((u32)v * 34953u) >> 21);  // whole minutes
        else blink = true;
        R.EAX = text;
        R.EDX = (u32)v;
        R.EBX = 2;
        call(0x4176DD, mxls_411013);  // two places, right-aligned
        if (rd8(text) == ' ') wr8(text, '0');
    }

    const i32 ticks_left = (i32)rd32(round_ticks_left);
    if (y > -10 && (!blink || ticks_left % 50 < 25)) {
        for (u32 c = 0; c < 2; c++) {
            R.EAX = rd8(text + c);
            call(0x4176DD, mxls_4107ed);  // glyph number
            const i32 g = (i32)R.EAX;
            if (g > 63) continue;
            R.EAX = Font10x10 + (u32)(g / 32) * FONT_ROW_BYTES + (u32)(g % 32) * 10;
            const u32 x = FIRST_COLUMN + 10 * c;
            if (y >= 0) {
                R.EDX = BackBuffer + (u32)y * ROW + x;
                R.EBX = 10;
            } else {
                R.EAX += (u32)(-y) * ROW;
                R.EDX = BackBuffer + x;
                R.EBX = (u32)(y + 10);
            }
            R.ECX = 0;
            call(0x4176DD, mxls_43a1db);  // zero pixels leave the playfield visible
        }
    }

    R.ESP += 4;
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
