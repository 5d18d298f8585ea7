// CD music fades and entries, the screen repaint, and the film interlude
// with its film cycle, up to a child program run through DOS.
#include "pc/dos/dos.h"
#include "pc/sb/sb.h"
#include "pc/vga/vga.h"
#include "tests/game/05-main/scene_fixture.h"

using namespace mxls;

namespace {

constexpr u32 kStrings = 0x700000;

std::vector<u32> steps(i32 from, i32 to, i32 step) {
    std::vector<u32> v;
    for (i32 x = from; x != to + step; x += step) v.push_back((u32)x);
    return v;
}

// The Sound Blaster's output runs.
bool sound_on() { return g_sb.running && !g_sb.paused; }

// What the child program saw: its command tail, the screen, the sound's
// output and the CD requests that had gone out.
std::string child_tail, child_cd_log;
u8 child_screen = 0xFF;
bool child_ran = false, child_heard_sound = true;
void child_entry() {
    child_ran = true;
    child_tail.clear();
    for (u32 i = 0; i < rd8(0x2080); i++) child_tail.push_back((char)rd8(0x2081 + i));
    child_screen = vga_read8(0xA0000 + 100);
    child_heard_sound = sound_on();
    child_cd_log = SpineTest::cd_log;
    rt_exit_process(0);
}

}  // namespace

class MusicTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        put_entry(3, 7, 500);
        put_entry(4, 0, 900);
        put_entry(16, 2, 3000);
        wr32(music_volume, 10);
        watch_display();
    }
    static void put_entry(u32 i, u32 track, u32 replay) {
        wr32(MusicTrackTable + 8 * i, track);
        wr32(MusicTrackTable + 8 * i + 4, replay);
    }
    void fade(u32 from, u32 to) {
        R.EAX = from;
        R.EDX = to;
        call_keeping(mxls_400010, true, true, false, true, true, true);
    }
    // The sound stopped and started again at 11025 Hz.
    void restart_sound() {
        call_guest(mxls_42b093);
        R.EAX = 11025;
        call_guest(mxls_42b7f1);
    }
};

TEST_F(MusicTest, FadesInStepsOfEightOnePerRetrace) {
    struct Case {
        u32 from, to;
        std::vector<u32> set;
        u32 edx;
    };
    const Case cases[] = {
        {200, 0, steps(192, 0, -8), 0},  // the start value is not set again
        {0, 255, steps(8, 248, 8), 248},  // ends at the target without its low bits
        {5, 3, {}, 0},                    // same after rounding: nothing is set
        {5, 0, {}, 0},
        {5, 5, {}, 5},                    // equal: not even the clock is held
    };
    // Each volume set after a retrace of its own.
    std::vector<u32> retraces_at_set;
    on_cd_request = [&] {
        if (volumes_set.size() > retraces_at_set.size()) retraces_at_set.push_back(spine::DisplayWatch::retraces);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        set_cd_volume(c.from);
        S::trace.clear();
        retraces_at_set.clear();
        spine::DisplayWatch::retraces = 0;
        fade(c.from, c.to);
        EXPECT_EQ(volumes_set, c.set);
        EXPECT_EQ(spine::DisplayWatch::retraces, c.set.size());
        for (size_t k = 0; k < retraces_at_set.size(); k++) EXPECT_EQ(retraces_at_set[k], k + 1) << k;
        EXPECT_EQ(R.EDX, c.edx);
        EXPECT_EQ(rd32(tick_stack_depth), 0u);
    }
    EXPECT_EQ(steps(8, 248, 8).size(), 31u);
}

TEST_F(MusicTest, ChangingTheEntryFadesOutPlaysAndFadesUpToTheScaledVolume) {
    wr32(music_index, 1);
    set_cd_volume(100);
    wr32(music_volume, 5);
    R.EAX = 3;
    R.EDX = 255;
    call_keeping(mxls_400096, true, true, false, true, true, true);
    // 100 down to 0, stop, track 7, then up to 255 x 5 / 10 = 127 -> 120.
    std::vector<u32> want = steps(88, 0, -8);  // from 96, not set again
    for (u32 v : steps(8, 120, 8)) want.push_back(v);
    EXPECT_EQ(volumes_set, want);
    EXPECT_EQ(tracks_played, std::vector<u32>{7});
    EXPECT_EQ(cd_log, std::string(12, 'v') + "spr" + std::string(15, 'v'));  // faded out, stopped, played, faded up
    EXPECT_EQ(cd_volume(), 120u);
    EXPECT_EQ(rd32(cd_playing), 1u);
    EXPECT_EQ(rd32(music_index), 3u);
    EXPECT_EQ(rd32(music_countdown), 500u);
    EXPECT_EQ(rd32(tick_stack_depth), 0u);
}

