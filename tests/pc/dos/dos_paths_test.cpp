// DOS path canonicalisation and the mapping of drives to host folders.
#include "dos_test_util.h"

using namespace dostest;

namespace {

using DosPathTest = DosTest;

TEST_F(DosPathTest, Canonicalisation) {
    strcpy(g_dos.cwd[0], "GAMES");
    strcpy(g_dos.cwd[2], "BIN");
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"a:foo", "A:\\GAMES\\FOO"},
        {"..\\..\\..\\X", "C:\\X"},  // ".." stops at the drive root
        {"C:\\..\\..\\etc\\passwd", "C:\\ETC\\PASSWD"},
        {"c:/bin/../data/./x.dat", "C:\\DATA\\X.DAT"},
        {"/bin//mxls.exe", "C:\\BIN\\MXLS.EXE"},
        {"C:", "C:\\BIN"},
        {"", "C:\\BIN"},
        {"  d:\\fmv\\logo1.avi", "D:\\FMV\\LOGO1.AVI"},
        {"z:\\", "Z:\\"},
        {"...\\.x\\x.", "C:\\BIN\\...\\.X\\X."},
    };
    for (const auto& c : cases) {
        char out[DOS_PATH_MAX];
        ASSERT_TRUE(dos_canon(c.in, out)) << c.in;
        EXPECT_STREQ(out, c.out) << c.in;
    }
}

TEST_F(DosPathTest, PathsThatDoNotFitAreRefusedNotCut) {
    std::string deep;
    for (int i = 0; i < 33; i++) deep += "\\D";
    std::string long_result = "C:\\" + std::string(150, 'A') + "\\" + std::string(150, 'B');
    const std::string cases[] = {
        "1:\\X",                                 // not a drive letter
        "[:\\X",
        deep,                                    // 33 components
        "\\" + std::string(260, 'N'),            // one component of 260 characters
        long_result,                             // 304 characters
    };
    for (const auto& c : cases) {
        char out[DOS_PATH_MAX] = "junk";
        EXPECT_FALSE(dos_canon(c.c_str(), out)) << c;
        EXPECT_STREQ(out, "");
        char host[DOS_HOST_PATH];
        EXPECT_FALSE(dos_resolve_read(c.c_str(), host, sizeof host)) << c;
        EXPECT_FALSE(dos_resolve_write(c.c_str(), host, sizeof host)) << c;
    }
    // A relative path that only fits without the current directory is refused too.
    std::string dir(120, 'Q');
    strcpy(g_dos.cwd[2], dir.c_str());
    char out[DOS_PATH_MAX];
    EXPECT_FALSE(dos_canon(std::string(200, 'R').c_str(), out));
    EXPECT_TRUE(dos_canon(std::string(170, 'R').c_str(), out));
}

TEST_F(DosPathTest, UserFolderHidesTheGameFolderInAnyCase) {
    write_file(game_ / "BIN/MXLS.EXE", "game");
    write_file(game_ / "BIN/OTHER.DAT", "other");
    write_file(user_ / "bin/Mxls.exe", "user");
    char host[DOS_HOST_PATH];
    ASSERT_TRUE(dos_resolve_read("C:\\BIN\\MXLS.EXE", host, sizeof host));
    EXPECT_EQ(std::string(host), user_ / "bin/Mxls.exe");
    ASSERT_TRUE(dos_resolve_read("c:\\bin\\other.dat", host, sizeof host));
    EXPECT_EQ(std::string(host), game_ / "BIN/OTHER.DAT");
    EXPECT_FALSE(dos_resolve_read("C:\\NODIR\\X", host, sizeof host));
    EXPECT_EQ(std::string(host), game_ / "NODIR/X");  // the last root tried
    // Writing keeps stored names and creates nothing for an existing folder
    // (a trailing "/" of the user folder is dropped when it is set).
    ASSERT_TRUE(vfs_set_user_dir((user_.path + "/").c_str()));
    ASSERT_TRUE(dos_resolve_write("C:\\BIN\\NEW.DAT", host, sizeof host));
    EXPECT_EQ(std::string(host), user_ / "bin/NEW.DAT");
}

TEST_F(DosPathTest, DriveRoots) {
    mount_cd({{"FMV/LOGO1.AVI", "film"}});
    char host[DOS_HOST_PATH];
    ASSERT_TRUE(dos_resolve_read("D:\\FMV\\LOGO1.AVI", host, sizeof host));
    EXPECT_STREQ(host, "<cd>/FMV/LOGO1.AVI");

    ASSERT_TRUE(dos_resolve_write("D:\\NEW\\A.TXT", host, sizeof host));
    EXPECT_EQ(std::string(host), user_ / "CD/NEW/A.TXT");
    EXPECT_TRUE(fs::is_directory(user_ / "CD/NEW"));

    // Other letters: a folder of the user folder, with no read root.
    EXPECT_FALSE(dos_resolve_read("E:\\X.TXT", host, sizeof host));
    ASSERT_TRUE(dos_resolve_write("e:\\x.txt", host, sizeof host));
    EXPECT_EQ(std::string(host), user_ / "E/X.TXT");
    EXPECT_TRUE(fs::is_directory(user_ / "E"));

    // The pack as C:'s read root.
    static std::string pack = make_pack({{"BIN\\MXLS.EXE", "packed"}});
    ASSERT_TRUE(vfs_set_pack(pack.data(), pack.size()));
    ASSERT_TRUE(vfs_set_game_dir("<built-in>"));
    ASSERT_TRUE(dos_resolve_read("c:\\bin\\mxls.exe", host, sizeof host));
    EXPECT_STREQ(host, "<built-in>/BIN/MXLS.EXE");
}

TEST_F(DosPathTest, NoHostPathLeavesTheRoots) {
    write_file(game_ / "SECRET/KEEP.TXT", "game");
    // Without a user folder nothing can be written (and nothing lands in "/").
    ASSERT_TRUE(vfs_set_user_dir(""));
    char host[DOS_HOST_PATH];
    EXPECT_FALSE(dos_resolve_write("C:\\X.TXT", host, sizeof host));
    ASSERT_TRUE(dos_resolve_read("C:\\..\\SECRET\\KEEP.TXT", host, sizeof host));
    EXPECT_EQ(std::string(host), game_ / "SECRET/KEEP.TXT");
    // An unmounted archive is no root: "<cd>" and "<built-in>" are never host paths.
    EXPECT_FALSE(dos_resolve_read("D:\\X", host, sizeof host));
    ASSERT_TRUE(vfs_set_game_dir("<built-in>"));
    EXPECT_FALSE(dos_resolve_read("C:\\X", host, sizeof host));
}

TEST_F(DosPathTest, HostChdirAndCwd) {
    dos_chdir_host("E:\\SAVES\\ONE");
    char cwd[64];
    dos_get_cwd(cwd, sizeof cwd);
    EXPECT_STREQ(cwd, "E:\\SAVES\\ONE");
    dos_chdir_host("C:");
    dos_get_cwd(cwd, sizeof cwd);
    EXPECT_STREQ(cwd, "C:\\");
}

}  // namespace
