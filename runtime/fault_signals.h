// The guard around runs of translated code: while one lives on a thread, a
// SIGFPE, SIGSEGV or SIGBUS raised there ends through rt_fatal with a message
// that names the signal and, where it can tell, the translated function of
// the program run (or of a program guarded before), status 3.  Guards nest.
#pragma once

struct ModuleDescriptor;

struct RtFaultGuard {
    explicit RtFaultGuard(const ModuleDescriptor* program);
    ~RtFaultGuard();
    RtFaultGuard(const RtFaultGuard&) = delete;
    RtFaultGuard& operator=(const RtFaultGuard&) = delete;
};
