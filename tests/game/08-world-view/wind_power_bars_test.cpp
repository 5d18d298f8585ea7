// The wind bar and the power bar: lengths, which half the wind fills, the
// redraw only while the value differs from the one drawn, the new wind, and
// drawing into the adapter's window.
#include "pc/vga/vga.h"
#include "world_view_fixture.h"

namespace {

// Primes the computer player's generator so that its next draw from
// lo..hi gives `result`: seed 0 and the addend that makes the wanted seed.
void next_second_draw(i32 lo, i32 hi, i32 result) {
    const u32 n = (u32)(hi - lo + 1);
    // Rounded up so that seed x n / 65536 reaches the wanted value. For 4 out of -10..10, n is 21
    // and 14 x 65536 / 21 = 43,690.7 becomes 43,691; rounded down, the draw would give 3.
    const u32 seed = ((u32)(result - lo) * 65536u + n - 1) / n;
    wr32(mxls::second_random_seed, 0);
    wr32(mxls::second_random_addend, (seed - 13849u) & 0xFFFF);
}

// Runs the guest drawers of the two panel bars against a test picture whose rows 0 to 5 hold the
// empty bar and rows 6 to 11 the filled one. The screen starts out as 0xEE, and check_bar()
// compares each pixel with the art expected there. A bar is redrawn while its real value differs
// from the one last drawn. Its length comes from a third value, the shown one, which is then
// stored as drawn, so a bar keeps redrawing until the shown value has caught up.
class WindPowerBars : public WorldViewTest {
protected:
    // The wind art starts at column 160 of the picture; its right half follows 58 columns later,
    // at 218.
    static constexpr u32 kArt = mxls::PanelBarPicture + 160;

    void SetUp() override {
        WorldViewTest::SetUp();
        for (u32 row = 0; row < 12; row++)
            for (u32 x = 0; x < 320; x++) wr8(mxls::PanelBarPicture + 320 * row + x, picture(row, x));
        guest_fill(mxls::BackBuffer, 0xEE, 320 * 200);
        set(mxls::power_bar_origin, 16);
        set(mxls::wind_bar_from, 0);
        set(mxls::turn_input, 1);
    }

    // The empty and the filled art of a column differ by 6 x 37 = 222, which is no multiple of
    // 256, so the two can't be mistaken for each other.
    static u8 picture(u32 row, u32 x) { return (u8)(x * 7 + row * 37 + 1); }
    void set(u32 address, i32 v) { wr32(address, (u32)v); }
    i32 get(u32 address) { return (i32)rd32(address); }

    // Calls a bar drawer with its two register arguments and checks the
    // registers it keeps.
    void draw(GuestFn fn, u32 picture_origin, u32 screen) {
        R.EAX = picture_origin;
        R.EDX = screen;
        call_keeping(fn, true, true, false, true, true, true);
    }
    void power_bar(u32 screen = mxls::BackBuffer) { draw(mxls_401dc5, mxls::PanelBarPicture, screen); }
    void wind_bar(u32 screen = mxls::BackBuffer) { draw(mxls_4025a1, kArt, screen); }

