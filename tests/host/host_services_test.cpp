// Host services: clock, sleep, folders and listings.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/host.h"
#include "host/save_path.h"
#include "tests/dos_test_util.h"
#include "tests/test_files.h"
#include "tests/tool_run.h"

namespace {

// A file with the text in the folder; returns its path.
std::string touch(const TempDir& d, const std::string& name, const std::string& text = "x") {
    write_file(d / name, text);
    return d / name;
}

time_t local_time(int y, int mo, int d, int h, int mi, int s) {
    struct tm tm = {};
    tm.tm_year = y - 1900; tm.tm_mon = mo - 1; tm.tm_mday = d;
    tm.tm_hour = h; tm.tm_min = mi; tm.tm_sec = s; tm.tm_isdst = -1;
    return mktime(&tm);
}

void set_mtime(const std::string& p, time_t t) {
    struct timeval tv[2] = {{t, 0}, {t, 0}};
    utimes(p.c_str(), tv);
}

TEST(HostServices, SleepHasAOneMillisecondFloor) {
    for (uint32_t us : {0u, 500u}) {
        uint64_t t0 = host_time_us();
        host_sleep_us(us);
        EXPECT_GE(host_time_us() - t0, 1000u);
    }
}

// A sleep until a deadline ends at it, however short, and not before;
// a deadline that has passed returns at once.
TEST(HostServices, SleepUntilEndsAtTheDeadline) {
    for (uint64_t us : {0u, 50u, 300u, 3000u}) {
        SCOPED_TRACE(us);
        uint64_t deadline = host_time_us() + us;
        host_sleep_until_us(deadline);
        uint64_t now = host_time_us();
        EXPECT_GE(now, deadline);
        EXPECT_LT(now, deadline + 100000);  // a busy machine may run the thread late
    }
}

TEST(HostServices, Mkdir) {
    TempDir d;
    EXPECT_EQ(host_mkdir((d.path + "/sub").c_str()), 0);
    EXPECT_EQ(host_mkdir((d.path + "/sub").c_str()), 0);
    std::string f = touch(d, "file");
    EXPECT_EQ(host_mkdir(f.c_str()), -1);
    EXPECT_EQ(host_is_dir((d.path + "/sub").c_str()), 1);
    EXPECT_EQ(host_is_dir(f.c_str()), 0);
}

TEST(HostServices, ListingIsSortedWithoutRegardToCase) {
    TempDir d;
    touch(d, "b.txt", "bbb");
    touch(d, "A.TXT");
    touch(d, "a.txt");
    touch(d, ".hidden");
    mkdir((d.path + "/Sub").c_str(), 0755);
    HostDirList* list = host_dir_open(d.path.c_str());
    ASSERT_NE(list, nullptr);
    std::vector<std::string> names;
    HostDirEntry e;
    while (host_dir_next(list, &e)) {
        names.push_back(e.name);
        if (names.back() == "b.txt") {
            EXPECT_EQ(e.size, 3u);
        }
        if (names.back() == "Sub") {
            EXPECT_EQ(e.is_dir, 1u);
            EXPECT_EQ(e.size, 0u);
        }
    }
    host_dir_close(list);
    EXPECT_EQ(names, (std::vector<std::string>{".", "..", "A.TXT", "a.txt", "b.txt", "Sub"}));
    EXPECT_EQ(host_dir_open((d.path + "/missing").c_str()), nullptr);
    host_dir_close(nullptr);
}

TEST(HostServices, DosDatesAndTimes) {
    TempDir d;
    std::string f = touch(d, "f");
    set_mtime(f, local_time(2001, 3, 7, 13, 45, 31));
    std::string old = touch(d, "old");
    set_mtime(old, local_time(1975, 6, 1, 12, 0, 0));
    HostDirList* list = host_dir_open(d.path.c_str());
    ASSERT_NE(list, nullptr);
    HostDirEntry e;
    int seen = 0;
    while (host_dir_next(list, &e)) {
        if (std::string(e.name) == "f") {
            EXPECT_EQ(e.dos_time, 0x6DAF);
            EXPECT_EQ(e.dos_date, 0x2A67);
            seen++;
        } else if (std::string(e.name) == "old") {
            EXPECT_EQ(e.dos_time, 0);
            EXPECT_EQ(e.dos_date, 0x0021);
            seen++;
        }
    }
    host_dir_close(list);
    EXPECT_EQ(seen, 2);
}

TEST(HostServices, FindNamePrefersTheExactName) {
    TempDir d;
    touch(d, "mxls.exe");
    char out[64];
    EXPECT_EQ(host_find_name(d.path.c_str(), "MXLS.EXE", out, sizeof out), 1);
    EXPECT_STREQ(out, "mxls.exe");
    touch(d, "MXLS.EXE");
    EXPECT_EQ(host_find_name(d.path.c_str(), "MXLS.EXE", out, sizeof out), 1);
    EXPECT_STREQ(out, "MXLS.EXE");
    EXPECT_EQ(host_find_name(d.path.c_str(), "MX*.EXE", out, sizeof out), 0);
    EXPECT_EQ(host_find_name(d.path.c_str(), "", out, sizeof out), 0);
    EXPECT_EQ(host_find_name(d.path.c_str(), "none", out, sizeof out), 0);
}

// Text is made safe to log or show: printable ASCII and well-formed UTF-8
// stay, everything else is escaped; lines stay lines where asked; a DOS
// program's bytes above 7Fh are never taken for UTF-8.
TEST(HostServices, PrintableText) {
    struct {
        std::string in;
        unsigned flags;
        const char* out;
    } cases[] = {
        {"SND\\VOICE1.BNK", 0, "SND\\VOICE1.BNK"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae", 0, "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xae"},
        {"caf\xc3\xa9", HOST_TEXT_DOS, "caf\\xc3\\xa9"},
        {"bad \xff, cut \xc3", 0, "bad \\xff, cut \\xc3"},
        {"overlong \xc0\xaf, surrogate \xed\xa0\x80, too high \xf4\x90\x80\x80", 0,
         "overlong \\xc0\\xaf, surrogate \\xed\\xa0\\x80, too high \\xf4\\x90\\x80\\x80"},
        {std::string("a\0b\x1b\x7f", 5), 0, "a\\x00b\\x1b\\x7f"},
        {"one\r\ntwo\tthree\n", 0, "one\\r\\ntwo\\tthree\\n"},
        {"one\r\ntwo\rthree\tfour\n\x07", HOST_TEXT_LINES | HOST_TEXT_DOS, "one\ntwo\nthree\tfour\n\\x07"},
        // Well-formed UTF-8 that steers the terminal: the C1 controls (CSI,
        // OSC, the first and the last), each byte escaped; next to them
        // U+00A0 stays.
        {"\xc2\x9b" "1;31mRED \xc2\x9d" "0;x\x07 \xc2\x80\xc2\x9f\xc2\xa0", 0,
         "\\xc2\\x9b1;31mRED \\xc2\\x9d0;x\\x07 \\xc2\\x80\\xc2\\x9f\xc2\xa0"},
        // The bidirectional controls and the line and paragraph separators
        // (U+2028, U+2029, just below U+202A), at each end of their ranges;
        // the characters beside them (U+061B, U+200D, U+2027, U+202F,
        // U+2065, U+206A) stay.
        {"\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xa8\xe2\x80\xa9\xe2\x80\xaa\xe2\x80\xae"
         "\xe2\x81\xa6\xe2\x81\xa9",
         0,
         "\\xd8\\x9c\\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xe2\\x80\\xa8\\xe2\\x80\\xa9\\xe2\\x80\\xaa\\xe2\\x80\\xae\\xe2"
         "\\x81\\xa6\\xe2\\x81\\xa9"},
        {"\xd8\x9b\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", 0,
         "\xd8\x9b\xe2\x80\x8d\xe2\x80\xa7\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
        // In lines (an alert's text) too: a separator is no line break there.
        {"gpj.exe\xe2\x80\xae\n\xc2\x9b" "2J\xe2\x80\xa8x\xe2\x80\xa9", HOST_TEXT_LINES,
         "gpj.exe\\xe2\\x80\\xae\n\\xc2\\x9b2J\\xe2\\x80\\xa8x\\xe2\\x80\\xa9"},
        // The marks of a command (U+FDD0, U+FDD1): in text from outside (a
        // path) escaped, so that "a<U+FDD0>b" is never shown as "ab"; in a
        // message left out, or kept for the window's alert.
        {"/a\xef\xb7\x90" "b\xef\xb7\x91" "c", 0, "/a\\xef\\xb7\\x90b\\xef\\xb7\\x91c"},
        {"/a\xef\xb7\x90" "b\xef\xb7\x91" "c", HOST_TEXT_LINES, "/a\\xef\\xb7\\x90b\\xef\\xb7\\x91c"},
        {"Run \xef\xb7\x90" "ls\xef\xb7\x91.", HOST_TEXT_MESSAGE, "Run ls."},
        {"Run \xef\xb7\x90" "ls\xef\xb7\x91.", HOST_TEXT_LINES | HOST_TEXT_COMMANDS,
         "Run \xef\xb7\x90" "ls\xef\xb7\x91."},
        // Its neighbours U+FDCF and U+FDD2 are text.
        {"\xef\xb7\x8f\xef\xb7\x92", 0, "\xef\xb7\x8f\xef\xb7\x92"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host_printable(c.in.data(), c.in.size(), c.flags), c.out) << c.in << " " << c.flags;
}

// A word for a command the user is told to run (a path, as a rule), as sh
// (Debian's is dash), bash, zsh and busybox's sh read it back: every byte as
// it was, those that mean something to a shell or to printf too, with no
// raw control byte in the command.  A plain word stays as it is, printable
// text goes in single quotes, any other word is what printf makes of its
// octal escapes; one that would begin with "-" begins with "./".  A word
// that begins with "=" (a relative user folder's path, say) is no plain
// word: zsh takes "=u" for the path of the command u.  A shell that is not
// installed is said and left out.
TEST(HostServices, ShellWordsReadBackTheSameInEachShell) {
    std::string every_byte;
    for (int c = 1; c < 256; c++) every_byte += (char)c;
    const struct {
        std::string word;
        const char* told;  // null: only read back
    } cases[] = {
        {"/home/u/Save/MOXEL.SET", "/home/u/Save/MOXEL.SET"},
        {"u/Save/MOXEL.SET", "u/Save/MOXEL.SET"},
        {"-MOXEL.SET", "./-MOXEL.SET"},
        {"=u/MOXEL.SET", "'=u/MOXEL.SET'"},
        {"=ls", "'=ls'"},
        {"u=v/a,b:c@d%e+f_g.h", "u=v/a,b:c@d%e+f_g.h"},  // "=" inside a word is no one's
        {"/home/u/My Games/MOXEL.SET", nullptr},  // its one byte to quote a blank
        {"", "''"},
        {"/a b/it's $HOME `id` 100% \\n caf\xc3\xa9", "'/a b/it'\\''s $HOME `id` 100% \\n caf\xc3\xa9'"},
        {"/s/it's\tsa\xffve!", "\"$(printf '/s/it\\047s\\011sa\\377ve\\041')\""},
        {"-\xff %s %d %% \\0 \\c \\x41 \\047 $(id) `id` \"q\" (p) #c ~", nullptr},
        // What a shell expands at a word's start or inside it: the home
        // folder, a comment, globs, braces (bash, zsh), zsh's "^" and "#"
        // of its extended globs, history.
        {"~", "'~'"},
        {"~root/x", nullptr},
        {"a~b", nullptr},
        {"#x", "'#x'"},
        {"a#b", nullptr},
        {"*", nullptr},
        {"/?", nullptr},
        {"/[a-z]*", nullptr},
        {"{a,b}", nullptr},
        {"x{1..3}", nullptr},
        {"^a", nullptr},
        {"a^b#c", nullptr},
        {"!x", nullptr},
        {"a\nb\n\nc\r", nullptr},          // line ends inside: kept
        {"\xff", nullptr},                    // the escaped run is the word, at its end
        {"=\xff", nullptr},
        {"/m" + host_command("x") + " y", nullptr},  // the marks of a command
        {"\x1b[2J\xc2\x9b\xe2\x80\xae\xc3", nullptr},  // steering characters, a cut one
        {every_byte, nullptr},
    };
    struct Shell {
        const char* name;
        std::vector<std::string> run;  // the words that run a command line
    };
    std::vector<Shell> shells, dollar_quote;  // all, and those that take bash's $'...' form
    std::string missing;
    for (Shell sh : {Shell{"sh", {"/bin/sh", "-c"}}, Shell{"bash", {"bash", "-c"}}, Shell{"zsh", {"zsh", "-c"}},
                     Shell{"busybox sh", {"busybox", "sh", "-c"}}}) {
        if (!run_tool({"sh", "-c", "command -v " + sh.run[0]})) {
            missing += std::string(missing.empty() ? "" : ", ") + sh.name;
            continue;
        }
        shells.push_back(sh);
        if (sh.run[0] != "/bin/sh") dollar_quote.push_back(sh);
    }
    ASSERT_FALSE(shells.empty());
    TempDir d;
    const std::string out = d / "out";
    // What the shell makes of the word told.
    auto read_back = [&](const Shell& sh, const std::string& told) {
        unlink(out.c_str());
        std::vector<std::string> args = sh.run;
        args.insert(args.end(), {"printf %s " + told + " > \"$0\"", out});
        EXPECT_TRUE(run_tool(args, true)) << sh.name;
        return read_file(out);
    };
    for (const auto& c : cases) {
        const std::string told = host_shell_word(c.word);
        SCOPED_TRACE(told);
        if (c.told) {
            EXPECT_EQ(told, c.told);
        }
        EXPECT_EQ(host_printable(told.data(), told.size()), told);  // printable as it is
        const std::string want = c.word[0] == '-' ? "./" + c.word : c.word;
        for (const Shell& sh : shells) EXPECT_EQ(read_back(sh, told), want) << sh.name;
    }
    // A command substitution drops the line ends at the end of its output:
    // a word that ends in one comes out whole in the shells that take
    // bash's form.
    for (const std::string& word : {std::string("a\n"), std::string("=a\xff\n\n")}) {
        const std::string told = host_shell_word(word);
        SCOPED_TRACE(told);
        EXPECT_EQ(host_printable(told.data(), told.size()), told);
        for (const Shell& sh : dollar_quote) EXPECT_EQ(read_back(sh, told), word) << sh.name;
    }
    unlink(out.c_str());
    if (!missing.empty()) GTEST_SKIP() << "not installed, so not read back there: " << missing;
}

// The log never gets a raw control character or a byte that is no text.
TEST(HostServices, LogLinesAreText) {
    TempDir d;
    FILE* saved = g_logfile;
    g_logfile = fopen((d / "log.txt").c_str(), "w");
    host_log("dos out: SND\\\x01\xb0\xff.BNK\r\nnext \xc3\xa9");
    host_log("path \xc2\x9b" "1m\xe2\x80\xae");
    fclose(g_logfile);
    g_logfile = saved;
    EXPECT_EQ(read_file(d / "log.txt"),
              "dos out: SND\\\\x01\\xb0\\xff.BNK\\r\\nnext \xc3\xa9\npath \\xc2\\x9b1m\\xe2\\x80\\xae\n");
}

// The command that gets a whole copy's old content out, in the message of
// a copy set aside, is marked as a command (between U+FDD0 and U+FDD1), so
// that the window's alert lays it out as one, the blank in its path inside
// its quotes.
TEST(HostServices, ASetAsideCopysCommandIsMarked) {
    hostsave::Kept k;
    k.state = hostsave::Kept::WHOLE;
    k.length = 1000;
    k.path = "Save/MOXEL.SET";
    EXPECT_EQ(hostsave::old_content_hint("/home/u/My Games/MOXEL.SET.moxel-old-ab12", k),
              " The file that was there before is its last 1000 bytes; this command writes them to MOXEL.SET.old in "
              "the folder where it is run: \xef\xb7\x90tail -c 1000 '/home/u/My Games/MOXEL.SET.moxel-old-ab12' > "
              "MOXEL.SET.old\xef\xb7\x91");
}

std::vector<std::string> g_told;  // what the hooks were given
void told(const char* text) { g_told.push_back(text); }

// What the user is told (a line, a start that failed, a program's error
// exit, a save that failed) reaches standard error, the log, the window's
// hook and the list of failed saves as text: a control, a C1 or
// bidirectional control and a line separator are escaped in all of them,
// and only a message told in lines keeps its own line breaks (the log's
// line never does).  The marks of a command in a failed save's message
// reach the window's hook alone; those of a path in it are escaped
// everywhere.
TEST(HostServices, WhatTheUserIsToldIsText) {
    const std::string text = "one \x1b[2J\xc2\x9b" "1m\xe2\x80\xae" "x\xe2\x80\xa8" "y\ntwo",
                      line = "one \\x1b[2J\\xc2\\x9b1m\\xe2\\x80\\xaex\\xe2\\x80\\xa8y\\ntwo",
                      lines = "one \\x1b[2J\\xc2\\x9b1m\\xe2\\x80\\xaex\\xe2\\x80\\xa8y\ntwo";
    const char* message = text.c_str();
    const std::string marked = "Run " + host_command("chmod u+w 'a b'") + ".", unmarked = "Run chmod u+w 'a b'.";
    // A path from outside that holds the marks, in a message and in its
    // command: escaped in both, so that the command's marks alone are marks.
    const std::string outside = "/s/a\xef\xb7\x90" "b\xef\xb7\x91",
                      naming = "The file " + host_printable(outside.c_str()) + " is read-only: run " +
                               host_command("chmod u+w " + host_shell_word(outside)) + ".",
                      named = "The file /s/a\\xef\\xb7\\x90b\\xef\\xb7\\x91 is read-only: run chmod u+w "
                              "\"$(printf '/s/a\\357\\267\\220b\\357\\267\\221')\".",
                      named_marked = "The file /s/a\\xef\\xb7\\x90b\\xef\\xb7\\x91 is read-only: run "
                                     "\xef\xb7\x90" "chmod u+w \"$(printf '/s/a\\357\\267\\220b\\357\\267\\221')\""
                                     "\xef\xb7\x91.";
    const HostHooks saved = g_host_hooks;
    struct {
        const char* what;
        std::function<void()> tell;
        std::string err, log;  // standard error's text after "moxel64: ", the log's line
        std::vector<std::string> hook, saves;  // what the hook was given, the failed saves' list
    } cases[] = {
        {"a line", [&] { host_tell(message, 0, "note: "); }, line, "note: " + line, {}, {}},
        {"lines", [&] { host_tell(message, HOST_TEXT_LINES); }, lines, line, {}, {}},
        {"a failed save", [&] { host_save_failed(message); }, lines, line, {lines}, {line}},
        {"a failed save with a command", [&] { host_save_failed(marked.c_str()); }, unmarked, unmarked, {marked},
         {unmarked}},
        {"a command told", [&] { host_tell(marked.c_str(), HOST_TEXT_LINES); }, unmarked, unmarked, {}, {}},
        {"a failed save naming a path that holds the marks", [&] { host_save_failed(naming.c_str()); }, named, named,
         {named_marked}, {named}},
        {"a failed start", [&] { host_start_failed(message); }, lines, "", {lines}, {}},
        {"a program's error exit", [&] { host_program_failed(message); }, lines, "", {lines}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_told.clear();
        g_host_hooks.save_failed = g_host_hooks.start_failed = g_host_hooks.program_failed = told;
        host_save_failures_forget();
        std::string err, log;
        {
            dostest::Said said;
            c.tell();
            err = said.err();
            log = said.log();
        }
        g_host_hooks = saved;
        EXPECT_EQ(err, "moxel64: " + c.err + "\n");
        EXPECT_EQ(log, c.log.empty() ? "" : c.log + "\n");
        EXPECT_EQ(g_told, c.hook);
        EXPECT_EQ(host_save_failures().last, c.saves);
    }
    host_save_failures_forget();
}

}  // namespace
