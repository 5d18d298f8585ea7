// The sound library's interface: each device bit brings up its driver (the
// Sound Blaster and PC-speaker drivers run on the emulated card and timer,
// the UltraSound driver on the card model, its settings read from the
// ULTRASND variable), in which order, what comes back in the masks, the
// single-device calls, the film player's own call order, and a whole run of
// the UltraSound stream with samples from a sound file.
#include "../28-sb-speaker/live_card_fixture.h"
#include "tests/player/29-ultrasound/ultrasound_fixture.h"

#include <algorithm>

namespace sound_test {
namespace {

using gus_test::Card;
using gus_test::RegWrite;

// The UltraSound card model and the port tap on one bus: the card answers
// its own ports, the tap records every access and the emulated PC serves
// the rest.
struct Bus {
    static inline Card* card = nullptr;
    static int in(u16 port) {
        const int v = card->in(port);
        if (v >= 0) {
            SoundState::ports.push_back({false, port, (u8)v});
            return v;
        }
        return tap_in(port);
    }
    static void out(u16 port, u8 value) {
        tap_out(port, value);
        card->out(port, value);
    }
};

class SoundInterfaceTest : public LiveSbTest {
protected:
    Card card;

    void SetUp() override {
        LiveSbTest::SetUp();
        open_player_process();
        wr32(sb_port, 0);
        wr32(sb_dma, 0);
        wr32(play::sb_irq, 0);
        wr32(sb_type, 0);
        // The UltraSound on the bus, its settings in the environment, the
        // driver's tables from the player's data.
        Bus::card = &card;
        g_rt_hooks.port_in = Bus::in;
        g_rt_hooks.port_out = Bus::out;
        set_environment("240,1,3,5,11");
        put_string(gus_variable, "ULTRASND");
        put_string(gus_format, "%x,%d,%d,%d,%d");
        gus_test::place_driver_data();
        for (u32 i = 0; i < 512; i++) wr32(GusVolumeTable + 4 * i, i * 8);
        for (u32 voices = 14; voices <= 32; voices++) {
            wr32(GusVoiceRateTable + 4 * voices, 617400 / voices);
            wr32(GusRampPeriodTable + 4 * voices, 100);
        }
        wr32(gus_stream_limit, 0x4000);
        R.IF = 1;
    }
    void TearDown() override {
        if (rd32(active_mask) & (1 | 16 | 512)) shutdown();  // the card and the timer stop
        close_player_process();
        LiveSbTest::TearDown();
    }

    // The environment: the system's BLASTER and an ULTRASND variable.
    void set_environment(const std::string& ultrasnd) {
        u32 at = 0x1000;
        for (const std::string& v : {std::string("BLASTER=A220 I7 D1 T4"), "ULTRASND=" + ultrasnd}) {
            put_string(at, v);
            at += (u32)v.size() + 1;
        }
        wr8(at, 0);
    }

