// The calling contract of every library function; strings, memory, the heap
// and the x87 helpers.
#include <cmath>
#include <random>

#include "game/00-clib/mxls_clib.h"
#include "game/addresses.h"
#include "player/00-clib/play_clib.h"
#include "pc/vga/vga.h"
#include "tests/runtime/clib/clib_fixture.h"

#include "mxls_funcs.h"
#include "play_funcs.h"

namespace {

// Calls library functions the way guest code does: a test puts strings and blocks at the fixed
// addresses below, loads argument registers or pushes stack arguments, enters the function through
// call_lib or call_guest, and then looks at the result, guest memory and the register file. One
// table-driven test covers what a call must preserve; the others cover results, memory bounds, the
// x87 stack and the heap. All of them share the global guest state, so open() has to select the
// program before its functions are called, and argument registers are loaded again ahead of each
// call because EAX also carries the result.
constexpr u32 kA = 0x50000, kB = 0x51000, kBlock = 0x52000, kSegs = 0x53000;

// Adds nothing to the fixture and opens no program by itself, so every test here has to call
// open() first, with clib_player for the play_ functions.
class ClibString : public ClibTest {};

// Every function, called with valid arguments: ESP rises by 4 (the RET; pow
// also removes its 16 argument bytes), EBX, ECX, EDX, ESI, EDI, EBP and the
// segment registers come back unchanged (EDX not for _dos_getvect), DF is 0,
// IF is as it was, and the x87 stack only grows for atof and pow.
TEST_F(ClibString, EveryFunctionKeepsTheCallingContract) {
    // The setup pointers hold captureless lambdas, which is why they work only on global guest
    // state and constants.
    struct Case {
        const char* name;
        GuestFn fn;
        void (*setup)();
        // Has to match the function: the loop opens this program just before the call.
        const ClibProgram* program;
        u32 extra = 0;     // argument bytes the callee removes
        // Net change seen from after setup. __CHP replaces the operand that its setup pushed, so
        // it counts 0; atof and pow leave one new value and count 1.
        int pushes = 0;    // x87 registers pushed
        bool sets_edx = false;
    };
    // Static, so that the captureless setup lambdas below can use it.
    static constexpr u32 kFile = 0x54000;
    // Stack arguments are pushed last to first: the open row pushes 512 and then the name. The
    // stream 0x1234 is not an open one, so rows using it check that the failure path keeps the
    // contract as well.
    const Case cases[] = {
        {"sprintf", mxls_43a29d, [] { push32(kA); push32(kB); }, &clib_game},
        {"printf", mxls_43a2e3, [] { push32(kA); }, &clib_game},
        {"strcmp", mxls_43a340, [] { R.EAX = kA; R.EDX = kB; }, &clib_game},
        {"__CHP", mxls_43a3e2, [] { fpush(2.5); }, &clib_game},
        {"__GETDS", mxls_43a830, [] {}, &clib_game},
        {"_dos_getvect", mxls_43a85f, [] { R.EAX = 8; }, &clib_game, 0, 0, true},
        {"_dos_setvect", mxls_43a893, [] { R.EAX = 0x60; R.EBX = 0x401000; R.ECX = SEL_CODE; }, &clib_game},
        {"__STOSB", mxls_43a8c0, [] { R.EAX = kBlock; R.EDX = 0; R.ECX = 16; }, &clib_game},
        {"fopen", mxls_43aafa, [] { R.EAX = kFile; R.EDX = kA; }, &clib_game},
        {"fseek", mxls_43abd2, [] { R.EAX = 0x1234; }, &clib_game},
        {"ftell", mxls_43acce, [] { R.EAX = 0x1234; }, &clib_game},
        {"fclose", mxls_43acfe, [] { R.EAX = 0x1234; }, &clib_game},
        {"fread", mxls_43ae40, [] { R.EAX = kBlock; R.EDX = 1; R.EBX = 1; R.ECX = 0x1234; }, &clib_game},
        {"stricmp", mxls_43b00a, [] { R.EAX = kA; R.EDX = kB; }, &clib_game},
        {"fwrite", mxls_43b043, [] { R.EAX = kBlock; R.EDX = 1; R.EBX = 1; R.ECX = 0x1234; }, &clib_game},
        {"int386", mxls_43b22a, [] { R.EAX = 0x21; R.EDX = kBlock; R.EBX = kBlock; wr32(kBlock, 0x3000); },
         &clib_game},
        {"_dos_findfirst", mxls_43b246, [] { R.EAX = kA; R.EDX = 0; R.EBX = kBlock; }, &clib_game},
        {"_dos_findnext", mxls_43b263, [] { R.EAX = kBlock; }, &clib_game},
        {"_dos_findclose", mxls_43b27f, [] { R.EAX = kBlock; }, &clib_game},
        {"getenv", mxls_getenv, [] { R.EAX = kA; }, &clib_game},
        {"strupr", mxls_strupr, [] { R.EAX = kA; }, &clib_game},
        {"malloc", mxls_malloc, [] { R.EAX = 100; }, &clib_game},
        {"free", mxls_free, [] { R.EAX = 0; }, &clib_game},
        {"memset", mxls_memset, [] { R.EAX = kBlock; R.EDX = 0; R.EBX = 50; }, &clib_game},
        {"delay", mxls_delay, [] { R.EAX = 1; }, &clib_game},
        {"int386x", mxls_int386x,
         [] { R.EAX = 0x21; R.EDX = kBlock; R.EBX = kBlock; R.ECX = kSegs; wr32(kBlock, 0x3000); }, &clib_game},
        {"spawnl", mxls_spawnl, [] { push32(0); push32(kA); push32(kA); push32(0); }, &clib_game},
        {"_harderr", mxls_harderr, [] { R.EAX = 0x40609B; R.EDX = SEL_CODE; }, &clib_game},
        {"time", mxls_time, [] { R.EAX = 0; }, &clib_game},
        {"strtol", mxls_strtol, [] { R.EAX = kA; R.EDX = 0; R.EBX = 10; }, &clib_game},
        {"strstr", mxls_strstr, [] { R.EAX = kA; R.EDX = kB; }, &clib_game},
        {"kbhit", mxls_kbhit, [] {}, &clib_game},
        {"getch", mxls_getch, [] {}, &clib_game},
        {"fflush", mxls_fflush, [] { R.EAX = 0; }, &clib_game},
        {"intr", mxls_intr, [] { R.EAX = 0x21; R.EDX = kBlock; wr32(kBlock, 0x3000); }, &clib_game},
        {"segread", mxls_segread, [] { R.EAX = kBlock; }, &clib_game},
        {"_dos_gettime", mxls_dos_gettime, [] { R.EAX = kBlock; }, &clib_game},
        {"printf", play_411c71, [] { push32(kA); }, &clib_player},
        {"getenv", play_411c93, [] { R.EAX = kA; }, &clib_player},
        {"pow", play_4125de, [] { push32(0); push32(0x40000000); push32(0); push32(0x40000000); }, &clib_player,
         16, 1},
        {"__CHP", play_4125ee, [] { fpush(-2.5); }, &clib_player},
        {"open", play_4129d2, [] { push32(512); push32(kA); }, &clib_player},
        {"read", play_412c20, [] { R.EAX = 9; R.EDX = kBlock; R.EBX = 4; }, &clib_player},
        {"strncmp", play_412d33, [] { R.EAX = kA; R.EDX = kB; R.EBX = 4; }, &clib_player},
        {"close", play_412d5c, [] { R.EAX = 9; }, &clib_player},
        {"tell", play_412d61, [] { R.EAX = 9; }, &clib_player},
        {"lseek", play_412d72, [] { R.EAX = 9; R.EDX = 0; R.EBX = 0; }, &clib_player},
        {"sprintf", play_412dc6, [] { push32(kA); push32(kB); }, &clib_player},
        {"int386x", play_412df6,
         [] { R.EAX = 0x21; R.EDX = kBlock; R.EBX = kBlock; R.ECX = kSegs; wr32(kBlock, 0x3000); }, &clib_player},
        {"memset", play_412e10, [] { R.EAX = kBlock; R.EDX = 0x80; R.EBX = 50; }, &clib_player},
        {"int386", play_412e28, [] { R.EAX = 0x21; R.EDX = kBlock; R.EBX = kBlock; wr32(kBlock, 0x3000); },
         &clib_player},
        {"fread", play_413281, [] { R.EAX = kBlock; R.EDX = 1; R.EBX = 1; R.ECX = 0x1234; }, &clib_player},
        {"fflush", play_41344b, [] { R.EAX = 0; }, &clib_player},
        {"sscanf", play_4134af, [] { push32(kBlock); push32(kB); push32(kA); }, &clib_player},
        {"ftell", play_4134d0, [] { R.EAX = 0x1234; }, &clib_player},
        {"fseek", play_413542, [] { R.EAX = 0x1234; }, &clib_player},
        {"strcmp", play_strcmp, [] { R.EAX = kA; R.EDX = kB; }, &clib_player},
        {"atoi", play_atoi, [] { R.EAX = kA; }, &clib_player},
        {"atof", play_atof, [] { R.EAX = kA; }, &clib_player, 0, 1},
        {"malloc", play_malloc, [] { R.EAX = 10; }, &clib_player},
        {"fopen", play_fopen, [] { R.EAX = kFile; R.EDX = kA; }, &clib_player},
        {"fclose", play_fclose, [] { R.EAX = 0x1234; }, &clib_player},
        {"fgetc", play_fgetc, [] { R.EAX = 0x1234; }, &clib_player},
        {"stat", play_stat, [] { R.EAX = kFile; R.EDX = kBlock; }, &clib_player},
        {"kbhit", play_kbhit, [] {}, &clib_player},
        {"getch", play_getch, [] {}, &clib_player},
    };
    // One string has several uses: it is the mode for fopen and also the text or name that many
    // other rows pass in.
    put_string(kA, "rb");
    put_string(kB, "%d");
    put_string(kFile, "F.DAT");
    add_file("F.DAT", "abc");
    // __GETDS loads DS from this word. It must hold the selector that the loop puts in DS, or the
    // check that DS is unchanged would fail for that row.
    wr16(mxls::getds_selector, SEL_DATA);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.program->name) + " " + c.name);
        open(*c.program);
        kbd_init();
        // A key is made ready for every row, so that getch has something to return.
        press(0x25);  // k, for getch
        R.DS = SEL_DATA;
        R.ES = SEL_DATA;
        R.ES_base = 0;
        R.FS = SEL_FLAT;
        R.GS = 0;
        // Each register gets its own pattern, so a lost value shows, and so do two registers
        // restored in the wrong order. Setup then overwrites the ones that carry arguments.
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.EDX = 0xD0D0D0D0;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBEBEBEBE;
        c.setup();
        // Taken after setup, so argument registers must survive too and ESP already counts the
        // pushed arguments. A function that leaves its arguments to the caller returns to this
        // ESP; pow ends 16 above it.
        RegisterFile before = R;
        // Set to the opposite of what is expected, after the snapshot: DF can only be 0 later if
        // the call cleared it. IF is 0 on entry and must still be 0.
        R.DF = 1;
        R.IF = 0;
        call_guest(c.fn);
        EXPECT_EQ(R.ESP, before.ESP + c.extra);
        EXPECT_EQ(R.EBX, before.EBX);
        EXPECT_EQ(R.ECX, before.ECX);
        if (!c.sets_edx) {
            EXPECT_EQ(R.EDX, before.EDX);
        }
        EXPECT_EQ(R.ESI, before.ESI);
        EXPECT_EQ(R.EDI, before.EDI);
        EXPECT_EQ(R.EBP, before.EBP);
        EXPECT_EQ(R.DS, before.DS);
        EXPECT_EQ(R.ES, before.ES);
        EXPECT_EQ(R.ES_base, before.ES_base);
        EXPECT_EQ(R.FS, before.FS);
        EXPECT_EQ(R.GS, before.GS);
        EXPECT_EQ(R.DF, 0);
        EXPECT_EQ(R.IF, 0);
        // TOP counts down modulo 8 with each push: from 0, one push gives (0 - 1) & 7 = 7.
        EXPECT_EQ(R.TOP, (before.TOP - (u32)c.pushes) & 7);
        EXPECT_EQ(R.FCW, before.FCW);
        // Drops arguments the callee left on the stack and values left in the x87 registers, so
        // that rows do not affect each other.
        R.ESP = kStackTop;
        rt_fninit();
    }
}

