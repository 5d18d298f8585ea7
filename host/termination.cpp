// Quit requests and the fatal path of the host.
#include <stdio.h>
#include <unistd.h>

#include <atomic>

#include "host/host.h"

static std::atomic<int> g_quit{0};

int host_should_quit() { return g_quit.load(std::memory_order_acquire); }

void host_request_quit() { g_quit.exchange(1); }

// True when the text is well-formed UTF-8: no stray continuation bytes, no
// overlong forms, no surrogates, nothing above U+10FFFF.
static bool utf8_valid(const char* text) {
    const unsigned char* p = (const unsigned char*)text;
    while (*p) {
        unsigned c = *p++;
        if (c < 0x80) continue;
        int more;
        unsigned min, cp;
        if (c >= 0xC2 && c <= 0xDF) more = 1, min = 0x80, cp = c & 0x1F;
        else if (c >= 0xE0 && c <= 0xEF) more = 2, min = 0x800, cp = c & 0x0F;
        else if (c >= 0xF0 && c <= 0xF4) more = 3, min = 0x10000, cp = c & 0x07;
        else return false;
        for (int i = 0; i < more; i++, p++) {
            if ((*p & 0xC0) != 0x80) return false;
            cp = cp << 6 | (*p & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    }
    return true;
}

void host_fatal(const char* message) {
    // rt_fatal has logged the message as it was; the alert shows text only.
    const char* text =
        message && message[0] && utf8_valid(message) ? message : "The game stopped with an error.";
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
