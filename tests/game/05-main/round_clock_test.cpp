// The round clock: minutes, blinking seconds, the fixed text, the clipping
// at the top of the back buffer.
#include "tests/game/05-main/games_fixture.h"

using namespace mxls;

class RoundClock : public GamesTest {
protected:
    void SetUp() override {
        GamesTest::SetUp();
        wr32(round_clock_shown, 1);
        wr32(round_time_minutes, 10);
        put_bytes(clock_text, {'A', 'B', 0});
        // Glyph g of the font: every pixel of its row r holds 100 + r, but
        // the top-left pixel of each row is 0 (transparent).
        for (u32 g = 0; g < 64; g++)
            for (u32 r = 0; r < 10; r++)
                for (u32 x = 0; x < 10; x++)
                    wr8(Font10x10 + (g / 32) * 3200 + (g % 32) * 10 + r * 320 + x, x == 0 ? 0 : (u8)(g + 0));
        guest_fill(BackBuffer, 0xEE, 320 * 40);
    }
    // The glyph drawn at back-buffer row `row`, column x (+1, skipping the
    // transparent column); -1 when nothing was drawn.
    static int glyph_at(u32 row, u32 x) {
        u8 v = rd8(BackBuffer + row * 320 + x + 1);
        return v == 0xEE ? -1 : v;
    }
    // The two glyphs at rows 18..27, as digit characters ('?' for none).
    static std::string shown() {
        std::string s;
        for (u32 x : {150u, 160u}) {
            const int g = glyph_at(18, x);
            s += g < 0 ? '?' : g == 43 ? '0' : (g >= 34 && g <= 42) ? char('1' + g - 34) : (g >= 1 && g <= 26) ? char('A' + g - 1) : '#';
        }
        return s;
    }
    std::string draw(i32 ticks_left, u32 y = 18) {
        guest_fill(BackBuffer, 0xEE, 320 * 40);
        wr32(round_ticks_left, (u32)ticks_left);
        R.EAX = y;
        call_keeping_all_but_eax(mxls_4176dd);
        return shown();
    }
};

TEST_F(RoundClock, MinutesSecondsAndCap) {
    struct Case {
        i32 ticks;
        const char* want;
    };
    for (const Case& c : {Case{10500, "03"}, Case{2950, "59"}, Case{2925, "??"}, Case{300000, "99"},
                          Case{3000, "01"}, Case{2999, "??"}, Case{2970, "59"}, Case{49, "??"}, Case{20, "00"},
                          Case{0, "00"}, Case{-30, "00"}})
        EXPECT_EQ(draw(c.ticks), c.want) << c.ticks;
}

TEST_F(RoundClock, FixedTextWithoutTheOptionOrWithoutALimit) {
    EXPECT_EQ(draw(10500), "03");
    wr32(round_time_minutes, 35);
    EXPECT_EQ(draw(10500), "AB");
    EXPECT_EQ(draw(2925), "AB");  // steady, no blinking
    wr32(round_time_minutes, 10);
    wr32(round_clock_shown, 0);
    EXPECT_EQ(draw(10500), "AB");
    // A character the font lacks is drawn as its last glyph, 63; one of the
    // extra characters as glyph 46 on by its place among them.
    put_bytes(clock_text, {'A', '!', 0});
    EXPECT_EQ(draw(10500), "A#");
    EXPECT_EQ(glyph_at(18, 160), 63);
    put_bytes(font_extra_chars, {'?', '.', '!'});
    draw(10500);
    EXPECT_EQ(glyph_at(18, 160), 48);
}

TEST_F(RoundClock, ClippedAtTheTop) {
    // y = -4: glyph rows 4..9 land in rows 0..5.
    for (u32 r = 0; r < 10; r++)
        for (u32 x = 1; x < 10; x++) wr8(Font10x10 + 3200 + 11 * 10 + r * 320 + x, (u8)(200 + r));
    wr32(round_ticks_left, 10500);
    guest_fill(BackBuffer, 0xEE, 320 * 40);
    R.EAX = (u32)-4;
    call_guest(mxls_4176dd);
    for (u32 r = 0; r < 6; r++) EXPECT_EQ(rd8(BackBuffer + r * 320 + 151), 204 + r) << r;
    EXPECT_EQ(rd8(BackBuffer + 6 * 320 + 151), 0xEE);
    EXPECT_EQ(rd8(BackBuffer + 150), 0xEE);  // zero pixels leave the playfield as it was

    for (i32 y : {-10, -11}) {
        guest_fill(BackBuffer, 0xEE, 320 * 40);
        wr32(last_second, 7);
        wr32(round_ticks_left, 20);
        R.EAX = (u32)y;
        call_guest(mxls_4176dd);
        EXPECT_EQ(get_bytes(BackBuffer, 320 * 40), std::vector<u8>(320 * 40, 0xEE));
        EXPECT_EQ(rd32(last_second), 1u);  // the seconds were still asked
    }
}
