// The sound library's interface: each device bit brings up its driver (the
// Sound Blaster and PC-speaker drivers run on the emulated card and timer,
// the UltraSound driver is stood in and records its arguments), in which
// order, what comes back in the masks, the single-device calls, and the
// film player's own call order.
#include "../28-sb-speaker/live_card_fixture.h"

#include <algorithm>

namespace sound_test {
namespace {

class SoundInterfaceTest : public LiveSbTest {
protected:
    static inline u32 next_allocation = 0;

    void SetUp() override {
        LiveSbTest::SetUp();
        open_player_process();
        behave(GUS_START).result = 1;
        behave(GUS_STREAM_START).result = 16000;
        // Every DOS allocation gets its own 128 KB.
        next_allocation = 0x30000;
        behave(DOS_ALLOC) = {0, 0, true, [] {
                                 R.EAX = next_allocation;
                                 next_allocation += 0x20000;
                             }};
        wr32(sb_port, 0);
        wr32(sb_dma, 0);
        wr32(play::sb_irq, 0);
        wr32(sb_type, 0);
        R.IF = 1;
    }
    void TearDown() override {
        if (rd32(active_mask) & (1 | 16 | 512)) shutdown();  // the card and the timer stop
        close_player_process();
        LiveSbTest::TearDown();
    }

