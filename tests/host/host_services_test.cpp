// Host services: clock, sleep, folders and listings.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/host.h"
#include "tests/test_files.h"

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
        // The bidirectional controls, at each end of their ranges; the
        // characters beside them (U+061B, U+200D, U+2029, U+202F, U+2065,
        // U+206A) stay.
        {"\xd8\x9c\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xae\xe2\x81\xa6\xe2\x81\xa9", 0,
         "\\xd8\\x9c\\xe2\\x80\\x8e\\xe2\\x80\\x8f\\xe2\\x80\\xaa\\xe2\\x80\\xae\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},
        {"\xd8\x9b\xe2\x80\x8d\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa", 0,
         "\xd8\x9b\xe2\x80\x8d\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
        // In lines (an alert's text) too.
        {"gpj.exe\xe2\x80\xae\n\xc2\x9b" "2J", HOST_TEXT_LINES, "gpj.exe\\xe2\\x80\\xae\n\\xc2\\x9b2J"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(host_printable(c.in.data(), c.in.size(), c.flags), c.out) << c.in << " " << c.flags;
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

}  // namespace
