// Whole programs on the emulated DOS, DPMI host and program loader: a
// synthetic game runs from the library's start-up code, reads its set-up
// file, runs a synthetic player through spawnl and ends with its printf count.
#include "app/launcher.h"
#include "app/loader.h"
#include "game/00-clib/mxls_clib.h"
#include "player/00-clib/play_clib.h"
#include "runtime/clib/clib.h"
#include "tests/loader_fixture.h"

#include "mxls_funcs.h"
#include "play_funcs.h"

namespace {

// Scratch of the synthetic programs, inside their data objects.
constexpr u32 kGameData = 0x460000, kPlayData = 0x440000;

struct Seen {
    std::string cfg_name, cfg_bytes, line, rest;
    u32 spawn_result = 0;
    std::vector<std::string> player_argv;
    u16 player_es = 0;
    u32 player_stream = 0, player_handle = 0;
    u32 game_block = 0, game_block_after = 0;
    u32 printf_count = 0;
};
Seen seen;

void put(u32 a, const std::string& s) { clib_write_bytes(a, s.c_str(), (u32)s.size() + 1); }

// A variadic call: arguments pushed last first, removed by the caller.
void call_va(GuestFn fn, std::initializer_list<u32> args) {
    std::vector<u32> v(args);
    for (auto it = v.rbegin(); it != v.rend(); ++it) push32(*it);
    call(0x405f00, fn);
    R.ESP += 4 * (u32)v.size();
}

u32 fread_(u32 dst, u32 count, u32 stream) {
    R.EAX = dst;
    R.EDX = 1;
    R.EBX = count;
    R.ECX = stream;
    call(0x405e50, mxls_43ae40);
    return R.EAX;
}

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
    u32 got = fread_(d + 0x100, 8, stream);
    for (u32 i = 0; i < got; i++) seen.cfg_bytes.push_back((char)rd8(d + 0x100 + i));
    put(d + 0x30, "%s has %d bytes");
    call_va(mxls_43a29d, {d + 0x200, d + 0x30, cfg, got});  // sprintf
    seen.line = clib_read_string(d + 0x200);
    R.EAX = 0x1000;
    call(0x405e58, mxls_malloc);
    seen.game_block = R.EAX;

    // The films' folder becomes current (DOS 0Eh and 3Bh through int386),
    // then the player runs by its bare name.
    put(d + 0x40, "D:\\FMV");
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
    put(d + 0x50, "PLAY");
    put(d + 0x58, "/modex");
    put(d + 0x60, "D:\\FMV\\LOGO1.AVI");
    call_va(mxls_spawnl, {0, d + 0x50, d + 0x50, d + 0x58, d + 0x60, 0});
    seen.spawn_result = R.EAX;

    // The game's stream, heap and standard output are as they were.
    got = fread_(d + 0x100, 64, stream);
    for (u32 i = 0; i < got; i++) seen.rest.push_back((char)rd8(d + 0x100 + i));
    R.EAX = 0x1000;
    call(0x405e90, mxls_malloc);
    seen.game_block_after = R.EAX;
    put(d + 0x300, "%s; the film gave %d\n");
    call_va(mxls_43a2e3, {d + 0x300, d + 0x200, seen.spawn_result});  // printf
    seen.printf_count = R.EAX;
    RET();  // the stream is left for exit to close
}

void player_main() {
    seen.player_es = R.ES;
    for (u32 i = 0; i < R.EAX; i++) seen.player_argv.push_back(clib_read_string(rd32(R.EDX + 4 * i)));
    // The player opens a file of its own and ends through exit, leaving the
    // file open.
    put(kPlayData, "LOGO1.AVI");
    put(kPlayData + 0x10, "rb");
    R.EAX = kPlayData;
    R.EDX = kPlayData + 0x10;
    call(0x400700, play_fopen);
    seen.player_stream = R.EAX;
    seen.player_handle = g_dos.handles[6].in_use;
    R.EAX = 64000;
    call(0x400710, play_malloc);
    R.EAX = 2;
    call(0x400720, play_411f4f);  // exit(2)
}

class ClibWholeProgram : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        seen = {};
        Module& game = modules_["C:\\BIN\\MXLS.EXE"];
        game.name = "MXLS.EXE";
        game.table = {{0x405E1E, game_main}, {0x43A564, mxls_43a564}};
        game.record = {"MXLS.EXE", "", 0x43A564, 0x671200, game.table.data(), 2};
        Module& player = modules_["D:\\FMV\\PLAY.EXE"];
        player.name = "PLAY.EXE";
        player.table = {{0x400690, player_main}, {0x4126F0, play_4126f0}};
        player.record = {"PLAY.EXE", "", 0x4126F0, 0x4311E0, player.table.data(), 2};
        // The objects reach past the stacks and data the programs use.
        write_file("C:\\BIN\\MXLS.EXE", image(0x2A0000));   // to 6D0000h
        write_file("D:\\FMV\\PLAY.EXE", image(0x40000));    // to 450000h
        write_file("D:\\FMV\\LOGO1.AVI", {'R', 'I', 'F', 'F'});
        std::string cfg = "settings and more";
        write_file("C:\\MOXEL.CFG", std::vector<u8>(cfg.begin(), cfg.end()));
    }
    // A code object at 400000h and a data object from 430000h.
    static std::vector<u8> image(u32 data_size) {
        LeWriter w;
        w.add_object(kCodeBase, LeWriter::EXEC, 0x1000, {le_pattern_page(0x100, 1)});
        w.add_object(0x40000, LeWriter::DATA, data_size, {le_pattern_page(0x100, 2)});
        return w.build();
    }
};

