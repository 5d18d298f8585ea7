// DOS file services: open and create, copy on write, reads into guest memory
// under the memory rule, writes, seeks, handles, directories, delete, rename.
#include "dos_test_util.h"
#include "pc/vga/vga.h"

using namespace dostest;

namespace {

using DosFileTest = DosTest;

TEST_F(DosFileTest, DeviceNamesGiveHandlesWithoutFiles) {
    for (const char* name : {"con", "C:\\DEV\\NUL.TXT", "nul:"}) {
        int h = open(name, 2);
        ASSERT_GE(h, 5) << name;
        EXPECT_EQ(read(h, kBuf, 10), 0u);
        EXPECT_EQ(write(h, "0123456789"), 10u);
        int21(0x4400, (u32)h);
        EXPECT_EQ(lo16(R.EDX), 0x80);
        close(h);
    }
    // Standard handles: closing 1 succeeds and it keeps working.
    close(1);
    EXPECT_EQ(R.CF, 0);
    LogCapture log;
    EXPECT_EQ(write(1, "to stdout"), 9u);
    EXPECT_TRUE(log.contains("dos out: to stdout")) << log.text();
    int21(0x4400, 0);
    EXPECT_EQ(lo16(R.EDX), 0x81);
    int21(0x4400, 1);
    EXPECT_EQ(lo16(R.EDX), 0x82);
}

TEST_F(DosFileTest, CreateOnDriveDWritesToTheUserFolder) {
    int h = create("D:\\SAVE.DAT");
    ASSERT_GE(h, 5);
    EXPECT_EQ(write(h, "saved"), 5u);
    close(h);
    EXPECT_EQ(read_file(user_ / "CD/SAVE.DAT"), "saved");
    h = open("d:\\save.dat");
    ASSERT_GE(h, 5);
    EXPECT_EQ(read(h, kBuf, 100), 5u);
    EXPECT_EQ(guest_text(kBuf, 5), "saved");
    // Create empties an existing file.
    close(h);
    h = create("D:\\SAVE.DAT");
    close(h);
    EXPECT_EQ(read_file(user_ / "CD/SAVE.DAT"), "");
}

TEST_F(DosFileTest, CreateOverAFileReplacesItOnlyAtTheClose) {
    write_file(user_ / "MOXEL.CFG", "old contents");
    int h = create("C:\\MOXEL.CFG");
    ASSERT_GE(h, 5);
    EXPECT_EQ(write(h, "new"), 3u);
    EXPECT_EQ(read_file(user_ / "MOXEL.CFG"), "old contents");  // whole until the close
    close(h);
    EXPECT_EQ(read_file(user_ / "MOXEL.CFG"), "new");
    size_t files = 0;
    for (auto& e : fs::directory_iterator(user_.path)) files += e.path().filename().string().rfind("MOXEL", 0) == 0;
    EXPECT_EQ(files, 1u);  // no temporary file left
}

TEST_F(DosFileTest, FirstWriteCopiesTheGameFile) {
    write_file(game_ / "DATA/SCORES.DAT", "0123456789");
    for (u8 access : {0x02, 0x42}) {
        SCOPED_TRACE(access);
        fs::remove_all(user_ / "DATA");
        int h = open("C:\\DATA\\SCORES.DAT", access);
        ASSERT_GE(h, 5);
        EXPECT_EQ(read(h, kBuf, 4), 4u);
        EXPECT_EQ(guest_text(kBuf, 4), "0123");
        EXPECT_FALSE(exists(user_ / "DATA/SCORES.DAT"));
        EXPECT_EQ(write(h, ""), 0u);  // even a write of 0 bytes copies
        EXPECT_EQ(read_file(user_ / "DATA/SCORES.DAT"), "0123456789");
        EXPECT_EQ(write(h, "ab"), 2u);  // at the position the handle had
        close(h);
        EXPECT_EQ(read_file(user_ / "DATA/SCORES.DAT"), "0123ab6789");
        EXPECT_EQ(read_file(game_ / "DATA/SCORES.DAT"), "0123456789");
        h = open("C:\\DATA\\SCORES.DAT");
        EXPECT_EQ(read(h, kBuf, 20), 10u);
        EXPECT_EQ(guest_text(kBuf, 10), "0123ab6789");
        close(h);
    }
}

TEST_F(DosFileTest, SecondWriteHandleUsesTheExistingCopy) {
    write_file(game_ / "CFG.DAT", "..........");
    int a = open("C:\\CFG.DAT", 2);
    int b = open("C:\\CFG.DAT", 1);
    ASSERT_GE(a, 5);
    ASSERT_GE(b, 5);
    EXPECT_EQ(write(a, "AA"), 2u);
    int21(0x4200, (u32)b, 0, 6);  // b to position 6
    EXPECT_EQ(write(b, "BB"), 2u);
    close(a);
    close(b);
    EXPECT_EQ(read_file(user_ / "CFG.DAT"), "AA....BB..");
    EXPECT_EQ(read_file(game_ / "CFG.DAT"), "..........");
}

// The files a program opens or creates are noted for the message of its
// error exit: host paths where they were found or made, newest first, a
// repeat moved to the front, the newest three kept.  Devices and opens that
// fail are no files it opened.
TEST_F(DosFileTest, OpenedFilesAreNotedNewestFirst) {
    write_file(game_ / "GFX/Sprites.dat", "s");
    write_file(game_ / "MOXEL.CFG", "c");
    write_file(user_ / "SAVE.DAT", "u");
    const std::string sprites = game_ / "GFX/Sprites.dat", cfg = game_ / "MOXEL.CFG", made = user_ / "NEW.DAT",
                      save = user_ / "SAVE.DAT";
    struct {
        const char* path;
        int create;  // 0 open for reading, 1 create, 2 open for reading and writing
        std::vector<std::string> noted;
    } steps[] = {
        {"C:\\GFX\\SPRITES.DAT", 0, {sprites}},
        {"C:\\MOXEL.CFG", 2, {cfg, sprites}},   // still the game's file until a write
        {"C:\\NEW.DAT", 1, {made, cfg, sprites}},
        {"con", 0, {made, cfg, sprites}},
        {"C:\\MISSING.DAT", 0, {made, cfg, sprites}},
        {"c:/gfx/sprites.dat", 0, {sprites, made, cfg}},
        {"C:\\SAVE.DAT", 0, {save, sprites, made}},
    };
    for (const auto& s : steps) {
        if (s.create == 1) create(s.path);
        else open(s.path, (u8)s.create);
        EXPECT_EQ(proc_.opened, s.noted) << s.path;
    }
}

TEST_F(DosFileTest, FailedCopyReportsAnErrorAndLeavesNothingBehind) {
    write_file(game_ / "BIN/MXLS.CFG", "original");
    write_file(user_ / "BIN", "a file where the folder BIN would go");
    int h = open("C:\\BIN\\MXLS.CFG", 2);
    ASSERT_GE(h, 5);
    {
        Said said;
        int21(0x4000, (u32)h, 1, kBuf);
        EXPECT_EQ(R.CF, 1);
        EXPECT_EQ(lo16(R.EAX), 5);
        const std::string told = "The file C:\\BIN\\MXLS.CFG (" + game_ / "BIN/MXLS.CFG" + ") could not be copied to " +
                                 user_ / "BIN/MXLS.CFG" + ": Not a directory. The game's own file is kept unchanged.";
        EXPECT_NE(said.log().find(told), std::string::npos) << said.log();
        EXPECT_EQ(said.err(), "moxel64: " + told + "\n");
    }
    // Reads still see the game's file, and nothing else appeared.
    int21(0x4200, (u32)h, 0, 0);
    EXPECT_EQ(read(h, kBuf, 20), 8u);
    EXPECT_EQ(guest_text(kBuf, 8), "original");
    EXPECT_EQ(std::distance(fs::directory_iterator(user_.path), fs::directory_iterator()), 1);
    // Once the obstacle is gone, the next write copies and succeeds.
    fs::remove(user_ / "BIN");
    int21(0x4200, (u32)h, 0, 0);
    EXPECT_EQ(write(h, "O"), 1u);
    EXPECT_EQ(R.CF, 0);
    close(h);
    EXPECT_EQ(read_file(user_ / "BIN/MXLS.CFG"), "Original");
    EXPECT_EQ(read_file(game_ / "BIN/MXLS.CFG"), "original");
}

TEST_F(DosFileTest, ReadsObeyTheMemoryRule) {
    std::string data = pattern_bytes(100);
    write_file(game_ / "X.BIN", data);
    int h = open("C:\\X.BIN");
    ASSERT_GE(h, 5);
    vga_set_mode(0x13);  // chain-4: bytes written in the window read back

    // Across the start of the VGA window: the first 16 bytes land in memory,
    // the other 84 go to the adapter, none into the memory behind the window.
    EXPECT_EQ(read(h, 0x9FFF0, 100), 100u);
    EXPECT_EQ(guest_text(0x9FFF0, 16), data.substr(0, 16));
    for (u32 i = 0; i < 84; i++) {
        EXPECT_EQ(M[0xA0000 + i], 0) << i;
        EXPECT_EQ(vga_read8(0xA0000 + i), (u8)data[16 + i]) << i;
    }

    // Across the end of guest memory: the rest wraps to the bottom.
    int21(0x4200, (u32)h, 0, 0);
    EXPECT_EQ(read(h, GUEST_MEM_SIZE - 16, 100), 100u);
    EXPECT_EQ(std::string((char*)M + GUEST_MEM_SIZE - 16, 16), data.substr(0, 16));
    EXPECT_EQ(std::string((char*)M, 84), data.substr(16));

    // A count whose end lies past 4 GiB reads what the file has.
    int21(0x4200, (u32)h, 0, 0);
    EXPECT_EQ(read(h, kBuf, 0xFFFFFFFFu), 100u);
    EXPECT_EQ(guest_text(kBuf, 100), data);

    // Writes from a range across the window gather the bytes the same way.
    int w = create("C:\\OUT.BIN");
    put_bytes(0x9FFFE, {'a', 'b'});
    vga_write8(0xA0000, 'c');
    int21(0x4000, (u32)w, 3, 0x9FFFE);
    EXPECT_EQ(R.EAX, 3u);
    close(w);
    close(h);
    EXPECT_EQ(read_file(user_ / "OUT.BIN"), "abc");
}

TEST_F(DosFileTest, SeekAndHandleErrors) {
    write_file(user_ / "S.DAT", "0123456789");
    int h = open("C:\\S.DAT");
    ASSERT_GE(h, 5);
    struct Case {
        u8 al;
        i32 offset;
        u32 want;
    } cases[] = {{0, 3, 3}, {1, 2, 5}, {2, -1, 9}, {5, -4, 6}, {0, 0x12345, 0x12345}};
    for (const auto& c : cases) {
        R.EDX = 0xAAAA0000u | (u16)c.offset;
        R.ECX = 0xBBBB0000u | (u16)((u32)c.offset >> 16);
        R.EAX = 0xCCCC4200u | c.al;
        R.EBX = (u32)h;
        dos_int21();
        EXPECT_EQ(R.CF, 0);
        EXPECT_EQ(((u32)lo16(R.EDX) << 16) | lo16(R.EAX), c.want) << (int)c.al;
        EXPECT_EQ(R.EAX >> 16, 0xCCCCu);
    }
    // A handle without a file seeks to 0 with EAX cleared whole.
    int21(0x4201, 0, 0, 5);
    EXPECT_EQ(R.EAX, 0u);

    for (u16 ax : {0x3E00, 0x3F00, 0x4000, 0x4200, 0x4400, 0x4500}) {
        for (u32 bad : {40u, 64u, 0xFFFFu}) {
            int21(ax, bad);
            EXPECT_EQ(R.CF, 1) << std::hex << ax << " " << bad;
            EXPECT_EQ(lo16(R.EAX), 6);
        }
    }
    close(h);

    // 59 files can be open; the 60th open fails with error 4.
    std::vector<int> open_handles;
    for (int i = 0; i < 59; i++) {
        int x = open("C:\\S.DAT");
        ASSERT_GE(x, 5);
        open_handles.push_back(x);
    }
    EXPECT_EQ(open("C:\\S.DAT"), -1);
    EXPECT_EQ(lo16(R.EAX), 4);
    int21(0x4500, 1);
    EXPECT_EQ(lo16(R.EAX), 4);
    close(open_handles.back());
    int21(0x4500, (u32)open_handles[0]);
    EXPECT_EQ(R.CF, 0);
    EXPECT_EQ(lo16(R.EAX), open_handles.back());
    EXPECT_EQ(read(lo16(R.EAX), kBuf, 10), 0u);  // a duplicate shares no file
}

TEST_F(DosFileTest, PathsThatDoNotFitFailWithPathNotFound) {
    std::string long_path = "C:\\" + std::string(400, 'A');
    for (u16 ax : {0x3D00, 0x3C00, 0x3900, 0x3B00, 0x4100, 0x4300, 0x4E00}) {
        int21_path(ax, long_path, 0x10);
        EXPECT_EQ(R.CF, 1) << std::hex << ax;
        EXPECT_EQ(lo16(R.EAX), 3) << std::hex << ax;
        int21_path(ax, "1:\\X", 0x10);
        EXPECT_EQ(R.CF, 1) << std::hex << ax;
        EXPECT_EQ(lo16(R.EAX), 3) << std::hex << ax;
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(user_.path), fs::directory_iterator()), 0);
}

