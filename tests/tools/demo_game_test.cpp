// The generated game folder: the executables it writes load as the loader
// expects, and the folder is one the launcher accepts.
#include <filesystem>

#include "app/launcher.h"
#include "tests/guest_fixture.h"
#include "tests/test_files.h"
#include "tools/demo-game/demo_game.h"

class DemoGameTest : public GuestTest {};

TEST_F(DemoGameTest, ExecutableLoadsItsObjectsWhereTheImageHasThem) {
    demo::Image image(0x400000, 0x30000);
    image.put32(0x400010, 0x12345678);           // code object
    image.put_string(0x41FFFE, "split");         // across the split
    image.put32s(0x42F000, {1, 2, 3});           // last page of the data object
    std::vector<uint8_t> file = demo::le_executable(image, 0x420000, 0x400010, 0x42E000);

    u32 top = 0;
    ASSERT_EQ(le_load(file.data(), file.size(), &top), 0);
    EXPECT_EQ(top, 0x430000u);
    for (u32 a = image.base(); a < image.end(); a++) ASSERT_EQ(rd8(a), image.get8(a)) << std::hex << a;
    // The header names the start registers: EIP in object 1, ESP in object 2.
    u32 le = file[0x3C] | file[0x3D] << 8;
    auto at = [&](u32 off) { return (u32)(file[le + off] | file[le + off + 1] << 8 | file[le + off + 2] << 16 | file[le + off + 3] << 24); };
    EXPECT_EQ(at(0x18), 1u);
    EXPECT_EQ(at(0x1C), 0x10u);
    EXPECT_EQ(at(0x20), 2u);
    EXPECT_EQ(at(0x24), 0xE000u);
    // Pages of zeros are not in the file.
    EXPECT_LT(file.size(), 4u * 0x1000 + 0x400);
}

TEST_F(DemoGameTest, ImageStopsTheGeneratorOutsideItsBoundsAndForTooLongTexts) {
    demo::Image image(0x400000, 0x1000);
    EXPECT_EXIT(image.put32(0x400FFE, 0), testing::ExitedWithCode(1), "outside the image");
    EXPECT_EXIT(image.put_string(0x400000, "abcd", 4), testing::ExitedWithCode(1), "needs 5 bytes");
    demo::Folder folder;
    folder.add("BIN/A", {});
    EXPECT_EXIT(folder.add("BIN/A", {}), testing::ExitedWithCode(1), "written twice");
    EXPECT_EXIT(folder.add("../A", {}), testing::ExitedWithCode(1), "not a relative path");
}

TEST_F(DemoGameTest, GeneratedFolderIsOneTheLauncherAccepts) {
    const std::string dir = MOXEL64_BINARY_DIR "/demo-game";
    EXPECT_EQ(game_check_dir(dir.c_str()), nullptr);
    std::string exe = read_file(dir + "/BIN/MXLS.EXE");
    u32 top = 0;
    ASSERT_EQ(le_load((const u8*)exe.data(), exe.size(), &top), 0);
    EXPECT_EQ(top, demo::kGameEnd);
}
