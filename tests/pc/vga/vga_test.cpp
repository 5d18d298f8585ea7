// The VGA adapter: memory paths (chain-4, odd/even, planar write and read
// modes), registers, DAC, retrace status and rendered frames.
#include <functional>
#include <vector>

#include "pc/vga/vga.h"
#include "tests/guest_fixture.h"

namespace {
struct Frame {
    std::vector<u8> pixels;
    int width = 0, height = 0, ok = 0;
    u32 pal[256];
    u8 at(int x, int y) const { return pixels[(size_t)y * width + x]; }
};

class Vga : public GuestTest {
protected:
    static void seq(u8 i, u8 v) { rt_out8(0x3C4, i); rt_out8(0x3C5, v); }
    static void gc(u8 i, u8 v) { rt_out8(0x3CE, i); rt_out8(0x3CF, v); }
    static void crtc(u8 i, u8 v) { rt_out8(0x3D4, i); rt_out8(0x3D5, v); }
    static u8 crtc_read(u8 i) { rt_out8(0x3D4, i); return rt_in8(0x3D5); }
    static void mode_x() {
        vga_set_mode(0x13);
        seq(4, 0x06);
        crtc(0x14, 0x00);
        crtc(0x17, 0xE3);
    }
    static void display_start(u16 s) { crtc(0x0C, (u8)(s >> 8)); crtc(0x0D, (u8)s); }
    // The four planes after `store` ran in mode 13h or Mode X with the map
    // mask given.
    static std::vector<u8> planes_after(bool in_mode_x, u8 map_mask, const std::function<void()>& store) {
        if (in_mode_x) mode_x();
        else vga_set_mode(0x13);
        seq(2, map_mask);
        store();
        std::vector<u8> out;
        for (int p = 0; p < 4; p++)
            for (int o = 0; o < 65536; o++) out.push_back(vga_plane(p, o));
        return out;
    }
    static Frame render() {
        Frame f;
        f.pixels.assign(640 * 480, 0xEE);
        f.ok = vga_render(f.pixels.data(), &f.width, &f.height, f.pal);
        f.pixels.resize((size_t)f.width * f.height);
        return f;
    }
};

u8 page0(int x, int y) { return (u8)(x * 3 + y * 7); }
u8 page1(int x, int y) { return (u8)(x ^ (y * 5) ^ 0x5A); }
}  // namespace

TEST_F(Vga, Mode13hIsLinearThroughChain4) {
    vga_set_mode(0x13);
    wr8(0xA0005, 7);
    EXPECT_EQ(vga_plane(1, 4), 7);
    EXPECT_EQ(vga_plane(1, 5), 0);
    Frame f = render();
    ASSERT_EQ(f.ok, 1);
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    EXPECT_EQ(f.at(5, 0), 7);
    EXPECT_EQ(f.at(4, 0) | f.at(6, 0) | f.at(5, 1), 0);

    std::vector<u8> expected(64000);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) expected[y * 320 + x] = page0(x, y);
    for (u32 i = 0; i < 64000; i += 4) {
        u32 v;
        memcpy(&v, &expected[i], 4);
        wr32(0xA0000 + i, v);
    }
    EXPECT_EQ(rd32(0xA0000 + 640), 0x1714110Eu);  // row 2 reads back: 14, 17, 20, 23
    EXPECT_EQ(render().pixels, expected);

    // A map mask without plane 1 keeps pixel 5 from changing.
    seq(2, 0x0D);
    wr8(0xA0005, 0x99);
    EXPECT_EQ(render().at(5, 0), page0(5, 0));
}

