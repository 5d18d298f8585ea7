// The settings file: single values are read by scanning the file, and every
// change rewrites the whole file atomically, keeping all other lines as they
// were.
#include "host/ini.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

char g_ini[1024] = "";

// A settings file larger than this is not ours to rewrite.
static constexpr long INI_MAX_BYTES = 1 << 20;

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

int ini_get(const char* section, const char* key, char* out, size_t size) {
    if (!g_ini[0]) return 0;
    FILE* f = fopen(g_ini, "rb");
    if (!f) return 0;
    char line[2048];
    bool inside = false;
    while (fgets(line, sizeof line, f)) {
        line[strcspn(line, "\r\n")] = 0;
        char* p = line;
        while (is_blank(*p)) p++;
        if (*p == '[') {
            char* name = p + 1;
            char* end = strchr(name, ']');
            if (end) *end = 0;
            inside = strcasecmp(name, section) == 0;
            continue;
        }
        if (!inside) continue;
        char* eq = strchr(p, '=');
        if (!eq) continue;
        char* kend = eq;
        while (kend > p && is_blank(kend[-1])) kend--;
        size_t klen = (size_t)(kend - p);
        if (klen != strlen(key) || strncasecmp(p, key, klen) != 0) continue;
        const char* v = eq + 1;
        while (is_blank(*v)) v++;
        if (size > 0) {
            size_t n = strlen(v);
            if (n > size - 1) n = size - 1;
            memcpy(out, v, n);
            out[n] = 0;
        }
        fclose(f);
        return 1;
    }
    fclose(f);
    return 0;
}

// Reads the whole file.  Returns 1 with the text (empty for a file that does
// not exist), 0 when a file exists but cannot be read whole.
static int read_all(const char* path, std::string& text) {
    text.clear();
    FILE* f = fopen(path, "rb");
    if (!f) return errno == ENOENT ? 1 : 0;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) {
        text.append(buf, n);
        if ((long)text.size() > INI_MAX_BYTES) {
            fclose(f);
            return 0;
        }
    }
    int ok = !ferror(f);
    fclose(f);
    return ok;
}

// Writes the text to a temporary file in the same folder and renames it over
// the settings file, so that the file is either the old one or the new one.
static int write_atomic(const char* path, const std::string& text) {
    std::string tmp = std::string(path) + ".tmp-" + std::to_string((long)getpid());
    int fd = open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return 0;
    size_t done = 0;
    while (done < text.size()) {
        ssize_t w = write(fd, text.data() + done, text.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += (size_t)w;
    }
    bool ok = done == text.size() && fsync(fd) == 0;
    if (close(fd) != 0) ok = false;
    if (ok && rename(tmp.c_str(), path) == 0) return 1;
    unlink(tmp.c_str());
    return 0;
}

static std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && isspace((unsigned char)s[a])) a++;
    while (b > a && isspace((unsigned char)s[b - 1])) b--;
    return s.substr(a, b - a);
}

static bool has_line_break(const char* s) { return strpbrk(s, "\r\n") != nullptr; }

int ini_set(const char* section, const char* key, const char* value) {
    if (!g_ini[0]) return 0;
    // A line break would smuggle further lines into the file.
    if (has_line_break(section) || has_line_break(key) || has_line_break(value)) return 0;
    std::string text;
    if (!read_all(g_ini, text)) return 0;

    // Lines end at LF, CR LF or a lone CR.
    std::vector<std::string> lines;
    std::string cur;
    bool pending = false;
    for (size_t i = 0; i < text.size(); i++) {
        char c = text[i];
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
            lines.push_back(cur);
            cur.clear();
            pending = false;
        } else {
            cur.push_back(c);
            pending = true;
        }
    }
    if (pending) lines.push_back(cur);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();

    std::string key_line = std::string(key) + "=" + value;
    std::string header = std::string("[") + section + "]";
    bool replaced = false;
    long start = -1, end = -1;
    for (size_t i = 0; i < lines.size() && !replaced; i++) {
        std::string t = trim(lines[i]);
        if (!t.empty() && t[0] == '[') {
            size_t a = 0, b = t.size();
            while (a < b && (t[a] == '[' || t[a] == ']')) a++;
            while (b > a && (t[b - 1] == '[' || t[b - 1] == ']')) b--;
            std::string name = t.substr(a, b - a);
            if (strcasecmp(name.c_str(), section) == 0) {
                start = (long)i;
                end = -1;
            } else if (start >= 0 && end < 0) {
                end = (long)i;
            }
            continue;
        }
        if (start < 0 || end >= 0) continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        if (strcasecmp(trim(t.substr(0, eq)).c_str(), key) == 0) {
            lines[i] = key_line;
            replaced = true;
        }
    }
    if (!replaced) {
        if (start < 0) {
            lines.push_back(header);
            lines.push_back(key_line);
        } else if (end >= 0) {
            lines.insert(lines.begin() + end, key_line);
        } else {
            lines.push_back(key_line);
        }
    }
    std::string out;
    for (size_t i = 0; i < lines.size(); i++) {
        if (i) out += "\n";
        out += lines[i];
    }
    out += "\n";
    return write_atomic(g_ini, out);
}
