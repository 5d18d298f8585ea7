// Whole programs on the real DOS, DPMI host and program loader: a synthetic
// game runs from the library's start-up code, reads its set-up file, runs a
// synthetic player through spawnl and ends with its printf count.
#include <filesystem>
#include <fstream>

#include "game/00-clib/mxls_clib.h"
#include "pc/dos/dos.h"
#include "pc/dos/dos_exec.h"
#include "pc/dpmi/dpmi.h"
#include "player/00-clib/play_clib.h"
#include "runtime/clib/clib.h"
#include "runtime/loader.h"
#include "tests/guest_fixture.h"
#include "tests/le_writer.h"

#include "mxls_funcs.h"
#include "play_funcs.h"

namespace {

// Scratch of the synthetic game: in its data object.
constexpr u32 kGameData = 0x460000;

// Filled in by game_main and player_main while they run as guest code, and compared by the test
// only after the whole run has ended, so a failure inside either routine shows as a wrong or empty
// field here.
struct Seen {
    std::string cfg_name, cfg_bytes, line;
    u32 spawn_result = 0;
    std::vector<std::string> player_argv;
    u32 player_es = 0;
    u32 printf_count = 0;
};
Seen seen;

// The length includes the terminating NUL, as the guest reads these back as C strings.
void put(u32 a, const std::string& s) { clib_write_bytes(a, s.c_str(), (u32)s.size() + 1); }

// Pushes stack arguments (last first), calls, removes them as the caller.
void call_va(GuestFn fn, std::initializer_list<u32> args) {
    std::vector<u32> v(args);
    for (auto it = v.rbegin(); it != v.rend(); ++it) push32(*it);
    call(0x405f00, fn);
    R.ESP += 4 * (u32)v.size();
}

// Runs as the game's main, called from the library's real start-up. Library functions take their
// first arguments in EAX, EDX, EBX and ECX; the variadic ones go through call_va.
void game_main() {
    const u32 d = kGameData;
    put(d, "MOXELCFG");
    R.EAX = d;
    call(0x405e30, mxls_getenv);
    u32 cfg = R.EAX;
    seen.cfg_name = clib_read_string(cfg);
    put(d + 0x20, "rb");
    R.EAX = cfg;
    R.EDX = d + 0x20;
    call(0x405e40, mxls_43aafa);  // fopen
    u32 stream = R.EAX;
    R.EAX = d + 0x100;
    // With an item size of 1 the result counts bytes: up to 64 are asked for, and the 8 of
    // "settings" come back.
    R.EDX = 1;
    R.EBX = 64;
    R.ECX = stream;
    call(0x405e50, mxls_43ae40);  // fread
    u32 got = R.EAX;
    for (u32 i = 0; i < got; i++) seen.cfg_bytes.push_back((char)rd8(d + 0x100 + i));
    R.EAX = stream;
    call(0x405e60, mxls_43acfe);  // fclose
    put(d + 0x30, "%s has %d bytes");
    call_va(mxls_43a29d, {d + 0x200, d + 0x30, cfg, got});  // sprintf
    seen.line = clib_read_string(d + 0x200);
    // The films' folder becomes current: DOS 0Eh and 3Bh through int386.
    put(d + 0x40, "D:\\FMV");
    // One block serves as both input and output of int386, so the results overwrite the request
    // and each call must write its function number again. EAX is at offset 0 and EDX at 12; drive
    // 3 is D:, counting from A: as 0.
    const u32 blk = d + 0x80;
    wr32(blk, 0x0E00);
    wr32(blk + 12, 3);
    R.EAX = 0x21;
    R.EDX = blk;
    R.EBX = blk;
    call(0x405e70, mxls_43b22a);
    wr32(blk, 0x3B00);
    wr32(blk + 12, d + 0x40);
    R.EAX = 0x21;
    R.EDX = blk;
    R.EBX = blk;
    call(0x405e80, mxls_43b22a);
    // spawnl(P_WAIT, "PLAY", "PLAY", "/modex", "D:\FMV\LOGO1.AVI", NULL)
    put(d + 0x50, "PLAY");
    put(d + 0x58, "/modex");
    put(d + 0x60, "D:\\FMV\\LOGO1.AVI");
    // The name has no folder, so D:\FMV must already be current for it to resolve to the path
    // find_module knows. The first 0 is the wait mode and the last ends the argument list.
    call_va(mxls_spawnl, {0, d + 0x50, d + 0x50, d + 0x58, d + 0x60, 0});
    seen.spawn_result = R.EAX;
    put(d + 0x300, "%s; the film gave %d\n");
    // The text at d + 0x200 was made before the player ran, so printing it also shows that the
    // game's data came through the child's run.
    call_va(mxls_43a2e3, {d + 0x300, d + 0x200, seen.spawn_result});  // printf
    seen.printf_count = R.EAX;
    // EAX still holds printf's count, which thereby becomes main's result and the exit code: 42
    // for the expected line, newline included.
    RET();
}

// Enters with the argument count in EAX and the argv array in EDX. The 2 it returns travels back
// through the player's exit code to the game's spawn_result.
void player_main() {
    seen.player_es = R.ES;
    for (u32 i = 0; i < R.EAX; i++) seen.player_argv.push_back(clib_read_string(rd32(R.EDX + 4 * i)));
    R.EAX = 2;
    RET();
}

// The record points into the table's storage, so fill the table first and don't resize it
// afterwards.
struct Module {
    std::vector<FuncEntry> table;
    ModuleDescriptor record;
};
Module game_module, player_module;

// The comparison is exact, so a program is found only under its full upper-case guest path; other
// paths give null.
const ModuleDescriptor* find_module(const char* canon) {
    if (!strcmp(canon, "C:\\BIN\\MXLS.EXE")) return &game_module.record;
    if (!strcmp(canon, "D:\\FMV\\PLAY.EXE")) return &player_module.record;
    return nullptr;
}

class ClibWholeProgram : public GuestTest {
protected:
    void SetUp() override {
        GuestTest::SetUp();
        VirtualClock::install();
        char tmpl[] = "/tmp/moxel_clib_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        snprintf(rt_user_dir, sizeof rt_user_dir, "%s", dir_.c_str());
        rt_game_dir[0] = 0;
        dos_init();
        // Only main is synthetic; the entry point 43A564h is the library's own start-up. The
        // closing 2 in each record is the number of table entries and must change with the table.
        game_module.table = {{0x405E1E, game_main}, {0x43A564, mxls_43a564}};
        game_module.record = {"MXLS.EXE", "", 0x43A564, 0x671200, game_module.table.data(), 2};
        player_module.table = {{0x400690, player_main}, {0x4126F0, play_4126f0}};
        player_module.record = {"PLAY.EXE", "", 0x4126F0, 0x4311E0, player_module.table.data(), 2};
        g_exec_module_hook = find_module;
        // The data object lies 30000h above the code, so it loads at 430000h and ends at 430000h +
        // 2A0000h = 6D0000h, which takes in the scratch area at 460000h.
        write("BIN/MXLS.EXE", image(0x10000, 0x40000, 0x2A0000));  // code 400000h, data to 6D0000h
        write("CD/FMV/PLAY.EXE", image(0x10000, 0x20000, 0x40000));  // code 400000h, data to 450000h
        write("MOXEL.CFG", "settings");
        // The record is global, and player_argv and cfg_bytes are appended to, so an earlier run
        // must be cleared out.
        seen = {};
    }
    void TearDown() override {
        // The hook is global too and would otherwise answer for later tests.
        g_exec_module_hook = nullptr;
        std::filesystem::remove_all(dir_);
        GuestTest::TearDown();
    }
    // An executable with a code object and a large data object.
    static std::vector<u8> image(u32 code, u32 data, u32 data_size) {
        LeWriter w;
        w.add_object(code, LeWriter::EXEC, 0x1000, {le_pattern_page(0x100, 1)});
        w.add_object(data, LeWriter::DATA, data_size, {le_pattern_page(0x100, 2)});
        return w.build();
    }
    void write(const std::string& rel, const std::vector<u8>& bytes) {
        std::filesystem::path p = dir_ + "/" + rel;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary).write((const char*)bytes.data(), (std::streamsize)bytes.size());
    }
    // Writes the characters without a terminating NUL, which keeps the settings file at 8 bytes.
    void write(const std::string& rel, const std::string& text) {
        write(rel, std::vector<u8>(text.begin(), text.end()));
    }
    std::string dir_;
};

