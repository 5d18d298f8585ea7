// Quit requests and the fatal path of the host.
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "host/host.h"

static std::atomic<int> g_quit{0};

int host_should_quit() { return g_quit.load(std::memory_order_acquire); }

void host_request_quit() { g_quit.exchange(1); }

void host_fatal(const char* message) {
    // rt_fatal has logged the message; the alert shows it as text, with any
    // byte that is no text escaped.
    std::string shown = message && message[0] ? host_printable(message, HOST_TEXT_LINES | HOST_TEXT_MESSAGE) : "";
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
    std::string text = host_printable(message, HOST_TEXT_LINES | HOST_TEXT_MESSAGE);
    host_log_flush();
    if (hook) hook(text.c_str());
    fprintf(stderr, "moxel64: %s\n", text.c_str());
    fflush(stderr);
}

void host_start_failed(const char* message) { tell(g_host_hooks.start_failed, message); }

void host_program_failed(const char* message) { tell(g_host_hooks.program_failed, message); }

void host_tell(const char* text, unsigned flags, const char* log_prefix) {
    fprintf(stderr, "moxel64: %s\n", host_printable(text, flags | HOST_TEXT_MESSAGE).c_str());
    fflush(stderr);
    host_log((std::string(log_prefix) + text).c_str());
}

// The saves that failed since the last host_save_failures_forget.
static std::mutex g_saves_lock;
static HostSaveFailures g_failed_saves;

void host_save_failed(const char* message) {
    {
        std::lock_guard<std::mutex> l(g_saves_lock);
        std::vector<std::string>& last = g_failed_saves.last;
        last.push_back(host_printable(message, HOST_TEXT_MESSAGE));
        if (last.size() > HOST_SAVE_FAILURES_KEPT) last.erase(last.begin());
        g_failed_saves.count++;
    }
    // Standard error first: the window's alert may stay open for a while.
    host_tell(message, HOST_TEXT_LINES);
    if (g_host_hooks.save_failed)
        g_host_hooks.save_failed(host_printable(message, HOST_TEXT_LINES | HOST_TEXT_COMMANDS).c_str());
}

HostSaveFailures host_save_failures() {
    std::lock_guard<std::mutex> l(g_saves_lock);
    return g_failed_saves;
}

void host_save_failures_forget() {
    std::lock_guard<std::mutex> l(g_saves_lock);
    g_failed_saves = HostSaveFailures{};
}
