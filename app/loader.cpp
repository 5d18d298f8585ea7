// The process runner: reads and checks an executable, gives it a fresh guest
// memory, loads its image, sets up PSP, environment and start registers and
// calls its entry.  A program started while another runs is its child: it
// runs nested on the same thread and hands memory and state back when it
// ends.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/launcher.h"
#include "app/loader.h"

#include "host/host.h"
#include "pc/bios/bios.h"
#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi.h"
#include "pc/mouse/mouse.h"
#include "runtime/fault_signals.h"
#include "runtime/loader.h"

namespace {

constexpr u32 LOW_MEMORY = 0x100000;     // the first megabyte, shared with a child
constexpr u32 CHILD_KEEP_START = 0x1000;  // environment block and PSP: the parent keeps its own
constexpr u32 CHILD_KEEP_END = 0x2100;

// Reads the whole executable at the host path into a new buffer; fatal on
// failure, naming the file as `shown`.
u8* read_executable(const char* host, const char* shown, size_t* size_out) {
    VfsFile* f = vfs_open(host, "rb");
    if (!f) rt_fatal("cannot read %s", shown);
    int64_t size = vfs_seek(f, 0, 2);
    if (size < 0 || vfs_seek(f, 0, 0) != 0) {
        vfs_close(f);
        rt_fatal("cannot read %s", shown);
    }
    if ((u64)size > LE_MAX_FILE) {
        vfs_close(f);
        rt_fatal("cannot read %s: larger than 16 MB", shown);
    }
    u8* buf = (u8*)malloc((size_t)size + 1);
    if (!buf) {
        vfs_close(f);
        rt_fatal("cannot read %s: out of memory", shown);
    }
    if (vfs_read(f, buf, (size_t)size) != (size_t)size) {
        // The reason may name the CD image, a path of the user's.
        const std::string why = host_printable(vfs_read_error());
        free(buf);
        vfs_close(f);
        if (why.empty()) rt_fatal("cannot read %s: it ended before its %lld bytes", shown, (long long)size);
        rt_fatal("cannot read %s: %s", shown, why.c_str());
    }
    vfs_close(f);
    *size_out = (size_t)size;
    return buf;
}

}  // namespace

int rt_run_module(const ModuleDescriptor* module, const char* dos_path, const char* tail) {
    // The path and the tail may come from a program: its text is escaped.
    const std::string shown_path = dos_shown(dos_path);
    char host[DOS_HOST_PATH];
    if (!dos_resolve_read(dos_path, host, sizeof host)) {
        // A program of drive D: comes from the CD image: name it.
        const char* image = game_cd_image();
        if ((dos_path[0] == 'D' || dos_path[0] == 'd') && dos_path[1] == ':' && image[0])
            rt_fatal("cannot find %s: the CD image %s holds no %s", shown_path.c_str(), host_printable(image).c_str(),
                     shown_path.c_str());
        rt_fatal("cannot find %s", shown_path.c_str());
    }
    // A file of the game folder or the user folder is named by its host
    // path; one inside the CD image or the built-in pack as the program
    // knows it (the image itself is named where it matters).
    const std::string shown_file = vfs_in_archive(host) ? shown_path : host_printable(host);
    size_t size = 0;
    u8* file = read_executable(host, shown_file.c_str(), &size);

    char digest[41];
    sha1_hex(file, size, digest);
    if (module->sha1 && module->sha1[0]) {
        if (strcmp(digest, module->sha1) != 0) {
            free(file);
            rt_fatal("%s is not the version this program was built from (SHA-1 %s, expected %s)", shown_file.c_str(),
                     digest, module->sha1);
        }
    } else if (rt_verbose >= 1) {
        host_log((host_printable(host) + ": SHA-1 " + digest + " (no expected digest built in)").c_str());
    }

    ProcessRecord rec{};
    rec.module = module;
    rec.parent = g_proc;
    ProcessRecord* parent = g_proc;

    u8* memory = (u8*)calloc(1, GUEST_MEM_ALLOC);
    if (!memory) {
        free(file);
        rt_fatal("out of memory");
    }
    rec.memory = memory;

    // The parent's DPMI host state (heaps, real-mode vectors, exception
    // handlers) is kept here and put back after the child, so the blocks the
    // parent holds stay recorded and later allocations cannot overlap them.
    DpmiSavedState* saved_dpmi = nullptr;
    if (parent) {
        memcpy(memory, M, LOW_MEMORY);
        parent->saved_registers = R;
        rec.saved_ldt = (LdtEntry*)malloc(sizeof g_ldt);
        if (!rec.saved_ldt) rt_fatal("out of memory");
        memcpy(rec.saved_ldt, g_ldt, sizeof g_ldt);
        dos_save_state(&rec.saved_dos);
        saved_dpmi = dpmi_save_state();
        M = memory;
    } else {
        M = memory;
        bios_init();
    }

    u32 top = 0;
    int err = le_load(file, size, &top);
    if (err) {
        char reason[100];
        snprintf(reason, sizeof reason, "%s", le_failure_reason(file, size, err));
        free(file);
        rt_fatal("%s cannot be run: %s", shown_file.c_str(), reason);
    }
    free(file);
    g_heap_top_hint = top;

    g_proc = &rec;
    R = RegisterFile{};
    rt_fninit();
    rt_sel_reset();
    dpmi_init();
    dos_set_psp(RT_PSP_ADDR, tail, dos_path);
    dos_program_begin();
    rt_set_start_registers(module->initial_esp);
    rt_irq_init();
    int saved_mouse = mouse_used_swap(0);
    rt_log("run %s %s", shown_path.c_str(), dos_shown(tail).c_str());

    int code;
    try {
        RtFaultGuard fault_guard(module);
        rt_call_ind(module->entry);
        code = lo8(R.EAX);
        rt_exit_code = code;
    } catch (const RtProcessExit&) {
        code = rt_exit_code;
    }
    // However it ended (4Ch, its entry returning, a quit), DOS closes the
    // files the program left open: its saves end as their closes would end
    // them.  A fatal error ends the process before this: what it left open
    // is left as a killed program leaves it, for the next start to put
    // right, as a save cut short is not to be taken for a whole one.
    dos_program_end();
    rt_exit_error = rec.error_exit;
    rt_exit_console = std::move(rec.console);
    rt_exit_opened = std::move(rec.opened);

    rt_log("%s exited with %d%s", shown_path.c_str(), code, rt_exit_error ? " (an error exit)" : "");
    mouse_used_swap(saved_mouse);
    g_proc = parent;

    if (parent) {
        // Everything of the first megabyte but the child's environment and PSP.
        memcpy(parent->memory, memory, CHILD_KEEP_START);
        memcpy(parent->memory + CHILD_KEEP_END, memory + CHILD_KEEP_END, LOW_MEMORY - CHILD_KEEP_END);
        M = parent->memory;
        R = parent->saved_registers;
        memcpy(g_ldt, rec.saved_ldt, sizeof g_ldt);
        free(rec.saved_ldt);
        dos_restore_state(rec.saved_dos);
        dpmi_restore_state(saved_dpmi);
        rt_irq_init();
        free(memory);
        if (host_should_quit()) rt_exit_process(0);
        // A film the player gave up on is skipped, and the game goes on.
        if (rt_exit_error && game_find_module(dos_path) == &play_module) film_player_gave_up(tail, code);
    } else {
        M = nullptr;
        free(memory);
    }
    return code;
}