TEST_F(ClibWholeProgram, GameRunsFromItsStartUpThroughAFilmToItsExitCode) {
    g_proc = nullptr;
    LogCapture log(1);
    int code = rt_run_module(&game_module.record, "C:\\BIN\\MXLS.EXE", "");
    EXPECT_EQ(seen.cfg_name, "C:\\MOXEL.CFG");
    EXPECT_EQ(seen.cfg_bytes, "settings");
    EXPECT_EQ(seen.line, "C:\\MOXEL.CFG has 8 bytes");
    // The game passed plain "PLAY" as argv[0]; the player sees the full path it was loaded from.
    EXPECT_EQ(seen.player_argv, (std::vector<std::string>{"D:\\FMV\\PLAY.EXE", "/modex", "D:\\FMV\\LOGO1.AVI"}));
    EXPECT_EQ(seen.player_es, SEL_DATA);
    EXPECT_EQ(seen.spawn_result, 2u);
    const std::string out = "C:\\MOXEL.CFG has 8 bytes; the film gave 2\n";
    EXPECT_EQ(seen.printf_count, out.size());
    EXPECT_EQ(code, (int)out.size());
    EXPECT_TRUE(log.contains("dos out: C:\\MOXEL.CFG has 8 bytes; the film gave 2"));
    EXPECT_TRUE(log.contains("D:\\FMV\\PLAY.EXE exited with 2"));
}

}  // namespace

