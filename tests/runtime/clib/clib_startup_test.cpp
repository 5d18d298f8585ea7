// The start-up routines of both programs, exit, and library state kept per
// running program.
#include "app/launcher.h"
#include "game/00-clib/mxls_clib.h"
#include "game/addresses.h"
#include "player/00-clib/play_clib.h"
#include "player/addresses.h"
#include "tests/runtime/clib/clib_fixture.h"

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
void startup_game() {
    record_main();
    R.EAX = 1000;
    call(0x405e40, mxls_malloc);
    saw.block = R.EAX;
    R.EAX = main_result;
    RET();
}
void startup_player() {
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
        set_table({{0x43A564, mxls_43a564}, {0x405E1E, startup_game}, {0x4126F0, play_4126f0}, {0x400690, startup_player}});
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
    dos_set_psp(0x2000, " /modex  D:\\FMV\\LOGO1.AVI\t-x", "C:\\BIN\\MXLS.EXE");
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
    auto reserve = tap_.of(0x31, 0x05);
    ASSERT_EQ(reserve.size(), 2u);
    EXPECT_EQ(lo16(reserve[1].eax), 0x0501);
    EXPECT_EQ(((reserve[1].ebx & 0xFFFF) << 16) | (reserve[1].ecx & 0xFFFF), clib_game.heap_size);
    EXPECT_GE(saw.block, 0x1000000u);
    EXPECT_LT(saw.block, 0x1000000u + clib_game.heap_size);
    EXPECT_EQ(lo8(tap_.of(0x21, 0x4C).at(0).eax), 0x34);
    EXPECT_EQ(clib_find_state(), nullptr);  // exit dropped the state
}

TEST_F(ClibStartup, PlayerClearsItsZeroDataAndExitsWithMainsResult) {
    dos_set_psp(0x2000, "", "D:\\FMV\\PLAY.EXE");
    for (u32 a = play::bss_start - 1; a <= play::bss_start + play::bss_size; a++) wr8(a, 0xAA);
    main_result = 2;
    EXPECT_EQ(run_entry(0x4126F0), 2);
    EXPECT_EQ(saw.argv, (std::vector<std::string>{"D:\\FMV\\PLAY.EXE"}));
    EXPECT_EQ(saw.bss, (std::vector<u8>{0, 0, 0xAA}));
    EXPECT_EQ(rd8(play::bss_start - 1), 0xAA);
    EXPECT_EQ(saw.es, SEL_DATA);
}

TEST_F(ClibStartup, HeapArenaIsWhatTheDpmiHostCanGive) {
    g_heap_top_hint = 0x3F00000;  // 1 MB left: less than the game's arena size
    dpmi_init();
    EXPECT_EQ(run_entry(0x43A564), 0);
    auto reserve = tap_.of(0x31, 0x05);
    ASSERT_EQ(reserve.size(), 2u);
    EXPECT_EQ(((reserve[1].ebx & 0xFFFF) << 16) | (reserve[1].ecx & 0xFFFF), 0x100000u);
    EXPECT_GE(saw.block, 0x3F00000u);
}

TEST_F(ClibStartup, NoMemoryForTheHeapIsNotFatal) {
    g_heap_top_hint = GUEST_MEM_SIZE;  // no extended memory at all
    dpmi_init();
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

}  // namespace
