// The generation driver: seed to theme, map, scenery, bridge, placement and
// wind; refused and kept landscapes; the level physics tables.  The scene
// loader the driver calls is the game's own: it reads the theme's scene
// files from drive C: of the hardware layer's running program.
#include "game/04-hardware/hardware_fixture.h"
#include "landscape_fixture.h"

using namespace landscape_test;

// Runs the landscape driver mxls_419a13 from chosen seeds over planted game data and checks what
// it leaves in guest memory. SetUp puts the options into a known state, and a test then changes
// single globals before it calls generate, which also checks that the driver gives six registers
// back unchanged. theme_of and after_four replay the driver's first four random draws on a
// separate Lcg, so the expected theme and generator state come from the seed and not from the run
// under test. The last test calls the two physics routines directly, without the driver.
class GeneratorTest : public LandscapeFixture<HardwareTest> {
protected:
    void SetUp() override {
        LandscapeFixture<HardwareTest>::SetUp();
        place_game_data();
        place_scene_files();
        // Only the scene load brings the scene picture.
        guest_fill(SceneSheet, 0, 320 * 200);
        wr32(team_count, 2);
        // All ones means that no theme is forced, so whatever theme the seed draws is accepted.
        wr32(forced_theme, 0xFFFFFFFFu);
        // Wind level 2 gives the limit of 10 that the first test expects.
        wr32(GameOptions_wind_level, 2);
        wr32(kSecondSeed, 0x4321);
    }
    // Each register gets its own marker, so a swapped or clobbered one shows up. EAX carries the
    // seed in and is not checked afterwards.
    void generate(u32 seed) {
        R.EAX = seed;
        R.EBX = 0xB1;
        R.ECX = 0xC1;
        R.EDX = 0xD1;
        R.ESI = 0x51;
        R.EDI = 0xD5;
        R.EBP = 0xB5;
        run(mxls_419a13);
        EXPECT_EQ(R.EBX, 0xB1u);
        EXPECT_EQ(R.ECX, 0xC1u);
        EXPECT_EQ(R.EDX, 0xD1u);
        EXPECT_EQ(R.ESI, 0x51u);
        EXPECT_EQ(R.EDI, 0xD5u);
        EXPECT_EQ(R.EBP, 0xB5u);
    }
    // The theme the seed draws (the fourth draw).
    static u32 theme_of(u32 seed, bool ten) {
        // The three earlier draws must be made with the same ranges and in the same order, because
        // each one advances the generator that the theme is drawn from.
        Lcg g(seed);
        g.draw(0, 1);
        g.draw(0, 3);
        g.draw(0, 3);
        return (u32)g.draw(0, ten ? 9 : 13);
    }
    // Returns the generator itself, so that its seed can be compared with RandomGenerator_seed to
    // show how many draws the driver made.
    static Lcg after_four(u32 seed, bool ten) {
        Lcg g(seed);
        g.draw(0, 1);
        g.draw(0, 3);
        g.draw(0, 3);
        g.draw(0, ten ? 9 : 13);
        return g;
    }
    // Gathers what one seed has to determine. The defaulted comparison covers every member, so a
    // field added here automatically becomes part of the repeatability check.
    struct Result {
        std::vector<u8> map, surface, units;
        u32 theme, seed, gravity, wind, regenerate;
        bool operator==(const Result&) const = default;
    };
    Result result() const {
        return {map_bytes(), get_bytes(SurfaceHeightTable, 4 * 960), get_bytes(UnitRecord, 172 * 16),
                rd32(theme), rd32(RandomGenerator_seed), rd32(gravity),
                rd32(wind_limit), rd32(landscape_regenerate)};
    }
};

