// Interrupt calls, vectors and chaining, directory search, clock, keyboard,
// program execution and the environment.
#include <ctime>

#include "game/00-clib/mxls_clib.h"
#include "game/addresses.h"
#include "pc/bios/bios.h"
#include "player/00-clib/play_clib.h"
#include "tests/runtime/clib/clib_fixture.h"

#include "mxls_funcs.h"
#include "play_funcs.h"

namespace {

constexpr u32 kRegs = 0x52000, kSregs = 0x53000, kText = 0x54000, kArgs = 0x55000;

// A guest handler on vector 60h: it records what it was entered with, changes
// every general register and returns with the carry set in its frame.
struct HandlerSeen {
    u32 eax, ebx, ecx, edx, esi, edi, ebp;
    u16 ds, es;
    u32 es_base;
};
HandlerSeen handler_seen;
void handler_60() {
    handler_seen = {R.EAX, R.EBX, R.ECX, R.EDX, R.ESI, R.EDI, R.EBP, R.DS, R.ES, R.ES_base};
    R.EAX = 0xA1;
    R.EBX = 0xB1;
    R.ECX = 0xC1;
    R.EDX = 0xD1;
    R.ESI = 0x51;
    R.EDI = 0xE1;
    R.EBP = 0xF1;
    rt_load_seg(0, SEL_CODE);
    wr32(R.ESP + 8, rd32(R.ESP + 8) | 1);  // CF in the saved flags
    IRET();
}

class ClibDos : public ClibTest {
protected:
    void SetUp() override {
        ClibTest::SetUp();
        open();
        set_table({{0x406000, handler_60}});
        rt_set_pm_vector(0x60, 0x406000);
    }
    void put_block(u32 eax, u32 ebx, u32 ecx, u32 edx, u32 esi, u32 edi) {
        const u32 v[] = {eax, ebx, ecx, edx, esi, edi, 0xCCCCCCCC};
        for (u32 i = 0; i < 7; i++) wr32(kRegs + 4 * i, v[i]);
    }
};

TEST_F(ClibDos, Int386LoadsAndStoresTheRegisterBlock) {
    put_block(0x1111, 0x2222, 0x3333, 0x4444, 0x5555, 0x6666);
    R.ES = SEL_DATA;
    R.ES_base = 0;
    R.EBP = 0xBBBB;
    R.EAX = 0x60;
    R.EDX = kRegs;
    R.EBX = kRegs;  // one block for input and output
    EXPECT_EQ(call_lib(mxls_43b22a), 0xA1u);
    EXPECT_EQ(handler_seen.eax, 0x1111u);
    EXPECT_EQ(handler_seen.edi, 0x6666u);
    EXPECT_EQ(handler_seen.ebp, 0xBBBBu);
    EXPECT_EQ(handler_seen.es, SEL_DATA);
    const u32 want[] = {0xA1, 0xB1, 0xC1, 0xD1, 0x51, 0xE1, 1};
    for (u32 i = 0; i < 7; i++) EXPECT_EQ(rd32(kRegs + 4 * i), want[i]) << i;
    EXPECT_EQ(R.ES, SEL_DATA);  // the caller's ES is back
    EXPECT_EQ(R.EBP, 0xBBBBu);
    // A service that leaves the carry alone reports it clear.
    put_block(0x2C00, 0, 0, 0, 0, 0);
    R.EAX = 0x21;
    R.EDX = kRegs;
    R.EBX = kRegs + 0x100;
    R.CF = 1;
    call_lib(mxls_43b22a);
    EXPECT_EQ(rd32(kRegs + 0x100 + 24), 0u);
    // DOS 35h loads ES; the caller's ES comes back.
    put_block(0x3508, 0, 0, 0, 0, 0);
    R.EAX = 0x21;
    R.EDX = kRegs;
    R.EBX = kRegs;
    call_lib(play_412e28);
    EXPECT_EQ(rd32(kRegs + 4), 0xFFFFFE08u);
    EXPECT_EQ(R.ES, SEL_DATA);
}

TEST_F(ClibDos, Int386xLoadsEsAndDsFromTheSegmentBlock) {
    open(clib_player);
    u16 sel = rt_sel_alloc(0x12340, 0xFFFF);
    put_block(0x0300, 0x2F, 0, 0, 0, 0x40);
    const u16 segs[] = {sel, 0x1111, 0x2222, 0, 0x3333, 0x4444};
    for (u32 i = 0; i < 6; i++) wr16(kSregs + 2 * i, segs[i]);
    R.EAX = 0x60;
    R.EDX = kRegs;
    R.EBX = kRegs;
    R.ECX = kSregs;
    call_lib(play_412df6);
    EXPECT_EQ(handler_seen.es, sel);
    EXPECT_EQ(handler_seen.es_base, 0x12340u);
    EXPECT_EQ(handler_seen.ds, 0);
    // The ES the interrupt left is written back; CS, SS, FS, GS untouched.
    EXPECT_EQ(rd16(kSregs), SEL_CODE);
    EXPECT_EQ(rd16(kSregs + 2), 0x1111);
    EXPECT_EQ(rd16(kSregs + 8), 0x3333);
    EXPECT_EQ(R.ES, SEL_PSP);  // the caller's own
    EXPECT_EQ(R.ES_base, 0x2000u);
    EXPECT_EQ(R.DS, SEL_DATA);
    EXPECT_EQ(rd32(kRegs + 24), 1u);
}

TEST_F(ClibDos, IntrAndSegread) {
    // REGPACK: every register from the pack, everything back into it.
    const u32 regs[] = {0x0300, 0x7A, 0, 0x1234, 0xAAAA, 0x5555, 0x50};
    for (u32 i = 0; i < 7; i++) wr32(kRegs + 4 * i, regs[i]);
    wr16(kRegs + 28, 0);
    wr16(kRegs + 30, SEL_DATA);
    wr16(kRegs + 32, 0);
    wr16(kRegs + 34, 0);
    R.EBP = 0x77;
    R.EAX = 0x60;
    R.EDX = kRegs;
    call_lib(mxls_intr);
    EXPECT_EQ(handler_seen.ebp, 0xAAAAu);
    EXPECT_EQ(handler_seen.edi, 0x50u);
    EXPECT_EQ(handler_seen.es, SEL_DATA);
    EXPECT_EQ(rd32(kRegs + 16), 0xF1u);
    EXPECT_EQ(rd16(kRegs + 30), SEL_CODE);
    EXPECT_EQ(rd32(kRegs + 36) & 1, 1u);
    EXPECT_EQ(R.EBP, 0x77u);
    EXPECT_EQ(R.EAX, 0x60u);
    // segread reports the segment registers; after the start-up ES is the
    // flat data selector.
    R.ES = SEL_DATA;
    R.EAX = kRegs;
    call_lib(mxls_segread);
    const u16 want[] = {SEL_DATA, SEL_CODE, SEL_DATA, SEL_DATA, 0, 0};
    for (u32 i = 0; i < 6; i++) EXPECT_EQ(rd16(kRegs + 2 * i), want[i]) << i;
}

TEST_F(ClibDos, VectorsThroughDos) {
    R.EAX = 8;
    EXPECT_EQ(call_lib(mxls_43a85f), 0xFFFFFE08u);
    EXPECT_EQ(R.EDX, SEL_CODE);
    EXPECT_EQ(R.ES, SEL_PSP);
    // Putting the default back leaves the vector unset; a handler is set.
    R.EAX = 8;
    R.EBX = 0xFFFFFE08u;
    R.ECX = SEL_CODE;
    call_lib(mxls_43a893);
    EXPECT_EQ(rt_pm_vector(8), 0u);
    R.EAX = 9;
    R.EBX = 0x4064A0;
    R.ECX = SEL_CODE;
    R.EDX = 0xDDDD;
    call_lib(mxls_43a893);
    EXPECT_EQ(rt_pm_vector(9), 0x4064A0u);
    EXPECT_EQ(R.EDX, 0xDDDDu);
    EXPECT_EQ(R.DS, SEL_DATA);
}

// A game timer handler: PUSHAD, the segment pushes, EBP = ESP, __GETDS, then
// a chain to the previous handler.
bool after_chain;
u32 chain_target;
bool target_ran;
void timer_handler() {
    u32 esp = R.ESP;
    for (u32 r : {R.EAX, R.ECX, R.EDX, R.EBX, esp, R.EBP, R.ESI, R.EDI}) push32(r);
    for (u32 s : {(u32)R.DS, (u32)R.ES, (u32)R.FS, (u32)R.GS}) push32(s);
    R.EBP = R.ESP;
    R.DF = 0;
    call(0x406221, mxls_43a830);
    R.EBX = R.ECX = R.ESI = R.EDI = 0x99999999;
    rt_load_seg(0, SEL_FLAT);
    push32(0x1234);  // work of the handler left on its stack
    R.EAX = chain_target;
    R.EDX = SEL_CODE;
    call(0x406240, mxls_43a846);
    after_chain = true;
}
void chained_target() {
    target_ran = true;
    EXPECT_EQ(R.EBX, 0x0B0Bu);  // the interrupted registers
    IRET();
}

TEST_F(ClibDos, ChainIntrEndsTheInterrupt) {
    add_function(0x406210, timer_handler);
    add_function(0x407000, chained_target);
    wr16(mxls::getds_selector, SEL_DATA);
    for (u32 target : {0xFFFFFE08u, 0x407000u}) {
        SCOPED_TRACE(target);
        after_chain = target_ran = false;
        chain_target = target;
        wr32(0x46C, 1000);
        R.EAX = 0x0A0A;
        R.EBX = 0x0B0B;
        R.ECX = 0x0C0C;
        R.EDX = 0x0D0D;
        R.ESI = 0x0E0E;
        R.EDI = 0x0F0F;
        R.EBP = 0x1010;
        R.ES = SEL_PSP;
        R.ES_base = 0x2000;
        R.IF = 1;
        R.CF = 1;
        u32 esp = R.ESP;
        rt_call_guest_interrupt(0x406210);
        EXPECT_FALSE(after_chain);
        EXPECT_EQ(target_ran, target == 0x407000u);
        EXPECT_EQ(R.ESP, esp);  // the frame is gone
        EXPECT_EQ(R.EAX, 0x0A0Au);
        EXPECT_EQ(R.EBX, 0x0B0Bu);
        EXPECT_EQ(R.ECX, 0x0C0Cu);
        EXPECT_EQ(R.EDX, 0x0D0Du);
        EXPECT_EQ(R.ESI, 0x0E0Eu);
        EXPECT_EQ(R.EDI, 0x0F0Fu);
        EXPECT_EQ(R.EBP, 0x1010u);
        EXPECT_EQ(R.ES, SEL_PSP);
        EXPECT_EQ(R.ES_base, 0x2000u);
        EXPECT_EQ(R.IF, 1);
        EXPECT_EQ(R.CF, 1);
        EXPECT_EQ(g_int_depth, 0);
        EXPECT_EQ(rd32(0x46C), 1000u);  // the BIOS tick is not advanced
    }
}

TEST_F(ClibDos, DirectorySearch) {
    put_string(kText, "C:\\DATA\\*.PCX");
    R.EAX = kText;
    R.EDX = 0;
    R.EBX = kRegs;
    EXPECT_EQ(call_lib(mxls_43b246), 0x12u);  // nothing there
    add_file("DATA\\B.PCX", "bb");
    add_file("DATA\\A.PCX", "a");
    add_file("DATA\\C.TXT", "");
    tap_.calls.clear();
    R.EAX = kText;
    R.EDX = 0;
    R.EBX = kRegs;
    EXPECT_EQ(call_lib(mxls_43b246), 0u);
    EXPECT_EQ(get_string(kRegs + 30), "A.PCX");
    EXPECT_EQ(rd32(kRegs + 26), 1u);
    // The record is the DTA of the search: 1Ah first, then 4Eh.
    ASSERT_EQ(tap_.calls.size(), 2u);
    EXPECT_EQ(hi8(tap_.calls[0].eax), 0x1A);
    EXPECT_EQ(tap_.calls[0].edx, kRegs);
    EXPECT_EQ(hi8(tap_.calls[1].eax), 0x4E);
    EXPECT_EQ(tap_.calls[1].ecx & 0xFFFF, 0u);
    EXPECT_EQ(tap_.calls[1].edx, kText);
    R.EAX = kRegs;
    EXPECT_EQ(call_lib(mxls_43b263), 0u);
    EXPECT_EQ(get_string(kRegs + 30), "B.PCX");
    EXPECT_EQ(rd32(kRegs + 26), 2u);
    R.EAX = kRegs;
    EXPECT_EQ(call_lib(mxls_43b263), 0x12u);
    tap_.calls.clear();
    R.EAX = kRegs;
    EXPECT_EQ(call_lib(mxls_43b27f), 0u);
    EXPECT_TRUE(tap_.calls.empty());
}

TEST_F(ClibDos, ClockKeyboardAndDelay) {
    // The date of the fixed clock and the time of the BIOS tick count:
    // 1800B0h ticks are 23:59:59.99.
    rt_fixed_clock = 1;
    bios_clock_restart();
    wr32(BDA_TICKS, 0x1800B0);
    struct tm t = {};
    t.tm_year = 95;
    t.tm_mon = 5;
    t.tm_mday = 15;
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    u32 want = (u32)timegm(&t);
    R.EAX = 0;
    EXPECT_EQ(call_lib(mxls_time), want);
    R.EAX = kRegs;
    EXPECT_EQ(call_lib(mxls_time), want);
    EXPECT_EQ(rd32(kRegs), want);
    R.EAX = kRegs;
    call_lib(mxls_dos_gettime);
    EXPECT_EQ(get_bytes(kRegs, 4), (std::vector<u8>{23, 59, 59, 99}));
    rt_fixed_clock = 0;

    EXPECT_EQ(call_lib(mxls_kbhit), 0u);
    press(0x01);  // Esc
    press(0x2D);  // x
    EXPECT_EQ(call_lib(mxls_kbhit), 1u);
    EXPECT_EQ(call_lib(mxls_getch), 27u);
    EXPECT_EQ(call_lib(mxls_getch), (u32)'x');
    EXPECT_EQ(call_lib(mxls_kbhit), 0u);

    // delay waits through the BIOS, which lets emulated time pass.
    u64 before = VirtualClock::now;
    R.EAX = 3;
    call_lib(mxls_delay);
    EXPECT_GE(VirtualClock::now - before, 3000u);
    auto waits = tap_.of(0x15, 0x86);
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].ecx & 0xFFFF, 0u);
    EXPECT_EQ(waits[0].edx & 0xFFFF, 3000u);
    tap_.calls.clear();
    R.EAX = 0;
    call_lib(mxls_delay);
    EXPECT_TRUE(tap_.calls.empty());

    R.EAX = 0x40609B;
    R.EDX = SEL_CODE;
    call_lib(mxls_harderr);
    EXPECT_EQ(clib_state(clib_game).harderr_offset, 0x40609Bu);
    EXPECT_EQ(clib_state(clib_game).harderr_selector, SEL_CODE);
}

