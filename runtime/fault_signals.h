// The guard around runs of translated code: while one lives on a thread, a
// SIGFPE, SIGSEGV or SIGBUS raised there ends through rt_fatal with a message
// that names the signal and, where it can tell, the translated function
// (status 3).  Guards nest.
#pragma once

struct RtFaultGuard {
    RtFaultGuard();
    ~RtFaultGuard();
    RtFaultGuard(const RtFaultGuard&) = delete;
    RtFaultGuard& operator=(const RtFaultGuard&) = delete;
};