TEST_F(ClibString, RegistersKeptBySpecialFunctions) {
    open();
    // __STOSB and __GETDS keep EAX too; __GETDS loads DS from the word.
    wr16(mxls::getds_selector, SEL_DATA);
    R.DS = 0;
    // A wrong base on purpose: loading the selector has to refresh the cached base as well, which
    // the last check sees as 0.
    R.DS_base = 0x1234;
    R.EAX = kBlock;
    R.EDX = 0x4141;
    // Three bytes of fill; the fourth byte checked below must stay 0, so the count is exact.
    R.ECX = 3;
    call_guest(mxls_43a8c0);
    EXPECT_EQ(R.EAX, kBlock);
    EXPECT_EQ(get_bytes(kBlock, 4), (std::vector<u8>{0x41, 0x41, 0x41, 0}));
    R.EAX = 0x12345678;
    call_guest(mxls_43a830);
    EXPECT_EQ(R.EAX, 0x12345678u);
    EXPECT_EQ(R.DS, SEL_DATA);
    EXPECT_EQ(R.DS_base, 0u);
}

TEST_F(ClibString, Comparisons) {
    open(clib_player);
    struct Case {
        const char* a;
        const char* b;
        // Only the sign is compared, so a function may return any magnitude.
        int cmp, icmp, ncmp4;  // signs
    };
    // E9h against "e" (65h) must be positive: bytes compare as unsigned, 233 against 101. As
    // signed bytes, E9h would be -23 and the sign would turn round. The RIFF pair differs only in
    // its fifth byte, so the comparison limited to 4 gives 0.
    const Case cases[] = {
        {"abc", "abc", 0, 0, 0},       {"abc", "abd", -1, -1, -1}, {"ABC", "abc", -1, 0, -1},
        {"RIFFx", "RIFFy", -1, -1, 0}, {"ab", "abc", -1, -1, -1},  {"\xE9", "e", 1, 1, 1},
        {"", "", 0, 0, 0},
    };
    auto sign = [](u32 v) { return (i32)v < 0 ? -1 : v ? 1 : 0; };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        put_string(kA, c.a);
        put_string(kB, c.b);
        R.EAX = kA;
        R.EDX = kB;
        EXPECT_EQ(sign(call_lib(play_strcmp)), c.cmp);
        R.EAX = kA;
        R.EDX = kB;
        R.EBX = 4;
        EXPECT_EQ(sign(call_lib(play_412d33)), c.ncmp4);
    }
    // The comparison that ignores case is the game's function, so the same pairs run again under
    // the game's state.
    open();
    for (const Case& c : cases) {
        put_string(kA, c.a);
        put_string(kB, c.b);
        R.EAX = kA;
        R.EDX = kB;
        EXPECT_EQ(sign(call_lib(mxls_43b00a)), c.icmp) << c.a;
    }
    // A magic buffer of four bytes with a 0 inside never matches four letters.
    put_bytes(kA, {'M', 0, 'L', 'S', 0});
    // Ignoring case, M equals m; then the 0 ends the first string while the second still has x.
    put_string(kB, "mxls");
    R.EAX = kA;
    R.EDX = kB;
    EXPECT_NE(call_lib(mxls_43b00a), 0u);
    // Strings that reach the end of guest memory end there.
    put_bytes(GUEST_MEM_SIZE - 2, {'h', 'i'});
    put_string(kB, "hi");
    R.EAX = GUEST_MEM_SIZE - 2;
    R.EDX = kB;
    EXPECT_EQ(call_lib(mxls_43a340), 0u);
}

