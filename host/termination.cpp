// Quit requests and the fatal path of the host.
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include "host/host.h"

static std::atomic<int> g_quit{0};

int host_should_quit() { return g_quit.load(std::memory_order_acquire); }

void host_request_quit() { g_quit.exchange(1); }

void host_fatal(const char* message) {
    // rt_fatal has logged the message; the alert shows it as text, with any
    // byte that is no text escaped.
    std::string shown = message && message[0] ? host_printable(message, HOST_TEXT_LINES) : "";
    const char* text = shown.empty() ? "The game stopped with an error." : shown.c_str();
    host_log_flush();
    if (g_host_hooks.fatal) g_host_hooks.fatal(text);
    fprintf(stderr, "moxel64: %s\n", text);
    fflush(stderr);
    host_log_flush();
    _exit(3);
}

// Tells the user through the hook, else on standard error.
static void tell(void (*hook)(const char*), const char* message) {
    std::string text = host_printable(message, HOST_TEXT_LINES);
    host_log_flush();
    if (hook) hook(text.c_str());
    fprintf(stderr, "moxel64: %s\n", text.c_str());
    fflush(stderr);
}

void host_start_failed(const char* message) { tell(g_host_hooks.start_failed, message); }

void host_program_failed(const char* message) { tell(g_host_hooks.program_failed, message); }

void host_save_failed(const char* message) {
    host_log(message);
    tell(g_host_hooks.save_failed, message);
}
