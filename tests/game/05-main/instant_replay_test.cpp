// The instant replay: the recording start, the playback start with its
// restores, fades, frame and firing sound, the reset, and a scripted shot
// played again from its start.
#include "tests/game/05-main/games_fixture.h"
#include "game/17-sound-effects/sample_channels.h"
#include "pc/vga/vga.h"

using namespace mxls;

class InstantReplay : public GamesTest {
protected:
    static constexpr u32 kStateBytes = 6990;

    void SetUp() override {
        GamesTest::SetUp();
        R.ES = R.DS;
        R.ES_base = R.DS_base;
        vga_set_mode(0x13);
        // The frame of the restored world: the spine's stand-ins draw nothing.
        wr32(view_scale, 0x10000);
        wr32(weapon_panel_top, 176);
        wr32(message_state, 2);
        wr32(round_ticks_left, 0xFFFFFFFFu);
        sample_channels::install();  // the firing sound starts a channel
        watch_display_at_full();
    }
    void step(u32 t) {
        wr32(tick, t);
        call_keeping_all_but_eax(mxls_41acc2);
    }
    // What the turn code does when it asks for the playback.
    static void request_playback() {
        wr32(settle_ticks, 50);
        wr32(replay_state, 2);
        wr32(replay_lost_target, rd32(replay_lost_count));
        wr32(replay_lost_count, 0);
        wr32(undo_logging, 0);
    }
    static std::vector<u8> world() { return get_bytes_static(SmallProjectile, kStateBytes); }
    static std::vector<u8> get_bytes_static(u32 a, u32 n) {
        std::vector<u8> v(n);
        for (u32 i = 0; i < n; i++) v[i] = rd8(a + i);
        return v;
    }
};

TEST_F(InstantReplay, RecordingStartsAndItsFirstTickIsRecorded) {
    wr32(replay_state, 1);
    wr32(timer_ticks, 4444);
    wr32(unit(3) + UnitRecord_energy, 77);
    wr32(undo_count, 9);
    step(700);
    EXPECT_EQ(rd32(replay_state), 0u);
    EXPECT_EQ(rd32(replay_recording), 700u);
    EXPECT_EQ(rd32(replay_saved_ticks), 4444u);
    EXPECT_EQ(rd32(undo_logging), 1u);
    EXPECT_EQ(rd32(undo_count), 0u);
    EXPECT_EQ(get_bytes(GameStateSnapshot, kStateBytes), world());
    EXPECT_EQ(rd32(replay_index), 5u);
    EXPECT_EQ(rd32(ReplayLog), 700u);
    step(701);  // nothing changed: nothing more
    EXPECT_EQ(rd32(replay_index), 5u);
}

TEST_F(InstantReplay, PlaybackStartRestoresFadesShowsAFrameAndPlaysTheShotSound) {
    struct Case {
        u32 slot;
        i32 sample;
    };
    std::vector<u32> marker_at_load;      // the replay marker at each of the fades' palette loads
    std::vector<size_t> started_at_load;  // sounds started at each of them
    spine::DisplayWatch::on_load = [&] {
        marker_at_load.push_back(rd32(replay_marker));
        started_at_load.push_back(sample_channels::started().size());
    };
    for (const Case& c : {Case{0, 43}, Case{1, 43}, Case{19, 38}, Case{7, 22}, Case{5, -1}}) {
        S::trace.clear();
        spine::DisplayWatch::load_levels.clear();
        wr32(fade_level, 255);
        wr32(selected_slot, c.slot);
        wr32(current_unit, 6);
        wr32(replay_state, 1);
        wr32(timer_ticks, 1000);
        step(300);
        wr32(unit(6) + UnitRecord_pos_x, 0);  // the world moves on
        wr32(timer_ticks, 1200);
        request_playback();
        sample_channels::clear();
        started_at_load.clear();
        marker_at_load.clear();
        step(400);
        EXPECT_EQ(rd32(replay_state), 3u);
        EXPECT_NE(rd32(replay_marker), 0u);
        EXPECT_EQ(rd32(replay_length), 5u);
        EXPECT_EQ(rd32(replay_recording), 0u);
        EXPECT_EQ(rd32(replay_playing), 1u);
        EXPECT_EQ(rd32(tick), 300u);  // restored with the world
        EXPECT_EQ(rd32(timer_ticks), 302u);
        EXPECT_EQ(rd32(replay_index), 5u);  // the first replayed tick is played at once
        // Fade out, frame, fade in, then the sound: the fade out's DAC loads
        // see the marker as the playback set it (3), the fade in's see it
        // as the frame's replay sign blinked it on (4), so the one frame
        // came between them.  No sound started while they load.
        std::vector<u32> runs;
        for (u32 m : marker_at_load)
            if (runs.empty() || runs.back() != m) runs.push_back(m);
        EXPECT_EQ(runs, (std::vector<u32>{3, 4})) << c.slot;
        EXPECT_EQ(spine::DisplayWatch::fade_ends(), (std::vector<u32>{0, 255})) << c.slot;
        EXPECT_FALSE(started_at_load.empty()) << c.slot;
        EXPECT_TRUE(std::all_of(started_at_load.begin(), started_at_load.end(), [](size_t n) { return n == 0; }))
            << c.slot;
        if (c.sample >= 0)
            EXPECT_EQ(sample_channels::ids(), (std::vector<u32>{(u32)c.sample})) << c.slot;
        else
            EXPECT_TRUE(sample_channels::started().empty()) << c.slot;
        wr32(replay_state, 0);
        wr32(replay_playing, 0);
    }
}

