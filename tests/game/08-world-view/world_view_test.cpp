// The world view renderers and their dispatcher: every playfield pixel
// against the model of the fixture, the strips of the worked examples, the
// water offsets and frames, and the reads that must stay inside their
// pictures.
#include <cmath>

#include "world_view_fixture.h"

namespace {

struct View {
    u32 x;
    i32 y;
    u32 scale;
    u32 ticks;
};

class WorldView : public WorldViewTest, public testing::WithParamInterface<View> {};

void PrintTo(const View& v, std::ostream* os) {
    *os << "x " << v.x << " y " << v.y << " scale " << std::hex << v.scale << std::dec << " ticks " << v.ticks;
}

TEST_P(WorldView, EveryPlayfieldPixelAsTheModelPredicts) {
    fill_pictures();
    const View v = GetParam();
    std::vector<u8> screen = draw(v.x, v.y, v.scale, v.ticks);
    std::vector<u8> playfield(screen.begin(), screen.begin() + 320 * 168);
    EXPECT_EQ(first_difference(playfield, predict(v.x, v.y, v.scale, v.ticks)), "");
    for (u32 i = 320 * 168; i < 320 * 200; i++) ASSERT_EQ(screen[i], 0xEE) << "the status panel is never written";
}

INSTANTIATE_TEST_SUITE_P(
    Views, WorldView,
    testing::Values(View{639, 231, 0x10000, 0},    // the deepest view: band 5 draws 7 rows
                    View{0, 0, 0x10000, 24},       // no water at all
                    View{17, 184, 0x10000, 5},     // the upper strip fills the playfield exactly
                    View{400, 185, 0x10000, 7},    // one water row
                    View{300, 180, 0x14000, 0},    // scaled, not cut
                    View{300, 62, 0x20000, 0},     // scaled and cut: the near layer held on one row
                    View{0, 0, 0x18000, 33},       // cut, and every water band counts 0 or less
                    View{400, 230, 0x10001, 7},    // band 6 starts below the map
                    View{958 - 320, 231, 0xFFFF, 0xFFFFFFFF}),
    [](const testing::TestParamInfo<View>& info) {
        const View& v = info.param;
        return "x" + std::to_string(v.x) + "_y" + std::to_string(v.y) + "_scale" + std::to_string(v.scale);
    });

TEST_F(WorldViewTest, DeepestViewAtScaleOneShowsTheWorkedStripsAndWaterOffsets) {
    // Only the water is opaque: the landscape and the near layer are
    // see-through, so each band shows its own water picture, read at its
    // own offset.
    fill_pictures();
    guest_fill(mxls::LandscapeMap, 0x80, 960 * 400);
    for (u32 f = 0; f < 40; f++)
        for (u32 row = 0; row < 18; row++)
            for (u32 c = 0; c < 132; c++) wr8(mxls::WaterFrames + kWaterFrame * f + 132 * row + c, (u8)(c % 128 == 0 ? 0 : c % 128 % 120 + 1));
    View v{639, 231, 0x10000, 0};
    std::vector<u8> screen = draw(v.x, v.y, v.scale, v.ticks);
    // Bands 0-4 start at rows 121, 129, 137, 145 and 153, band 5 at 161;
    // their water offsets are 75, 7, 67, 127, 58 and 118.
    const int first_rows[6] = {121, 129, 137, 145, 153, 161};
    const u32 offsets[6] = {75, 7, 67, 127, 58, 118};
    for (int b = 0; b < 6; b++) {
        u32 want = offsets[b] % 128 == 0 ? 0 : offsets[b] % 120 + 1;
        EXPECT_EQ(screen[320 * first_rows[b]], want) << "band " << b;
    }
    // The upper strip (rows 0-120) shows the near layer from row 57 at
    // offset 319, where it is opaque.
    EXPECT_EQ(screen[0], rd8(mxls::BackgroundLayerFar + 324 * 57 + 319) < 0x80
                             ? rd8(mxls::BackgroundLayerFar + 324 * 57 + 319)
                             : rd8(mxls::BackgroundLayerNear + 324 * 19 + 213));
}

TEST_F(WorldViewTest, WaterFrameFollowsTheClock) {
    // Clock 7 at scale 1.0: w = 2, so band 0 shows frame 2 of block 0 and
    // band 1 frame 4 of block 1.  Scaled, the frame steps every 4 counts.
    guest_fill(mxls::LandscapeMap, 0x80, 960 * 400);
    for (u32 f = 0; f < 40; f++) guest_fill(mxls::WaterFrames + kWaterFrame * f, (u8)f, kWaterFrame);
    View v{0, 231, 0x10000, 7};
    std::vector<u8> screen = draw(v.x, v.y, v.scale, v.ticks);
    EXPECT_EQ(screen[320 * 121], 2);
    EXPECT_EQ(screen[320 * 129], 8 + 4);
    v = {0, 230, 0x10001, 31};  // w = 7
    screen = draw(v.x, v.y, v.scale, v.ticks);
    EXPECT_EQ(screen[320 * 121], 7);
}

TEST_F(WorldViewTest, BandsBelowTheMapShowEmptyWhereTheWaterIsSeeThrough) {
    // Scale 10001h at view_top 230: band 6 starts at world row 400.  With all
    // water see-through the landscape shows, and below the map it is empty.
    guest_fill(mxls::LandscapeMap, 0x11, 960 * 400);
    guest_fill(mxls::WaterFrames, 0xC0, 95040);
    guest_fill(mxls::LandscapeMap + 960 * 400, 0x22, 4 * 960);  // what lies behind the map
    View v{400, 230, 0x10001, 7};
    std::vector<u8> screen = draw(v.x, v.y, v.scale, v.ticks);
    for (u32 row = 163; row < 168; row++) EXPECT_EQ(screen[320 * row + 5], 0x80) << row;
    EXPECT_EQ(screen[320 * 162], 0x11);
}

TEST_F(WorldViewTest, ScalesBelowOneKeepEveryWriteInsideThePlayfield) {
    fill_pictures();
    for (u32 scale : {0x8000u, 0x4000u, 1u}) {
        // The widest and deepest rectangle the camera allows at that scale.
        std::vector<u8> screen = draw(958 - ((scale * 320) >> 16), 398 - (i32)((scale * 168) >> 16), scale, 3);
        for (u32 i = 0; i < 320 * 168; i++) ASSERT_NE(screen[i], 0xEE) << "unwritten pixel " << i << " at " << scale;
        for (u32 i = 320 * 168; i < 320 * 200; i++) ASSERT_EQ(screen[i], 0xEE) << scale;
    }
}

}  // namespace

namespace {

TEST_F(WorldViewTest, ZoomFromOneToTwoWritesEveryRowOnceAsTheModelPredicts) {
    // The camera holds one position while the scale grows by 600h a frame;
    // the rectangle of each frame comes from the camera itself.
    fill_pictures();
    wr32(mxls::view_x, 1700);
    wr32(mxls::view_y, 1000);
    for (u32 scale = 0x10000; scale <= 0x20000; scale += 0x600) {
        wr32(mxls::view_scale, scale);
        call_guest(mxls_407cb7);
        const u32 x = rd32(mxls::view_left);
        const i32 y = (i32)rd32(mxls::view_top);
        std::vector<int> covered(168, 0);
        for (const Strip& st : strips(x, y, scale, scale))
            for (i32 r = 0; r < st.rows; r++) covered.at((size_t)(st.first + r))++;
        for (int r = 0; r < 168; r++) ASSERT_EQ(covered[r], 1) << "row " << r << " at scale " << scale;
        std::vector<u8> screen = draw(x, y, scale, scale);
        screen.resize(320 * 168);
        ASSERT_EQ(first_difference(screen, predict(x, y, scale, scale)), "") << "scale " << std::hex << scale;
    }
}

}  // namespace
