// Palette loading and fades: the timed fade by game ticks, its ends, the
// cross-fade, the blocking fades through the emulated DAC, the quit test.
#include "menu_fixture.h"

using namespace mxls;

namespace {

// Checks how a fade level turns the scene palette into the working palette and how that reaches
// the emulated DAC. Starting a fade sets the target, and each later step moves the level by the
// ticks elapsed since the last one. Without a source, level 255 shows the scene and 0 is black;
// with one, the level blends from the scene toward the source. Reaching the target resets the
// source and the colour count, so tests that need all 256 entries set the count themselves.
class PaletteFades : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        // Entries are 4 bytes: a zero, then red, green and blue. Each colour byte is 4 * (entry %
        // 64) plus 1 to 3, so its DAC value after the shift by 2 is entry % 64.
        for (u32 i = 0; i < 1024; i++) wr8(ScenePalette + i, (u8)(i % 4 ? 4 * (i / 4 % 64) + i % 4 : 0));
        for (u32 i = 0; i < 1024; i++) wr8(working_palette + i, rd8(ScenePalette + i));
    }
    // Starts a fade from `from` toward `to` at this tick.
    void start(u32 from, u32 to) {
        wr32(fade_level, from);
        R.EAX = to;
        call_guest(mxls_4104e4);
    }
    // Moves the clock by n and steps once, so n ticks count as one step, not as n steps.
    void step_ticks(u32 n) {
        wr32(tick, rd32(tick) + n);
        call_keeping_all_but_eax(mxls_4105b1);
    }
};

TEST_F(PaletteFades, ElapsedTicksSetTheStep) {
    struct Case {
        u32 ticks, level;
    };
    // One step of 2 ticks takes 11 levels, more than twice the 5 of a single tick, because the
    // fraction is dropped per step. After 60 ticks the step would pass 0 and is held at the
    // target.
    for (Case c : {Case{0, 255}, Case{1, 250}, Case{2, 244}, Case{60, 0}}) {
        start(255, 0);
        step_ticks(c.ticks);
        EXPECT_EQ(rd32(fade_level), c.level) << c.ticks << " ticks";
    }
}

TEST_F(PaletteFades, StepsEveryTickReachTheTargetExactly) {
    struct Case {
        u32 target, steps;
    };
    // At 5 levels a tick, 255 to 80 takes 175 / 5 = 35 steps and 255 to 0 takes 51.
    for (Case c : {Case{80, 35}, Case{0, 51}}) {
        start(255, c.target);
        wr32(fade_colour_count, 176);
        u32 steps = 0;
        // The limit of 100 lets a fade that misses its target fail the test instead of hanging it.
        while (rd32(fade_level) != c.target && steps < 100) {
            step_ticks(1);
            steps++;
        }
        EXPECT_EQ(steps, c.steps) << "to " << c.target;
        EXPECT_EQ(rd32(fade_colour_count), 176u);
        EXPECT_EQ(rd32(fade_source), 0u);
        EXPECT_EQ(rd32(palette_dirty), 1u);
    }
    // Black below the entry count, the entries from 176 on as they were.
    EXPECT_EQ(rd32(working_palette + 4 * 175), 0u);
    EXPECT_EQ(rd32(working_palette + 4 * 176), rd32(ScenePalette + 4 * 176));
}

TEST_F(PaletteFades, DimScalesEachByteByTheLevel) {
    wr32(fade_source, 0);
    call_guest(mxls_4104f8);
    EXPECT_EQ(rd32(fade_target), 80u);
    wr32(fade_level, 85);  // one step from the target
    step_ticks(1);
    EXPECT_EQ(rd32(fade_level), 80u);
    // The division truncates: byte 401 is 145, and 145 * 80 / 255 gives 45. All these offsets lie
    // below entry 176, where the fade's colour count ends.
    for (u32 i : {1u, 2u, 3u, 401u, 699u}) EXPECT_EQ(rd8(working_palette + i), rd8(ScenePalette + i) * 80 / 255) << i;
}

TEST_F(PaletteFades, LevelEqualToTargetRecomputesNothing) {
    wr32(fade_source, 0x700000);
    wr32(fade_colour_count, 256);
    start(80, 80);
    // A marker that any recomputation would overwrite. The source and the count of 256 also stay,
    // since the reset belongs to a step that arrives at the target.
    wr8(working_palette + 1, 0x77);
    step_ticks(3);
    EXPECT_EQ(rd8(working_palette + 1), 0x77);
    EXPECT_EQ(rd32(fade_colour_count), 256u);
    EXPECT_EQ(rd32(fade_source), 0x700000u);
}

