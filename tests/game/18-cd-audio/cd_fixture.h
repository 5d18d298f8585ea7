// Fixture of the CD library tests: a running test program whose requests go
// through the run-time library and the DPMI host's interrupt simulation to
// the emulated MSCDEX and CD player, with two audio tracks (made by oggenc
// once per run) in the game folder, and the sound hardware and sample ring
// reset.  A tap on the library's service calls shows every device request.
#pragma once

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/00-clib/mxls_clib.h"
#include "game/addresses.h"
#include "host/audio_output.h"
#include "mxls_funcs.h"
#include "pc/audio/mixer.h"
#include "pc/cd/cd.h"
#include "pc/sb/sb.h"
#include "tests/game/18-cd-audio/cd_helpers.h"
#include "tests/runtime/clib/clib_fixture.h"

class CdLibraryTest : public ClibTest {
protected:
    static inline std::string tracks_dir;

    // Two tracks of `seconds` seconds each: MOXEL1.OGG and MOXEL2.OGG
    // (CD tracks 2 and 3; track 1 is the data track).
    static void SetUpTestSuite() {
        tracks_dir = make_temp_dir("cdlib");
        ASSERT_FALSE(tracks_dir.empty());
        for (int t = 1; t <= 2; t++) {
            std::string pcm;
            for (u32 i = 0; i < 44100; i++) {
                i16 s = (i16)(10000 * std::sin(2 * M_PI * 300 * t * i / 44100.0));
                i16 frame[2] = {s, s};
                pcm.append((const char*)frame, 4);
            }
            const std::string track = cd_test::ogg_track(pcm, 3);
            ASSERT_FALSE(track.empty()) << "oggenc failed (is vorbis-tools installed? tools/install-deps.sh)";
            std::ofstream(tracks_dir + "/MOXEL" + std::to_string(t) + ".OGG", std::ios::binary) << track;
        }
    }
    static void TearDownTestSuite() { std::filesystem::remove_all(tracks_dir); }

    void SetUp() override {
        ClibTest::SetUp();
        open();
        for (int t = 1; t <= 2; t++) {
            std::string name = "/MOXEL" + std::to_string(t) + ".OGG";
            std::filesystem::copy_file(tracks_dir + name, game_dir_ + name);
        }
        sb_init();
        sent_.clear();
        g_rt_hooks.clib_int = recording_service;
    }
    void TearDown() override {
        cd_init();
        ClibTest::TearDown();
    }

    // The MSCDEX device requests sent so far: (command, IOCTL control code
    // or 0), decoded as each one goes out.
    static inline std::vector<std::pair<u8, u8>> sent_;

public:
    static void recording_service(u8 v) {
        if (auto q = cd_test::request(v)) sent_.push_back({q->command, q->code});
        ServiceTap::hook(v);
    }

protected:
    const std::vector<std::pair<u8, u8>>& requests() const { return sent_; }
    size_t request_count() const { return requests().size(); }

    // Initialises the library (EAX = its result).
    u32 init() {
        call_guest(mxls_42c121);
        return R.EAX;
    }
    void call_with(GuestFn fn, u32 eax = 0) {
        R.EAX = eax;
        call_guest(fn);
    }
};
