// Test fixture for translated functions and services.
//
// GuestTest gives each test a fresh zero-filled guest memory, a fresh
// register file and descriptor table, the sound, CD and display devices as
// a fresh process has them, and a running test program whose address table
// the test fills with its own functions (captureless lambdas or plain
// functions).  Helpers place bytes, strings and stack arguments.
//
// Non-local exits are C++ exceptions: rt_exit_process throws RtProcessExit
// (caught by the process runner), a chain to a default interrupt handler
// throws RtInterruptChain (caught by the guest interrupt call it ends).  A
// test that runs code which may end the program catches RtProcessExit or uses
// run_until_exit().  Fatal errors end the process with status 3: test them
// with EXPECT_EXIT(..., testing::ExitedWithCode(3), "message").
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "host/audio_output.h"
#include "host/host.h"
#include "pc/cd/cd.h"
#include "pc/opl/opl.h"
#include "pc/vga/vga.h"
#include "runtime/clib/clib.h"
#include "runtime/loader.h"
#include "runtime/rt.h"

// A virtual host clock: host_time_us returns `now`, host_sleep_us advances it
// and records the sleeps.
struct VirtualClock {
    static inline u64 now = 1000000;
    static inline std::vector<u32> sleeps;
    static u64 time() { return now; }
    static void sleep(u32 us) {
        sleeps.push_back(us);
        now += us;
    }
    static void install() {
        now = 1000000;
        sleeps.clear();
        g_host_hooks.time = time;
        g_host_hooks.sleep = sleep;
    }
    static void remove() {
        g_host_hooks.time = nullptr;
        g_host_hooks.sleep = nullptr;
    }
};

// The devices as a fresh process has them, whatever an earlier test left,
// so that the guest's polls and waits take the same course in any order:
// the sound hardware not set up yet (the first poll sets up the card, its
// DMA channels and the FM chip and starts the mixer at that poll's look at
// the clock, on the clock the test runs then); the CD player stopped; the
// sample ring empty and not playing; the display adapter as at power-on,
// with no reads of its retrace status counted (every 200 of them a guest
// that keeps reading it is given a short sleep).
inline void fresh_devices() {
    g_opl_tables_built = false;
    cd_init();
    host_audio_ring_reset(0);
    vga_init();
}

// One pass of a guest loop round its poll point, on the virtual clock: a
// guest that works changes a register and takes work_us before its next
// poll; one that only waits polls again at once in the same state.
inline void guest_loop_pass(bool works, u64 work_us) {
    rt_poll_budget = 1;
    poll_tick();
    if (works) {
        R.EBX++;
        VirtualClock::now += work_us;
    }
}

// A host clock for tests that let the guest busy-wait on the emulated
// timer or display: every look at it moves it on by 200 us, every sleep by
// the time slept, so that such waits come to an end.
struct SteppingClock {
    static inline u64 now = 1000000;
    static u64 time() { return now += 200; }
    static void sleep(u32 us) { now += us; }
    static void install() {
        now = 1000000;
        g_host_hooks.time = time;
        g_host_hooks.sleep = sleep;
    }
};

