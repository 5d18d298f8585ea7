// The launcher: the body of the game thread.  It mounts the game files and
// the CD image, resets the emulated PC, plays the four intro films with the
// film player and runs the game, or runs the command given instead.  It also
// checks candidate game folders for the shell and maps the DOS paths of the
// two programs to their module records.
#include <ctype.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "app/launcher.h"

#include "app/loader.h"
#include "host/host.h"
#include "pc/cd/cd.h"
#include "pc/dos/dos.h"
#include "pc/kbd/kbd.h"
#include "pc/pit/pit.h"
#include "pc/sb/sb.h"
#include "pc/vfs/vfs.h"
#include "pc/vga/vga.h"
#include "runtime/loader.h"
#include "runtime/rt.h"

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

std::string text_start(const char* text, size_t most) {
    const size_t n = strlen(text);
    size_t end = 0;
    while (end < n) {
        // A byte that begins no well-formed character stands alone.
        size_t len = (unsigned char)text[end] < 0x80 ? 1 : host_utf8_char(text + end, n - end, nullptr);
        if (len == 0) len = 1;
        if (end + len > most) break;
        end += len;
    }
    return std::string(text, end);
}

const ModuleDescriptor* game_find_module(const char* path) {
    // The full path, or the path without ".EXE".
    auto matches = [&](const char* full) {
        return strcmp(path, full) == 0 || (strlen(path) == 11 && strncmp(path, full, 11) == 0);
    };
    if (matches(kGamePath)) return &mxls_module;
    if (matches(kPlayerPath)) return &play_module;
    return nullptr;
}

// The films the film player gave up on in this run, as the user was told.
static std::set<std::string> g_failed_films;

void film_failures_forget() { g_failed_films.clear(); }

void film_player_gave_up(const char* tail, int code) {
    // The film is the player's last argument; a command line the player
    // refused may name none (its last word a switch).
    const std::string words = tail;
    std::string film;
    if (size_t end = words.find_last_not_of(" \t\r"); end != std::string::npos) {
        size_t start = words.find_last_of(" \t", end);
        start = start == std::string::npos ? 0 : start + 1;
        if (words[start] != '/' && words[start] != '-') film = words.substr(start, end + 1 - start);
    }
    char canon[DOS_PATH_MAX];
    if (!film.empty() && dos_canon(film.c_str(), canon)) film = canon;
    const std::string what = film.empty() ? "its command line \"" + dos_shown(tail) + "\""
                                          : "the film " + dos_shown(film.c_str());
    if (!g_failed_films.insert(what).second) return;
    const std::string text =
        "The film player gave up on " + what + " (exit code " + std::to_string(code) + "); the game goes on without it.";
    host_tell(text.c_str(), 0);
}

// The CD image mounted by game_main, for the messages that name it.
static std::string g_mounted_image;

const char* game_cd_image() { return g_mounted_image.c_str(); }

// Why the last find_cd_image found no usable image: the first image whose
// name is there but which cannot be opened, or that none is there.
static std::string g_image_problem;
static bool g_image_absent;  // no image under any accepted name

int find_cd_image(const char* folder, char* out) {
    g_image_problem.clear();
    g_image_absent = false;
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
        if (g_image_problem.empty())
            g_image_problem = "The CD image " + host_printable(out) + " cannot be used: " + vfs_open_error() + ".";
    }
    if (g_image_problem.empty()) {
        g_image_absent = true;
        g_image_problem = "The CD image MOXEL.QDX was not found in " + host_printable(folder) + ".";
    }
    return 0;
}

const char* game_check_dir(const char* folder) {
    static std::string message;
    char bin[260], exe[260], path[1400], image[1100];
    bool named = false;
    if (vfs_find_name(folder, "BIN", bin, sizeof bin)) {
        int n = snprintf(path, sizeof path, "%s/%s", folder, bin);
        if (n > 0 && (size_t)n < sizeof path && vfs_find_name(path, "MXLS.EXE", exe, sizeof exe)) {
            n = snprintf(path, sizeof path, "%s/%s/%s", folder, bin, exe);
            named = n > 0 && (size_t)n < sizeof path;
        }
    }
    if (!named) {
        // Both missing: the user is told of both at once.
        message = !find_cd_image(folder, image) && g_image_absent
                      ? "Neither BIN\\MXLS.EXE nor the CD image MOXEL.QDX was found in " + host_printable(folder) + "."
                      : "BIN\\MXLS.EXE was not found in " + host_printable(folder) + ".";
        return message.c_str();
    }
    VfsFile* f = vfs_open(path, "rb");
    if (!f) {
        message = host_printable(path) + " cannot be used: " + vfs_open_error() + ".";
        return message.c_str();
    }
    vfs_close(f);
    if (!find_cd_image(folder, image)) {
        message = g_image_problem;
        return message.c_str();
    }
    return nullptr;
}