// int386 on the real DPMI host: DOS memory allocation reports through the
// carry field of the block.
class ClibDpmi : public GuestTest {};

TEST_F(ClibDpmi, Int386ReportsTheCarryOfDosMemoryAllocation) {
    g_heap_top_hint = 0;
    dpmi_init();
    clib_heap_reset(clib_open_process(clib_game).heap, 0x1000000, 0x10000);
    const u32 blk = 0x9000;
    auto int386 = [&](u32 eax, u32 ebx, u32 edx) {
        wr32(blk, eax);
        wr32(blk + 4, ebx);
        wr32(blk + 12, edx);
        // A value that is neither 0 nor 1, so a carry field of 0 afterwards proves that the call
        // wrote it.
        wr32(blk + 24, 0xEEEE);
        R.EAX = 0x31;
        R.EDX = blk;
        R.EBX = blk;
        call_guest(mxls_43b22a);
    };
    // 100h paragraphs are 4 KB. AX returns the real-mode segment 1000h and DX a selector for the
    // same memory, hence the base 10000h.
    int386(0x0100, 0x100, 0);
    EXPECT_EQ(rd32(blk + 24), 0u);
    EXPECT_EQ(rd32(blk) & 0xFFFF, 0x1000u);
    // Kept now, because the next request overwrites the EDX field and the selector is needed to
    // free the block.
    u16 sel = (u16)rd32(blk + 12);
    EXPECT_EQ(rt_sel_base(sel), 0x10000u);
    int386(0x0100, 0xFFFF, 0);  // more than conventional memory holds
    EXPECT_NE(rd32(blk + 24), 0u);
    EXPECT_EQ(rd32(blk) & 0xFFFF, 8u);
    // On failure BX gives the largest free block: the first allocation ends at 11000h, leaving
    // 8E000h bytes up to 9F000h, or 8E00h paragraphs.
    EXPECT_EQ(rd32(blk + 4) & 0xFFFF, (0x9F000u - 0x11000u) / 16);
    int386(0x0101, 0, sel);
    EXPECT_EQ(rd32(blk + 24), 0u);
}
