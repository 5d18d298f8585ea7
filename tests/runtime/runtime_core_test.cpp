// Register file, memory rule, flags, descriptor table, control transfer,
// interrupts and ports.
#include <filesystem>
#include <functional>

#include "pc/vga/vga.h"
#include "tests/guest_fixture.h"
#include "tests/test_files.h"

using testing::ExitedWithCode;

class RuntimeCore : public GuestTest {};

TEST_F(RuntimeCore, EflagsImage) {
    rt_set_eflags(0xFFFFFFFFu);
    EXPECT_EQ(rt_get_eflags(), 0x0ED7u);
    rt_set_eflags(0);
    EXPECT_EQ(rt_get_eflags(), 0x0002u);
    rt_set_eflags(0x0201);
    EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(R.IF, 1);
    EXPECT_EQ(R.ZF, 0);
}

// The flags an instruction leaves are derived from what it worked on; a copy
// of the register file carries them, and writing one keeps the other four.
TEST_F(RuntimeCore, FlagsSurviveCopiesAndSingleWrites) {
    EXPECT_EQ(rt_get_eflags() & 0x8D5u, 0u);  // a fresh register file: every status flag clear
    sub8(0x80, 1);                        // 7Fh: OF, AF set; SF, ZF clear; PF clear (seven bits)
    RegisterFile saved = R;
    add32(0, 0);                          // ZF, PF set, the rest clear
    EXPECT_EQ(R.ZF, 1);
    EXPECT_EQ(saved.OF, 1);
    EXPECT_EQ(saved.AF, 1);
    EXPECT_EQ(saved.ZF, 0);
    R = saved;
    EXPECT_EQ(rt_get_eflags() & 0x8D4u, 0x810u);
    R.ZF = 1;
    R.PF = 1;
    R.OF = 0;
    EXPECT_EQ(rt_get_eflags() & 0x8D4u, 0x054u);
    EXPECT_TRUE(cc_e());
    EXPECT_FALSE(cc_o());
    EXPECT_EQ(saved.ZF, 0);  // the copy kept its own
}

// A copy of the register file need not copy the bytes between its members
// nor the flags' own bytes, and the same flags may be kept as different
// operands: the tests' comparison looks at the registers alone, and names
// the ones that differ.
TEST_F(RuntimeCore, RegisterFilesCompareByRegistersNotBytes) {
    R.EBX = 0x1234;
    R.ST[2] = 2.5;
    sub8(0x80, 1);  // OF and AF set, kept as the subtraction's operands
    alignas(RegisterFile) unsigned char zeros[sizeof(RegisterFile)] = {}, ones[sizeof(RegisterFile)];
    memset(ones, 0xFF, sizeof ones);
    RegisterFile& a = *new (zeros) RegisterFile(R);
    RegisterFile& b = *new (ones) RegisterFile(R);
    b.OF = 1;  // the same flags, now kept as an image
    ASSERT_NE(memcmp(&a, &b, sizeof a), 0);
    EXPECT_TRUE(same_registers(a, b));

    b.EBX = 0x1235;
    b.ST[2] = -2.5;
    b.ZF = 1;
    ::testing::AssertionResult r = same_registers(a, b);
    ASSERT_FALSE(r);
    const std::string says = r.message();
    for (const char* named : {"EBX: expected 0x1234, got 0x1235", "ST[2]: expected 2.5", "ZF: expected 0x0, got 0x1"})
        EXPECT_NE(says.find(named), std::string::npos) << says;
    EXPECT_EQ(says.find("EAX"), std::string::npos) << says;
}

// INC and DEC keep a carry that is itself still derived from an earlier
// instruction, through any number of them.
TEST_F(RuntimeCore, IncAndDecKeepADerivedCarry) {
    cmp32(1, 2);
    EXPECT_EQ(dec32(1), 0u);
    EXPECT_TRUE(cc_b());
    EXPECT_TRUE(cc_e());
    EXPECT_TRUE(cc_be());
    EXPECT_EQ(inc8(0x7F), 0x80);
    EXPECT_EQ(rt_get_eflags() & 0x8D5u, 0x891u);  // CF kept; OF, SF, AF of the increment
    add16(0xFFFF, 0);
    EXPECT_EQ(dec16(0), 0xFFFF);
    EXPECT_FALSE(cc_b());
    EXPECT_FALSE(cc_be());
}

