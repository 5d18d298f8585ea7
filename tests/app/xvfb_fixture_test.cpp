// The helpers of the tests under Xvfb that decide what those tests see: the
// display number each run starts its search from, the careless parent a
// driver runs under, and the threads of the program found running below the
// priority it started at.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/app/xvfb_fixture.h"

namespace {

// XVFB_FIRST as the test sets it, put back afterwards.
class XvfbFirst : public ::testing::Test {
protected:
    void SetUp() override {
        const char* first = getenv("XVFB_FIRST");
        had_ = first != nullptr;
        if (had_) saved_ = first;
    }
    void TearDown() override {
        if (had_) setenv("XVFB_FIRST", saved_.c_str(), 1);
        else unsetenv("XVFB_FIRST");
    }

    bool had_ = false;
    std::string saved_;
};

// Each run starts from a number moved by its own offset: XVFB_FIRST plus the
// offset, or without it a number from the process id in 100..899 moved by
// the offset (around that range), so that runs side by side search apart.
TEST_F(XvfbFirst, EachRunsOffsetMovesItsNumber) {
    struct {
        const char* first;  // XVFB_FIRST, or not set
        int offset, pid, number;
    } cases[] = {
        {"50", 200, 1234, 250}, {"50", 400, 1234, 450}, {"91", 600, 7, 691}, {"", 0, 1000, 300},
        {nullptr, 0, 1000, 300}, {nullptr, 200, 1000, 500}, {nullptr, 400, 1000, 700},
        {nullptr, 600, 1000, 100},  // around the range
        {nullptr, 0, 799, 899},     {nullptr, 0, 800, 100}, {nullptr, 300, 123456, 656},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.first ? c.first : "(not set)") + " " + std::to_string(c.offset) + " " +
                     std::to_string(c.pid));
        if (c.first) setenv("XVFB_FIRST", c.first, 1);
        else unsetenv("XVFB_FIRST");
        EXPECT_EQ(xvfb::first_display_number(c.offset, c.pid), c.number);
    }
}

// A driver runs under a careless parent: SIGTERM blocked and SIGINT and
// SIGQUIT ignored, which a child started with a plain fork keeps, while one
// started with fork_child has every signal back to its default action and
// unblocked.  Once the driver has returned this process has its own
// signals back.
bool term_blocked() {
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    return sigismember(&mask, SIGTERM) == 1;
}
bool ignored(int sig) {
    struct sigaction now {};
    sigaction(sig, nullptr, &now);
    return now.sa_handler == SIG_IGN;
}
// What a child started by `start` finds: bit 0 SIGTERM blocked, bit 1
// SIGINT ignored, bit 2 SIGQUIT ignored.
int child_finds(pid_t (*start)()) {
    const pid_t pid = start();
    if (pid == 0) _exit(term_blocked() | ignored(SIGINT) << 1 | ignored(SIGQUIT) << 2);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST(XvfbDriver, RunsUnderACarelessParent) {
    const char* kDriver = "MOXEL64_XVFB_FIXTURE_TEST_DRIVER";
    ASSERT_EQ(getenv(kDriver), nullptr);
    // Whatever this process was started with (a shell starts its background
    // jobs with SIGINT and SIGQUIT ignored).
    const xvfb::ParentSignals careful(xvfb::ParentSignals::CAREFUL);
    ASSERT_FALSE(term_blocked() || ignored(SIGINT) || ignored(SIGQUIT));
    setenv(kDriver, "1", 1);
    int plain = -1, taken_back = -1;
    xvfb::drive_under_xvfb(kDriver, "", 0, [&] {
        plain = child_finds([] { return fork(); });
        taken_back = child_finds([] { return xvfb::fork_child(); });
    });
    unsetenv(kDriver);
    EXPECT_EQ(plain, 7);
    EXPECT_EQ(taken_back, 0);
    EXPECT_FALSE(term_blocked() || ignored(SIGINT) || ignored(SIGQUIT));
}

// The threads of the process below: a name and how each takes its priority.
struct PriorityThread {
    const char* name;
    void (*take)();
};
const PriorityThread kPriorityThreads[] = {
    {"ordinary", [] {}},
    {"lowered", [] { setpriority(PRIO_PROCESS, (id_t)gettid(), getpriority(PRIO_PROCESS, (id_t)gettid()) + 5); }},
    {"idle",
     [] {
         sched_param p{};
         pthread_setschedparam(pthread_self(), SCHED_IDLE, &p);
     }},
    {"at-ten", [] { setpriority(PRIO_PROCESS, (id_t)gettid(), 10); }},
};

// A process started at nice `start` (0 only where this process may go
// there) with four threads besides its first: one left as it is, one 5
// nice values lower, one that runs only when nothing else wants to, and one
// set to nice 10.  Its pid, once all its threads run; the nice value it
// started at goes to `*started` (none when a thread did not start).
pid_t threads_of_all_priorities(int start, int* started) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        close(ready[0]);
        setpriority(PRIO_PROCESS, 0, start);
        const int nice = getpriority(PRIO_PROCESS, 0);
        if (write(ready[1], &nice, sizeof nice) != sizeof nice) _exit(1);
        static int fd;
        fd = ready[1];
        for (const PriorityThread& thread : kPriorityThreads) {
            pthread_t t;
            pthread_create(
                &t, nullptr,
                [](void* arg) -> void* {
                    // It names itself, takes its priority and says so.
                    const auto* self = static_cast<const PriorityThread*>(arg);
                    pthread_setname_np(pthread_self(), self->name);
                    self->take();
                    if (write(fd, "t", 1) != 1) _exit(1);
                    for (;;) pause();
                },
                (void*)&thread);
        }
        for (;;) pause();
    }
    close(ready[1]);
    bool ok = read(ready[0], started, sizeof *started) == sizeof *started;
    char c;
    for (size_t i = 0; i < std::size(kPriorityThreads) && ok; i++) ok = read(ready[0], &c, 1) == 1;
    close(ready[0]);
    if (!ok) *started = -100;
    return pid;
}

// The threads below the priority the program started at, when it started
// at nice 0 and when it started under `nice`: a thread set to the nice value
// the program already runs at is not below it.
TEST(LowPriorityThreads, AreThoseBelowTheProgramsStart) {
    struct {
        int start;
        std::vector<std::string> found;
    } cases[] = {
        {10, {"idle nice 10 policy 5", "lowered nice 15 policy 0"}},
        {0, {"at-ten nice 10 policy 0", "idle nice 0 policy 5", "lowered nice 5 policy 0"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("started at nice " + std::to_string(c.start));
        int started = -100;
        const pid_t pid = threads_of_all_priorities(c.start, &started);
        ASSERT_GT(pid, 0);
        std::vector<std::string> found = xvfb::low_priority_threads(pid, started);
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        ASSERT_NE(started, -100) << "the process's threads did not start";
        // Below this process's own nice value only with the right to it.
        if (started != c.start) GTEST_SKIP() << "this process may not start one at nice " << c.start;
        std::sort(found.begin(), found.end());
        EXPECT_EQ(found, c.found);
    }
}

}  // namespace