TEST_F(PaletteFades, CrossFadeEndsOnTheSourceWhichBecomesTheBase) {
    constexpr u32 kSource = 0x700000;
    for (u32 i = 0; i < 1024; i++) wr8(kSource + i, (u8)(255 - rd8(ScenePalette + i)));
    R.EAX = kSource;
    call_guest(mxls_410579);
    EXPECT_EQ(rd32(fade_source), kSource);
    EXPECT_EQ(rd32(fade_level), 0u);
    EXPECT_EQ(rd32(fade_target), 255u);
    wr32(fade_colour_count, 256);
    step_ticks(1);
    // Level 5 of 255 from the scene palette toward the source.
    const i32 base = rd8(ScenePalette + 5), to = rd8(kSource + 5);
    // Here 5 + (250 - 5) * 5 / 255 = 9. The difference is signed, as a source byte may be darker
    // than the scene's.
    EXPECT_EQ(rd8(working_palette + 5), (u8)(base + (to - base) * 5 / 255));
    step_ticks(60);
    EXPECT_EQ(get_bytes(working_palette, 1024), get_bytes(kSource, 1024));
    EXPECT_EQ(get_bytes(ScenePalette, 1024), get_bytes(kSource, 1024));
    EXPECT_EQ(rd32(fade_source), 0u);
    EXPECT_EQ(rd32(fade_colour_count), 176u);
}

TEST_F(PaletteFades, QuitFadeStartsFromTheScreenAndTheTestTurnsTrueAtBlack) {
    wr8(working_palette + 9, 0x42);
    // The working palette is copied over the scene palette first, so the fade out begins with the
    // colours on screen.
    call_guest(mxls_41051a);
    EXPECT_EQ(rd8(ScenePalette + 9), 0x42);
    EXPECT_EQ(rd32(fade_level), 255u);
    EXPECT_EQ(rd32(fade_target), 0u);
    EXPECT_EQ(rd32(fade_colour_count), 256u);
    EXPECT_EQ(rd32(fade_mode), 1u);

    struct Case {
        u32 level, mode, quit;
    };
    // Black alone is not enough: the mode set by the quit fade is needed too.
    for (Case c : {Case{0, 1, 1}, Case{5, 1, 0}, Case{0, 0, 0}}) {
        wr32(fade_level, c.level);
        wr32(fade_mode, c.mode);
        call_keeping_all_but_eax(mxls_4104c9);
        EXPECT_EQ(R.EAX, c.quit) << c.level << " " << c.mode;
    }
}

TEST_F(PaletteFades, PaletteLoadWritesTheDacAtTheRetrace) {
    run_display();
    R.EAX = ScenePalette;
    call_keeping_all_but_eax(mxls_410453);
    // The DAC takes 6 bits a colour, hence the shift; byte 5 is the red of entry 1, after the
    // unused byte 4.
    EXPECT_EQ(g_dac[1][0], rd8(ScenePalette + 5) >> 2);
    EXPECT_EQ(g_dac[255][2], rd8(ScenePalette + 1023) >> 2);
    EXPECT_NE(rt_in8(0x3DA) & 0x08, 0);  // still in the retrace it waited for
    // A null palette address loads black into all 256 entries.
    R.EAX = 0;
    call_guest(mxls_410453);
    EXPECT_EQ(dac(), std::vector<u8>(768, 0));
}

TEST_F(PaletteFades, BlockingFadeOutAndInRestoreEveryByte) {
    run_display();
    const std::vector<u8> before = get_bytes(working_palette, 1024);
    call_keeping_all_but_eax(mxls_41074d);
    EXPECT_EQ(dac(), std::vector<u8>(768, 0));
    // The fade out saves the working palette here, and the fade in below brings it back from
    // black.
    EXPECT_EQ(get_bytes(kept_palette, 1024), before);
    call_keeping_all_but_eax(mxls_4107aa);
    EXPECT_EQ(get_bytes(working_palette, 1024), before);
    EXPECT_EQ(g_dac[100][1], before[4 * 100 + 2] >> 2);
}

TEST_F(PaletteFades, BlockingTimedFadeRunsToTheTargetWithTheClockStill) {
    run_display();
    wr32(palette_dirty, 1);
    start(255, 255);
    R.EAX = 255;
    call_guest(mxls_410718);  // already there: returns without a load
    // The flag is still set, which shows that no palette load took place.
    EXPECT_EQ(rd32(palette_dirty), 1u);

    // With the usual 176, the upper entries would keep their colours and the DAC would not be all
    // black.
    wr32(fade_colour_count, 256);
    R.EAX = 0;
    call_keeping_all_but_eax(mxls_410718);
    EXPECT_EQ(rd32(fade_level), 0u);
    // Nothing advances the tick during the call, so the blocking fade cannot depend on it to
    // finish.
    EXPECT_EQ(rd32(tick), 1000u);
    EXPECT_EQ(rd32(palette_dirty), 0u);
    EXPECT_EQ(dac(), std::vector<u8>(768, 0));
}

TEST_F(PaletteFades, SingleEntryAndBorderColour) {
    // Index in EAX, then red, green and blue as 6-bit values, which go to the DAC unshifted.
    R.EAX = 7;
    R.EDX = 10;
    R.EBX = 20;
    R.ECX = 30;
    call_guest(mxls_41043c);
    EXPECT_EQ(R.EDX, 0x3C9u);
    EXPECT_EQ(g_dac[7][0], 10);
    EXPECT_EQ(g_dac[7][1], 20);
    EXPECT_EQ(g_dac[7][2], 30);
    // The border colour is taken from BH, so 0x0900 puts 9 in attribute register 0x11, the
    // overscan colour.
    R.EBX = 0x0900;
    call_guest(mxls_4104a0);
    EXPECT_EQ(R.EBX, 0x0900u);
    EXPECT_EQ(g_attr[0x11], 9);
}

}  // namespace