    // Filled columns of a bar of `width` at screen (row, x), counted as the
    // columns that show the lower picture rows; "" when every pixel is the
    // empty or the filled art of its column.
    std::string check_bar(u32 screen, u32 row, u32 x, u32 art_column, u32 width, u32 first_filled, u32 filled) {
        for (u32 r = 0; r < 6; r++)
            for (u32 c = 0; c < width; c++) {
                const bool full = c >= first_filled && c < first_filled + filled;
                const u8 want = picture(r + (full ? 6 : 0), art_column + c);
                const u8 got = rd8(screen + 320 * (row + r) + x + c);
                if (got != want)
                    return "row " + std::to_string(row + r) + " x " + std::to_string(x + c) + ": got " +
                           std::to_string(got) + ", want " + std::to_string(want);
            }
        return "";
    }
    std::string power_shows(u32 filled, u32 screen = mxls::BackBuffer) {
        return check_bar(screen, 187, 165, 0, 149, 0, filled);
    }
    // The left half fills from its right end toward the left, so its first filled column is 58 -
    // filled. The right half fills from its left end.
    std::string left_half_shows(u32 filled) { return check_bar(mxls::BackBuffer, 176, 165, 160, 58, 58 - filled, filled); }
    std::string right_half_shows(u32 filled) { return check_bar(mxls::BackBuffer, 176, 255, 218, 58, 0, filled); }
    // Bytes of the back buffer outside the two bar areas that changed.
    int outside_changes() {
        // Only pixels outside the bars are counted; whether a bar itself was touched has to be
        // read from one of its own pixels.
        int n = 0;
        for (u32 y = 0; y < 200; y++)
            for (u32 x = 0; x < 320; x++) {
                const bool wind = y >= 176 && y <= 181 && ((x >= 165 && x <= 222) || (x >= 255 && x <= 312));
                const bool power = y >= 187 && y <= 192 && x >= 165 && x <= 313;
                if (!wind && !power && rd8(mxls::BackBuffer + 320 * y + x) != 0xEE) n++;
            }
        return n;
    }
};

// The length is (shown - 16) x 150 / 134, rounded down and held to the 149 columns of the bar: 100
// gives 84 x 150 / 134 = 94, and 150 gives 150, cut to 149.
TEST_F(WindPowerBars, PowerBarLengthFollowsTheShownStrength) {
    struct Case {
        i32 shown;
        u32 filled;
    } cases[] = {{16, 0}, {18, 2}, {100, 94}, {149, 148}, {150, 149}, {152, 149}};
    for (const Case& c : cases) {
        SCOPED_TRACE("shown strength " + std::to_string(c.shown));
        set(mxls::shot_strength, 152);
        set(mxls::power_bar_drawn, 16);
        set(mxls::shown_strength, c.shown);
        power_bar();
        EXPECT_EQ(power_shows(c.filled), "");
        EXPECT_EQ(get(mxls::power_bar_drawn), c.shown);
        EXPECT_EQ(outside_changes(), 0);
    }
}

TEST_F(WindPowerBars, PowerBarIsLeftAloneWhenFrozenOrSettled) {
    struct Case {
        const char* why;
        i32 strength, drawn, input;
    } cases[] = {
        {"strength 17", 17, 16, 1},
        {"strength already drawn", 40, 40, 1},
        {"turn takes no input", 40, 16, 0},
    };
    // The shown strength of 100 would fill 94 columns, so a drawing that should not happen is easy
    // to see. A strength of 17 is skipped although it differs from the 16 last drawn.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        set(mxls::shot_strength, c.strength);
        set(mxls::power_bar_drawn, c.drawn);
        set(mxls::turn_input, c.input);
        set(mxls::shown_strength, 100);
        power_bar();
        EXPECT_EQ(get(mxls::power_bar_drawn), c.drawn);
        EXPECT_EQ(outside_changes(), 0);
        EXPECT_EQ(rd8(mxls::BackBuffer + 320 * 187 + 165), 0xEE);
    }
}

// What is stored as drawn is the shown 18, not the real 20, so the two still differ and the next
// call draws again. Storing the real strength at once would freeze the bar at 18.
TEST_F(WindPowerBars, PowerBarKeepsRedrawingUntilItHasDrawnTheRealStrength) {
    set(mxls::shot_strength, 20);
    set(mxls::power_bar_drawn, 16);
    set(mxls::shown_strength, 18);
    power_bar();
    EXPECT_EQ(power_shows(2), "");
    EXPECT_EQ(get(mxls::power_bar_drawn), 18);
    set(mxls::shown_strength, 20);
    power_bar();
    EXPECT_EQ(power_shows(4), "");  // (20 - 16) x 150 / 134 = 4
    EXPECT_EQ(get(mxls::power_bar_drawn), 20);
    guest_fill(mxls::BackBuffer, 0xEE, 320 * 200);
    power_bar();
    EXPECT_EQ(rd8(mxls::BackBuffer + 320 * 187 + 165), 0xEE);
}

