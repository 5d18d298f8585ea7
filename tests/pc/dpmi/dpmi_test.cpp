// Int 31h services: descriptors, DOS and extended memory, vectors,
// exception handlers, real-mode interrupt simulation, version and the
// virtual interrupt flag.
#include <fstream>

#include "pc/dpmi/dpmi.h"
#include "pc/vga/vga.h"
#include "runtime/loader.h"
#include "tests/guest_fixture.h"
#include "tests/loader_fixture.h"

namespace {

class DpmiTest : public GuestTest {
protected:
    void SetUp() override {
        GuestTest::SetUp();
        g_heap_top_hint = 0x180000;  // a small program: the extended heap starts at 2 MB
        dpmi_init();
        R.ES = SEL_DATA;  // ES:EDI pointers are flat here
        R.ES_base = 0;
    }
    void int31(u16 ax) {
        set_lo16(R.EAX, ax);
        dpmi_int31();
    }
    static u32 pair(u32 hi, u32 lo) { return (hi & 0xFFFF) << 16 | (lo & 0xFFFF); }
};

TEST_F(DpmiTest, VersionKeepsUpperHalves) {
    R.EAX = 0xAAAA0000;
    R.EBX = 0xBBBB0000;
    R.ECX = 0xCCCCCC00;
    R.EDX = 0xDDDD0000;
    R.CF = 1;
    int31(0x0400);
    EXPECT_EQ(R.EAX, 0xAAAA005Au);
    EXPECT_EQ(R.EBX, 0xBBBB0003u);
    EXPECT_EQ(R.ECX, 0xCCCCCC04u);
    EXPECT_EQ(R.EDX, 0xDDDD0870u);
    EXPECT_EQ(R.CF, 0);
}

TEST_F(DpmiTest, DescriptorAllocationAndImages) {
    R.ECX = 3;
    int31(0x0000);
    EXPECT_EQ(lo16(R.EAX), 0x207);
    for (int i = 64; i <= 67; i++) EXPECT_EQ(g_ldt[i].in_use, i <= 66) << i;
    R.ECX = 0;
    int31(0x0000);
    EXPECT_EQ(lo16(R.EAX), 0x8011);
    EXPECT_EQ(R.CF, 1);

    // The flat data selector as an image, and back.
    R.EBX = SEL_DATA;
    R.EDI = 0x5000;
    int31(0x000B);
    EXPECT_EQ(get_bytes(0x5000, 8), (std::vector<u8>{0xFF, 0xFF, 0x00, 0x00, 0x00, 0xF2, 0xCF, 0x00}));
    R.EBX = 0x207;
    int31(0x000C);
    EXPECT_EQ(rt_sel_limit(0x207), 0xFFFFFFFFu);
    EXPECT_EQ(rt_sel_base(0x207), 0u);
    // A byte-granular descriptor with a base in every byte.
    put_bytes(0x5000, {0x34, 0x12, 0x78, 0x56, 0x34, 0xF2, 0x40 | 0x0E, 0x12});
    int31(0x000C);
    EXPECT_EQ(rt_sel_base(0x207), 0x12345678u);
    EXPECT_EQ(rt_sel_limit(0x207), 0xE1234u);
    int31(0x000B);
    EXPECT_EQ(get_bytes(0x5000, 8), (std::vector<u8>{0x34, 0x12, 0x78, 0x56, 0x34, 0xF2, 0x4E, 0x12}));

    // Segment to descriptor, alias, base and limit.
    R.EBX = 0xB800;
    int31(0x0002);
    u16 seg = lo16(R.EAX);
    EXPECT_EQ(rt_sel_base(seg), 0xB8000u);
    EXPECT_EQ(rt_sel_limit(seg), 0xFFFFu);
    R.EBX = seg;
    R.ECX = 0x0012;
    R.EDX = 0x3400;
    int31(0x0007);
    int31(0x0006);
    EXPECT_EQ(pair(R.ECX, R.EDX), 0x123400u);
    int31(0x000A);
    EXPECT_EQ(rt_sel_base(lo16(R.EAX)), 0x123400u);
    R.EBX = lo16(R.EAX);
    int31(0x0001);
    EXPECT_EQ(rt_sel_valid((u16)R.EBX), 0);
}

TEST_F(DpmiTest, DosMemory) {
    R.EBX = 0x100;
    int31(0x0100);
    ASSERT_EQ(R.CF, 0);
    EXPECT_EQ(lo16(R.EAX), 0x1000);
    u16 sel = lo16(R.EDX);
    EXPECT_EQ(rt_sel_base(sel), 0x10000u);
    EXPECT_EQ(rt_sel_limit(sel), 0xFFFu);
    R.EBX = 0x10;
    int31(0x0100);  // a used neighbour
    u16 sel2 = lo16(R.EDX);

    // Growing needs the next block free: it is not, so nothing changes.
    R.EBX = 0x200;
    R.EDX = sel;
    int31(0x0102);
    EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(lo16(R.EAX), 8);
    EXPECT_EQ(rt_sel_limit(sel), 0xFFFu);
    EXPECT_EQ(g_dos_heap.blocks[0].length, 0x1000u);
    // Shrinking works in place.
    R.EBX = 0x80;
    R.EDX = sel;
    int31(0x0102);
    EXPECT_EQ(R.CF, 0);
    EXPECT_EQ(rt_sel_limit(sel), 0x7FFu);

    // Freeing releases the block and the selector.
    R.EDX = sel2;
    int31(0x0101);
    EXPECT_EQ(R.CF, 0);
    EXPECT_EQ(rt_sel_valid(sel2), 0);
    EXPECT_EQ(dpmi_heap_find_start(&g_dos_heap, 0x11000), -1);

    // Too much: the largest free block in paragraphs.
    R.EBX = 0xFFFF;
    int31(0x0100);
    EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(lo16(R.EAX), 8);
    EXPECT_EQ(lo16(R.EBX), (DOS_HEAP_END - 0x10800) / 16);
}

TEST_F(DpmiTest, ExtendedMemory) {
    R.EBX = 0x0001;
    R.ECX = 0x0000;
    int31(0x0501);
    ASSERT_EQ(R.CF, 0);
    EXPECT_EQ(pair(R.EBX, R.ECX), 0x200000u);
    u32 handle = pair(R.ESI, R.EDI);

    // The free memory record.
    R.EDI = 0x6000;
    int31(0x0500);
    u32 free_bytes = GUEST_MEM_SIZE - 0x210000;
    std::vector<u32> rec;
    for (u32 i = 0; i < 12; i++) rec.push_back(rd32(0x6000 + 4 * i));
    EXPECT_EQ(rec, (std::vector<u32>{free_bytes, free_bytes / 4096, free_bytes / 4096, 0x3E00, free_bytes / 4096,
                                     free_bytes / 4096, 0x4000, free_bytes / 4096, 0, 0xFFFFFFFF, 0xFFFFFFFF,
                                     0xFFFFFFFF}));

    // Growing a block moves it when needed; the handle stays.
    R.EBX = 0;
    R.ECX = 0x100;
    int31(0x0501);  // a neighbour in the way
    wr32(0x200000, 0xCAFEBABE);
    R.ESI = handle >> 16;
    R.EDI = handle & 0xFFFF;
    R.EBX = 0x0002;
    R.ECX = 0;
    int31(0x0503);
    ASSERT_EQ(R.CF, 0);
    u32 moved = pair(R.EBX, R.ECX);
    EXPECT_EQ(moved, 0x210100u);
    EXPECT_EQ(rd32(moved), 0xCAFEBABEu);
    EXPECT_EQ(pair(R.ESI, R.EDI), handle);

    // No room.
    R.EBX = 0x4000;
    R.ECX = 0;
    int31(0x0503);
    EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(lo16(R.EAX), 0x8013);
    R.EBX = 0x4000;
    int31(0x0501);
    EXPECT_EQ(lo16(R.EAX), 0x8013);

    // Freeing by handle; a handle never given out.
    R.ESI = handle >> 16;
    R.EDI = handle & 0xFFFF;
    int31(0x0502);
    EXPECT_EQ(R.CF, 0);
    int31(0x0502);
    EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(lo16(R.EAX), 0x8023);
    R.ESI = 0x7FFF;
    int31(0x0503);
    EXPECT_EQ(lo16(R.EAX), 0x8023);
}

TEST_F(DpmiTest, VectorsAndExceptionHandlers) {
    R.EBX = 0x1C;
    R.ECX = 0x1234;
    R.EDX = 0x5678;
    int31(0x0201);
    R.ECX = R.EDX = 0;
    int31(0x0200);
    EXPECT_EQ(pair(R.ECX, R.EDX), 0x12345678u);

    R.EBX = 0x2E;  // taken modulo 32
    R.EDX = 0x401000;
    int31(0x0203);
    EXPECT_EQ(g_exc_handlers[0x0E], 0x401000u);
    R.EDX = 0;
    int31(0x0202);
    EXPECT_EQ(lo16(R.ECX), SEL_CODE);
    EXPECT_EQ(R.EDX, 0x401000u);

    R.EBX = 0x08;
    int31(0x0204);
    EXPECT_EQ(R.EDX, DEFAULT_HANDLER_BASE + 8);
    R.EDX = 0x402000;
    int31(0x0205);
    EXPECT_EQ(g_proc->pm_vectors[8], 0x402000u);
    int31(0x0204);
    EXPECT_EQ(R.EDX, 0x402000u);
    R.EDX = DEFAULT_HANDLER_BASE + 8;  // putting the default back unsets it
    int31(0x0205);
    EXPECT_EQ(g_proc->pm_vectors[8], 0u);
}

TEST_F(DpmiTest, VirtualInterruptFlag) {
    R.IF = 1;
    int31(0x0900);
    EXPECT_EQ(lo8(R.EAX), 1);
    EXPECT_EQ(R.IF, 0);
    int31(0x0902);
    EXPECT_EQ(lo8(R.EAX), 0);
    int31(0x0901);
    EXPECT_EQ(lo8(R.EAX), 0);
    EXPECT_EQ(R.IF, 1);
}

TEST_F(DpmiTest, UnsupportedFunctions) {
    LogCapture log;
    int31(0x0A00);
    EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(lo16(R.EAX), 0x8001);
    EXPECT_EQ(log.text(), "");
    int31(0x0301);
    EXPECT_TRUE(log.contains("DPMI 0301: real-mode procedure call not emulated"));
    int31(0x0E00);
    EXPECT_EQ(R.CF, 1);
    EXPECT_TRUE(log.contains("int 31h: unhandled AX=0e00"));
    // Callbacks and paging answer without doing anything.
    int31(0x0303);
    EXPECT_EQ(R.CF, 0);
    EXPECT_EQ(pair(R.ECX, R.EDX), 0xF0000100u);
    int31(0x0604);
    EXPECT_EQ(pair(R.EBX, R.ECX), 0x1000u);
}

TEST_F(DpmiTest, RealModeVideoTableAtEsTimesSixteen) {
    vga_init();
    const u32 s = 0x7000;
    wr32(s + 0x1C, 0x1012);  // set a block of DAC registers
    wr32(s + 0x10, 0x0005);  // from register 5
    wr32(s + 0x18, 2);       // two of them
    wr32(s + 0x14, 0x0010);  // DX
    wr16(s + 0x22, 0x1234);  // ES
    put_bytes(0x12350, {1, 2, 3, 4, 5, 6});
    R.EDI = s;
    R.EBX = 0x10;
    int31(0x0300);
    u8 r, g, b;
    vga_dac_get(6, &r, &g, &b);
    EXPECT_EQ((std::vector<u8>{r, g, b}), (std::vector<u8>{4, 5, 6}));
    EXPECT_EQ(rd32(s + 0x14), 0x0010u);  // EDX as the service left it
}

TEST_F(DpmiTest, RealModeInterruptWithoutService) {
    LogCapture log;
    const u32 s = 0x7000;
    wr32(s + 0x1C, 0x00001234);  // EAX
    wr32(s + 0x10, 0x11111111);  // EBX
    wr16(s + 0x20, 0x0040);      // flags: ZF set, CF clear
    R.EAX = 0xFFFF0000;
    R.EBX = 0x13;
    R.EDI = s;
    R.ESI = 0x5555;
    int31(0x0300);
    EXPECT_TRUE(log.contains("DPMI 0300h: real-mode int 13 AX=1234 not emulated"));
    EXPECT_EQ(R.CF, 0);
    EXPECT_EQ(R.EAX, 0xFFFF0300u);  // the caller's registers are untouched
    EXPECT_EQ(R.EBX, 0x13u);
    EXPECT_EQ(R.ESI, 0x5555u);
    EXPECT_EQ(rd16(s + 0x20) & 0x41, 0x01);  // CF from the call; ZF as the service left it (cleared by 0300h)
    EXPECT_EQ(rd32(s + 0x10), 0x11111111u);
}

// A real-mode int 21h read: DS:DX becomes the linear address DS * 16 + DX.
using DpmiRealModeDos = ProgramTest;

TEST_F(DpmiRealModeDos, ReadGoesToTheRealModeBuffer) {
    std::ofstream(game_dir_ + "/IN.BIN") << "HELLO";
    put_string(0x6000, "C:\\IN.BIN");
    R.EDX = 0x6000;
    R.EAX = 0x3D00;
    rt_int(0x21);
    ASSERT_EQ(R.CF, 0);
    u32 handle = lo16(R.EAX);

    const u32 s = 0x7000;
    wr32(s + 0x1C, 0x3F00);      // EAX
    wr32(s + 0x10, handle);      // EBX
    wr32(s + 0x18, 5);           // ECX
    wr32(s + 0x14, 0xABCD0010);  // EDX: DX = 0010h
    wr16(s + 0x24, 0x1234);      // DS
    wr16(s + 0x20, 0x0001);      // flags: CF set before the call
    R.ES = SEL_DATA;
    R.ES_base = 0;
    R.EDI = s;
    R.EBX = 0x21;
    R.EDX = 0x99;
    R.EAX = 0x0300;
    dpmi_int31();
    EXPECT_EQ(R.CF, 0);
    EXPECT_EQ(R.EDX, 0x99u);
    EXPECT_EQ(get_string(0x12350, 5), "HELLO");
    EXPECT_EQ(rd32(s + 0x1C), 5u);            // bytes read
    EXPECT_EQ(rd32(s + 0x14), 0xABCD2350u);   // low half of the linear address, upper half kept
    EXPECT_EQ(rd16(s + 0x20) & 1, 0);         // the call's CF
}

}  // namespace
