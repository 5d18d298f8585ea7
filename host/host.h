// Host services: the only way the runtime and the emulated PC reach the
// operating system.  Every function may be called from any thread.  This
// layer includes nothing of the project; what only the application can do
// (the alert, the window's frame hand-off) it installs through HostHooks.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct HostDirEntry {
    char name[260];
    uint32_t size;    // low 32 bits of the file size; 0 for a folder
    uint32_t is_dir;  // 1 for a folder
    uint16_t dos_time;
    uint16_t dos_date;
};

struct HostDirList {
    HostDirEntry* entries;
    uint32_t count;
    uint32_t next;
};

extern FILE* g_logfile;
// The log level: 1 start-up/exit, 2 traces, 3 sound ports and IRQs.
// The runtime's rt_verbose is this same variable.  Every thread reads it
// (the sound thread, the main thread also after the game thread it may still
// run alongside), so it is atomic.
extern std::atomic<int> host_log_level;

uint64_t host_time_us();
void host_sleep_us(uint32_t us);
// Sleeps until host_time_us reaches `deadline` (at once when it has): the
// system's sleep until shortly before it, then a watch on the clock, so that
// the call ends at the deadline and not at the system's wake-up some tens
// of microseconds later.  No shortest sleep as with host_sleep_us.
void host_sleep_until_us(uint64_t deadline);
void host_lock();
void host_unlock();
// Writes one line to the log file, if one is open.  Control characters and
// bytes that are not well-formed UTF-8 are written escaped (host_printable),
// never raw; the text is a message (HOST_TEXT_MESSAGE): the marks of its
// commands are left out, and text from outside in it is to be made
// printable first.
void host_log(const char* text);
void host_logf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));  // one formatted line
int host_log_open(const char* path);  // 0 on success
void host_log_flush();
// Text made safe to log or show: printable ASCII and well-formed UTF-8 are
// kept; every other byte becomes "\xNN" (line ends and tabs "\n", "\r",
// "\t"), and so does every byte of the characters that would steer a
// terminal, break a line or reorder the text around them though they are
// UTF-8: the C1 controls U+0080-U+009F, the line and paragraph separators
// U+2028 and U+2029 and the bidirectional controls (U+061C, U+200E, U+200F,
// U+202A-U+202E, U+2066-U+2069).  HOST_TEXT_LINES keeps the lines instead:
// CR LF and a lone CR become LF, tabs stay.  HOST_TEXT_DOS is for text of a
// DOS program, whose bytes above 7Fh are the PC's code page and never UTF-8:
// they are escaped too.
// Text from outside (a path, a name, an environment variable, SDL's text)
// goes into a message made printable with flags 0, so that when the
// message is shown with HOST_TEXT_LINES its only line breaks are its own,
// and so that the marks of a command (below), which are well-formed UTF-8,
// are escaped in it as bytes not to be shown raw: only the marks that
// host_command puts in a message are marks.  HOST_TEXT_MESSAGE is for a
// message of the program's own, whose marks are its commands': they are
// left out (standard error and the log show the message without them),
// unless HOST_TEXT_COMMANDS keeps them (the window's alert gets them).
enum : unsigned { HOST_TEXT_LINES = 1, HOST_TEXT_DOS = 2, HOST_TEXT_COMMANDS = 4, HOST_TEXT_MESSAGE = 8 };
// The marks: U+FDD0 before a command and U+FDD1 after it, noncharacters,
// which Unicode leaves to a program's own use.
inline constexpr char HOST_COMMAND_BEGIN[] = "\xef\xb7\x90", HOST_COMMAND_END[] = "\xef\xb7\x91";
// Whether n bytes begin with one of the marks (each 3 bytes long).
bool host_command_mark(const char* bytes, size_t n);
std::string host_printable(const char* bytes, size_t n, unsigned flags = 0);
inline std::string host_printable(const char* text, unsigned flags = 0) {
    return host_printable(text, text ? std::char_traits<char>::length(text) : 0, flags);
}
// The length of the well-formed UTF-8 character at the start of n bytes,
// with its code point in *code when code is not null; 0 for none (a stray
// continuation byte, a cut or overlong form, a surrogate, anything above
// U+10FFFF).
size_t host_utf8_char(const char* bytes, size_t n, uint32_t* code);
// A word (a path, as a rule) for a command the user is told to run, which
// sh (dash, as any POSIX shell), bash, zsh and busybox's sh read back byte
// for byte, printable as it is: as it is when it holds no character a shell
// gives a meaning, nor begins with "=" (zsh's path of a command: "=ls");
// in single quotes when it is printable text; else as what printf makes of
// it inside a command substitution, "$(printf '...')", every byte that is
// no text in octal ("\377").  A command substitution drops the line ends at
// the end of its output, and no other form of a POSIX shell holds a line
// end without a raw one, so a word that ends in one is given in bash's
// $'...' form, which zsh and busybox's sh take too and dash does not; the
// messages quote none (each of their paths ends in a name the program
// gives: a DOS name, a copy's tag, ".old", "Moxel64.ini").  One that would
// begin with "-" (an option) begins with "./".
std::string host_shell_word(const std::string& word);
// A command the user is told to run (its words host_shell_word's, between
// blanks), for a message: between its marks, so that the window's alert
// keeps it whole where it fits on a line and breaks it only where a shell
// reads the lines as the one command.
std::string host_command(const std::string& command);
int host_mkdir(const char* path);
int host_is_dir(const char* path);
HostDirList* host_dir_open(const char* folder);
int host_dir_next(HostDirList* list, HostDirEntry* out);
void host_dir_close(HostDirList* list);
int host_find_name(const char* folder, const char* name, char* out, size_t size);
void host_dos_datetime(long long mtime, uint16_t* dos_time, uint16_t* dos_date);

