// A fault of the host while translated code runs ends through the fatal
// path: a message naming the signal (and the translated function where the
// handler can tell), status 3.
#include <signal.h>
#include <sys/mman.h>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/launcher.h"
#include "game/mxls.h"
#include "runtime/fault_signals.h"
#include "tests/guest_fixture.h"

namespace {

class FaultSignals : public GuestTest {};

// The page of guest memory that holds `at` can no longer be touched.
void forbid_page_of(u32 at) {
    const uintptr_t page = (uintptr_t)(M + at) & ~(uintptr_t)4095;
    ASSERT_EQ(mprotect((void*)page, 4096, PROT_NONE), 0);
}

// Also after many other programs have run in the process (as the tests'
// own programs do, one or more a test).
void guard_other_programs(int n) {
    static const FuncEntry one[] = {{0x401000, nullptr}};
    std::vector<ModuleDescriptor> others(n);
    for (ModuleDescriptor& m : others) {
        m = ModuleDescriptor{};
        m.name = "OTHER.EXE";
        m.table = one;
        m.count = 1;
        RtFaultGuard guard(&m);
    }
}

TEST_F(FaultSignals, InvalidAccessInTranslatedCodeNamesTheFunction) {
    for (int others : {0, 20}) {
        SCOPED_TRACE(others);
        EXPECT_EXIT(
            {
                guard_other_programs(others);
                forbid_page_of(mxls::gus_mix_rate);
                RtFaultGuard guard(&mxls_module);
                R.EAX = 2;
                call_guest(mxls_429a7a);
            },
            testing::ExitedWithCode(3), "SIGSEGV .*at host address 0x[0-9a-f]+ in mxls_429a7a");
    }
}

volatile int g_zero = 0, g_seven = 7;
// Recurses until the stack runs out (g_seven is never 0).
int deeper(int n) {
    volatile char frame[4096];
    frame[0] = (char)n;
    return g_seven != 0 ? deeper(n + 1) + frame[0] : 0;
}

TEST_F(FaultSignals, ArithmeticFaultAndStackOverflowEndWithAMessage) {
    EXPECT_EXIT(
        {
            RtFaultGuard guard(&mxls_module);
            R.EAX = (u32)(g_seven / g_zero);
        },
        testing::ExitedWithCode(3), "SIGFPE");
    // The handler runs on a stack of its own.
    EXPECT_EXIT(
        {
            RtFaultGuard guard(&mxls_module);
            R.EAX = (u32)deeper(0);
        },
        testing::ExitedWithCode(3), "SIGSEGV");
}

TEST_F(FaultSignals, FaultOutsideAGuardKeepsTheDefaultAction) {
    EXPECT_EXIT(
        {
            { RtFaultGuard guard(&mxls_module); }
            forbid_page_of(0x400000);
            R.EAX = rd32(0x400000);
        },
        testing::KilledBySignal(SIGSEGV), "");
}


// A thread's alternate signal stack belongs to whoever set it up (the C
// library's thread start, a sanitizer): the guard's own stack is there only
// while a guard lives, and what the thread had before comes back.
TEST_F(FaultSignals, GuardTakesItsAlternateStackDownWhenItEnds) {
    static std::vector<char> own(64 * 1024);
    for (const bool had_one : {false, true}) {
        SCOPED_TRACE(had_one ? "the thread had an alternate stack" : "the thread had none");
        stack_t inside{}, after{};
        int held_inside = -1;
        std::thread([&] {
            stack_t original, before{};
            sigaltstack(nullptr, &original);
            before.ss_flags = had_one ? 0 : SS_DISABLE;
            before.ss_sp = had_one ? own.data() : nullptr;
            before.ss_size = had_one ? own.size() : 0;
            ASSERT_EQ(sigaltstack(&before, nullptr), 0);
            {
                RtFaultGuard guard(&mxls_module);
                {
                    RtFaultGuard nested(&mxls_module);
                }
                sigaltstack(nullptr, &inside);
                held_inside = rt_fault_alt_stacks_held();
            }
            sigaltstack(nullptr, &after);
            original.ss_flags &= SS_DISABLE;
            sigaltstack(&original, nullptr);
        }).join();
        // Ours while the guard lived, also after a nested guard ended.
        EXPECT_FALSE(inside.ss_flags & SS_DISABLE);
        EXPECT_NE(inside.ss_sp, (void*)own.data());
        EXPECT_EQ(held_inside, 1);
        // Afterwards the thread's own again, and our block freed.
        if (had_one) {
            EXPECT_FALSE(after.ss_flags & SS_DISABLE);
            EXPECT_EQ(after.ss_sp, (void*)own.data());
            EXPECT_EQ(after.ss_size, own.size());
        } else {
            EXPECT_TRUE(after.ss_flags & SS_DISABLE);
        }
        EXPECT_EQ(rt_fault_alt_stacks_held(), 0);
    }
}

}  // namespace