TEST_F(ClibWholeProgram, GameRunsFromItsStartUpThroughAFilmToItsExitCode) {
    g_proc = nullptr;
    LogCapture log(1);
    int code = rt_run_module(&modules_["C:\\BIN\\MXLS.EXE"].record, "C:\\BIN\\MXLS.EXE", "");

    EXPECT_EQ(seen.cfg_name, "C:\\MOXEL.CFG");
    EXPECT_EQ(seen.cfg_bytes, "settings");
    EXPECT_EQ(seen.line, "C:\\MOXEL.CFG has 8 bytes");
    EXPECT_EQ(seen.player_argv, (std::vector<std::string>{"D:\\FMV\\PLAY.EXE", "/modex", "D:\\FMV\\LOGO1.AVI"}));
    EXPECT_EQ(seen.player_es, SEL_DATA);
    EXPECT_NE(seen.player_stream, 0u);
    EXPECT_EQ(seen.player_handle, 1u);
    EXPECT_EQ(seen.spawn_result, 2u);
    EXPECT_EQ(seen.rest, " and more");
    EXPECT_NE(seen.game_block_after, 0u);
    EXPECT_TRUE(seen.game_block_after >= seen.game_block + 0x1000 || seen.game_block_after + 0x1000 <= seen.game_block);
    const std::string out = "C:\\MOXEL.CFG has 8 bytes; the film gave 2\n";
    EXPECT_EQ(seen.printf_count, out.size());
    EXPECT_EQ(code, (int)out.size());
    EXPECT_TRUE(log.contains("dos out: " + out));
    EXPECT_TRUE(log.contains("D:\\FMV\\PLAY.EXE exited with 2 (an error exit)"));
    // The game's main routine returned: a normal end, whatever its code and
    // whatever its child did; the console holds the game's own text.
    EXPECT_EQ(rt_exit_error, 0);
    EXPECT_EQ(rt_exit_console, out);
    EXPECT_TRUE(log.contains("C:\\BIN\\MXLS.EXE exited with " + std::to_string(out.size()) + "\n"));
    // Each program's exit closed the streams it had left open.
    for (int h = 5; h < DOS_HANDLES; h++) EXPECT_EQ(g_dos.handles[h].in_use, 0u) << h;
}

// How a program ends tells an error exit from a normal end: exit called by
// the program while its main routine runs, or the player's main refusing its
// work with 1, against main returning (the game's result is a character
// count, the player's 0 or 2 a film played or aborted).
struct Ending {
    bool game;      // else the player
    bool calls_exit;
    u32 code;
};
Ending g_ending;

void print_then_end() {
    const u32 d = g_ending.game ? kGameData : kPlayData;
    put(d, "Cannot size file SND\\VOICE1.BNK.\n");
    call_va(g_ending.game ? mxls_43a2e3 : play_411c71, {d});  // printf
    R.EAX = g_ending.code;
    if (g_ending.calls_exit) call(0x405f10, g_ending.game ? mxls_43a306 : play_411f4f);
    RET();
}

TEST_F(ClibWholeProgram, ErrorExitsAreToldFromNormalEndsByHowTheProgramEnded) {
    modules_["C:\\BIN\\MXLS.EXE"].table[0].function = print_then_end;
    modules_["D:\\FMV\\PLAY.EXE"].table[0].function = print_then_end;
    const Ending cases[] = {
        {true, true, 1}, {true, true, 2}, {true, false, 34}, {true, false, 1},
        {false, true, 0xFFFFFFFF}, {false, false, 1}, {false, false, 0}, {false, false, 2},
    };
    for (const Ending& c : cases) {
        g_ending = c;
        g_proc = nullptr;
        rt_exit_error = -1;
        const char* path = c.game ? "C:\\BIN\\MXLS.EXE" : "D:\\FMV\\PLAY.EXE";
        int code = rt_run_module(&modules_[path].record, path, "");
        bool error = c.calls_exit || (!c.game && c.code == 1);
        EXPECT_EQ(code, (int)(c.code & 0xFF)) << path << " " << c.code;
        EXPECT_EQ(rt_exit_error, error ? 1 : 0) << path << " " << c.code << (c.calls_exit ? " through exit" : "");
        EXPECT_EQ(rt_exit_console, "Cannot size file SND\\VOICE1.BNK.\n") << path;
    }
}

// int386 on the DPMI host: DOS memory allocation reports through the carry
// field of the register block.
using ClibDpmi = ProgramTest;

TEST_F(ClibDpmi, Int386ReportsTheCarryOfDosMemoryAllocation) {
    g_heap_top_hint = 0x1000000;
    dpmi_init();
    clib_open_process(clib_game);
    const u32 blk = 0x9000;
    auto int386 = [&](u32 eax, u32 ebx, u32 edx) {
        wr32(blk, eax);
        wr32(blk + 4, ebx);
        wr32(blk + 12, edx);
        wr32(blk + 24, 0xEEEE);
        R.EAX = 0x31;
        R.EDX = blk;
        R.EBX = blk;
        call_guest(mxls_43b22a);
    };
    int386(0x0100, 0x100, 0);
    EXPECT_EQ(rd32(blk + 24), 0u);
    EXPECT_EQ(rd32(blk) & 0xFFFF, 0x1000u);
    u16 sel = (u16)rd32(blk + 12);
    EXPECT_EQ(rt_sel_base(sel), 0x10000u);
    int386(0x0100, 0xFFFF, 0);  // more than conventional memory holds
    EXPECT_NE(rd32(blk + 24), 0u);
    EXPECT_EQ(rd32(blk) & 0xFFFF, 8u);
    EXPECT_EQ(rd32(blk + 4) & 0xFFFF, (0x9F000u - 0x11000u) / 16);
    int386(0x0101, 0, sel);
    EXPECT_EQ(rd32(blk + 24), 0u);
}

}  // namespace
