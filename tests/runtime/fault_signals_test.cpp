// A fault of the host while translated code runs ends through the fatal
// path: a message naming the signal (and the translated function where the
// handler can tell), status 3.
#include <sys/mman.h>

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

TEST_F(FaultSignals, InvalidAccessInTranslatedCodeNamesTheFunction) {
    EXPECT_EXIT(
        {
            forbid_page_of(mxls::gus_mix_rate);
            RtFaultGuard guard(&mxls_module);
            R.EAX = 2;
            call_guest(mxls_429a7a);
        },
        testing::ExitedWithCode(3), "SIGSEGV .*at host address 0x[0-9a-f]+ in mxls_429a7a");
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

}  // namespace