// The program of a command line: its DOS path (upper case, on drive C: when
// none is named) and its module record, or null when there is none (the
// path then names what was asked for).
static const ModuleDescriptor* command_module(const char* command, char* path, size_t size) {
    // A command that does not fit is refused rather than cut.
    char copy[256];
    if (!copy_text(copy, sizeof copy, command)) {
        const std::string start = text_start(command, 60) + "...";
        host_log(("command line too long: " + host_printable(start.c_str())).c_str());
        snprintf(path, size, "%s", start.c_str());
        return nullptr;
    }
    char* cut = strchr(copy, ' ');
    if (cut) *cut = 0;
    int n;
    if (copy[0] && copy[1] == ':') n = snprintf(path, size, "%s", copy);
    else if (copy[0] == '\\' || copy[0] == '/') n = snprintf(path, size, "C:%s", copy);
    else n = snprintf(path, size, "C:\\%s", copy);
    if (n < 0 || (size_t)n >= size) return nullptr;
    for (char* p = path; *p; p++) *p = *p == '/' ? '\\' : (char)toupper((unsigned char)*p);
    const ModuleDescriptor* module = game_find_module(path);
    if (!module) rt_log("no recompiled program %s", path);
    return module;
}

// Makes a folder and every missing folder above it; 0, or -1 with errno.
static int make_folders(const char* path) {
    char part[1024];
    size_t n = strlen(path);
    if (n >= sizeof part) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(part, path, n + 1);
    for (size_t i = 1; i < n; i++) {
        if (part[i] != '/') continue;
        part[i] = 0;
        host_mkdir(part);
        part[i] = '/';
    }
    if (host_mkdir(part) == 0) return 0;
    if (errno == EEXIST || errno == 0) errno = ENOTDIR;
    return -1;
}

int run_command(const char* command) {
    char path[300];
    const ModuleDescriptor* module = command_module(command, path, sizeof path);
    if (!module) return 1;
    const char* space = strchr(command, ' ');
    return g_rt_hooks.run_module(module, path, space ? space : "");
}

std::string program_failure_text(const char* program, int code, const std::string& console,
                                 const std::vector<std::string>& opened, const HostSaveFailures& saves) {
    std::string text = host_printable(console.data(), console.size(), HOST_TEXT_LINES | HOST_TEXT_DOS);
    size_t first = text.find_first_not_of(" \t\n");
    size_t last = text.find_last_not_of(" \t\n");
    text = first == std::string::npos ? "" : text.substr(first, last - first + 1);
    text = std::string(program) + " ended on an error (exit code " + std::to_string(code) + ")" +
           (text.empty() ? " without a message." : ":\n") + text;
    if (!saves.last.empty()) {
        text += saves.count > saves.last.size()
                    ? "\nSaves that failed (the last " + std::to_string(saves.last.size()) + " of " +
                          std::to_string(saves.count) + "):"
                    : std::string("\nSaves that failed:");
        for (const std::string& save : saves.last) text += "\n  " + save;
    }
    // The program's own text seldom names the file at fault: the files it
    // opened last point to it, the newest above all.
    if (!opened.empty()) text += "\nFiles it opened last, the newest last:";
    for (auto path = opened.rbegin(); path != opened.rend(); ++path)
        text += "\n  " + host_printable(vfs_shown_path(path->c_str()).c_str());
    return text;
}

// Runs a program the user asked for (the game, or the --start program); when
// it ends on one of its own error exits, the user is shown what it wrote to
// the console, as it stayed on the screen under DOS, and the saves of the
// run that failed.  An error exit after a quit was asked for is the quit's
// (a save it cut short, which was said): the program ends as a quit ends it.
static int run_and_report(const char* command) {
    rt_exit_error = 0;
    rt_exit_console.clear();
    rt_exit_opened.clear();
    host_save_failures_forget();
    int code = run_command(command);
    if (rt_exit_error && !host_should_quit()) {
        char path[300];
        if (!command_module(command, path, sizeof path)) snprintf(path, sizeof path, "The program");
        host_program_failed(
            program_failure_text(path, code, rt_exit_console, rt_exit_opened, host_save_failures()).c_str());
    }
    return code;
}