// A half fills |shown| x 58 / limit columns, rounded down and at most 58: -6 of 7 gives 348 / 7 =
// 49. A limit of 0 can't be divided by and leaves both halves empty.
TEST_F(WindPowerBars, WindBarFillsTheHalfOfItsDirection) {
    struct Case {
        i32 limit, shown;
        u32 left, right;
    } cases[] = {
        {10, 0, 0, 0},    {10, -1, 5, 0},    {10, 1, 0, 5},    {10, 3, 0, 17},  {10, 10, 0, 58},
        {10, -10, 58, 0}, {10, 20, 0, 58},   {10, -25, 58, 0}, {0, 7, 0, 0},    {0, -7, 0, 0},
        {7, -6, 49, 0},   {30, 29, 0, 56},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("limit " + std::to_string(c.limit) + " shown " + std::to_string(c.shown));
        guest_fill(mxls::BackBuffer, 0xEE, 320 * 200);
        set(mxls::wind_limit, c.limit);
        set(mxls::wind, 99);
        set(mxls::wind_bar_drawn, -400);
        set(mxls::shown_wind, c.shown);
        // The real wind of 99 and the drawn value of -400 differ in each case, so the bar is drawn
        // whatever the shown wind is.
        wind_bar();
        EXPECT_EQ(left_half_shows(c.left), "");
        EXPECT_EQ(right_half_shows(c.right), "");
        EXPECT_EQ(get(mxls::wind_bar_drawn), c.shown);
        EXPECT_EQ(outside_changes(), 0);
    }
}

// 58 / 10 is cut to 5, so the last five columns of the left half are filled. That half starts at
// screen column 165 and art column 160, hence x - 5.
TEST_F(WindPowerBars, WindOfMinusOneOfTenFillsColumns218To222) {
    set(mxls::wind_limit, 10);
    set(mxls::wind, -1);
    set(mxls::wind_bar_drawn, 0);
    set(mxls::shown_wind, -1);
    wind_bar();
    for (u32 x = 165; x <= 222; x++)
        EXPECT_EQ(rd8(mxls::BackBuffer + 320 * 176 + x), picture(x >= 218 ? 6 : 0, x - 5)) << "x " << x;
}

// The shown wind of 2 differs from the drawn 4, yet nothing happens, because the real wind is the
// one compared.
TEST_F(WindPowerBars, WindBarIsLeftAloneOnceTheWindIsDrawn) {
    set(mxls::wind_limit, 10);
    set(mxls::wind, 4);
    set(mxls::wind_bar_drawn, 4);
    set(mxls::shown_wind, 2);
    wind_bar();
    EXPECT_EQ(outside_changes(), 0);
    EXPECT_EQ(rd8(mxls::BackBuffer + 320 * 176 + 255), 0xEE);
    EXPECT_EQ(get(mxls::wind_bar_drawn), 4);
}

TEST_F(WindPowerBars, HalfStartsItsSecondRunAtTheSplitAndRemovesItsArguments) {
    const u32 dest = mxls::BackBuffer + 320 * 10;
    push32(dest);
    push32(kArt);
    // With the split at 5, below the start of 10, the first run is empty. The second still begins
    // at the split and goes on to the width, so columns 5 to 57 are written.
    R.EAX = 10;  // from
    R.EDX = 5;   // split
    // 1978 is 6 x 320 + 58, which counted from kArt is picture row 6, column 218: the filled art
    // of the right half. The second run takes the same columns six rows higher, from the empty
    // art.
    R.EBX = 1978;
    R.ECX = 58;
    R.ESI = 0x51515151;
    R.EDI = 0xD1D1D1D1;
    R.EBP = 0xBBBBBBBB;
    const u32 esp = R.ESP;
    call_guest(mxls_40250a);
    EXPECT_EQ(R.ESP, esp + 8);
    EXPECT_EQ(R.ESI, 0x51515151u);
    EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
    EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
    // One row and two columns beyond the drawn area are read too, to catch a run that goes too
    // far.
    for (u32 r = 0; r < 7; r++)
        for (u32 x = 0; x < 60; x++) {
            const u8 want = r < 6 && x >= 5 && x < 58 ? picture(r, 218 + x) : 0xEE;
            EXPECT_EQ(rd8(dest + 320 * r + x), want) << "row " << r << " x " << x;
        }
}

