// Drawing of the lines into the playfield: colours by parity, the end pixel
// left out, the dropping line's shifted anchor, zoom and clipping.
#include <algorithm>
#include <tuple>

#include "tools_fixture.h"

namespace tools_test {
namespace {

constexpr u8 kBlank = 0x33;

class LineDrawingTest : public ToolsTest {
protected:
    void SetUp() override {
        ToolsTest::SetUp();
        guest_fill(BackBuffer, kBlank, 320 * 200);
        set(view_scale, 0x10000);
        set(view_left, 0);
        set(view_top, 0);
    }
    static void line(i32 ax, i32 ay, i32 ex, i32 ey) {
        set(anchor_x, ax * 512);
        set(anchor_y, ay * 512);
        set(line_end_x, ex * 512);
        set(line_end_y, ey * 512);
    }
    void draw() { call_keeping_all_but_eax(mxls_423793); }
    // The pixels drawn, as (x, y, colour).
    static std::vector<std::tuple<i32, i32, u8>> drawn() {
        std::vector<std::tuple<i32, i32, u8>> v;
        for (i32 y = 0; y < 200; y++)
            for (i32 x = 0; x < 320; x++) {
                const u8 b = rd8(BackBuffer + 320 * (u32)y + (u32)x);
                if (b != kBlank) v.push_back({x, y, b});
            }
        return v;
    }
};

TEST_F(LineDrawingTest, AlongXFromTheAnchorToBeforeTheEnd) {
    set(swing_line_state, 2);
    line(10, 50, 14, 51);
    draw();
    EXPECT_EQ(drawn(), (std::vector<std::tuple<i32, i32, u8>>{{10, 50, 9}, {11, 50, 10}, {12, 51, 9}, {13, 51, 10}}));
}

TEST_F(LineDrawingTest, NothingWithoutALine) {
    struct Case {
        i32 swing, drop, end_x;
    };
    for (Case c : {Case{1, 0, 0}, Case{0, 1, 30}, Case{0, 0, 30}}) {
        set(swing_line_state, c.swing);
        set(drop_line_armed, c.drop);
        line(10, 50, 30, 60);
        set(line_end_x, c.end_x * 512);
        draw();
        EXPECT_TRUE(drawn().empty()) << c.swing << c.drop;
    }
    // Anchor and end on one screen point.
    set(swing_line_state, 2);
    line(10, 50, 10, 50);
    draw();
    EXPECT_TRUE(drawn().empty());
}

TEST_F(LineDrawingTest, TheDroppingLineDrawsFromItsShiftedAnchor) {
    set(drop_line_armed, 2);
    set(drop_anchor_shift, 3);
    line(100, 20, 100, 30);
    draw();
    const i32 m = 3 * 512 * 512 / (10 * 512);  // the shifted world slope
    std::vector<std::tuple<i32, i32, u8>> expected;
    for (i32 k = 0; k < 10; k++) expected.push_back({(97 * 512 + 256 + m * k) / 512, 20 + k, (u8)(9 + ((20 + k) & 1))});
    std::sort(expected.begin(), expected.end(), [](auto& a, auto& b) {
        return std::get<1>(a) != std::get<1>(b) ? std::get<1>(a) < std::get<1>(b) : std::get<0>(a) < std::get<0>(b);
    });
    EXPECT_EQ(drawn(), expected);
    EXPECT_EQ(std::get<0>(expected.front()), 97);
    EXPECT_EQ(std::get<0>(expected.back()), 100);
}

TEST_F(LineDrawingTest, HalfSizeZoomAndClipping) {
    set(swing_line_state, 2);
    set(view_scale, 0x20000);
    line(10, 50, 14, 51);
    draw();
    EXPECT_EQ(drawn(), (std::vector<std::tuple<i32, i32, u8>>{{5, 25, 10}, {6, 25, 9}}));

    // Across the playfield's left and bottom edges: only the pixels inside
    // columns 0-319 and rows 0-167 are written.
    guest_fill(BackBuffer, kBlank, 320 * 200);
    set(view_scale, 0x10000);
    set(view_left, 100);
    line(98, 150, 108, 190);
    draw();
    const auto pixels = drawn();
    ASSERT_FALSE(pixels.empty());
    for (const auto& [x, y, colour] : pixels) {
        EXPECT_LE(y, 167);
        EXPECT_GE(x, 0);
        EXPECT_EQ(colour, 9 + (y & 1));
    }
    EXPECT_EQ(std::get<1>(pixels.front()), 156);  // the first row with a column of 0 or more
    EXPECT_EQ(std::get<1>(pixels.back()), 167);
}

}  // namespace
}  // namespace tools_test