TEST_F(Vga, ModeXPagesAndDisplayStart) {
    mode_x();
    wr8(0xA000A, 0x33);  // map mask 0Fh: four pixels at once
    Frame f = render();
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    for (int x = 0; x < 320; x++) EXPECT_EQ(f.at(x, 0), (x >= 40 && x <= 43) ? 0x33 : 0) << x;

    // Page 0 at offset 0 and page 1 at offset 16,000, plane by plane.
    for (int p = 0; p < 4; p++) {
        seq(2, (u8)(1 << p));
        for (int y = 0; y < 200; y++)
            for (int x = p; x < 320; x += 4) {
                wr8(0xA0000 + 80 * y + x / 4, page0(x, y));
                wr8(0xA0000 + 16000 + 80 * y + x / 4, page1(x, y));
            }
    }
    std::vector<u8> e0(64000), e1(64000);
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) {
            e0[y * 320 + x] = page0(x, y);
            e1[y * 320 + x] = page1(x, y);
        }
    EXPECT_EQ(render().pixels, e0);
    display_start(16000);
    EXPECT_EQ(render().pixels, e1);

    // A start near the top of memory wraps to offset 0.
    display_start(0xFFF0);
    f = render();
    EXPECT_EQ(f.at(0, 0), vga_plane(0, 0xFFF0));
    EXPECT_EQ(f.at(64, 0), e0[0]);  // unit 16 is offset 0

    // The PEL mask applies to every 256-colour pixel.
    display_start(0);
    rt_out8(0x3C6, 0x0F);
    f = render();
    EXPECT_EQ(f.at(13, 9), page0(13, 9) & 0x0F);
}

TEST_F(Vga, PaletteFromTheDac) {
    vga_set_mode(0x13);
    rt_out8(0x3C8, 0xFF);
    for (u8 v : {63, 32, 1, 0x7F, 0x40, 0x3F}) rt_out8(0x3C9, v);
    EXPECT_EQ(g_dac[255][0], 63);
    EXPECT_EQ(g_dac[0][0], 0x3F);  // the index wrapped to entry 0
    EXPECT_EQ(g_dac[0][1], 0x00);
    EXPECT_EQ(rt_in8(0x3C8), 1);
    Frame f = render();
    EXPECT_EQ(f.pal[255], 0xFF8204u);
    EXPECT_EQ(f.pal[0], 0xFF00FFu);
    EXPECT_EQ(f.pal[20], 0x414141u);  // grey ramp: entry 20 is 4 x 63 / 15 = 16
    rt_out8(0x3C7, 0xFF);
    EXPECT_EQ(rt_in8(0x3C9), 63);
    EXPECT_EQ(rt_in8(0x3C9), 32);
    EXPECT_EQ(rt_in8(0x3C9), 1);
    EXPECT_EQ(rt_in8(0x3C9), 0x3F);  // entry 0 next
    EXPECT_EQ(rt_in8(0x3C7), 0x03);
}

TEST_F(Vga, PlanarWriteModes) {
    vga_set_mode(0x12);
    const u8 latch[4] = {0x0F, 0xF0, 0x55, 0xAA};
    struct Case {
        const char* name;
        u8 sr, esr, rotate, mode, mask, map_mask, cpu;
        u8 planes[4];
    };
    const Case cases[] = {
        {"plain", 0, 0, 0x00, 0, 0xFF, 0x0F, 0x3C, {0x3C, 0x3C, 0x3C, 0x3C}},
        {"set/reset overrides the byte", 0x05, 0x0F, 0x00, 0, 0xFF, 0x0F, 0x12, {0xFF, 0x00, 0xFF, 0x00}},
        {"set/reset under the bit mask", 0x05, 0x0F, 0x00, 0, 0xF0, 0x0F, 0x12, {0xFF, 0x00, 0xF5, 0x0A}},
        {"set/reset on plane 0, byte rotated", 0x01, 0x01, 0x04, 0, 0xFF, 0x0F, 0x12, {0xFF, 0x21, 0x21, 0x21}},
        {"AND with the latches", 0, 0, 0x08, 0, 0xFF, 0x0F, 0x3C, {0x0C, 0x30, 0x14, 0x28}},
        {"OR with the latches", 0, 0, 0x10, 0, 0xFF, 0x0F, 0x3C, {0x3F, 0xFC, 0x7D, 0xBE}},
        {"XOR with the latches", 0, 0, 0x18, 0, 0xFF, 0x0F, 0x3C, {0x33, 0xCC, 0x69, 0x96}},
        {"map mask keeps planes 1 and 3", 0, 0, 0x00, 0, 0xFF, 0x05, 0x3C, {0x3C, 0x99, 0x3C, 0x99}},
        {"latch copy", 0, 0, 0x00, 1, 0x00, 0x0F, 0x3C, {0x0F, 0xF0, 0x55, 0xAA}},
        {"latch copy under the map mask", 0, 0, 0x00, 1, 0xFF, 0x0A, 0x3C, {0x99, 0xF0, 0x99, 0xAA}},
        {"colour from the byte", 0, 0, 0x00, 2, 0xFF, 0x0F, 0x0A, {0x00, 0xFF, 0x00, 0xFF}},
        {"colour from the unrotated byte", 0, 0, 0x03, 2, 0xFF, 0x0F, 0x0A, {0x00, 0xFF, 0x00, 0xFF}},
        {"colour under the bit mask", 0, 0, 0x00, 2, 0x0F, 0x0F, 0x0A, {0x00, 0xFF, 0x50, 0xAF}},
        {"colour XOR the latches", 0, 0, 0x18, 2, 0xFF, 0x0F, 0x03, {0xF0, 0x0F, 0x55, 0xAA}},
        {"set/reset colour, rotated byte as mask", 0x0C, 0, 0x04, 3, 0xFF, 0x0F, 0x0F, {0x0F, 0x00, 0xF5, 0xFA}},
        {"rotated byte AND bit mask", 0x0C, 0, 0x04, 3, 0x3C, 0x0F, 0x0F, {0x0F, 0xC0, 0x75, 0xBA}},
    };
    for (const Case& c : cases) {
        for (int p = 0; p < 4; p++) {
            vga_plane(p, 0) = latch[p];
            vga_plane(p, 1) = 0x99;
        }
        seq(2, 0x0F);
        gc(5, 0x00);
        gc(4, 0);
        rd8(0xA0000);  // loads the latches
        gc(0, c.sr);
        gc(1, c.esr);
        gc(3, c.rotate);
        gc(5, c.mode);
        gc(8, c.mask);
        seq(2, c.map_mask);
        wr8(0xA0001, c.cpu);
        for (int p = 0; p < 4; p++) EXPECT_EQ(vga_plane(p, 1), c.planes[p]) << c.name << ", plane " << p;
    }
}

