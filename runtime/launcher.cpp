// The launcher: the body of the game thread.  It mounts the game files and
// the CD image, resets the emulated PC, plays the four intro films with the
// film player and runs the game, or runs the command given instead.  It also
// checks candidate game folders for the shell and maps the DOS paths of the
// two programs to their module records.
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "host/host.h"
#include "pc/dos/dos.h"
#include "pc/kbd/kbd.h"
#include "pc/pit/pit.h"
#include "pc/sb/sb.h"
#include "pc/cd/cd.h"
#include "runtime/loader.h"
#include "pc/vfs/vfs.h"
#include "pc/vga/vga.h"
#include "runtime/rt.h"

// Prepares the emulated PC and starts guest programs in it. game_main picks the source of the game
// files, mounts the CD image, sets the user folder and only then resets the devices; a failure on
// the way is logged, shown through host_start_failed and ends the start with 1. Each program, film
// player and game alike, goes through run_command, which turns a command line into a full DOS
// path, finds its module record and calls the run_module hook. game_check_dir makes similar file
// checks without mounting or starting anything.
int rt_fixed_clock = 0;
RtHooks g_rt_hooks = {rt_run_module, nullptr, nullptr};

static const char* const kImageNames[] = {"MOXEL.QDX", "MOXEL.ISO", "MOXEL.BIN", "MOXEL.IMG"};
static const char* const kFilms[] = {"LOGO2", "LOGO1", "CINADD", "ARMUP"};
static const char kGamePath[] = "C:\\BIN\\MXLS.EXE";
static const char kPlayerPath[] = "D:\\FMV\\PLAY.EXE";

static bool copy_text(char* out, size_t size, const char* text) {
    size_t n = strlen(text);
    if (n >= size) return false;
    memcpy(out, text, n + 1);
    return true;
}

// Compares exactly, so the path must already be in upper case with backslashes, as run_command
// makes it.
const ModuleDescriptor* game_find_module(const char* path) {
    // The full path, or the path without ".EXE".
    auto matches = [&](const char* full) {
        // Both known paths are 11 characters long without ".EXE", hence the length test:
        // "C:\BIN\MXLS" matches, "C:\BIN\MXLS.COM" does not.
        return strcmp(path, full) == 0 || (strlen(path) == 11 && strncmp(path, full, 11) == 0);
    };
    if (matches(kGamePath)) return &mxls_module;
    if (matches(kPlayerPath)) return &play_module;
    return nullptr;
}

// Tries the names in the order of kImageNames and takes the first file that opens, so a name that
// is present but cannot be opened does not end the search. The buffer `out` must hold 1100 bytes,
// and its content counts only when 1 is returned.
int find_cd_image(const char* folder, char* out) {
    for (const char* name : kImageNames) {
        char found[64];
        if (!vfs_find_name(folder, name, found, sizeof found)) continue;
        int n = snprintf(out, 1100, "%s/%s", folder, found);
        if (n < 0 || n >= 1100) continue;
        VfsFile* f = vfs_open(out, "rb");
        if (f) {
            vfs_close(f);
            return 1;
        }
    }
    return 0;
}

// Returns nullptr when both files can be opened, else a message in a static buffer that the next
// failing check overwrites. The CD image is looked for only once the program was found, so a
// message names one missing file at a time.
const char* game_check_dir(const char* folder) {
    static char message[512];
    char bin[260], exe[260], path[1400], image[1100];
    bool found = false;
    if (vfs_find_name(folder, "BIN", bin, sizeof bin)) {
        int n = snprintf(path, sizeof path, "%s/%s", folder, bin);
        if (n > 0 && (size_t)n < sizeof path && vfs_find_name(path, "MXLS.EXE", exe, sizeof exe)) {
            // Built anew from its parts, since snprintf must not read from the buffer it writes
            // to.
            n = snprintf(path, sizeof path, "%s/%s/%s", folder, bin, exe);
            VfsFile* f = n > 0 && (size_t)n < sizeof path ? vfs_open(path, "rb") : nullptr;
            if (f) {
                vfs_close(f);
                found = true;
            }
        }
    }
    if (!found) {
        snprintf(message, sizeof message, "BIN\\MXLS.EXE was not found in %s.", folder);
        return message;
    }
    if (!find_cd_image(folder, image)) {
        snprintf(message, sizeof message, "The CD image MOXEL.QDX was not found in %s.", folder);
        return message;
    }
    return nullptr;
}

