// The team energy bar redraw: the block copy, the geometry of each bar
// position, and the pending jobs.
#include "world_view_fixture.h"

namespace {

int g_odd_case_calls;

void odd_case_stand_in() {
    g_odd_case_calls++;
    RET();
}

// The strip is 288 by 14: a left bar in columns 0 to 132, a gap of 22 and a right bar from 155 to
// 287. post() fills in a job and sets its bit, redraw() runs what is pending, and strip_differs()
// compares the whole strip, so stray pixels fail too.
class TeamBarRedraw : public WorldViewTest {
protected:
    static constexpr u32 kStrip = mxls::TeamBarStrip;

    void SetUp() override {
        WorldViewTest::SetUp();
        place_bar_positions();
        for (u32 row = 0; row < 56; row++)
            for (u32 x = 0; x < 288; x++) wr8(mxls::TeamBarSheet + 288 * row + x, sheet(row, x));
        guest_fill(kStrip, 0xEE, 288 * 14);
        wr32(mxls::indicator_bits, 0);
    }

    // Full and empty bands lie 14 rows apart, and 14 x 41 = 574 leaves 62 modulo 256, so the two
    // differ in each column and a mix-up of the bands shows.
    static u8 sheet(u32 row, u32 x) { return (u8)(row * 41 + x * 3 + 1); }
    void post(u32 job, i32 empty, u32 target = kStrip, u32 pitch = 288) {
        const u32 entry = mxls::BarRedrawJob + 12 * job;
        wr32(entry + mxls::BarRedrawJob_empty_len, (u32)empty);
        wr32(entry + mxls::BarRedrawJob_target_pitch, pitch);
        wr32(entry + mxls::BarRedrawJob_target, target);
        // Adds the bit to those already set, so several jobs can be pending for one redraw.
        wr32(mxls::indicator_bits, rd32(mxls::indicator_bits) | (1u << job));
    }
    void redraw() {
        call_keeping_all_but_eax(mxls_401fc8);
        EXPECT_EQ(rd32(mxls::indicator_bits), 0u);
    }

    // The first strip pixel that differs from a strip where rows `first` to
    // `first + rows - 1` of one bar side show sheet rows `full` (filled) or
    // `empty`, the filled part `filled` wide, and every other pixel is 0xEE.
    std::string strip_differs(u32 first, u32 rows, bool right, u32 full, u32 empty, u32 filled) {
        for (u32 r = 0; r < 14; r++)
            for (u32 x = 0; x < 288; x++) {
                u8 want = 0xEE;
                const bool side = right ? x >= 155 : x < 133;
                if (side && r >= first && r < first + rows) {
                    // Both bars fill outwards from the gap: with 10 filled, columns 123 to 132 on
                    // the left and 155 to 164 on the right. filled must not exceed 133, as 133 -
                    // filled is unsigned.
                    const bool is_filled = right ? x < 155 + filled : x >= 133 - filled;
                    want = sheet((is_filled ? full : empty) + r - first, x);
                }
                const u8 got = rd8(kStrip + 288 * r + x);
                if (got != want)
                    return "row " + std::to_string(r) + " x " + std::to_string(x) + ": got " + std::to_string(got) +
                           ", want " + std::to_string(want);
            }
        return "";
    }
};

TEST_F(TeamBarRedraw, BlockCopyCopiesExactlyTheWidthAndHeight) {
    struct Case {
        i32 width, height;
    } cases[] = {{1, 3}, {2, 3}, {3, 3}, {4, 2}, {5, 3}, {6, 3}, {7, 3}, {133, 2}, {0, 3}, {-5, 3}, {8, 0}, {8, -2}};
    const u32 dst = 0x4A0000, pitch = 300;
    // Widths 1 to 7 cover each remainder modulo 4, with and without a whole dword before it; zero
    // and negative sizes must copy nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE("width " + std::to_string(c.width) + " height " + std::to_string(c.height));
        guest_fill(dst, 0xEE, pitch * 6);
        push32(pitch);
        // Source and destination both start at column 1, so x names the same column in both, and
        // column 0 stands guard on the left.
        R.EAX = mxls::TeamBarSheet + 288 * 2 + 1;
        R.EDX = dst + 1;
        R.EBX = (u32)c.width;
        R.ECX = (u32)c.height;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        const u32 esp = R.ESP;
        call_guest(mxls_401ea0);
        EXPECT_EQ(R.ESP, esp + 4);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
        for (i32 r = 0; r < 5; r++)
            for (i32 x = 0; x < 140; x++) {
                const bool inside = r < c.height && x >= 1 && x <= c.width;
                const u8 want = inside ? sheet(2 + (u32)r, (u32)x) : 0xEE;
                ASSERT_EQ(rd8(dst + pitch * (u32)r + (u32)x), want) << "row " << r << " x " << x;
            }
    }
}

