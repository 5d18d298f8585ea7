// The setup file: existence test, load over the defaults, the options it
// applies, the two saves and the reset.
#include "setup_fixture.h"

using namespace mxls;

namespace {

// Byte i is i * 13 + seed modulo 256, so seed 5 gives 5, 18, 31 and so on. Two different seeds
// differ at every position, which keeps the block, the backup and a file distinguishable.
std::vector<u8> pattern(u32 n, u8 seed) {
    std::vector<u8> v(n);
    for (u32 i = 0; i < n; i++) v[i] = (u8)(i * 13 + seed);
    return v;
}

}  // namespace

TEST_F(SetupTest, FileTestAnswersWhetherTheFileOpens) {
    setup_file({1, 2, 3});
    put_string(0x700500, "NONE.CFG");
    const std::pair<u32, u32> cases[] = {{setup::kFileName, 1}, {0x700500, 0}};
    for (auto [name, expected] : cases) {
        // EAX carries the address of the name text in and the answer out.
        R.EAX = name;
        call_keeping_all_but_eax(mxls_412f40);
        EXPECT_EQ(R.EAX, expected);
    }
}

TEST_F(SetupTest, LoadWithoutNameOrFileLeavesTheBlockAndAppliesNothing) {
    const std::vector<u8> before = pattern(setup::kBlockSize, 5);
    put_bytes(GameSetupBlock, before);
    option(music_volume, 10);  // would set the CD volume if applied
    // Taken after the volume is written, so it holds the pattern plus that one change.
    const std::vector<u8> kept = block();
    // A mark: if the options were applied, volume 10 would replace 77 with 255.
    g_cd.volume[0] = 77;
    for (u32 name : {0u, 1u}) {
        wr32(setup_file_name, name ? setup::kFileName : 0);  // a name, but no such file
        call_keeping_all_but_eax(mxls_413037);
        EXPECT_EQ(R.EAX, 0u);
        EXPECT_EQ(block(), kept);
        EXPECT_EQ(cd_volume(), 77);
    }
}

TEST_F(SetupTest, ShortFileOverTheDefaultsThenApplied) {
    std::vector<u8> file = pattern(100, 9);
    setup_file(file);
    // Stale contents that must vanish: the first 100 bytes give way to the file, the rest to the
    // defaults.
    put_bytes(GameSetupBlock, pattern(setup::kBlockSize, 1));
    // The volume goes into the defaults, not the block, so the 255 expected below comes from the
    // merged contents and not from what the block held before.
    option(music_volume, 10, setup_defaults);
    call_keeping_all_but_eax(mxls_413037);
    const std::vector<u8> b = block(), d = defaults();
    EXPECT_EQ(std::vector<u8>(b.begin(), b.begin() + 100), file);
    EXPECT_EQ(std::vector<u8>(b.begin() + 100, b.end()), std::vector<u8>(d.begin() + 100, d.end()));
    EXPECT_EQ(cd_volume(), 255);
}

TEST_F(SetupTest, LongerFileFillsTheBlockAndNothingBeyond) {
    std::vector<u8> file = pattern(setup::kBlockSize + 300, 3);
    setup_file(file);
    // The guard is as long as the file's surplus, so a read of the whole file would overwrite it.
    put_bytes(GameSetupBlock + setup::kBlockSize, std::vector<u8>(300, 0xEE));
    call_keeping_all_but_eax(mxls_413037);
    EXPECT_EQ(block(), std::vector<u8>(file.begin(), file.begin() + setup::kBlockSize));
    EXPECT_EQ(get_bytes(GameSetupBlock + setup::kBlockSize, 300), std::vector<u8>(300, 0xEE));
}