// The parts of the CD image that the programs read: the film player and the
// films, which the launcher and the game play from D:\FMV, and that folder
// itself (a damaged entry of it, or damage in its own records, hides them
// all).  Other files and folders of the image are never read.
static bool programs_need(const char* path) {
    if (strcmp(path, "FMV") == 0) return true;
    if (strncmp(path, "FMV\\", 4) != 0 || strchr(path + 4, '\\')) return false;
    size_t n = strlen(path);
    return strcmp(path + 4, "PLAY.EXE") == 0 || (n > 8 && strcmp(path + n - 4, ".AVI") == 0);
}

// Why the CD image cannot give the programs their film player: it holds no
// D:\FMV\PLAY.EXE (the launcher and the game run it for every film), or the
// player's directory entry gives it fewer bytes than an executable's header
// takes, or bytes that do not begin as an executable.  Empty when it can.
static std::string player_problem(const std::string& image) {
    const std::string player = "The film player D:\\FMV\\PLAY.EXE in the CD image " + image + " cannot be run: ";
    // What the player can do about each: the image is not the CD's whole.
    const std::string advice = std::string(" ") + VFS_CD_ADVICE + ".";
    VfsFile* f = vfs_open("<cd>FMV\\PLAY.EXE", "rb");
    if (!f)
        return player +
               (vfs_is_dir("<cd>FMV") ? "the folder D:\\FMV holds no file PLAY.EXE."
                                      : "the image holds no folder D:\\FMV.") +
               advice;
    const int64_t size = vfs_size(f);
    char magic[2] = {0, 0};
    const size_t got = vfs_read(f, magic, sizeof magic);
    vfs_close(f);
    if (size >= 0 && (uint64_t)size < LE_MIN_FILE)
        return player + "its directory entry gives it " + std::to_string(size) + (size == 1 ? " byte" : " bytes") +
               ", fewer than the " + std::to_string(LE_MIN_FILE) + " bytes of an executable's header." + advice;
    // Every DOS executable begins with "MZ": an entry whose bytes do not
    // (one that shares a film's data, say) points at something else.
    if (got == sizeof magic && (magic[0] != 'M' || magic[1] != 'Z'))
        return player + "the data its directory entry gives it is not an executable (it does not begin with \"MZ\")." +
               advice;
    return "";
}

// Whether the folder FMV holds no film player while the image's path table
// places FMV elsewhere than FMV's directory entry does: then the table, not
// the tree, tells where FMV lies, and FMV's entry is damaged (it gives the
// sectors of another folder, say).  While FMV holds the player, a table
// that disagrees is the one that is wrong.
static bool fmv_placed_elsewhere(VfsCdCut* cut) {
    if (VfsFile* player = vfs_open("<cd>FMV\\PLAY.EXE", "rb")) {
        vfs_close(player);
        return false;
    }
    return vfs_cd_disputed_dir([](const char* path) { return strcmp(path, "FMV") == 0; }, cut);
}

// An image cut short mounts, and would fail only when the cut part is read,
// perhaps minutes into the game: a cut in its volume descriptor, in its
// directories or in a file the programs need stops the start at once, as
// does a directory entry that places such a file past the end or on the
// image's own structures (its descriptors, path tables or directories), a
// damaged entry of the folder FMV or of its root, or damage in their own
// records (whatever lies in them is lost; also an entry whose damage only
// the path table shows, when FMV holds no film player), and an image
// without a film player that can be run (player_problem).  `image` is the
// image's path as the user is shown it.  Empty when the image is fine.
static std::string image_cut_or_damaged(const std::string& image, bool mounted) {
    VfsCdCut cut;
    if (mounted ? !vfs_cd_damaged_dir(programs_need, &cut) && !fmv_placed_elsewhere(&cut) &&
                      !vfs_cd_misplaced_file(programs_need, &cut) && !vfs_cd_cut_file(programs_need, &cut)
                : !vfs_cd_refused_cut(&cut))
        return mounted ? player_problem(image) : "";
    std::string why = vfs_cd_cut_text(cut, image.c_str());
    why[0] = (char)toupper((unsigned char)why[0]);
    return why + ".";
}

// A folder's path too long for the file layer: its length and its start.
static std::string path_too_long(const char* folder, const char* path) {
    return "The " + std::string(folder) + " folder's path is too long (" + std::to_string(strlen(path)) +
           " bytes): " + host_printable(text_start(path, 60).c_str()) + "...";
}

// The start cannot go on: the log and the user are told why.
static int refuse(const std::string& why) {
    host_log(why.c_str());
    host_start_failed(why.c_str());
    return 1;
}

void (*g_start_goes_on)() = nullptr;

