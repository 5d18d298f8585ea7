// Register file, memory rule, flags, descriptor table, control transfer,
// interrupts and ports.
#include "pc/vga/vga.h"
#include "tests/guest_fixture.h"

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

TEST_F(RuntimeCore, FatalLogsMessageAndRegisterLine) {
    char path[] = "/tmp/moxel-fatal-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    EXPECT_EXIT(
        {
            host_log_open(path);
            R.EAX = 1; R.EBX = 2; R.ECX = 3; R.EDX = 4; R.ESI = 5; R.EDI = 6; R.EBP = 7; R.ESP = 8;
            rt_fatal("boom %d", 42);
        },
        ExitedWithCode(3), "boom 42");
    FILE* f = fopen(path, "r");
    ASSERT_NE(f, nullptr);
    char buf[512] = {0};
    fread(buf, 1, sizeof buf - 1, f);
    fclose(f);
    unlink(path);
    EXPECT_STREQ(buf,
                 "boom 42\n  eax=00000001 ebx=00000002 ecx=00000003 edx=00000004 esi=00000005 edi=00000006 "
                 "ebp=00000007 esp=00000008\n");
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
    dpmi_set_pm_vector(3, 0x401000);
    push32(0x1234);
    rt_jump_ind(0x410020);
    EXPECT_EQ(g_handler_calls, 1);
    EXPECT_EQ(R.ESP, esp + 4);
}

TEST_F(RuntimeCore, SoftwareInterruptOrderAndHandlerFrame) {
    LogCapture log(1);
    set_table({{0x401000, handler_counts}, {0x401100, handler_sets_carry}});
    dpmi_set_pm_vector(0x21, 0x401000);
    g_handler_calls = 0;
    rt_int(0x21);  // the host service comes first
    EXPECT_EQ(g_handler_calls, 0);
    EXPECT_EQ(dpmi_pm_vector_get(0x21), 0x401000u);
    EXPECT_EQ(dpmi_pm_vector_get(0x1C), 0xFFFFFE1Cu);
    dpmi_set_pm_vector(0x1C, 0xFFFFFE1C);
    EXPECT_EQ(dpmi_pm_vector(0x1C), 0u);

    dpmi_set_pm_vector(0x60, 0x401000);
    rt_set_eflags(0x0240);  // IF and ZF
    u32 esp = R.ESP;
    rt_int(0x60);
    EXPECT_EQ(g_handler_calls, 1);
    EXPECT_EQ(g_handler_eflags, 0x0242u);  // IF and ZF in the pushed image
    EXPECT_EQ(R.IF, 1);                    // restored by IRETD
    EXPECT_EQ(R.ESP, esp);
    dpmi_set_pm_vector(0x61, 0x401100);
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
