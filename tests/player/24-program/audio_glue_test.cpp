// The audio glue between the film engine and the sound library: the device
// choice, the start at three blocks a second, the format check and the stop.
// The sound library is stood in for by its contract.
#include "player/24-program/film_fixture.h"

namespace {

using namespace film_test;

class AudioGlue : public FilmTest {
protected:
    struct LibCall {
        u32 address, eax, edx;
    };
    static inline std::vector<LibCall> lib;
    static inline u32 working = 0;  // devices that initialise
    static inline u32 rate = 0;     // the rate asked for, reported back
    static void note(u32 address) { lib.push_back({address, R.EAX, R.EDX}); }
    void SetUp() override {
        FilmTest::SetUp();
        lib.clear();
        working = 512 | 256;
        rate = 0;
        use_player_table({
            {0x40ed10, [] { note(0x40ed10); R.EAX = 0; RET(); }},
            {0x40f380, [] { note(0x40f380); rate = stack_arg(1); R.EAX = 0; RETN(8); }},
            {0x40e3e0, [] { note(0x40e3e0); R.EAX = R.EAX & ~working; RET(); }},
            {0x40f3c0, [] {
                 note(0x40f3c0);
                 wr32(R.EDX, 8);
                 wr32(R.EBX, 0);
                 wr32(R.ECX, 1);
                 wr32(stack_arg(0), 0);
                 wr32(stack_arg(1), rate);
                 R.EAX = 0;
                 RETN(8);
             }},
            {0x40f460, [] { note(0x40f460); R.EAX = (u32)-1; RET(); }},
            {0x40f350, [] { note(0x40f350); R.EAX = 0; RET(); }},
            {0x40e760, [] { note(0x40e760); R.EAX = 0; RET(); }},
        });
    }
    u32 start(u32 hz, u32 bits, u32 channels) {
        set_all_registers();
        R.EAX = hz;
        R.EDX = bits;
        R.EBX = channels;
        call_guest(play_4000c0);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
        return R.EAX;
    }
    std::vector<u32> initialised() const {
        std::vector<u32> v;
        for (const LibCall& c : lib)
            if (c.address == 0x40e3e0) v.push_back(c.eax);
        return v;
    }
    bool called(u32 address) const {
        return std::any_of(lib.begin(), lib.end(), [&](const LibCall& c) { return c.address == address; });
    }
};

TEST_F(AudioGlue, DeviceIsChosenAndGivenTheRefill) {
    struct Case {
        const char* name;
        i32 option;
        const char* blaster_variable;
        u32 working;
        std::vector<u32> tried;
        u32 result, option_after;
    } cases[] = {
        {"automatic: the Sound Blaster", 0, "BLASTER", 512 | 256, {512}, 11025, 512},
        {"option 512", 512, "NOSUCH", 512, {512}, 11025, 512},
        {"only the UltraSound variable", 0, "NOSUCH", 256, {256}, 11025, 256},
        {"automatic, the Sound Blaster fails", 0, "BLASTER", 256, {512}, 0, 0},
        {"option 256 failing: no fallback", 256, "BLASTER", 512, {256}, 0, 0},
        {"no sound", -1, "BLASTER", 512, {}, 0, (u32)-1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lib.clear();
        working = c.working;
        wr32(play::sound_option, (u32)c.option);
        put_string(play::sound_blaster_variable, c.blaster_variable);
        // The UltraSound's variable is read from the same environment: only
        // BLASTER is set there, so it is named BLASTER where the case needs it.
        put_string(play::ultrasound_variable, std::string(c.blaster_variable) == "NOSUCH" ? "BLASTER" : "ULTRASND");
        EXPECT_EQ(start(11025, 8, 1), c.result);
        EXPECT_EQ(initialised(), c.tried);
        EXPECT_EQ(rd32(play::sound_option), c.option_after);
        EXPECT_EQ(called(0x40f350), c.result != 0);
        for (const LibCall& l : lib) {
            if (l.address == 0x40ed10) {
                EXPECT_EQ(l.edx, 3u);
            }
            if (l.address == 0x40f350) {
                EXPECT_EQ(l.edx, 0x407850u);
            }
        }
        if (c.result) {
            EXPECT_EQ(rate, 11025u);
        }
    }
}

// The library delivers 8-bit mono only: other films start it, fail the
// check and shut it down again.
TEST_F(AudioGlue, FormatTheLibraryCannotDeliverShutsItDown) {
    for (auto [bits, channels] : {std::pair<u32, u32>{16, 1}, {8, 2}}) {
        lib.clear();
        wr32(play::sound_option, 0);
        put_string(play::sound_blaster_variable, "BLASTER");
        EXPECT_EQ(start(22050, bits, channels), 0u);
        EXPECT_EQ(initialised(), (std::vector<u32>{512}));
        EXPECT_TRUE(called(0x40e760));
        EXPECT_FALSE(called(0x40f350));
        EXPECT_EQ(rd32(play::sound_option), 0u);
    }
    lib.clear();
    call_guest(play_4000b0);
    EXPECT_TRUE(called(0x40e760));
}

}  // namespace