TEST_F(SetupTest, ApplyingSetsCdVolumeAndOutputRate) {
    struct Case {
        u32 music, rate_index;
        u8 volume;
        u32 time_constant;
    };
    // Volume 0 to 10 is scaled to 0 to 255 and rounded down: 5 gives 127, not 127.5. The time
    // constants are 256 minus the sample period in microseconds, the Sound Blaster's form: 200 is
    // 5000 Hz, 83 about 12 kHz, 66 about 15 kHz.
    const Case cases[] = {{10, 10, 255, 256 - 66}, {5, 0, 127, 256 - 200}, {0, 7, 0, 256 - 83}};
    wr32(sb_present, 1);
    for (const Case& c : cases) {
        option(music_volume, c.music);
        option(sample_rate_index, c.rate_index);
        call_keeping_all_but_eax(mxls_412f5b);
        EXPECT_EQ(cd_volume(), c.volume) << c.music;
        EXPECT_EQ(rd32(sb_time_constant), c.time_constant) << c.rate_index;
        EXPECT_EQ(rd32(tick_stack_depth), 0u);
    }
}

TEST_F(SetupTest, ApplyingAnotherDisplayModeSetsItUpAgain) {
    wr32(display_ready, 1);
    // The fixture leaves the live mode at 0, so the first pass asks for the mode already set and
    // the second one changes it.
    for (u32 saved : {0u, 1u}) {
        option(saved_display_mode, saved);
        call_keeping_all_but_eax(mxls_412f5b);
        EXPECT_EQ(rd32(display_mode), saved);
        EXPECT_EQ(rd32(display_ready), 1u);  // the repaint set the mode up
    }
    // The same mode again: no fade, the set-up flag not cleared.
    wr32(display_ready, 7);
    // Saved and live mode are both still 1 from the last pass. Setting the mode up again would
    // leave 1 in the flag, so a surviving 7 shows it was left alone.
    call_keeping_all_but_eax(mxls_412f5b);
    EXPECT_EQ(rd32(display_ready), 7u);
}

TEST_F(SetupTest, SavesWriteTheBlockWithTheLiveDisplayMode) {
    put_bytes(GameSetupBlock, pattern(setup::kBlockSize, 2));
    put_bytes(GameSetupBackup, pattern(setup::kBlockSize, 4));
    option(saved_display_mode, 0);
    option(saved_display_mode, 0, GameSetupBackup);
    wr32(display_mode, 1);
    call_keeping_all_but_eax(mxls_412fdf);
    EXPECT_EQ(R.EAX, 0u);
    std::string f = file("MOXEL.CFG");
    ASSERT_EQ(f.size(), setup::kBlockSize);
    // Both saved modes were 0 and the live one is 1, so a 1 here can only come from the live mode
    // being stored before the write. The byte is the low one of saved_display_mode.
    EXPECT_EQ((u8)f[0x1000], 1);
    EXPECT_EQ(std::vector<u8>(f.begin(), f.end()), block());

    // This save writes the backup to the same file name, replacing the first save's contents.
    call_keeping_all_but_eax(mxls_41300b);
    f = file("MOXEL.CFG");
    EXPECT_EQ((u8)f[0x1000], 0);  // the backup's own display mode
    EXPECT_EQ(std::vector<u8>(f.begin(), f.end()), get_bytes(GameSetupBackup, setup::kBlockSize));
    EXPECT_EQ(rd32(saved_display_mode), 1u);  // the live block took the live mode

    // No name: only the display mode is stored.
    wr32(setup_file_name, 0);
    // The live block holds 1 from the first save, so the 0 expected next shows that the store
    // happens even without a name.
    wr32(display_mode, 0);
    call_keeping_all_but_eax(mxls_412fdf);
    EXPECT_EQ(rd32(saved_display_mode), 0u);
    EXPECT_EQ((u8)file("MOXEL.CFG")[0x1000], 0);
}

TEST_F(SetupTest, ResetThenSaveWritesTheDefaults) {
    for (u32 mode : {0u, 1u}) {
        option(saved_display_mode, mode, setup_defaults);
        put_bytes(GameSetupBlock, pattern(setup::kBlockSize, 6));
        call_keeping_all_but_eax(mxls_41307c);
        EXPECT_EQ(rd32(display_mode), mode);
        // The save puts the live mode into the block first. The file therefore equals the defaults
        // only because the reset has also made their display mode the live one.
        call_keeping_all_but_eax(mxls_412fdf);
        const std::string f = file("MOXEL.CFG");
        EXPECT_EQ(std::vector<u8>(f.begin(), f.end()), defaults());
    }
}