TEST_F(InstantReplay, SampleArgumentsAndFadeLevels) {
    wr32(current_unit, 9);
    // The unit 80 pixels right of the view's left edge: pan 255 x 240 / 320.
    wr32(unit(9) + UnitRecord_pos_x, 240 * 512);
    wr32(view_x, 160 * 4);
    wr32(replay_state, 1);
    step(10);
    request_playback();
    step(20);
    EXPECT_EQ(spine::DisplayWatch::fade_ends(), (std::vector<u32>{0, 255}));  // to black and back
    EXPECT_EQ(rd32(fade_level), 255u);
    // Unit 9 speaks from team 2's bank.
    EXPECT_EQ(sample_channels::started(), (std::vector<sample_channels::Started>{{43, 2, 255, 191}}));
}

TEST_F(InstantReplay, LengthIsCappedAndZeroLengthRestoresNothing) {
    call_guest(mxls_40041d);  // a saved world to restore
    wr32(replay_recording, 50);
    wr32(replay_index, 16500);
    wr32(tick, 90);
    wr32(replay_state, 2);
    step(90);
    EXPECT_EQ(rd32(replay_length), 16000u);

    // A playback request without recording and without a length.
    S::trace.clear();
    spine::DisplayWatch::load_levels.clear();
    wr32(replay_length, 0);
    wr32(replay_playing, 0);
    wr32(replay_state, 2);
    wr32(timer_ticks, 777);
    step(91);
    EXPECT_EQ(rd32(replay_state), 3u);
    EXPECT_EQ(rd32(replay_marker), 3u);
    EXPECT_EQ(rd32(replay_playing), 0u);
    EXPECT_EQ(rd32(timer_ticks), 777u);
    EXPECT_TRUE(spine::DisplayWatch::load_levels.empty());  // no fade
    EXPECT_EQ(rd32(fade_level), 255u);
}

TEST_F(InstantReplay, ResetLeavesTheLengthAndTheMarker) {
    for (u32 a : {replay_state, replay_recording, replay_index, replay_lost_count, replay_armed, undo_count,
                  replay_playing, undo_logging, replay_length, replay_marker})
        wr32(a, 3);
    wr32(undo_store_ptr, UndoStore + 100);
    R.EAX = 0xA0A0A0A0;
    call_keeping_all_but_eax(mxls_419dd7);
    EXPECT_EQ(R.EAX, 0xA0A0A0A0u);
    for (u32 a : {replay_state, replay_recording, replay_index, replay_lost_count, replay_armed, undo_count,
                  replay_playing, undo_logging})
        EXPECT_EQ(rd32(a), 0u) << std::hex << a;
    EXPECT_EQ(rd32(undo_store_ptr), UndoStore);
    EXPECT_EQ(rd32(replay_length), 3u);
    EXPECT_EQ(rd32(replay_marker), 3u);
}

