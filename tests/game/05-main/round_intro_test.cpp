// The round intro: the countdown, new landscapes on request, the name
// entry, the start of play with its music and messages, and the centred
// round-start comment.
#include "tests/game/05-main/spine_fixture.h"

using namespace mxls;
using namespace spine;

class RoundIntro : public SpineTest {
protected:
    void SetUp() override {
        SpineTest::SetUp();
        wr32(forced_theme, 0xFFFFFFFF);
        wr32(busy_frame_off, 1);
        wr32(level_music_track, 0xFFFFFFFF);
        wr32(turn_length_ticks, 1500);
        put_string(LandscapeName, "12345");
        for (u32 i = 0; i < 46; i++) {
            wr32(CommentTable + 4 * i, 0x480000 + 64 * i);
            put_string(0x480000 + 64 * i, "comment");
        }
    }
    // A round begins as the logic tick begins it.
    void begin_round() {
        wr32(round_start_request, 1);
        call_guest(mxls_405b99);
    }
    // Logic ticks until play starts; returns how many ran.
    int ticks_until_play(int limit = 2000) {
        for (int t = 1; t <= limit; t++) {
            call_guest(mxls_405b99);
            if (rd32(round_intro_ticks) == 0) return t;
        }
        return -1;
    }
};

TEST_F(RoundIntro, WithNoInputPlayStartsInThe548thTick) {
    begin_round();
    EXPECT_EQ(S::count(0x402E3C), 1u);
    EXPECT_EQ(rd32(turn_time_left), 548u);  // the turn clock shows the countdown
    EXPECT_EQ(ticks_until_play(), 547);     // tick 548, counting the round's first
    EXPECT_EQ(rd32(turn_time_left), 1500u);
    EXPECT_EQ(rd32(start_delay), 100u);
    EXPECT_EQ(rd32(zoom_state), 2u);
    EXPECT_EQ(rd32(weapon_line_ticks), 350u);
    EXPECT_EQ(get_string(landscape_label, 12), "12345");
}

TEST_F(RoundIntro, DemoIntroIs98Ticks) {
    wr32(demo_mode, 1);
    begin_round();
    EXPECT_EQ(ticks_until_play(), 97);
}

TEST_F(RoundIntro, RightButtonHeldMakesALandscapeEvery11Ticks) {
    begin_round();
    std::vector<size_t> made_at;
    for (int t = 1; t <= 40; t++) {
        wr32(mouse_right, 2);  // as the mouse read leaves it each pass
        size_t before = S::count(0x402E3C);
        call_guest(mxls_405b99);
        if (S::count(0x402E3C) != before) made_at.push_back(t);
    }
    EXPECT_EQ(made_at, (std::vector<size_t>{10, 21, 32}));
}

TEST_F(RoundIntro, NewLandscapeSteps) {
    begin_round();
    put_string(LandscapeName, "99999");
    S::actions[0x403137] = [this] { put_string(LandscapeName, "4242"); };
    u32 hash = 0;
    S::actions[0x402E3C] = [&] {
        hash = S::eax_in;
        wr32(landscape_regenerate, 1);  // cannot be used
    };
    wr32(GameOptions_keep_landscape, 1);
    wr32(landscape_reuse_state, 2);
    wr32(mission_mode, 1);
    key(kRight);
    call_guest(mxls_4040ee);
    R.EAX = LandscapeName;
    call_guest(mxls_418055);
    EXPECT_EQ(hash, R.EAX);  // the new name's hash
    EXPECT_EQ(S::count(0x403F98), 1u);  // the retry loop after the unusable one
    EXPECT_EQ(get_string(SavedLandscapeName), "99999");
    EXPECT_EQ(get_string(LandscapeNameCopy), "4242");
    EXPECT_EQ(rd32(landscape_reuse_state), 2u);  // the arrow leaves the reuse alone
    EXPECT_EQ(rd32(landscape_locked), 1u);       // mission mode: no further landscape
    EXPECT_EQ(rd32(turn_hold), 1u);
    EXPECT_EQ(rd32(round_intro_ticks), 548u);
    call_guest(mxls_4040ee);
    EXPECT_EQ(S::count(0x403137), 2u);  // the round's first and this one, no more
}

TEST_F(RoundIntro, RightClickStopsTheLandscapeReuse) {
    begin_round();
    wr32(right_button_holdoff, 0);
    wr32(GameOptions_keep_landscape, 1);
    wr32(landscape_reuse_state, 2);
    wr32(mouse_right, 2);
    call_guest(mxls_4040ee);
    EXPECT_EQ(rd32(landscape_reuse_state), 0u);
}