// Whether two register files hold the same guest state, compared member by
// member: EXPECT_TRUE(same_registers(before, R)) names every register that
// differs with both values.  A byte-wise comparison is wrong here: a copy of
// the register file leaves the flag members' own bytes and the padding
// undefined.  The six status flags are compared as the guest reads them
// (the same flags may be kept as different operands), the x87 registers bit
// for bit (so that a NaN equals itself and -0.0 differs from 0.0).
inline ::testing::AssertionResult same_registers(const RegisterFile& want, const RegisterFile& got) {
    // A member added to the register file must be compared below too.
    static_assert(sizeof(RegisterFile) == 152, "compare the new register file member in same_registers");
    std::string diff;
    auto check = [&diff](const char* name, u64 w, u64 g) {
        if (w == g) return;
        char line[96];
        snprintf(line, sizeof line, "\n  %s: expected 0x%llx, got 0x%llx", name, (unsigned long long)w,
                 (unsigned long long)g);
        diff += line;
    };
#define SAME_REGISTER(name) check(#name, want.name, got.name)
    SAME_REGISTER(EAX); SAME_REGISTER(ECX); SAME_REGISTER(EDX); SAME_REGISTER(EBX);
    SAME_REGISTER(ESP); SAME_REGISTER(EBP); SAME_REGISTER(ESI); SAME_REGISTER(EDI);
    SAME_REGISTER(DF); SAME_REGISTER(IF);
    SAME_REGISTER(CF); SAME_REGISTER(OF); SAME_REGISTER(SF); SAME_REGISTER(ZF); SAME_REGISTER(AF); SAME_REGISTER(PF);
    SAME_REGISTER(ES); SAME_REGISTER(CS); SAME_REGISTER(SS); SAME_REGISTER(DS); SAME_REGISTER(FS); SAME_REGISTER(GS);
    SAME_REGISTER(ES_base); SAME_REGISTER(FS_base); SAME_REGISTER(GS_base); SAME_REGISTER(DS_base);
    SAME_REGISTER(TOP); SAME_REGISTER(FCW); SAME_REGISTER(FSW);
#undef SAME_REGISTER
    for (int i = 0; i < 8; i++) {
        u64 w, g;
        memcpy(&w, &want.ST[i], sizeof w);
        memcpy(&g, &got.ST[i], sizeof g);
        if (w == g) continue;
        char line[96];
        snprintf(line, sizeof line, "\n  ST[%d]: expected %g (0x%llx), got %g (0x%llx)", i, want.ST[i],
                 (unsigned long long)w, got.ST[i], (unsigned long long)g);
        diff += line;
    }
    if (diff.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the register files differ:" << diff;
}

// Collects the log lines written while it lives.
class LogCapture {
public:
    explicit LogCapture(int verbose = 1) : saved_verbose_(rt_verbose), saved_(g_logfile) {
        file_ = tmpfile();
        g_logfile = file_;
        rt_verbose = verbose;
    }
    ~LogCapture() {
        g_logfile = saved_;
        rt_verbose = saved_verbose_;
        if (file_) fclose(file_);
    }
    std::string text() const {
        fflush(file_);
        std::string s;
        rewind(file_);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, file_)) > 0) s.append(buf, n);
        return s;
    }
    bool contains(const std::string& needle) const { return text().find(needle) != std::string::npos; }

private:
    int saved_verbose_;
    FILE* saved_;
    FILE* file_;
};

class GuestTest : public ::testing::Test {
protected:
    static constexpr u32 kStackTop = 0x300000;
    static constexpr u32 kReturn = 0x00BEEF00;  // return address pushed by call_guest

    void SetUp() override {
        memory_ = (u8*)calloc(1, GUEST_MEM_ALLOC);
        ASSERT_NE(memory_, nullptr);
        M = memory_;
        rt_reset_start_registers(kStackTop);
        module_ = ModuleDescriptor{"TEST.EXE", "", 0, kStackTop, nullptr, 0};
        proc_ = ProcessRecord{};
        proc_.module = &module_;
        proc_.memory = memory_;
        g_proc = &proc_;
        g_int_depth = 0;
        rt_in_irq = 0;
        rt_poll_budget = 4000;
        // The interrupt controllers and the scheduler as at power-on: an
        // earlier test's guest may have masked a line or left a tick pending.
        for (int k = 0; k < 2; k++) g_pic_mask[k] = g_pic_isr[k] = g_pic_read_isr[k] = 0;
        g_paused = 0;
        g_irq0_pending = 0;
        g_polls_idle = 0;
        rt_in_service = 0;
        fresh_devices();
        saved_rt_hooks_ = g_rt_hooks;
        saved_host_hooks_ = g_host_hooks;
    }

    void TearDown() override {
        // Library state is kept per process record; the next test's record
        // may sit at the same address and must not find this one's.
        clib_close_process();
        g_proc = nullptr;
        M = nullptr;
        free(memory_);
        g_rt_hooks = saved_rt_hooks_;
        g_host_hooks = saved_host_hooks_;
    }

    // Replaces the test program's address table (sorted here).
    void set_table(std::initializer_list<FuncEntry> entries) {
        table_.assign(entries.begin(), entries.end());
        std::sort(table_.begin(), table_.end(),
                  [](const FuncEntry& a, const FuncEntry& b) { return a.address < b.address; });
        module_.table = table_.data();
        module_.count = (u32)table_.size();
    }
    void add_function(u32 address, GuestFn fn) {
        std::vector<FuncEntry> t = table_;
        t.push_back({address, fn});
        std::sort(t.begin(), t.end(), [](const FuncEntry& a, const FuncEntry& b) { return a.address < b.address; });
        table_ = t;
        module_.table = table_.data();
        module_.count = (u32)table_.size();
    }

