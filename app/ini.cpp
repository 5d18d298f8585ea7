// The settings file: single values are read by scanning the file, and every
// change rewrites the whole file atomically, keeping all other lines as they
// were.  Reading and writing share one line splitter and one line grammar,
// so a value that was written is the value read back.
#include "app/ini.h"

#include "app/shell.h"
#include "host/host.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

char g_ini[1024] = "";

namespace {

// A settings file larger than this is not ours to rewrite.
constexpr size_t INI_MAX_BYTES = 1 << 20;

// The UTF-8 byte-order mark some editors put before the first line: not part
// of the first line for the reader, kept in front of the file by a rewrite.
constexpr char kBom[] = "\xEF\xBB\xBF";

// The rewrites' temporaries: "Moxel64.ini.tmp-<pid>-XXXXXX".
constexpr char kTempTag[] = ".tmp-";

// Why the settings file could not be read the last time (empty: it was, or
// there was none).
std::string g_problem;

bool is_blank(char c) { return c == ' ' || c == '\t'; }

bool same_name(std::string_view a, const char* b) {
    return a.size() == strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// Reads the whole file, less a byte-order mark (*bom tells whether there was
// one).  1 with the text; 0 when there is no file (errno ENOENT) or it cannot
// be read whole, with the reason in g_problem.  Only a regular file is read:
// a named pipe in its place would block, so it is opened without waiting and
// checked before any read.
int read_all(const char* path, std::string& text, bool* bom = nullptr) {
    text.clear();
    g_problem.clear();
    if (bom) *bom = false;
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno != ENOENT) g_problem = strerror(errno);
        return 0;
    }
    struct stat st;
    const char* refused = nullptr;
    if (fstat(fd, &st) != 0) refused = strerror(errno);
    else if (S_ISDIR(st.st_mode)) refused = "it is a folder, not a file";
    else if (!S_ISREG(st.st_mode)) refused = "it is not a regular file";
    else if ((size_t)st.st_size > INI_MAX_BYTES) refused = "it is larger than 1 MB";
    if (refused) {
        g_problem = refused;
        close(fd);
        errno = EINVAL;
        return 0;
    }
    char buf[4096];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 || text.size() + (size_t)n > INI_MAX_BYTES) {
            g_problem = n < 0 ? strerror(errno) : "it is larger than 1 MB";
            close(fd);
            errno = EIO;
            return 0;
        }
        if (n == 0) break;
        text.append(buf, (size_t)n);
    }
    close(fd);
    if (text.compare(0, 3, kBom) == 0) {
        text.erase(0, 3);
        if (bom) *bom = true;
    }
    return 1;
}

// Lines end at LF, CR LF or a lone CR; a line may be of any length.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        lines.emplace_back(text, start, i - start);
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') i++;
        start = i + 1;
    }
    if (start < text.size()) lines.emplace_back(text, start, text.size() - start);
    return lines;
}

// One line by the grammar: after leading blanks and tabs, "[" begins a
// header whose name runs to the first "]" (or the end of the line); any
// other line holding "=" is a key line, the key before the first "=" less
// trailing blanks and tabs, the value after it less leading ones.
struct Line {
    enum Kind { OTHER, HEADER, KEY } kind = OTHER;
    std::string_view name;   // section or key
    std::string_view value;  // key lines
};

Line parse(std::string_view s) {
    Line l;
    size_t p = 0;
    while (p < s.size() && is_blank(s[p])) p++;
    s.remove_prefix(p);
    if (!s.empty() && s[0] == '[') {
        size_t close = s.find(']');
        l.kind = Line::HEADER;
        l.name = close == std::string_view::npos ? s.substr(1) : s.substr(1, close - 1);
        return l;
    }
    size_t eq = s.find('=');
    if (eq == std::string_view::npos) return l;
    size_t kend = eq;
    while (kend > 0 && is_blank(s[kend - 1])) kend--;
    size_t v = eq + 1;
    while (v < s.size() && is_blank(s[v])) v++;
    l.kind = Line::KEY;
    l.name = s.substr(0, kend);
    l.value = s.substr(v);
    return l;
}

// Where a key is, or where it would go.  Sections of the same name that
// appear more than once are all searched in file order; the first key line
// wins.  A missing key goes at the end of the last such section, before
// the next header.
struct Place {
    long key = -1;        // the key line, -1 when absent
    long section = -1;    // the last header of the section, -1 when absent
    long insert_at = -1;  // where a new key line goes
};

Place locate(const std::vector<std::string>& lines, const char* section, const char* key) {
    Place at;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); i++) {
        Line l = parse(lines[i]);
        if (l.kind == Line::HEADER) {
            if (inside) at.insert_at = (long)i;
            inside = same_name(l.name, section);
            if (inside) at.section = (long)i;
            continue;
        }
        if (inside && l.kind == Line::KEY && same_name(l.name, key)) {
            at.key = (long)i;
            return at;
        }
    }
    if (inside) at.insert_at = (long)lines.size();
    return at;
}

// The settings file (links followed) that was said to be read-only: said
// once a run, and again only once it has been written since.
std::string g_told_read_only;