TEST_F(Vga, Mode12hFrameDrawnWithEveryWriteMode) {
    vga_set_mode(0x12);
    auto at = [](int x, int y) { return 0xA0000u + 80u * y + x / 8; };
    // Line 0: write mode 2, one pixel at a time through the bit mask.
    gc(5, 2);
    for (int x = 0; x < 8; x++) {
        gc(8, (u8)(0x80 >> x));
        rd8(at(x, 0));
        wr8(at(x, 0), (u8)(x + 1));
    }
    // Line 1: write mode 0 with set/reset colour 5 on the left half.
    gc(5, 0);
    gc(0, 0x05);
    gc(1, 0x0F);
    gc(8, 0xF0);
    rd8(at(0, 1));
    wr8(at(0, 1), 0xAA);
    // Line 2: write mode 3, colour 12, the rotated byte F0h as the mask.
    gc(1, 0x00);
    gc(0, 0x0C);
    gc(3, 0x04);
    gc(5, 3);
    gc(8, 0xFF);
    wr8(at(0, 2), 0x0F);
    // Line 3: write mode 1 copies line 0's first eight pixels.
    gc(3, 0);
    gc(5, 1);
    rd8(at(0, 0));
    wr8(at(0, 3), 0);
    // Line 4: write mode 0, byte 03h rotated right by 2 into plane 0 only.
    gc(5, 0);
    gc(3, 0x02);
    seq(2, 0x01);
    wr8(at(0, 4), 0x03);
    // Last line, last eight pixels: colour 15.
    gc(3, 0);
    seq(2, 0x0F);
    gc(5, 2);
    wr8(at(632, 479), 0x0F);

    const u8 pal[16] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07,
                        0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F};
    std::vector<u8> expected(640 * 480, 0);
    for (int x = 0; x < 8; x++) {
        expected[x] = pal[x + 1];
        expected[3 * 640 + x] = pal[x + 1];
        expected[479 * 640 + 632 + x] = pal[15];
    }
    for (int x = 0; x < 4; x++) {
        expected[640 + x] = pal[5];
        expected[2 * 640 + x] = pal[12];
    }
    expected[4 * 640] = expected[4 * 640 + 1] = pal[1];
    Frame f = render();
    ASSERT_EQ(f.width, 640);
    ASSERT_EQ(f.height, 480);
    EXPECT_EQ(f.pixels, expected);

    // Colour plane enable and the palette-bits select of the attribute
    // controller apply to every pixel.
    rt_in8(0x3DA);
    rt_out8(0x3C0, 0x12);
    rt_out8(0x3C0, 0x07);  // plane 3 disabled: colour 8 shows as 0
    rt_out8(0x3C0, 0x10);
    rt_out8(0x3C0, 0x81);
    rt_out8(0x3C0, 0x14);
    rt_out8(0x3C0, 0x03);
    f = render();
    EXPECT_EQ(f.at(7, 0), 0x30);      // colour 8 -> 0 -> entry 00h | 3 << 4
    EXPECT_EQ(f.at(5, 0), 0x34);      // colour 6 -> entry 14h -> 04h | 30h
    EXPECT_EQ(f.at(639, 479), 0x37);       // colour 15 -> 7 -> entry 07h | 30h
}

