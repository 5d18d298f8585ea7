// The PCX reader, on pictures made by ImageMagick (checked against Pillow)
// and on hand-made ones, and the directory listing.
#include <filesystem>
#include <set>

#include "game/04-hardware/hardware_fixture.h"
#include "tests/tool_run.h"

namespace {

using namespace mxls;

constexpr u32 kImage = 0x700000;
constexpr u32 kPixels = 0x800000;
constexpr u32 kPalette = 0x7F0000;

class PcxPictures : public HardwareTest {
protected:
    // Places the file and decodes it with `decoder`, which answers whether it
    // accepted the picture.
    void decode(GuestFn decoder, const std::vector<u8>& file, u32 pixels = kPixels, u32 palette = kPalette,
                bool accepted = true) {
        put_bytes(kImage, file);
        // EAX is the file, EDX the pixels, EBX the palette and ECX the file's length. EBX and EDX
        // may come back changed, so kept() does not name them.
        set_registers(kImage, pixels, palette, (u32)file.size());
        call_guest(decoder);
        EXPECT_EQ(R.EAX, accepted ? 1u : 0u);
        EXPECT_TRUE(kept({"ECX", "ESI", "EDI", "EBP", "ESP"}));
    }
    // The 1,024-byte palette the game makes of a 768-byte file palette.
    static std::vector<u8> game_palette(const std::vector<u8>& rgb) {
        std::vector<u8> p;
        // Each entry becomes a 0 byte, then red, green and blue unscaled, so 252 stays 252. The
        // argument must hold at least 768 bytes.
        for (size_t i = 0; i < 768; i += 3) p.insert(p.end(), {0, rgb[i], rgb[i + 1], rgb[i + 2]});
        return p;
    }
};

TEST_F(PcxPictures, ImageMagickLandscapeDecodesAsPillowReadsIt) {
    TempDir tmp;
    std::string pcx = tmp / "level.pcx";
    ASSERT_TRUE(run_tool({"/usr/bin/convert", "-size", "960x400", "xc:#80a0ff", "-fill", "#604020", "-draw",
                          "rectangle 0,300 959,399", "-fill", "#20c020", "-draw", "circle 480,200 480,260", "-fill",
                          "#ffff00", "-draw", "polygon 10,10 200,50 100,290", "+dither", "-colors", "16", "-type",
                          "Palette", "-depth", "8", pcx}));
    ASSERT_TRUE(run_tool({"/usr/bin/python3", "-c",
                          "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                          "open(sys.argv[2], 'wb').write(im.tobytes())\n"
                          "open(sys.argv[3], 'wb').write(bytes(im.getpalette()[:768]))\n",
                          pcx, tmp / "pixels", tmp / "palette"}));
    std::string file = read_file(pcx), pixels = read_file(tmp / "pixels"), rgb = read_file(tmp / "palette");
    ASSERT_EQ(pixels.size(), 384000u);
    // Mode 1 takes the file's whole palette. Otherwise only entries 16 to 175 would come from it,
    // and the comparison with Pillow's palette could fail.
    wr32(pcx_palette_mode, 1);
    wr8(LandscapeMap + 384000, 0x5A);
    decode(mxls_406c1f, std::vector<u8>(file.begin(), file.end()), LandscapeMap, ScenePalette);
    EXPECT_EQ(rd32(pcx_bytes_per_line), 960u);
    EXPECT_EQ(rd32(pcx_ymax), 399u);
    // EXPECT_TRUE on the comparison keeps a failure from printing two vectors of 384,000 bytes.
    EXPECT_TRUE(get_bytes(LandscapeMap, 384000) == std::vector<u8>(pixels.begin(), pixels.end()));
    EXPECT_EQ(rd8(LandscapeMap + 384000), 0x5A);
    EXPECT_EQ(get_bytes(ScenePalette, 1024), game_palette(std::vector<u8>(rgb.begin(), rgb.end())));
}

TEST_F(PcxPictures, RunBytesAboveC0hCountTheNextByte) {
    // C0h is the value 192; C1h 07h one 7; FFh 00h 63 zeros.
    std::vector<u8> file = pcx_file(70, 0, {}, {});
    // The pixels add up to the row: 1 + 1 + 63 + 5 = 70. The 71st byte has to keep its filler.
    file.insert(file.end(), {0xC0, 0xC1, 0x07, 0xFF, 0x00, 1, 2, 3, 4, 5});
    guest_fill(kPixels, 0xEE, 80);
    decode(mxls_406c8f, file);
    std::vector<u8> expected = {192, 7};
    expected.resize(65, 0);
    expected.insert(expected.end(), {1, 2, 3, 4, 5, 0xEE});
    EXPECT_EQ(get_bytes(kPixels, 71), expected);
}

// A run that crosses a row's end goes on in the next row's place; one that
// crosses the last row's end stops there.
TEST_F(PcxPictures, RowsAreNotAlignedButThePictureEndsAtItsLastRow) {
    // The second argument is the last row's number, so 1 means two rows, 8 pixels in all. The six
    // 9s run two pixels into the second row, then 2 and 3 fill it; the bytes after them are left
    // unused.
    std::vector<u8> file = pcx_file(4, 1, {}, {});
    file.insert(file.end(), {0xC6, 9, 2, 3, 4, 5, 0xC3, 6});
    guest_fill(kPixels, 0xEE, 16);
    decode(mxls_406c8f, file);
    EXPECT_EQ(get_bytes(kPixels, 10), (std::vector<u8>{9, 9, 9, 9, 9, 9, 2, 3, 0xEE, 0xEE}));

    std::vector<u8> last = pcx_file(4, 0, {}, {});
    last.insert(last.end(), {1, 0xC5, 7});
    guest_fill(kPixels, 0xEE, 16);
    decode(mxls_406c8f, last);
    EXPECT_EQ(get_bytes(kPixels, 6), (std::vector<u8>{1, 7, 7, 7, 0xEE, 0xEE}));
}

// Reading ends with the file, writing with the destination's buffer.
TEST_F(PcxPictures, DecodingStaysInsideTheFileAndTheBuffer) {
    std::vector<u8> file = pcx_file(10, 0, {}, {});
    file.insert(file.end(), {1, 2, 3, 0xC5});  // the run's value lies past the end
    // These bytes follow the file in memory. A decoder that ignored the length in ECX would take
    // 44h as the run's value; here the run writes nothing, yet the picture still counts as
    // accepted.
    put_bytes(kImage + (u32)file.size(), {0x44, 0x44, 0x44, 0x44});
    guest_fill(kPixels, 0xEE, 12);
    decode(mxls_406c8f, file);
    EXPECT_EQ(get_bytes(kPixels, 5), (std::vector<u8>{1, 2, 3, 0xEE, 0xEE}));

    // 20 pixels into the last 10 bytes of the 64 KB store.
    std::vector<u8> wide = pcx_file(20, 0, std::vector<u8>(20, 3), {});
    u32 end = UndoStore + 65536;
    wr8(end, 0x5A);
    // No register gives the buffer's size, so the decoder has to find the end from the address: 10
    // of the 20 pixels are written and the guard byte survives.
    decode(mxls_406c8f, wide, end - 10);
    EXPECT_EQ(get_bytes(end - 10, 10), std::vector<u8>(10, 3));
    EXPECT_EQ(rd8(end), 0x5A);
}

TEST_F(PcxPictures, PaletteTakesOnlyTheMiddleColoursUnlessAskedForAll) {
    std::vector<u8> white(768, 252);
    std::vector<u8> file = pcx_file(2, 0, {1, 2}, white);
    std::vector<u8> base = get_bytes(BasePalette, 1024);
    guest_fill(kPalette, 0x11, 1024);
    decode(mxls_406c8f, file);
    std::vector<u8> expected = base;
    // Entries 16 to 175, bytes 64 to 703, come from the file; those below and above are the base
    // palette's.
    for (u32 i = 16 * 4; i < 176 * 4; i++) expected[i] = i % 4 ? 252 : 0;
    EXPECT_EQ(get_bytes(kPalette, 1024), expected);

    wr32(pcx_palette_mode, 1);
    decode(mxls_406c8f, file);
    EXPECT_EQ(get_bytes(kPalette, 1024), game_palette(white));

    // No marker, or a file too short to hold one: the palette stays.
    guest_fill(kPalette, 0x11, 1024);
    std::vector<u8> unmarked = file;
    // The palette block is a marker byte of 12 and 768 colour bytes, so the marker lies 769 bytes
    // before the file's end.
    unmarked[unmarked.size() - 769] = 11;
    decode(mxls_406c8f, unmarked);
    std::vector<u8> small = pcx_file(2, 0, {1, 2}, {});
    // This file is shorter than 769 bytes, so the marker's place counted from its end lies before
    // kImage. The 12 put there must not pass for a marker, which is why the length has to be
    // checked first.
    wr8(kImage - 769 + (u32)small.size(), 12);
    decode(mxls_406c8f, small);
    EXPECT_EQ(get_bytes(kPalette, 1024), std::vector<u8>(1024, 0x11));
    EXPECT_EQ(get_bytes(kPixels, 2), (std::vector<u8>{1, 2}));
}

TEST_F(PcxPictures, PicturesOfAnotherKindAreLeftAlone) {
    struct Case {
        GuestFn decoder;
        u8 manufacturer, version;
        u16 bytes_per_line, ymax;
        bool decoded;
    };
    // mxls_406c8f refuses a wrong manufacturer or version but takes a picture of 2 by 1.
    // mxls_406c1f refuses that size and also 960 by 399 (ymax 398), and takes 960 by 400.
    const Case cases[] = {
        {mxls_406c8f, 10, 5, 2, 0, true},     {mxls_406c8f, 11, 5, 2, 0, false},
        {mxls_406c8f, 10, 3, 2, 0, false},    {mxls_406c1f, 10, 5, 2, 0, false},
        {mxls_406c1f, 10, 5, 960, 398, false}, {mxls_406c1f, 10, 5, 960, 399, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.manufacturer) + " " + std::to_string(c.version) + " " +
                     std::to_string(c.bytes_per_line) + " " + std::to_string(c.ymax));
        std::vector<u8> file = pcx_file(c.bytes_per_line, c.ymax, std::vector<u8>(c.bytes_per_line * (c.ymax + 1u), 5),
                                            hw::ramp_palette());
        file[0] = c.manufacturer;
        file[1] = c.version;
        guest_fill(kPixels, 0xEE, 4);
        guest_fill(kPalette, 0x11, 4);
        decode(c.decoder, file, kPixels, kPalette, c.decoded);
        EXPECT_EQ(rd8(kPixels), c.decoded ? 5 : 0xEE);
        EXPECT_EQ(rd8(kPalette + 1), c.decoded ? rd8(BasePalette + 1) : 0x11);  // entry 0 from the base palette
        // The header fields are stored even when the picture is refused, so after a refusal they
        // describe the refused file.
        EXPECT_EQ(rd32(pcx_bytes_per_line), c.bytes_per_line);
        EXPECT_EQ(rd32(pcx_ymax), c.ymax);
    }
}