TEST_F(GeneratorTest, OneSeedGivesOneLandscape) {
    const u32 seed = 0x1B33;
    generate(seed);
    const Result first = result();
    EXPECT_EQ(first.theme, theme_of(seed, false));
    EXPECT_EQ(first.regenerate, 0u);
    EXPECT_EQ(first.wind, 10u);
    // The drawn theme's scene was loaded: its palette and the scene picture.
    EXPECT_EQ(palette_theme(), first.theme);
    EXPECT_EQ(rd32(previous_theme), first.theme);
    EXPECT_EQ(get_bytes(SceneSheet, 320 * 200), scene_picture());
    // Textured land with the bottom rows empty, every unit on the map.
    size_t solid = 0;
    for (u8 b : first.map) solid += b != 128;
    EXPECT_GT(solid, 40000u);
    // The step of 997 is 37 more than a row of 960, so the samples move across the columns from
    // row to row instead of checking one column again and again.
    for (u32 i = 0; i < 384 * 960; i += 997) EXPECT_NE(first.map[i], 1) << "no outline pixel is left";
    for (u32 i = 384 * 960; i < 400 * 960; i++) ASSERT_EQ(first.map[i], 128);
    for (u32 u = 0; u < 8; u++) EXPECT_NE(rd32(unit(u) + 0x18), 0u) << u;

    // Wipes the map, the units and the theme so that a match cannot come from leftovers, and sets
    // the second seed again so that both runs start alike.
    guest_fill(LandscapeMap, 0, 960 * 400);
    guest_fill(UnitRecord, 0, 172 * 16);
    wr32(kSecondSeed, 0x4321);
    wr32(theme, 0);
    generate(seed);
    EXPECT_TRUE(result() == first);

    // Another seed, another landscape.
    generate(0x00070005);
    EXPECT_NE(map_bytes(), first.map);
}

TEST_F(GeneratorTest, TenThemesDrawTheSameStepScaledDifferently) {
    for (u32 seed : {0x1B33u, 0x5A5Au, 0x12345678u}) {
        for (bool ten : {false, true}) {
            wr32(GameOptions_ten_themes_only, ten);
            const u32 want = theme_of(seed, ten);
            // A forced theme that differs stops right after the theme draw.
            wr32(forced_theme, (want + 1) % 14);
            guest_fill(LandscapeMap, 55, 16);
            guest_fill(ScenePalette, 0xEE, 1024);
            wr32(previous_theme, 77);
            generate(seed);
            EXPECT_EQ(rd32(theme), want);
            EXPECT_EQ(rd32(landscape_regenerate), 1u);
            EXPECT_EQ(rd32(RandomGenerator_seed), after_four(seed, ten).seed);
            EXPECT_EQ(rd8(LandscapeMap), 55) << "the map is untouched";
            EXPECT_EQ(rd32(previous_theme), 77u) << "no scene is loaded";
            EXPECT_EQ(rd32(ScenePalette), 0xEEEEEEEEu);
            EXPECT_EQ(rd8(SceneSheet), 0);
            if (ten) {
                EXPECT_LE(want, 9u);
            }
        }
    }
}

TEST_F(GeneratorTest, ForcedThemeThatMatchesGeneratesNormally) {
    wr32(forced_theme, theme_of(0x1B33, false));
    // A stale request from an earlier refusal must be cleared by a successful run.
    wr32(landscape_regenerate, 1);
    generate(0x1B33);
    EXPECT_EQ(rd32(landscape_regenerate), 0u);
    EXPECT_EQ(palette_theme(), theme_of(0x1B33, false));
    EXPECT_EQ(rd32(previous_theme), theme_of(0x1B33, false));
}

TEST_F(GeneratorTest, KeptLandscape) {
    wr32(GameOptions_keep_landscape, 1);
    wr32(landscape_reuse_state, 1);
    wr32(theme, 5);
    // 77 is none of the gravities the driver sets in these tests, so finding it afterwards proves
    // that the value was left alone.
    wr32(gravity, 77);
    put_string(SavedLandscapeName, "KEPT NAME");
    ground(0, 959, 250, 9);
    generate(0x1B33);
    EXPECT_EQ(rd32(landscape_reuse_state), 2u);
    EXPECT_EQ(rd32(theme), 5u) << "the drawn theme is discarded";
    EXPECT_EQ(rd32(gravity), 77u);
    EXPECT_EQ(get_string(LandscapeName), "KEPT NAME");
    EXPECT_EQ(get_string(LandscapeNameCopy), "KEPT NAME");
    EXPECT_EQ(surface(500), 250);
    EXPECT_EQ(px(500, 399), 9) << "a kept map keeps its bottom rows";
    // The theme is still drawn when the map is kept, so the generator moves on by exactly the same
    // four steps as for a refused theme.
    EXPECT_EQ(rd32(RandomGenerator_seed), after_four(0x1B33, false).seed) << "four draws, no bombs";
    // The kept theme's scene is loaded, not the drawn one's.
    EXPECT_EQ(palette_theme(), 5u);
    EXPECT_EQ(rd32(previous_theme), 5u);
    EXPECT_EQ(rd32(landscape_regenerate), 0u);

    // A landscape on which the units find no place is not kept.
    wr32(landscape_reuse_state, 1);
    clear_map();
    ground(0, 959, 340, 9);  // no ground in the finder's rows 16..333
    generate(0x1B33);
    EXPECT_EQ(rd32(landscape_regenerate), 1u);
    EXPECT_EQ(rd32(landscape_reuse_state), 0u);
}

