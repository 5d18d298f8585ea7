// The start-up routines of both programs, exit, and library state kept per
// running program.
#include "game/00-clib/mxls_clib.h"
#include "game/addresses.h"
#include "player/00-clib/play_clib.h"
#include "player/addresses.h"
#include "tests/clib_fixture.h"

#include "mxls_funcs.h"
#include "play_funcs.h"

namespace {

// What a test main saw when the start-up called it.
struct MainSaw {
    u32 argc = 0;
    std::vector<std::string> argv;
    bool argv_ends = false;
    u16 ds = 0, es = 0;
    u32 es_base = 1;
    u16 getds_word = 0;
    u32 block = 0;
    std::vector<u8> bss;
};
MainSaw saw;
u32 main_result;

void record_main() {
    saw.argc = R.EAX;
    saw.argv.clear();
    for (u32 i = 0; i < R.EAX; i++) saw.argv.push_back(clib_read_string(rd32(R.EDX + 4 * i)));
    saw.argv_ends = rd32(R.EDX + 4 * R.EAX) == 0;
    saw.ds = R.DS;
    saw.es = R.ES;
    saw.es_base = R.ES_base;
    saw.getds_word = rd16(mxls::getds_selector);
}
void game_main() {
    record_main();
    R.EAX = 1000;
    call(0x405e40, mxls_malloc);
    saw.block = R.EAX;
    R.EAX = main_result;
    RET();
}
void player_main() {
    record_main();
    saw.bss = {rd8(play::bss_start), rd8(play::bss_start + play::bss_size - 1),
               rd8(play::bss_start + play::bss_size)};
    R.EAX = main_result;
    RET();
}

class ClibStartup : public ClibTest {
protected:
    void SetUp() override {
        ClibTest::SetUp();
        set_table({{0x43A564, mxls_43a564}, {0x405E1E, game_main}, {0x4126F0, play_4126f0}, {0x400690, player_main}});
        saw = {};
        main_result = 0;
        R.ESP = 0x280000;
    }
    // Runs the program entry as the loader does: through the address table,
    // with ES = the PSP and DS = SS = the flat data selector.
    int run_entry(u32 entry) {
        try {
            rt_call_ind(entry);
        } catch (const RtProcessExit& e) {
            return e.code;
        }
        return -1;
    }
};

TEST_F(ClibStartup, GameStartsMainWithItsArgumentsAndSegments) {
    make_psp(" /modex  D:\\FMV\\LOGO1.AVI\t-x", "C:\\BIN\\MXLS.EXE");
    main_result = 0x1234;
    EXPECT_EQ(run_entry(0x43A564), 0x34);  // main's result, low byte, through exit
    EXPECT_EQ(saw.argc, 4u);
    EXPECT_EQ(saw.argv, (std::vector<std::string>{"C:\\BIN\\MXLS.EXE", "/modex", "D:\\FMV\\LOGO1.AVI", "-x"}));
    EXPECT_TRUE(saw.argv_ends);
    EXPECT_EQ(saw.ds, SEL_DATA);
    EXPECT_EQ(saw.es, SEL_DATA);
    EXPECT_EQ(saw.es_base, 0u);
    EXPECT_EQ(saw.getds_word, SEL_DATA);
    // The heap: one DPMI block, reserved before main ran.
    auto reserve = fake_.of(0x31, 0x05);
    ASSERT_EQ(reserve.size(), 2u);
    EXPECT_EQ(lo16(reserve[1].eax), 0x0501);
    EXPECT_EQ(((reserve[1].ebx & 0xFFFF) << 16) | (reserve[1].ecx & 0xFFFF), clib_game.heap_size);
    EXPECT_GE(saw.block, 0x1000000u);
    EXPECT_LT(saw.block, 0x1000000u + clib_game.heap_size);
    EXPECT_EQ(lo8(fake_.of(0x21, 0x4C).at(0).eax), 0x34);
    EXPECT_EQ(clib_find_state(), nullptr);  // exit dropped the state
}

TEST_F(ClibStartup, PlayerClearsItsZeroDataAndExitsWithMainsResult) {
    make_psp("", "D:\\FMV\\PLAY.EXE");
    for (u32 a = play::bss_start - 1; a <= play::bss_start + play::bss_size; a++) wr8(a, 0xAA);
    main_result = 2;
    EXPECT_EQ(run_entry(0x4126F0), 2);
    EXPECT_EQ(saw.argv, (std::vector<std::string>{"D:\\FMV\\PLAY.EXE"}));
    EXPECT_EQ(saw.bss, (std::vector<u8>{0, 0, 0xAA}));
    EXPECT_EQ(rd8(play::bss_start - 1), 0xAA);
    EXPECT_EQ(saw.es, SEL_DATA);
}

TEST_F(ClibStartup, HeapArenaIsWhatTheDpmiHostCanGive) {
    fake_.xms_free = 0x123456;  // less than the game's arena size
    EXPECT_EQ(run_entry(0x43A564), 0);
    auto reserve = fake_.of(0x31, 0x05);
    ASSERT_EQ(reserve.size(), 2u);
    EXPECT_EQ(((reserve[1].ebx & 0xFFFF) << 16) | (reserve[1].ecx & 0xFFFF), 0x123000u);
}

TEST_F(ClibStartup, NoMemoryForTheHeapIsNotFatal) {
    fake_.xms_free = 0;
    LogCapture log;
    main_result = 0;
    EXPECT_EQ(run_entry(0x43A564), 0);
    EXPECT_EQ(saw.block, 0u);  // malloc found nothing
    EXPECT_TRUE(log.contains("MXLS.EXE: no memory for the heap"));
}

TEST_F(ClibStartup, LibraryCalledBeforeItsStartUpIsFatal) {
    EXPECT_EXIT(call_guest(mxls_malloc), testing::ExitedWithCode(3), "MXLS.EXE: run-time library called before");
    open(clib_game);
    EXPECT_EXIT(call_guest(play_malloc), testing::ExitedWithCode(3), "PLAY.EXE: run-time library called before");
}

// ---------------------------------------------------------------------------
// A child program run inside spawnl: the fake DOS 4Bh runs the player as the
// loader would, nested, with a process record of its own.

ModuleDescriptor child_module;
std::vector<FuncEntry> child_table;
ProcessRecord child_proc;
int child_code;
u32 child_stream, child_block;

void put_text(u32 a, const std::string& s) {
    clib_write_bytes(a, s.c_str(), (u32)s.size() + 1);
}

void child_main() {
    // The child opens a file it leaves open and allocates.
    put_text(0x290000, "B.DAT");
    put_text(0x290010, "rb");
    R.EAX = 0x290000;
    R.EDX = 0x290010;
    call(0x400700, play_fopen);
    child_stream = R.EAX;
    R.EAX = 64;
    call(0x400710, play_malloc);
    child_block = R.EAX;
    R.EAX = 7;
    call(0x400720, play_411f4f);  // exit(7)
}

void run_child() {
    ProcessRecord* parent = g_proc;
    RegisterFile saved = R;
    child_proc = ProcessRecord{};
    child_proc.module = &child_module;
    child_proc.memory = M;
    child_proc.parent = parent;
    g_proc = &child_proc;
    R = RegisterFile{};
    R.CS = SEL_CODE;
    R.DS = R.SS = SEL_DATA;
    R.ES = SEL_PSP;
    R.ES_base = 0x2000;
    R.ESP = 0x2A0000;
    try {
        rt_call_ind(0x4126F0);
    } catch (const RtProcessExit& e) {
        child_code = e.code;
    }
    g_proc = parent;
    R = saved;
}

class ClibNested : public ClibStartup {
protected:
    void SetUp() override {
        ClibStartup::SetUp();
        child_table = {{0x400690, child_main}, {0x4126F0, play_4126f0}};
        child_module = ModuleDescriptor{"PLAY.EXE", "", 0x4126F0, 0x2A0000, child_table.data(),
                                        (u32)child_table.size()};
        child_code = -1;
        fake_.child = run_child;
        fake_.programs["PLAY.EXE"] = 7;
        fake_.xms_base = 0x2000000;  // the child's arena (its own memory in a real run)
    }
};

TEST_F(ClibNested, ChildLeavesTheParentsStreamsHeapAndStdoutAlone) {
    ClibState& st = open(clib_game);
    add_file("A.DAT", "parent data");
    add_file("B.DAT", "child");
    put_string(0x50000, "A.DAT");
    put_string(0x50010, "rb");
    R.EAX = 0x50000;
    R.EDX = 0x50010;
    u32 stream = call_lib(mxls_43aafa);
    // Read a little, so the stream holds a position.
    R.EAX = 0x60000;
    R.EDX = 1;
    R.EBX = 7;
    R.ECX = stream;
    EXPECT_EQ(call_lib(mxls_43ae40), 7u);
    R.EAX = 100;
    u32 block = call_lib(mxls_malloc);
    auto used_before = st.heap.used_blocks;

    // spawnl("PLAY", "PLAY", NULL)
    put_string(0x50020, "PLAY");
    call_va(mxls_spawnl, {0, 0x50020, 0x50020, 0});
    EXPECT_EQ(child_code, 7);
    EXPECT_EQ(R.EAX, 7u);
    EXPECT_NE(child_stream, 0u);
    // The child's heap is its own arena; its exit closed only its stream.
    EXPECT_GE(child_block, 0x2000000u);
    EXPECT_EQ(fake_.handles.size(), 1u);  // the parent's A.DAT

    // The parent's state is the one it had.
    ASSERT_EQ(clib_find_state(), &st);
    EXPECT_EQ(st.heap.used_blocks, used_before);
    R.EAX = 0x60000;
    R.EDX = 1;
    R.EBX = 10;
    R.ECX = stream;
    EXPECT_EQ(call_lib(mxls_43ae40), 4u);
    EXPECT_EQ(get_bytes(0x60000, 4), (std::vector<u8>{'d', 'a', 't', 'a'}));
    R.EAX = 100;
    u32 block2 = call_lib(mxls_malloc);
    EXPECT_TRUE(block2 >= block + 112 || block2 + 112 <= block);
    R.EAX = mxls::stdout_stream;
    EXPECT_EQ(call_lib(mxls_fflush), 0u);
    // And its exit closes what it opened.
    R.EAX = 0;
    EXPECT_EQ(run_until_exit(mxls_43a306), 0);
    EXPECT_TRUE(fake_.handles.empty());
}

}  // namespace