TEST_F(ClibString, SearchUpperCaseAndFill) {
    open();
    put_string(kA, "PORT=2F8 IRQ=3 IRQ=4");
    put_string(kB, "IRQ=");
    R.EAX = kA;
    R.EDX = kB;
    // "PORT=2F8 " is 9 characters long, so the first match is at offset 9; the second IRQ= at 15
    // must not be the one returned.
    EXPECT_EQ(call_lib(mxls_strstr), kA + 9);
    put_string(kB, "DMA");
    R.EAX = kA;
    R.EDX = kB;
    EXPECT_EQ(call_lib(mxls_strstr), 0u);
    put_string(kB, "");
    R.EAX = kA;
    R.EDX = kB;
    EXPECT_EQ(call_lib(mxls_strstr), kA);
    put_string(kA, "a220 i7 d1 \xe9z");
    R.EAX = kA;
    EXPECT_EQ(call_lib(mxls_strupr), kA);
    // E9h stays as it is while the z after it changes: only ASCII letters are converted.
    EXPECT_EQ(get_string(kA), "A220 I7 D1 \xe9Z");
    vga_set_mode(0x13);  // chain-4: bytes written in the window read back
    // memset across the start of the VGA window: the window's bytes go to
    // the adapter; the count is exact.
    put_bytes(0x9FFFC, std::vector<u8>(12, 0x11));
    // Four bytes from 9FFFEh are two in ordinary memory and two in the window, A0000h and A0001h.
    // Only the low byte of 180h is stored, 80h. The 11h bytes on both sides show a fill that
    // starts early or runs on.
    R.EAX = 0x9FFFE;
    R.EDX = 0x180;
    R.EBX = 4;
    EXPECT_EQ(call_lib(mxls_memset), 0x9FFFEu);
    EXPECT_EQ(get_bytes(0x9FFFC, 2), (std::vector<u8>{0x11, 0x11}));
    EXPECT_EQ(rd8(0x9FFFE), 0x80);
    EXPECT_EQ(vga_read8(0xA0001), 0x80);
    EXPECT_EQ(vga_read8(0xA0002), 0x11);
    // A fill that would run past the end of guest memory stops there.
    M[GUEST_MEM_SIZE] = 0x77;
    R.EAX = GUEST_MEM_SIZE - 2;
    R.EDX = 0;
    R.EBX = 0x100;
    // A marker against wrapping: an address cut to the memory size would continue the fill at 0.
    // The byte just past the end is the marker against overrunning.
    M[0] = 0x55;
    put_bytes(GUEST_MEM_SIZE - 2, {1, 1});
    call_lib(mxls_memset);
    EXPECT_EQ(rd16(GUEST_MEM_SIZE - 2), 0);
    EXPECT_EQ(M[GUEST_MEM_SIZE], 0x77);
    EXPECT_EQ(M[0], 0x55);
}

