// The headless demo soak.  The program runs on this thread through the
// launcher, as the shell's game thread would run it, with the host clock
// replaced: every look at the clock moves it on a little and every sleep by
// the time slept, so the game never waits for real time.  The clock is also
// where the soak watches the game: at each look it reads the game's tick,
// demo flag, turn count and shot flag from guest memory, and there it stops
// the run when the rounds are done or something went wrong.
#include "tools/demo-game/soak.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>
#include <condition_variable>

#include "game/addresses.h"
#include "host/host.h"
#include "pc/dos/dos.h"
#include "pc/vfs/vfs.h"
#include "app/launcher.h"
#include "runtime/rt.h"

namespace demo {

namespace {

// How far one look at the clock moves it: the time a short stretch of guest
// code between two polls takes.
constexpr uint64_t kLookStepUs = 20;
constexpr uint64_t kStartUs = 1000000;
// The longest timer period the clock jumps ahead to (the slowest the timer
// runs is 18.2 ticks a second); a later tick is one left over from before
// the program started.
constexpr uint64_t kLongestTickUs = 55000;
// The longest a film may play before the player counts as hung.
constexpr double kFilmSeconds = 600;
// Real seconds without a single look at the clock after which the guest
// counts as stuck in native code; the run then ends the process.
constexpr int kStuckRealSeconds = 120;

// Ends the run: thrown from the clock or the fatal hook, caught by run_soak.
struct SoakStop {
    std::string why;
};

struct Soak {
    const SoakOptions* opt;
    SoakFigures fig;
    uint64_t now = kStartUs;
    uint64_t last_progress = kStartUs, last_round_end = kStartUs, player_since = 0;
    uint32_t last_tick = 0, last_demo = 0, last_turns = 0, last_shot = 0;
    bool tick_seen = false, done = false;
    std::string failure;
    std::vector<u8*> memories;  // the guest memories of the programs running when the run stops
    std::atomic<uint64_t> looks{0};
};
Soak* g_soak = nullptr;

double seconds(uint64_t us) { return (double)us / 1e6; }

uint32_t rd(uint32_t address) { return rd32(address); }

// Throws the stop, keeping the running programs' guest memories to free:
// their process runners never get to free them.
[[noreturn]] void stop(const std::string& why) {
    for (ProcessRecord* p = g_proc; p; p = p->parent) g_soak->memories.push_back(p->memory);
    throw SoakStop{why};
}

void fail(const std::string& why) {
    if (g_soak->failure.empty()) g_soak->failure = why;
}

// What the game is doing, for a failure's message: the round and the turn.
std::string game_state() {
    const uint32_t unit = mxls::UnitRecord + mxls::UnitRecord_size * rd(mxls::current_unit);
    char text[600];
    snprintf(text, sizeof text,
             " (tick %u, demo %u, game running %u, menu screen %d, round ticks left %d, turns %u, unit %u with "
             "weapon %u in state %u at (%d, %d) moving (%d, %d) flag %u, turn ticks left %d, turn clock stopped %u, action started %u, input %u, "
             "turn flow delay %d)",
             rd(mxls::tick), rd(mxls::demo_mode), rd(mxls::game_running), (int)rd(mxls::screen_id),
             (int)rd(mxls::round_ticks_left), rd(mxls::turns_played), rd(mxls::current_unit),
             rd(unit + mxls::UnitRecord_weapon), rd(unit + mxls::UnitRecord_state),
             (int)rd(unit + mxls::UnitRecord_pos_x), (int)rd(unit + mxls::UnitRecord_pos_y),
             (int)rd(unit + mxls::UnitRecord_vel_x), (int)rd(unit + mxls::UnitRecord_vel_y),
             rd(unit + mxls::UnitRecord_moving), (int)rd(mxls::turn_time_left),
             rd(mxls::action_taken), rd(mxls::fire_lock), rd(mxls::turn_input), (int)rd(mxls::settle_ticks));
    return text;
}

// Reads the game's state once per look at the clock.
void observe(Soak& s) {
    if (!g_proc || !M) return;
    if (g_proc->module == &play_module) {
        if (!s.player_since) s.player_since = s.now;
        if (seconds(s.now - s.player_since) > kFilmSeconds)
            fail("the film player ran for more than " + std::to_string((int)kFilmSeconds) + " game seconds");
        s.last_progress = s.now;
        return;
    }
    s.player_since = 0;
    if (g_proc->module != &mxls_module) return;

    uint32_t tick = rd(mxls::tick);
    if (!s.tick_seen || tick != s.last_tick) {
        if (s.tick_seen) s.fig.ticks += (int32_t)(tick - s.last_tick) > 0 ? tick - s.last_tick : 1;
        s.tick_seen = true;
        s.last_tick = tick;
        s.last_progress = s.now;
    } else if (seconds(s.now - s.last_progress) > s.opt->hang_seconds) {
        char text[160];
        snprintf(text, sizeof text, "hang: no logic tick for %.0f game seconds", s.opt->hang_seconds);
        fail(text + game_state());
    }

    uint32_t demo = rd(mxls::demo_mode);
    if (demo && !s.last_demo) {
        // A demo game starts: the computer player's generator, which the
        // game never seeds, gets a seed of the run's own.
        uint32_t seed = (s.opt->seed * 2654435761u + (uint32_t)s.fig.rounds * 40503u) >> 16;
        wr32(mxls::second_random_seed, seed & 0xFFFF);
        s.last_turns = rd(mxls::turns_played);
    }
    if (demo) {
        uint32_t turns = rd(mxls::turns_played);
        if (turns > s.last_turns) s.fig.turns += (int)(turns - s.last_turns);
        s.last_turns = turns;
        uint32_t shot = rd(mxls::crosshair_hidden);
        if (shot && !s.last_shot) s.fig.shots++;
        s.last_shot = shot;
    } else if (s.last_demo) {
        // The demo game ended: the top-level menu was built again.
        s.fig.rounds++;
        s.last_round_end = s.now;
        s.last_shot = 0;
        if (s.opt->on_round) s.opt->on_round(s.fig.rounds, s.fig.turns, s.fig.shots, seconds(s.now - kStartUs));
        if (s.fig.rounds >= s.opt->rounds) s.done = true;
    }
    s.last_demo = demo;
    if (seconds(s.now - s.last_round_end) > s.opt->round_seconds)
        fail("no demo round ended within " + std::to_string((int)s.opt->round_seconds) + " game seconds" +
             game_state());
}

uint64_t soak_time() {
    Soak& s = *g_soak;
    s.now += kLookStepUs;
    if (rt_poll_budget == 4000 && rt_in_irq == 0) {
        // The start of a poll: the clock goes on to the next timer tick, so
        // that no wait of the guest spins longer than one poll, and the
        // picture is never due (the soak shows nothing).
        if (g_next_tick > s.now && g_next_tick - s.now <= kLongestTickUs) s.now = g_next_tick;
        g_next_frame = s.now + 3600000000u;
    }
    s.looks.fetch_add(1, std::memory_order_relaxed);
    observe(s);
    // The run stops where the program's own quit request would: at the start
    // of a poll (which has just reset the poll budget), outside interrupts.
    if ((s.done || !s.failure.empty()) && rt_poll_budget == 4000 && rt_in_irq == 0)
        stop(s.failure);
    return s.now;
}

void soak_sleep(uint32_t us) { g_soak->now += us; }

void soak_fatal(const char* message) { stop(std::string("fatal: ") + message); }

void soak_start_failed(const char* message) { fail(std::string("the program did not start: ") + message); }

double cpu_now() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

// Ends the process when the guest stops looking at the clock for long: it is
// then stuck in native code, where no exception can reach it.
class StuckWatch {
public:
    explicit StuckWatch(const Soak& s) : thread_([this, &s] {
        std::unique_lock<std::mutex> lock(m_);
        uint64_t seen = s.looks.load();
        int quiet = 0;
        while (!cv_.wait_for(lock, std::chrono::seconds(1), [this] { return over_; })) {
            uint64_t looks = s.looks.load();
            quiet = looks == seen ? quiet + 1 : 0;
            seen = looks;
            if (quiet >= kStuckRealSeconds) {
                fprintf(stderr,
                        "soak: the program has not looked at the clock for %d s: stuck (after %d rounds, %d "
                        "turns, %d shots)\n",
                        kStuckRealSeconds, s.fig.rounds, s.fig.turns, s.fig.shots);
                fflush(stderr);
                _exit(4);
            }
        }
    }) {}
    ~StuckWatch() {
        {
            std::lock_guard<std::mutex> lock(m_);
            over_ = true;
        }
        cv_.notify_all();
        thread_.join();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool over_ = false;
    std::thread thread_;
};

}  // namespace

SoakFigures run_soak(const SoakOptions& options) {
    Soak s;
    s.opt = &options;
    g_soak = &s;

    std::error_code no_temp;
    std::string user = (std::filesystem::temp_directory_path(no_temp) / "moxel-soak-XXXXXX").string();
    if (no_temp || !mkdtemp(user.data())) {
        s.fig.failure = "cannot make a user folder in the temporary folder ($TMPDIR, else /tmp)";
        return s.fig;
    }
    FILE* log = options.log_path.empty() ? nullptr : fopen(options.log_path.c_str(), "w");
    FILE* saved_log = g_logfile;
    int saved_verbose = rt_verbose;
    const int saved_fixed_clock = rt_fixed_clock;
    if (log) g_logfile = log;
    const HostHooks saved_hooks = g_host_hooks;
    g_host_hooks.time = soak_time;
    g_host_hooks.sleep = soak_sleep;
    g_host_hooks.fatal = soak_fatal;
    g_host_hooks.start_failed = soak_start_failed;

    HostOptions opt{};
    opt.game_dir = options.game_dir.c_str();
    opt.user_dir = user.c_str();
    opt.no_intro = options.intro ? 0 : 1;
    opt.verbose = log ? 1 : 0;
    opt.fixed_clock = 1;  // the same run each time

    double cpu_start = cpu_now();
    {
        StuckWatch watch(s);
        try {
            int status = game_main(&opt);
            fail("the program ended by itself with status " + std::to_string(status));
        } catch (const SoakStop& stop) {
            if (!stop.why.empty()) fail(stop.why);
        }
    }
    s.fig.cpu_seconds = cpu_now() - cpu_start;
    s.fig.game_seconds = seconds(s.now - kStartUs);
    s.fig.failure = s.failure;

    // What the process runners would have put back.
    for (u8* memory : s.memories) free(memory);
    g_proc = nullptr;
    M = nullptr;
    rt_in_irq = 0;
    g_int_depth = 0;
    dos_close_all();
    vfs_reset();
    g_host_hooks = saved_hooks;
    g_logfile = saved_log;
    rt_verbose = saved_verbose;
    rt_fixed_clock = saved_fixed_clock;
    if (log) fclose(log);
    std::error_code ec;
    std::filesystem::remove_all(user, ec);
    g_soak = nullptr;
    return s.fig;
}

}  // namespace demo