TEST_F(MusicTest, CurrentEntryAndSilentEntry) {
    // The entry already playing: nothing at all.
    wr32(music_index, 3);
    wr32(music_countdown, 20);
    set_cd_volume(100);
    R.EAX = 3;
    R.EDX = 255;
    call_guest(mxls_400096);
    EXPECT_TRUE(S::trace.empty());
    EXPECT_EQ(cd_requests, 0u);

    // Its replay time ran out: it starts again with a fade.
    wr32(music_countdown, 0);
    R.EAX = 3;
    R.EDX = 255;
    call_guest(mxls_400096);
    EXPECT_EQ(tracks_played, std::vector<u32>{7});
    EXPECT_EQ(cd_volume(), 248u);

    // An entry without a track stops the CD without a fade and leaves the
    // countdown.
    S::trace.clear();
    forget_cd_requests();
    R.EAX = 4;
    R.EDX = 255;
    call_guest(mxls_400096);
    EXPECT_TRUE(S::trace.empty());  // no retrace waited for: no fade
    EXPECT_EQ(cd_log, "s");
    EXPECT_EQ(rd32(cd_playing), 0u);
    EXPECT_EQ(rd32(music_index), 4u);
    EXPECT_EQ(rd32(music_countdown), 500u);
    EXPECT_EQ(rd32(tick_stack_depth), 0u);
}

TEST_F(MusicTest, RestartPlaysTheCurrentEntryAgainAtTheSameVolume) {
    wr32(music_index, 3);
    wr32(music_countdown, 0);
    set_cd_volume(80);
    call_keeping_all_but_eax(mxls_400065);
    EXPECT_TRUE(S::trace.empty());
    EXPECT_EQ(cd_log, "spr");  // stopped, then the track from its start
    EXPECT_EQ(tracks_played, std::vector<u32>{7});
    EXPECT_EQ(cd_volume(), 80u);
    EXPECT_EQ(rd32(music_countdown), 500u);
    EXPECT_EQ(rd32(tick_stack_depth), 0u);
}

TEST_F(MusicTest, RepaintCopiesTheBackBufferToTheScreen) {
    vga_set_mode(0x13);
    for (u32 i = 0; i < 64000; i++) wr8(BackBuffer + i, (u8)(i * 7 + 1));
    wr32(display_mode, 0);
    R.EDX = 0x1234;
    call_guest(mxls_400123);
    EXPECT_EQ(R.EDX, 0x1234u);
    for (u32 i : {0u, 321u, 63999u}) EXPECT_EQ(rd8(0xA0000 + i), (u8)(i * 7 + 1)) << i;

    // Mode X: the same picture on all four pages.  Pixel (5, 2) lies in
    // plane 1 at byte 2 x 80 + 1 of each page.
    call_guest(mxls_40691b);
    wr32(display_mode, 1);
    call_guest(mxls_400123);
    for (u32 page = 0; page < 4; page++) EXPECT_EQ(vga_plane(1, page * 0x4000 + 161), (u8)(645 * 7 + 1)) << page;
}

