#include "host/host.h"

#include <dirent.h>
#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

FILE* g_logfile = nullptr;
std::atomic<int> host_log_level{0};
HostHooks g_host_hooks = {};

static pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
static pthread_mutex_t g_log_lock = PTHREAD_MUTEX_INITIALIZER;

uint64_t host_time_us() {
    if (g_host_hooks.time) return g_host_hooks.time();
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return (uint64_t)ts.tv_sec * 1000000u + (uint64_t)ts.tv_nsec / 1000u;
}

// Sleeps us microseconds, through the test hook when there is one; a
// signal does not cut the sleep short.
static void sleep_for(uint32_t us) {
    if (g_host_hooks.sleep) {
        g_host_hooks.sleep(us);
        return;
    }
    struct timespec req = {(time_t)(us / 1000000u), (long)(us % 1000000u) * 1000L};
    struct timespec rem;
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

void host_sleep_us(uint32_t us) { sleep_for(us <= 1000 ? 1000 : us); }

void host_sleep_until_us(uint64_t deadline) {
    uint64_t now = host_time_us();
    if (deadline <= now) return;
    if (g_host_hooks.time || g_host_hooks.sleep) {  // a test's clock: the exact difference
        uint64_t us = deadline - now;
        sleep_for(us > UINT32_MAX ? UINT32_MAX : (uint32_t)us);
        return;
    }
    // The system wakes a sleeper some tens of microseconds late: the sleep
    // ends kWakeLead before the deadline and the rest is spent watching the
    // clock.
    constexpr uint64_t kWakeLead = 100;
    if (deadline - now > kWakeLead) {
        uint64_t until = deadline - kWakeLead;
        struct timespec ts = {(time_t)(until / 1000000u), (long)(until % 1000000u) * 1000L};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
        }
    }
    while (host_time_us() < deadline) __builtin_ia32_pause();
}

void host_lock() { pthread_mutex_lock(&g_lock); }
void host_unlock() { pthread_mutex_unlock(&g_lock); }

int host_log_open(const char* path) {
    FILE* f = fopen(path, "a");
    if (!f) return -1;
    pthread_mutex_lock(&g_log_lock);
    if (g_logfile) fclose(g_logfile);
    g_logfile = f;
    pthread_mutex_unlock(&g_log_lock);
    return 0;
}

size_t host_utf8_char(const char* bytes, size_t n, uint32_t* code) {
    const unsigned char* p = (const unsigned char*)bytes;
    if (n == 0) return 0;
    unsigned c = p[0];
    size_t more;
    uint32_t min, cp;
    if (c < 0x80) more = 0, min = 0, cp = c;
    else if (c >= 0xC2 && c <= 0xDF) more = 1, min = 0x80, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) more = 2, min = 0x800, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) more = 3, min = 0x10000, cp = c & 0x07;
    else return 0;
    if (more >= n) return 0;
    for (size_t i = 1; i <= more; i++) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = cp << 6 | (p[i] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    if (code) *code = cp;
    return more + 1;
}

