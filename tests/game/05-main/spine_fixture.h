// Fixture of the main routine, the logic tick and their steps: a running
// game program with its run-time library, where every function the spine
// reaches through the address table is a recording stand-in.  A stand-in
// appends its address to the trace, runs the action a test gave it, sets
// EAX (0 unless the action says otherwise), scrambles the registers its
// contract does not keep and returns.  An optional clock: a timer handler
// on vector 8 that adds one game tick per interrupt, with the interval
// timer at about 50 interrupts a second on a virtual host clock.
#pragma once

#include <fstream>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/addresses.h"
#include "mxls_funcs.h"
#include "pc/cd/cd.h"
#include "pc/pit/pit.h"
#include "tests/game/18-cd-audio/cd_helpers.h"
#include "tests/runtime/clib/clib_fixture.h"

namespace spine {

// Scan codes.
constexpr u32 kTab = 0x0F, kP = 0x19, kM = 0x32, kAlt = 0x38, kSpace = 0x39, kLeft = 0x4B, kRight = 0x4D;

constexpr u32 kScrambled = 0x5C5C5C5C;
constexpr u32 kClockHandler = 0x500000;  // address of the test clock's handler

// Registers a stand-in does not keep, beyond EAX, by its contract.
struct Clobbers {
    bool ebx = false, ecx = false, edx = false, esi = false, edi = false;
};

struct SpineStandIns {
    static inline std::vector<u32> trace;
    static inline std::map<u32, std::function<void()>> actions;
    static inline std::map<u32, u32> results;
    static inline std::map<u32, Clobbers> clobbers;
    static inline size_t limit = 2000000;

    static void reset() {
        trace.clear();
        actions.clear();
        results.clear();
        clobbers = {
            {0x40A326, {.ecx = true, .edi = true}},               // keeps EBX, EDX and ESI
            {0x40686A, {.ecx = true, .esi = true, .edi = true}},  // keeps EBX and EDX
            {0x40A349, {.edi = true}},                            // keeps EBX, ECX, EDX, ESI
        };
    }
    static size_t count(u32 a) { return (size_t)std::count(trace.begin(), trace.end(), a); }
};

template <u32 A>
void stand_in() {
    SpineStandIns::trace.push_back(A);
    if (SpineStandIns::trace.size() > SpineStandIns::limit) throw std::runtime_error("runaway: too many calls");
    R.EAX = SpineStandIns::results.count(A) ? SpineStandIns::results[A] : 0;
    if (auto c = SpineStandIns::clobbers.find(A); c != SpineStandIns::clobbers.end()) {
        if (c->second.ebx) R.EBX = kScrambled;
        if (c->second.ecx) R.ECX = kScrambled;
        if (c->second.edx) R.EDX = kScrambled;
        if (c->second.esi) R.ESI = kScrambled;
        if (c->second.edi) R.EDI = kScrambled;
    }
    if (auto a = SpineStandIns::actions.find(A); a != SpineStandIns::actions.end()) a->second();
    RET();
}

// The emulated display as a test watches it after watch_display(): the
// retraces the guest waited for (input status 1 turning to vertical retrace
// after a read outside it) and every load of the whole DAC (its write
// index set to 0) with the fade level it shows.  A load also goes into the
// stand-in trace as kDacLoad, so that its place among the calls shows, and
// runs on_load when a test gave one.  In Mode X every frame shown ends with
// a page flip (the CRT controller's start address high, register 0Ch, set
// for the page drawn): the watch counts them and runs on_flip at each.
constexpr u32 kDacLoad = 0x3C8;  // the DAC's write index port, no guest address
struct DisplayWatch {
    static inline u32 retraces = 0;
    static inline bool in_retrace = true;  // unknown until a read outside the retrace
    static inline std::vector<u32> load_levels;
    static inline std::function<void()> on_load;
    static inline u32 flips = 0;
    static inline std::function<void()> on_flip;

