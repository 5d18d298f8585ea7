// Scene loading by scene kind with its layer and object sets, the palette
// dimming of the round start, the music around a scene load and the
// graphics of the start-up.
#include <cstdio>

#include "tests/game/05-main/scene_fixture.h"

using namespace mxls;

namespace {

// Indexed by kind + 1: entry 0 serves kind -1 and entry 14 serves kind 13.
constexpr u32 kSceneCases[15] = {0x400BD1, 0x400BFD, 0x400C18, 0x400C4A, 0x400C7C, 0x400C9A, 0x400CB8, 0x400CD6,
                                 0x400CF4, 0x400D12, 0x400D3A, 0x400D62, 0x400D8A, 0x400DA8, 0x400DD0};
constexpr u32 kLayerCases[6] = {0x400A59, 0x400A77, 0x400A92, 0x400AAD, 0x400AC8, 0x400AE3};
// Layer sets 3 and 4 share a far file, so the buffer alone cannot tell them apart; the checks of
// layer_set_loaded do.
constexpr u32 kFarFiles[6] = {0x450046, 0x450068, 0x45008C, 0x4500AC, 0x4500AC, 0x4500DC};
constexpr u32 kObjectFiles[3] = {0x4500FC, 0x450107, 0x450116};
// Does not occur in the placed file names, so finding it at a buffer's byte 4 means that no file
// has been loaded there since mark_buffers.
constexpr u8 kMarker = 0xEE;

}  // namespace

// Each placed file carries its own name after a four-byte header, so a test learns which file a
// buffer came from by reading the buffer. Marking the buffers first makes a skipped load visible
// too.
class SceneLoading : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        for (u32 i = 0; i < 15; i++) wr32(SceneCaseTable + 4 * i, kSceneCases[i]);
        for (u32 i = 0; i < 6; i++) wr32(LayerSetCaseTable + 4 * i, kLayerCases[i]);
        // Every file the scene table names holds four bytes and its name.
        for (u32 at = 0x450046; at <= 0x4500EC; at += 1) maybe_file(at);
        for (u32 at : {0x450125u, 0x45013Au, 0x45014Du, 0x45015Fu, 0x45016Fu, 0x450181u, 0x450191u, 0x4501A3u,
                       0x4501B3u, 0x4501C7u, 0x4501D9u, 0x4501ECu, 0x4501FDu, 0x450210u, 0x450221u, 0x450232u,
                       0x450241u, 0x450253u, 0x450263u, 0x450277u, 0x450289u, 0x45029Bu, 0x4502ABu, 0x4502BDu,
                       0x4502CDu, 0x4502DFu, 0x4502EFu, 0x450301u, 0x4500FCu, 0x450107u, 0x450116u})
            file_at(at);
        // -1 matches no set number, so a test's first scene load has to read its layers and
        // objects from files.
        wr32(layer_set_loaded, (u32)-1);
        wr32(loaded_graphics_set, (u32)-1);
        wr32(music_volume, 10);
        // Entry 16, eight bytes long: the track number, then its length in ticks. The menu music
        // test expects both values back.
        wr32(MusicTrackTable + 8 * 16, 2);
        wr32(MusicTrackTable + 8 * 16 + 4, 3000);
    }
    // SetUp calls this for every address from 0x450046 to 0x4500EC; only the eleven where a layer
    // file's name starts get a file.
    void maybe_file(u32 at) {
        static const std::vector<u32> layers = {0x450046, 0x450057, 0x450068, 0x45007A, 0x45008C, 0x45009C,
                                                0x4500AC, 0x4500BC, 0x4500CC, 0x4500DC, 0x4500EC};
        if (std::count(layers.begin(), layers.end(), at)) file_at(at);
    }
    // The file a buffer was last loaded from ("" when none).
    std::string loaded(u32 buffer) { return rd8(buffer + 4) == kMarker ? "" : get_string(buffer + 4, 10); }
    // Sixteen bytes cover the four-byte header and the ten-character name that loaded() reads.
    void mark_buffers() {
        for (u32 b : {ScenePalette, SceneSheet, BackgroundLayerFar, BackgroundLayerNear, WaterFrames})
            guest_fill(b, kMarker, 16);
    }
    void load_scene(i32 kind) {
        wr32(theme, (u32)kind);
        call_keeping(mxls_400b94, true, true, true, false, true, false);
    }
};

