// A synthetic program run end to end: it reads a game file on C:, writes a
// file into the user folder, runs a second program as its child through int
// 21h 4Bh with a command tail and reads the child's exit code with 4Dh.
#include <fstream>

#include "app/loader.h"
#include "tests/dos_test_util.h"
#include "tests/loader_fixture.h"

namespace {

constexpr u32 kBuf = 0x411000;  // in the test programs' data object

struct Trace {
    bool start_ok, child_ran, child_saw_parent_memory;
    std::string read, child_tail;
    u32 exec_cf, exec_eax, exit_ax;
    u32 parent_marker_after, parent_psp_tail_len, parent_env_byte;
};
Trace t;

void put_str(u32 a, const std::string& s) {
    for (char c : s) wr8(a++, (u8)c);
    wr8(a, 0);
}

void int21(u32 eax) {
    R.EAX = eax;
    rt_int(0x21);
}

// Runs the player through 4Bh with a command tail.
void exec_player(const std::string& tail) {
    wr8(kBuf + 0x200, (u8)tail.size());
    put_str(kBuf + 0x201, tail);
    wr32(kBuf + 0x300 + 6, kBuf + 0x200);
    wr16(kBuf + 0x300 + 0x0A, SEL_DATA);
    put_str(kBuf, "D:\\FMV\\PLAY.EXE");
    R.EDX = kBuf;
    R.EBX = kBuf + 0x300;
    int21(0x4B00);
}

void child_entry() {
    t.child_ran = true;
    u32 n = rd8(0x2080);
    for (u32 i = 0; i < n; i++) t.child_tail.push_back((char)rd8(0x2081 + i));
    t.child_saw_parent_memory = rd32(0x50000) == 0x0BADF00D;
    wr32(0x50004, 0xC41D);     // low memory goes back to the parent
    wr8(0x2080, 0);            // the child's own PSP does not
    int21(0x4CFF);             // exit with FFh
}

void parent_entry() {
    t.start_ok = R.CS == SEL_CODE && R.DS == SEL_DATA && R.SS == SEL_DATA && R.ES == SEL_PSP &&
                 R.ES_base == 0x2000 && R.ESP == 0x40F000 && R.IF == 1;
    rt_load_seg(0, SEL_DATA);  // flat ES for the parameter block

    // Read a game file.
    put_str(kBuf, "C:\\DATA\\IN.TXT");
    R.EDX = kBuf;
    int21(0x3D00);
    u32 h = lo16(R.EAX);
    R.EBX = h;
    R.ECX = 64;
    R.EDX = kBuf + 0x100;
    int21(0x3F00);
    for (u32 i = 0; i < R.EAX; i++) t.read.push_back((char)rd8(kBuf + 0x100 + i));
    R.EBX = h;
    int21(0x3E00);

    // Write a file of its own.
    put_str(kBuf, "C:\\SAVE\\OUT.TXT");
    R.EDX = kBuf;
    R.ECX = 0;
    int21(0x3C00);
    h = lo16(R.EAX);
    put_str(kBuf + 0x100, "saved by the parent");
    R.EBX = h;
    R.ECX = 19;
    R.EDX = kBuf + 0x100;
    int21(0x4000);
    R.EBX = h;
    int21(0x3E00);

    // Run the player with a command tail.
    wr32(0x50000, 0x0BADF00D);
    R.ESI = 0x5151;
    exec_player(" /modex D:\\FMV\\X.AVI");
    t.exec_cf = R.CF;
    t.exec_eax = R.EAX;
    t.parent_marker_after = rd32(0x50004);
    t.parent_psp_tail_len = rd8(0x2080);
    t.parent_env_byte = rd8(0x1000);
    int21(0x4D00);
    t.exit_ax = lo16(R.EAX);
    int21(0x4C2A);
}

// What the programs of AChildsEndClosesItsOwnHandles did and saw.
struct AroundTheChild {
    int parents = -1;              // the parent's save, open while the child runs
    int childs = -1, failed = -1;  // the child's saves, left open
    bool child_wrote_the_parents = false;   // through the handle it inherited
    std::string parents_file, childs_file;  // as the parent finds them once the child has ended
    bool parent_wrote_and_closed = false;
};
AroundTheChild around;

std::string user_file(const char* name) { return read_file(std::string(vfs_user_dir) + "/" + name); }

// The child writes through the handle it inherited, saves a file of its own
// and one that the process's file-size limit cuts short, and ends with 4Ch,
// leaving the three open.
void child_leaves_its_saves_open() {
    around.child_wrote_the_parents = dostest::dos_write_here(around.parents, "the child's part, ");
    around.childs = dostest::dos_save_next("C:\\CHILD.SET", "the child's save", false);
    {
        const dostest::FileSizeLimit full(4);
        around.failed = dostest::dos_save_next("C:\\FAILED.SET", "more than four bytes", false);
    }
    int21(0x4C00);
}

void parent_saves_around_its_child() {
    around.parents = dostest::dos_save_next("C:\\PARENT.SET", "the parent's part, ", false);
    exec_player("");
    around.parents_file = user_file("PARENT.SET");
    around.childs_file = user_file("CHILD.SET");
    around.parent_wrote_and_closed = dostest::dos_write_here(around.parents, "the parent's end.") &&
                                     dostest::dos_call(0x3E00, (u32)around.parents) >= 0;
    int21(0x4C00);
}

using ExecEndToEnd = ProgramTest;

TEST_F(ExecEndToEnd, ParentRunsChildThroughDos) {
    std::filesystem::create_directories(game_dir_ + "/data");
    std::ofstream(game_dir_ + "/data/In.txt") << "game bytes";
    write_file("C:\\BIN\\PARENT.EXE", small_image(1).build());
    write_file("D:\\FMV\\PLAY.EXE", small_image(2).build());
    ModuleDescriptor* parent = add_module("C:\\BIN\\PARENT.EXE", parent_entry, "", 0x40F000);
    add_module("D:\\FMV\\PLAY.EXE", child_entry);
    g_proc = nullptr;
    t = {};

    int code = rt_run_module(parent, "C:\\BIN\\PARENT.EXE", " -go");

    EXPECT_EQ(code, 0x2A);
    EXPECT_TRUE(t.start_ok);
    EXPECT_EQ(t.read, "game bytes");
    std::ifstream out(dir_ + "/user/SAVE/OUT.TXT");
    std::string written((std::istreambuf_iterator<char>(out)), {});
    EXPECT_EQ(written, "saved by the parent");
    EXPECT_TRUE(t.child_ran);
    EXPECT_EQ(t.child_tail, " /modex D:\\FMV\\X.AVI");
    EXPECT_TRUE(t.child_saw_parent_memory);
    EXPECT_EQ(t.exec_cf, 0u);
    EXPECT_EQ(t.exec_eax, 0x4B00u);
    EXPECT_EQ(t.exit_ax, 0x00FFu);
    EXPECT_EQ(t.parent_marker_after, 0xC41Du);
    EXPECT_EQ(t.parent_psp_tail_len, 4u);  // " -go"
    EXPECT_NE(t.parent_env_byte, 0u);
    EXPECT_EQ(M, nullptr);
    EXPECT_EQ(g_proc, nullptr);
}

// A child's end closes the handles it opened, as their closes would, and
// leaves those of its parent's that it used open: the child's save is
// whole once it has ended, one whose write failed is said as a failed save
// with the file kept, and the parent's save goes on, through the child's
// writes, to the parent's own close.
TEST_F(ExecEndToEnd, AChildsEndClosesItsOwnHandles) {
    const std::string user = dir_ + "/user";
    write_file("C:\\BIN\\PARENT.EXE", small_image(1).build());
    write_file("D:\\FMV\\PLAY.EXE", small_image(2).build());
    ModuleDescriptor* parent = add_module("C:\\BIN\\PARENT.EXE", parent_saves_around_its_child, "", 0x40F000);
    add_module("D:\\FMV\\PLAY.EXE", child_leaves_its_saves_open);
    ::write_file(user + "/PARENT.SET", "the parent's old file");
    ::write_file(user + "/FAILED.SET", "the old file");
    g_proc = nullptr;
    around = {};
    dostest::Said said;

    rt_run_module(parent, "C:\\BIN\\PARENT.EXE", "");

    EXPECT_EQ(around.parents, 5);
    EXPECT_TRUE(around.child_wrote_the_parents);
    EXPECT_EQ(around.childs, 6);
    EXPECT_EQ(around.failed, 7);
    EXPECT_EQ(around.childs_file, "the child's save");
    EXPECT_EQ(around.parents_file, "the parent's old file");
    EXPECT_TRUE(around.parent_wrote_and_closed);
    EXPECT_EQ(read_file(user + "/PARENT.SET"), "the parent's part, the child's part, the parent's end.");
    EXPECT_EQ(read_file(user + "/FAILED.SET"), "the old file");
    EXPECT_EQ(dostest::names_below(user),
              (std::vector<std::string>{"BIN", "BIN/PARENT.EXE", "CD", "CD/FMV", "CD/FMV/PLAY.EXE", "CHILD.SET",
                                        "FAILED.SET", "PARENT.SET"}));
    EXPECT_EQ(said.err(), "moxel64: The file C:\\FAILED.SET (" + user +
                              "/FAILED.SET) could not be saved: File too large. The file that was there before is "
                              "kept.\n");
    for (const char* left : {"C:\\CHILD.SET (handle 6)", "C:\\FAILED.SET (handle 7)"})
        EXPECT_EQ(said.log_count(std::string(left) + " was left open; closed at the program's end"), 1) << left;
    EXPECT_EQ(said.log_count("C:\\PARENT.SET (handle 5) was left open"), 0);
}

}  // namespace
