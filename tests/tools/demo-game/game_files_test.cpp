// The generated game files read by the game's own loaders under the names
// the generated executable's strings give: every start-up and scene file
// loads (packed ones unpack with a good checksum) and fits the buffer it is
// loaded into, the demo finds and decodes a stored landscape, and
// ImageMagick reads the PCX files too.
#include <unistd.h>

#include <cstdio>

#include "game/04-hardware/hardware_fixture.h"
#include "tools/demo-game/game_files_art.h"
#include "tools/demo-game/generated_game.h"

namespace {

using namespace mxls;

class GameFiles : public HardwareTest {
protected:
    static constexpr u32 kDest = 0x700000;

    void SetUp() override {
        HardwareTest::SetUp();
        put_string(packed_magic, generated::text(packed_magic));
        for (const auto& [path, bytes] : generated::folder().files) {
            std::string dos = path;
            for (char& c : dos)
                if (c == '/') c = '\\';
            file(dos, bytes);
        }
    }
    // Loads the file the executable's text at `at` names into kDest through
    // the game's file loader; the bytes it holds there.
    u32 load(u32 at) {
        set_registers(name(generated::text(at)), kDest);
        EXPECT_EQ(run_until_exit(mxls_40666b), -1);
        EXPECT_EQ(R.EAX, 1u);
        const demo::Bytes* f = generated::named_file(at);
        if (!f || f->size() < 12 || !std::equal(f->begin(), f->begin() + 4, generated::text(packed_magic).begin()))
            return f ? (u32)f->size() : 0;
        const u32 size = (u32)((*f)[8] | (*f)[9] << 8 | (*f)[10] << 16 | (*f)[11] << 24);
        const u32 checksum = (u32)((*f)[4] | (*f)[5] << 8 | (*f)[6] << 16 | (*f)[7] << 24);
        EXPECT_EQ(demo::packed_checksum(get_bytes(kDest, size)), checksum);
        return size;
    }
};

TEST_F(GameFiles, PackerWritesTheWorkedExample) {
    demo::Bytes expected = {0xFB, 0x40, 0, 0, 9, 0, 0, 0, 0x02, 'a', 'b', 'c', 0x85, 0x02};
    const std::string magic = generated::text(packed_magic);
    expected.insert(expected.begin(), magic.begin(), magic.end());
    EXPECT_EQ(demo::pack({'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}), expected);
}

// Each file the start-up and scene loaders read loads whole into no more
// bytes than the buffer it is loaded into holds.
TEST_F(GameFiles, StartUpAndSceneFilesLoadAndFitTheirBuffers) {
    struct Buffer {
        std::vector<u32> names;  // guest addresses of the file names
        u32 size;                // bytes of the buffer they are loaded into
    };
    const Buffer buffers[] = {
        {{0x450046, 0x450057, 0x450068, 0x45007A, 0x45008C, 0x45009C, 0x4500AC, 0x4500BC, 0x4500CC, 0x4500DC,
          0x4500EC, 0x4503BB, 0x4503CC},
         256 * 324},  // background layers
        {{0x4500FC, 0x450107, 0x450116}, 95040},  // water frames
        {{0x450125, 0x45014D, 0x45016F, 0x450191, 0x4501B3, 0x4501D9, 0x4501FD, 0x450221, 0x450241, 0x450263,
          0x450289, 0x4502AB, 0x4502CD, 0x4502EF},
         1024},  // palettes
        {{0x45013A, 0x45015F, 0x450181, 0x4501A3, 0x4501C7, 0x4501EC, 0x450210, 0x450232, 0x450253, 0x450277,
          0x45029B, 0x4502BD, 0x4502DF, 0x450301},
         320 * 240},                                  // scene pictures
        {{0x450311}, 320 * 784},                      // sprite sheet
        {{0x450321}, 0x4CCF50 - 0x4C5750},            // weapon icons
        {{0x450331}, 320 * 32},                       // status panel
        {{0x450344}, 320 * 12},                       // bar pictures
        {{0x450357}, 288 * 56},                       // team bars
        {{0x450368}, 480 * 8},                        // message font
        {{0x450378}, 7104},                           // label font
        {{0x450388}, 320 * 168},                      // menu panel background
        {{0x450398}, 320 * 40},                       // menu font
        {{0x4503AB}, 0x4F1DB0 - 0x4EFD30},            // team markers
    };
    for (const Buffer& b : buffers)
        for (u32 at : b.names) {
            SCOPED_TRACE(generated::text(at));
            ASSERT_NE(generated::named_file(at), nullptr);
            const u32 loaded = load(at);
            EXPECT_GT(loaded, 0u);
            EXPECT_LE(loaded, b.size);
        }
}

// The game's start-up graphics loader and its layer-set and water-set
// loaders, on the executable's file names and layer-set case table, find
// every file they ask for.
TEST_F(GameFiles, StartUpAndSetLoadersFindTheirFiles) {
    for (u32 at = 0x450000; at < 0x450400; at++) wr8(at, generated::executable().get8(at));
    for (u32 at = LayerSetCaseTable; at < LayerSetCaseTable + 24; at++) wr8(at, generated::executable().get8(at));
    wr32(setup_file_name, 0);
    ASSERT_EQ(run_until_exit(mxls_400ea5), -1);
    EXPECT_EQ(rd32(BackgroundLayerFar + 320), rd32(BackgroundLayerFar));  // a layer row's wrap
    for (u32 set = 0; set < 6; set++) {
        wr32(layer_set_loaded, 0xFFFFFFFF);
        R.EAX = set;
        ASSERT_EQ(run_until_exit(mxls_400a38), -1) << set;
    }
    for (u32 set = 0; set < 3; set++) {
        wr32(loaded_graphics_set, 0xFFFFFFFF);
        R.EAX = set;
        ASSERT_EQ(run_until_exit(mxls_400b0a), -1) << set;
    }
}

// The demo lists the stored landscapes with its pattern and finds them; a
// landscape decodes into the landscape map as the level loader reads it
// (ground below, 128 above), its own far picture at 320 x 200.
TEST_F(GameFiles, DemoFindsStoredLandscapesThatDecode) {
    set_registers(name(generated::text(demo_level_pattern)));
    call_guest(mxls_406cd4);
    ASSERT_GE(rd32(dir_list_count), 1u);
    std::string first = get_string(dir_list_names, 8);
    first.erase(first.find_last_not_of(' ') + 1);
    std::string level = generated::text(demo_level_format);
    level.replace(level.find("%s"), 2, first);
    std::string far = level.substr(0, level.size() - 3) + generated::text(far_picture_extension);

    constexpr u32 kImage = 0x600000, kPixels = 0x800000, kPalette = 0x7F0000;
    auto decode = [&](const std::string& dos, GuestFn decoder) {
        auto it = generated::folder().files.find(generated::path(dos));
        if (it == generated::folder().files.end()) return false;
        EXPECT_LT(it->second.size(), 65536u);  // the level loader's buffer
        put_bytes(kImage, it->second);
        set_registers(kImage, kPixels, kPalette, (u32)it->second.size());
        call_guest(decoder);
        return true;
    };
    ASSERT_TRUE(decode(level, mxls_406c1f)) << level;
    EXPECT_EQ(rd32(pcx_bytes_per_line), 960u);
    EXPECT_EQ(rd32(pcx_ymax), 399u);
    EXPECT_EQ(rd8(kPixels + 40 * 960 + 10), 128);   // sky
    EXPECT_LT(rd8(kPixels + 380 * 960 + 10), 128);  // ground
    if (decode(far, mxls_406c8f)) {
        EXPECT_EQ(rd32(pcx_bytes_per_line), 320u);
        EXPECT_EQ(rd32(pcx_ymax), 199u);
    }
}

TEST_F(GameFiles, ImageMagickReadsThePcxFiles) {
    if (access("/usr/bin/identify", X_OK) != 0) GTEST_SKIP() << "ImageMagick missing";
    int read = 0;
    for (const auto& [path, bytes] : generated::folder().files) {
        if (bytes.size() < 128 || bytes[0] != 10 || bytes[1] != 5) continue;  // PCX version 5
        SCOPED_TRACE(path);
        const std::string host = tmp_.path + "/identify.pcx";
        FILE* out = fopen(host.c_str(), "wb");
        ASSERT_NE(out, nullptr);
        fwrite(bytes.data(), 1, bytes.size(), out);
        fclose(out);
        FILE* p = popen(("/usr/bin/identify -format '%m %w %h %k' " + host + " 2>&1").c_str(), "r");
        ASSERT_NE(p, nullptr);
        char line[256] = {};
        const bool got = fgets(line, sizeof line, p) != nullptr;
        pclose(p);
        ASSERT_TRUE(got);
        unsigned w = 0, h = 0, colours = 0;
        char format[16] = {};
        ASSERT_EQ(sscanf(line, "%15s %u %u %u", format, &w, &h, &colours), 4) << line;
        EXPECT_STREQ(format, "PCX");
        EXPECT_EQ(w, (u32)(bytes[8] | bytes[9] << 8) + 1);
        EXPECT_EQ(h, (u32)(bytes[10] | bytes[11] << 8) + 1);
        EXPECT_GT(colours, 8u);
        read++;
    }
    EXPECT_GE(read, 3);
}

}  // namespace

// The large crater mask in the sprite sheet cuts a disc and nothing else:
// no other picture of the sheet shares its place.  Before, the last big
// explosion frames lay over it, and their fire and smoke cut the landscape
// around every large crater.
TEST_F(GameFiles, LargeCraterMaskCutsADisc) {
    load(0x450311);  // the sprite sheet
    const int left = 256, top = 573, size = 61;
    const double centre = size / 2;
    int cutting = 0;
    for (int y = 0; y < size; y++)
        for (int x = 0; x < size; x++) {
            if (rd8(kDest + (u32)((top + y) * 320 + left + x)) == 128) continue;
            cutting++;
            EXPECT_LE((x - centre) * (x - centre) + (y - centre) * (y - centre), (centre + 0.5) * (centre + 0.5))
                << "a cutting pixel at (" << x << ", " << y << ") of the mask";
        }
    EXPECT_GT(cutting, 2500);  // about pi x 30 x 30
}