    void put_bytes(u32 addr, std::initializer_list<u8> bytes) {
        for (u8 b : bytes) wr8(addr++, b);
    }
    void put_bytes(u32 addr, const std::vector<u8>& bytes) {
        for (u8 b : bytes) wr8(addr++, b);
    }
    void put_string(u32 addr, const std::string& s) {
        for (char c : s) wr8(addr++, (u8)c);
        wr8(addr, 0);
    }
    std::string get_string(u32 addr, size_t max = 4096) const {
        std::string s;
        for (size_t i = 0; i < max; i++) {
            u8 c = rd8(addr + (u32)i);
            if (!c) break;
            s.push_back((char)c);
        }
        return s;
    }
    std::vector<u8> get_bytes(u32 addr, size_t n) const {
        std::vector<u8> v(n);
        for (size_t i = 0; i < n; i++) v[i] = rd8(addr + (u32)i);
        return v;
    }

    // Pushes stack arguments right to left, so args[0] ends up at [ESP].
    void push_args(std::initializer_list<u32> args) {
        std::vector<u32> v(args);
        for (auto it = v.rbegin(); it != v.rend(); ++it) push32(*it);
    }

    // Calls a translated function as a guest CALL would: the return address
    // is pushed first; the callee's RET removes it.
    void call_guest(GuestFn fn) { call(kReturn, fn); }

    // Register contracts.  The distinct values a test puts in registers it
    // expects back; mark_registers() notes what every register holds (after
    // the test has put its arguments in), kept() then tells whether the
    // named ones ("EAX" .. "EDI", "ESP") still hold it.
    static constexpr u32 kMarkEAX = 0xA0A0A0A0, kMarkEBX = 0xB0B0B0B0, kMarkECX = 0xC0C0C0C0,
                         kMarkEDX = 0xD0D0D0D0, kMarkESI = 0x51515151, kMarkEDI = 0xD1D1D1D1,
                         kMarkEBP = 0xBBBBBBBB;
    static void distinct_registers() {
        R.EAX = kMarkEAX;
        R.EBX = kMarkEBX;
        R.ECX = kMarkECX;
        R.EDX = kMarkEDX;
        R.ESI = kMarkESI;
        R.EDI = kMarkEDI;
        R.EBP = kMarkEBP;
    }
    void mark_registers() { marked_ = {R.EAX, R.EBX, R.ECX, R.EDX, R.ESI, R.EDI, R.EBP, R.ESP}; }
    ::testing::AssertionResult kept(std::initializer_list<const char*> names) const {
        static const char* const all[] = {"EAX", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"};
        const u32 now[] = {R.EAX, R.EBX, R.ECX, R.EDX, R.ESI, R.EDI, R.EBP, R.ESP};
        for (const char* n : names)
            for (int i = 0; i < 8; i++)
                if (std::string(n) == all[i] && now[i] != marked_[i])
                    return ::testing::AssertionFailure()
                           << n << " changed from " << std::hex << marked_[i] << " to " << now[i];
        return ::testing::AssertionSuccess();
    }

    // Calls fn with distinct values in the registers it keeps (the others,
    // its arguments among them, stay as the test set them) and expects them
    // back, and ESP moved by the `pops` bytes of stack arguments it removes.
    void call_keeping(GuestFn fn, bool ebx, bool ecx, bool edx, bool esi, bool edi, bool ebp, u32 pops = 0) {
        if (ebx) R.EBX = kMarkEBX;
        if (ecx) R.ECX = kMarkECX;
        if (edx) R.EDX = kMarkEDX;
        if (esi) R.ESI = kMarkESI;
        if (edi) R.EDI = kMarkEDI;
        if (ebp) R.EBP = kMarkEBP;
        const u32 esp = R.ESP;
        call_guest(fn);
        EXPECT_EQ(R.ESP, esp + pops);
        if (ebx) {
            EXPECT_EQ(R.EBX, kMarkEBX);
        }
        if (ecx) {
            EXPECT_EQ(R.ECX, kMarkECX);
        }
        if (edx) {
            EXPECT_EQ(R.EDX, kMarkEDX);
        }
        if (esi) {
            EXPECT_EQ(R.ESI, kMarkESI);
        }
        if (edi) {
            EXPECT_EQ(R.EDI, kMarkEDI);
        }
        if (ebp) {
            EXPECT_EQ(R.EBP, kMarkEBP);
        }
    }
    // The contract of a callee that may change EAX only.
    void call_keeping_all_but_eax(GuestFn fn) { call_keeping(fn, true, true, true, true, true, true); }

    // Runs fn and returns the exit code if it ends the program, else -1.
    int run_until_exit(GuestFn fn) {
        try {
            call_guest(fn);
        } catch (const RtProcessExit& e) {
            return e.code;
        }
        return -1;
    }

    u8* memory_ = nullptr;
    RtHooks saved_rt_hooks_{};
    HostHooks saved_host_hooks_{};
    std::array<u32, 8> marked_{};
    ModuleDescriptor module_{};
    ProcessRecord proc_{};
    std::vector<FuncEntry> table_;
};
