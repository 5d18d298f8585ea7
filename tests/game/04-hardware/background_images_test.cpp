// A stored level's background pictures: the layer conversions, the load of
// both pictures and its failures, and the palette parts.
#include <filesystem>

#include "game/04-hardware/hardware_fixture.h"

namespace {

using namespace mxls;

constexpr u32 kRows = 0x700000;  // 200 rows of 320 bytes
// A layer is 256 rows of 324 bytes: 320 pixels, then the row's first four again. Picture rows
// 0-198 come first, one colour fills rows 199-254, and row 255 is left as it was.
constexpr u32 kLayerBytes = 256 * 324;

class BackgroundImages : public HardwareTest {
protected:
    void SetUp() override {
        HardwareTest::SetUp();
        put_string(far_picture_extension, "BGF");
        put_string(near_picture_extension, "BGN");
        put_string(landscape_picture_extension, "PCX");
        put_string(stored_landscape_name, "C:\\LEVELS\\HILL.PCX");
    }
    // A 320 x 200 picture: pixel (x, y) = (x + y) % 48, row 198 starting
    // with `first`; palette entry i = (i, 255 - i, i / 2).
    static std::vector<u8> picture(u8 first = 7) {
        std::vector<u8> p(320 * 200);
        for (u32 y = 0; y < 200; y++)
            for (u32 x = 0; x < 320; x++) p[320 * y + x] = (u8)((x + y) % 48);
        // The first pixel of row 198 becomes the fill below the picture. The pattern alone would
        // put 198 % 48 = 6 here, so 7 or 47 shows that this very pixel was used.
        p[320 * 198] = first;
        return p;
    }
    u8 layer(u32 base, u32 row, u32 column) const { return rd8(base + 324 * row + column); }
    // Besides loading, this checks on success and failure alike that the stored name still ends in
    // PCX and that the palette mode is 0 afterwards.
    void load() {
        set_registers(0);
        call_guest(mxls_4195a1);
        EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
        EXPECT_EQ(get_string(stored_landscape_name), "C:\\LEVELS\\HILL.PCX");
        EXPECT_EQ(rd32(pcx_palette_mode), 0u);
    }
};

TEST_F(BackgroundImages, LayersConvertTheColoursAndRepeatTheRowStarts) {
    struct Case {
        GuestFn convert;
        u32 layer, part, part_bytes;
        std::vector<std::pair<u8, u8>> colours;
    };
    // Far colours move up by 16 and near ones by 128, wrapping at 256: 240 + 16 gives 0, 200 + 128
    // gives 72. The parts hold 16 and 48 palette entries of four bytes.
    const Case cases[] = {
        {mxls_419471, BackgroundLayerFar, far_palette_part, 64, {{0, 16}, {15, 31}, {240, 0}}},
        {mxls_4194e1, BackgroundLayerNear, near_palette_part, 192, {{0, 128}, {1, 129}, {47, 175}, {200, 72}}},
    };
    // The values repeat only after 256 bytes, so a part copied from the wrong offset within that
    // span would differ.
    for (u32 i = 0; i < 1024; i++) wr8(ScenePalette + i, (u8)(i * 7));
    for (const Case& c : cases) {
        std::vector<u8> rows(320 * 200, 3);
        for (size_t i = 0; i < c.colours.size(); i++) rows[i] = c.colours[i].first;
        // The last colour pair doubles as the fill, which must come out converted too: 0 for far,
        // 72 for near.
        rows[320 * 198] = c.colours.back().first;
        rows[320 * 199] = 99;  // row 199 of the picture does not appear
        put_bytes(kRows, rows);
        guest_fill(c.layer, 0xEE, kLayerBytes);
        set_registers(kRows, c.layer);
        call_guest(c.convert);
        EXPECT_TRUE(kept({"EBX", "ECX", "ESI", "EDI", "EBP", "ESP"}));
        for (size_t i = 0; i < c.colours.size(); i++) EXPECT_EQ(layer(c.layer, 0, (u32)i), c.colours[i].second);
        for (u32 row : {0u, 100u, 198u})
            EXPECT_EQ(get_bytes(c.layer + 324 * row + 320, 4), get_bytes(c.layer + 324 * row, 4)) << row;
        u8 fill = c.colours.back().second;
        EXPECT_EQ(get_bytes(c.layer + 324 * 199, 56 * 324), std::vector<u8>(56 * 324, fill));
        EXPECT_EQ(layer(c.layer, 255, 0), 0xEE);
        EXPECT_EQ(get_bytes(c.part, c.part_bytes), get_bytes(ScenePalette, c.part_bytes));
    }
}

TEST_F(BackgroundImages, LevelPicturesBecomeTheLayers) {
    file("LEVELS\\HILL.BGF", pcx_file(320, 199, picture(7), hw::ramp_palette()));
    file("LEVELS\\HILL.BGN", pcx_file(320, 199, picture(47), hw::ramp_palette()));
    load();
    EXPECT_EQ(rd32(level_layer_set), 0x8888u);
    EXPECT_EQ(rd32(layer_set_loaded), 0xFFFFFFFFu);
    EXPECT_EQ(layer(BackgroundLayerFar, 0, 0), 16);
    EXPECT_EQ(layer(BackgroundLayerFar, 1, 14), 31);
    // Row 200 is below the picture, so it shows the fill in place of the pattern.
    EXPECT_EQ(layer(BackgroundLayerFar, 200, 5), 7 + 16);
    EXPECT_EQ(layer(BackgroundLayerNear, 0, 0), 128);
    EXPECT_EQ(layer(BackgroundLayerNear, 0, 47), 175);
    EXPECT_EQ(layer(BackgroundLayerNear, 254, 319), 175);
    // The whole palettes were taken: the parts hold the pictures' colours.
    std::vector<u8> first = {0, 0, 255, 0, 0, 1, 254, 0};
    EXPECT_EQ(get_bytes(far_palette_part, 8), first);
    // Byte 188 starts entry 47, the last of the near part: a zero, then 47, 255 - 47 and 47 / 2.
    EXPECT_EQ(get_bytes(near_palette_part + 188, 4), (std::vector<u8>{0, 47, 208, 23}));

    // After the landscape's own palette, the parts go back in.
    guest_fill(ScenePalette, 0x99, 1024);
    set_registers(0);
    call_guest(mxls_419574);
    EXPECT_TRUE(kept({"EAX", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
    // The offsets match the pixel shifts: entry 16 is at byte 64 and entry 128 at byte 512.
    EXPECT_EQ(get_bytes(ScenePalette + 64, 64), get_bytes(far_palette_part, 64));
    EXPECT_EQ(get_bytes(ScenePalette + 512, 192), get_bytes(near_palette_part, 192));
    // The bytes bordering the two ranges must keep 0x99; the near range ends at 512 + 192 = 704.
    EXPECT_EQ(rd8(ScenePalette + 63), 0x99);
    EXPECT_EQ(rd8(ScenePalette + 128), 0x99);
    EXPECT_EQ(rd8(ScenePalette + 704), 0x99);
}

TEST_F(BackgroundImages, MissingNearPictureReusesTheFarPicturesPixels) {
    file("LEVELS\\HILL.BGF", pcx_file(320, 199, picture(7), hw::ramp_palette()));
    load();
    EXPECT_EQ(rd32(level_layer_set), 0x8888u);
    // The far pixels are converted afresh with the near shift: 1 + 128 = 129.
    EXPECT_EQ(layer(BackgroundLayerNear, 0, 1), 129);
    EXPECT_EQ(layer(BackgroundLayerNear, 200, 0), 7 + 128);
}

TEST_F(BackgroundImages, PicturesThatCannotBeUsedLeaveTheBuiltInLayers) {
    struct Case {
        const char* what;
        // A far size of 1 means the picture as encoded, without resizing.
        size_t far_size, near_size;  // 0: no file
        u32 level_layer_set;
        bool far_converted;
    };
    // In the last case the far layer is already converted when the near picture is refused, yet
    // the layer set stays 0. A near file that is absent, by contrast, does not fail the load.
    const Case cases[] = {
        {"no far picture", 0, 0, 0, false},
        {"far picture of 64 KB", 65536, 0, 0, false},
        {"near picture of 64 KB", 1, 65536, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Files of the previous case would otherwise still be found.
        std::filesystem::remove_all(host_of("C:\\LEVELS"));
        std::vector<u8> far = pcx_file(320, 199, picture(7), hw::ramp_palette());
        if (c.far_size > 1) far.resize(c.far_size, 0);
        if (c.far_size) file("LEVELS\\HILL.BGF", far);
        if (c.near_size) file("LEVELS\\HILL.BGN", std::vector<u8>(c.near_size, 0));
        guest_fill(BackgroundLayerFar, 0xEE, 4);
        guest_fill(ScenePalette, 0x99, 4);
        load();
        EXPECT_EQ(rd32(level_layer_set), c.level_layer_set);
        EXPECT_EQ(layer(BackgroundLayerFar, 0, 0), c.far_converted ? 16 : 0xEE);
        EXPECT_EQ(rd8(ScenePalette), c.far_converted ? 0 : 0x99);
    }
}

}  // namespace
