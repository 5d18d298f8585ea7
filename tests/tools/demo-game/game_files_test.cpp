// The generated game files read by the game's own loaders: every start-up
// and scene file loads (packed ones unpack with a good checksum) and fits
// the buffer it is loaded into, the stored landscapes decode as the level
// loader reads them, and ImageMagick reads the PCX files too.
#include <unistd.h>

#include <cstdio>

#include "game/04-hardware/hardware_fixture.h"
#include "tools/demo-game/demo_game.h"
#include "tools/demo-game/game_files_art.h"
#include "tools/demo-game/game_files_names.h"

namespace {

using namespace mxls;

// The generated folder, made once for all tests.
const demo::Folder& generated() {
    static const demo::Folder folder = [] {
        demo::Folder f;
        demo::write_game_files(f);
        return f;
    }();
    return folder;
}

const demo::Bytes& generated_file(const std::string& path) {
    auto it = generated().files.find(path);
    if (it == generated().files.end()) ADD_FAILURE() << path << " was not generated";
    static const demo::Bytes none;
    return it == generated().files.end() ? none : it->second;
}

// The DOS name the game's string at `at` holds.
std::string dos_name(u32 at) {
    for (size_t i = 0; i < demo::kFileTextCount; i++)
        if (demo::kFileTexts[i].at == at) return demo::kFileTexts[i].text;
    ADD_FAILURE() << std::hex << at << " names no file";
    return "";
}

std::string folder_path(std::string dos) {
    for (char& c : dos)
        if (c == '\\') c = '/';
    return dos;
}

class GameFiles : public HardwareTest {
protected:
    static constexpr u32 kDest = 0x700000;