// The film interlude, with the game's strings in place and its handlers
// installed as the main routine leaves them: a track on the CD and the
// sound running on a Sound Blaster (the banks loaded already).
class InterludeTest : public MusicTest {
protected:
    void SetUp() override {
        MusicTest::SetUp();
        vga_set_mode(0x13);
        wr32(view_scale, 0x20000);
        put_string(film_path_format, "%s\\FMV\\%s.AVI");
        put_string(player_path_format, "-p%s");
        put_string(player_modex_switch, "/modex");
        put_string(player_option_b, "-q");
        put_string(player_option_a, "-s");
        put_string(player_program, "PLAY");  // in the current folder
        put_string(opening_film_name, "INTRO");
        put_string(kStrings, "D:");
        wr32(data_path, kStrings);
        for (u32 i = 0; i < 12; i++) {
            put_string(kStrings + 16 * (i + 1), "FILM" + std::to_string(i));
            wr32(film_table + 4 * i, kStrings + 16 * (i + 1));
        }
        wr32(sample_rate_index, 3);
        call_guest(mxls_40628d);
        call_guest(mxls_406485);
        // The picture at full: the film's fades go to black and back.
        wr32(fade_level, 255);
        child_ran = false;
        child_heard_sound = true;
        child_cd_log.clear();
        child_tail.clear();

        R.EAX = 2;
        call_guest(mxls_42c2a4);
        sb_init();
        add_function(0x42A900, mxls_42a900);  // the card's interrupt handler
        put_string(0x1000, "BLASTER=A220 I7 D1 T3");
        wr8(0x1000 + 22, 0);
        put_string(blaster_variable, "BLASTER");
        put_string(dma_alloc_message, "no DMA memory\n");
        put_string(dma_free_message, "DMA memory not freed\n");
        wr32(sb_version_limit, 0x400);
        wr32(sound_initialised, 1);
        R.EAX = 11025;
        call_guest(mxls_42b7f1);
        ASSERT_EQ(R.EAX, 1u);
        ASSERT_TRUE(sound_on());
        sound_at_cd.clear();
        // Time passes while the game is off the machine.
        on_cd_request = [] {
            sound_at_cd.push_back(sound_on());
            wr32(timer_ticks, rd32(timer_ticks) + 37);
        };
    }
    void TearDown() override {
        call_guest(mxls_42b093);
        call_guest(mxls_4064ee);
        call_guest(mxls_40630c);
        MusicTest::TearDown();
    }
    // The film player in D:\FMV, the current folder.
    void player() {
        write_file("D:\\FMV\\PLAY.EXE", small_image().build());
        add_module("D:\\FMV\\PLAY.EXE", child_entry);
        put_string(kStrings + 0x200, "D:\\FMV");
        R.EAX = 0x0E00;
        R.EDX = 3;
        dos_int21();
        R.EAX = 0x3B00;
        R.EDX = kStrings + 0x200;
        dos_int21();
    }
    static inline std::vector<bool> sound_at_cd;  // the sound's output at each CD request
};

TEST_F(InterludeTest, RunsThePlayerWithTheGameOffTheMachineAndPutsItBack) {
    player();
    for (u32 modex : {0u, 1u}) {
        SCOPED_TRACE(modex);
        wr32(display_mode, modex);
        if (modex) {  // the sound and the CD as the first film left them, back as before it
            restart_sound();
            call_guest(mxls_42c3d9);
        }
        set_cd_volume(160);
        sound_at_cd.clear();
        guest_fill(BackBuffer, 0x77, 64000);
        for (u32 i = 0; i < 320; i++) wr8(0xA0000 + 100 + i, 0x55);
        wr32(opening_film_shown, 1);
        tap_.calls.clear();
        S::trace.clear();
        spine::DisplayWatch::load_levels.clear();

        wr32(timer_ticks, 5000);
        LogCapture log(2);
        R.EAX = kStrings + 16 * 4;  // FILM3
        R.EDX = 1;
        call_keeping(mxls_40017c, true, true, false, true, true, true);

        ASSERT_TRUE(child_ran) << log.text();
        EXPECT_EQ(child_tail, modex ? " -pD: -s -q /modex D:\\FMV\\FILM3.AVI" : " -pD: -s -q D:\\FMV\\FILM3.AVI");
        EXPECT_EQ(child_screen, 0);  // the player starts on the cleared screen
        // Keyboard, timer and sound handlers off in this order, back in the
        // same order.
        std::vector<u32> vectors;
        for (const auto& c : tap_.of(0x21, 0x25)) vectors.push_back(lo8(c.eax));
        EXPECT_EQ(vectors, (std::vector<u32>{9, 8, 15, 8, 9, 15}));
        // Sound off before the CD fades and pauses (both before the film),
        // on again after the film at the rate of the setting.
        EXPECT_EQ(child_cd_log, std::string(20, 'v') + "h");
        EXPECT_EQ(cd_log, child_cd_log);
        ASSERT_FALSE(sound_at_cd.empty());
        EXPECT_EQ(std::count(sound_at_cd.begin(), sound_at_cd.end(), true), 0);
        EXPECT_FALSE(child_heard_sound);
        EXPECT_TRUE(sound_on());
        EXPECT_EQ(rd32(sb_output_rate), 8000u);
        EXPECT_EQ(rd32(cd_paused), 1u);
        EXPECT_EQ(cd_volume(), 0u);
        EXPECT_EQ(spine::DisplayWatch::fade_ends(), (std::vector<u32>{0, 255}));
        // The clock is back where it was; the repaint flags are off again.
        EXPECT_EQ(rd32(timer_ticks), 5000u);
        EXPECT_EQ(rd32(film_saved_clock), 5000u);
        EXPECT_EQ(rd32(fade_colour_count), 176u);
        EXPECT_EQ(rd32(menu_active), 0u);
        EXPECT_EQ(rd32(round_intro_ticks), 0u);
        EXPECT_EQ(rd32(action_taken), 0u);
        EXPECT_EQ(rd32(tick_stack_depth), 0u);
        // After the opening film the playfield rows are blank on the screen.
        for (u32 i : {0u, 50559u}) EXPECT_EQ(rd8(BackBuffer + i), 0) << i;
        if (!modex) {
            EXPECT_EQ(rd8(0xA0000 + 100), 0);
        }
    }
}