TEST_F(GeneratorTest, NewLandscapeDueGeneratesAndClearsTheState) {
    wr32(GameOptions_keep_landscape, 1);
    wr32(landscape_reuse_state, 2);
    // With the state at 2 and this request set, the driver generates anew although keeping is
    // switched on.
    wr32(fresh_landscape_request, 1);
    generate(0x1B33);
    EXPECT_EQ(rd32(landscape_reuse_state), 0u);
    EXPECT_EQ(rd32(fresh_landscape_request), 0u);
    EXPECT_EQ(rd32(theme), theme_of(0x1B33, false));
}

TEST_F(GeneratorTest, SceneryCaseDecidesGravity) {
    const u32 want = theme_of(0x1B33, false);
    struct Case { u32 address; u32 gravity; };
    for (Case c : {Case{0x419B0D, 40}, Case{0x419C79, 40}, Case{0x419B4B, 61}, Case{0x419D22, 61}}) {
        // Only the drawn theme's entry is replaced. The seed is the same in each round, so the
        // driver reads this entry every time.
        wr32(SceneryCaseTable + 4 * want, c.address);
        generate(0x1B33);
        EXPECT_EQ(rd32(gravity), c.gravity) << std::hex << c.address;
    }
}

TEST_F(GeneratorTest, UnknownCaseEntryGoesThroughTheIndirectCall) {
    static int called;
    // A static is reachable from a lambda without captures, but it keeps its value between runs of
    // the test, so it is reset here.
    called = 0;
    add_function(0x41FFF0, [] {
        called++;
        EXPECT_EQ(R.EBX, 0xB1u) << "the driver's saved registers are back";
        // Drops the 4-byte return address, as a guest return would.
        R.ESP += 4;
    });
    wr32(SceneryCaseTable + 4 * theme_of(0x1B33, false), 0x41FFF0);
    generate(0x1B33);
    EXPECT_EQ(called, 1);
    EXPECT_EQ(rd32(unit(0) + 0x18), 0u) << "the driver returns after it: no placement";
}

TEST_F(GeneratorTest, LevelPhysicsAndWindAreHeldToTheirTables) {
    // All three inputs lie outside their tables. -5 is raised to entry 0, gravity 61; 7 is lowered
    // to entry 2, slide 200; 9 is lowered to entry 3, wind 20. EDX and EBX come back holding the
    // clamped indexes.
    R.EAX = (u32)-5;
    R.EDX = 7;
    R.EBX = 9;
    run(mxls_4196fe);
    EXPECT_EQ(rd32(gravity), 61u);
    EXPECT_EQ(rd32(slide_factor), 200u);
    EXPECT_EQ(rd32(wind_limit), 20u);
    EXPECT_EQ(R.EDX, 2u);
    EXPECT_EQ(R.EBX, 3u);
    EXPECT_EQ(R.EAX, 20u);

    struct Case { i32 level; u32 limit; };
    // Levels are held to 0 to 3: 7 reads entry 3 and gives 20, while -2 reads entry 0 and gives 0.
    for (Case c : {Case{0, 0}, Case{3, 20}, Case{7, 20}, Case{-2, 0}}) {
        wr32(GameOptions_wind_level, (u32)c.level);
        R.EBX = 0xB1;
        run(mxls_4199c9);
        EXPECT_EQ(rd32(wind_limit), c.limit) << c.level;
        EXPECT_EQ(R.EAX, c.limit);
        EXPECT_EQ(R.EBX, 0xB1u);
    }
}