// ---------------------------------------------------------------------------

// A child program for spawnl: it records its command tail and ends with
// child_exit.
std::string child_tail;
int child_exit;
bool child_ran;
void child_entry() {
    child_ran = true;
    child_tail.clear();
    for (u32 i = 0; i < rd8(0x2080); i++) child_tail.push_back((char)rd8(0x2081 + i));
    rt_exit_process(child_exit);
}

class ClibSpawn : public ClibDos {
protected:
    void SetUp() override {
        ClibDos::SetUp();
        child_tail.clear();
        child_exit = 0;
        child_ran = false;
    }
    // A program that spawnl can run at the DOS path.
    void program(const std::string& path) {
        write_file(path, small_image().build());
        add_module(path, child_entry);
    }
    // spawnl(mode, path, args..., NULL) with the strings placed in guest memory.
    u32 spawn(const std::string& path, std::vector<std::string> args, u32 mode = 0) {
        u32 at = kArgs;
        auto place = [&](const std::string& s) {
            put_string(at, s);
            u32 a = at;
            at += (u32)s.size() + 1;
            return a;
        };
        std::vector<u32> words{mode, place(path)};
        for (const std::string& a : args) words.push_back(place(a));
        words.push_back(0);
        u32 esp = R.ESP;
        for (auto it = words.rbegin(); it != words.rend(); ++it) push32(*it);
        tap_.exec_paths.clear();
        child_ran = false;
        call_guest(mxls_spawnl);
        EXPECT_EQ(R.ESP, esp - 4 * (u32)words.size());
        R.ESP = esp;
        return R.EAX;
    }
    using Paths = std::vector<std::string>;
};

