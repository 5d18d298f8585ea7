// The message bar: printing, the slide in and out, the commentary queue and
// its composed texts, and the demo texts.
#include "world_view_fixture.h"

namespace {

// The tests drive the bar through guest memory and registers, then read back the strip at kLine or
// the state words. As the slide test pins down, message_state is 0 while the text slides in, 1
// while it stays and slides out, and 2 once the bar is hidden.
class MessageBar : public WorldViewTest {
protected:
    static constexpr u32 kLine = 0x4B6A50;

    void SetUp() override {
        WorldViewTest::SetUp();
        // Glyph g's top-left byte is g, so the strip tells which character
        // was printed.
        for (u32 g = 0; g < 60; g++)
            for (u32 row = 0; row < 8; row++) guest_fill(mxls::Font8x8 + 480 * row + 8 * g, row ? 0x81 : (u8)g, 8);
        wr32(mxls::message_state, 2);
    }

    // Clears 41 bytes, 40 characters and a closing zero, so s must not be longer than 40. The
    // source texts of the composed test lie exactly 41 bytes apart, so filling one leaves its
    // neighbours whole.
    void put_text(u32 at, const std::string& s) {
        guest_fill(at, 0, 41);
        for (size_t i = 0; i < s.size(); i++) wr8(at + (u32)i, (u8)s[i]);
    }
    // The 40 characters of the strip's text line.
    std::string line() {
        std::string s;
        // Undoes the font pattern: 'A' is glyph 33, so its cell starts with byte 33, and adding 32
        // gives 65 again.
        for (u32 k = 0; k < 40; k++) s += (char)(rd8(kLine + 8 * k) + 32);
        return s;
    }
    // Reads the raw bytes without stopping at a zero, so a match also proves that the margins hold
    // real spaces.
    std::string text(u32 at) {
        std::string s;
        for (u32 k = 0; k < 40; k++) s += (char)rd8(at + k);
        return s;
    }
    void tick() { call_guest(mxls_401c5c); }
    i32 get(u32 address) { return (i32)rd32(address); }
    void queue(u32 text_address, u32 subject, i32 time) {
        R.EAX = text_address;
        R.EBX = subject;
        R.ECX = (u32)time;
        call_guest(mxls_401989);
    }
};

TEST_F(MessageBar, PrintDrawsFortyCharactersAndRestartsTheSlide) {
    put_text(0x470000, "ABC");
    wr32(mxls::msg_scroll, 5120);
    R.EAX = 0x470000;
    R.EDX = kLine;
    R.EBX = 0xB0B0B0B0;
    R.ECX = 0xC0C0C0C0;
    call_guest(mxls_401915);
    EXPECT_EQ(line(), "ABC" + std::string(37, ' '));
    EXPECT_EQ(R.EDX, 0u);
    EXPECT_EQ(R.EAX, mxls::Font8x8);  // the last character is a space
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    EXPECT_EQ(get(mxls::msg_scroll), 0);
    EXPECT_EQ(get(mxls::message_state), 0);
    EXPECT_EQ(get(mxls::message_ticks), 50);
    EXPECT_EQ(rd8(kLine + 640 - 1), 0) << "odd strip rows are not written";
    wr32(mxls::replay_playing, 1);
    call_guest(mxls_401915);
    EXPECT_EQ(get(mxls::message_ticks), 25);
}

TEST_F(MessageBar, OneMessageSlidesInStaysAndSlidesOut) {
    put_text(0x470000, "HELLO");
    R.EAX = 0x470000;
    R.EDX = kLine;
    call_guest(mxls_401915);
    // A time of 30 replaces the 50 set by printing. Ticks 0 to 19 slide in by 256 each (20 x 256 =
    // 5120), tick 20 changes the state, ticks 21 to 50 count the time down, and the slide-out
    // takes ticks 50 to 69.
    wr32(mxls::message_ticks, 30);
    std::vector<int> state, scroll;
    for (int t = 0; t < 80; t++) {
        tick();
        state.push_back(get(mxls::message_state));
        scroll.push_back(get(mxls::msg_scroll));
    }
    EXPECT_EQ(scroll[0], 256);
    EXPECT_EQ(scroll[18], 4864);
    EXPECT_EQ(scroll[19], 5120);
    EXPECT_EQ(state[19], 0);
    EXPECT_EQ(state[20], 1) << "clamped in the next tick";
    EXPECT_EQ(scroll[49], 5120);
    EXPECT_EQ(scroll[50], 4864) << "the slide-out starts in the tick the time reaches 0";
    EXPECT_EQ(scroll[69], 0);
    EXPECT_EQ(state[69], 1);
    EXPECT_EQ(state[70], 2);
}

TEST_F(MessageBar, StayingMessageAndZeroTimeStopTheSlide) {
    wr32(mxls::message_state, 0);
    // A time of -1 must not run out: the slide-in needs 21 of the 40 ticks, and the rest must
    // leave the scroll at 5120.
    wr32(mxls::message_ticks, (u32)-1);
    for (int t = 0; t < 40; t++) tick();
    EXPECT_EQ(get(mxls::msg_scroll), 5120);
    EXPECT_EQ(get(mxls::message_state), 1);
    wr32(mxls::message_ticks, 1);
    tick();
    EXPECT_EQ(get(mxls::message_ticks), 0);
    EXPECT_EQ(get(mxls::msg_scroll), 4864);
}

// The queue holds four messages, so the fifth takes the place of the first before any was shown.
// The count of shown messages still runs to five and comes back to that place at the end.
TEST_F(MessageBar, FiveQueuedMessagesShowFiveTwoThreeFourFive) {
    for (u32 i = 1; i <= 5; i++) {
        put_text(0x470000 + 64 * i, std::string(1, (char)('0' + i)));
        queue(0x470000 + 64 * i, 0, 50);
    }
    EXPECT_EQ(R.EBX, 4u);
    EXPECT_EQ(R.EDX, 1u);
    EXPECT_EQ(R.EAX, 0u);
    std::string shown;
    for (int t = 0; t < 2000 && get(mxls::commentary_shown) < 5; t++) {
        int before = get(mxls::commentary_shown);
        tick();
        if (get(mxls::commentary_shown) != before) shown += line()[0];
    }
    EXPECT_EQ(shown, "52345");
}

TEST_F(MessageBar, CommentaryHoldsTheTurnFlowUntilItHasSlidOut) {
    put_text(0x470000, "ONE");
    put_text(0x470040, "TWO");
    queue(0x470000, 0, 50);
    queue(0x470040, 0, 50);
    int second_start = -1;
    for (int t = 0; t < 200; t++) {
        // Zeroed before each tick, so the 50 found afterwards was written by that tick.
        wr32(mxls::settle_ticks, 0);
        tick();
        if (t <= 90) {
            ASSERT_EQ(get(mxls::settle_ticks), 50) << t;
        }
        if (second_start < 0 && get(mxls::commentary_shown) == 2) second_start = t;
    }
    // A time of 50 puts the end 20 ticks later than the 30 of the slide test: hidden at tick 90
    // instead of 70, and the next message starts one tick on.
    EXPECT_EQ(second_start, 91);
}

TEST_F(MessageBar, ComposedTextsAreCentredOnTheirNames) {
    put_text(0x45427E, "PHRASE1: ");
    put_text(0x4542A7, "IS LOST NOW.XX");
    put_text(0x4542D0, " ARE OUT OF THE GAME!!");
    const std::string unit5 = "ALICE" + std::string(11, ' ');
    const std::string unit6 = "ABCDEFGHIJKLMNOP";
    for (u32 k = 0; k < 16; k++) {
        wr8(mxls::UnitNameTable + 16 * 5 + k, (u8)unit5[k]);
        wr8(mxls::UnitNameTable + 16 * 6 + k, (u8)unit6[k]);
    }
    wr32(mxls::UnitRecord + 172 * 5 + mxls::UnitRecord_name_length, 5);
    wr32(mxls::UnitRecord + 172 * 6 + mxls::UnitRecord_name_length, 16);
    put_text(mxls::TeamNameTable + 32, "BLUE");
    wr32(mxls::team_name_width + 8, 20);

    struct Case {
        u32 text, subject;
        std::string want;
    } cases[] = {
        {0x454175, 5, std::string(13, ' ') + "PHRASE1:ALICE" + std::string(14, ' ')},
        {0x45419E, 6, std::string(5, ' ') + unit6 + " IS LOST NOW.XX" + std::string(4, ' ')},
        {0x4541C7, 8, std::string(7, ' ') + "BLUE ARE OUT OF THE GAME!!" + std::string(7, ' ')},
    };
    // PHRASE1: and ALICE take 13 of the 40 columns, and the other 27 split into 13 and 14. In the
    // second case the left margin of 5 is (40 - 16 - 14) / 2, without the joining space, so 4
    // remain on the right.
    for (const Case& c : cases) {
        // Hides the bar again, as the message of the previous case is still sliding in.
        wr32(mxls::message_state, 2);
        queue(c.text, c.subject, 75);
        tick();
        EXPECT_EQ(text(c.text), c.want);
        EXPECT_EQ(line(), c.want);
        EXPECT_EQ(get(mxls::message_ticks), 75);
    }
}

TEST_F(MessageBar, DemoTextsCycleWhileTheBarIsHidden) {
    wr32(mxls::demo_mode, 1);
    wr32(mxls::msg_demo_index, 15);
    for (u32 i = 0; i < 16; i++) {
        put_text(0x470000 + 64 * i, "DEMO" + std::string(1, (char)('A' + i)));
        wr32(mxls::DemoTextTable + 4 * i, 0x470000 + 64 * i);
    }
    tick();
    EXPECT_EQ(line().substr(0, 5), "DEMOP");
    // The index is stored as 16, one past the last entry; the wrap to entry 0 comes with the next
    // message, as the final DEMOA shows.
    EXPECT_EQ(get(mxls::msg_demo_index), 16);
    EXPECT_EQ(get(mxls::message_ticks), 100);
    for (int t = 0; t < 200 && get(mxls::message_state) != 2; t++) tick();
    tick();
    EXPECT_EQ(line().substr(0, 5), "DEMOA");
}

}  // namespace
