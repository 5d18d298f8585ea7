// The last line of defence: a SIGFPE, SIGSEGV or SIGBUS that the host raises
// while translated code runs on a thread that armed the guard ends through
// the fatal path (message, register line, alert, status 3) instead of a
// silent death.  The message names the translated function the fault hit
// (or the innermost one on the way to it) when the program still carries
// its symbol table.  The handler runs on an alternate stack of its own, so
// that a host stack overflow is caught too.  Faults elsewhere (other
// threads, host code outside a guarded run) get the action the signal had
// before (the default one, or a sanitizer's).
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <list>
#include <vector>

#include "runtime/fault_signals.h"
#include "runtime/rt.h"

namespace {

constexpr int kSignals[] = {SIGFPE, SIGSEGV, SIGBUS};
struct sigaction g_previous[3];  // the actions found before ours, per signal
constexpr size_t kAltStackSize = 256 * 1024;  // the fatal path formats and logs on it

thread_local int t_guard_depth = 0;
// The alternate stack the outermost guard of this thread installed, and the
// one (or none) it found there, put back when that guard ends.
thread_local void* t_alt_stack = nullptr;
thread_local stack_t t_previous_alt_stack;
std::atomic<int> g_alt_stacks_held{0};
std::atomic<int> g_in_handler{0};

const char* signal_name(int sig) {
    switch (sig) {
        case SIGFPE: return "SIGFPE (arithmetic fault)";
        case SIGSEGV: return "SIGSEGV (invalid memory access)";
        default: return "SIGBUS (bus error)";
    }
}

// Where each translated function's host code lies, from the program's own
// symbol table (read once per guest program, before any fault): start, end,
// guest address.
struct CodeSpan {
    uintptr_t start, end;
    u32 address;
    const char* program;  // the functions' prefix: "mxls" for MXLS.EXE
};
struct Function {
    uintptr_t start;
    u32 address;
    const char* program;
    bool operator<(const Function& o) const { return start < o.start; }
};
std::vector<CodeSpan> g_spans;
// The programs whose spans are in g_spans, each with its functions' prefix
// (a list: the spans point at the prefixes).  As many as are run: the
// program runs two, a test process one of its own for many tests.
struct SpannedProgram {
    const ModuleDescriptor* module;
    const FuncEntry* table;  // a descriptor made anew may take an old one's place
    char prefix[9];
};
std::list<SpannedProgram> g_programs;

int first_object_bias(struct dl_phdr_info* info, size_t, void* out) {
    *(uintptr_t*)out = info->dlpi_addr;
    return 1;  // the program itself comes first
}

void load_code_spans(const ModuleDescriptor* m) {
    for (const SpannedProgram& p : g_programs)
        if (p.module == m && p.table == m->table) return;
    if (!m->table) return;
    g_programs.push_back({m, m->table, {}});
    char* prefix = g_programs.back().prefix;
    size_t n = 0;
    for (const char* c = m->name; *c && *c != '.' && n < 8; c++) prefix[n++] = (char)(*c >= 'A' && *c <= 'Z' ? *c + 32 : *c);
    prefix[n] = 0;
    std::vector<Function> functions;
    for (u32 i = 0; i < m->count; i++) functions.push_back({(uintptr_t)m->table[i].function, m->table[i].address, prefix});
    std::sort(functions.begin(), functions.end());
    uintptr_t bias = 0;
    dl_iterate_phdr(first_object_bias, &bias);
    int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    Elf64_Ehdr eh;
    std::vector<Elf64_Shdr> sections;
    if (pread(fd, &eh, sizeof eh, 0) == (ssize_t)sizeof eh && memcmp(eh.e_ident, ELFMAG, SELFMAG) == 0 &&
        eh.e_ident[EI_CLASS] == ELFCLASS64 && eh.e_shentsize == sizeof(Elf64_Shdr)) {
        sections.resize(eh.e_shnum);
        const ssize_t bytes = (ssize_t)(sections.size() * sizeof(Elf64_Shdr));
        if (pread(fd, sections.data(), (size_t)bytes, (off_t)eh.e_shoff) != bytes) sections.clear();
    }
    for (const Elf64_Shdr& sh : sections) {
        if (sh.sh_type != SHT_SYMTAB || sh.sh_entsize != sizeof(Elf64_Sym)) continue;
        std::vector<Elf64_Sym> symbols(sh.sh_size / sizeof(Elf64_Sym));
        const ssize_t bytes = (ssize_t)(symbols.size() * sizeof(Elf64_Sym));
        if (pread(fd, symbols.data(), (size_t)bytes, (off_t)sh.sh_offset) != bytes) break;
        for (const Elf64_Sym& sym : symbols) {
            if (ELF64_ST_TYPE(sym.st_info) != STT_FUNC || sym.st_size == 0) continue;
            const uintptr_t start = (uintptr_t)sym.st_value + bias;
            auto it = std::lower_bound(functions.begin(), functions.end(), Function{start, 0, nullptr});
            if (it != functions.end() && it->start == start)
                g_spans.push_back({start, start + sym.st_size, it->address, it->program});
        }
    }
    close(fd);
    std::sort(g_spans.begin(), g_spans.end(), [](const CodeSpan& a, const CodeSpan& b) { return a.start < b.start; });
}

// The translated function whose host code holds `pc`; null when none does
// or the program carries no symbol table to tell.
const CodeSpan* guest_function_at(uintptr_t pc) {
    size_t lo = 0, hi = g_spans.size();
    while (lo < hi) {
        const size_t mid = lo + (hi - lo) / 2;
        if (g_spans[mid].end <= pc) lo = mid + 1;
        else hi = mid;
    }
    return lo < g_spans.size() && g_spans[lo].start <= pc ? &g_spans[lo] : nullptr;
}

void on_fault(int sig, siginfo_t* info, void* context) {
    if (t_guard_depth == 0) {
        // Not ours: the action found before ours (a fault the processor
        // raised comes again on return, one sent is sent again).
        for (int i = 0; i < 3; i++)
            if (kSignals[i] == sig) sigaction(sig, &g_previous[i], nullptr);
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
    const CodeSpan* guest = pc ? guest_function_at(pc) : nullptr;
    if (!guest) {
        void* frames[32];
        int n = backtrace(frames, 32);
        for (int i = 0; i < n && !guest; i++) guest = guest_function_at((uintptr_t)frames[i] - 1);
    }
    char where[64] = "";
    if (guest) snprintf(where, sizeof where, " in %s_%06x", guest->program, guest->address);
    rt_fatal("%s at host address %p%s", signal_name(sig), info ? info->si_addr : nullptr, where);
}

}  // namespace

RtFaultGuard::RtFaultGuard(const ModuleDescriptor* program) {
    // backtrace loads its unwinder on first use: never first in the handler.
    static const bool unwinder_loaded = [] {
        void* frame;
        return backtrace(&frame, 1) >= 0;
    }();
    (void)unwinder_loaded;
    if (program) load_code_spans(program);
    if (t_guard_depth == 0 && !t_alt_stack) {
        // The outermost guard of the thread installs a stack of its own.
        // Whatever stack was there (a sanitizer's, say) is kept aside and
        // comes back when this guard ends: its owner frees it when the
        // thread ends, and must not find ours there then.
        void* block = malloc(kAltStackSize);
        stack_t ss{};
        ss.ss_sp = block;
        ss.ss_size = kAltStackSize;
        if (block && sigaltstack(&ss, &t_previous_alt_stack) == 0) {
            t_alt_stack = block;
            g_alt_stacks_held++;
        } else {
            free(block);
        }
    }
    // Installed again on every run: a fault outside a guard put the action
    // found before back.
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_sigaction = on_fault;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    sigemptyset(&sa.sa_mask);
    for (int i = 0; i < 3; i++) {
        struct sigaction old;
        if (sigaction(kSignals[i], &sa, &old) == 0 && old.sa_sigaction != on_fault) g_previous[i] = old;
    }
    t_guard_depth++;
}

RtFaultGuard::~RtFaultGuard() {
    if (--t_guard_depth > 0 || !t_alt_stack) return;
    stack_t previous = t_previous_alt_stack;
    if (!(previous.ss_flags & SS_DISABLE)) previous.ss_flags = 0;  // SS_ONSTACK is a state, not a request
    if (sigaltstack(&previous, nullptr) != 0) return;  // still in use: kept for the next guard
    free(t_alt_stack);
    t_alt_stack = nullptr;
    g_alt_stacks_held--;
}

int rt_fault_alt_stacks_held() { return g_alt_stacks_held.load(); }
