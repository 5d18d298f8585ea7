// A level set up from its picture, parameter text and background pictures,
// read by the game's file routines through the run-time library and the
// emulated DOS.
#include <unistd.h>

#include "level_fixture.h"

using namespace landscape_test;
using namespace level_test;

// Sets up levels from picture files on the emulated drive C: and checks the globals, map, palette
// and units that result. A test writes the picture, and where needed a parameter text and
// background pictures of the same name, then calls set_up_level, which returns -1 when the routine
// came back and the exit status when the program ended. A refused level also returns -1; it shows
// only in landscape_regenerate being 1. The set-up clears stored_landscape and rewrites the
// level's name, so loops that run it repeatedly have to set their inputs again each time.
TEST_F(LevelTest, ParameterNumbersAreClampedAndTheMapPrepared) {
    file("LEVELS\\HILL.PCX", level_pcx(level_pixels()));
    // Traced by position: 9 is held to gravity entry 2, -4 to slide entry 0 and 7 to wind entry 3.
    // The sets 6 and 5 are out of range and become 0 instead of the highest set. The music number
    // 20 ends as track 13, the highest.
    add_file("LEVELS\\HILL.TXT", "9,-4,7,6,5,20");
    // These start as all ones so that the zeros expected below must really have been written.
    wr32(level_music_track, 0xFFFFFFFFu);
    wr32(layer_set_loaded, 0xFFFFFFFFu);
    wr32(loaded_graphics_set, 0xFFFFFFFFu);
    ASSERT_EQ(set_up_level("C:\\LEVELS\\HILL.PCX"), -1);

    EXPECT_EQ(rd32(gravity), 20u) << "gravity entry 2";
    EXPECT_EQ(rd32(slide_factor), 230u) << "slide entry 0";
    EXPECT_EQ(rd32(wind_limit), 20u) << "wind entry 3";
    EXPECT_EQ(rd32(level_layer_set), 0u);
    EXPECT_EQ(rd32(level_graphics_set), 0u);
    EXPECT_EQ(rd32(level_music_track), 13u);
    // The entry holds the track and then its value from TrackIntervalTable, which the fixture
    // fills with 1000 + track.
    EXPECT_EQ(rd32(LevelMusicEntry), 13u);
    EXPECT_EQ(rd32(LevelMusicEntry + 4), 1013u);

    // The test picture has solid pixels in rows 0 to 9 and from row 200 down, so rows 0, 9, 384
    // and 399 show that the set-up emptied them.
    for (u32 y : {0u, 9u, 31u, 384u, 399u})
        for (u32 x : {0u, 500u, 959u}) EXPECT_EQ(px(x, y), 128) << x << "," << y;
    EXPECT_EQ(px(500, 200), 7);
    EXPECT_EQ(surface(500), 200);
    // The picture's palette, but for the game's fixed colours 0-15 and 176-255.
    EXPECT_EQ(get_bytes(ScenePalette + 4 * 100, 4), (std::vector<u8>{0, 44, 45, 46}));
    EXPECT_EQ(get_bytes(ScenePalette + 4, 60), get_bytes(BasePalette + 4, 60));
    EXPECT_EQ(rd32(ScenePalette), 0u) << "colour 0 is black after the scene load";
    EXPECT_EQ(get_bytes(ScenePalette + 4 * 176, 320), get_bytes(BasePalette + 4 * 176, 320));
    EXPECT_EQ(rd32(theme), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(previous_theme), 0xFFFFFFFFu);
    // The scene of kind -1 is loaded: the level's layer and object sets.
    EXPECT_EQ(rd32(layer_set_loaded), 0u);
    EXPECT_EQ(loaded_file(BackgroundLayerFar), scene_file_name(kFarLayerFiles[0]));
    EXPECT_EQ(loaded_file(BackgroundLayerNear), scene_file_name(kNearLayerFiles[0]));
    EXPECT_EQ(rd32(loaded_graphics_set), 0u);
    EXPECT_EQ(loaded_file(WaterFrames), scene_file_name(kObjectSheetFiles[0]));
    EXPECT_EQ(rd32(landscape_regenerate), 0u);
    EXPECT_EQ(rd32(stored_landscape), 0u);
    // Unit coordinates are stored times 512. The unit stands in column 33 on row 200, the first
    // ground row of the test picture.
    EXPECT_EQ((i32)rd32(unit(0) + 0x18), 33 << 9);
    EXPECT_EQ((i32)rd32(unit(0) + 0x1C), 200 << 9);
    // The name is changed in place: the picture's extension gives way to that of the parameter
    // text.
    EXPECT_EQ(get_string(stored_landscape_name), "C:\\LEVELS\\HILL.TXT");
}