TEST_F(Vga, ReadModesAndLatches) {
    vga_set_mode(0x12);
    const u8 planes[4] = {0x0F, 0xF0, 0x55, 0xAA};
    for (int p = 0; p < 4; p++) vga_plane(p, 0x10) = planes[p];
    for (u8 p = 0; p < 4; p++) {
        gc(4, p);
        EXPECT_EQ(rd8(0xA0010), planes[p]);
    }
    // Read mode 1: bits whose planes (among those cared for) match the colour.
    gc(5, 0x08);
    gc(7, 0x00);
    EXPECT_EQ(rd8(0xA0010), 0xFF);  // no plane cared for
    gc(7, 0x0F);
    gc(2, 0x05);  // colour 5: planes 0 and 2 set, 1 and 3 clear
    EXPECT_EQ(rd8(0xA0010), 0x05);  // bits 0 and 2: 1,0,1,0 in planes 0-3
    gc(7, 0x03);  // only planes 0 and 1 matter
    EXPECT_EQ(rd8(0xA0010), 0x0F);
    // A chain-4 read does not load the latches.
    seq(4, 0x0E);
    vga_plane(2, 0x80) = 0x77;
    EXPECT_EQ(rd8(0xA0082), 0x77);
    seq(4, 0x06);
    gc(5, 0x01);
    wr8(0xA0030, 0);
    for (int p = 0; p < 4; p++) EXPECT_EQ(vga_plane(p, 0x30), planes[p]);
}

TEST_F(Vga, OddEvenAndMemoryMaps) {
    // Mode 3: odd/even addressing in the window at B8000h.
    wr16(0xB8000, 0x0741);
    EXPECT_EQ(vga_plane(0, 0), 0x41);
    EXPECT_EQ(vga_plane(1, 0), 0x07);
    EXPECT_EQ(rd16(0xB8000), 0x0741);
    EXPECT_EQ(rd8(0xA0000), 0xFF);  // outside the map
    wr8(0xB0000, 0x12);
    EXPECT_EQ(vga_plane(0, 0), 0x41);
    vga_plane(2, 2) = 0x22;
    vga_plane(3, 2) = 0x33;
    gc(4, 2);  // read map select: the upper plane pair
    EXPECT_EQ(rd16(0xB8002), 0x3322);

    struct Case { u8 map; u32 addr; bool decoded; u32 offset; };
    const Case cases[] = {
        {0, 0xA0004, true, 4}, {0, 0xB0004, true, 4}, {0, 0xBFFFC, true, 0xFFFC},
        {1, 0xA0004, true, 4}, {1, 0xB8000, false, 0},
        {2, 0xB0004, true, 4}, {2, 0xB8000, false, 0}, {2, 0xA0000, false, 0},
        {3, 0xB8004, true, 4}, {3, 0xB7FFC, false, 0},
    };
    for (const Case& c : cases) {
        vga_set_mode(0x13);
        gc(6, (u8)(0x01 | c.map << 2));
        wr8(c.addr, 0x5C);
        if (c.decoded) {
            EXPECT_EQ(vga_plane(0, c.offset), 0x5C) << std::hex << c.addr;
            EXPECT_EQ(rd8(c.addr), 0x5C);
        } else {
            EXPECT_EQ(rd8(c.addr), 0xFF) << std::hex << c.addr;
            for (u32 o = 0; o < 0x10000; o += 4) ASSERT_EQ(vga_plane(0, o), 0) << std::hex << c.addr;
        }
    }
}