    void SetUp() override {
        HardwareTest::SetUp();
        put_string(packed_magic, demo::kPackedMagic);
        for (const auto& [path, bytes] : generated().files) {
            std::string dos = path;
            for (char& c : dos)
                if (c == '/') c = '\\';
            file(dos, bytes);
        }
    }
};

TEST_F(GameFiles, PackerWritesTheWorkedExample) {
    const demo::Bytes expected = {'M', 'X', 'P', 'K', 0xFB, 0x40, 0, 0, 9, 0, 0, 0, 0x02, 'a', 'b', 'c', 0x85, 0x02};
    EXPECT_EQ(demo::pack({'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'}), expected);
}

// Each file the start-up and scene loaders read, under the name the game's
// string gives, loads whole through the game's file loader into no more
// bytes than the buffer it is loaded into holds.
TEST_F(GameFiles, StartUpAndSceneFilesLoadAndFitTheirBuffers) {
    struct Buffer {
        u32 first, last;  // guest addresses of the names
        u32 size;         // bytes of the buffer the files are loaded into
    };
    const Buffer buffers[] = {
        {0x450046, 0x4500EC, 256 * 324},   // background layers
        {0x4503BB, 0x4503CC, 256 * 324},   // the start-up layers
        {0x4500FC, 0x450116, 95040},       // water frames
        {0x450311, 0x450311, 320 * 784},   // sprite sheet
        {0x450321, 0x450321, 0x4CCF50 - 0x4C5750},  // weapon icons
        {0x450331, 0x450331, 320 * 32},    // status panel
        {0x450344, 0x450344, 320 * 12},    // bar pictures
        {0x450357, 0x450357, 288 * 56},    // team bars
        {0x450368, 0x450368, 480 * 8},     // message font
        {0x450378, 0x450378, 7104},        // label font
        {0x450388, 0x450388, 320 * 168},   // menu panel background
        {0x450398, 0x450398, 320 * 40},    // menu font
        {0x4503AB, 0x4503AB, 0x4F1DB0 - 0x4EFD30},  // team markers
    };
    int packed = 0;
    for (size_t i = 0; i < demo::kFileTextCount; i++) {
        const demo::GameText& t = demo::kFileTexts[i];
        u32 size = 0;
        for (const Buffer& b : buffers)
            if (t.at >= b.first && t.at <= b.last) size = b.size;
        if (t.at >= 0x450125 && t.at <= 0x450301) size = std::string(t.text).ends_with(".PAL") ? 1024 : 320 * 240;
        if (size == 0) continue;  // not loaded by these loaders
        SCOPED_TRACE(t.text);
        const demo::Bytes& f = generated_file(folder_path(t.text));
        const bool is_packed = f.size() >= 12 && std::equal(f.begin(), f.begin() + 4, demo::kPackedMagic);
        packed += is_packed;
        const u32 loaded = is_packed ? (u32)(f[8] | f[9] << 8 | f[10] << 16 | f[11] << 24) : (u32)f.size();
        EXPECT_LE(loaded, size);
        EXPECT_GT(loaded, 0u);
        set_registers(name(t.text), kDest);
        ASSERT_EQ(run_until_exit(mxls_40666b), -1);
        EXPECT_EQ(R.EAX, 1u);
        if (is_packed) {
            const u32 checksum = (u32)(f[4] | f[5] << 8 | f[6] << 16 | f[7] << 24);
            EXPECT_EQ(demo::packed_checksum(get_bytes(kDest, loaded)), checksum);
        }
    }
    EXPECT_GT(packed, 20);
}

// A 960 x 400 landscape decodes into the landscape map as the level loader
// reads it: ground below, 128 above; its far picture decodes at 320 x 200.
TEST_F(GameFiles, StoredLandscapesDecode) {
    constexpr u32 kImage = 0x600000, kPixels = 0x800000, kPalette = 0x7F0000;
    const std::string level = dos_name(level_name_format);
    const std::string hills = level.substr(0, level.size() - 2) + "HILLS";
    struct Picture {
        u32 extension;
        GuestFn decoder;
        u32 width, height;
    };
    for (const Picture& p : {Picture{landscape_picture_extension, mxls_406c1f, 960, 400},
                             Picture{far_picture_extension, mxls_406c8f, 320, 200}}) {
        const u32 extension = p.extension, width = p.width, height = p.height;
        const GuestFn decoder = p.decoder;
        const demo::Bytes& f = generated_file(folder_path(hills + "." + dos_name(extension)));
        SCOPED_TRACE(dos_name(extension));
        ASSERT_LT(f.size(), 65536u);  // the level loader's buffer
        put_bytes(kImage, f);
        set_registers(kImage, kPixels, kPalette, (u32)f.size());
        call_guest(decoder);
        EXPECT_EQ(rd32(pcx_bytes_per_line), width);
        EXPECT_EQ(rd32(pcx_ymax), height - 1);
    }
    // The far picture was decoded last; decode the landscape again.
    const demo::Bytes& landscape = generated_file(folder_path(hills + "." + dos_name(landscape_picture_extension)));
    put_bytes(kImage, landscape);
    set_registers(kImage, kPixels, kPalette, (u32)landscape.size());
    call_guest(mxls_406c1f);
    EXPECT_EQ(rd8(kPixels + 40 * 960 + 10), 128);  // sky
    EXPECT_LT(rd8(kPixels + 380 * 960 + 10), 128);  // ground
    EXPECT_EQ(rd8(kPalette + 4 * 16 + 1), landscape[landscape.size() - 768 + 3 * 16]);  // a scene colour
}

TEST_F(GameFiles, ImageMagickReadsThePcxFiles) {
    if (access("/usr/bin/identify", X_OK) != 0) GTEST_SKIP() << "ImageMagick missing";
    int read = 0;
    for (const auto& [path, bytes] : generated().files) {
        if (!path.starts_with("LEVELS/") || path.ends_with(".TXT")) continue;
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
        EXPECT_EQ(w, path.ends_with(".PCX") ? 960u : 320u);
        EXPECT_EQ(h, path.ends_with(".PCX") ? 400u : 200u);
        EXPECT_GT(colours, 8u);
        read++;
    }
    EXPECT_GE(read, 3);
}

}  // namespace