TEST_F(LevelTest, ParameterTextCases) {
    struct Case {
        // The text is laid over the default string, whose tail stays when the file is shorter.
        // "2,,2,3,1,5" has 10 bytes against 11, so the last number reads 50; one more comma at the
        // end covers that digit and it reads 5.
        const char* text;  // nullptr: no parameter file
        // The track is the sixth number plus 3, held to 3 to 13: 5 gives 8, 10 gives 13, and -9
        // gives 3.
        u32 gravity, slide, wind, background, graphics, track;
    };
    // Defaults "1,1,1,0,0,0"; tables gravity {61, 40, 20}, slide {230, 248,
    // 200}, wind {0, 5, 10, 20}.
    const Case cases[] = {
        {"0,0,0,0,0,0", 61, 230, 0, 0, 0, 3},
        {nullptr, 40, 248, 5, 0, 0, 3},
        {"2,2,2", 20, 200, 10, 0, 0, 3},             // 5 bytes: ",0,0,0" of the default follow
        {"2,,2,3,1,5,", 20, 230, 10, 3, 1, 8},       // two separators: the second number reads 0
        {"2,,2,3,1,5", 20, 230, 10, 3, 1, 13},       // ... and the default's last "0" follows the "5"
        {"0 1\n2\t5 3 10", 61, 248, 10, 5, 3, 13},
        {"1,1,1,6,4,-9", 40, 248, 5, 0, 0, 3},
        {"1,1,1,-1,-1,99999999999", 40, 248, 5, 0, 0, 3},  // the clamped maximum + 3 wraps below 3
    };
    for (const Case& c : cases) {
        file("L.PCX", level_pcx(level_pixels()));
        // Without this, the case that has no text would read the previous round's file.
        remove_file("L.TXT");
        if (c.text) add_file("L.TXT", c.text);
        // The set-up resets this flag to 0, so each round has to raise it again.
        wr32(stored_landscape, 1);
        ASSERT_EQ(set_up_level("C:\\L.PCX"), -1);
        const std::string what = c.text ? c.text : "(no file)";
        EXPECT_EQ(rd32(gravity), c.gravity) << what;
        EXPECT_EQ(rd32(slide_factor), c.slide) << what;
        EXPECT_EQ(rd32(wind_limit), c.wind) << what;
        EXPECT_EQ(rd32(level_layer_set), c.background) << what;
        EXPECT_EQ(rd32(level_graphics_set), c.graphics) << what;
        EXPECT_EQ(rd32(level_music_track), c.track) << what;
        // The scene load took the sets as read.
        EXPECT_EQ(rd32(layer_set_loaded), c.background) << what;
        EXPECT_EQ(loaded_file(BackgroundLayerFar), scene_file_name(kFarLayerFiles[c.background])) << what;
        EXPECT_EQ(rd32(loaded_graphics_set), c.graphics) << what;
    }
}

TEST_F(LevelTest, OwnBackgroundsRestoreThePaletteAndIgnoreTheFourthNumber) {
    // Far picture colour i is (i, 255 - i, i / 2), near picture colour i is
    // (255 - i, i / 2, i); the level picture's colour 20 is (60, 61, 62).
    std::vector<u8> near_palette;
    for (u32 i = 0; i < 256; i++) near_palette.insert(near_palette.end(), {(u8)(255 - i), (u8)(i / 2), (u8)i});
    file("L.BGF", background_pcx(0, hw::ramp_palette()));
    file("L.BGN", background_pcx(1, near_palette));
    file("L.PCX", level_pcx(level_pixels()));
    // The fourth number asks for layer set 4, but the level's own pictures take precedence and the
    // set becomes 0x8888. The last number, 1, gives track 4.
    add_file("L.TXT", "0,0,0,4,2,1");
    ASSERT_EQ(set_up_level("C:\\L.PCX"), -1);
    EXPECT_EQ(rd32(level_layer_set), 0x8888u);
    EXPECT_EQ(rd32(level_graphics_set), 2u);
    EXPECT_EQ(rd32(level_music_track), 4u);
    EXPECT_EQ(get_string(stored_landscape_name), "C:\\L.TXT");
    // Far pixels are moved up by 16 and near pixels by 128, to match the palette ranges their
    // colours occupy. Far pixel 5 of the top row holds 5 and becomes 21; near pixel 0 holds 1,
    // because of its shift, and becomes 129.
    EXPECT_EQ(rd8(BackgroundLayerFar + 5), 5 + 16);
    EXPECT_EQ(rd8(BackgroundLayerNear), 1 + 128);
    // The scene load kept the level's own layers and loaded its object set.
    EXPECT_EQ(rd32(layer_set_loaded), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(loaded_graphics_set), 2u);
    EXPECT_EQ(loaded_file(WaterFrames), scene_file_name(kObjectSheetFiles[2]));

    // After the level picture's palette, the layers' colours are back in
    // entries 16-31 (far) and 128-175 (near).
    for (u32 i = 0; i < 16; i++)
        EXPECT_EQ(get_bytes(ScenePalette + 4 * (16 + i), 4), (std::vector<u8>{0, (u8)i, (u8)(255 - i), (u8)(i / 2)})) << i;
    for (u32 i = 0; i < 48; i++)
        EXPECT_EQ(get_bytes(ScenePalette + 4 * (128 + i), 4), (std::vector<u8>{0, (u8)(255 - i), (u8)(i / 2), (u8)i}))
            << i;
    // Entry 32 lies just after the far range and entry 127 just before the near range, so these
    // two catch a restore that copies too many colours.
    EXPECT_EQ(get_bytes(ScenePalette + 4 * 32, 4), (std::vector<u8>{0, 96, 97, 98})) << "the level picture's colour";
    EXPECT_EQ(get_bytes(ScenePalette + 4 * 127, 4), (std::vector<u8>{0, 125, 126, 127})) << "the level picture's colour";
    EXPECT_EQ(get_bytes(ScenePalette + 4, 60), get_bytes(BasePalette + 4, 60));
    EXPECT_EQ(rd32(ScenePalette), 0u) << "colour 0 is black after the scene load";
}