class DirectoryListing : public HardwareTest {
protected:
    void list(const std::string& pattern) {
        set_registers(name(pattern));
        call_guest(mxls_406cd4);
        EXPECT_EQ(R.EAX, 0u);
        EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
    }
    // A name slot is 8 bytes with no terminator, so it is read by its width.
    std::string slot(u32 n) const {
        std::string s;
        for (u32 i = 0; i < 8; i++) s.push_back((char)rd8(dir_list_names + 8 * n + i));
        return s;
    }
};

TEST_F(DirectoryListing, SlotsHoldBaseNamesPaddedWithSpaces) {
    file("LEVELS\\ABC.PCX", {1});
    file("LEVELS\\NOEXT", {1});
    file("LEVELS\\EIGHTCHR.PCX", {1});
    std::filesystem::create_directories(host_of("C:\\LEVELS\\SUB.PCX"));  // folders are not listed
    // The filler covers all 256 slots of 8 bytes, so the blanks found in slots 3 and 255 show that
    // the listing clears what it does not fill.
    guest_fill(dir_list_names, 'x', 2048);
    list("C:\\LEVELS\\*.*");
    ASSERT_EQ(rd32(dir_list_count), 3u);
    std::vector<std::string> names = {slot(0), slot(1), slot(2)};
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"ABC     ", "EIGHTCHR", "NOEXT   "}));
    EXPECT_EQ(slot(3), "        ");
    EXPECT_EQ(slot(255), "        ");

    // A pattern without a match still returns EAX = 0; the count drops to 0 and the names of the
    // listing before are wiped.
    list("C:\\LEVELS\\*.BMP");
    EXPECT_EQ(rd32(dir_list_count), 0u);
    EXPECT_EQ(slot(0), "        ");
}

TEST_F(DirectoryListing, AtMost256NamesAreListed) {
    std::vector<std::string> all;
    for (int i = 0; i < 300; i++) {
        char n[16];
        snprintf(n, sizeof n, "L%03d.PCX", i);
        file(std::string("MANY\\") + n, {1});
    }
    list("C:\\MANY\\*.PCX");
    EXPECT_EQ(rd32(dir_list_count), 256u);
    // The set drops duplicates, so 256 entries mean that each slot holds a different name.
    std::set<std::string> names;
    for (u32 i = 0; i < 256; i++) names.insert(slot(i));
    EXPECT_EQ(names.size(), 256u);
    EXPECT_EQ(slot(0).substr(4), "    ");
}

}  // namespace
