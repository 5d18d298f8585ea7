// The game's CD library against the emulated MSCDEX and CD player: the
// conversions, the initialisation, the disk-information retry, play, pause,
// resume, stop and the volume.
#include "cd_fixture.h"

using namespace mxls;

TEST_F(CdLibraryTest, Conversions) {
    struct Case { u32 red_book; u32 hsg; } cases[] = {{0x000200, 0}, {0x010000, 4350}, {0x000000, 0xFFFFFF6A}};
    for (const Case& k : cases) {
        R.EAX = k.red_book;
        R.EBX = 0xB0B0B0B0;
        call_guest(mxls_42ba27);
        EXPECT_EQ(R.EAX, k.hsg);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    }
    R.EAX = 16 * 0x9F2A + 5;
    call_guest(mxls_42ba82);
    EXPECT_EQ(R.EAX, 0x9F2A0005u);
    R.EAX = 0x0112233;
    R.ECX = 0x50000;
    R.EBX = 0x50001;
    R.EDX = 0x50002;
    call_guest(mxls_42ba01);
    EXPECT_EQ(get_bytes(0x50000, 3), (std::vector<u8>{0x33, 0x22, 0x11}));
    EXPECT_EQ(R.EAX, 0x11u);
    EXPECT_EQ(R.ECX, 0x22u);
}

TEST_F(CdLibraryTest, InitialisationFindsDriveD) {
    R.EBX = 0xB0B0B0B0;
    EXPECT_EQ(init(), 1u);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(rd32(cd_blocks_ready), 1u);
    EXPECT_EQ(rd32(cd_drive), 3u);
    EXPECT_EQ(rd8(cd_first_drive), 3);
    EXPECT_EQ(rd8(cd_drive_count), 1);
    EXPECT_EQ(rd8(cd_first_track), 1);
    EXPECT_EQ(rd8(cd_last_track), 3);
    EXPECT_EQ(rd32(cd_leadout), 150u);  // two tracks of 75 sectors after an empty data track
    auto sent = requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent.back().first, 0x85);
    // A second initialisation allocates nothing more and checks again.
    u32 first_block = rd32(cd_ioctl_request);
    EXPECT_EQ(init(), 1u);
    EXPECT_EQ(rd32(cd_ioctl_request), first_block);
    EXPECT_EQ(tap_.of(0x31, 0x01).size(), 14u);  // DPMI 0100h: the fourteen blocks, once
}

namespace {

// Scripted answers of the extension to disk-information requests: status
// and highest track, in place of the emulated drive (which is always
// ready); other requests go on to it.
struct DiskAnswer {
    u16 status;
    u8 highest;
};
std::vector<DiskAnswer> g_disk_answers;
u32 g_disk_requests;

void scripted_service(u8 v) {
    if (v == 0x31 && lo16(R.EAX) == 0x0300 && rd16(R.EDI + 0x1C) == 0x1510) {
        u32 request = (u32)rd16(R.EDI + 0x22) * 16 + rd16(R.EDI + 0x10);
        if (request == rd32(cd_diskinfo_request) && !g_disk_answers.empty()) {
            DiskAnswer a = g_disk_answers.front();
            g_disk_answers.erase(g_disk_answers.begin());
            u32 block = rd32(cd_diskinfo_block);
            wr8(block + 1, 1);
            wr8(block + 2, a.highest);
            wr16(request + 3, a.status);
            g_disk_requests++;
            R.CF = 0;
            return;
        }
    }
    CdLibraryTest::recording_service(v);
}

}  // namespace

TEST_F(CdLibraryTest, DiskInformationRetry) {
    ASSERT_EQ(init(), 1u);
    g_rt_hooks.clib_int = scripted_service;
    struct Case { u32 not_ready; DiskAnswer last; u32 result, requests; u8 highest; } cases[] = {
        {499, {0x0100, 30}, 1, 500, 30},  {500, {0x0100, 30}, 0, 500, 30}, {0, {0x8103, 31}, 1, 1, 35},
        {0, {0x0100, 32}, 1, 1, 35},      {0, {0x0100, 200}, 1, 1, 35},
    };
    for (const Case& k : cases) {
        g_disk_answers.assign(k.not_ready, DiskAnswer{0x8102, 30});
        g_disk_answers.push_back(k.last);
        g_disk_requests = 0;
        R.EBX = 0xB0B0B0B0;
        call_guest(mxls_42c087);
        EXPECT_EQ(R.EAX, k.result) << k.not_ready;
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(g_disk_requests, k.requests) << k.not_ready;
        if (k.result) {
            EXPECT_EQ(rd8(cd_last_track), k.highest);
        }
    }
    // The plain request keeps what the disc reports.
    g_disk_answers = {{0x0100, 200}};
    call_guest(mxls_42bc7d);
    EXPECT_EQ(rd8(cd_last_track), 200);
    g_rt_hooks.clib_int = recording_service;
}