TEST_F(ClibString, PowAndChop) {
    open(clib_player);
    struct Case {
        double x, y, want;
    };
    const Case cases[] = {{0.0, 0.6000000238418579, 0.0}, {2.0, 10.0, 1024.0}, {0.5, 1.0, 0.5}, {9.0, 0.5, 3.0}};
    for (const Case& c : cases) {
        auto [xl, xh] = dbl(c.x);
        auto [yl, yh] = dbl(c.y);
        // Taken before the arguments are pushed, so it is equal again only if the callee removes
        // all 16 bytes.
        u32 esp = R.ESP;
        push_args({xl, xh, yl, yh});
        call_guest(play_4125de);
        EXPECT_EQ(R.ESP, esp);  // RET 16
        EXPECT_EQ(fpop(), c.want);
    }
    // Values where cutting toward zero differs from rounding: to nearest, 2.7 would become 3, -2.7
    // would become -3 and 0.999 would become 1.
    const double chops[][2] = {{2.7, 2.0}, {-2.7, -2.0}, {0.999, 0.0}, {-1e10 - 0.5, -1e10}};
    R.FCW = 0x037F;  // rounding to nearest
    for (auto [in, out] : chops) {
        fpush(in);
        call_guest(play_4125ee);
        EXPECT_EQ(fpop(), out);
        // Cutting must not leave another rounding mode behind, as later x87 code would then round
        // differently.
        EXPECT_EQ(R.FCW, 0x037F);
    }
    // A NaN never equals itself, so it cannot be a row of the table above.
    fpush(NAN);
    call_guest(play_4125ee);
    EXPECT_TRUE(std::isnan(fpop()));
}