int run_command(const char* command) {
    // A command that does not fit is refused rather than cut.
    char copy[256];
    if (!copy_text(copy, sizeof copy, command)) {
        rt_log("command line too long: %.60s...", command);
        return 1;
    }
    // Points into the uncut command, so the arguments keep their leading space: "D:\FMV\PLAY.EXE
    // /modex X" passes on " /modex X".
    const char* space = strchr(command, ' ');
    char* cut = strchr(copy, ' ');
    if (cut) *cut = 0;
    char path[300];
    int n;
    // A path without a drive is taken from C:, so "BIN/MXLS" becomes "C:\BIN\MXLS" once the loop
    // below has changed slashes and case.
    if (copy[0] && copy[1] == ':') n = snprintf(path, sizeof path, "%s", copy);
    else if (copy[0] == '\\' || copy[0] == '/') n = snprintf(path, sizeof path, "C:%s", copy);
    else n = snprintf(path, sizeof path, "C:\\%s", copy);
    if (n < 0 || (size_t)n >= sizeof path) return 1;
    for (char* p = path; *p; p++) *p = *p == '/' ? '\\' : (char)toupper((unsigned char)*p);
    const ModuleDescriptor* module = game_find_module(path);
    if (!module) {
        rt_log("no recompiled program %s", path);
        return 1;
    }
    return g_rt_hooks.run_module(module, path, space ? space : "");
}

int game_main(const HostOptions* opt) {
    rt_verbose = (int)opt->verbose;
    rt_fixed_clock = (int)opt->fixed_clock;

    if (opt->game_dir && opt->game_dir[0]) {
        if (!vfs_set_game_dir(opt->game_dir)) {
            rt_log("the game folder's path is too long: %.60s...", opt->game_dir);
            host_start_failed("The game folder's path is too long.");
            return 1;
        }
    } else {
        size_t size = 0;
        const uint8_t* pack = host_game_pack(&size);
        if (!pack || !vfs_set_pack(pack, size)) {
            rt_log("no game folder given and no game files built in");
            host_start_failed("No game folder was given and no game files are built in.");
            return 1;
        }
        vfs_set_game_dir("<built-in>");
        rt_log("game files: built in (%u KB)", (unsigned)(size / 1024));
    }

    char image[1100];
    bool found = find_cd_image(vfs_game_dir(), image);
    if (!found || !vfs_mount_cd(image)) {
        rt_log("the CD image (MOXEL.QDX) is missing or cannot be read");
        char text[1300];
        // An image that was found but did not mount gets its own message, apart from a missing
        // one.
        if (found)
            snprintf(text, sizeof text, "The CD image %s cannot be read: it is damaged or not an ISO 9660 image.",
                     image);
        else
            snprintf(text, sizeof text, "The CD image MOXEL.QDX was not found in %s.", vfs_game_dir());
        host_start_failed(text);
        return 1;
    }

    const char* user = opt->user_dir ? opt->user_dir : "";
    if (!copy_text(vfs_user_dir, sizeof vfs_user_dir, user)) {
        rt_log("the user folder's path is too long: %.60s...", user);
        host_start_failed("The user folder's path is too long.");
        return 1;
    }
    host_mkdir(vfs_user_dir);

    dos_init();
    vga_init();
    pit_init();
    kbd_init();
    sb_init();
    cd_init();

    // A given command replaces both the films and the game, and its result is returned as the
    // launcher's.
    if (opt->start_command && opt->start_command[0]) return run_command(opt->start_command);

    if (!opt->no_intro && !host_should_quit()) {
        for (const char* film : kFilms) {
            char command[80];
            snprintf(command, sizeof command, "D:\\FMV\\PLAY.EXE /modex D:\\FMV\\%s.AVI", film);
            // The result is ignored, so a film that cannot be played does not keep the game from
            // starting.
            run_command(command);
            if (host_should_quit()) break;
        }
    }
    // A quit before or during the films ends here with 0, without starting the game.
    if (host_should_quit()) return 0;
    return run_command(kGamePath);
}