TEST_F(SceneLoading, EachKindLoadsItsPaletteTextureAndSets) {
    struct Case {
        i32 kind;
        u32 palette, texture, layers, objects;
    };
    const Case cases[] = {
        {-1, 0x450125, 0x45013A, 0, 0}, {1, 0x45016F, 0x450181, 1, 1}, {2, 0x450191, 0x4501A3, 2, 2},
        {9, 0x450289, 0x45029B, 5, 0},  {10, 0x4502AB, 0x4502BD, 4, 0}, {12, 0x4502EF, 0x450301, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // 7 is none of the expected set numbers, so both sets load afresh for each case. Without
        // this, kinds 9, 10 and 12, which share object set 0, would find it already in memory.
        wr32(layer_set_loaded, 7);
        wr32(loaded_graphics_set, 7);
        mark_buffers();
        load_scene(c.kind);
        EXPECT_EQ(rd32(previous_theme), (u32)c.kind);
        EXPECT_EQ(loaded(ScenePalette), data_file_name(c.palette));
        // The file starts with "HDR:", so a zero here was written by the loader and did not come
        // from the file.
        EXPECT_EQ(rd32(ScenePalette), 0u);  // colour 0 is black
        EXPECT_EQ(loaded(SceneSheet), data_file_name(c.texture));
        EXPECT_EQ(loaded(BackgroundLayerFar), data_file_name(kFarFiles[c.layers]));
        EXPECT_EQ(loaded(WaterFrames), data_file_name(kObjectFiles[c.objects]));
        EXPECT_EQ(rd32(layer_set_loaded), c.layers);
        EXPECT_EQ(rd32(loaded_graphics_set), c.objects);
        EXPECT_EQ(rd32(tick_stack_depth), 0u);
    }
}

TEST_F(SceneLoading, SetsInMemoryAreNotLoadedAgain) {
    load_scene(3);
    // Wipes what the first load left: the second must bring back the palette and texture, while
    // the layers and objects stay marked.
    mark_buffers();
    load_scene(3);
    EXPECT_EQ(loaded(ScenePalette), data_file_name(0x4501B3));
    EXPECT_EQ(loaded(SceneSheet), data_file_name(0x4501C7));
    EXPECT_EQ(loaded(BackgroundLayerFar), "");
    EXPECT_EQ(loaded(BackgroundLayerNear), "");
    EXPECT_EQ(loaded(WaterFrames), "");
    // A set beyond the files is recorded without a load.
    R.EAX = 9;
    // Only layer sets 0-5 and object sets 0-2 have files; 9 here and 3 below lie just outside or
    // beyond them.
    call_guest(mxls_400a38);
    R.EAX = 3;
    call_guest(mxls_400b0a);
    EXPECT_EQ(rd32(layer_set_loaded), 9u);
    EXPECT_EQ(rd32(loaded_graphics_set), 3u);
    EXPECT_EQ(loaded(BackgroundLayerFar), "");
    EXPECT_EQ(loaded(WaterFrames), "");
}

TEST_F(SceneLoading, LevelCaseTakesTheLevelsSets) {
    // Kind 13 reaches the last entry: the sets a level from files asks for.
    wr32(level_layer_set, 0x8888);
    // The object set recorded so far is -1 from SetUp, so asking for 2 causes a real load.
    wr32(level_graphics_set, 2);
    wr32(layer_set_loaded, 4);
    mark_buffers();
    load_scene(13);
    EXPECT_EQ(loaded(ScenePalette), "");
    EXPECT_EQ(loaded(BackgroundLayerFar), "");
    // With 0x8888 the layer set is not even recorded: the 4 stays, unlike the 9 passed directly in
    // the test above.
    EXPECT_EQ(rd32(layer_set_loaded), 4u);
    EXPECT_EQ(loaded(WaterFrames), data_file_name(0x450116));

    wr32(level_layer_set, 1);
    load_scene(13);
    EXPECT_EQ(loaded(BackgroundLayerFar), data_file_name(0x450068));
    EXPECT_EQ(rd32(layer_set_loaded), 1u);
}

TEST_F(SceneLoading, KindsOutsideTheTableLoadNothingButBlackAndMusic) {
    // As kind + 1 these give 15, one past the last entry, and -1, just before the first.
    for (i32 kind : {14, -2}) {
        SCOPED_TRACE(kind);
        mark_buffers();
        S::trace.clear();
        play_track(2, 120);
        load_scene(kind);
        EXPECT_EQ(rd32(ScenePalette), 0u);
        EXPECT_EQ(loaded(SceneSheet), "");
        EXPECT_EQ(loaded(BackgroundLayerFar), "");
        // Faded out, paused, resumed, faded back to the volume it had.
        EXPECT_EQ(cd_log, std::string(15, 'v') + "hr" + std::string(15, 'v'));
        EXPECT_EQ(rd32(cd_paused), 0u);
        EXPECT_EQ(rd32(cd_playing), 1u);
        // The fade moves in steps of 8: 120 / 8 = 15 steps down, the first to 112, and 15 back up
        // to 120.
        EXPECT_EQ(volumes_set.back(), 120u);
        EXPECT_EQ(volumes_set.front(), 112u);
        EXPECT_EQ(cd_volume(), 120u);
    }
}

TEST_F(SceneLoading, AfterTheOpeningFilmTheMenuMusicStarts) {
    // This flag makes the load start the menu's track instead of resuming the paused one; the load
    // clears it, so that happens once.
    wr32(opening_film_shown, 1);
    wr32(music_volume, 6);
    R.EAX = 9;
    call_guest(mxls_42c2a4);  // the opening film's music, paused by the film
    call_guest(mxls_42c3ad);
    set_cd_volume(0);
    load_scene(0);
    EXPECT_EQ(rd32(opening_film_shown), 0u);
    // Not resumed: stopped, the menu's track from its start, faded up.
    EXPECT_EQ(cd_log, "spr" + std::string(19, 'v'));
    EXPECT_EQ(tracks_played, std::vector<u32>{2});
    EXPECT_EQ(rd32(cd_paused), 0u);  // the menu's track plays
    EXPECT_EQ(rd32(music_index), 16u);
    EXPECT_EQ(rd32(music_countdown), 3000u);
    // From 0, 19 steps reach 152, and a twentieth would pass 153. That is why the log ends in 19
    // volume changes.
    EXPECT_EQ(cd_volume(), 152u);  // 6 x 255 / 10 = 153, in steps of 8
    EXPECT_EQ(rd32(tick_stack_depth), 0u);
}

TEST_F(SceneLoading, RoundStartDimsTheFirst176Colours) {
    std::string palette(1024, '\0');
    // Byte 0 of each entry is 9, not 0, so the test can see whether the dimming clears it.
    for (u32 i = 0; i < 1024; i++) palette[i] = (char)(i % 4 == 0 ? 9 : (i * 5) & 0xFF);
    palette[4 * 10 + 1] = (char)255;
    add_file(data_file_name(0x450125), palette);
    // Set only in this test; the other scene loads here leave it alone and get their palettes
    // undimmed.
    wr32(round_intro_ticks, 30);
    load_scene(-1);
    // 175 and 176 stand on either side of the limit between dimmed and untouched colours.
    for (u32 e : {1u, 10u, 100u, 175u, 176u, 255u}) {
        SCOPED_TRACE(e);
        for (u32 c = 0; c < 4; c++) {
            const u8 v = (u8)palette[4 * e + c];
            EXPECT_EQ(rd8(UndimmedPalette + 4 * e + c), v);
            // A dimmed entry keeps three quarters of bytes 1-3, rounded down, and its byte 0
            // becomes 0 (scaling the 9 would give 6). From entry 176 on, byte 0 keeps its 9.
            const u8 want = e >= 176 ? v : c == 0 ? 0 : (u8)(v * 192 / 256);
            EXPECT_EQ(rd8(ScenePalette + 4 * e + c), want) << c;
        }
    }
    // Entry 10, byte 1: 255 * 192 / 256 = 191.25, cut to 191. The product needs more than eight
    // bits.
    EXPECT_EQ(rd8(ScenePalette + 41), 191);
    EXPECT_EQ(rd32(UndimmedPalette), 0u);  // colour 0 was blacked before the copy
}

TEST_F(SceneLoading, ReplacesEvery128ByZero) {
    const u32 buf = 0x700000;
    guest_fill(buf, 128, 40);
    // The neighbours of 128 must survive, which shows that the match is exact and not a threshold.
    wr8(buf + 3, 127);
    wr8(buf + 4, 129);
    R.EAX = buf;
    // One less than the 40 bytes filled, so the last 128 guards the end of the range.
    R.EDX = 39;
    call_keeping(mxls_400e85, true, true, false, false, false, false);
    for (u32 i = 0; i < 39; i++) EXPECT_EQ(rd8(buf + i), i == 3 ? 127 : i == 4 ? 129 : 0) << i;
    EXPECT_EQ(rd8(buf + 39), 128);  // beyond the count
    // A count of 0 or -1 must change nothing; the byte at buf + 39 is still 128, so even one step
    // would show.
    for (u32 n : {0u, 0xFFFFFFFFu}) {
        R.EAX = buf + 39;
        R.EDX = n;
        call_guest(mxls_400e85);
        EXPECT_EQ(rd8(buf + 39), 128);
    }
}

TEST_F(SceneLoading, StartUpLoadsItsFifteenFilesThenTheSetup) {
    place_startup_files();
    // Differs from the default of 7, so the value noted at the setup load shows whether the
    // defaults were already in place.
    wr32(sample_rate_index, 2);
    u32 rate_at_setup = 0;
    setup_file_at_each_load([&](std::vector<u8>&) { rate_at_setup = rd32(sample_rate_index); });
    call_keeping(mxls_400ea5, true, true, true, true, false, false);
    for (auto [at, buffer] : kStartupFiles) EXPECT_EQ(loaded(buffer), data_file_name(at)) << std::hex << buffer;
    EXPECT_EQ(rd32(ScenePalette), 0u);
    // The file named at 0x45016F ends up in two buffers: BasePalette, checked in the loop, and
    // ScenePalette, where colour 0 is blacked.
    EXPECT_EQ(get_string(ScenePalette + 4), data_file_name(0x45016F));
    EXPECT_EQ(rd32(GameOptions_start_objects), 8u);
    EXPECT_EQ(rd32(auto_camera), 1u);
    EXPECT_EQ(rate_at_setup, 7u);  // the defaults stand before the setup file is read
    // Although the start-up fills the layer and water buffers, it records no set as loaded, so the
    // next scene load reads its own sets.
    EXPECT_EQ(rd32(layer_set_loaded), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(loaded_graphics_set), 0xFFFFFFFFu);
}