    // Calls with distinct values in every register but EAX and expects them back.
    u32 run_keeping(GuestFn fn, u32 eax) {
        R.EAX = eax;
        call_keeping_all_but_eax(fn);
        return R.EAX;
    }
    // The Sound Blaster's line test in the start-up waits on BIOS ticks.
    u32 init(u32 mask) {
        step_clock(true);
        const u32 result = run_keeping(play_40e3e0, mask);
        step_clock(false);
        return result;
    }
    u32 shutdown() { return run_keeping(play_40e760, 0x12345678); }
    // The Sound Blaster plays from DMA channel 1 on IRQ 7 (vector 0Fh).
    void expect_card_playing(u32 block) {
        EXPECT_EQ(rt_pm_vector(0x0F), 0x40F536u);
        EXPECT_EQ(g_pic_mask[0] & 0x80, 0);
        EXPECT_EQ(rd32(sb_block), block);
        EXPECT_EQ(g_dma[1].base_count, 2 * block - 1);
        EXPECT_EQ(g_dma[1].mode, 0x59);
        EXPECT_EQ(g_dma[1].masked, 0);
        EXPECT_EQ(g_sb.auto_init, 1u);
    }
    void expect_card_stopped() {
        EXPECT_EQ(rt_pm_vector(0x0F), 0u);
        EXPECT_EQ(g_pic_mask[0] & 0x80, 0x80);
        EXPECT_EQ(g_dma[1].masked, 1);
    }
    // The UltraSound's settings as the configuration block holds them.
    static std::vector<u32> gus_settings() {
        return {rd32(gus_port), rd32(gus_play_dma), rd32(gus_record_dma), rd32(gus_irq1), rd32(gus_irq2)};
    }
    // The GF1 resets the card saw (each sets the active voices): one per start.
    int gus_starts() const { return (int)card.writes_of(0x0E).size(); }
};

TEST_F(SoundInterfaceTest, SoundBlasterStreamComesUpFromTheEnvironment) {
    wr32(sb_rate, 22050);
    EXPECT_EQ(init(512), 0u);
    // BLASTER=A220 I7 D1 T4 read into the settings, the card started from them.
    EXPECT_EQ(std::vector<u32>({rd32(sb_port), rd32(sb_dma), rd32(play::sb_irq), rd32(sb_type)}),
              std::vector<u32>({0x220, 1, 7, 4}));
    expect_card_playing(7246);  // 22,050 Hz asked, 21,739 Hz at 3 blocks a second
    EXPECT_EQ(rd32(sb_result), 21739u);
    EXPECT_EQ(rd32(active_mask), 512u);
    EXPECT_EQ(rd32(music_table_fresh), 0u);
    EXPECT_EQ(rd32(MusicChannelTable + 4), 0xFFFFFFFFu);

    // Everything requested is up already: no driver is called.
    ports().clear();
    EXPECT_EQ(init(512), 0u);
    EXPECT_TRUE(ports().empty());
}

TEST_F(SoundInterfaceTest, BitsWithoutADeviceComeBackAndFailuresLeaveNoBit) {
    EXPECT_EQ(init(8 | 32 | 64 | 128 | 512 | 1024 | 0x80000000u), 8u | 32 | 64 | 128 | 1024 | 0x80000000u);
    EXPECT_EQ(rd32(active_mask), 512u);

    // A Sound Blaster that refuses (no card at the port named) keeps its bit
    // pending.
    EXPECT_EQ(shutdown(), 0u);
    set_blaster("A240 I7 D1 T4");
    EXPECT_EQ(init(512), 512u);
    EXPECT_EQ(rd32(sb_port), 0x240u);
    EXPECT_EQ(rd32(sb_result), 0u);
    EXPECT_EQ(rd32(active_mask), 0u);
    expect_card_stopped();

    // A UltraSound that does not start (nothing answers at its ports): its
    // stream start never runs.
    card.present = false;
    wr32(gus_result, 0xABCD);
    EXPECT_EQ(init(256), 256u);
    EXPECT_EQ(gus_settings(), (std::vector<u32>{0x240, 1, 3, 5, 11}));
    EXPECT_EQ(rd32(gus_voices), 28u) << "the start ran";
    EXPECT_EQ(rd32(stream_upload), 0u);
    EXPECT_EQ(rd32(gus_result), 0xABCDu);
    EXPECT_EQ(rd32(active_mask), 0u);
}

TEST_F(SoundInterfaceTest, UltraSoundIrqAboveSevenStopsTheStreamModesOnly) {
    set_environment("240,1,3,11,5");
    EXPECT_EQ(init(4 | 256), 4u | 256);
    EXPECT_EQ(rd32(gus_irq1), 11u);
    EXPECT_EQ(gus_starts(), 0);
    EXPECT_TRUE(card.writes.empty());

    // The voices mode takes line 11, after the music tick was stopped.
    R.EAX = 0x4118F0;
    call_guest(play_40b270);
    ASSERT_EQ(rd32(start_count), 1u);
    EXPECT_EQ(init(2), 0u);
    EXPECT_EQ(rd32(music_tick), 0u);
    EXPECT_EQ(rd32(start_count), 0u);
    EXPECT_EQ(gus_starts(), 1);
    EXPECT_EQ(rt_pm_vector_get(0x73), 0x40B198u);
    EXPECT_EQ(rd32(active_mask), 2u);
    call_guest(play_40c0a0);
}

TEST_F(SoundInterfaceTest, BothUltraSoundStreamsStartTheCardOncePerBit) {
    wr32(gus_rate, 32000);
    wr32(gus_port, 0x220);
    EXPECT_EQ(init(4 | 256), 0u);
    // ULTRASND=240,1,3,5,11 read into the settings; the card started from
    // them with the configured 14 channels (28 voices), once per bit.
    EXPECT_EQ(gus_settings(), (std::vector<u32>{0x240, 1, 3, 5, 11}));
    EXPECT_EQ(gus_starts(), 2);
    EXPECT_EQ(rd32(gus_voices), 28u);
    EXPECT_EQ(rd32(gus_dma_channel), 1u);
    EXPECT_EQ(rt_pm_vector_get(0x0D), 0x40B198u);
    // The mixer's stream at rate code 2 (16,000 Hz, 20 blocks a second: 800
    // bytes), the mixer on it, voice 0 at full volume (entry 511 x 16).
    EXPECT_EQ(rd32(gus_mixer + MixerChannelSet_channel_count), 8u);
    EXPECT_EQ(rd32(gus_mixer + MixerChannelSet_rate), 16000u);
    EXPECT_NE(rd32(gus_mixer + MixerChannelSet_volume_table), 0u);
    const std::vector<RegWrite> volumes = card.writes_of(0x09);
    EXPECT_NE(std::find(volumes.begin(), volumes.end(), RegWrite{0, 0x09, 511 * 8 * 16}), volumes.end());
    // Then the client's stream at 32,000 Hz replaces it on voice 0, with no
    // fill routine: the mixer's fill is gone.
    EXPECT_EQ(rd32(stream_block), 1600u);
    EXPECT_EQ(rd32(stream_fill), 0u);
    EXPECT_EQ(rd32(gus_stream_voice), 0u);
    EXPECT_EQ(rd32(gus_result), 32000u);
    EXPECT_EQ(rd32(active_mask), 4u | 256);
    EXPECT_EQ(shutdown(), 0u);
}

TEST_F(SoundInterfaceTest, MixerOnTheSoundBlasterAndThePcSpeaker) {
    wr32(sb_mixer + MixerChannelSet_refill, 0x4118F0);
    wr16(configured_mask, 0x10);  // the Sound Blaster's settings are kept
    wr32(sb_port, 0x220);
    wr32(sb_dma, 1);
    wr32(play::sb_irq, 7);
    set_blaster("A240 I5 D3 T4");  // and the variable is not read
    EXPECT_EQ(init(1 | 16), 0u);
    EXPECT_EQ(rd32(sb_port), 0x220u);
    // The speaker serves the three configured channels from the timer service.
    EXPECT_EQ(rd32(speaker_channel_count), 3u);
    EXPECT_EQ(rd32(start_count), 1u);
    EXPECT_EQ(rd32(slots + 12), 0x40DC90u);
    // Rate code 3 asks 22,000 Hz.
    expect_card_playing(7246);
    EXPECT_NE(rd32(sb_mixer + MixerChannelSet_volume_table), 0u) << "the table in conventional memory";
    EXPECT_EQ(rd32(sb_mixer + MixerChannelSet_refill), 0u);
    EXPECT_EQ(rd32(sb_mixer + MixerChannelSet_rate), 21739u);
    EXPECT_EQ(rd32(SB_FILL_CALLBACK), 0x40A160u);
}

TEST_F(SoundInterfaceTest, ShutdownTakesEveryKnownDeviceDown) {
    EXPECT_EQ(shutdown(), 0u);
    EXPECT_TRUE(ports().empty());

    wr32(sb_rate, 22050);
    const u32 old_vector = rt_pm_vector_get(0x0D);
    EXPECT_EQ(init(1 | 4 | 256 | 512), 0u);
    R.EAX = 512;
    R.EDX = 0x407850;
    call_guest(play_40f350);
    R.EAX = 256;
    R.EDX = 0x40A040;
    call_guest(play_40f350);
    wr32(active_mask, rd32(active_mask) | 8);
    ports().clear();
    card.writes.clear();
    EXPECT_EQ(shutdown(), 8u);
    // The UltraSound: every voice stopped, the card idle with 14 voices,
    // its line closed and vector put back, its stream without a fill routine.
    for (u32 v = 0; v < 28; v++) EXPECT_EQ(card.voice_regs[v][0x00] & 0x03, 0x03) << v;
    EXPECT_EQ(rd32(gus_voices), 14u);
    EXPECT_EQ(rt_pm_vector_get(0x0D), old_vector);
    EXPECT_EQ(g_pic_mask[0] & 0x20, 0x20);
    EXPECT_EQ(rd32(stream_fill), 0u);
    // The speaker first: its tick out of the timer service, the service
    // stopped, the speaker gated off before the card hears of it.
    EXPECT_EQ(rd32(callback_count), 1u);
    EXPECT_EQ(rd32(start_count), 0u);
    const auto first_out = [&](u16 port) {
        return std::find_if(ports().begin(), ports().end(),
                            [port](const PortEvent& e) { return e.out && e.port == port; }) -
               ports().begin();
    };
    ASSERT_LT(first_out(0x61), (long)ports().size());
    EXPECT_LT(first_out(0x61), first_out(0x226));
    // The Sound Blaster: reset, stopped, its fill routine taken back.
    EXPECT_LT(first_out(0x226), (long)ports().size());
    expect_card_stopped();
    EXPECT_EQ(rd32(SB_FILL_CALLBACK), 0u);

    ports().clear();
    EXPECT_EQ(shutdown(), 8u);
    EXPECT_TRUE(ports().empty());
}

TEST_F(SoundInterfaceTest, BlocksPerSecondAreClampedPerStreamBit) {
    // The Sound Blaster's own value is 77 when its driver was not told.
    struct Case {
        u32 mask, blocks, left, gus, sb;
    } cases[] = {
        {4 | 16 | 1 | 8, 0, 1 | 8, 1, 1},
        {256 | 512, 500, 0, 200, 200},
        {4 | 256 | 16 | 512, 3, 0, 3, 3},
        {2, 3, 2, 20, 77},
        {1, 0xFFFFFFFB, 1, 20, 77},
        {16, 0xFFFFFFFB, 0, 20, 1},
    };
    for (const Case& c : cases) {
        wr32(gus_blocks_per_second, 20);
        wr16(sb_blocks_per_second, 77);
        R.EAX = c.mask;
        R.EDX = c.blocks;
        call_guest(play_40ed10);
        EXPECT_EQ(R.EAX, c.left) << c.mask;
        EXPECT_EQ(rd32(gus_blocks_per_second), c.gus) << c.mask;
        EXPECT_EQ(rd16(sb_blocks_per_second), c.sb) << c.mask;
    }
}

TEST_F(SoundInterfaceTest, SingleDeviceCalls) {
    // Rate codes 0..4 through the table; anything above 4 is 0.
    const u32 rates[] = {8000, 12000, 16000, 22000, 44000};
    for (u32 code = 0; code < 5; code++) EXPECT_EQ(run_keeping(play_40e3b0, code), rates[code]);
    EXPECT_EQ(run_keeping(play_40e3b0, 5), 0u);
    EXPECT_EQ(run_keeping(play_40e3b0, 0xFFFFFFFF), 0u);
    // An entry naming other code runs that code.
    use_player_table({{0x400123, [] {
                           R.EAX = 11025;
                           RET();
                       }}});
    wr32(rate_code_table + 8, 0x400123);
    EXPECT_EQ(run_keeping(play_40e3b0, 2), 11025u);
    EXPECT_EQ(R.ESP, kStackTop);

    // Master volume: only the UltraSound stream, voice 0 at volume-table
    // entry volume x 511 / 64.
    gus_test::set_card_ports(card.base);
    for (u32 v : {64u, 32u, 1u, 0u}) {
        card.writes.clear();
        R.EAX = 256;
        R.EDX = v;
        call_guest(play_40f460);
        EXPECT_EQ(R.EAX, 0u);
        EXPECT_EQ(card.writes_of(0x09), (std::vector<RegWrite>{{0, 0x09, (u16)(v * 511 / 64 * 8 * 16)}})) << v;
    }
    card.writes.clear();
    R.EAX = 512;
    R.EDX = 64;
    call_guest(play_40f460);
    EXPECT_EQ(R.EAX, 0xFFFFFFFFu);
    EXPECT_TRUE(card.writes.empty());

    // Fill routines.
    for (u32 device : {256u, 512u, 16u}) {
        R.EAX = device;
        R.EDX = 0x407850;
        call_guest(play_40f350);
        EXPECT_EQ(R.EAX, device == 16 ? 0xFFFFFFFFu : 0u);
    }
    EXPECT_EQ(rd32(stream_fill), 0x407850u);
    EXPECT_EQ(rd32(SB_FILL_CALLBACK), 0x407850u);
}

TEST_F(SoundInterfaceTest, FormatKeepsOnlyTheRateAndReportsEightBitMono) {
    constexpr u32 CELLS = 0x1F0000;
    struct Case {
        u32 device, result, rate_at, obtained_at;
    } cases[] = {{512, 0, sb_rate, sb_result}, {256, 0, gus_rate, gus_result}, {16, 0xFFFFFFFF, 0, 0}};
    for (const Case& c : cases) {
        push_args({0, 44100});
        R.EAX = c.device;
        R.EDX = 16;
        R.EBX = 1;
        R.ECX = 2;
        call_guest(play_40f380);
        EXPECT_EQ(R.EAX, c.result);
        EXPECT_EQ(R.ESP, kStackTop);
        if (c.rate_at) {
            EXPECT_EQ(rd32(c.rate_at), 44100u);
        }

        if (c.obtained_at) wr32(c.obtained_at, 43478);
        guest_fill(CELLS, 0xEE, 20);
        push_args({CELLS + 12, CELLS + 16});
        R.EAX = c.device;
        R.EDX = CELLS;
        R.EBX = CELLS + 4;
        R.ECX = CELLS + 8;
        call_guest(play_40f3c0);
        EXPECT_EQ(R.EAX, c.result);
        EXPECT_EQ(R.ESP, kStackTop);
        std::vector<u32> cells;
        for (u32 i = 0; i < 5; i++) cells.push_back(rd32(CELLS + 4 * i));
        if (c.obtained_at) {
            EXPECT_EQ(cells, (std::vector<u32>{8, 0, 1, 0, 43478}));
        } else {
            EXPECT_EQ(cells, std::vector<u32>(5, 0xEEEEEEEE));
        }
    }
}

TEST_F(SoundInterfaceTest, ThePlayersCallOrderReachesTheDriversWithTheirArguments) {
    // (1) blocks per second, (2) format, (3) initialise, (4) get format,
    // (5) volume, (6) fill routine, (8) shutdown.
    wr16(sb_blocks_per_second, 77);
    R.EAX = 512;
    R.EDX = 3;
    call_guest(play_40ed10);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(rd16(sb_blocks_per_second), 3);
    push_args({0, 22050});
    R.EAX = 512;
    R.EDX = 8;
    R.EBX = 0;
    R.ECX = 1;
    call_guest(play_40f380);
    EXPECT_EQ(init(512), 0u);
    EXPECT_EQ(std::vector<u32>({rd32(sb_port), rd32(sb_dma), rd32(play::sb_irq), rd32(sb_type)}),
              std::vector<u32>({0x220, 1, 7, 4}));
    expect_card_playing(7246);
    constexpr u32 CELLS = 0x1F0000;
    push_args({CELLS + 12, CELLS + 16});
    R.EAX = 512;
    R.EDX = CELLS;
    R.EBX = CELLS + 4;
    R.ECX = CELLS + 8;
    call_guest(play_40f3c0);
    EXPECT_EQ(rd32(CELLS + 16), 21739u);
    R.EAX = 512;
    R.EDX = 64;
    call_guest(play_40f460);
    EXPECT_EQ(R.EAX, 0xFFFFFFFFu);
    R.EAX = 512;
    R.EDX = 0x407850;
    call_guest(play_40f350);
    EXPECT_EQ(rd32(SB_FILL_CALLBACK), 0x407850u);
    EXPECT_EQ(shutdown(), 0u);
    expect_card_stopped();
    EXPECT_EQ(rd32(SB_FILL_CALLBACK), 0u);
    EXPECT_EQ(rd32(active_mask), 0u);
}

}  // namespace
}  // namespace sound_test