TEST_F(RoundIntro, SpaceOpensTheNameEntryAndHoldsTheCountdown) {
    begin_round();
    key(kSpace);
    wr32(char_ring_write, 5);  // a character typed before
    wr32(message_state, 2);
    wr32(msg_scroll, 777);
    call_guest(mxls_4040ee);
    EXPECT_EQ(rd32(entry_active), 1u);
    EXPECT_EQ(rd32(text_entry), 1u);
    EXPECT_EQ(rd32(char_ring_write), rd32(char_ring_read));  // nothing typed before is read
    EXPECT_EQ(get_string(LandscapeName, 14), "?             ");
    EXPECT_EQ(rd32(message_state), 0u);  // the entry line slides in
    EXPECT_EQ(rd32(msg_scroll), 0u);
    u32 intro = rd32(round_intro_ticks);
    call_guest(mxls_4040ee);
    EXPECT_EQ(rd32(round_intro_ticks), 549u);
    EXPECT_EQ(rd32(turn_time_left), 549u);
    EXPECT_NE(intro, 0u);

    for (u32 flag : {demo_mode, landscape_locked, menu_active}) {
        wr32(entry_active, 0);
        wr32(flag, 1);
        S::trace.clear();
        call_guest(mxls_4040ee);
        EXPECT_EQ(rd32(entry_active), 0u) << std::hex << flag;
        wr32(flag, 0);
    }
}

TEST_F(RoundIntro, LeftArrowStartsPlayWithMusicFadeAndMessages) {
    struct Case {
        u32 demo, long_demo, stored_mark, theme, want_music;
    };
    const Case cases[] = {{1, 0, 0xFFFFFFFF, 3, 16}, {1, 1, 0xFFFFFFFF, 3, 17}, {0, 0, 4, 3, 18}, {0, 0, 0xFFFFFFFF, 3, 3}};
    for (const Case& c : cases) {
        S::trace.clear();
        wr32(demo_mode, c.demo);
        wr32(long_demo_round, c.long_demo);
        wr32(level_music_track, c.stored_mark);
        wr32(theme, c.theme);
        wr32(round_intro_ticks, 300);
        key(kLeft);
        u32 music = 0, volume = 0;
        wr32(fade_source, 0);
        wr32(fade_level, 255);
        std::vector<u32> queued;
        S::actions[0x400096] = [&] { music = S::eax_in, volume = R.EDX; };
        S::actions[0x40A30C] = [&] { queued.push_back(S::eax_in); };
        call_guest(mxls_4040ee);
        EXPECT_EQ(music, c.want_music);
        EXPECT_EQ(volume, 255u);
        EXPECT_EQ(rd32(level_music_track), 0xFFFFFFFFu);
        EXPECT_EQ(rd32(long_demo_round), 0u);
        EXPECT_EQ(rd32(round_intro_ticks), 0u);
        EXPECT_EQ(rd32(fade_source), UndimmedPalette);  // a cross-fade from level 0 up to it
        EXPECT_EQ(rd32(fade_level), 0u);
        EXPECT_EQ(rd32(fade_target), 255u);
        EXPECT_EQ(queued, (std::vector<u32>{comment_line, turn_message}));
        EXPECT_EQ(rd32(wind_change_due), 1u);
        EXPECT_EQ(rd32(message_state), 1u);
    }
}

TEST_F(RoundIntro, NegativeRoundTimeShowsNoPromptAndResetsTheCountdown) {
    begin_round();
    wr32(round_ticks_left, 0xFFFFFFFF);
    S::trace.clear();
    for (int t = 0; t < 5; t++) call_guest(mxls_4040ee);
    EXPECT_EQ(S::count(0x40A349), 0u);
    EXPECT_EQ(rd32(round_intro_ticks), 548u);
}

TEST_F(RoundIntro, CommentIsCentredAndCut) {
    struct Case {
        std::string text;
        u32 start;
    };
    const Case cases[] = {{"", 0}, {"ab", 19}, {"abc", 18}, {std::string(39, 'x'), 0}, {std::string(40, 'y'), 0}};
    for (u32 i = 0; i < 46; i++) wr32(CommentTable + 4 * i, 0x480000 + 64 * 7);  // whichever is drawn
    for (const Case& c : cases) {
        put_string(0x480000 + 64 * 7, c.text);
        guest_fill(comment_line, '#', 41);
        call_guest(mxls_404080);
        std::string want = std::string(c.start, ' ') + c.text;
        want.resize(40, ' ');
        EXPECT_EQ(get_string(comment_line, 40), want) << c.text.size();
        EXPECT_EQ(rd8(comment_line + 40), '#');
    }
    // A text longer than the line (not among the game's) stays inside it.
    put_string(0x480000 + 64 * 7, std::string(50, 'z'));
    call_guest(mxls_404080);
    EXPECT_EQ(get_string(comment_line, 40), std::string(40, 'z'));
    EXPECT_EQ(rd8(comment_line + 40), '#');
}
