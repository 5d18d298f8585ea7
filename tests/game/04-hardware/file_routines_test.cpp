// The file probes and the file routines over the emulated DOS: whole-file
// loads (plain and packed), reads of a file's start, writes, and the game
// clock held while they read.
#include "game/04-hardware/hardware_fixture.h"

namespace {

using namespace mxls;

// Every DOS call lets three game ticks pass, as timer interrupts would
// during a slow read.
void ticking_service(u8 v) {
    if (v == 0x21) wr32(timer_ticks, rd32(timer_ticks) + 3);
    ServiceTap::hook(v);
}

class FileRoutines : public HardwareTest {
protected:
    static constexpr u32 kDest = 0x700000;
    void SetUp() override {
        HardwareTest::SetUp();
        g_rt_hooks.clib_int = ticking_service;
        wr32(timer_ticks, 1000);
    }
    // mxls_40666b with the name and destination; the exit code or -1.
    int load(const std::string& n, u32 dest = kDest) {
        set_registers(name(n), dest);
        return run_until_exit(mxls_40666b);
    }
};

// Bytes that pack well but not into nothing: runs, repeats and noise.
std::vector<u8> picture_like(size_t n) {
    std::vector<u8> v = hw::noise(n, 7);
    for (size_t i = 0; i < n; i++)
        if (i % 97 < 60) v[i] = (u8)(i / 97);
    return v;
}

TEST_F(FileRoutines, PackedFileUnpacksWithTheClockHeld) {
    std::vector<u8> data = picture_like(60000);
    std::vector<u8> packed = hw::pack(data);
    ASSERT_LE(packed.size(), 40960u);
    file("SHEET.PAK", packed);
    ASSERT_EQ(load("SHEET.PAK"), -1);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_TRUE(kept({"EBX", "ECX", "ESI", "EDI", "EBP", "ESP"}));
    EXPECT_EQ(get_bytes(kDest, data.size()), data);
    EXPECT_EQ(rd8(kDest + (u32)data.size()), 0);
    EXPECT_EQ(ticks(), 1000u);
    EXPECT_EQ(depth(), 0u);
}

// The limit is on the packed image as stored: trailing bytes after the last
// token count.
TEST_F(FileRoutines, PackedImagesUpTo40960BytesLoad) {
    std::vector<u8> data = {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'};
    std::vector<u8> packed = hw::pack(data);
    packed.resize(40960, 0x77);
    file("FULL.PAK", packed);
    ASSERT_EQ(load("FULL.PAK"), -1);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(get_bytes(kDest, 9), data);

    packed.push_back(0x77);
    file("OVER.PAK", packed);
    EXPECT_EQ(load("OVER.PAK", kDest + 0x100), 1);
    EXPECT_EQ(tap_.console, "OVER.PAK is too large\n");
    EXPECT_EQ(rd8(kDest + 0x100), 0);
}

TEST_F(FileRoutines, PlainFilesAreReadAsTheyAre) {
    std::vector<u8> plain = hw::noise(3000);
    file("PLAIN.DAT", plain);
    ASSERT_EQ(load("PLAIN.DAT"), -1);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(get_bytes(kDest, plain.size()), plain);

    // A packed file whose declared size is its own size is not unpacked.
    std::vector<u8> same = hw::packed_file(0, 21, {0x07, 1, 2, 3, 4, 5, 6, 7, 8});
    file("SAME.PAK", same);
    ASSERT_EQ(load("SAME.PAK"), -1);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(get_bytes(kDest, same.size()), same);

    file("EMPTY.DAT", {});
    guest_fill(kDest, 0x33, 16);
    ASSERT_EQ(load("EMPTY.DAT"), -1);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(get_bytes(kDest, 16), std::vector<u8>(16, 0x33));
    EXPECT_EQ(ticks(), 1000u);
}

// A plain file larger than the buffer it is loaded into fills the buffer
// only and answers 0.
TEST_F(FileRoutines, PlainLoadStopsAtTheEndOfTheBuffer) {
    constexpr u32 kSetupBlock = 0x4609E0, kSetupSize = 4824;
    std::vector<u8> big = hw::noise(5000);
    file("SETUP.DAT", big);
    wr8(kSetupBlock + kSetupSize, 0x5A);
    ASSERT_EQ(load("SETUP.DAT", kSetupBlock), -1);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(get_bytes(kSetupBlock, kSetupSize), std::vector<u8>(big.begin(), big.begin() + kSetupSize));
    EXPECT_EQ(rd8(kSetupBlock + kSetupSize), 0x5A);
}

TEST_F(FileRoutines, MissingFileEndsTheProgramInTheSizeQuery) {
    EXPECT_EQ(load("NOWHERE.DAT"), 1);
    EXPECT_EQ(tap_.console, "cannot size NOWHERE.DAT\n");
}

TEST_F(FileRoutines, ReadingTheStartOfAFile) {
    std::vector<u8> bytes = hw::noise(300);
    file("PARAM.TXT", bytes);
    struct Case {
        const char* file;
        u32 count;
        u32 result;
        u32 read;  // bytes that reach the buffer
    };
    const Case cases[] = {
        {"PARAM.TXT", 128, 1, 128},
        {"PARAM.TXT", 300, 1, 300},
        {"PARAM.TXT", 65536, 0, 300},
        {"NOWHERE.TXT", 128, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file + std::string(" ") + std::to_string(c.count));
        guest_fill(kDest, 0xCC, 400);
        set_registers(name(c.file), kDest, c.count);
        call_guest(mxls_406752);
        EXPECT_EQ(R.EAX, c.result);
        EXPECT_TRUE(kept({"ECX", "ESI", "EDI", "EBP", "ESP"}));
        EXPECT_EQ(get_bytes(kDest, c.read), std::vector<u8>(bytes.begin(), bytes.begin() + c.read));
        EXPECT_EQ(rd8(kDest + c.read), 0xCC);
        EXPECT_EQ(ticks(), 1000u);
        EXPECT_EQ(depth(), 0u);
    }
}

TEST_F(FileRoutines, WritingAFile) {
    std::vector<u8> bytes = hw::noise(700);
    put_bytes(kDest, bytes);
    set_registers(name("SAVED.DAT"), kDest, 700);
    call_guest(mxls_4067a4);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_TRUE(kept({"ECX", "ESI", "EDI", "EBP", "ESP"}));
    EXPECT_EQ(file("SAVED.DAT"), hw::as_string(bytes));

    std::filesystem::create_directories(host_of("C:\\BUSY"));  // a folder cannot be created as a file
    set_registers(name("BUSY"), kDest, 700);
    EXPECT_EQ(run_until_exit(mxls_4067a4), 1);
    EXPECT_EQ(tap_.console, "cannot create BUSY\n");
}

TEST_F(FileRoutines, ProbesSizeAFileOrTellItExists) {
    file("TEN.DAT", std::vector<u8>(10, 1));
    file("EMPTY.DAT", {});
    struct Case {
        GuestFn probe;
        const char* file;
        u32 result;
    };
    const Case cases[] = {
        {mxls_40650a, "TEN.DAT", 10},   {mxls_40650a, "EMPTY.DAT", 0},  {mxls_40655b, "TEN.DAT", 10},
        {mxls_40655b, "EMPTY.DAT", 0},  {mxls_40655b, "NOWHERE.DAT", 0}, {mxls_406590, "TEN.DAT", 1},
        {mxls_406590, "EMPTY.DAT", 1},  {mxls_406590, "NOWHERE.DAT", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        set_registers(name(c.file));
        u32 before = ticks();
        call_guest(c.probe);
        EXPECT_EQ(R.EAX, c.result);
        EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
        // Only the existence test holds the clock.
        if (c.probe == mxls_406590) {
            EXPECT_EQ(ticks(), before);
        } else {
            EXPECT_GT(ticks(), before);
        }
    }
    EXPECT_EQ(depth(), 0u);
}

}  // namespace