// Whether the settings file at `path` is read-only, as a file the game saves
// is: its owner may not write it, whoever runs the program (root too, who
// may write any file).  Such a file is kept as it is, and the user is told
// so once, with what to do; a disk that is read-only is said as a rewrite
// that fails there is, whatever the mode.
bool refused_read_only(const char* path) {
    struct stat st;
    if (stat(path, &st) != 0 || !S_ISREG(st.st_mode) || !host_read_only(path, st)) return false;
    const std::string target = host_link_target(path);
    if (g_told_read_only == target) return true;
    g_told_read_only = target;
    // The chmod is given the path that ends in the settings file's own name.
    const std::string advice = host_writable_advice(path, st);
    host_save_failed(("The settings file " + host_printable(target.c_str()) +
                      " cannot be written: it is read-only. It is kept as it is, and settings changed hold until the "
                      "program ends. " + advice + ", then change them again to have them saved.")
                         .c_str());
    return true;
}

// Writes the text to a temporary file in the same folder and renames it over
// the settings file, so that the file is either the old one or the new one.
// A settings file that is a symbolic link is written through it: the file it
// names is replaced and the link stays.  The file keeps its permissions; one
// that is read-only is not replaced (refused_read_only).  A rewrite that
// fails (a full disk) is said, naming the file and the reason.
int write_atomic(const char* path, const std::string& text) {
    if (refused_read_only(path)) return 0;
    HostReplace r;
    // The settings folder is made with the first setting saved there, not
    // at the start: a start that is refused makes nothing.
    const std::string path_text = path, folder = path_text.substr(0, path_text.find_last_of('/') + 1);
    int err = !folder.empty() && !host_is_dir(folder.c_str()) && mkdir_all(folder.c_str()) != 0 ? errno : 0;
    if (!err) err = host_replace_begin(path, kTempTag, r);
    if (r.target.empty()) r.target = path;
    if (!err) {
        err = host_write_all(r.fd, text.data(), text.size());
        if (err) host_replace_abandon(r);
        else err = host_replace_commit(r);
    }
    if (!err) {
        g_told_read_only.clear();
        return 1;
    }
    const std::string none = "There was none before, and none is made",
                      advice = r.existed ? "" : host_save_advice(err, r.target.c_str());
    const std::string message = "The settings file " + host_printable(r.target.c_str()) +
                                " could not be saved: " + strerror(err) + ". " +
                                (r.existed        ? host_replace_outcome(r, err)
                                 : advice.empty() ? none
                                                  : none + ". " + advice) +
                                "; the new setting holds until the program ends.";
    host_save_failed(message.c_str());
    return 0;
}

// A section, key and value that would read back as something else (or
// smuggle further lines into the file) are never written.
bool writable_entry(const char* section, const char* key, const char* value) {
    if (strpbrk(section, "\r\n]") || strpbrk(key, "\r\n=") || strpbrk(value, "\r\n")) return false;
    size_t klen = strlen(key);
    if (klen == 0 || is_blank(key[0]) || key[0] == '[' || is_blank(key[klen - 1])) return false;
    return !is_blank(value[0]);
}

}  // namespace

int ini_get(const char* section, const char* key, char* out, size_t size) {
    if (!g_ini[0]) return 0;
    std::string text;
    if (!read_all(g_ini, text)) return 0;
    std::vector<std::string> lines = split_lines(text);
    Place at = locate(lines, section, key);
    if (at.key < 0) return 0;
    std::string_view v = parse(lines[(size_t)at.key]).value;
    if (size > 0) {
        size_t n = v.size() < size - 1 ? v.size() : size - 1;
        memcpy(out, v.data(), n);
        out[n] = 0;
    }
    return 1;
}

int ini_set(const char* section, const char* key, const char* value) {
    if (!g_ini[0] || !writable_entry(section, key, value)) return 0;
    std::string text;
    bool bom = false;
    if (!read_all(g_ini, text, &bom) && errno != ENOENT) return 0;
    std::vector<std::string> lines = split_lines(text);
    while (!lines.empty() && lines.back().empty()) lines.pop_back();

    std::string key_line = std::string(key) + "=" + value;
    Place at = locate(lines, section, key);
    if (at.key >= 0) {
        lines[(size_t)at.key] = key_line;
    } else if (at.section < 0) {
        lines.push_back(std::string("[") + section + "]");
        lines.push_back(key_line);
    } else {
        lines.insert(lines.begin() + at.insert_at, key_line);
    }
    std::string out = bom ? kBom : "";
    for (const std::string& l : lines) out += l + "\n";
    return write_atomic(g_ini, out);
}

const char* ini_problem() {
    if (!g_ini[0]) return nullptr;
    std::string text;
    read_all(g_ini, text);
    return g_problem.empty() ? nullptr : g_problem.c_str();
}

void ini_remove_stale_temporaries() {
    if (!g_ini[0]) return;
    // The rewrites' temporaries lie beside the file the settings path names.
    const std::string path = host_link_target(g_ini);
    const size_t slash = path.rfind('/');
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    host_remove_stale_temporaries(dir.c_str(), kTempTag, name.c_str(), false);
}