// ---------------------------------------------------------------------------

TEST_F(ClibString, MallocNeverOverlapsALiveBlock) {
    ClibState& st = open();
    // The fixed seed repeats the same sequence on every run, so a failure can be reproduced.
    std::mt19937 rng(7);
    std::map<u32, u32> live;  // start -> size asked
    for (int i = 0; i < 3000; i++) {
        // About two steps in three allocate, so live blocks build up while frees at random places
        // leave holes between them. Most sizes are under 200 bytes, the rest under 40000.
        if (live.empty() || rng() % 3) {
            u32 size = rng() % 3 ? rng() % 200 : rng() % 40000;
            R.EAX = size;
            u32 b = call_lib(mxls_malloc);
            // A full arena is an allowed outcome; later steps may free room again.
            if (!b) continue;
            EXPECT_EQ(b % 16, 0u);
            EXPECT_GE(b, kHeap);
            EXPECT_LE((u64)b + size, (u64)kHeap + kHeapSize);
            // The map is ordered by address, so checking the nearest block on each side is enough
            // to rule out an overlap with any live one. A size of 0 counts as 1 byte, so that two
            // empty blocks may not share an address.
            auto next = live.lower_bound(b);
            if (next != live.end()) {
                EXPECT_LE((u64)b + std::max(size, 1u), next->first);
            }
            if (next != live.begin()) {
                auto prev = std::prev(next);
                EXPECT_LE((u64)prev->first + std::max(prev->second, 1u), b);
            }
            live[b] = size;
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            R.EAX = it->first;
            call_lib(mxls_free);
            live.erase(it);
        }
    }
    for (auto& [b, size] : live) {
        R.EAX = b;
        call_lib(mxls_free);
    }
    // Everything merged back into one free block.
    ASSERT_EQ(st.heap.free_blocks.size(), 1u);
    // The full arena size must be back, so nothing is lost to alignment or bookkeeping after all
    // the frees.
    EXPECT_EQ(st.heap.free_blocks.begin()->second, kHeapSize);
}

