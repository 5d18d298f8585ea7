// A fault of the host while translated code runs ends through the fatal
// path: a message naming the signal (and the translated function where the
// handler can tell), status 3.
#include <sys/mman.h>

#include <gtest/gtest.h>

#include "game/mxls.h"
#include "runtime/fault_signals.h"
#include "tests/guest_fixture.h"

namespace {

class FaultSignals : public GuestTest {};

// Guest memory that cannot be touched: every access faults.
void unmapped_memory() {
    void* p = mmap(nullptr, GUEST_MEM_ALLOC, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(p, MAP_FAILED);
    M = (u8*)p;
}

TEST_F(FaultSignals, InvalidAccessInTranslatedCodeNamesTheFunction) {
    EXPECT_EXIT(
        {
            unmapped_memory();
            RtFaultGuard guard;
            R.EAX = 2;
            call_guest(mxls_429a7a);
        },
        testing::ExitedWithCode(3), "SIGSEGV .*at host address 0x[0-9a-f]+ in mxls_429a7a");
}

volatile int g_zero = 0;
int g_depth = 0;
int deeper(int n) {
    volatile char frame[4096];
    frame[0] = (char)n;
    g_depth++;
    return deeper(n + 1) + frame[0];
}

TEST_F(FaultSignals, ArithmeticFaultAndStackOverflowEndWithAMessage) {
    EXPECT_EXIT(
        {
            RtFaultGuard guard;
            R.EAX = (u32)(1 / g_zero);
        },
        testing::ExitedWithCode(3), "SIGFPE");
    // The handler runs on a stack of its own.
    EXPECT_EXIT(
        {
            RtFaultGuard guard;
            R.EAX = (u32)deeper(0);
        },
        testing::ExitedWithCode(3), "SIGSEGV");
}

TEST_F(FaultSignals, FaultOutsideAGuardKeepsTheDefaultAction) {
    EXPECT_EXIT(
        {
            { RtFaultGuard guard; }
            unmapped_memory();
            R.EAX = rd32(0x400000);
        },
        testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