TEST_F(LevelTest, RejectedPictures) {
    std::vector<u8> pixels = level_pixels();
    struct Case {
        const char* what;
        std::vector<u8> file;
        bool loaded;  // read into the change log store
    };
    std::vector<u8> other_maker = level_pcx(pixels);
    // Byte 0 of a PCX file is the manufacturer, which is 10 in a valid one.
    other_maker[0] = 11;
    std::vector<u8> oversize = level_pcx(pixels);
    // One byte more than the 65,536 that the change log store can take.
    oversize.resize(65537, 0);
    const Case cases[] = {
        {"wrong manufacturer", other_maker, true},
        {"wrong width", level_pcx(pixels, 320), true},
        {"wrong height", level_pcx(pixels, 960, 199), true},
        {"over 65,536 bytes", oversize, false},
    };
    for (const Case& c : cases) {
        // Every place that a rejected picture might touch gets a marker first, so the checks below
        // can tell untouched from rewritten.
        wr32(previous_theme, 5);
        guest_fill(UndoStore, 0x33, 16);
        // A guard area directly behind the store, to catch a read that runs over its end.
        guest_fill(UndoStore + 65536, 0x5A, 1024);
        guest_fill(ScenePalette, 0x99, 1024);
        file("BAD.PCX", c.file);
        wr32(stored_landscape, 1);
        wr32(loaded_graphics_set, 3);
        wr32(landscape_regenerate, 0);
        guest_fill(LandscapeMap, 44, 16);
        ASSERT_EQ(set_up_level("C:\\BAD.PCX"), -1) << c.what;
        // The picture file is read into the change log store before its header is judged. A bad
        // header therefore leaves the file's first bytes there, while an oversized file is refused
        // before reading and leaves 0x33.
        const std::vector<u8> store_start(c.file.begin(), c.file.begin() + 16);
        EXPECT_EQ(get_bytes(UndoStore, 16), c.loaded ? store_start : std::vector<u8>(16, 0x33)) << c.what;
        EXPECT_EQ(rd32(landscape_regenerate), 1u) << c.what;
        EXPECT_EQ(rd32(stored_landscape), 0u) << c.what;
        // Even a refused level forgets which object and layer sets are loaded.
        EXPECT_EQ(rd32(loaded_graphics_set), 0xFFFFFFFFu) << c.what;
        EXPECT_EQ(rd32(layer_set_loaded), 0xFFFFFFFFu) << c.what;
        EXPECT_EQ(rd8(LandscapeMap), 44) << c.what;
        EXPECT_EQ(get_bytes(ScenePalette, 1024), std::vector<u8>(1024, 0x99)) << c.what;
        EXPECT_EQ(rd8(UndoStore + 65536), 0x5A) << "nothing past the change log store: " << c.what;
        EXPECT_EQ(rd32(previous_theme), 5u) << "no scene is loaded: " << c.what;
    }
}

TEST_F(LevelTest, UnitsWithoutRoomMarkTheLevelUnusable) {
    file("L.PCX", level_pcx(std::vector<u8>(960 * 400, 128)));  // no ground at all
    wr32(GameOptions_keep_landscape, 1);
    // A landscape already being kept must also be given up, so the state has to fall from 2 to 0.
    wr32(landscape_reuse_state, 2);
    wr32(GameOptions_random_placement, 1);
    ASSERT_EQ(set_up_level("C:\\L.PCX"), -1);
    EXPECT_EQ(rd32(landscape_regenerate), 1u);
    EXPECT_EQ(rd32(landscape_reuse_state), 0u);
    EXPECT_EQ(rd32(stored_landscape), 0u);
}

