// The round intro: the countdown, new landscapes on request, the name
// entry, the start of play with its music and messages, and the centred
// round-start comment.
#include "tests/game/05-main/scene_fixture.h"

using namespace mxls;
using namespace spine;

class RoundIntro : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        prepare_round_setup();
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
    ASSERT_EQ(seeds.size(), 1u);  // one landscape, from a random name
    EXPECT_EQ(rd32(turn_time_left), 548u);  // the turn clock shows the countdown
    EXPECT_EQ(ticks_until_play(), 547);     // tick 548, counting the round's first
    EXPECT_EQ(rd32(turn_time_left), 1500u);
    EXPECT_EQ(rd32(start_delay), 100u);
    EXPECT_EQ(rd32(zoom_state), 2u);
    EXPECT_EQ(rd32(weapon_line_ticks), 350u);
    EXPECT_EQ(get_string(landscape_label, 12), names[0]);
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
        size_t before = seeds.size();
        call_guest(mxls_405b99);
        if (seeds.size() != before) made_at.push_back(t);
    }
    EXPECT_EQ(made_at, (std::vector<size_t>{10, 21, 32}));
}

TEST_F(RoundIntro, NewLandscapeSteps) {
    begin_round();
    put_string(LandscapeName, "99999");
    seeds.clear();
    names.clear();
    std::vector<u32> reuse_at_setup;
    on_round_setup = [&] { reuse_at_setup.push_back(rd32(landscape_reuse_state)); };
    wr32(GameOptions_keep_landscape, 1);
    wr32(landscape_reuse_state, 2);
    wr32(mission_mode, 1);
    key(kRight);
    call_guest(mxls_4040ee);
    // A random name and the round set up from its hash.  The landscape it
    // keeps (an empty map here) cannot be used, so the retry loop makes one
    // more from another random name, which is taken.
    ASSERT_EQ(seeds.size(), 2u);
    EXPECT_EQ(rd32(regen_attempts), 1u);
    EXPECT_NE(names[0], "99999");
    put_string(0x490000, names[0]);
    R.EAX = 0x490000;
    call_guest(mxls_418055);
    EXPECT_EQ(seeds[0], R.EAX);  // the new name's hash
    EXPECT_EQ(get_string(SavedLandscapeName), "99999");
    EXPECT_EQ(get_string(LandscapeNameCopy), names[1]);
    EXPECT_EQ(reuse_at_setup, (std::vector<u32>{2, 0}));  // the arrow left the reuse alone; the failed one ended it
    EXPECT_EQ(rd32(landscape_locked), 1u);       // mission mode: no further landscape
    EXPECT_EQ(rd32(turn_hold), 1u);
    EXPECT_EQ(rd32(round_intro_ticks), 548u);
    call_guest(mxls_4040ee);
    EXPECT_EQ(seeds.size(), 2u);  // no more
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
    wr32(music_volume, 10);
    auto track_of = [](u32 m) { return m == 3 ? 2u : m - 13; };  // the entries' tracks: 2, 3, 4, 5
    for (u32 m : {3u, 16u, 17u, 18u}) wr32(MusicTrackTable + 8 * m, track_of(m));
    for (const Case& c : cases) {
        S::trace.clear();
        wr32(demo_mode, c.demo);
        wr32(long_demo_round, c.long_demo);
        wr32(level_music_track, c.stored_mark);
        wr32(theme, c.theme);
        wr32(round_intro_ticks, 300);
        key(kLeft);
        wr32(fade_source, 0);
        wr32(fade_level, 255);
        wr32(commentary_write_index, 0);
        wr32(commentary_queued, 0);
        tracks_played.clear();
        call_guest(mxls_4040ee);
        // The music entry's track comes up to the full volume (in steps of 8).
        EXPECT_EQ(rd32(music_index), c.want_music);
        EXPECT_EQ(tracks_played, std::vector<u32>{track_of(c.want_music)});
        EXPECT_EQ(cd_volume(), 248u);
        EXPECT_EQ(rd32(level_music_track), 0xFFFFFFFFu);
        EXPECT_EQ(rd32(long_demo_round), 0u);
        EXPECT_EQ(rd32(round_intro_ticks), 0u);
        EXPECT_EQ(rd32(fade_source), UndimmedPalette);  // a cross-fade from level 0 up to it
        EXPECT_EQ(rd32(fade_level), 0u);
        EXPECT_EQ(rd32(fade_target), 255u);
        // The comment and the turn message are queued (the queue keeps no
        // commentary in a demo).
        std::vector<u32> queued;
        for (u32 i = 0; i < rd32(commentary_queued); i++) queued.push_back(rd32(CommentaryQueue + 12 * i));
        EXPECT_EQ(queued, c.demo ? std::vector<u32>{} : (std::vector<u32>{comment_line, turn_message}));
        EXPECT_EQ(rd32(wind_change_due), 1u);
        EXPECT_EQ(rd32(message_state), 1u);
    }
}

TEST_F(RoundIntro, NegativeRoundTimeShowsNoPromptAndResetsTheCountdown) {
    begin_round();
    wr32(round_ticks_left, 0xFFFFFFFF);
    wr32(message_state, 0);
    wr32(message_ticks, 0);
    for (int t = 0; t < 5; t++) call_guest(mxls_4040ee);
    EXPECT_EQ(rd32(message_state), 0u);  // no prompt shown
    EXPECT_EQ(rd32(message_ticks), 0u);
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