    // Calls with distinct values in every register but EAX and expects them back.
    u32 run_keeping(GuestFn fn, u32 eax) {
        R.EAX = eax;
        call_keeping_all_but_eax(fn);
        return R.EAX;
    }
    u32 init(u32 mask) { return run_keeping(play_40e3e0, mask); }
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
    // The calls that reached stood-in drivers or the DOS allocation, without
    // the PC helpers (vectors, interrupt masks, timer) the drivers use.
    static std::vector<u32> driver_calls() {
        std::vector<u32> v;
        for (u32 a : called_addresses())
            if (a == DOS_ALLOC || a < GET_VECTOR || a > WAIT_BIOS_TICK) v.push_back(a);
        return v;
    }
    const DriverCall& call_to(u32 address, int nth = 0) const {
        for (const DriverCall& c : calls())
            if (c.address == address && nth-- == 0) return c;
        static DriverCall none{};
        ADD_FAILURE() << "no call to " << std::hex << address;
        return none;
    }
};

TEST_F(SoundInterfaceTest, SoundBlasterStreamComesUpFromTheEnvironment) {
    wr32(sb_rate, 22050);
    EXPECT_EQ(init(512), 0u);
    // BLASTER=A220 I7 D1 T4 read into the settings, the card started from them.
    EXPECT_EQ(std::vector<u32>({rd32(sb_port), rd32(sb_dma), rd32(play::sb_irq), rd32(sb_type)}),
              std::vector<u32>({0x220, 1, 7, 4}));
    EXPECT_EQ(driver_calls(), std::vector<u32>{DOS_ALLOC});  // the card's buffer
    expect_card_playing(7246);  // 22,050 Hz asked, 21,739 Hz at 3 blocks a second
    EXPECT_EQ(rd32(sb_result), 21739u);
    EXPECT_EQ(rd32(active_mask), 512u);
    EXPECT_EQ(rd32(music_table_fresh), 0u);
    EXPECT_EQ(rd32(MusicChannelTable + 4), 0xFFFFFFFFu);

    // Everything requested is up already: no driver is called.
    calls().clear();
    ports().clear();
    EXPECT_EQ(init(512), 0u);
    EXPECT_TRUE(calls().empty());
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

    // A UltraSound that does not start: its stream start never runs.
    calls().clear();
    behave(GUS_START).result = 0;
    wr32(gus_result, 0xABCD);
    EXPECT_EQ(init(256), 256u);
    EXPECT_EQ(called_addresses(), (std::vector<u32>{GUS_READ_ENV, GUS_START}));
    EXPECT_EQ(rd32(gus_result), 0xABCDu);
    EXPECT_EQ(rd32(active_mask), 0u);
}

TEST_F(SoundInterfaceTest, UltraSoundIrqAboveSevenStopsTheStreamModesOnly) {
    wr32(gus_irq1, 9);
    EXPECT_EQ(init(4 | 256), 4u | 256);
    EXPECT_EQ(called_addresses(), (std::vector<u32>{GUS_READ_ENV, GUS_READ_ENV}));
    calls().clear();
    EXPECT_EQ(init(2), 0u);
    EXPECT_EQ(called_addresses(), (std::vector<u32>{GUS_TICK_STOP, GUS_READ_ENV, GUS_START}));
    EXPECT_EQ(rd32(active_mask), 2u);
}

TEST_F(SoundInterfaceTest, BothUltraSoundStreamsStartTheCardOncePerBit) {
    wr32(gus_rate, 32000);
    EXPECT_EQ(init(4 | 256), 0u);
    EXPECT_EQ(called_addresses(),
              (std::vector<u32>{GUS_READ_ENV, GUS_START, GUS_STREAM_START, DOS_ALLOC, GUS_SET_STREAM_FILL,
                                GUS_VOICE_VOLUME, GUS_READ_ENV, GUS_START, GUS_STREAM_START}));
    const DriverCall& env = call_to(GUS_READ_ENV);
    EXPECT_EQ(std::vector<u32>({env.eax, env.edx, env.ebx, env.ecx, env.stack[0]}),
              std::vector<u32>({gus_port, gus_play_dma, gus_record_dma, gus_irq1, gus_irq2}));
    const DriverCall& start = call_to(GUS_START);
    EXPECT_EQ(std::vector<u32>({start.eax, start.edx, start.ebx, start.ecx}), std::vector<u32>({14, 3, 0x240, 5}));
    EXPECT_EQ(start.stack, (std::vector<u32>{6, 5, 11}));  // record DMA, IRQ 1, IRQ 2
    const DriverCall& mixer_stream = call_to(GUS_STREAM_START, 0);
    EXPECT_EQ(std::vector<u32>({mixer_stream.eax, mixer_stream.edx, mixer_stream.ebx}),
              std::vector<u32>({0, 16000, 20}));  // rate code 2
    EXPECT_EQ(rd32(gus_mixer + MixerChannelSet_channel_count), 8u);
    EXPECT_EQ(rd32(gus_mixer + MixerChannelSet_rate), 16000u);
    const DriverCall& volume = call_to(GUS_VOICE_VOLUME);
    EXPECT_EQ(volume.eax, 0u);
    EXPECT_EQ(volume.edx, 511u);
    const DriverCall& client_stream = call_to(GUS_STREAM_START, 1);
    EXPECT_EQ(client_stream.edx, 32000u);
    EXPECT_EQ(rd32(gus_result), 16000u);
    EXPECT_EQ(rd32(active_mask), 4u | 256);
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
    EXPECT_EQ(driver_calls(), (std::vector<u32>{DOS_ALLOC, DOS_ALLOC}));  // the card's buffer, the table
    EXPECT_EQ(rd32(sb_mixer + MixerChannelSet_refill), 0u);
    EXPECT_EQ(rd32(sb_mixer + MixerChannelSet_rate), 21739u);
    EXPECT_EQ(rd32(SB_FILL_CALLBACK), 0x40A160u);
}

TEST_F(SoundInterfaceTest, ShutdownTakesEveryKnownDeviceDown) {
    EXPECT_EQ(shutdown(), 0u);
    EXPECT_TRUE(calls().empty());
    EXPECT_TRUE(ports().empty());

    wr32(sb_rate, 22050);
    EXPECT_EQ(init(1 | 4 | 256 | 512), 0u);
    R.EAX = 512;
    R.EDX = 0x407850;
    call_guest(play_40f350);
    wr32(active_mask, rd32(active_mask) | 8);
    calls().clear();
    ports().clear();
    EXPECT_EQ(shutdown(), 8u);
    EXPECT_EQ(driver_calls(),
              (std::vector<u32>{GUS_STOP_ALL, GUS_SET_STREAM_FILL, GUS_STOP_ALL, GUS_SET_STREAM_FILL}));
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

    calls().clear();
    ports().clear();
    EXPECT_EQ(shutdown(), 8u);
    EXPECT_TRUE(calls().empty());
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

    // Master volume: only the UltraSound stream.
    for (u32 v : {64u, 32u, 1u, 0u}) {
        calls().clear();
        R.EAX = 256;
        R.EDX = v;
        call_guest(play_40f460);
        EXPECT_EQ(R.EAX, 0u);
        ASSERT_EQ(called_addresses(), std::vector<u32>{GUS_VOICE_VOLUME});
        EXPECT_EQ(calls()[0].eax, 0u);
        EXPECT_EQ(calls()[0].edx, v * 511 / 64);
    }
    calls().clear();
    R.EAX = 512;
    R.EDX = 64;
    call_guest(play_40f460);
    EXPECT_EQ(R.EAX, 0xFFFFFFFFu);
    EXPECT_TRUE(calls().empty());

    // Fill routines.
    for (u32 device : {256u, 512u, 16u}) {
        R.EAX = device;
        R.EDX = 0x407850;
        call_guest(play_40f350);
        EXPECT_EQ(R.EAX, device == 16 ? 0xFFFFFFFFu : 0u);
    }
    EXPECT_EQ(rd32(GUS_STREAM_FILL), 0x407850u);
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
    EXPECT_EQ(driver_calls(), std::vector<u32>{DOS_ALLOC});  // only the card's buffer
    EXPECT_EQ(rd32(active_mask), 0u);
}

}  // namespace
}  // namespace sound_test
