// The outline of a new landscape: a walker goes from the left edge to the
// right edge drawing a line of 1-pixels whose row follows a sine of a slowly
// turning angle around a wandering base line, with a wandering amplitude.
// Near a crest or trough it may turn round and walk backwards for a while,
// so that the line folds over itself; the surface pass later reads every
// crossing of a column with the line as an edge of solid ground, which makes
// hills, overhangs, caves and floating islands.  Every decision is a draw of
// the world's generator, in a fixed order.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {

constexpr u32 kSelf = 0x41871F;

// 1 when the angle lies near a zero crossing of the sine (mod 180 outside
// 40..140), where the line climbs or falls; 0 near a crest or trough.
i32 slope_of(i32 angle) {
    i32 a = angle % 180;
    return (a < 40 || a > 140) ? 1 : 0;
}

i32 clamp(i32 v, i32 lo, i32 hi) { return v < lo ? lo : v > hi ? hi : v; }

}  // namespace

// No arguments; changes EAX only.
void mxls_41871f() {
    push32(R.EBX);
    push32(R.EDX);
    R.EBX = 1;  // the value put

    i32 turn_bound = draw(kSelf, 50, 100);
    i32 angle = draw(kSelf, 0, 359);
    i32 direction = 1;
    i32 x = 0;
    i32 slope = slope_of(angle);
    i32 base = draw(kSelf, 250, 350);
    i32 amplitude = draw(kSelf, 50, 150);
    i32 drift = draw(kSelf, -1, 1);
    i32 drift_bound = draw(kSelf, 25, 50);

    while (x <= 959) {
        poll_tick();
        // The angle never falls and grows by at most one degree a step.
        if (draw(kSelf, 0, 1) == 0) {
            angle = (angle + draw(kSelf, 0, 1)) % 360;
            slope = slope_of(angle);
        }
        i32 sine = (i32)rd32(SineTableDegrees + 4 * (u32)angle);
        i32 y = base + (i32)((u32)amplitude * (u32)sine) / 65536;  // toward zero

        if (x < 0 || y > 398) {
            // Nothing to draw here; a backward walk ends on a slope.
            if (slope == 1 && direction == -1) {
                direction = 1;
                turn_bound = draw(kSelf, 50, 100);
            }
            x += direction;
        } else if (get_pixel(kSelf, x, y - 1) == kEmpty && get_pixel(kSelf, x, y) == kEmpty &&
                   get_pixel(kSelf, x, y + 1) == kEmpty) {
            put_pixel(kSelf, x, y);
            if (slope == 1) {
                if (direction == -1) {
                    put_pixel(kSelf, x, y + 1);
                    direction = 1;
                    turn_bound = draw(kSelf, 50, 100);
                }
            } else if (draw(kSelf, 0, turn_bound) == 0) {
                put_pixel(kSelf, x, y + 1);
                direction = -direction;
                turn_bound = draw(kSelf, 50, 100);
            }
            x += direction;
        }
        // (No free room: the walker stays in its column while the row moves.)

        if (slope == 1) {
            amplitude = clamp(amplitude + drift, 50, 150);
            if (draw(kSelf, 0, drift_bound) == 0) {
                drift_bound = draw(kSelf, 25, 50);
                drift = draw(kSelf, -1, 1);
            }
        }
        base = clamp(base + draw(kSelf, -1, 1), 250, 350);
    }

    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}
