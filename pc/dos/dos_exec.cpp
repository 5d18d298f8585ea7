// Int 21h 4Bh: a guest program starts another program.  Only the two
// translated programs can run; command interpreters and the DOS extender
// named in a command line are seen through to the command they carry.
#include "pc/dos/dos_exec.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "pc/dos/dos.h"

namespace {

constexpr size_t PATH_CHARS = DOS_PATH_MAX - 1;
constexpr size_t TAIL_CHARS = 199;

}  // namespace

// The DOS module's own command runner, apart from the launcher's.
namespace dos {

// A DOS command line: "CD path" changes directory, anything else runs a
// program.  0 for a CD command that changed directory, the program's result,
// -1 when nothing ran or the directory was refused.
int run_command(const char* command) {
    char line[PATH_CHARS + 1];
    snprintf(line, sizeof line, "%s", command);
    if (char* gt = strchr(line, '>')) *gt = 0;  // output redirection is dropped
    char* s = line;
    while (*s == ' ') s++;
    size_t n = strlen(s);
    while (n && (s[n - 1] == ' ' || s[n - 1] == '\r')) s[--n] = 0;

    if (strncmp(s, "CD ", 3) == 0 || strncmp(s, "cd ", 3) == 0) {
        char canon[DOS_PATH_MAX];
        if (!dos_canon(s + 3, canon) || !dos_chdir_host(canon)) {
            rt_log("exec: CD %s refused", dos_shown(s + 3).c_str());
            return -1;
        }
        return 0;
    }
    char* space = strchr(s, ' ');
    const char* args = "";
    char name[PATH_CHARS + 1];
    if (space) {
        snprintf(name, sizeof name, "%.*s", (int)(space - s), s);
        args = space;
    } else {
        snprintf(name, sizeof name, "%s", s);
    }
    return exec_program(name, args);
}

}  // namespace dos

int exec_program(const char* path, const char* args) {
    char full[PATH_CHARS + 5];
    snprintf(full, sizeof full, "%s", path);
    if (!strchr(full, '.')) strcat(full, ".EXE");
    char canon[DOS_PATH_MAX];
    if (!dos_canon(full, canon)) {
        rt_log("exec: no recompiled program for %s", dos_shown(full).c_str());
        return -1;
    }
    const ModuleDescriptor* module = g_rt_hooks.exec_module ? g_rt_hooks.exec_module(canon)
                                     : g_rt_hooks.find_module ? g_rt_hooks.find_module(canon)
                                                              : nullptr;
    if (!module || !g_rt_hooks.run_module) {
        rt_log("exec: no recompiled program for %s", dos_shown(canon).c_str());
        return -1;
    }
    return g_rt_hooks.run_module(module, canon, args);
}

void dos_exec() {
    char path[PATH_CHARS + 1];
    bool path_ok = dos_guest_string(R.EDX, path, sizeof path);

    u32 block = R.ES_base + R.EBX;
    u32 tail_addr = rt_sel_base(rd16(block + 0x0A)) + rd32(block + 0x06);
    size_t tail_len = rd8(tail_addr);
    if (tail_len > TAIL_CHARS) tail_len = TAIL_CHARS;
    char tail[TAIL_CHARS + 1];
    guest_read_bytes(tail, tail_addr + 1, tail_len);
    tail[tail_len] = 0;

    rt_log("exec \"%s\" \"%s\"", dos_shown(path).c_str(), dos_shown(tail).c_str());

    int result = -1;
    if (path_ok) {
        const char* base = strrchr(path, '\\');
        if (!base) base = strrchr(path, '/');
        base = base ? base + 1 : path;
        char name[64];
        size_t k = 0;
        for (; base[k] && k < sizeof name - 1; k++) name[k] = (char)toupper((unsigned char)base[k]);
        name[k] = 0;

        if (strcmp(name, "COMMAND.COM") == 0 || strcmp(name, "CMD.EXE") == 0) {
            const char* t = tail;
            while (*t == ' ') t++;
            if ((t[0] == '-' || t[0] == '/') && (t[1] == 'C' || t[1] == 'c')) t += 2;
            result = dos::run_command(t);
        } else if (strcmp(name, "DOS4GW.EXE") == 0 || strcmp(name, "DOS4G.EXE") == 0) {
            result = dos::run_command(tail);
        } else if (strcmp(name, "DOS4GW.COM") == 0) {
            result = -1;
        } else {
            result = exec_program(path, tail);
        }
    }

    // R is the caller's again (the loader put it back after the child).
    if (result < 0) {
        set_lo16(R.EAX, 2);
        R.CF = 1;
    } else {
        rt_exit_code = result;
        R.CF = 0;
    }
}