TEST_F(RuntimeCore, ReadAcrossTheVgaWindowStart) {
    vga_set_mode(0x13);  // chain-4: a byte written in the window reads back
    put_bytes(0x9FFFE, {0x11, 0x22});
    vga_write8(0xA0000, 0x33);
    vga_write8(0xA0001, 0x44);
    M[0xA0000] = 0xEE;  // never reached through addresses in the window
    EXPECT_EQ(rd32(0x9FFFE), 0x44332211u);
    wr16(0xA0000, 0x5566);
    EXPECT_EQ(vga_read8(0xA0000), 0x66);
    EXPECT_EQ(M[0xA0000], 0xEE);
}

TEST_F(RuntimeCore, TopOfMemoryRunsIntoTheSlack) {
    wr32(0x3FFFFFE, 0xAABBCCDD);
    EXPECT_EQ(M[0x3FFFFFE], 0xDD);
    EXPECT_EQ(M[0x4000000], 0xBB);
    EXPECT_EQ(M[0x4000001], 0xAA);
    EXPECT_EQ(rd16(0), 0);
    // An address above 64 MB that reduces into the window lands in M.
    vga_set_mode(0x13);
    vga_write8(0xA0000, 0x5A);
    u8 before = vga_read8(0xA0000);
    wr8(0x4000000 + 0xA0000, 0x77);
    EXPECT_EQ(M[0xA0000], 0x77);
    EXPECT_EQ(vga_read8(0xA0000), before);
}

TEST_F(RuntimeCore, AluFlags) {
    struct Case { u32 r; u8 cf, zf, sf, of; };
    u32 r = add32(0xFFFFFFFF, 1);
    EXPECT_EQ(r, 0u); EXPECT_EQ(R.CF, 1); EXPECT_EQ(R.ZF, 1); EXPECT_EQ(R.OF, 0);
    r = add32(0x7FFFFFFF, 1);
    EXPECT_EQ(R.OF, 1); EXPECT_EQ(R.SF, 1); EXPECT_EQ(R.CF, 0);
    cmp8(1, 2);
    EXPECT_EQ(R.CF, 1); EXPECT_EQ(R.SF, 1); EXPECT_TRUE(cc_l()); EXPECT_TRUE(cc_b());
    cmp32(0x80000000, 1);
    EXPECT_EQ(R.OF, 1); EXPECT_TRUE(cc_l()); EXPECT_FALSE(cc_b());
    R.CF = 1;
    EXPECT_EQ(adc16(0xFFFF, 0), 0); EXPECT_EQ(R.CF, 1);
    R.CF = 1;
    EXPECT_EQ(sbb8(0, 0), 0xFF); EXPECT_EQ(R.CF, 1);
    R.CF = 1;
    inc32(0xFFFFFFFF);
    EXPECT_EQ(R.CF, 1); EXPECT_EQ(R.ZF, 1);
    xor32(3, 3);
    EXPECT_EQ(R.PF, 1); EXPECT_EQ(R.ZF, 1);
    EXPECT_EQ(and8(0x01, 0x01), 1); EXPECT_EQ(R.PF, 0);
    EXPECT_EQ(shl32(0x80000001, 1), 2u); EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(sar8(0x80, 3), 0xF0); EXPECT_EQ(R.CF, 0);
    EXPECT_EQ(shr16(0x0003, 2), 0); EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(rol8(0x81, 1), 0x03); EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(ror32(1, 1), 0x80000000u); EXPECT_EQ(R.CF, 1);
    R.CF = 0;
    EXPECT_EQ(shl32(5, 0), 5u); EXPECT_EQ(R.CF, 0);
    EXPECT_EQ(neg32(0), 0u); EXPECT_EQ(R.CF, 0);
    R.EAX = 0xFFFFFFF9; R.EDX = 0xFFFFFFFF;  // -7
    idiv32(2);
    EXPECT_EQ((i32)R.EAX, -3); EXPECT_EQ((i32)R.EDX, -1);
    R.EAX = 0x1234; set_lo16(R.EAX, 0xBEEF); set_hi8(R.EAX, 0x12);
    EXPECT_EQ(R.EAX, 0x12EFu);
}