// Replacing a file whole.  The new content goes to a temporary file beside
// the file, "<file><tag><pid>-XXXXXX", which is renamed over the file once
// it is complete and on the disk: the file is either the old one or the new
// one, whole.  A path that is a symbolic link is written through it: the
// file it names is replaced, and the link stays.  A file that does not exist
// yet is made the same way, so that it appears only once it is whole.
//
// Where the rename cannot be used, or would change what the file is (no
// file may be made beside it, or a new file's permissions cannot be set
// there; the file has further names, hard links, that would keep the old
// content; it belongs to another user, to whom the replacement could not be
// given), and the caller names the user folder the file lies below
// (HostKeep), the file is written in place instead.  A whole copy of its
// content is kept beside it first, on the disk before the file is emptied;
// a save that fails puts the old content back from it, a save that is whole
// makes it invalid and removes it, and one a killed process left is put
// back at the next start (host_restore_kept).  A save in place that is
// whole also makes every older copy of its file in the user folder and the
// folders below it one no start puts back: it makes those it may write
// invalid and removes them, and sets aside those it may not open (another
// user's) that may be of the file under any of its names (all but those
// whose name is only another file's) before it empties the file, or is
// refused where it can do neither (older_copy).
//
// Whether a save is still under way is told by a lock: the saving process
// holds an open file description lock on its temporary and on its copy from
// their creation until they are renamed, removed or left for the user.
//
// No two saves of one file mix: a save in place holds the file itself (a
// lock on the open file, so on every name it has) from its begin, before
// its copy is made, until it is whole or the old content is back, and so
// does a start while it puts a file's old content back; a save by renaming
// holds the file it replaces for the rename.  A save that finds its file
// held waits for it, g_host_disk_calls.held_file_wait_ms at most, and is
// refused (busy) when it is still held, the file as it was.  A quit
// (host_should_quit) ends the wait at once, and the save is refused so.
// The holds are those of other opens of the file: a caller does not begin a
// second save of a file it is saving, whose hold it would wait for.
struct HostReplace {
    std::string target;  // the file replaced: the path given, links followed
    std::string temp;    // the temporary beside it (replacing by rename)
    // In place: the copy of the old content.  One that could not be put
    // back stays, named here, under a name no start takes for a killed
    // save's (HostKeep), so that it never goes over a later save.
    std::string kept;
    std::string label;   // in place: what the user calls the file (the program's name for it)
    int fd = -1;         // the file written: the temporary, or the file itself in place
    // The temporary's lock, held until it is renamed or removed; in place,
    // the file's own, held until the save is whole or the old content back.
    int lock_fd = -1;
    int kept_fd = -1;    // in place: the copy, open and locked
    bool existed = false;   // a file was there when the replace began
    bool in_place = false;  // written in place
    // Why the file is written in place rather than replaced.
    enum Why { REPLACEABLE, SECOND_NAME, OTHER_OWNER, FOLDER_CLOSED, MODE_REFUSED } why = REPLACEABLE;
    // A failed begin: the file could only be written in place, and no copy
    // of it could be kept (in keep_folder) first, for copy_error (an errno
    // value); the file is as it was.
    bool no_copy = false;
    int copy_error = 0;
    // A failed begin or commit: another process (its save of the file in
    // place, a start putting the file's old content back) held the file for
    // all of the wait (EBUSY), or when the program was asked to end
    // (ECANCELED); the file is as it was.
    bool busy = false;
    std::string keep_folder;  // where the copy is kept (beside the file), for in_place and no_copy
    std::string user_folder;  // in place: the user folder (HostKeep), whose tree holds the older copies
    std::string keep_tag, left_tag;  // in place: the copy's name tags (HostKeep)
    std::string restore_problem;  // in place: why the old content could not be put back ("" it was)
    // A failed begin: a copy of the file that an earlier save in place kept,
    // which this process may neither open nor set aside, and which a start of
    // its owner's could put back over the save; the file is as it was.
    std::string older_copy;
};
// How the copies of files written in place are kept: "<file's
// name><tag>XXXXXX" while the save is under way (or when it was killed),
// "<file's name><left_tag>XXXXXX" once a copy is left for the user, a name
// no start takes.  The file saved must lie below the user folder `folder`
// (or be reached through a link below it).  Its copy lies beside it, in the
// deepest folder of its path below the user folder that is a real folder
// reached through no symbolic link (the one that holds a link to a folder
// on the way), and holds the path from there by which the file was reached,
// so that a start on any folder that holds the copy finds the file again as
// the save did.  `label` names the file in what the user is told of a copy.
struct HostKeep {
    const char* folder;
    const char* tag;
    const char* left_tag;
    std::string label;
};
// The file a path names, following symbolic links (a link to a link too);
// the path itself when it is no link or its target cannot be found out.
std::string host_link_target(const char* path);
// Makes the temporary, or with `keep` starts writing in place where a
// replace cannot be used (above).  The temporary gets the permission bits
// of the file it will replace, and its group and (for root) its owner where
// the process may give them; without a file, those of any new file (0666
// less the umask).  In place, the file is emptied once its copy is kept.
// 0, or an errno value (nothing is made, the file is as it was).
int host_replace_begin(const char* path, const char* tag, HostReplace& r, const HostKeep* keep = nullptr);
// Puts the new content in the file's place: synced, closed, renamed over the
// file (in place: synced and closed, the copy made invalid and removed).  0,
// or an errno value: the temporary is then removed and the file is as it
// was (in place: the old content is put back, else restore_problem says why
// and `kept` names the copy, which stays; by renaming, EBUSY or ECANCELED
// with `busy` where another process held the file all through the wait, or
// when the program was to end).
int host_replace_commit(HostReplace& r);
// Closes and removes the temporary; the file stays as it was.  In place,
// the old content is put back (as for a failed commit).
void host_replace_abandon(HostReplace& r);
// What became of the file after a replace failed for `err` (an errno value:
// its begin, a commit that failed, or what the caller's writes failed on
// before an abandon), for the user, and what the user can do about it
// (host_save_advice): sentences without the final stop, "" when there was
// no file before (nothing was made).
std::string host_replace_outcome(const HostReplace& r, int err);
// Why a replace failed for `err`, for the user: the errno value's text, or
// that another program was writing the file all through the wait, or when
// the program was to end (`busy`).
std::string host_replace_reason(const HostReplace& r, int err);
// What the user can do after a save of the file at `path` failed for `err`
// (an errno value), about the folder that holds it and its disk: a sentence
// without its final stop ("Free some space on the disk that holds
// /home/u/Save, then save again"), "" where nothing is known to help.
// Paths in it are made printable (host_printable).
std::string host_save_advice(int err, const char* path);
// Whether a file that a save would write over is read-only, which a save
// does not write over: its owner may not write it, whoever runs the
// program (root too, who may write any file), on a disk that is not
// read-only (a read-only disk is said as such, whatever the file's mode).
// `st` is what stat says of the file at `path`.
bool host_read_only(const char* path, const struct stat& st);
// What the user can do about a file that is not written over because it is
// read-only, or another user's that this one may not write (`st`, what
// stat says of it): a sentence without its final stop, the chmod given
// `named`, the path that ends in the program's own name for the file (a
// link's target may end in a line end, which a command substitution would
// drop: host_shell_word).
std::string host_writable_advice(const char* named, const struct stat& st);
// Writes all the bytes to a file (writes cut short by a signal go on).  0,
// or the errno value of the write that failed.
int host_write_all(int fd, const void* data, size_t length);
// Removes the temporaries that replaces killed with their process left
// behind: files "<name><tag><pid>" and "<name><tag><pid>-XXXXXX" in the
// folder which no save holds locked, whatever process has that id now
// (`name` null: those of any file).  `below`: in the folders below it too
// (links to folders are not followed) and beside the files that links in
// them name.
void host_remove_stale_temporaries(const char* folder, const char* tag, const char* name, bool below);
// Puts back the old content of the files whose in-place saves were killed,
// from the copies those saves kept under `tag` in the folder and the real
// folders below it (reached through no symbolic link, kMaxDepth deep), each
// naming its file from the folder it lies in, and removes the copies.
// While another process holds a copy locked (another start putting it
// back, a save under way), or holds the file of a whole one (a save of it
// in place), the start waits, for g_host_disk_calls.held_copy_wait_ms in
// all, holding no copy meanwhile; then it looks at each copy without
// waiting, and one still held, or whose file is, stops the start.  A whole
// copy's file is held while the start looks at the copy and puts it back.
// A copy is used only when it is this user's, readable by nobody else,
// without a second name, whole and unchanged since it was made, the only
// whole copy of its file in the tree, and the file it names below its own
// folder is still the one it was made of: the same file system (f_fsid
// where the file system gives one, which stays when its disk comes back on
// another device, else the device), inode, and birth time and generation
// where the file system gives them (one that gives neither cannot tell the
// file from one made at its inode number since: the copy is not used).  A
// copy that was never finished (the file was not touched yet), and one
// that a whole save made invalid, are removed.  Any other copy, and one
// that cannot be put back (the file is gone or was replaced since, or
// cannot be written), is left under `left_tag` beside where it lay (a
// whole one with its first line marked, nothing written into another) and
// the user is told where it is, of which file, and for a whole copy the
// command that gets the old content out of it (host_save_failed).  Returns
// "" when the files may be used, else what the user is to be told of the
// copies still held (naming their files): the files may be cut short, and
// the program must not start on them.
std::string host_restore_kept(const char* folder, const char* tag, const char* left_tag);
// The calls through which a replace puts its files on the disk: the
// system's own.  Tests put stand-ins here that fail, and shorten the wait.
// `open` makes the temporaries and the copies, and the file that tells the
// start-up whether a folder can be written to; `fsync` syncs files and
// folders; `flock` locks the user folder (host_user_folder_hold).
struct HostDiskCalls {
    int (*fsync)(int fd);
    int (*close)(int fd);
    int (*rename)(const char* from, const char* to);
    int (*fchmod)(int fd, unsigned mode);
    int (*open)(const char* path, int flags, unsigned mode);
    int (*flock)(int fd, int operation);
    // Takes and tests the locks on open files that hold a save's file, its
    // temporary and its copy (fcntl's F_OFD_SETLK and F_OFD_GETLK).
    int (*lock)(int fd, int command, struct flock* lock);
    // How long a start waits for copies that other processes hold
    // (host_restore_kept), in milliseconds: 10 seconds.
    unsigned held_copy_wait_ms;
    // How long a save waits for another process that writes its file (a
    // save of it in place, a start putting its old content back), in
    // milliseconds: 10 seconds.
    unsigned held_file_wait_ms;
    // How long a start waits for the lock of the folder where this user's
    // programs record their user folders (host_user_folder_hold), which
    // another program's start holds for a moment, in milliseconds: 10
    // seconds.
    unsigned held_registry_wait_ms;
};
extern HostDiskCalls g_host_disk_calls;