TEST_F(ClibSpawn, CommandTailFromTheArguments) {
    program("D:\\FMV\\PLAY.EXE");
    for (bool modex : {false, true}) {
        std::vector<std::string> args{"D:\\FMV\\PLAY.EXE", "-pC:\\MOXEL\\", "-s", "-q"};
        if (modex) args.push_back("/modex");
        args.push_back("D:\\FMV\\FILM3.AVI");
        EXPECT_EQ(spawn("D:\\FMV\\PLAY.EXE", args), 0u);
        EXPECT_EQ(tap_.exec_paths, Paths{"D:\\FMV\\PLAY.EXE"});
        EXPECT_EQ(child_tail, modex ? " -pC:\\MOXEL\\ -s -q /modex D:\\FMV\\FILM3.AVI"
                                    : " -pC:\\MOXEL\\ -s -q D:\\FMV\\FILM3.AVI");
    }
    // DS:EDX = the path, ES:EBX = the parameter block, AL = 0.
    auto exec = tap_.of(0x21, 0x4B).back();
    EXPECT_EQ(lo8(exec.eax), 0);
    EXPECT_EQ(exec.es, SEL_DATA);
    EXPECT_EQ(R.ES, SEL_PSP);  // the caller's ES is back
}

TEST_F(ClibSpawn, BareNamesAreCompletedAndResultsReported) {
    program("D:\\FMV\\PLAY.EXE");
    child_exit = 0x1FE;
    EXPECT_EQ(spawn("D:\\FMV\\PLAY", {"PLAY", "x"}), 0xFEu);  // the low byte through 4Dh
    EXPECT_EQ(tap_.exec_paths, (Paths{"D:\\FMV\\PLAY.COM", "D:\\FMV\\PLAY.EXE"}));
    EXPECT_EQ(child_tail, " x");
    // A bare name in the current folder, as the game's film interlude gives it.
    put_string(kText, "D:\\FMV");
    R.EAX = 0x0E00;
    R.EDX = 3;
    dos_int21();
    R.EAX = 0x3B00;
    R.EDX = kText;
    dos_int21();
    child_exit = 0;
    EXPECT_EQ(spawn("PLAY", {"PLAY"}), 0u);
    EXPECT_TRUE(child_ran);
    // A ".COM" that runs stops the search.
    program("C:\\BIN\\GO.COM");
    child_exit = 3;
    EXPECT_EQ(spawn("C:\\BIN\\GO", {"GO"}), 3u);
    EXPECT_EQ(tap_.exec_paths, Paths{"C:\\BIN\\GO.COM"});
    // Nothing to run: -1, both names tried; a named extension is kept.
    EXPECT_EQ(spawn("NONE", {"NONE"}), 0xFFFFFFFFu);
    EXPECT_EQ(tap_.exec_paths, (Paths{"NONE.COM", "NONE.EXE"}));
    EXPECT_EQ(spawn("C:\\X.Y\\NONE.BAT", {"NONE"}), 0xFFFFFFFFu);
    EXPECT_EQ(tap_.exec_paths, Paths{"C:\\X.Y\\NONE.BAT"});
    // A folder with a dot does not make a bare name look complete.
    spawn("C:\\X.Y\\PLAY", {"PLAY"});
    EXPECT_EQ(tap_.exec_paths.at(0), "C:\\X.Y\\PLAY.COM");
    EXPECT_FALSE(child_ran);
}

