// Stereo pan and the message routines: the pan table, the message line and
// strip, the commentary queue and the two weapon settings, in and out of
// demo mode.
#include "game/11-turns/turns_fixture.h"

using namespace mxls;

using SoundMessagesTest = TurnsTest;

TEST_F(SoundMessagesTest, PanFallsLinearlyAcrossTheView) {
    struct Case {
        i32 x;  // 1/512 pixel
        u32 pan;
    };
    // The view's left edge at pixel 100.
    const u32 left = 100 * 512;
    const Case cases[] = {{(i32)left - 5 * 512, 255}, {(i32)left, 255},           {(i32)left + 1 * 512, 254},
                          {(i32)left + 64 * 512, 204}, {(i32)left + 160 * 512, 127}, {(i32)left + 240 * 512, 63},
                          {(i32)left + 318 * 512, 1},  {(i32)left + 319 * 512, 0},   {(i32)left + 900 * 512, 0}};
    wr32(view_x, 400);
    for (const Case& c : cases) {
        R.EAX = (u32)c.x;
        call_keeping_all_but_eax(mxls_4083b9);
        EXPECT_EQ(R.EAX, c.pan) << c.x;
        place(5, (u32)c.x);
        R.EAX = 5;
        call_keeping_all_but_eax(mxls_408357);
        EXPECT_EQ(R.EAX, c.pan) << c.x;
    }
    // A negative position divides toward zero: -100 is pixel 0, at the
    // left edge of a view at 0; so is a unit out of play.
    wr32(view_x, 0);
    R.EAX = (u32)-100;
    call_guest(mxls_4083b9);
    EXPECT_EQ(R.EAX, 255u);
    R.EAX = 511;
    call_guest(mxls_4083b9);
    EXPECT_EQ(R.EAX, 255u);
}

TEST_F(SoundMessagesTest, CommentaryIsQueuedWithItsTwoValuesAndNothingInDemoMode) {
    R.ECX = 0xC0C0C0C0;
    R.ESI = 0x51515151;
    for (u32 i = 0; i < 4; i++) {
        R.EAX = turn_message;
        R.EDX = i;
        R.EBX = 50 + i;
        call_guest(mxls_40a30c);
        EXPECT_EQ(R.EBX, 4u);
        EXPECT_EQ(R.EDX, (i + 1) & 3);
        EXPECT_EQ(R.EAX, i == 3 ? 1u : 0u);  // the write index wrapped
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
    }
    EXPECT_EQ(queued()[2], (Entry{turn_message, 2, 52}));

    wr32(demo_mode, 1);
    R.EAX = turn_message;
    R.EDX = 7;
    R.EBX = 9;
    call_guest(mxls_40a30c);
    EXPECT_EQ(rd32(commentary_queued), 4u);
    EXPECT_EQ(R.EAX, turn_message);
    EXPECT_EQ(R.EDX, 7u);
    EXPECT_EQ(R.EBX, 9u);
}

TEST_F(SoundMessagesTest, LineSlidesInAndStripShowsAtOnce) {
    put_string(name(0), std::string(40, 'A'));
    R.EAX = name(0);
    call_keeping_all_but_eax(mxls_40a326);
    EXPECT_EQ(rd32(message_state), 0u);  // sliding in
    EXPECT_EQ(rd32(msg_scroll), 0u);
    EXPECT_EQ(rd32(message_ticks), 200u);

    R.EAX = name(0);
    call_keeping_all_but_eax(mxls_40a349);
    EXPECT_EQ(rd32(message_state), 1u);
    EXPECT_EQ(rd32(msg_scroll), 5120u);
    EXPECT_EQ(rd32(message_ticks), 400u);
}

TEST_F(SoundMessagesTest, DemoModeShowsOnlyTheIntroPrompt) {
    wr32(demo_mode, 1);
    wr32(message_ticks, 33);
    for (GuestFn fn : {mxls_40a326, mxls_40a349}) {
        R.EAX = name(0);
        call_guest(fn);
        EXPECT_EQ(rd32(message_state), 2u);
        EXPECT_EQ(rd32(message_ticks), 33u);
    }
    R.EAX = intro_prompt_line;
    call_guest(mxls_40a349);
    EXPECT_EQ(rd32(message_state), 1u);
    EXPECT_EQ(rd32(message_ticks), 400u);
}

TEST_F(SoundMessagesTest, SettingsAreWrittenIntoTheTextStoredAndShown) {
    // On/off: the word at the address given, through BL.
    R.EAX = 1;
    R.EDX = name(1);
    R.EBX = name(1) + 25;
    R.ECX = 0xC0C0C0C0;
    call_guest(mxls_40a3d5);
    EXPECT_EQ(text(name(1) + 25, 12), kOn);
    EXPECT_EQ(R.EBX, ((name(1) + 25) & 0xFFFFFF00u) | '.');
    EXPECT_EQ(R.EDX, 0u);  // demo_mode
    EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    EXPECT_EQ(rd32(toggle_setting), 1u);
    EXPECT_EQ(rd32(message_ticks), 0xFFFFFFFFu);  // stays until replaced
    EXPECT_EQ(rd32(message_state), 1u);
    EXPECT_EQ(rd32(weapon_chosen), 1u);
    EXPECT_EQ(rd8(name(1) + 37), ' ');

    // Fuse: the digit at an offset; 500 ticks or more run past '9'.
    struct Case {
        u32 ticks;
        char digit;
    };
    for (const Case& c : {Case{50, '1'}, Case{250, '5'}, Case{499, '9'}, Case{500, ':'}}) {
        R.EAX = c.ticks;
        R.EDX = name(10);
        R.EBX = 18;
        call_guest(mxls_40a38d);
        EXPECT_EQ((char)rd8(name(10) + 18), c.digit) << c.ticks;
        EXPECT_EQ(R.EBX, 18u);
        EXPECT_EQ(rd32(fuse_setting), c.ticks);
    }

    // Demo mode: the text and the setting change, nothing is shown.
    wr32(demo_mode, 1);
    wr32(message_ticks, 33);
    wr32(message_state, 2);
    wr32(weapon_chosen, 0);
    R.EAX = 0;
    R.EDX = name(1);
    R.EBX = name(1) + 25;
    call_guest(mxls_40a3d5);
    EXPECT_EQ(text(name(1) + 25, 12), kOff);
    EXPECT_EQ(rd32(toggle_setting), 0u);
    EXPECT_EQ(R.EDX, 1u);
    R.EAX = 150;
    R.EDX = name(1);
    R.EBX = 15;
    call_guest(mxls_40a38d);
    EXPECT_EQ((char)rd8(name(1) + 15), '3');
    EXPECT_EQ(rd32(fuse_setting), 150u);
    EXPECT_EQ(rd32(message_ticks), 33u);
    EXPECT_EQ(rd32(message_state), 2u);
    EXPECT_EQ(rd32(weapon_chosen), 1u);
}
