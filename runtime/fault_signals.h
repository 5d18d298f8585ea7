// The guard around runs of translated code: while one lives on a thread, a
// SIGFPE, SIGSEGV or SIGBUS raised there ends through rt_fatal with a message
// that names the signal and, where it can tell, the translated function of
// the program run (or of a program guarded before), status 3.  Guards nest;
// the outermost one of a thread runs the handler on an alternate stack of
// its own, which it takes down again when it ends.
#pragma once

struct ModuleDescriptor;

struct RtFaultGuard {
    explicit RtFaultGuard(const ModuleDescriptor* program);
    ~RtFaultGuard();
    RtFaultGuard(const RtFaultGuard&) = delete;
    RtFaultGuard& operator=(const RtFaultGuard&) = delete;
};

// How many threads hold a guard's alternate stack now (0 once every guard
// has ended).
int rt_fault_alt_stacks_held();
