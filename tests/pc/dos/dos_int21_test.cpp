// The int 21h dispatcher: identity, drive, clock, vector and memory
// functions, unknown functions, the PSP and the environment block.
#include "dos_test_util.h"
#include "pc/bios/bios.h"
#include "pc/kbd/kbd.h"

namespace {

using DosInt21Test = DosTest;

TEST_F(DosInt21Test, UnknownFunctionsAreLoggedAndRefused) {
    for (u16 ax : {0x0100, 0x0A00, 0x5000, 0xFE12, 0x0C01}) {
        LogCapture log;
        // The upper half of EAX is a marker: the refusal may replace AX with error 1 but must
        // leave ABCDh above it. CF is cleared first, so the 1 found afterwards was set by the
        // call.
        R.EAX = 0xABCD0000u | ax;
        R.CF = 0;
        dos_int21();
        EXPECT_EQ(R.EAX, 0xABCD0001u) << std::hex << ax;
        EXPECT_EQ(R.CF, 1);
        char line[64];
        // 0Ch runs the function named in AL after its flush, so 0C01h is reported as AH=01, while
        // 0A00h is reported as AH=0a.
        snprintf(line, sizeof line, "int 21h: unhandled AH=%02x", ax == 0x0C01 ? 1 : ax >> 8);
        EXPECT_TRUE(log.contains(line)) << log.text();
    }
}

TEST_F(DosInt21Test, IdentityDriveAndDiskAnswers) {
    // Each register carries a distinct upper half, so the checks show that the version call (30h)
    // writes only AX, BX and CX.
    R.EAX = 0x12343000;
    R.EBX = 0x5678ABCD;
    R.ECX = 0x9ABCDEF0;
    dos_int21();
    EXPECT_EQ(R.EAX, 0x12340005u);
    EXPECT_EQ(R.EBX, 0x5678FF00u);
    EXPECT_EQ(R.ECX, 0x9ABC0000u);

    // DL counts from 0 = A:, so 27 lies past Z: and wraps to 1, which 19h then reads back. AL = 26
    // is the number of drives.
    int21(0x0E00, 0, 0, 27);  // DL = 27 selects B:
    EXPECT_EQ(lo8(R.EAX), 26);
    int21(0x1900);
    EXPECT_EQ(lo8(R.EAX), 1);

    // 40h sectors of 200h bytes make a cluster of 32,768 bytes. 7FFFh free clusters come to just
    // under 1 GiB and FFFFh in all to just under 2 GiB, so both products fit a signed 32-bit
    // integer.
    int21(0x3600, 0, 0, 3);
    EXPECT_EQ(lo16(R.EAX), 0x40);
    EXPECT_EQ(lo16(R.EBX), 0x7FFF);
    EXPECT_EQ(lo16(R.ECX), 0x200);
    EXPECT_EQ(lo16(R.EDX), 0xFFFF);
    int21(0x3700);
    EXPECT_EQ(lo8(R.EDX), '/');
    EXPECT_EQ(lo8(R.EAX), 0);
    int21(0x3300, 0, 0, 0xFF);
    EXPECT_EQ(lo8(R.EDX), 0);
    int21(0x6200);
    EXPECT_EQ(lo16(R.EBX), 0x180);
    R.CF = 1;
    int21(0x5900);
    EXPECT_EQ(lo16(R.EAX), 2);
    EXPECT_EQ(R.CF, 0);

    // DOS/4G presence check: the carry flag is left as it was.
    R.CF = 1;
    int21(0xFF00, 0, 0, 0x78);
    EXPECT_EQ(R.EAX, 0xFFFF3447u);
    EXPECT_EQ(R.CF, 1);
    int21(0xFF00, 0, 0, 0x79);
    EXPECT_EQ(lo16(R.EAX), 1);
    EXPECT_EQ(R.CF, 1);
}

TEST_F(DosInt21Test, TimeFromTheBiosTickCount) {
    struct Case {
        u32 ticks;
        // CH is the hour, CL the minute, DH the second and DL the hundredths. 1800B0h ticks, a
        // full day, must read 23:59:59.99 and not 24:00; 19 ticks at about 18.2 a second are 1.04
        // s, hence 0104h.
        u16 cx, dx;
    } cases[] = {{0, 0x0000, 0x0000}, {0x1800B0, 0x173B, 0x3B63}, {19, 0x0000, 0x0104}};
    for (const auto& c : cases) {
        wr32(0x46C, c.ticks);
        R.ECX = 0x11110000;
        R.EDX = 0x22220000;
        R.CF = 1;
        set_lo16(R.EAX, 0x2C00);
        dos_int21();
        EXPECT_EQ(R.ECX, 0x11110000u | c.cx) << c.ticks;
        EXPECT_EQ(R.EDX, 0x22220000u | c.dx) << c.ticks;
        EXPECT_EQ(R.CF, 1);
    }
}

TEST_F(DosInt21Test, DateFromTheWallClock) {
    VirtualClock::install();
    rt_fixed_clock = 1;
    // The restart comes after the fixed clock is switched on, so that the date is taken from it.
    bios_clock_restart();
    R.EAX = 0x12342A00;
    R.ECX = 0x56780000;
    R.EDX = 0x9ABC0000;
    dos_int21();
    // The flag is global; it is reset before the checks, so a failing one cannot leave it set.
    rt_fixed_clock = 0;
    EXPECT_EQ(R.ECX, 0x56780000u | 1995);
    EXPECT_EQ(R.EDX, 0x9ABC0000u | 6 << 8 | 15);
    EXPECT_EQ(R.EAX, 0x12342A04u);  // Thursday
}

TEST_F(DosInt21Test, DtaVectorsAndReturnCode) {
    int21(0x1A00, 0, 0, 0x12340);
    // ES is cleared so that the next check proves 2Fh loads the selector as well as the offset.
    R.ES = 0;
    int21(0x2F00);
    EXPECT_EQ(R.EBX, 0x12340u);
    EXPECT_EQ(R.ES, SEL_DATA);

    // A vector that was not set reads as its default handler, the base plus the interrupt number.
    int21(0x3521);
    EXPECT_EQ(R.EBX, DEFAULT_HANDLER_BASE + 0x21);
    EXPECT_EQ(R.ES, SEL_CODE);
    int21(0x2508, 0, 0, 0x401000);
    int21(0x3508);
    EXPECT_EQ(R.EBX, 0x401000u);

    rt_exit_code = 0x1FF;
    // Only the low byte of the exit code is reported: 1FFh gives 00FFh.
    int21(0x4D00);
    EXPECT_EQ(lo16(R.EAX), 0x00FF);
    set_lo16(R.EAX, 0x4C07);
    // 4Ch ends the program by throwing, with AL as the code, so reaching the line after the call
    // is the failure.
    try {
        dos_int21();
        FAIL() << "4Ch returned";
    } catch (const RtProcessExit& e) {
        EXPECT_EQ(e.code, 7);
    }

    // Memory: a request larger than conventional memory fails with error 8.
    int21(0x48FF, 0xFFFF);
    EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(lo16(R.EAX), 8);
    R.CF = 1;
    int21(0x4900);
    EXPECT_EQ(R.CF, 0);

    // The DTA is all a child's run puts back.
    DosSavedState* saved = nullptr;
    // The state is saved while the DTA is still 12340h, from the start of this test; the 9000h set
    // next must be undone.
    dos_save_state(&saved);
    int21(0x1A00, 0, 0, 0x9000);
    dos_restore_state(saved);
    EXPECT_EQ(g_dos.dta, 0x12340u);
    dos_restore_state(nullptr);
}

TEST_F(DosInt21Test, PspAndEnvironment) {
    dos_set_psp(0x2000, " /modex D:\\FMV\\LOGO1.AVI", "d:\\fmv\\play.exe");
    EXPECT_EQ(rd16(0x2000), 0x20CD);
    EXPECT_EQ(rd16(0x2002), 0xA000);
    EXPECT_EQ(rd16(0x202C), 0x188);
    EXPECT_EQ(rd8(0x2080), 24);
    EXPECT_EQ(guest_text(0x2081, 24), " /modex D:\\FMV\\LOGO1.AVI");
    EXPECT_EQ(rd8(0x2081 + 24), 0x0D);
    EXPECT_EQ(g_dos.dta, 0x2080u);
    struct Var {
        // Each string starts right after the NUL of the one before: COMSPEC takes 22 characters
        // and a NUL, so PATH is at 1017h. The empty string at 1063h ends the list; the word 1 and
        // the program's path, in upper case, follow.
        u32 at;
        const char* text;
    } vars[] = {{0x1000, "COMSPEC=C:\\COMMAND.COM"}, {0x1017, "PATH=C:\\"}, {0x1020, "DOS4G=QUIET"},
                {0x102C, "BLASTER=A220 I7 D1 T4"}, {0x1042, "MOXELCFG=C:\\MOXEL.CFG"}, {0x1058, "MOXELCD=D:"},
                {0x1063, ""}, {0x1066, "D:\\FMV\\PLAY.EXE"}};
    for (const auto& v : vars) EXPECT_EQ(get_string(v.at), v.text) << std::hex << v.at;
    EXPECT_EQ(rd16(0x1064), 1);

    // The tail is cut to 126 characters; earlier PSP bytes are cleared.
    wr8(0x20F0, 0x55);
    dos_set_psp(0x2000, std::string(200, 'x').c_str(), "C:\\BIN\\MXLS.EXE");
    // The length byte, 126 characters and the carriage return fill 80h to FFh exactly, so a longer
    // tail would run past the PSP.
    EXPECT_EQ(rd8(0x2080), 126);
    EXPECT_EQ(rd8(0x2081 + 126), 0x0D);
    EXPECT_EQ(rd8(0x20F0 + 0x10), 0);
}

TEST_F(DosInt21Test, ConsoleKeys) {
    bios_init();
    kbd_init();
    auto press = [](u32 code) {
        kbd_key_event(code, 1);
        kbd_key_event(code, 0);
    };
    press(0x1E);  // a
    // 0Bh only looks: the key is still there for 06h, which takes it and clears ZF. ZF = 1 means
    // that no key was waiting.
    int21(0x0B00);
    EXPECT_EQ(lo8(R.EAX), 0xFF);
    int21(0x0600, 0, 0, 0xFF);
    EXPECT_EQ(lo8(R.EAX), 'a');
    EXPECT_EQ(R.ZF, 0);
    int21(0x0B00);
    EXPECT_EQ(lo8(R.EAX), 0x00);
    int21(0x0600, 0, 0, 0xFF);
    EXPECT_EQ(R.ZF, 1);

    press(0x30);  // b
    int21(0x0800);
    EXPECT_EQ(lo8(R.EAX), 'b');

    // 0Ch flushes what waits; with AL = 06h it then serves direct input.
    press(0x1E);
    press(0x30);
    // 0Ah is refused as a function, yet the flush before it still happens: neither key is left.
    int21(0x0C0A);
    int21(0x0B00);
    EXPECT_EQ(lo8(R.EAX), 0x00);
    press(0x1E);
    int21(0x0C06, 0, 0, 0xFF);
    EXPECT_EQ(R.ZF, 1);
    kbd_init();
}

TEST_F(DosInt21Test, ConsoleWithoutKeysAndPrint) {
    R.ZF = 0;
    int21(0x0600, 0, 0, 0xFF);
    EXPECT_EQ(R.ZF, 1);
    int21(0x0B00);
    EXPECT_EQ(lo8(R.EAX), 0);
}

// Everything a program writes to the console is kept for it, as written:
// handles 1 and 2, display character and display string; the log gets each
// write as one line, with the bytes that are no text escaped.
TEST_F(DosInt21Test, ConsoleOutputIsKeptAndLoggedAsText) {
    LogCapture log;
    put_string(0x60000, "Hello$ignored");
    int21(0x0900, 0, 0, 0x60000);
    int21(0x0200, 0, 0, 0x3A);  // ':'
    EXPECT_EQ(write(1, "SND\\\xb0\x01\xff.BNK\r\n"), 13u);
    EXPECT_EQ(write(2, "to stderr\n"), 10u);
    // Handle 4 accepts all its bytes, but they reach neither the kept console text nor the log.
    EXPECT_EQ(write(4, "to the printer"), 14u);
    EXPECT_EQ(proc_.console, "Hello:SND\\\xb0\x01\xff.BNK\r\nto stderr\n");
    EXPECT_TRUE(log.contains("dos print: Hello\n")) << log.text();
    // The backslash of the text itself is not doubled, and the closing CR LF becomes the log's own
    // line end.
    EXPECT_TRUE(log.contains("dos out: SND\\\\xb0\\x01\\xff.BNK\n")) << log.text();
    EXPECT_TRUE(log.contains("dos out: to stderr\n")) << log.text();
    EXPECT_FALSE(log.contains("printer")) << log.text();

    // Only the last RT_CONSOLE_KEEP bytes stay, of many writes or of one.
    const std::string more(RT_CONSOLE_KEEP - 10, 'x');
    // The 10 bytes of "to stderr\n" and these fill the buffer exactly, so everything older drops
    // out.
    EXPECT_EQ(write(1, more, 0x70000), (u32)more.size());
    EXPECT_EQ(proc_.console, "to stderr\n" + more);
    // This is 8 bytes over the limit, so "head" and the first four y's are lost.
    const std::string longer = "head" + std::string(RT_CONSOLE_KEEP, 'y') + "tail";
    EXPECT_EQ(write(1, longer, 0x70000), (u32)longer.size());
    EXPECT_EQ(proc_.console, longer.substr(longer.size() - RT_CONSOLE_KEEP));
}

}  // namespace