// The hooks through which the application shell and the tests change the
// host services; nullptr = the built-in behaviour.
struct HostHooks {
    // Tests replace the clock and the sleep with a virtual clock so that
    // time-driven behaviour runs without sleeping.
    uint64_t (*time)();
    void (*sleep)(uint32_t us);
    // host_fatal: the application shell shows the alert on its main thread;
    // without a hook the message goes to standard error.  The hook must not
    // return (it ends the process with status 3).
    void (*fatal)(const char* message);
    // host_start_failed: with the application shell's hook the message is
    // shown in an alert and the application ends with status 1.
    void (*start_failed)(const char* message);
    // host_program_failed: with the application shell's hook the message is
    // shown in an alert and the application ends with status 4.
    void (*program_failed)(const char* message);
    // host_save_failed: with the application shell's hook the message (as
    // text, host_printable with HOST_TEXT_LINES and HOST_TEXT_COMMANDS) is
    // also shown in an alert; the hook returns without waiting for the user,
    // and the program goes on.
    void (*save_failed)(const char* message);
    // host_present: the window's frame hand-off, installed by the
    // application shell; without a hook a frame is dropped.
    void (*present)(const uint8_t* frame, int width, int height, const uint32_t* pal);
    // Tests hold the sound output at its steps (HostAudioStep) to order the
    // threads as a busy machine may.
    void (*audio)(int step);
};
enum HostAudioStep {
    HOST_AUDIO_STARTED,   // main thread: the device plays, the start-up goes on next
    HOST_AUDIO_FILL,      // the device's thread: a buffer is about to be filled
    HOST_AUDIO_STOPPING,  // main thread, at the end: the device is about to be closed
};
extern HostHooks g_host_hooks;