int game_main(const HostOptions* opt) {
    rt_verbose = (int)opt->verbose;
    rt_fixed_clock = (int)opt->fixed_clock;
    film_failures_forget();

    if (opt->game_dir && opt->game_dir[0]) {
        if (!vfs_set_game_dir(opt->game_dir)) {
            return refuse(path_too_long("game", opt->game_dir));
        }
    } else {
        size_t size = 0;
        const uint8_t* pack = host_game_pack(&size);
        const char* damage = pack ? vfs_check_pack(pack, size) : nullptr;
        const std::string pack_path = host_printable(host_game_pack_path());
        if (damage || (pack && !vfs_set_pack(pack, size, host_game_pack_path()))) {
            return refuse("The built-in game files " + pack_path + " are damaged: " +
                          (damage ? damage : "they cannot be mounted") + ".");
        }
        if (!pack) {
            rt_log("no game folder given and no game files built in");
            const char* problem = host_game_pack_problem();
            return refuse(problem ? "The built-in game files " + pack_path + " cannot be used: " + problem + "."
                                  : "No game folder was given and no game files are built in.");
        }
        vfs_set_game_dir("<built-in>");
        rt_log("game files: built in (%u KB)", (unsigned)(size / 1024));
    }

    char image[1100];
    g_mounted_image.clear();
    bool found = find_cd_image(vfs_game_dir(), image);
    bool mounted = found && vfs_mount_cd(image);
    const std::string shown_image = host_printable(image);
    const std::string cut = found ? image_cut_or_damaged(shown_image, mounted) : "";
    if (!mounted || !cut.empty()) {
        return refuse(!cut.empty() ? cut
                      : found      ? "The CD image " + shown_image +
                                    " cannot be read: it is damaged or not an ISO 9660 image. " + VFS_CD_ADVICE +
                                    "."
                                   : g_image_problem);
    }
    g_mounted_image = image;

    // A command given to run in place of the game must name a program there is.
    if (opt->start_command && opt->start_command[0]) {
        char path[300];
        if (!command_module(opt->start_command, path, sizeof path))
            return refuse("The program " + host_printable(path) +
                          " given with --start cannot be run: only C:\\BIN\\MXLS.EXE and D:\\FMV\\PLAY.EXE can.");
    }

    const char* user = opt->user_dir ? opt->user_dir : "";
    if (!copy_text(vfs_user_dir, sizeof vfs_user_dir, user)) {
        return refuse(path_too_long("user", user));
    }
    // The folder is this program's alone before anything in it is read,
    // until game_main ends; another program that holds it, a folder it lies
    // in or one inside it refuses the start.  It is made only once the game
    // can start, and no other program's folder holds it.  A quit while the
    // start waited for another's check ends the program as a quit, with
    // what it waited for said.
    const std::string in_use = vfs_user_dir[0] ? host_user_folder_hold(vfs_user_dir, make_folders) : "";
    if (!in_use.empty() && host_should_quit()) {
        host_tell(in_use.c_str(), 0);
        return 0;
    }
    if (!in_use.empty()) return refuse(in_use);
    const struct HeldToTheEnd {
        ~HeldToTheEnd() { host_user_folder_release(); }
    } user_folder_held;
    // Saves and copies a killed run left unfinished; the game does not
    // start on a file whose copy another process still holds.  A quit asked
    // for while the start waited for it ends the program as a quit, with
    // what held it said.
    const std::string held = dos_recover_killed_saves();
    if (!held.empty()) {
        if (host_should_quit()) {
            host_tell(held.c_str(), HOST_TEXT_LINES);
            return 0;
        }
        host_log(held.c_str());
        host_start_failed(held.c_str());
        return 1;
    }

    if (g_start_goes_on) g_start_goes_on();
    dos_init();
    vga_init();
    pit_init();
    kbd_init();
    sb_init();
    cd_init();

    if (opt->start_command && opt->start_command[0]) return run_and_report(opt->start_command);

    if (!opt->no_intro && !host_should_quit()) {
        for (const char* film : kFilms) {
            char command[80];
            snprintf(command, sizeof command, "D:\\FMV\\PLAY.EXE /modex D:\\FMV\\%s.AVI", film);
            rt_exit_error = 0;
            int code = run_command(command);
            if (rt_exit_error) film_player_gave_up(strchr(command, ' '), code);
            if (host_should_quit()) break;
        }
    }
    if (host_should_quit()) return 0;
    return run_and_report(kGamePath);
}

// The programs run through the runtime's hooks: the launcher's own runs and a
// guest's int 21h 4Bh alike.
[[maybe_unused]] static const bool programs_wired = [] {
    g_rt_hooks.run_module = rt_run_module;
    g_rt_hooks.find_module = game_find_module;
    return true;
}();