TEST_F(Vga, RegisterPorts) {
    // CRTC write protection keeps registers 0-7 except bit 4 of 07h.
    vga_set_mode(0x13);
    crtc(0x11, 0x8E);
    crtc(0x01, 0x27);
    EXPECT_EQ(crtc_read(0x01), 0x4F);
    crtc(0x07, 0x00);
    EXPECT_EQ(crtc_read(0x07), 0x0F);  // 1Fh with bit 4 taken from the write
    crtc(0x11, 0x0E);
    crtc(0x01, 0x27);
    EXPECT_EQ(crtc_read(0x01), 0x27);
    EXPECT_EQ(rt_in8(0x3D4), 0x01);

    // The attribute flip-flop alternates index and data; a status read resets it.
    rt_in8(0x3DA);
    rt_out8(0x3C0, 0x31);  // index 11h (bit 5 kept in the index only)
    rt_out8(0x3C0, 0x2A);
    EXPECT_EQ(g_attr[0x11], 0x2A);
    EXPECT_EQ(rt_in8(0x3C0), 0x31);
    EXPECT_EQ(rt_in8(0x3C1), 0x2A);
    rt_out8(0x3C0, 0x12);  // an index again
    rt_in8(0x3DA);
    rt_out8(0x3C0, 0x13);
    rt_out8(0x3C0, 0x05);
    EXPECT_EQ(g_attr[0x13], 0x05);

    rt_out8(0x3C2, 0xE3);
    EXPECT_EQ(rt_in8(0x3C2), 0x10);
    EXPECT_EQ(rt_in8(0x3CC), 0xE3);
    rt_out16(0x3C4, 0x0402);  // index first, then data
    EXPECT_EQ(g_seq[2], 0x04);
    EXPECT_EQ(rt_in8(0x3C5), 0x04);
    EXPECT_EQ(rt_in8(0x3B0), 0xFF);
}

TEST_F(Vga, RetraceFollowsTheHostClock) {
    VirtualClock::install();
    const u64 cycle = 14286, base = 100 * cycle;
    VirtualClock::now = base + 13000;
    EXPECT_EQ(rt_in8(0x3DA), 0x09);
    VirtualClock::now = base + 12999;
    EXPECT_EQ(rt_in8(0x3DA) & 8, 0);
    VirtualClock::now = base + 32;  // bit 0 follows bit 4 of the time
    EXPECT_EQ(rt_in8(0x3DA), ((base + 32) >> 4) & 1);
    VirtualClock::now = base + 48;
    EXPECT_EQ(rt_in8(0x3DA), ((base + 48) >> 4) & 1);

    // A guest polling for the retrace (1 us per read) sleeps every 200 reads
    // instead of spinning, and no sleep carries it past the retrace.
    VirtualClock::now = base;
    VirtualClock::sleeps.clear();
    vga_retrace_reads = 0;
    int reads = 0;
    while (!(rt_in8(0x3DA) & 8)) {
        VirtualClock::now += 1;
        ASSERT_LT(++reads, 100000);
    }
    EXPECT_LT(VirtualClock::now, base + cycle);
    EXPECT_GE(VirtualClock::sleeps.size(), 9u);
    EXPECT_LT(reads, 4000);  // 13,000 without the pacing
    // Then the end of the retrace and the start of the next one.
    while (rt_in8(0x3DA) & 8) VirtualClock::now += 1;
    EXPECT_GE(VirtualClock::now, base + cycle);
    while (!(rt_in8(0x3DA) & 8)) {
        VirtualClock::now += 1;
        ASSERT_LT(++reads, 100000);
    }
    EXPECT_GE(VirtualClock::now, base + cycle + 13000);
}