TEST_F(ClibString, MallocLimitsAndBadFrees) {
    ClibState& st = open();
    // An arena of 3 MB holds the four bank slots of C0000h, and no more.
    clib_heap_reset(st.heap, kHeap, 0x300000);
    // 4 times C0000h is exactly 300000h, so the slots fit only if the heap takes no space inside
    // the arena for its own records.
    u32 got[4];
    for (u32& g : got) {
        R.EAX = 0xC0000;
        g = call_lib(mxls_malloc);
    }
    EXPECT_NE(got[0], 0u);
    EXPECT_NE(got[3], 0u);
    R.EAX = 0xC0000;
    EXPECT_EQ(call_lib(mxls_malloc), 0u);
    // Rounded up to a multiple of 16 in 32 bits, this size would wrap to 0; the request has to
    // fail, not return a tiny block.
    R.EAX = 0xFFFFFFFF;
    EXPECT_EQ(call_lib(mxls_malloc), 0u);
    // free(0), a double free and a pointer into a block change nothing.
    LogCapture log;
    size_t used = st.heap.used_blocks.size();
    for (u32 p : {0u, got[1] + 16, 0x1234u}) {
        R.EAX = p;
        call_lib(mxls_free);
    }
    EXPECT_EQ(st.heap.used_blocks.size(), used);
    // The first free is valid and lowers the count by one; the second, of the same address, must
    // leave it there.
    R.EAX = got[1];
    call_lib(mxls_free);
    R.EAX = got[1];
    call_lib(mxls_free);
    EXPECT_EQ(st.heap.used_blocks.size(), used - 1);
    EXPECT_TRUE(log.contains("no allocated block"));
    // The freed slot is found again.
    R.EAX = 0xC0000;
    // The arena is otherwise full, so the freed slot is the only place this request fits.
    EXPECT_EQ(call_lib(mxls_malloc), got[1]);
    // malloc(0) gives a block of its own.
    R.EAX = got[2];
    // Makes room first, since the arena is full again. Both empty blocks stay live, so their
    // addresses must differ.
    call_lib(mxls_free);
    R.EAX = 0;
    u32 z1 = call_lib(mxls_malloc);
    R.EAX = 0;
    u32 z2 = call_lib(mxls_malloc);
    EXPECT_NE(z1, 0u);
    EXPECT_NE(z2, 0u);
    EXPECT_NE(z1, z2);
}

}  // namespace
