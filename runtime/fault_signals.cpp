// The last line of defence: a SIGFPE, SIGSEGV or SIGBUS that the host raises
// while translated code runs on a thread that armed the guard ends through
// the fatal path (message, register line, alert, status 3) instead of a
// silent death.  The handler runs on an alternate stack of its own, so that
// a host stack overflow is caught too.  Faults elsewhere (other threads,
// host code outside a guarded run) keep the default action.
#include <execinfo.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>

#include "runtime/fault_signals.h"
#include "runtime/rt.h"

namespace {

constexpr int kSignals[] = {SIGFPE, SIGSEGV, SIGBUS};
constexpr size_t kAltStackSize = 256 * 1024;  // the fatal path formats and logs on it

thread_local int t_guard_depth = 0;
thread_local void* t_alt_stack = nullptr;
std::atomic<int> g_in_handler{0};

const char* signal_name(int sig) {
    switch (sig) {
        case SIGFPE: return "SIGFPE (arithmetic fault)";
        case SIGSEGV: return "SIGSEGV (invalid memory access)";
        default: return "SIGBUS (bus error)";
    }
}

// The translated function whose host code starts closest below `pc`, from
// the address tables of both programs; 0 when pc lies outside their code.
u32 guest_function_near(uintptr_t pc) {
    u32 best = 0;
    uintptr_t best_start = 0, lowest = UINTPTR_MAX, highest = 0;
    for (const ModuleDescriptor* m : {&mxls_module, &play_module}) {
        for (u32 i = 0; i < m->count; i++) {
            uintptr_t start = (uintptr_t)m->table[i].function;
            if (start < lowest) lowest = start;
            if (start > highest) highest = start;
            if (start <= pc && start >= best_start) {
                best_start = start;
                best = m->table[i].address;
            }
        }
    }
    // A function's code is not that long: beyond the last start by more
    // than this, pc is host code after the translated functions.
    constexpr uintptr_t kLongestFunction = 64 * 1024;
    if (pc < lowest || pc > highest + kLongestFunction) return 0;
    return best;
}

const char* program_prefix(u32 address) {
    for (u32 i = 0; i < play_module.count; i++)
        if (play_module.table[i].address == address) return "play";
    return "mxls";
}

void on_fault(int sig, siginfo_t* info, void* context) {
    if (t_guard_depth == 0) {
        // Not ours: the default action, as if no handler were installed (a
        // fault the processor raised comes again on return).
        signal(sig, SIG_DFL);
        if (!info || info->si_code <= 0) raise(sig);
        return;
    }
    if (g_in_handler.exchange(1)) {
        // A fault inside the fatal path: end at once.
        static const char text[] = "moxel64: a second fault while ending on a fault\n";
        ssize_t ignored = write(2, text, sizeof text - 1);
        (void)ignored;
        _exit(3);
    }
    uintptr_t pc = 0;
#if defined(__x86_64__)
    pc = (uintptr_t)((ucontext_t*)context)->uc_mcontext.gregs[REG_RIP];
#endif
    // The innermost frame in translated code: the faulting instruction, or
    // the first return address in translated code when the fault lies in a
    // library routine that translated code called.
    u32 guest = pc ? guest_function_near(pc) : 0;
    if (!guest) {
        void* frames[32];
        int n = backtrace(frames, 32);
        for (int i = 0; i < n && !guest; i++) guest = guest_function_near((uintptr_t)frames[i]);
    }
    char where[64] = "";
    if (guest) snprintf(where, sizeof where, " in %s_%06x", program_prefix(guest), guest);
    rt_fatal("%s at host address %p%s", signal_name(sig), info ? info->si_addr : nullptr, where);
}

}  // namespace

RtFaultGuard::RtFaultGuard() {
    // backtrace loads its unwinder on first use: never first in the handler.
    static const bool unwinder_loaded = [] {
        void* frame;
        return backtrace(&frame, 1) >= 0;
    }();
    (void)unwinder_loaded;
    if (!t_alt_stack) {
        // One alternate stack per thread, kept for the thread's life.
        t_alt_stack = malloc(kAltStackSize);
        stack_t ss{};
        ss.ss_sp = t_alt_stack;
        ss.ss_size = kAltStackSize;
        if (t_alt_stack) sigaltstack(&ss, nullptr);
    }
    // Installed again on every run: a fault outside a guard put the default
    // action back.
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals) sigaction(sig, &sa, nullptr);
    t_guard_depth++;
}

RtFaultGuard::~RtFaultGuard() { t_guard_depth--; }