TEST_F(TeamBarRedraw, EachPositionTakesItsRowsAndFillsFromTheMiddle) {
    struct Case {
        u32 job;
        i32 empty;
        u32 first_row, rows;
        bool right;
        u32 full, empty_band;
    } cases[] = {
        {0, 123, 0, 14, false, 0, 14},  {1, 123, 0, 14, true, 0, 14},   {2, 123, 0, 7, false, 28, 42},
        {3, 123, 7, 7, false, 35, 49},  {4, 123, 0, 7, true, 28, 42},   {5, 123, 7, 7, true, 35, 49},
        {0, 0, 0, 14, false, 0, 14},    {1, 0, 0, 14, true, 0, 14},     {3, 133, 7, 7, false, 35, 49},
        {4, 133, 0, 7, true, 28, 42},   {5, 60, 7, 7, true, 35, 49},    {2, 1, 0, 7, false, 28, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("job " + std::to_string(c.job) + " empty " + std::to_string(c.empty));
        guest_fill(kStrip, 0xEE, 288 * 14);
        post(c.job, c.empty);
        redraw();
        // The filled width is 133 less the empty length: 123 leaves 10, 0 a full bar, 133 none.
        // Lower halves start 7 rows further down both in the strip and in the sheet, hence 28 and
        // 35.
        EXPECT_EQ(strip_differs(c.first_row, c.rows, c.right, c.full, c.empty_band, 133 - (u32)c.empty), "");
    }
}

TEST_F(TeamBarRedraw, TenFilledPixelsShowNextToTheGap) {
    post(0, 123);
    post(1, 123);
    redraw();
    for (u32 x = 0; x < 288; x++) {
        u8 want = 0xEE;
        // Strip row 5 shows sheet row 5 where filled and row 14 + 5 = 19 where empty; columns 133
        // to 154 keep EEh.
        if (x <= 122 || x >= 165) want = sheet(19, x);
        if ((x >= 123 && x <= 132) || (x >= 155 && x <= 164)) want = sheet(5, x);
        EXPECT_EQ(rd8(kStrip + 288 * 5 + x), want) << "x " << x;
    }
}

TEST_F(TeamBarRedraw, NothingPendingDrawsNothing) {
    post(2, 50);
    // The job's entry stays filled in, but without its bit it must not be drawn.
    wr32(mxls::indicator_bits, 0);
    redraw();
    EXPECT_EQ(strip_differs(0, 0, false, 0, 0, 0), "");
}

TEST_F(TeamBarRedraw, JobsGoToTheirOwnTargetAndPitch) {
    const u32 target = 0x4A0000, pitch = 320;
    guest_fill(target, 0xEE, pitch * 14);
    post(5, 100, target, pitch);
    redraw();
    for (u32 r = 0; r < 14; r++)
        for (u32 x = 0; x < 320; x++) {
            u8 want = 0xEE;
            // 133 - 100 = 33 columns are filled, and columns 288 to 319 of the wider rows stay
            // untouched.
            if (r >= 7 && x >= 155 && x < 288) want = sheet((x < 155 + 33 ? 35 : 49) + r - 7, x);
            ASSERT_EQ(rd8(target + pitch * r + x), want) << "row " << r << " x " << x;
        }
    EXPECT_EQ(strip_differs(0, 0, false, 0, 0, 0), "");
}

TEST_F(TeamBarRedraw, LastPostedValuesOfAPositionAreDrawn) {
    wr32(mxls::team_count, 2);
    wr32(mxls::team_start_energy, 100);
    wr32(mxls::TeamBar + mxls::TeamBar_shown, 400);
    wr32(mxls::TeamBar + mxls::TeamBar_total, 0);
    // Both calls post to the same position before anything is drawn. At 398 the filled width would
    // be 132, so the 131 expected below shows that the later value, 396, was used.
    for (i32 tick = 1; tick <= 2; tick++) {
        wr32(mxls::tick, (u32)tick);
        R.EAX = kStrip;
        R.EDX = 288;
        call_guest(mxls_4023b8);
    }
    redraw();
    // 396 x 133 / 400 = 131 filled pixels.
    EXPECT_EQ(strip_differs(0, 14, false, 0, 14, 131), "");
}

TEST_F(TeamBarRedraw, AnEntryNamingNoPositionIsCalled) {
    add_function(0x402300, odd_case_stand_in);
    // Entry 2 of the dword table at 401FB0h, the one for job 2, now names a routine that is none
    // of the bar positions.
    wr32(0x401FB0 + 4 * 2, 0x402300);
    g_odd_case_calls = 0;
    post(2, 50);
    post(3, 50);
    redraw();
    EXPECT_EQ(g_odd_case_calls, 1);
    // Job 3 alone has drawn, 133 - 50 = 83 columns wide; the upper rows, where job 2 would draw,
    // keep the fill.
    EXPECT_EQ(strip_differs(7, 7, false, 35, 49, 83), "");
}

}  // namespace
