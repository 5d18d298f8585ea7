// Quit requests and the fatal path of the host.
#include <stdio.h>
#include <unistd.h>

#include <atomic>

#include "host/host.h"

static std::atomic<int> g_quit{0};

int host_should_quit() { return g_quit.load(std::memory_order_acquire); }

void host_request_quit() { g_quit.exchange(1); }

void host_fatal(const char* message) {
    const char* text = message && message[0] ? message : "The game stopped with an error.";
    host_log_flush();
    if (g_host_hooks.fatal) g_host_hooks.fatal(text);
    fprintf(stderr, "moxel64: %s\n", text);
    fflush(stderr);
    host_log_flush();
    _exit(3);
}

void host_start_failed(const char* message) {
    host_log_flush();
    if (g_host_hooks.start_failed) g_host_hooks.start_failed(message);
    fprintf(stderr, "moxel64: %s\n", message);
    fflush(stderr);
}