TEST_F(RuntimeCore, DivideErrorsAreFatal) {
    EXPECT_EXIT({ R.EAX = 5; R.EDX = 0; div32(0); }, ExitedWithCode(3), "divide error \\(eax=00000005 edx=00000000\\)");
    EXPECT_EXIT({ R.EAX = 0; R.EDX = 2; div32(2); }, ExitedWithCode(3), "divide error");
    EXPECT_EXIT(rt_hlt(), ExitedWithCode(3), "hlt");
    EXPECT_EXIT(rt_unimplemented(0x401234, "aaa "), ExitedWithCode(3), "unimplemented instruction at 401234: aaa ");
}

// The message goes whole to the log, then the register line, and whole to
// standard error, however long the text it is made of (a path of a few
// thousand characters, its reason after it).
TEST_F(RuntimeCore, FatalLogsMessageAndRegisterLine) {
    TempDir dir("fatal");
    ASSERT_FALSE(dir.path.empty());
    const std::string path = dir / "log.txt", folder(5000, 'p');
    const struct {
        std::function<void()> fatal;
        std::string message;
    } cases[] = {
        {[] { rt_fatal("boom %d", 42); }, "boom 42"},
        {[&] { rt_fatal("cannot read %s/%s: %s", folder.c_str(), "MXLS.EXE", "it ended before its 9 bytes"); },
         "cannot read " + folder + "/MXLS.EXE: it ended before its 9 bytes"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(path);
        EXPECT_EXIT(
            {
                host_log_open(path.c_str());
                R.EAX = 1; R.EBX = 2; R.ECX = 3; R.EDX = 4; R.ESI = 5; R.EDI = 6; R.EBP = 7; R.ESP = 8;
                c.fatal();
            },
            ExitedWithCode(3), "moxel64: " + c.message + "\n");
        EXPECT_EQ(read_file(path),
                  c.message + "\n  eax=00000001 ebx=00000002 ecx=00000003 edx=00000004 esi=00000005 edi=00000006 "
                              "ebp=00000007 esp=00000008\n");
    }
}

TEST_F(RuntimeCore, DumpGuestLooksAtTheStackWithinBounds) {
    LogCapture log(1);
    wr32(0x3FFFFF8, 0x401000);
    R.ESP = 0x3FFFFF8;
    rt_dump_guest("at exit");
    R.ESP = 0x3FFFFFC;
    rt_dump_guest("again");
    std::string t = log.text();
    EXPECT_NE(t.find("guest at exit: eax=00000000"), std::string::npos);
    EXPECT_NE(t.find("  stack: 401000\n"), std::string::npos);
    EXPECT_NE(t.find("  stack:\n"), std::string::npos);
}

TEST_F(RuntimeCore, DescriptorTable) {
    EXPECT_EQ(rt_sel_alloc(0x1000, 0xFFFF), 0x207);
    EXPECT_EQ(rt_sel_alloc(0, 0), 0x20F);
    rt_sel_free(0x207);
    EXPECT_EQ(rt_sel_alloc(0, 0), 0x207);
    rt_sel_free(SEL_ENV);
    EXPECT_EQ(rt_sel_valid(SEL_ENV), 1);
    g_ldt[0].base = 0x1234;
    EXPECT_EQ(rt_sel_base(0), 0u);
    EXPECT_EQ(rt_sel_base(7), 0u);

    LogCapture log(2);
    rt_load_seg(3, SEL_PSP);
    EXPECT_EQ(R.DS_base, 0x2000u);
    EXPECT_TRUE(log.contains("DS loaded with selector 0180 of base 00002000"));
    rt_load_seg(2, SEL_PSP);
    EXPECT_EQ(R.SS, SEL_PSP);
    EXPECT_TRUE(log.contains("warning: SS loaded with selector 0180 of base 00002000 (treated as flat)"));

    u16 s = rt_sel_alloc(0x5000, 0xFF);
    rt_load_seg(0, s);
    rt_load_seg(3, s);
    rt_sel_set_base(s, 0x6000);
    EXPECT_EQ(R.ES_base, 0x6000u);
    EXPECT_EQ(R.DS_base, 0x6000u);
}

static int g_hits;
static void fn_a() { g_hits += 1; RET(); }
static void fn_b() { g_hits += 10; RET(); }
static void fn_c() { g_hits += 100; RET(); }

TEST_F(RuntimeCore, IndirectCallsFindFirstAndLastEntries) {
    set_table({{0x401000, fn_a}, {0x402000, fn_b}, {0x403000, fn_c}});
    g_hits = 0;
    u32 esp = R.ESP;
    call_ind(0x1, 0x401000);
    call_ind(0x1, 0x403000);
    EXPECT_EQ(g_hits, 101);
    EXPECT_EQ(R.ESP, esp);
    EXPECT_EXIT(call_ind(0x1, 0x402800), ExitedWithCode(3),
                "TEST.EXE: indirect call/jump to unknown address 00402800");
    EXPECT_EXIT(rt_jump_ind(0x3FFFFFC), ExitedWithCode(3),
                "TEST.EXE: computed jump to unknown address 03fffffc");
    EXPECT_EXIT(rt_jump_ind(0xFFFFFFF0u), ExitedWithCode(3), "computed jump to unknown address fffffff0");
    EXPECT_EXIT({ g_proc = nullptr; rt_call_ind(0x401000); }, ExitedWithCode(3), "indirect call without a process");
    EXPECT_EXIT({ g_proc = nullptr; rt_jump_ind(0x401000); }, ExitedWithCode(3), "indirect jump without a process");
}

TEST_F(RuntimeCore, IndirectCallsFollowTablesChangedAtRunTime) {
    set_table({{0x401000, fn_a}, {0x402000, fn_b}});
    g_hits = 0;
    call_ind(0x1, 0x401000);
    EXPECT_EQ(g_hits, 1);
    // Rewritten in place: same table, same count.
    table_[0].function = fn_c;
    table_[1].address = 0x402040;
    call_ind(0x1, 0x401000);
    call_ind(0x1, 0x402040);
    EXPECT_EQ(g_hits, 111);
    EXPECT_EXIT(call_ind(0x1, 0x402000), ExitedWithCode(3), "unknown address 00402000");
    // Replaced by a table of the same size, then grown.
    set_table({{0x405000, fn_a}, {0x406000, fn_b}});
    EXPECT_EXIT(call_ind(0x1, 0x401000), ExitedWithCode(3), "unknown address 00401000");
    add_function(0x404000, fn_c);
    g_hits = 0;
    call_ind(0x1, 0x404000);
    rt_jump_ind(0x406000);
    R.ESP -= 4;  // the jump's target returned with RET
    EXPECT_EQ(g_hits, 110);
}

static int g_which;
template <int K>
static void fn_k() {
    g_which = K;
    RET();
}

TEST_F(RuntimeCore, IndirectCallsReachEveryEntryOfAGameSizedTable) {
    const GuestFn fns[7] = {fn_k<0>, fn_k<1>, fn_k<2>, fn_k<3>, fn_k<4>, fn_k<5>, fn_k<6>};
    std::vector<FuncEntry> table;
    for (u32 i = 0, a = 0x401000; i < 1100; i++, a += 1 + (i * 37) % 300) table.push_back({a, fns[i % 7]});
    module_.table = table.data();
    module_.count = (u32)table.size();
    for (int pass = 0; pass < 2; pass++)
        for (u32 i = 0; i < 1100; i++) {
            u32 k = (i * 619) % 1100;  // every entry, out of order
            g_which = -1;
            call_ind(0x1, table[k].address);
            ASSERT_EQ(g_which, (int)(k % 7)) << std::hex << table[k].address;
        }
    EXPECT_EQ(find_func(table[500].address), &table[500]);
    EXPECT_EQ(find_func(table[500].address + 1), nullptr);
}

TEST_F(RuntimeCore, MemoryRuleAtEveryBoundary) {
    vga_set_mode(0x13);  // chain-4: adapter bytes read back as written
    for (u32 i = 0; i < 0x20000; i++) vga_write8(VGA_WINDOW_START + i, (u8)(i * 13 + 1));
    const u32 bases[] = {0u, VGA_WINDOW_START, VGA_WINDOW_END, GUEST_MEM_SIZE, GUEST_MEM_SIZE + VGA_WINDOW_START,
                         GUEST_MEM_SIZE + VGA_WINDOW_END, 0u - 8};
    for (u32 base : bases)
        for (u32 x = base - 16; x != base + 16; x++) M[x & GUEST_MEM_MASK] = (u8)(x * 7 + 3);
    for (u32 i = 0; i < 16; i++) M[GUEST_MEM_SIZE + i] = (u8)(0xC0 + i);
    // The rule, byte by byte: a window byte is the adapter's; any other access
    // is one piece at M + (a mod 64 MB), running on into the slack.
    auto model_byte = [](u32 a, u32 n, u32 i) -> u8* {
        static u8 vga_byte;
        if (rt_touches_vga(a, n)) {
            u32 b = a + i;
            if (b >= VGA_WINDOW_START && b < VGA_WINDOW_END) return &(vga_byte = vga_read8(b));
            return &M[b & GUEST_MEM_MASK];
        }
        return &M[(a & GUEST_MEM_MASK) + i];
    };
    for (u32 base : bases)
        for (u32 a = base - 9; a != base + 9; a++)
            for (u32 n : {1u, 2u, 4u, 8u}) {
                u64 want = 0;
                for (u32 i = 0; i < n; i++) want |= (u64)*model_byte(a, n, i) << (8 * i);
                u64 got = n == 1 ? rd8(a) : n == 2 ? rd16(a) : n == 4 ? rd32(a) : rd64(a);
                ASSERT_EQ(got, want) << std::hex << "read " << n << " at " << a;
                u64 v = 0x8877665544332211ull ^ a;
                if (n == 1) wr8(a, (u8)v);
                else if (n == 2) wr16(a, (u16)v);
                else if (n == 4) wr32(a, (u32)v);
                else wr64(a, v);
                for (u32 i = 0; i < n; i++) {
                    u32 b = a + i;
                    if (rt_touches_vga(a, n) && b >= 0xB0000 && b < VGA_WINDOW_END) continue;  // not mapped in 13h
                    ASSERT_EQ(*model_byte(a, n, i), (u8)(v >> (8 * i))) << std::hex << "write " << n << " at " << a;
                }
            }
}

static int g_handler_calls;
static u32 g_handler_eflags;
static void handler_counts() {
    g_handler_calls++;
    g_handler_eflags = rd32(R.ESP + 8);
    IRET();
}
static void handler_sets_carry() {  // returns a result in CF by changing its frame
    wr32(R.ESP + 8, rd32(R.ESP + 8) | 1);
    IRET();
}

TEST_F(RuntimeCore, InterruptStubs) {
    LogCapture log(1);
    set_table({{0x401000, handler_counts}});
    // CD 7A C3: no host service, vector unset.
    put_bytes(0x410000, {0xCD, 0x7A, 0xC3});
    push32(0x1234);  // the return address of the stub's RET
    u32 esp = R.ESP;
    R.EAX = 0xCAFE;
    R.CF = 0;
    rt_jump_ind(0x410000);
    EXPECT_EQ(R.ESP, esp + 4);
    EXPECT_EQ(R.CF, 1);
    EXPECT_TRUE(log.contains("unhandled software interrupt 7a (eax=0000cafe)"));

    // CD 21 C3 reaches the DOS service (whatever it answers) and pops the RET.
    put_bytes(0x410010, {0xCD, 0x21, 0xC3});
    push32(0x1234);
    esp = R.ESP;
    R.EAX = 0x3000;
    rt_jump_ind(0x410010);
    EXPECT_EQ(R.ESP, esp + 4);

    // CC 90 C3 with vector 3 set calls the guest handler with a frame.
    put_bytes(0x410020, {0xCC, 0x90, 0xC3});
    g_handler_calls = 0;
    push32(0x1234);
    esp = R.ESP;
    rt_jump_ind(0x410020);
    EXPECT_TRUE(log.contains("unhandled software interrupt 03"));
    rt_set_pm_vector(3, 0x401000);
    push32(0x1234);
    rt_jump_ind(0x410020);
    EXPECT_EQ(g_handler_calls, 1);
    EXPECT_EQ(R.ESP, esp + 4);
}

TEST_F(RuntimeCore, SoftwareInterruptOrderAndHandlerFrame) {
    LogCapture log(1);
    set_table({{0x401000, handler_counts}, {0x401100, handler_sets_carry}});
    rt_set_pm_vector(0x21, 0x401000);
    g_handler_calls = 0;
    rt_int(0x21);  // the host service comes first
    EXPECT_EQ(g_handler_calls, 0);
    EXPECT_EQ(rt_pm_vector_get(0x21), 0x401000u);
    EXPECT_EQ(rt_pm_vector_get(0x1C), 0xFFFFFE1Cu);
    rt_set_pm_vector(0x1C, 0xFFFFFE1C);
    EXPECT_EQ(rt_pm_vector(0x1C), 0u);

    rt_set_pm_vector(0x60, 0x401000);
    rt_set_eflags(0x0240);  // IF and ZF
    u32 esp = R.ESP;
    rt_int(0x60);
    EXPECT_EQ(g_handler_calls, 1);
    EXPECT_EQ(g_handler_eflags, 0x0242u);  // IF and ZF in the pushed image
    EXPECT_EQ(R.IF, 1);                    // restored by IRETD
    EXPECT_EQ(R.ESP, esp);
    rt_set_pm_vector(0x61, 0x401100);
    R.CF = 0;
    rt_int(0x61);
    EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(g_int_depth, 0);
}

static bool g_after_chain_ran;
static void timer_chains_with_retf() {
    // The run-time library's chain routine: restore the stack to the frame
    // and RETF to the previous handler, here the default handler of vector 8.
    push32(R.CS);
    push32(0xFFFFFE08);
    rt_retf(0);
    g_after_chain_ran = true;
    IRET();
}
static void handler_far_calls_default() {
    push32(rt_get_eflags());
    call_far(0x401234, 0xFFFFFE08);
    g_after_chain_ran = true;
    IRET();
}

TEST_F(RuntimeCore, ChainToDefaultHandler) {
    set_table({{0x401000, timer_chains_with_retf}, {0x401100, handler_far_calls_default}});
    u32 esp = R.ESP;
    g_after_chain_ran = false;
    rt_call_guest_interrupt(0x401000);
    EXPECT_FALSE(g_after_chain_ran);
    EXPECT_EQ(R.ESP, esp);
    EXPECT_EQ(g_int_depth, 0);

    rt_call_guest_interrupt(0x401100);
    EXPECT_TRUE(g_after_chain_ran);
    EXPECT_EQ(R.ESP, esp);

    EXPECT_EXIT({ push32(SEL_CODE); push32(0xFFFFFE08); rt_retf(0); }, ExitedWithCode(3),
                "chain to the default handler of int 08 outside an interrupt");
}

static int g_nest_target;
static void nesting_handler() {
    if (g_int_depth < g_nest_target) rt_call_guest_interrupt(0x401000);
    IRET();
}

TEST_F(RuntimeCore, InterruptNestingLimit) {
    set_table({{0x401000, nesting_handler}});
    g_nest_target = 32;
    rt_call_guest_interrupt(0x401000);
    EXPECT_EQ(g_int_depth, 0);
    EXPECT_EXIT({ g_nest_target = 33; rt_call_guest_interrupt(0x401000); }, ExitedWithCode(3),
                "interrupts nested too deeply");
}

static void exits_inside_handler() { rt_exit_process(5); }

TEST_F(RuntimeCore, ProcessExitUnwindsInterruptDepth) {
    set_table({{0x401000, exits_inside_handler}});
    try {
        rt_call_guest_interrupt(0x401000);
        FAIL();
    } catch (const RtProcessExit& e) {
        EXPECT_EQ(e.code, 5);
    }
    EXPECT_EQ(rt_exit_code, 5);
    EXPECT_EQ(g_int_depth, 0);
}

TEST_F(RuntimeCore, CallFarToDefaultRunsServiceAndDropsFrame) {
    u32 esp = R.ESP;
    push32(rt_get_eflags());
    call_far(0x401234, 0xFFFFFE21);
    EXPECT_EQ(R.ESP, esp);
}

TEST_F(RuntimeCore, PortsAndInterruptController) {
    LogCapture log(2);
    EXPECT_EQ(rt_in8(0x201), 0xFF);
    EXPECT_FALSE(log.contains("in8 0201"));
    EXPECT_EQ(rt_in8(0x2F8), 0xFF);
    EXPECT_TRUE(log.contains("in8 02f8"));
    rt_out8(0x2F8, 0x12);
    EXPECT_TRUE(log.contains("out8 02f8 12"));
    EXPECT_EQ(rt_in8(0x61), 0x20);

    g_pic_isr[0] = 0x80;
    rt_out8(0x20, 0x0B);
    EXPECT_EQ(rt_in8(0x20), 0x80);
    rt_out8(0x20, 0x0A);
    EXPECT_EQ(rt_in8(0x20), pic_irr(0));
    rt_out8(0x20, 0x67);
    EXPECT_EQ(g_pic_isr[0], 0);
    rt_out8(0x21, 0xFF);
    EXPECT_EQ(rt_in8(0x21), 0xFF);
    rt_out8(0x21, 0x00);
    g_pic_read_isr[0] = 0;
}

// A device added from its own file: its ports answer through the table, in
// both widths, and its request line shows in the controller's request
// register.  The test device stays registered for the rest of the run, on
// ports and a line nobody else uses, and is silent unless a test wakes it.
namespace test_device {
u8 latch[4];
std::vector<u16> reads;
bool requesting;
u8 in(u16 port) {
    reads.push_back(port);
    return latch[port & 3];
}
void out(u16 port, u8 v) { latch[port & 3] = v; }
u8 other_in(u16) { return 0x5A; }
[[maybe_unused]] const bool registered = rt_ports_register(0x2E0, 0x2E3, in, out) &&
                                         rt_ports_register(0x2E3, 0x2E3, other_in, nullptr) &&
                                         rt_irq_source_register([]() -> u32 { return requesting ? 1u << 13 : 0; });
}  // namespace test_device

TEST_F(RuntimeCore, DevicesAnswerTheirRegisteredPorts) {
    LogCapture log(2);
    test_device::reads.clear();
    rt_out16(0x2E0, 0xBEEF);
    EXPECT_EQ(rt_in8(0x2E0), 0xEF);
    EXPECT_EQ(rt_in16(0x2E0), 0xBEEF);
    // A later registration of only the read side keeps the earlier writer.
    rt_out8(0x2E3, 0x11);
    EXPECT_EQ(test_device::latch[3], 0x11);
    EXPECT_EQ(rt_in8(0x2E3), 0x5A);
    EXPECT_EQ(test_device::reads, (std::vector<u16>{0x2E0, 0x2E0, 0x2E1}));
    EXPECT_EQ(rt_in8(0x2E4), 0xFF);
    EXPECT_TRUE(log.contains("in8 02e4"));
    EXPECT_FALSE(log.contains("02e0"));

    EXPECT_EQ(pic_irr(1) & 0x20, 0);
    test_device::requesting = true;
    EXPECT_EQ(pic_irr(1) & 0x20, 0x20);
    EXPECT_EQ(rt_in8(0xA0), pic_irr(1));
    test_device::requesting = false;
}