// -400 lies outside the winds from -10 to 10, so storing it as drawn forces a redraw even when the
// new wind equals the old one. With the menu open the wind becomes 0 and no number is drawn. The
// due flag ends up cleared in each case.
TEST_F(WindPowerBars, NewWindIsDrawnOnlyWhenDue) {
    struct Case {
        const char* why;
        i32 due, menu, result, wind, drawn;
    } cases[] = {
        {"not due", 0, 0, 3, 6, 6},
        {"due", 1, 0, -7, -7, -400},
        {"due, same wind as before", 1, 0, 6, 6, -400},
        {"due with the menu open", 1, 1, 9, 0, -400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        set(mxls::wind_limit, 10);
        set(mxls::wind, 6);
        set(mxls::wind_bar_drawn, 6);
        set(mxls::wind_change_due, c.due);
        set(mxls::menu_active, c.menu);
        next_second_draw(-10, 10, c.result);  // the draw from -limit to +limit
        call_keeping_all_but_eax(mxls_4024be);
        EXPECT_EQ(get(mxls::wind), c.wind);
        EXPECT_EQ(get(mxls::wind_bar_drawn), c.drawn);
        EXPECT_EQ(get(mxls::wind_change_due), 0);
        const bool drew = c.due && !c.menu;
        // The seed starts at 0 and changes only when a number is drawn. This works because no case
        // that draws asks for -10, the one result whose prepared seed is itself 0.
        EXPECT_EQ(rd32(mxls::second_random_seed) != 0, drew);
    }
}

TEST_F(WindPowerBars, NewWindEqualToTheOldStillRedrawsTheBarOnce) {
    set(mxls::wind_limit, 10);
    set(mxls::wind, 4);
    set(mxls::shown_wind, 4);
    set(mxls::wind_bar_drawn, 4);
    set(mxls::wind_change_due, 1);
    next_second_draw(-10, 10, 4);
    call_guest(mxls_4024be);
    wind_bar();
    EXPECT_EQ(right_half_shows(23), "");  // 4 x 58 / 10
    EXPECT_EQ(get(mxls::wind_bar_drawn), 4);
    guest_fill(mxls::BackBuffer, 0xEE, 320 * 200);
    wind_bar();
    EXPECT_EQ(outside_changes(), 0);
}

TEST_F(WindPowerBars, BarsDrawnIntoTheAdapterWindowLandThere) {
    vga_set_mode(0x13);  // chained: bytes written in the window read back
    set(mxls::shot_strength, 100);
    set(mxls::power_bar_drawn, 16);
    set(mxls::shown_strength, 100);
    // The window takes the same offsets as the back buffer, since mode 13h also has 320 bytes to a
    // row.
    power_bar(0xA0000);
    EXPECT_EQ(power_shows(94, 0xA0000), "");
    set(mxls::wind_limit, 10);
    set(mxls::wind, -10);
    set(mxls::wind_bar_drawn, 0);
    set(mxls::shown_wind, -10);
    wind_bar(0xA0000);
    EXPECT_EQ(check_bar(0xA0000, 176, 165, 160, 58, 0, 58), "");
    // A wind to the left fills nothing here, but the right half is still drawn, with its empty
    // art.
    EXPECT_EQ(check_bar(0xA0000, 176, 255, 218, 58, 0, 0), "");
    EXPECT_EQ(outside_changes(), 0);
}

}  // namespace
