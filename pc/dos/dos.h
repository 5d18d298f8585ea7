// The emulated DOS: drives and path mapping, the DOS state with its handle
// table, the int 21h services, file services and directory search.
//
// Every drive has a write root in the user folder, where everything the guest
// writes lands, and possibly a read root beneath it: C: is the user folder
// over the game folder (or the built-in pack), D: is the user folder's "CD"
// folder over the CD image, every other letter L is the user folder's folder
// L.  Names are matched without regard to case against what exists.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/vfs/vfs.h"
#include "runtime/rt.h"

// DOS error codes.
enum : uint16_t {
    DOS_EINVAL_FUNC = 1,
    DOS_ENOTFOUND = 2,
    DOS_ENOPATH = 3,
    DOS_EMFILE = 4,
    DOS_EACCES = 5,
    DOS_EBADF = 6,
    DOS_ENOMEM = 8,
    DOS_EBADDRIVE = 0x0F,
    DOS_ENOMORE = 0x12,
    DOS_EDISKFULL = 0x27,  // insufficient disk space
};

constexpr int DOS_PATH_MAX = 300;  // canonical DOS paths: at most 299 characters
constexpr int DOS_HANDLES = 64;
constexpr int DOS_CWD_SIZE = 128;
constexpr int DOS_HOST_PATH = 1024;

// What a handle that may write keeps for the end of its writes.  A create
// writes to a temporary beside the file (`replace`), renamed over it (or
// into its place, for a new file) at the close when every write went
// through, else removed so that the old file stays or none is made.  Where
// that cannot be done the create writes in place behind a copy of the old
// content, put back when a write failed, holding the file meanwhile so that
// no other save of it mixes with this one.  The copy of a game file made at
// the first write is removed again at the close when a write to it failed,
// so that nothing is left cut short.  The user is told of a failure once,
// naming the file.
//
// A create of a file whose create through another handle is still open
// shares that handle's writing, as DOS gives both handles the one file: the
// file is emptied again, each handle writes at its own position, and the
// save ends (renamed into place, or its copy dropped) at the close of the
// last of them; a write that failed through either fails it.
struct DosWriting {
    std::string dos_path;   // canonical DOS path
    std::string host_path;  // the host file written (links followed); the file replaced for `replacing`
    HostReplace replace;
    bool replacing = false;
    bool made = false;   // the copy of a read-root file made by this handle
    int error = 0;  // errno value of the first write that failed; 0 none
    bool told = false;
    int handles = 1;  // the handles open on it
};

struct DosHandle {
    VfsFile* file;   // null for a device handle
    uint32_t in_use;
    uint32_t device;
    char* cow_path;  // canonical DOS path of a read-root file still to be copied on first write
    DosWriting* writing;  // a file opened or created for writing; null otherwise
    uint32_t owner;  // the program that opened it (DosState::program then); 0 none
};

struct DosState {
    uint32_t drive;                    // 0 = A: ... 25 = Z:
    char cwd[26][DOS_CWD_SIZE];        // per drive, without drive and leading "\"
    uint32_t dta;                      // guest address of the disk transfer area
    DosHandle handles[DOS_HANDLES];
    uint32_t program;  // the running program: 1 the first, 2 a child of it, ...; 0 none
};
extern DosState g_dos;

// What a child program's run puts back for its parent (the DTA).
struct DosSavedState {
    uint32_t dta;
};

// --- State, PSP, handles ---------------------------------------------------
void dos_init();                         // once, before the first program
void dos_int21();                        // serves one int 21h request from R
void dos_set_psp(uint32_t psp, const char* tail, const char* dos_path);
void dos_save_state(DosSavedState** out);
void dos_restore_state(DosSavedState* saved);  // frees the copy; null allowed
void dos_close_all();
int dos_alloc_handle(VfsFile* file);         // 5-63 (the running program's), or -1 when all are in use
// A program's run, as DOS keeps it: the handles opened from its begin on
// are the program's own.  A child uses the handles its parent has open, as
// DOS gives a child its parent's, but they stay the parent's.  Its end
// closes every handle of its own that it left open, as its close (3Eh)
// would: a save ends whole, or is said as failed; the parent's stay open.
void dos_program_begin();
void dos_program_end();

// Program execution (int 21h 4Bh), built with the program loader.
void dos_exec();

// --- Drives and path mapping -----------------------------------------------
// Canonical path: "C:\DIR\FILE" (upper case, no "." or "..", ".." stops at the
// drive root).  Returns 1, or 0 when the path is refused: a drive that is not
// a letter, or a path, component or result that does not fit (the caller
// reports DOS error 3); the output is then the empty string.
int dos_canon(const char* path, char out[DOS_PATH_MAX]);
// Write and read roots of a canonical path's drive (read root empty: none);
// returns the remainder below the drive root.
const char* dos_drive_roots(const char* canon, char read_root[DOS_HOST_PATH], char write_root[DOS_HOST_PATH]);
// Host path of a remainder below a root; 1 when every component exists.  A
// result that does not fit the output gives 0 and an empty output.
int dos_host_path(const char* root, const char* remainder, char* out, size_t size);
// Host path of an existing file or folder (write root first, then read root).
int dos_resolve_read(const char* dos_path, char* out, size_t size);
// Host path under the write root, folders leading to it created.  1, or 0
// when the path is refused (output empty).
int dos_resolve_write(const char* dos_path, char* out, size_t size);
// Makes a canonical path the current drive and directory: 1, or 0 when it
// is refused (no drive letter, or a directory too long to keep).
int dos_chdir_host(const char* canon);
void dos_get_cwd(char* out, size_t size);

// --- Services called from the dispatcher -------------------------------------
// Text the program writes to the console (handles 1 and 2, the console
// functions): kept for the program (rt_console_write) and, with a label,
// logged as one line "label: text", the first 255 bytes escaped.
void dos_console_out(const char* label, const char* bytes, size_t n);
// A program's text (a name, a path, a command line) as log lines show it:
// its bytes that are no printable ASCII escaped.
inline std::string dos_shown(const char* text) { return host_printable(text, HOST_TEXT_DOS); }
// Reads a NUL-terminated guest string (memory rule applies) of at most
// size - 1 characters; 0 (and an empty output) when it is longer.
int dos_guest_string(u32 addr, char* out, size_t size);
void dos_find_reset();                       // forgets every directory search
bool dos_wild_match(const char* pattern, const char* name);
void dos_findfirst();
int dos_find_fill(int slot);
// Closes a handle's file, finishing its writes (above), and frees the
// record: 0, or the DOS error code when the file is not what the writes
// through the handle made of it (the old file kept, or the unfinished file
// removed).
uint16_t dos_release(DosHandle& h);
// At the start: puts back the old content of files whose in-place saves
// were killed with their process, from the copies in the user folder and
// the folders below it,
// waiting a while for those another process holds, or whose files it
// writes (a copy that cannot be trusted or put back is set aside and named:
// host_restore_kept), and
// removes the temporaries of creates and copies that were killed, anywhere
// in the user folder (and beside the files its links name).  "" when the
// game may start, else what the user is to be told: copies still held,
// whose files may be cut short.
std::string dos_recover_killed_saves();
void dos_file_service(uint8_t ah);       // the file and path functions