TEST_F(Vga, ModesAndPictureSizes) {
    EXPECT_EQ(render().ok, 0);  // text mode: no picture
    vga_set_mode(0x13);
    wr8(0xA0000, 9);
    vga_dac_set(1, 1, 2, 3);
    vga_set_mode(0x93);  // keeps the memory, resets the DAC
    EXPECT_EQ(vga_mode(), 0x13u);
    EXPECT_EQ(render().at(0, 0), 9);
    u8 r, g, b;
    vga_dac_get(1, &r, &g, &b);
    EXPECT_EQ(r, 0x00);
    EXPECT_EQ(b, 0x2A);
    vga_set_mode(0x13);
    EXPECT_EQ(render().at(0, 0), 0);

    struct Case { u32 mode; int width, height; };
    for (Case c : {Case{0x0D, 320, 200}, Case{0x12, 640, 480}, Case{0x11, 640, 480}, Case{0x13, 320, 200}}) {
        vga_set_mode(c.mode);
        Frame f = render();
        EXPECT_EQ(f.ok, 1);
        EXPECT_EQ(f.width, c.width) << c.mode;
        EXPECT_EQ(f.height, c.height) << c.mode;
    }
    // A scan-line repeat beyond the line total: a size and no lines.
    crtc(0x12, 0x0F);
    crtc(0x07, 0x00);
    crtc(0x09, 0x1F);
    Frame f = render();
    EXPECT_EQ(f.ok, 1);
    EXPECT_EQ(f.width, 320);
    EXPECT_EQ(f.height, 0);
    // The mode number goes to the BIOS data area; other numbers are mode 3.
    vga_set_mode(0x04);
    EXPECT_EQ(rd8(0x449), 0x04);
    EXPECT_EQ(render().ok, 0);
}

// A 32-bit store into the window lands as its four bytes would, in every
// write path: chain-4 with all planes or some, Mode X planes, aligned or not.
TEST_F(Vga, WordStoresLandAsTheirFourBytes) {
    struct Case {
        bool mode_x;
        u8 map_mask;
        u32 addr;
    } cases[] = {{false, 0x0F, 0xA0010}, {false, 0x0F, 0xA0013}, {false, 0x05, 0xA0010}, {true, 0x0F, 0xA0010},
                 {true, 0x06, 0xA0021}, {false, 0x0F, 0xAFFFC}};
    for (const Case& c : cases) {
        const std::vector<u8> bytes = planes_after(c.mode_x, c.map_mask, [&] {
            for (u32 i = 0; i < 4; i++) wr8(c.addr + i, (u8)(0xA1 + 0x11 * i));
        });
        const std::vector<u8> words = planes_after(c.mode_x, c.map_mask, [&] { wr32(c.addr, 0xD4C3B2A1u); });
        EXPECT_TRUE(bytes == words) << "mode X " << c.mode_x << ", map mask " << (int)c.map_mask << ", at "
                                    << std::hex << c.addr;
    }
}

// A block stored into the window lands as its bytes would, one at a time in
// ascending order, in every write path: chain-4 with all planes or some,
// Mode X planes, aligned or not, and a run that leaves the window.
TEST_F(Vga, BlockStoresLandAsTheirBytes) {
    struct Case {
        bool mode_x;
        u8 map_mask;
        u32 addr;
        u32 dwords;
    } cases[] = {{false, 0x0F, 0xA0140, 80}, {false, 0x0F, 0xA0013, 7}, {false, 0x05, 0xA0010, 9},
                 {true, 0x0F, 0xA0010, 20},  {true, 0x06, 0xA0021, 5},  {false, 0x0F, 0xBFFF8, 4}};
    const u32 source = 0x200000, behind = 0xC0000;
    for (const Case& c : cases) {
        // The planes, then the 16 bytes past the window.
        const auto result = [&](bool as_block) {
            std::vector<u8> out = planes_after(c.mode_x, c.map_mask, [&] {
                for (u32 i = 0; i < 16; i++) wr8(behind + i, 0);
                for (u32 i = 0; i < 4 * c.dwords; i++) wr8(source + i, (u8)(0x31 + 7 * i));
                if (as_block) rt_write_block(c.addr, guest_ptr(source), 4 * c.dwords);
                else for (u32 i = 0; i < 4 * c.dwords; i++) wr8(c.addr + i, rd8(source + i));
            });
            for (u32 i = 0; i < 16; i++) out.push_back(rd8(behind + i));
            return out;
        };
        const std::vector<u8> bytes = result(false), moved = result(true);
        EXPECT_TRUE(bytes == moved) << "mode X " << c.mode_x << ", map mask " << (int)c.map_mask << ", at "
                                    << std::hex << c.addr;
    }
}