// Termination and the fatal path.
int host_should_quit();
void host_request_quit();
[[noreturn]] void host_fatal(const char* message);
// The game could not be started (its files or CD image are missing or
// unreadable): the user is told why, through the start_failed hook, else on
// standard error, and the caller goes on.
void host_start_failed(const char* message);
// A program the launcher ran (the game, or the --start program) ended on one
// of its own error exits: the user is shown the message (what the program
// wrote before it ended) through the program_failed hook, else on standard
// error, and the caller goes on.
void host_program_failed(const char* message);
// A file the user saved (or the program's own settings) could not be written
// as asked: the message, naming the file and the reason, goes to the log and
// standard error, once each, and through the save_failed hook to the window;
// the caller goes on.  The failure is also kept for host_save_failures.
void host_save_failed(const char* message);
// A line for the user, a message (text from outside in it made printable
// first): on standard error "moxel64: " and the text made printable with
// flags (host_printable, its command marks left out), and in the log
// log_prefix and the text.
void host_tell(const char* text, unsigned flags, const char* log_prefix = "");
// The saves that failed since host_save_failures_forget was called last (or
// since the start): the messages of the last HOST_SAVE_FAILURES_KEPT, oldest
// first, each as one line of text (host_printable), and how many failed in
// all.
enum : size_t { HOST_SAVE_FAILURES_KEPT = 3 };
struct HostSaveFailures {
    std::vector<std::string> last;
    size_t count = 0;
};
HostSaveFailures host_save_failures();
void host_save_failures_forget();