TEST_F(ClibSpawn, RefusedCallsRunNothing) {
    program("D:\\FMV\\PLAY.EXE");
    EXPECT_EQ(spawn("D:\\FMV\\PLAY.EXE", {"PLAY", std::string(130, 'a')}), 0xFFFFFFFFu);
    EXPECT_EQ(spawn("D:\\FMV\\PLAY.EXE", {"PLAY"}, 1), 0xFFFFFFFFu);  // only waiting is supported
    EXPECT_TRUE(tap_.exec_paths.empty());
    EXPECT_FALSE(child_ran);
    // The longest tail that fits the PSP is passed whole.
    EXPECT_EQ(spawn("D:\\FMV\\PLAY.EXE", {"PLAY", std::string(125, 'b')}), 0u);
    EXPECT_EQ(child_tail.size(), 126u);
}

// ---------------------------------------------------------------------------

TEST_F(ClibDos, GetenvFindsTheValueInTheEnvironment) {
    struct Case {
        const char* name;
        const char* value;  // null: not set
    };
    const Case cases[] = {
        {"COMSPEC", "C:\\COMMAND.COM"},  {"PATH", "C:\\"},       {"DOS4G", "QUIET"},
        {"BLASTER", "A220 I7 D1 T4"},    {"MOXELCFG", "C:\\MOXEL.CFG"}, {"MOXELCD", "D:"},
        {"moxelcd", "D:"},               {"MOXEL", nullptr},     {"ULTRASND", nullptr},
        {"", nullptr},                   {"MOXELCFG=", nullptr},
    };
    for (const ClibProgram* p : {&clib_game, &clib_player}) {
        open(*p);
        for (const Case& c : cases) {
            put_string(kText, c.name);
            R.EAX = kText;
            u32 v = call_lib(p == &clib_game ? mxls_getenv : play_411c93);
            if (!c.value) {
                EXPECT_EQ(v, 0u) << c.name;
                continue;
            }
            EXPECT_GE(v, 0x1000u) << c.name;
            EXPECT_LT(v, 0x1063u) << c.name;
            EXPECT_EQ(get_string(v), c.value) << c.name;
        }
    }
}

}  // namespace
