// The landscape of a round from one 32-bit seed (normally the hash of the
// typed landscape name): the seed starts the world's generator, which draws
// the scene theme; the theme's graphics are loaded, and the outline,
// surface, texture, scenery and bridge passes build the map; then the units
// and bombs are placed and the wind limit is set.  The same seed, options
// and previous theme always give the same landscape, so the order of the
// calls and of the draws here is fixed.  A landscape can also be refused
// (the name demands another theme) or kept from the previous round.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {

constexpr u32 kSelf = 0x419A13;

constexpr u32 kTopStrip = SceneSheet + 128 * 320;          // columns 0-31, rows 128-135
constexpr u32 kBottomStrip = SceneSheet + 128 * 320 + 32;  // columns 32-63, rows 128-135

// The scenery cases of the themes: the two sweeps' spacing, first record,
// chance and images minus 1, and the gravity they leave.
struct SceneryCase {
    u32 address;
    u32 first[4];
    u32 second[4];
    u32 gravity;
};
constexpr SceneryCase kSceneryCases[14] = {
    {0x419B0D, {48, 0, 2, 7}, {128, 8, 4, 3}, 40},
    {0x419B4B, {64, 12, 3, 5}, {12, 18, 4, 5}, 61},
    {0x419B73, {96, 24, 4, 5}, {12, 30, 5, 5}, 61},
    {0x419BA2, {96, 36, 4, 5}, {12, 42, 5, 5}, 61},
    {0x419BC2, {64, 48, 3, 8}, {12, 57, 4, 5}, 61},
    {0x419BE2, {64, 63, 3, 6}, {12, 70, 4, 1}, 61},
    {0x419C07, {64, 72, 3, 6}, {12, 79, 4, 1}, 61},
    {0x419C27, {64, 81, 3, 8}, {12, 90, 4, 2}, 61},
    {0x419C59, {64, 93, 3, 8}, {12, 102, 4, 2}, 61},
    {0x419C79, {64, 105, 3, 5}, {12, 111, 4, 1}, 40},
    {0x419CAB, {64, 113, 3, 6}, {48, 120, 4, 3}, 61},
    {0x419CDA, {64, 124, 3, 6}, {12, 131, 4, 3}, 61},
    {0x419D02, {64, 135, 3, 6}, {48, 142, 4, 3}, 61},
    {0x419D22, {64, 146, 3, 6}, {12, 153, 4, 3}, 61},
};

// One sweep of the scenery stamps: spacing, first record, chance, images - 1.
void sweep(const u32 (&a)[4]) {
    R.EAX = a[0];
    R.ECX = a[1];
    R.EDX = a[2];
    R.EBX = a[3];
    call(kSelf, mxls_418258);
}

}  // namespace

// Wind limit of the round from the wind option: WindLimitTable[option], the
// option held to the table's four entries.  EAX = the limit.
void mxls_4199c9() {
    i32 level = (i32)rd32(GameOptions_wind_level);
    if (level < 0) level = 0;
    if (level > 3) level = 3;
    R.EAX = rd32(WindLimitTable + 4 * (u32)level);
    wr32(wind_limit, R.EAX);
    RET();
}

// A level's physics: EAX, EDX, EBX = gravity, slide and wind choices, each
// clamped in its register (0..2, 0..2, 0..3), looked up in their tables.
// Leaves EDX, EBX = the clamped choices and EAX = the wind limit.
void mxls_4196fe() {
    if ((i32)R.EAX < 0) R.EAX = 0;
    if ((i32)R.EAX > 2) R.EAX = 2;
    if ((i32)R.EDX < 0) R.EDX = 0;
    if ((i32)R.EDX > 2) R.EDX = 2;
    if ((i32)R.EBX < 0) R.EBX = 0;
    if ((i32)R.EBX > 3) R.EBX = 3;
    wr32(gravity, rd32(GravityTable + 4 * R.EAX));
    wr32(slide_factor, rd32(SlideFactorTable + 4 * R.EDX));
    R.EAX = rd32(WindLimitTable + 4 * R.EBX);
    wr32(wind_limit, R.EAX);
    RET();
}

// The generation driver: EAX = the landscape seed.  Leaves the landscape
// regeneration flag 0 when the landscape is usable, 1 when the round set-up
// must make another.  Changes EAX only.
void mxls_419a13() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);

    call(kSelf, mxls_418003);
    // Three draws that only advance the sequence.
    draw(kSelf, 0, 1);
    draw(kSelf, 0, 3);
    draw(kSelf, 0, 3);
    const u32 theme_before = rd32(theme);
    const u32 drawn_theme = (u32)draw(kSelf, 0, rd32(GameOptions_ten_themes_only) != 0 ? 9 : 13);
    wr32(theme, drawn_theme);

    const i32 forced = (i32)rd32(forced_theme);
    if (forced >= 0 && (u32)forced != drawn_theme) {
        wr32(landscape_regenerate, 1);
    } else {
        if (rd32(GameOptions_keep_landscape) != 0 && rd32(landscape_reuse_state) != 0 &&
            rd32(fresh_landscape_request) == 0) {
            // Keep the present map: its surface is scanned anew and the
            // theme drawn above is discarded.
            wr32(landscape_reuse_state, 2);
            call(kSelf, mxls_419419);
            wr32(theme, theme_before);
            call(kSelf, mxls_400b94);
            guest_copy(LandscapeName, SavedLandscapeName, 14);
            guest_copy(LandscapeNameCopy, SavedLandscapeName, 14);
        } else {
            wr32(landscape_reuse_state, 0);
            wr32(fresh_landscape_request, 0);
            call(kSelf, mxls_400b94);
            call(kSelf, mxls_4186a7);
            call(kSelf, mxls_41871f);
            call(kSelf, mxls_418496);
            R.EAX = SceneSheet;
            R.EDX = kTopMark;
            call(kSelf, mxls_418517);
            R.EAX = kTopStrip;
            call(kSelf, mxls_418598);  // EDX is still the top mark
            R.EAX = kBottomStrip;
            R.EDX = kBottomMark;
            call(kSelf, mxls_41862b);
            wr32(gravity, 61);

            if (drawn_theme <= 13) {
                // The theme's scenery case, from the case table in guest memory.
                const u32 target = rd32(SceneryCaseTable + 4 * drawn_theme);
                const SceneryCase* found = nullptr;
                for (const SceneryCase& c : kSceneryCases)
                    if (c.address == target) found = &c;
                if (!found) {
                    R.EDX = pop32();
                    R.ECX = pop32();
                    R.EBX = pop32();
                    call_ind(kSelf, target);
                    RET();
                }
                sweep(found->first);
                sweep(found->second);
                if (found->gravity != 61) wr32(gravity, found->gravity);
            }
            call(kSelf, mxls_418a7b);
            call(kSelf, mxls_419401);
        }

        wr32(landscape_regenerate, 0);
        call(kSelf, mxls_4190fc);
        call(kSelf, mxls_4192a8);
        call(kSelf, mxls_4199c9);
        if (rd32(landscape_regenerate) != 0 && rd32(GameOptions_keep_landscape) != 0)
            wr32(landscape_reuse_state, 0);
    }

    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
