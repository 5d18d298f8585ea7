// The helpers of the tests under Xvfb that decide what those tests see: the
// display number each run starts its search from, and the threads of the
// program found running below the priority it started at.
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
// offset, or without it a number of this process's in 100..899 moved by the
// offset (around that range), so that runs side by side search apart.
TEST_F(XvfbFirst, EachRunsOffsetMovesItsNumber) {
    setenv("XVFB_FIRST", "50", 1);
    EXPECT_EQ(xvfb::first_display_number(200), 250);
    EXPECT_EQ(xvfb::first_display_number(400), 450);

    unsetenv("XVFB_FIRST");
    const int a = xvfb::first_display_number(200), b = xvfb::first_display_number(400);
    for (int n : {a, b}) {
        EXPECT_GE(n, 100);
        EXPECT_LT(n, 900);
    }
    EXPECT_EQ((b - a + 800) % 800, 200) << a << " " << b;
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
