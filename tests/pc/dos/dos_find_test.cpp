// Directory search: DOS wildcard patterns, both layers of a drive, the find
// data in the DTA and the search slots.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "dos_test_util.h"

using namespace dostest;

namespace {

using DosFindTest = DosTest;

TEST(DosWildcards, PatternsMatchAsDosDoes) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    } cases[] = {
        {"A?C", "ABC", true},       {"A?C", "AC", false},         {"A?", "A", true},
        {"A?", "AB", true},         {"A?", "ABC", false},         {"*.*", "X.TXT", true},
        {"*.*", "NOEXT", true},     {"*", "NOEXT", true},         {"*", "X.TXT", false},
        {"DATA.???", "DATA.BIN", true}, {"DATA.???", "DATA.C", true}, {"DATA.???", "DATA", true},
        {"DATA.???", "DATA.BINX", false}, {"*.PCX", "sky.pcx", true}, {"S*.PCX", "TREE.PCX", false},
        {"LOGO?.AVI", "LOGO1.AVI", true}, {"LOGO?.AVI", "LOGO12.AVI", false}, {"X*Y", "XANY", true},
        // Both are cut to 15 characters before the dot and 7 after it.
        {"A.BCDEFGH", "A.BCDEFGHIJ", true}, {"A.BCDEFGHXY", "a.bcdefgh", true}, {"A.BCDEFGX", "A.BCDEFGHIJ", false},
        {"ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOQ", true}, {"ABCDEFGHIJKLMNP", "ABCDEFGHIJKLMNOQ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(dos_wild_match(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

class DosFindRun : public DosFindTest {
protected:
    // Runs find-first and find-next to the end; returns "NAME/attr/size" items.
    std::vector<std::string> search(const std::string& path, u16 attributes = 0) {
        std::vector<std::string> out;
        int21_path(0x4E00, path, attributes);
        while (!R.CF) {
            u32 dta = g_dos.dta;
            out.push_back(get_string(dta + 0x1E) + "/" + std::to_string(rd8(dta + 0x15)) + "/" +
                          std::to_string(rd32(dta + 0x1A)));
            int21(0x4F00);
        }
        EXPECT_EQ(lo16(R.EAX), 0x12);
        return out;
    }
    using V = std::vector<std::string>;
};

TEST_F(DosFindRun, BothLayersInOrderWithTheFindData) {
    write_file(user_ / "b.txt", "12");
    write_file(user_ / "Hi.Dat", "user");
    write_file(user_ / "a very long name.txt", "");
    fs::create_directories(user_ / "Saves");
    write_file(game_ / "HI.DAT", "game!");
    write_file(game_ / "A.EXE", "x");
    fs::create_directories(game_ / "BIN");
    set_mtime(game_ / "A.EXE", 1996, 7, 8, 9, 10, 12);

    EXPECT_EQ(search("C:\\*.*"), (V{"B.TXT/32/2", "HI.DAT/32/4", "A.EXE/32/1", "HI.DAT/32/5"}));
    EXPECT_EQ(search("c:\\*.*", 0x10),
              (V{"B.TXT/32/2", "HI.DAT/32/4", "SAVES/16/0", "A.EXE/32/1", "BIN/16/0", "HI.DAT/32/5"}));
    EXPECT_EQ(search("C:\\A.EXE"), (V{"A.EXE/32/1"}));
    // Host times as the host listing gives them.
    int21_path(0x4E00, "C:\\A.EXE");
    u16 time = rd16(g_dos.dta + 0x16), date = rd16(g_dos.dta + 0x18);
    u16 want_time, want_date;
    struct stat st;
    stat((game_ / "A.EXE").c_str(), &st);
    host_dos_datetime((long long)st.st_mtime, &want_time, &want_date);
    EXPECT_EQ(time, want_time);
    EXPECT_EQ(date, want_date);

    // A name with a long extension is found by its first seven characters.
    write_file(user_ / "A.BCDEFGHIJ", "xy");
    EXPECT_EQ(search("C:\\A.BCDEFGH"), (V{"A.BCDEFGHIJ/32/2"}));

    EXPECT_EQ(search("C:\\NOFOLDER\\*.*"), V{});
    EXPECT_EQ(search("C:\\*.XYZ"), V{});
    int21(0x4F00);  // past the end it keeps failing
    EXPECT_EQ(R.CF, 1);
}

TEST_F(DosFindRun, PackAndCdLayers) {
    mount_cd({{"FMV/LOGO1.AVI", "1"}, {"FMV/LOGO2.AVI", "22"}, {"FMV/PLAY.EXE", "333"}});
    EXPECT_EQ(search("D:\\FMV\\*.AVI"), (V{"LOGO1.AVI/32/1", "LOGO2.AVI/32/2"}));
    write_file(user_ / "CD/FMV/Extra.avi", "4444");
    EXPECT_EQ(search("D:\\FMV\\*.AVI"), (V{"EXTRA.AVI/32/4", "LOGO1.AVI/32/1", "LOGO2.AVI/32/2"}));

    static std::string pack = make_pack({{"BIN\\MXLS.EXE", "exe", 0x21000000u}, {"SETUP.CFG", "cfg"}});
    ASSERT_TRUE(vfs_set_pack(pack.data(), pack.size()));
    ASSERT_TRUE(vfs_set_game_dir("<built-in>"));
    write_file(user_ / "MINE.SAV", "m");
    EXPECT_EQ(search("C:\\*.*"), (V{"MINE.SAV/32/1", "SETUP.CFG/32/3"}));
    EXPECT_EQ(search("C:\\*.*", 0x10), (V{"CD/16/0", "MINE.SAV/32/1", "BIN/16/0", "SETUP.CFG/32/3"}));
    int21_path(0x4E00, "C:\\BIN\\*.EXE");
    EXPECT_EQ(R.CF, 0);
    EXPECT_EQ(rd16(g_dos.dta + 0x18), 0x2100);
}

// A listing names only files DOS opens by the name listed: a host name with
// a character DOS cannot spell is left out, and so is one that names a DOS
// device (opening it would open the device and read nothing).  Every name
// listed opens its own file.
TEST_F(DosFindRun, ListsOnlyNamesDosOpensAsThoseFiles) {
    struct Case {
        const char* host_name;
        bool listed;
    } cases[] = {
        {"a?b.pcx", false}, {"a*b.pcx", false},  {"a\\b.pcx", false}, {"a:b.pcx", false},  {"a|b.pcx", false},
        {"a\"b.pcx", false}, {"a<b.pcx", false}, {"a+b.pcx", false},  {"a;b.pcx", false},  {"a[b].pcx", false},
        {"a\tb.pcx", false}, {" ab.pcx", false},  {"nul.pcx", false},  {"con", false},      {"Prn.txt", false},
        {"aux.pcx", false},  {"com1.pcx", false}, {"COM4", false},     {"lpt3.pcx", false}, {"clock$.pcx", false},
        {"sky.pcx", true},   {"a-b_c.pcx", true}, {"a$b.pcx", true},   {"com5.pcx", true},  {"nul1.pcx", true},
        {"lpt.pcx", true},   {"connect.pcx", true}, {"x.nul", true},
    };
    fs::create_directories(game_ / "LEVELS");
    for (const Case& c : cases) write_file(game_ / ("LEVELS/" + std::string(c.host_name)), std::string("file ") + c.host_name);
    V expected;
    for (const Case& c : cases) {
        if (!c.listed) continue;
        std::string upper = c.host_name;
        for (char& ch : upper) ch = (char)toupper((unsigned char)ch);
        expected.push_back(upper + "/32/" + std::to_string(5 + strlen(c.host_name)));
    }
    V listed = search("C:\\LEVELS\\*.*");
    std::sort(listed.begin(), listed.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listed, expected);

    for (const Case& c : cases) {
        if (!c.listed) continue;
        std::string upper = c.host_name;
        for (char& ch : upper) ch = (char)toupper((unsigned char)ch);
        int h = open("C:\\LEVELS\\" + upper);
        ASSERT_GE(h, 0) << upper;
        EXPECT_EQ(read(h, kBuf, 64), 5 + strlen(c.host_name)) << upper;
        EXPECT_EQ(guest_text(kBuf, 5 + strlen(c.host_name)), std::string("file ") + c.host_name);
        close(h);
    }
}

TEST_F(DosFindRun, SlotsFollowTheDta) {
    for (const char* n : {"A1", "A2", "A3", "B1", "B2"}) write_file(user_ / n, "");
    // Two DTAs 128 bytes apart share a slot: the second search restarts it.
    g_dos.dta = 0x3000;
    int21_path(0x4E00, "C:\\A?");
    EXPECT_EQ(get_string(0x301E), "A1");
    g_dos.dta = 0x3080;
    int21_path(0x4E00, "C:\\B?");
    EXPECT_EQ(rd8(0x3080), rd8(0x3000));
    g_dos.dta = 0x3000;
    int21(0x4F00);
    EXPECT_EQ(get_string(0x301E), "B2");
    // A DTA in another slot keeps its own search.
    g_dos.dta = 0x3010;
    int21_path(0x4E00, "C:\\A?");
    g_dos.dta = 0x30A0;
    int21_path(0x4E00, "C:\\B?");
    g_dos.dta = 0x3010;
    int21(0x4F00);
    EXPECT_EQ(get_string(0x301E + 0x10), "A2");
    // An inactive slot has no more files.
    dos_init();
    g_dos.dta = 0x3000;
    int21(0x4F00);
    EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(lo16(R.EAX), 0x12);
}

}  // namespace
