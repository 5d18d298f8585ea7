// The palette file loader and the sound library's music module loader and
// reset.
#include "player/24-program/film_fixture.h"

namespace {

using namespace film_test;

// Runs the palette loader on files written for each test. A load that returns normally gives -1.
// One that ends the player gives the exit code, after which the run-time library has to be opened
// again before the next guest call.
class PaletteFile : public FilmTest {
protected:
    // Loads from the path already in guest memory at 0x60000 and leaves quiet_flag alone, so the
    // caller sets both first. Unlike load() it creates no file, which lets a test name one that
    // does not exist.
    int load_named() {
        R.EAX = 0x60000;
        const int code = run_until_exit(play_4004c0);
        if (code >= 0) open(clib_player);
        return code;
    }
    int load(const Bytes& file, bool quiet = false) {
        write_file("C:\\PAL.DAT", file);
        put_string(0x60000, "C:\\PAL.DAT");
        wr32(play::quiet_flag, quiet ? 1 : 0);
        R.EAX = 0x60000;
        const int code = run_until_exit(play_4004c0);
        if (code >= 0) open(clib_player);  // exit closed the library
        return code;
    }
};

// 765 bytes are 255 entries of three, the largest file these tests see accepted. Each byte loses
// its low two bits: 0xFC and 0xFF both become 0x3F, 0x1A becomes 0x06 and 0x0D becomes 0x03.
TEST_F(PaletteFile, EntriesBecomeSixBitValues) {
    Bytes file(765);
    for (size_t i = 0; i < file.size(); i++) file[i] = (u8)(i * 7);
    file[0] = 0x00;
    file[1] = 0x03;
    file[2] = 0xFC;
    file[3] = 0xFF;
    file[4] = 0x1A;  // bytes the text mode would change come through
    file[5] = 0x0D;
    // A guard byte right behind the 255th entry; it must still be 0x77 after the load, so nothing
    // is written past the file's length.
    wr8(play::VideoInfo + play::VideoInfo_palette + 765, 0x77);
    set_all_registers();
    R.EAX = 0x60000;
    EXPECT_EQ(load(file), -1);
    EXPECT_EQ(rd32(play::VideoInfo + play::VideoInfo_palette_count), 255u);
    EXPECT_EQ(get_bytes(play::VideoInfo + play::VideoInfo_palette, 6), (Bytes{0x00, 0x00, 0x3F, 0x3F, 0x06, 0x03}));
    for (size_t i = 6; i < file.size(); i++) EXPECT_EQ(rd8(play::VideoInfo + play::VideoInfo_palette + (u32)i), file[i] >> 2) << i;
    EXPECT_EQ(rd8(play::VideoInfo + play::VideoInfo_palette + 765), 0x77u);
}

// The entry count is the file size divided by three and is stored even when the file is refused:
// 768 gives 256, 0 gives 0 and 4 gives 1 with a byte left over.
TEST_F(PaletteFile, BadFilesEndThePlayerWithOne) {
    struct Case {
        size_t bytes;
        u32 count;
    } cases[] = {{768, 256}, {0, 0}, {4, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        tap_.console.clear();
        EXPECT_EQ(load(Bytes(c.bytes, 0x40)), 1);
        EXPECT_EQ(tap_.console, "palette size\n");
        EXPECT_EQ(rd32(play::VideoInfo + play::VideoInfo_palette_count), c.count);
    }
    // With the quiet flag set the message is dropped, but the exit code stays 1.
    tap_.console.clear();
    EXPECT_EQ(load(Bytes(768, 0), true), 1);
    EXPECT_EQ(tap_.console, "");
    put_string(0x60000, "C:\\NONE.DAT");
    // The quiet load above left the flag at 1, which would suppress the message expected here.
    wr32(play::quiet_flag, 0);
    tap_.console.clear();
    EXPECT_EQ(load_named(), 1);
    EXPECT_EQ(tap_.console, "palette cannot be opened\n");
}

// Modules go through the sound library's module-name registry (48 names)
// into its pool, here 64 KB.
class MusicModules : public FilmTest {
protected:
    static constexpr u32 kPool = 0x800000;
    // Starts with an empty pool, its next free address equal to its base, and with no registered
    // names, so the first module loaded lands at kPool under index 0.
    void SetUp() override {
        FilmTest::SetUp();
        wr32(play::pool_base, kPool);
        wr32(play::pool_next, kPool);
        wr32(play::pool_size, 0x10000);
        wr32(play::module_name_count, 0);
        put_bytes(play::module_signature, {'M', 'O', 'D', '1'});
    }
    // Address the next module will be placed at; compared before and after a load, it tells
    // whether pool space was taken.
    static u32 pool_next() { return rd32(play::pool_next); }
    // The names the registry holds, by index.
    static std::vector<std::string> names() {
        std::vector<std::string> v;
        for (u32 i = 0; i < rd32(play::module_name_count); i++) v.push_back(get_name(play::module_names + 32 * i));
        return v;
    }
    static std::string get_name(u32 at) {
        std::string s;
        for (u8 c; (c = rd8(at)) != 0; at++) s.push_back((char)c);
        return s;
    }
    // Builds a module image: signature at 0, total size at 4, NUL-terminated name at 8 and a count
    // at 0x448. The rest is 0x5A, so a block copied wrongly shows up. The size must reach past
    // 0x44C, since the count is written without a check.
    static Bytes module(const std::string& name, i32 count, u32 size, const char* signature = "MOD1") {
        Bytes m(size, 0x5A);
        for (int i = 0; i < 4; i++) m[i] = (u8)signature[i];
        set32(m, 4, size);
        for (size_t i = 0; i <= name.size(); i++) m[8 + i] = i < name.size() ? (u8)name[i] : 0;
        set32(m, 0x448, (u32)count);
        return m;
    }
    // Loads from a file holding `bytes`, the stream at `at`.
    u32 load(const Bytes& bytes, u32 at = 0) {
        write_file("C:\\SOUND.DAT", bytes);
        put_string(0x60000, "C:\\SOUND.DAT");
        put_string(0x60100, "rb");
        R.EAX = 0x60000;
        R.EDX = 0x60100;
        call_guest(play_fopen);
        const u32 stream = R.EAX;
        R.EAX = stream;
        R.EDX = at;
        R.EBX = 0;
        call_guest(play_413542);
        // Known patterns go in just before the loader runs, so the checks after it prove that EBX,
        // ESI and EBP come back unchanged.
        set_all_registers();
        R.EAX = stream;
        call_guest(play_4119a0);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
        // Kept before the close, which uses EAX for its own argument.
        const u32 result = R.EAX;
        R.EAX = stream;
        call_guest(play_fclose);
        return result;
    }
};

// The count is limited to 32 as a signed number: 33 gives -3 while -1 passes. Sixteen filler bytes
// precede each module, so the load must start at the stream's current position and not at the
// start of the file.
TEST_F(MusicModules, ModulesLoadIntoThePoolUnderTheirNames) {
    struct Case {
        const char* name;
        i32 count;
        u32 result;
    } cases[] = {{"thirtytwo", 32, 0}, {"thirtythree", 33, (u32)-3}, {"minus", -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file(16, 0xEE);
        Bytes m = module(c.name, c.count, 0x500);
        file.insert(file.end(), m.begin(), m.end());
        u32 before = pool_next();
        EXPECT_EQ(load(file, 16), c.result);
        if (c.result == 0) {
            const std::vector<std::string> n = names();
            u32 index = (u32)(std::find(n.begin(), n.end(), c.name) - n.begin());
            EXPECT_EQ(rd32(play::ModuleTable + 4 * index), before);
            EXPECT_EQ(get_bytes(before, 0x500), m);
        } else {
            // A refused module takes no pool space.
            EXPECT_EQ(pool_next(), before);
        }
    }
    // The same name again: its entry takes the new block.
    EXPECT_EQ(load(module("minus", 1, 0x460)), 0u);
    // Two blocks of 0x500 bytes came before, so the new one starts at kPool + 0xA00. "minus" keeps
    // index 1, because the refused "thirtythree" never got an entry, and its old block is not
    // reused.
    EXPECT_EQ(rd32(play::ModuleTable + 4 * 1), kPool + 0xA00);
}

// The result tells the stage that failed: -3 for a header that does not hold up, -4 for a body
// that is cut short or does not fit the pool, -7 for a full name registry.
TEST_F(MusicModules, BadModulesAreRefused) {
    EXPECT_EQ(load(Bytes(0x100, 0)), (u32)-3);                       // ends inside the header
    EXPECT_EQ(load(module("sig", 0, 0x500, "MOD2")), (u32)-3);      // another signature
    EXPECT_EQ(load(module("small", 0, 0x453)), (u32)-3);            // smaller than its header
    EXPECT_EQ(load(module(std::string(32, 'n'), 0, 0x500)), (u32)-3);  // name longer than an entry
    EXPECT_TRUE(names().empty());
    Bytes cut = module("cut", 0, 0x800);
    cut.resize(0x600);
    EXPECT_EQ(load(cut), (u32)-4);  // the file ends inside the module
    // The name is registered before the body is read, so it stays behind although the load failed.
    EXPECT_EQ(names(), (std::vector<std::string>{"cut"}));
    wr32(play::pool_size, 0x100);
    wr32(play::pool_next, kPool);
    EXPECT_EQ(load(module("big", 0, 0x500)), (u32)-4);
    // Fills the registry from its current count up to its 48 entries, with names that differ from
    // the one loaded next.
    for (u32 i = rd32(play::module_name_count); i < 48; i++) put_string(play::module_names + 32 * i, "x" + std::to_string(i));
    wr32(play::module_name_count, 48);
    u32 before = pool_next();
    // The pool is still only 0x100 bytes here, yet the answer is -7 and not -4: the registry is
    // checked before the pool space.
    EXPECT_EQ(load(module("new", 0, 0x500)), (u32)-7);
    EXPECT_EQ(pool_next(), before);
}

TEST_F(MusicModules, ResetPutsTheMusicStateBack) {
    wr8(play::music_state, 3);
    wr32(play::music_counter, 99);
    wr32(play::music_pointer, 0x12345678);
    R.EAX = 0x12345678;
    R.EDX = 0xD0D0D0D0;
    call_guest(play_411ad0);
    EXPECT_EQ(rd8(play::music_state), 0u);
    EXPECT_EQ(rd32(play::music_counter), 0u);
    EXPECT_EQ(rd32(play::music_pointer), 0x42CF88u);
    // Only bits 8 to 15 of EAX are cleared, 0x56 becoming 0; the other three bytes keep the
    // caller's value.
    EXPECT_EQ(R.EAX, 0x12340078u);
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
}

}  // namespace