TEST_F(LevelTest, GroundOnlyInTheBottomRowsIsNeverUsed) {
    std::vector<u8> pixels(960 * 400, 128);
    // Rows 384 to 399 are the ones the set-up empties, so this picture ends with no ground at all.
    for (u32 y = 384; y < 400; y++)
        for (u32 x = 0; x < 960; x++) pixels[y * 960 + x] = 7;
    file("L.PCX", level_pcx(pixels));
    wr32(GameOptions_random_placement, 1);
    ASSERT_EQ(set_up_level("C:\\L.PCX"), -1);
    // The height table is filled before those rows are cleared, so it still names row 384 although
    // the finished map is empty there.
    EXPECT_EQ(surface(100), 384) << "taken before the bottom rows were emptied";
    EXPECT_EQ(rd32(landscape_regenerate), 1u);
}

TEST_F(LevelTest, DotDotStaysInsideTheMappedDrive) {
    // A file beside the folder of drive C:, which ".." must not reach.
    const std::string outside = tmp_ / "OUT.PCX";
    ::write_file(outside, hw::as_string(level_pcx(level_pixels())));
    guest_fill(UndoStore, 0x33, 16);
    // The path climbs three levels from a folder only one level deep. The program ends with status
    // 1, where a rejected picture would have come back with -1.
    EXPECT_EQ(set_up_level("C:\\LEVELS\\..\\..\\..\\OUT.PCX"), 1) << "no such file on drive C:";
    EXPECT_EQ(tap_.console, "cannot size C:\\LEVELS\\..\\..\\..\\OUT.PCX\n");
    EXPECT_EQ(get_bytes(UndoStore, 16), std::vector<u8>(16, 0x33)) << "nothing loaded";
    std::filesystem::remove(outside);
    open();  // the program that ended closed its library

    // ".." inside the drive resolves as usual, and the parameter text is
    // found beside the picture.
    file("IN.PCX", level_pcx(level_pixels()));
    add_file("IN.TXT", "2,2,3,0,0,0");
    EXPECT_EQ(set_up_level("C:\\LEVELS\\..\\IN.PCX"), -1);
    EXPECT_EQ(rd32(wind_limit), 20u);
    // The dots stay in the stored name; only the extension is exchanged.
    EXPECT_EQ(get_string(stored_landscape_name), "C:\\LEVELS\\..\\IN.TXT");
}

TEST_F(LevelTest, ImageMagickPictureMatchesPillowIndexes) {
    // Both tools are optional on the host, so the test is skipped without them instead of failing.
    if (access("/usr/bin/convert", X_OK) != 0 || access("/usr/bin/python3", X_OK) != 0)
        GTEST_SKIP() << "ImageMagick or Python missing";
    const std::string pcx = host_of("C:\\IM.PCX");
    const std::string idx = tmp_ / "IM.IDX";
    // A landscape-like picture (with anti-aliased edges: many colours),
    // made and read back by other tools.
    const std::string make =
        "/usr/bin/convert -size 960x400 xc:skyblue -fill sienna -draw 'polygon 0,399 0,250 200,180 420,260 "
        "640,150 959,240 959,399' -fill forestgreen -draw 'circle 300,220 340,250' -fill gray -draw "
        "'rectangle 600,300 800,390' -fill yellow -draw 'line 0,100 959,120' -type Palette '" + pcx + "' 2>/dev/null";
    ASSERT_EQ(system(make.c_str()), 0);
    // Writes the raw palette indexes, one byte per pixel, and fails if the picture was not saved
    // with a palette. Comparing indexes tests the decoder alone, as the set-up replaces some of
    // the palette's colours.
    const std::string read = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('" + pcx +
                             "'); assert im.mode == 'P'; open('" + idx + "', 'wb').write(bytes(im.getdata()))\"";
    ASSERT_EQ(system(read.c_str()), 0);
    const std::string indexes = read_file(idx);
    ASSERT_EQ(indexes.size(), 960u * 400);

    ASSERT_EQ(set_up_level("C:\\IM.PCX"), -1);
    // Only rows 32 to 383 can be compared, since the set-up empties those above and below; the two
    // checks after the loop look at the first emptied row on either side.
    for (u32 y = 32; y < 384; y++)
        for (u32 x = 0; x < 960; x++)
            ASSERT_EQ(px(x, y), (u8)indexes[y * 960 + x]) << x << "," << y;
    EXPECT_EQ(px(0, 31), 128);
    EXPECT_EQ(px(0, 384), 128);
}