TEST_F(DosFileTest, DirectoriesAndAttributes) {
    mount_cd({{"FMV/LOGO1.AVI", "film"}});
    write_file(game_ / "BIN/MXLS.EXE", "game");

    int21_path(0x3B00, "Q:\\");
    EXPECT_EQ(R.CF, 0);
    int21_path(0x3B00, "C:\\NOSUCH");
    EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(lo16(R.EAX), 3);
    int21_path(0x3B00, "c:\\bin");
    EXPECT_EQ(R.CF, 0);
    EXPECT_EQ(g_dos.drive, 2u);
    for (u32 dl : {0u, 3u}) {  // current drive, C:
        R.ESI = 0x70000;
        int21(0x4700, 0, 0, dl);
        EXPECT_EQ(get_string(0x70000), "BIN");
    }
    R.ESI = 0x70000;
    int21(0x4700, 0, 0, 27);
    EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(lo16(R.EAX), 0x0F);

    int21_path(0x4300, "D:\\FMV");
    EXPECT_EQ(lo16(R.ECX), 0x10);
    int21_path(0x4300, "MXLS.EXE");  // relative to C:\BIN
    EXPECT_EQ(lo16(R.ECX), 0x20);
    int21_path(0x4300, "C:\\NONE");
    EXPECT_EQ(lo16(R.EAX), 2);
    EXPECT_EQ(R.CF, 1);

    int21_path(0x3900, "E:\\SAVES");
    EXPECT_EQ(R.CF, 0);
    EXPECT_TRUE(fs::is_directory(user_ / "E/SAVES"));
    int21_path(0x3B00, "E:\\SAVES");
    EXPECT_EQ(R.CF, 0);

    // Delete: only the user folder counts.
    int21_path(0x4100, "C:\\BIN\\MXLS.EXE");
    EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(lo16(R.EAX), 2);
    EXPECT_TRUE(exists(game_ / "BIN/MXLS.EXE"));
    write_file(user_ / "Bin/Mine.txt", "x");
    int21_path(0x4100, "MINE.TXT");
    EXPECT_EQ(R.CF, 0);
    EXPECT_FALSE(exists(user_ / "Bin/Mine.txt"));

    // I/O control of drives, file date and time.
    int21(0x4408, 4);
    EXPECT_EQ(lo16(R.EAX), 0);
    int21(0x4408, 3);
    EXPECT_EQ(lo16(R.EAX), 1);
    int21(0x4409, 4);
    EXPECT_EQ(lo16(R.EDX), 0x1000);
    int21(0x4409, 3);
    EXPECT_EQ(lo16(R.EDX), 0);
    int21(0x5700, 999);
    EXPECT_EQ(lo16(R.ECX), 0);
    EXPECT_EQ(lo16(R.EDX), 0x1B21);
    EXPECT_EQ(R.CF, 0);
}

