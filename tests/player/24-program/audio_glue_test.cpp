// The audio glue between the film engine and the sound library, on the real
// library: the device choice (the Sound Blaster on the emulated card, the
// UltraSound on the card model), the start at three blocks a second, the
// format check, the refill routine handed over, and the stop.
#include "tests/player/28-sb-speaker/live_card_fixture.h"
#include "tests/player/29-ultrasound/ultrasound_fixture.h"

namespace {

using namespace sound_test;
using gus_test::Card;

constexpr u32 REFILL = 0x407850;

// The card model answers its own ports; the emulated PC the rest.
struct GlueBus {
    static inline Card* card = nullptr;
    static int in(u16 port) { return card->in(port); }
    static void out(u16 port, u8 value) { card->out(port, value); }
};

class AudioGlue : public LiveSbTest {
protected:
    Card card;

    void SetUp() override {
        LiveSbTest::SetUp();
        open_player_process();
        GlueBus::card = &card;
        g_rt_hooks.port_in = GlueBus::in;
        g_rt_hooks.port_out = GlueBus::out;
        put_string(gus_variable, "ULTRASND");
        put_string(gus_format, "%x,%d,%d,%d,%d");
        gus_test::place_driver_data();
        for (u32 i = 0; i < 512; i++) wr32(GusVolumeTable + 4 * i, i * 8);
        wr32(GusVoiceRateTable + 4 * 28, 22050);
        wr32(GusRampPeriodTable + 4 * 28, 100);
        wr32(gus_stream_limit, 0x4000);
        wr32(gus_play_dma, 1);
        wr32(gus_record_dma, 3);
        put_string(sound_blaster_variable, "BLASTER");
        put_string(ultrasound_variable, "ULTRASND");
        R.IF = 1;
    }
    void TearDown() override {
        call_guest(play_4000b0);
        close_player_process();
        LiveSbTest::TearDown();
    }
    // The environment: BLASTER as given, ULTRASND when given.
    void set_environment(const std::string& blaster, const std::string& ultrasnd) {
        u32 at = 0x1000;
        for (const std::string& v : {"BLASTER=" + blaster, "ULTRASND=" + ultrasnd}) {
            if (v == "ULTRASND=") continue;
            put_string(at, v);
            at += (u32)v.size() + 1;
        }
        wr8(at, 0);
    }
    u32 start(u32 hz, u32 bits, u32 channels) {
        set_all_registers();
        R.EAX = hz;
        R.EDX = bits;
        R.EBX = channels;
        call_stepping_clock(play_4000c0);  // the Sound Blaster's line test waits on BIOS ticks
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
        return R.EAX;
    }
    void set_all_registers() {
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.EDX = 0xD0D0D0D0;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
    }
};

TEST_F(AudioGlue, DeviceIsChosenAndGivenTheRefill) {
    // The Sound Blaster plays 11,025 Hz films at the rate its time constant
    // gives, the UltraSound at the rate asked.
    struct Case {
        const char* name;
        i32 option;
        const char* blaster;
        const char* ultrasnd;
        bool gus_present;
        u32 result, option_after;
    } cases[] = {
        {"automatic: the Sound Blaster", 0, "A220 I7 D1 T4", "240,1,3,5,11", true, 10989, 512},
        {"option 512", 512, "A220 I7 D1 T4", "", true, 10989, 512},
        {"the Sound Blaster fails: the UltraSound", 0, "A260 I7 D1 T4", "240,1,3,5,11", true, 11025, 256},
        {"option 256", 256, "A220 I7 D1 T4", "240,1,3,5,11", true, 11025, 256},
        {"automatic, no UltraSound variable", 0, "A260 I7 D1 T4", "", true, 0, 0},
        {"option 256 failing: no fallback", 256, "A220 I7 D1 T4", "240,1,3,5,11", false, 0, 0},
        {"no sound", -1, "A220 I7 D1 T4", "240,1,3,5,11", true, 0, (u32)-1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_environment(c.blaster, c.ultrasnd);
        card.present = c.gus_present;
        wr32(SB_FILL_CALLBACK, 0);
        wr32(stream_fill, 0);
        wr32(play::sound_option, (u32)c.option);
        EXPECT_EQ(start(11025, 8, 1), c.result);
        EXPECT_EQ(rd32(play::sound_option), c.option_after);
        const u32 device = c.result == 0 ? 0 : c.option_after;
        EXPECT_EQ(rd32(active_mask), device);
        EXPECT_EQ(rd32(SB_FILL_CALLBACK), device == 512 ? REFILL : 0u);
        EXPECT_EQ(rd32(stream_fill), device == 256 ? REFILL : 0u);
        if (device == 512) {
            EXPECT_EQ(rd16(sb_blocks_per_second), 3);
            EXPECT_EQ(rt_pm_vector(0x0F), 0x40F536u);
        }
        if (device == 256) {
            EXPECT_EQ(rd32(gus_blocks_per_second), 3u);
            EXPECT_EQ(rd32(stream_block), 3680u) << "11,025 / 3 rounded up to 32 bytes";
            EXPECT_EQ(card.voice_regs[0][0x09], 511 * 8 * 16) << "full volume";
        }
        call_guest(play_4000b0);
        EXPECT_EQ(rd32(active_mask), 0u);
    }
}

// The library delivers 8-bit mono only: other films start it, fail the
// check and shut it down again.
TEST_F(AudioGlue, FormatTheLibraryCannotDeliverShutsItDown) {
    set_environment("A220 I7 D1 T4", "");
    for (auto [bits, channels] : {std::pair<u32, u32>{16, 1}, {8, 2}}) {
        wr32(play::sound_option, 0);
        EXPECT_EQ(start(22050, bits, channels), 0u);
        EXPECT_EQ(rd32(active_mask), 0u);
        EXPECT_EQ(rt_pm_vector(0x0F), 0u) << "the card was started and stopped";
        EXPECT_NE(rd32(sb_result), 0u);
        EXPECT_EQ(rd32(SB_FILL_CALLBACK), 0u);
        EXPECT_EQ(rd32(play::sound_option), 0u);
    }
}

}  // namespace