// Characters that steer a terminal or the order text is shown in, though
// they are well-formed UTF-8: the C1 controls (CSI, OSC and the others of
// U+0080 to U+009F), the line and paragraph separators U+2028 and U+2029,
// which break a line where an editor or a dialog shows the text, and the
// bidirectional marks, embeddings, overrides and isolates, which make a path
// read as another.
static bool steering_char(uint32_t c) {
    return (c >= 0x80 && c <= 0x9F) || c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

bool host_command_mark(const char* bytes, size_t n) {
    return n >= 3 && (memcmp(bytes, HOST_COMMAND_BEGIN, 3) == 0 || memcmp(bytes, HOST_COMMAND_END, 3) == 0);
}

// The length of the character at the start of n bytes (n > 0) that is text
// as it is: printable ASCII, or well-formed UTF-8 that steers nothing and
// is no mark of a command; 0 for a byte that is neither.
static size_t text_length(const char* bytes, size_t n) {
    const unsigned c = (unsigned char)bytes[0];
    if (c >= 0x20 && c < 0x7F) return 1;
    uint32_t code;
    const size_t len = c >= 0x80 ? host_utf8_char(bytes, n, &code) : 0;
    return len && !steering_char(code) && !host_command_mark(bytes, n) ? len : 0;
}

std::string host_printable(const char* bytes, size_t n, unsigned flags) {
    const unsigned char* p = (const unsigned char*)bytes;
    const bool lines = flags & HOST_TEXT_LINES;
    std::string out;
    out.reserve(n);
    for (size_t i = 0; i < n; i++) {
        unsigned c = p[i];
        if (c < 0x80 || !(flags & HOST_TEXT_DOS)) {
            if (host_command_mark(bytes + i, n - i) && (flags & (HOST_TEXT_COMMANDS | HOST_TEXT_MESSAGE))) {
                if (flags & HOST_TEXT_COMMANDS) out.append(bytes + i, 3);
                i += 2;
                continue;
            }
            if (size_t len = text_length(bytes + i, n - i)) {
                out.append(bytes + i, len);
                i += len - 1;
                continue;
            }
        }
        if (lines && (c == '\n' || c == '\t')) {
            out += (char)c;
        } else if (lines && c == '\r') {
            if (i + 1 >= n || p[i + 1] != '\n') out += '\n';
        } else if (c == '\n' || c == '\r' || c == '\t') {
            out += c == '\n' ? "\\n" : c == '\r' ? "\\r" : "\\t";
        } else {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

std::string host_command(const std::string& command) {
    return HOST_COMMAND_BEGIN + command + HOST_COMMAND_END;
}

std::string host_shell_word(const std::string& word) {
    const std::string s = !word.empty() && word[0] == '-' ? "./" + word : word;
    // As it is: characters no shell gives a meaning inside a word, and none
    // at its start ("=" there is zsh's: "=ls" is the path of the command ls).
    if (!s.empty() && s[0] != '=' &&
        s.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_./:@%+=,-") ==
            std::string::npos)
        return s;
    if (host_printable(s.data(), s.size()) == s) {
        std::string q = "'";
        for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return q + "'";
    }
    auto octal = [](unsigned char c) {
        char o[8];
        snprintf(o, sizeof o, "\\%03o", c);
        return std::string(o);
    };
    if (s.back() == '\n') {
        // A command substitution drops the line ends at the end of its
        // output, and quotes would hold a raw one: bash's form is the only
        // one left.
        std::string q = "$'";
        for (unsigned char c : s) {
            if (c == '\\' || c == '\'') q += std::string("\\") + (char)c;
            else if (c >= 0x20 && c < 0x7f) q += (char)c;
            else q += octal(c);
        }
        return q + "'";
    }
    // printf's format, in single quotes: its text as it is, with "%" and "\"
    // doubled; the quote, "!" (which an interactive bash's history may take
    // for its own) and every byte that is no text in octal.
    std::string format;
    for (size_t i = 0; i < s.size();) {
        const size_t len = text_length(s.data() + i, s.size() - i);
        if (!len) {
            format += octal((unsigned char)s[i++]);
            continue;
        }
        for (size_t end = i + len; i < end; i++) {
            const char c = s[i];
            if (c == '\'' || c == '!') format += octal((unsigned char)c);
            else format += c == '%' || c == '\\' ? std::string(2, c) : std::string(1, c);
        }
    }
    return "\"$(printf '" + format + "')\"";
}

void host_log(const char* text) {
    std::string escaped;
    for (const char* p = text; *p; p++) {
        if ((unsigned char)*p < 0x20 || (unsigned char)*p >= 0x7F) {
            escaped = host_printable(text, HOST_TEXT_MESSAGE);
            text = escaped.c_str();
            break;
        }
    }
    pthread_mutex_lock(&g_log_lock);
    if (g_logfile) {
        fprintf(g_logfile, "%s\n", text);
        fflush(g_logfile);
    }
    pthread_mutex_unlock(&g_log_lock);
}

void host_logf(const char* fmt, ...) {
    char buf[1024];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    host_log(buf);
}

void host_present(const uint8_t* frame, int width, int height, const uint32_t* pal) {
    if (g_host_hooks.present) g_host_hooks.present(frame, width, height, pal);
}

void host_log_flush() {
    pthread_mutex_lock(&g_log_lock);
    if (g_logfile) fflush(g_logfile);
    pthread_mutex_unlock(&g_log_lock);
}

int host_mkdir(const char* path) {
    if (mkdir(path, 0755) == 0) return 0;
    if (errno == EEXIST) return host_is_dir(path) ? 0 : -1;
    return -1;
}

int host_is_dir(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

void host_dos_datetime(long long mtime, uint16_t* dos_time, uint16_t* dos_date) {
    time_t t = (time_t)mtime;
    struct tm tm;
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) {
        *dos_date = 0x0021;
        *dos_time = 0;
        return;
    }
    *dos_time = (uint16_t)((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    *dos_date = (uint16_t)(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
}

static int by_name(const void* a, const void* b) {
    const HostDirEntry* x = (const HostDirEntry*)a;
    const HostDirEntry* y = (const HostDirEntry*)b;
    int c = strcasecmp(x->name, y->name);
    return c ? c : strcmp(x->name, y->name);
}

HostDirList* host_dir_open(const char* folder) {
    DIR* d = opendir(folder);
    if (!d) return nullptr;
    HostDirList* list = (HostDirList*)calloc(1, sizeof(HostDirList));
    if (!list) {
        closedir(d);
        return nullptr;
    }
    uint32_t cap = 0;
    struct dirent* de;
    while ((de = readdir(d)) != nullptr) {
        const char* name = de->d_name;
        size_t len = strlen(name);
        if (len >= 260) continue;
        if (name[0] == '.' && strcmp(name, ".") != 0 && strcmp(name, "..") != 0) continue;
        char full[1400];
        int n = snprintf(full, sizeof full, "%s/%s", folder, name);
        if (n < 0 || (size_t)n >= sizeof full) continue;
        struct stat st;
        if (stat(full, &st) != 0) continue;
        if (list->count == cap) {
            uint32_t ncap = cap ? cap * 2 : 32;
            HostDirEntry* grown = (HostDirEntry*)realloc(list->entries, ncap * sizeof(HostDirEntry));
            if (!grown) break;
            list->entries = grown;
            cap = ncap;
        }
        HostDirEntry* e = &list->entries[list->count++];
        memset(e, 0, sizeof *e);
        memcpy(e->name, name, len + 1);
        e->is_dir = S_ISDIR(st.st_mode) ? 1 : 0;
        e->size = e->is_dir ? 0 : (uint32_t)st.st_size;
        host_dos_datetime((long long)st.st_mtime, &e->dos_time, &e->dos_date);
    }
    closedir(d);
    if (list->count >= 2) qsort(list->entries, list->count, sizeof(HostDirEntry), by_name);
    return list;
}

int host_dir_next(HostDirList* list, HostDirEntry* out) {
    if (!list || list->next >= list->count) return 0;
    *out = list->entries[list->next++];
    return 1;
}

void host_dir_close(HostDirList* list) {
    if (!list) return;
    free(list->entries);
    free(list);
}

static void copy_out(char* out, size_t size, const char* name) {
    if (size == 0) return;
    size_t len = strlen(name);
    if (len >= size) len = size - 1;
    memcpy(out, name, len);
    out[len] = 0;
}

int host_find_name(const char* folder, const char* name, char* out, size_t size) {
    if (!name[0] || strchr(name, '*') || strchr(name, '?')) return 0;
    char full[1400];
    int n = snprintf(full, sizeof full, "%s/%s", folder, name);
    if (n < 0 || (size_t)n >= sizeof full) return 0;
    DIR* d = opendir(folder);
    if (!d) return 0;
    int found = 0;
    struct dirent* de;
    while ((de = readdir(d)) != nullptr) {
        if (strcmp(de->d_name, name) == 0) {
            closedir(d);
            struct stat st;
            if (stat(full, &st) != 0) return 0;
            copy_out(out, size, name);
            return 1;
        }
        if (!found && strcasecmp(de->d_name, name) == 0) {
            copy_out(out, size, de->d_name);
            found = 1;
        }
    }
    closedir(d);
    return found;
}