// A scripted game: a new game of two teams, a round, a shot armed with
// Space that digs into the landscape and takes two units out of play, then
// the playback of the shot.
TEST_F(InstantReplay, AScriptedShotPlaysAgainFromItsStart) {
    for (u32 r : {2u, 5u})
        for (u32 k = 0; k < 5; k++) wr32(roster(r) + TeamRosterRecord_in_use + 4 * k, 1);
    wr32(roster_selection, (1u << 2) | (1u << 5));
    wr32(selected_team_count, 2);
    wr32(turn_time_seconds, 30);
    for (u32 r : {2u, 5u}) wr32(start_energy + 4 * r, 100);
    call_guest(mxls_4170df);
    ASSERT_EQ(slots(), (std::vector<i32>{2, 5, -1, -1}));
    for (u32 u = 0; u < 8; u++) wr32(unit(u) + UnitRecord_pos_x, (100 + 50 * u) * 512);
    call_guest(mxls_416d38);
    call_guest(mxls_40147f);  // the labels as the round set-up leaves them
    for (u32 i = 0; i < 960 * 400; i++) wr8(LandscapeMap + i, (u8)(i % 61));
    const auto landscape = get_bytes(LandscapeMap, 960 * 400);
    for (u32 i = 0; i < 64; i++) wr8(0x700000 + i, 0x80);  // the crater image

    // The shot's script: the keys held at each tick of the shot.
    auto script = [](u32 t) -> std::vector<u8> {
        if (t < 5) return {0x39};         // Space: the shot is loaded
        if (t < 9) return {0x4B, 0x03};   // cursor left and 2
        return {};
    };
    // The world's response to the keys of a tick: a crater where the unit
    // stands while Space is held; the unit moves left with cursor left; the
    // units of slot 1 fall off at ticks 8 and 12.
    std::vector<std::vector<u8>> seen;
    auto logic = [&](u32 t) {
        std::vector<u8> keys;
        for (u32 s = 0; s < 256; s++)
            if (rd8(KeySnapshot + s)) keys.push_back((u8)s);
        seen.push_back(keys);
        const u32 u0 = unit(0);
        if (rd8(KeySnapshot + 0x39)) {
            const i32 x = (i32)rd32(u0 + UnitRecord_pos_x) / 512;
            if (rd32(undo_logging)) {  // as the landscape's drawing routines log
                push32(960);
                push32(8);
                R.EAX = 0x700000;
                R.EDX = LandscapeMap + 960 * (20 + t) + (u32)x;
                R.EBX = 8;
                R.ECX = 8;
                call_guest(mxls_41a65c);
            }
            for (u32 r = 0; r < 8; r++) guest_fill(LandscapeMap + 960 * (20 + t + r) + (u32)x, 0x80, 8);
        }
        if (rd8(KeySnapshot + 0x4B)) wr32(u0 + UnitRecord_pos_x, rd32(u0 + UnitRecord_pos_x) - 512);
        if (t == 8 || t == 12) {
            wr32(unit(t == 8 ? 4 : 5) + UnitRecord_pos_x, 0);
            wr32(replay_lost_count, rd32(replay_lost_count) + 1);
        }
    };

    // Arming, as the weapon use does, then the shot's ticks from 1000.
    wr32(replay_lost_count, 0);
    wr32(replay_armed, 1);
    wr32(replay_state, 1);
    call_guest(mxls_41a58e);
    std::vector<u8> world_at_start;
    for (u32 i = 0; i < 20; i++) {
        guest_fill(KeySnapshot, 0, 256);
        for (u8 k : script(i)) wr8(KeySnapshot + k, 1);
        step(1000 + i);
        if (i == 0) world_at_start = world();
        logic(i);
    }
    ASSERT_EQ(rd32(replay_lost_count), 2u);
    ASSERT_EQ(rd32(replay_armed), 1u);
    ASSERT_NE(get_bytes(LandscapeMap, 960 * 400), landscape);
    const auto recorded = seen;

    request_playback();
    seen.clear();
    guest_fill(KeySnapshot, 0, 256);
    wr8(KeySnapshot + 0x50, 1);  // a key pressed meanwhile: the playback owns the game keys
    step(1020);
    EXPECT_EQ(rd32(tick), 1000u);
    EXPECT_EQ(world(), world_at_start);
    EXPECT_EQ(get_bytes(LandscapeMap, 960 * 400), landscape);
    for (u32 i = 0; i < 20; i++) {
        if (i > 0) step(1000 + i);
        logic(i);
    }
    EXPECT_EQ(seen, recorded);
    EXPECT_EQ(rd32(replay_lost_count), rd32(replay_lost_target));
}