    static void reset() {
        retraces = 0;
        in_retrace = true;
        load_levels.clear();
        on_load = nullptr;
        flips = 0;
        on_flip = nullptr;
    }
    // The levels the loads went to, one per fade: where the shown level
    // stopped moving one way.
    static std::vector<u32> fade_ends() {
        std::vector<u32> ends;
        int direction = 0;
        for (size_t i = 0; i < load_levels.size(); i++) {
            if (i > 0 && load_levels[i] != load_levels[i - 1]) {
                const int d = load_levels[i] > load_levels[i - 1] ? 1 : -1;
                if (direction != 0 && d != direction) ends.push_back(load_levels[i - 1]);
                direction = d;
            }
        }
        if (!load_levels.empty()) ends.push_back(load_levels.back());
        return ends;
    }
    static int port_in(u16 port) {
        if (port != 0x3DA) return -1;
        g_rt_hooks.port_in = nullptr;
        const u8 status = rt_in8(port);
        g_rt_hooks.port_in = port_in;
        const bool retrace = (status & 0x08) != 0;
        if (retrace && !in_retrace) retraces++;
        in_retrace = retrace;
        return status;
    }
    static void port_out(u16 port, u8 value) {
        if (port == 0x3D4 && value == 0x0C) {
            flips++;
            if (on_flip) on_flip();
            return;
        }
        if (port != 0x3C8 || value != 0) return;
        load_levels.push_back(rd32(mxls::fade_level));
        SpineStandIns::trace.push_back(kDacLoad);
        if (on_load) on_load();
    }
};

// The test clock: one game tick per timer interrupt.
inline void clock_handler() {
    wr32(mxls::timer_ticks, rd32(mxls::timer_ticks) + 1);
    rt_out8(0x20, 0x20);
    IRET();
}

}  // namespace spine

#define SPINE_STAND_IN(a) {a, spine::stand_in<a>}

class SpineTest : public ClibTest {
protected:
    using S = spine::SpineStandIns;

    void SetUp() override {
        ClibTest::SetUp();
        open();
        wr16(mxls::getds_selector, SEL_DATA);
        rt_poll_budget = 1 << 30;  // no scheduler unless a test starts the clock
        // A frame can be drawn: the view at scale 1.0 and the weapon panel
        // shut, as the start-up defaults leave them.
        wr32(mxls::view_scale, 0x10000);
        wr32(mxls::weapon_panel_top, 176);
        S::reset();
        set_table({
            SPINE_STAND_IN(0x400FE9), SPINE_STAND_IN(0x40103B),
            SPINE_STAND_IN(0x4010F9), SPINE_STAND_IN(0x401915), SPINE_STAND_IN(0x401C5C), SPINE_STAND_IN(0x402282),
            SPINE_STAND_IN(0x40628D), SPINE_STAND_IN(0x40630C), SPINE_STAND_IN(0x40632F),
            SPINE_STAND_IN(0x406485), SPINE_STAND_IN(0x4064EE), SPINE_STAND_IN(0x406820), SPINE_STAND_IN(0x40686A),
            SPINE_STAND_IN(0x40690C), SPINE_STAND_IN(0x406A7F), SPINE_STAND_IN(0x407CB7), SPINE_STAND_IN(0x407E20),
            SPINE_STAND_IN(0x407F9D), SPINE_STAND_IN(0x408053), SPINE_STAND_IN(0x408117), SPINE_STAND_IN(0x40941C),
            SPINE_STAND_IN(0x40FC4A), SPINE_STAND_IN(0x410579), SPINE_STAND_IN(0x413037),
            SPINE_STAND_IN(0x414A85), SPINE_STAND_IN(0x418003), SPINE_STAND_IN(0x418021),
            SPINE_STAND_IN(0x418055), SPINE_STAND_IN(0x41B6BE), SPINE_STAND_IN(0x41B76B),
            SPINE_STAND_IN(0x41B991), SPINE_STAND_IN(0x41B9C7), SPINE_STAND_IN(0x41BA01),
            SPINE_STAND_IN(0x429653), SPINE_STAND_IN(0x42D102), SPINE_STAND_IN(0x42D13E), SPINE_STAND_IN(0x425992),
            // The round clock's seconds.
            SPINE_STAND_IN(0x414B89),
            // The game's own timer and keyboard handlers, which the main
            // routine hooks on their vectors.
            {0x406210, mxls_406210}, {0x406420, mxls_406420},
        });
        // The 408117 blit removes its four stack arguments.
        S::actions[0x408117] = [] { R.ESP += 16; };
    }
    void TearDown() override {
        S::reset();
        spine::DisplayWatch::reset();
        if (g_rt_hooks.port_in == spine::DisplayWatch::port_in) g_rt_hooks.port_in = nullptr;
        if (g_rt_hooks.port_out == spine::DisplayWatch::port_out) g_rt_hooks.port_out = nullptr;
        on_cd_request = nullptr;
        cd_init();
        g_host_hooks.time = nullptr;
        g_host_hooks.sleep = nullptr;
        ClibTest::TearDown();
    }