TEST_F(DosFileTest, RenameNeverChangesTheReadRoots) {
    mount_cd({{"FMV/LOGO1.AVI", "film"}});
    write_file(game_ / "HI.DAT", "scores");
    write_file(user_ / "Mine.txt", "mine");
    write_file(user_ / "OTHER.TXT", "other");
    auto rename = [&](const std::string& from, const std::string& to) {
        put_string(kPath, from);
        put_string(0x61000, to);
        R.ES_base = 0x60000;
        R.EDI = 0x1000;
        int21(0x5600, 0, 0, kPath);
        return R.CF ? (int)lo16(R.EAX) : 0;
    };
    EXPECT_EQ(rename("C:\\MINE.TXT", "C:\\SUB\\NEW.TXT"), 0);
    EXPECT_EQ(read_file(user_ / "SUB/NEW.TXT"), "mine");
    EXPECT_FALSE(exists(user_ / "Mine.txt"));
    // The new name exists, in another case: access denied, nothing moves.
    EXPECT_EQ(rename("C:\\SUB\\NEW.TXT", "c:\\other.txt"), 5);
    EXPECT_EQ(read_file(user_ / "OTHER.TXT"), "other");
    EXPECT_EQ(rename("C:\\SUB\\NEW.TXT", "C:\\HI.DAT"), 5);  // exists in the game folder
    EXPECT_EQ(rename("C:\\NONE.TXT", "C:\\X.TXT"), 2);
    // From the game folder or the CD: copied to the new name, the original stays.
    EXPECT_EQ(rename("C:\\HI.DAT", "C:\\HI.BAK"), 0);
    EXPECT_EQ(read_file(user_ / "HI.BAK"), "scores");
    EXPECT_EQ(read_file(game_ / "HI.DAT"), "scores");
    EXPECT_EQ(rename("D:\\FMV\\LOGO1.AVI", "D:\\LOGO.AVI"), 0);
    EXPECT_EQ(read_file(user_ / "CD/LOGO.AVI"), "film");
    EXPECT_EQ(rename("D:\\FMV", "D:\\FILMS"), 5);  // a read-only folder cannot be copied
}

}  // namespace