// The folder of the running executable ("." when it cannot be found).
std::string host_app_dir();
std::string host_path_join(const std::string& dir, const char* name);  // dir/name
extern const char* g_app_dir_override;  // tests: the application folder

// The built-in game files: "moxelgame.pak" beside the executable or in
// ../share/moxel64/, a read-only mapping that stays for the life of the
// process, or null; the size goes to *size (0 without a mapping).
const uint8_t* host_game_pack(size_t* size);
// The built-in game file that host_game_pack found ("" when there is none),
// and why it could not be mapped (null when it was, or when there is none).
const char* host_game_pack_path();
const char* host_game_pack_problem();
// Unmaps the built-in game files; the next call looks for them again (tests
// start each case from a process that has not looked yet).
void host_game_pack_forget();

// Frame hand-off to the window (8-bit frame and palette 0x00RRGGBB), through
// the present hook.
void host_present(const uint8_t* frame, int width, int height, const uint32_t* pal);

// The user folder held by this program alone, from its start's first look
// into the folder until host_user_folder_release: an exclusive lock on the
// folder itself (nothing shows in it, and no other folder is locked), and a
// record of it (its device, inode and path) in a folder of this user's
// alone, $XDG_RUNTIME_DIR/moxel64, else moxel64-<uid> in the temporary
// folder, locked for as long as it is held.  The system drops both locks
// when the process ends however it ends; no program this one starts
// inherits their descriptors.  The folder is one folder by whatever path
// reaches it (a symbolic link, a bind mount).  Holding a folder lets go of
// the one held before.  Returns "" when the folder is held now, and also
// when it cannot be locked (its file system gives no locks, or it cannot be
// opened) or cannot be recorded (the registry is not this user's alone):
// the user is then told so on standard error and in the log (host_tell),
// and the program goes on.  Else another program holds it, or a folder it
// lies in, or a folder inside it (this user's programs, by their records),
// or a quit ended the wait for the registry: what the user is to be told,
// naming the folder, the other program's and what to do; the start must not
// go on.  A folder that does not exist yet is made by `make` (0, else -1
// and errno), when given, once it is found in no other program's use: a
// start refused makes nothing.  One that cannot be made is refused, naming
// the reason.
std::string host_user_folder_hold(const char* folder, int (*make)(const char* folder) = nullptr);
void host_user_folder_release();
// What holds a user folder: the folder's own lock and its record in the
// registry, each -1 where there is none.
struct HostUserFolderHold {
    int folder = -1;    // the user folder, locked exclusively
    int registry = -1;  // the registry, while the record lies in it
    int record = -1;    // the record, locked exclusively
    std::string record_name;
};
// The same on a hold of the caller's own, which host_user_folder_drop lets
// go of (removing its record): a holder beside the program's, as another
// program would be.
std::string host_user_folder_take(const char* folder, int (*make)(const char* folder), HostUserFolderHold* held);
void host_user_folder_drop(HostUserFolderHold* held);
