// The bridge across the first gap: from the surface heights alone, find the
// right-hand edge of the first land mass from the left and a far bank of
// about the same height at least 128 columns further on, span the gap with
// end pieces and deck pieces of the scene picture and raise the surface
// heights under the deck, so that units and objects can be placed on it.
// No random draw is made.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {

constexpr u32 kSelf = 0x418A7B;
constexpr u32 kPieceRow = 175;       // sheet row of the three pieces
constexpr u32 kLeftEndColumn = 224;  // 32 x 25
constexpr u32 kDeckColumn = 256;     // 32 x 9
constexpr u32 kRightEndColumn = 288; // 32 x 25

bool within(i32 v, i32 lo, i32 hi) { return v >= lo && v <= hi; }

// One piece into the map through the masked stamp, unmirrored.
void stamp_piece(u32 sheet_column, u32 height, i32 x, i32 y) {
    push32(0);
    push32(400);
    push32(kMapWidth);
    push32(320);
    push32((u32)y);
    push32((u32)x);
    push32(LandscapeMap);
    push32(height);
    R.EAX = SceneSheet;
    R.EDX = sheet_column;
    R.EBX = kPieceRow;
    R.ECX = 32;
    call(kSelf, mxls_41808b);
}

}  // namespace

// No arguments; changes EAX only.
void mxls_418a7b() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);

    // A starting column of land at a usable height.
    i32 c = 48;
    while (c <= 959 && !within(surface((u32)c), 100, 334)) {
        poll_tick();
        c++;
    }
    if (c <= 959) {
        // The near edge: follow the land to its last column.
        while (c + 1 <= 959 && within(surface((u32)(c + 1)), 100, 366)) {
            poll_tick();
            c++;
        }
        const i32 edge = c;
        const i32 h = surface((u32)edge);

        // The far bank: land within 8 rows of the edge's height, no land
        // closer than 128 columns, at most 128 land columns at other heights.
        i32 bank = -1;
        i32 wrong_height = 0;
        for (i32 d = edge + 2; d <= 959; d++) {
            poll_tick();
            i32 s = surface((u32)d);
            if (!within(s, 101, 365)) continue;
            if (d < edge + 128) break;
            if (within(s, h - 8, h + 8)) {
                bank = d;
                break;
            }
            if (++wrong_height > 128) break;
        }

        if (bank >= 0) {
            const i32 limit = bank - 96;
            stamp_piece(kLeftEndColumn, 25, edge - 32, h - 12);
            stamp_piece(kLeftEndColumn, 25, edge, h - 28);
            i32 last_deck = edge;
            while (last_deck < limit) {  // at least once: the bank lies 128 on
                poll_tick();
                last_deck += 32;
                stamp_piece(kDeckColumn, 9, last_deck, h - 28);
            }
            stamp_piece(kRightEndColumn, 25, last_deck + 32, h - 28);
            stamp_piece(kRightEndColumn, 25, last_deck + 64, h - 12);
            for (i32 s = edge - 8; s <= last_deck + 63 && s <= 959; s++) {
                poll_tick();
                set_surface((u32)s, h - 28);
            }
        }
    }

    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