TEST_F(CdLibraryTest, PlayPauseResumeStop) {
    ASSERT_EQ(init(), 1u);
    // Volumes start at 255; sets clamp and touch output channels 0 and 1.
    call_guest(mxls_42c459);
    EXPECT_EQ(R.EAX, 255u);
    struct Case { u32 asked; u8 set; } volumes[] = {{0xFFFFFFFB, 0}, {300, 255}, {128, 128}};
    for (const Case& k : volumes) {
        call_with(mxls_42c425, k.asked);
        EXPECT_EQ(g_cd.volume[0], k.set);
        EXPECT_EQ(g_cd.volume[1], k.set);
        EXPECT_EQ(g_cd.volume[2], 255);
        call_guest(mxls_42c459);
        EXPECT_EQ(R.EAX, k.set);
    }

    // Track 0 and the data track 1 are refused, stopped and cleared.
    for (u32 t : {0u, 1u}) {
        wr32(cd_playing, 1);
        call_with(mxls_42c2a4, t);
        EXPECT_EQ(R.EAX, 0u) << t;
        EXPECT_EQ(rd32(cd_playing), 0u);
    }

    // Track 2 plays from its start to track 3's start.
    LogCapture log(2);
    R.EBX = 0xB0B0B0B0;
    call_with(mxls_42c2a4, 2);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_TRUE(log.contains("CD: play sectors 0 to 75")) << log.text();
    EXPECT_EQ(rd32(cd_play_start), 0u);
    EXPECT_EQ(rd32(cd_play_end), 75u);
    EXPECT_EQ(rd32(cd_playing), 1u);
    EXPECT_TRUE(g_cd.playing);

    // The last track ends at the lead-out.
    call_with(mxls_42c2a4, 3);
    EXPECT_EQ(rd32(cd_play_end), 150u);
    call_with(mxls_42c2a4, 2);

    // Pause keeps the head; a second pause sends nothing.
    VirtualClock::now += 200000;
    audio_poll();
    call_guest(mxls_42c3ad);
    EXPECT_TRUE(g_cd.paused);
    u32 kept_at = rd32(cd_resume_pos);
    EXPECT_GT(kept_at, 0u);
    size_t sent = request_count();
    call_guest(mxls_42c3ad);
    EXPECT_EQ(request_count(), sent);
    EXPECT_EQ(rd32(cd_resume_pos), kept_at);
    call_guest(mxls_42c3d9);
    EXPECT_TRUE(g_cd.playing && !g_cd.paused);
    EXPECT_EQ(rd32(cd_paused), 0u);
    // A resume when not paused sends nothing.
    sent = request_count();
    call_guest(mxls_42c3d9);
    EXPECT_EQ(request_count(), sent);

    // The track runs out; pause and resume then neither hang nor play.
    for (int i = 0; i < 20; i++) {
        VirtualClock::now += 100000;
        audio_poll();
    }
    EXPECT_FALSE(g_cd.playing);
    call_guest(mxls_42c3ad);
    EXPECT_EQ(rd32(cd_resume_pos), 75u);
    call_guest(mxls_42c3d9);
    EXPECT_FALSE(g_cd.playing);
    EXPECT_EQ(rd32(cd_paused), 0u);

    // Stop: a stop and the unlock.
    call_with(mxls_42c2a4, 2);
    call_guest(mxls_42c408);
    auto all = requests();
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all[all.size() - 2].first, 0x85);
    EXPECT_EQ(all.back(), (std::pair<u8, u8>{0x0C, 1}));  // the door control
    EXPECT_EQ(rd8(rd32(cd_lock_block) + 1), 0);           // unlocked
    EXPECT_EQ(rd32(cd_playing), 0u);
    EXPECT_TRUE(!g_cd.playing || g_cd.paused);  // silent
}

TEST_F(CdLibraryTest, MusicReachesTheRing) {
    ASSERT_EQ(init(), 1u);
    call_with(mxls_42c2a4, 2);
    VirtualClock::now += 100000;
    audio_poll();
    AudioRingState ring = host_audio_ring_state();
    bool heard = false;
    for (u32 c = ring.read; c != ring.written; c++) heard |= host_audio_ring_frame(c) != 0;
    EXPECT_TRUE(heard);
}
