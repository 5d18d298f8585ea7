// Scenery: one sweep across the landscape that sets small images of the
// scene picture upright on the ground where it is flat enough.  Every
// decision is a draw of the world's generator, so a landscape name always
// gives the same scenery.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {

constexpr u32 kSelf = 0x418258;
constexpr u32 kRecordSize = 16;  // sheet_x, sheet_y, width, height

}  // namespace

// EAX = spacing (columns skipped after a column that drew an image), EDX =
// chance (a stamp is tried when a draw of 0..chance gives 0), EBX = images
// in the group minus 1, ECX = the group's first record in the scenery table.
// Only columns that are multiples of 12 are tried.  Changes EAX, EBX, ECX,
// EDX; keeps ESI, EDI, EBP.
void mxls_418258() {
    const i32 spacing = (i32)R.EAX;
    const i32 chance = (i32)R.EDX;
    const i32 last_image = (i32)R.EBX;
    const u32 first_record = R.ECX;

    for (i32 x = 0; x <= 959; x++) {
        poll_tick();
        if (x % 12 != 0) continue;
        if (draw(kSelf, 0, chance) != 0) continue;
        if (surface((u32)x) <= 0) continue;

        const u32 record = SceneryTable + kRecordSize * (first_record + (u32)draw(kSelf, 0, last_image));
        const i32 sheet_x = (i32)rd32(record + 0);
        const i32 sheet_y = (i32)rd32(record + 4);
        const i32 w = (i32)rd32(record + 8);
        const i32 h = (i32)rd32(record + 12);

        if (x + w <= 959) {
            // The ground under the image: its lowest and highest surface row.
            i32 deepest = 32, highest = 400;
            for (i32 c = x; c < x + w; c++) {
                poll_tick();
                i32 s = surface((u32)c);
                if (s > deepest) deepest = s;
                if (s < highest) highest = s;
            }
            const i32 q = w / 4;
            const i32 q2 = q / 2;
            const i32 y = deepest - h + 4;
            const i32 test_row = deepest + 2;
            if (deepest <= 333 && deepest - highest <= 31 && y >= 33 &&
                map_byte((u32)x, (u32)test_row) != kEmpty &&
                map_byte((u32)(x + q + q2), (u32)test_row) != kEmpty &&
                map_byte((u32)(x + 2 * q + q2), (u32)test_row) != kEmpty &&
                map_byte((u32)(x + 3 * q + q2), (u32)test_row) != kEmpty) {
                const u32 mirror = (u32)draw(kSelf, 0, 1);
                // The image's bottom row is row deepest + 3: its lowest rows
                // reach into the ground and stay hidden where it is solid.
                push32(mirror);
                push32(400);
                push32(kMapWidth);
                push32(320);
                push32((u32)y);
                push32((u32)x);
                push32(LandscapeMap);
                push32((u32)h);
                R.EAX = SceneSheet;
                R.EDX = (u32)sheet_x;
                R.EBX = (u32)sheet_y;
                R.ECX = (u32)w;
                call(kSelf, mxls_41808b);
            }
        }
        x += spacing;
    }
    RET();
}
