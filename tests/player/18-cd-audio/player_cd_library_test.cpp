// The player's CD library against the emulated MSCDEX and CD player: the
// initialisation closes the tray and notes audio already playing.
#include "tests/game/18-cd-audio/cd_fixture.h"

#include "player/addresses.h"
#include "player/00-clib/play_clib.h"
#include "play_funcs.h"

class PlayerCdLibraryTest : public CdLibraryTest {
protected:
    void SetUp() override {
        CdLibraryTest::SetUp();
        open(clib_player);
    }
    u32 player_init() {
        call_guest(play_40f470);
        return R.EAX;
    }
};

TEST_F(PlayerCdLibraryTest, InitialisationClosesTheTray) {
    // Audio already playing (not paused): the close-tray answer is busy.
    g_cd.playing = 1;
    g_cd.paused = 0;
    g_cd.play_end = 75;
    g_cd.end_position = 75 * CD_FRAMES_PER_SECTOR;
    R.EBX = 0xB0B0B0B0;
    EXPECT_EQ(player_init(), 1u);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(rd32(play::cd_drive), 3u);
    EXPECT_EQ(rd8(play::cd_last_track), 3);
    EXPECT_EQ(rd32(play::cd_playing), 1u);
    EXPECT_TRUE(g_cd.playing);  // the tray request leaves the audio alone
    EXPECT_EQ(rd8(rd32(play::cd_byte_block)), 5);

    // Paused or stopped: not busy.
    g_cd.paused = 1;
    call_guest(play_4098a0);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(player_init(), 1u);
    EXPECT_EQ(rd32(play::cd_playing), 0u);
}

TEST_F(PlayerCdLibraryTest, NoDriveLeavesThePlayStateAlone) {
    wr32(play::cd_playing, 7);
    // An extension without drives: the installation check answers BX = 0.
    g_rt_hooks.clib_int = [](u8 v) {
        if (v == 0x31 && lo16(R.EAX) == 0x0300 && rd16(R.EDI + 0x1C) == 0x1500) {
            wr32(R.EDI + 0x10, 0);
            R.CF = 0;
            return;
        }
        rt_int(v);
    };
    EXPECT_EQ(player_init(), 0u);
    EXPECT_EQ(rd32(play::cd_playing), 7u);
    EXPECT_EQ(rd32(play::cd_blocks_ready), 1u);
    g_rt_hooks.clib_int = recording_service;
}
