// The launcher: the body of the game thread, the table of the two programs
// and the checks of a game folder.  The one place above the emulated PC that
// names the programs and starts the devices.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "host/host.h"

struct ModuleDescriptor;

// The options the application shell gathers and hands to the launcher.
struct HostOptions {
    const char* game_dir;       // the game folder; empty = the built-in game files
    const char* user_dir;       // the user folder
    const char* start_command;  // a DOS command line run instead of the films and the game; null = none
    uint32_t no_intro;          // 1 = skip the intro films
    uint32_t verbose;           // log level 0 to 3
    uint32_t fixed_clock;       // no option sets it
};
extern HostOptions g_opt;

// The module records of the two translated programs.
extern const ModuleDescriptor mxls_module;
extern const ModuleDescriptor play_module;

struct ModuleMapping {
    const char* dos_path;
    const ModuleDescriptor* module;
};
extern const ModuleMapping MODULES[2];

int game_main(const HostOptions* options);
// Called by game_main once the start goes on (the user folder held, what
// killed saves left put right), before any program runs; null: nothing.
// The shell keeps then what it keeps only for a start that runs (the game
// folder the chooser gave): a start refused before makes nothing anywhere.
extern void (*g_start_goes_on)();
int run_command(const char* command_line);
// What the user is shown when a program (its DOS path) ended with the code
// on one of its own error exits: a first line naming it and the code, then
// what it wrote to the console, as text (DOS line ends, bytes that are no
// text escaped), then the saves that failed while it ran (`saves`, as
// host_save_failures gives them: the program's own message seldom says why,
// "Cannot write C:\MOXEL.CFG"), then the files it opened last (`opened`:
// newest first, as the file layer names them: host paths or members of the
// built-in files or the CD image), each as the user is shown it
// (vfs_shown_path).  The files are listed newest last: an alert too long
// for the screen keeps the end of its text, and the newest file is the one
// that points to the fault.
std::string program_failure_text(const char* program, int code, const std::string& console,
                                 const std::vector<std::string>& opened, const HostSaveFailures& saves = {});
// Tells the user, on standard error and in the log, that the film player
// ended on an error exit (it gave up on its film) while the game goes on:
// one line naming the film, the last word of the player's command tail, as
// a DOS path ("D:\FMV\LOGO1.AVI"), and the player's exit code.  Each film is
// told once in a run of game_main: a film that fails again is not told
// again.
void film_player_gave_up(const char* tail, int code);
void film_failures_forget();  // forgets the films told of (game_main does this first)
const ModuleDescriptor* game_find_module(const char* dos_path);
int find_cd_image(const char* folder, char* out /* 1100 bytes */);
const char* game_cd_image();  // the CD image game_main mounted, "" before
const char* game_check_dir(const char* folder);  // null when the folder holds the game
// The start of a text from outside (a path, an option's value) too long to
// be shown whole: its first `most` bytes at most, cut between characters,
// never inside one (a byte that is no part of a well-formed UTF-8
// character counts as one).  Escaped where it is shown.
std::string text_start(const char* text, size_t most);
