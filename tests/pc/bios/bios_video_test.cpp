// The video BIOS (int 10h) over the VGA adapter.
#include "pc/bios/bios.h"
#include "pc/vga/vga.h"
#include "tests/guest_fixture.h"

namespace {
class BiosVideo : public GuestTest {
protected:
    void SetUp() override {
        GuestTest::SetUp();
        R.ES = SEL_FLAT;
        R.ES_base = 0;
    }
    void int10(u32 eax, u32 ebx = 0, u32 ecx = 0, u32 edx = 0) {
        R.EAX = eax;
        R.EBX = ebx;
        R.ECX = ecx;
        R.EDX = edx;
        rt_int(0x10);
    }
};
}  // namespace

TEST_F(BiosVideo, ModeSetAndVideoState) {
    LogCapture log(1);
    vga_plane(0, 0) = 0x55;
    int10(0x0093);  // mode 13h keeping the memory
    EXPECT_EQ(vga_plane(0, 0), 0x55);
    EXPECT_EQ(rd8(0x449), 0x13);
    EXPECT_TRUE(log.contains("video mode 93"));
    int10(0x0013);
    EXPECT_EQ(vga_plane(0, 0), 0x00);

    int10(0xABCD0F00, 0x1234);
    EXPECT_EQ(R.EAX, 0xABCD2813u);
    EXPECT_EQ(R.EBX, 0x0034u);
    int10(0x0012);
    int10(0x0F00);
    EXPECT_EQ(lo16(R.EAX), 0x5012);
    EXPECT_EQ(vga_mode(), 0x12u);
}

TEST_F(BiosVideo, QueriesAnswerAsAVgaWithColourDisplay) {
    struct Case { u32 eax, ebx; u32 want_eax, want_ebx, want_ecx, want_edx; };
    const Case cases[] = {
        {0x0300, 0, 0x0300, 0, 0x0607, 0x0000},
        {0x0800, 0, 0x0720, 0, 0xFFFF, 0xFFFF},
        {0x1200, 0x10, 0x1200, 0x0003, 0x0000, 0xFFFF},
        {0x1200, 0x30, 0x1212, 0x30, 0xFFFF, 0xFFFF},
        {0x1A00, 0, 0x1A1A, 0x0008, 0xFFFF, 0xFFFF},
        {0x1B00, 0, 0x1B1B, 0, 0xFFFF, 0xFFFF},
        {0x4F00, 0, 0x0100, 0, 0xFFFF, 0xFFFF},
        {0x0E41, 0, 0x0E41, 0, 0xFFFF, 0xFFFF},  // teletype: nothing
        {0x7700, 0, 0x7700, 0, 0xFFFF, 0xFFFF},  // unknown: trace only
    };
    for (const Case& c : cases) {
        R.CF = 1;
        int10(0x55550000 | c.eax, 0x66660000 | c.ebx, 0x7777FFFF, 0x8888FFFF);
        EXPECT_EQ(R.EAX, 0x55550000 | c.want_eax) << std::hex << c.eax;
        EXPECT_EQ(R.EBX, 0x66660000 | c.want_ebx) << std::hex << c.eax;
        EXPECT_EQ(R.ECX, 0x77770000 | c.want_ecx) << std::hex << c.eax;
        EXPECT_EQ(R.EDX, 0x88880000 | c.want_edx) << std::hex << c.eax;
        EXPECT_EQ(R.CF, 1);
    }
}

TEST_F(BiosVideo, TracesOnlyUnknownFunctions) {
    LogCapture log(2);
    int10(0x0E41);
    int10(0x4F00, 0, 0, 0x1000);
    EXPECT_EQ(log.text(), "");
    int10(0x7712);
    EXPECT_TRUE(log.contains("int 10h AX=7712"));
}

TEST_F(BiosVideo, PaletteAndDacFunctions) {
    // 1012h: CX entries from BL on, the index wrapping past FFh.
    put_bytes(0x5000, {0x01, 0x02, 0x03, 0x44, 0x45, 0x46, 0x7F, 0x08, 0x09});
    int10(0x1012, 0xFE, 3, 0x5000);
    u8 r, g, b;
    vga_dac_get(0xFE, &r, &g, &b);
    EXPECT_EQ(r, 1);
    vga_dac_get(0xFF, &r, &g, &b);
    EXPECT_EQ(r, 0x04);  // masked to six bits
    EXPECT_EQ(b, 0x06);
    vga_dac_get(0x00, &r, &g, &b);
    EXPECT_EQ(r, 0x3F);
    EXPECT_EQ(b, 0x09);

    // 1010h sets one entry from DH, CH, CL; 1015h reads it back.
    int10(0x1010, 0x20, 0x7F10, 0x7F00);
    int10(0x1015, 0x20, 0xFFFF0000, 0xFFFF0000);
    EXPECT_EQ(R.EDX, 0xFFFF3F00u);
    EXPECT_EQ(R.ECX, 0xFFFF3F10u);

    // 1017h writes entries into the table at ES:EDX; CX = 0 writes nothing.
    int10(0x1017, 0xFF, 2, 0x6000);
    EXPECT_EQ(get_bytes(0x6000, 6), (std::vector<u8>{0x04, 0x05, 0x06, 0x3F, 0x08, 0x09}));
    int10(0x1017, 0x20, 0, 0x6000);
    EXPECT_EQ(rd8(0x6000), 0x04);

    // A table inside the VGA window goes through the adapter.
    int10(0x0013);  // resets the DAC
    int10(0x1010, 0x20, 0x0010, 0x3F00);
    int10(0x1017, 0x20, 1, 0xA0000);
    EXPECT_EQ(vga_plane(0, 0), 0x3F);
    EXPECT_EQ(vga_plane(1, 0), 0x00);
    EXPECT_EQ(vga_plane(2, 0), 0x10);
    EXPECT_EQ(vga_plane(3, 0) | vga_plane(0, 4), 0x00);

    // Attribute registers: one (BL modulo 32), the overscan, all sixteen.
    int10(0x1000, 0x2A23);
    EXPECT_EQ(g_attr[0x03], 0x2A);
    int10(0x1001, 0x1700);
    EXPECT_EQ(g_attr[0x11], 0x17);
    std::vector<u8> table(17);
    for (int i = 0; i < 17; i++) table[i] = (u8)(0x30 + i);
    put_bytes(0x7000, table);
    int10(0x1002, 0, 0, 0x7000);
    EXPECT_EQ(g_attr[0x00], 0x30);
    EXPECT_EQ(g_attr[0x0F], 0x3F);
    EXPECT_EQ(g_attr[0x11], 0x40);
    EXPECT_EQ(g_attr[0x10], 0x41);  // mode control untouched
}