TEST_F(InterludeTest, WithoutThePlayerTheGameComesBackAllTheSame) {
    wr32(timer_ticks, 42);
    R.EAX = kStrings + 16;
    R.EDX = 0;
    call_guest(mxls_40017c);
    EXPECT_FALSE(child_ran);
    EXPECT_EQ(spine::DisplayWatch::fade_ends(), std::vector<u32>{0});  // no fade-in asked
    EXPECT_EQ(rd32(fade_level), 0u);
    EXPECT_TRUE(sound_on());  // the sound is back, at the setting's rate
    EXPECT_EQ(rd32(sb_output_rate), 8000u);
    EXPECT_EQ(rd32(timer_ticks), 42u);
    EXPECT_EQ(rd32(tick_stack_depth), 0u);
}

TEST_F(InterludeTest, PendingFilmFollowsTheCycle) {
    struct Case {
        u32 demo, films, pending, index, next;
        bool shown;
    };
    const Case cases[] = {
        {0, 1, 1, 8, 1, true},   // 9 mod 9 = 0 is replaced by 1 in play
        {1, 1, 1, 11, 0, true},  // the demo cycles through 0 to 11
        {0, 1, 1, 3, 4, true},
        {0, 0, 1, 3, 3, false},  // films off: the pending film is dropped
        {0, 1, 0, 3, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        S::trace.clear();
        restart_sound();  // the sound at another rate than the setting's
        wr32(demo_mode, c.demo);
        wr32(films_on, c.films);
        wr32(film_pending, c.pending);
        wr32(film_index, c.index);
        R.EAX = 0x99;
        R.EDI = 0xD1D1D1D1;
        call_keeping(mxls_4003a0, true, true, true, true, true, true);
        EXPECT_EQ(R.EAX, 0u);
        EXPECT_EQ(rd32(film_index), c.next);
        EXPECT_EQ(rd32(film_pending), 0u);
        EXPECT_EQ(rd32(sb_output_rate), c.shown ? 8000u : 11111u);  // restarted by a film
        EXPECT_TRUE(sound_on());
    }
}

TEST_F(InterludeTest, OpeningFilmFadesInAndSeedsTheCycle) {
    player();
    wr32(display_mode, 1);
    wr32(RandomGenerator_seed, 1234567);
    call_keeping(mxls_400356, true, true, true, false, false, false);
    EXPECT_TRUE(child_ran);
    EXPECT_NE(child_tail.find("D:\\FMV\\INTRO.AVI"), std::string::npos);
    EXPECT_EQ(rd32(display_ready), 1u);
    EXPECT_EQ(rd32(opening_film_shown), 1u);
    EXPECT_EQ(spine::DisplayWatch::fade_ends(), (std::vector<u32>{0, 255}));
    EXPECT_EQ(rd32(film_index), 7u);
}