    // A host clock that moves on at every look (SteppingClock), so that the
    // guest's waits on the emulated hardware come to an end: the retrace
    // comes round every 14,286 us of it.
    static void run_display() { SteppingClock::install(); }
    // Real retrace waits and fades: the stepping host clock, and the display
    // watched (spine::DisplayWatch).
    void watch_display() {
        run_display();
        spine::DisplayWatch::reset();
        g_rt_hooks.port_in = spine::DisplayWatch::port_in;
        g_rt_hooks.port_out = spine::DisplayWatch::port_out;
    }
    // The display watched with the picture at full, so that fades to black
    // and back load the DAC.
    void watch_display_at_full() {
        watch_display();
        wr32(mxls::fade_level, 255);
        wr32(mxls::fade_colour_count, 176);
    }

    // Starts the test clock: about 50.08 timer interrupts a second of the
    // virtual host clock, each adding one game tick.
    void start_clock() {
        run_display();
        pit_init();
        add_function(spine::kClockHandler, spine::clock_handler);
        rt_set_pm_vector(8, spine::kClockHandler);
        u32 divisor = 23826;  // 1193182 / 23826 = 50.08 Hz
        rt_out8(0x43, 0x36);
        rt_out8(0x40, (u8)divisor);
        rt_out8(0x40, (u8)(divisor >> 8));
        rt_irq_init();
        rt_poll_budget = 1;
    }

    // The CD as the start-up leaves it: the game's CD library initialised on
    // the emulated drive, whose disc holds `tracks` audio tracks after the
    // data track (each a quarter of a second of silence, 19 sectors).  From
    // then on the program's service hook records, as each device request
    // goes out, every volume the game sets, every track it starts (the door
    // locked for it) and every stop (the door unlocked); cd_log has them in
    // order ('v' volume, 'p' a track started, 's' stop, 'r' audio played
    // from a place: a track's start or a resume, 'h' the head location a
    // pause keeps), and cd_requests counts every request; on_cd_request
    // runs as each goes out, after it is recorded.
public:
    static inline std::vector<u32> volumes_set, tracks_played;
    static inline u32 cd_stops = 0, cd_requests = 0;
    static inline std::string cd_log;
    static inline std::function<void()> on_cd_request;

protected:
    void start_cd(u32 tracks = 8) {
        if (tracks != 0) {
            const std::string& track = quiet_track();
            ASSERT_FALSE(track.empty()) << "oggenc failed (is vorbis-tools installed? tools/install-deps.sh)";
            for (u32 t = 1; t <= tracks; t++)  // in the game folder, where the drive finds its tracks
                std::ofstream(game_dir_ + "/MOXEL" + std::to_string(t) + ".OGG", std::ios::binary) << track;
        }
        cd_init();
        g_rt_hooks.clib_int = cd_service;
        call_guest(mxls_42c121);
        ASSERT_EQ(R.EAX, 1u) << "the CD library found no drive";
        forget_cd_requests();
    }
    static void forget_cd_requests() {
        volumes_set.clear();
        tracks_played.clear();
        cd_stops = cd_requests = 0;
        cd_log.clear();
    }
    // The bytes of an Ogg Vorbis file of 11025 silent stereo frames, made
    // once per run.
    static const std::string& quiet_track() {
        static const std::string bytes = cd_test::ogg_track(std::string(11025 * 4, '\0'), 0);
        return bytes;
    }
    // Sets the CD's volume as the game would, unrecorded.
    void set_cd_volume(u32 v) {
        R.EAX = v;
        call_guest(mxls_42c425);
        forget_cd_requests();
    }
    // Track `track` playing, at volume `volume` (set unrecorded).
    void play_track(u32 track, u32 volume) {
        R.EAX = track;
        call_guest(mxls_42c2a4);
        set_cd_volume(volume);
    }
    // The volume of output channel 0, as the drive holds it.
    static u32 cd_volume() { return g_cd.volume[0]; }
    static void cd_service(u8 v) {
        if (auto q = cd_test::request(v)) {
            cd_requests++;
            if (q->command == 0x03 && q->code == 1) cd_log += 'h';  // IOCTL input: the head location
            if (q->command == 0x0C) {                              // IOCTL output
                const u32 control = q->control;
                if (q->code == 3) volumes_set.push_back(rd8(control + 2)), cd_log += 'v';
                if (q->code == 1 && rd8(control + 1) == 1) tracks_played.push_back(rd16(mxls::cd_track)), cd_log += 'p';
                if (q->code == 1 && rd8(control + 1) == 0) cd_stops++, cd_log += 's';
            }
            if (q->command == 0x84) cd_log += 'r';
            if (on_cd_request) on_cd_request();
        }
        ServiceTap::hook(v);
    }

    static void key(u32 code, u8 held = 1) { wr8(mxls::KeySnapshot + code, held); }
    static u32 unit(u32 u) { return mxls::UnitRecord + 172 * u; }
};
