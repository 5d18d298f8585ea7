// The sound library's interface against driver stand-ins: what each device
// bit hands its drivers, in which order, what comes back in the masks, the
// single-device calls, and the film player's own call order.
#include "sound_library_fixture.h"

namespace sound_test {
namespace {

class SoundInterfaceTest : public SoundLibraryTest {
protected:
    void SetUp() override {
        SoundLibraryTest::SetUp();
        behave(SB_READ_ENV).effect = [] {
            wr32(R.EAX, 0x220);
            wr32(R.EDX, 1);
            wr32(R.EBX, 7);
            wr32(R.ECX, 4);
        };
        behave(SB_START).result = 21739;
        behave(GUS_START).result = 1;
        behave(GUS_STREAM_START).result = 16000;
        behave(SPEAKER_START).result = 1;
        behave(DOS_ALLOC).result = 0x90000;
        wr32(sb_port, 0);
        wr32(sb_dma, 0);
        wr32(play::sb_irq, 0);
    }

    // Calls with distinct values in every register but EAX and expects them back.
    u32 run_keeping(GuestFn fn, u32 eax) {
        R.EAX = eax;
        call_keeping_all_but_eax(fn);
        return R.EAX;
    }
    u32 init(u32 mask) { return run_keeping(play_40e3e0, mask); }
    u32 shutdown() { return run_keeping(play_40e760, 0x12345678); }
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
    EXPECT_EQ(called_addresses(), (std::vector<u32>{SB_READ_ENV, SB_START}));
    const DriverCall& env = call_to(SB_READ_ENV);
    EXPECT_EQ(std::vector<u32>({env.eax, env.edx, env.ebx, env.ecx}),
              std::vector<u32>({sb_port, sb_dma, play::sb_irq, sb_type}));
    const DriverCall& start = call_to(SB_START);
    EXPECT_EQ(std::vector<u32>({start.eax, start.edx, start.ebx, start.ecx}),
              std::vector<u32>({22050, 0x220, 1, 7}));
    EXPECT_EQ(rd32(sb_result), 21739u);
    EXPECT_EQ(rd32(active_mask), 512u);
    EXPECT_EQ(rd32(music_table_fresh), 0u);
    EXPECT_EQ(rd32(MusicChannelTable + 4), 0xFFFFFFFFu);

    // Everything requested is up already: no driver is called.
    calls().clear();
    EXPECT_EQ(init(512), 0u);
    EXPECT_TRUE(calls().empty());
}

TEST_F(SoundInterfaceTest, BitsWithoutADeviceComeBackAndFailuresLeaveNoBit) {
    EXPECT_EQ(init(8 | 32 | 64 | 128 | 512 | 1024 | 0x80000000u), 8u | 32 | 64 | 128 | 1024 | 0x80000000u);
    EXPECT_EQ(rd32(active_mask), 512u);

    // A Sound Blaster that refuses (result 0) keeps its bit pending.
    wr32(active_mask, 0);
    behave(SB_START).result = 0;
    EXPECT_EQ(init(512), 512u);
    EXPECT_EQ(rd32(sb_result), 0u);
    EXPECT_EQ(rd32(active_mask), 0u);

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
    wr32(sb_port, 0x240);
    wr32(sb_dma, 3);
    wr32(play::sb_irq, 5);
    EXPECT_EQ(init(1 | 16), 0u);
    EXPECT_EQ(called_addresses(), (std::vector<u32>{SPEAKER_START, SB_START, DOS_ALLOC, SB_SET_FILL}));
    EXPECT_EQ(call_to(SPEAKER_START).eax, 3u);
    const DriverCall& start = call_to(SB_START);
    EXPECT_EQ(std::vector<u32>({start.eax, start.edx, start.ebx, start.ecx}),
              std::vector<u32>({22000, 0x240, 3, 5}));  // rate code 3
    EXPECT_EQ(rd32(sb_mixer + MixerChannelSet_refill), 0u);
    EXPECT_EQ(rd32(sb_mixer + MixerChannelSet_rate), 21739u);
    EXPECT_EQ(rd32(SB_FILL_CALLBACK), 0x40A160u);
}

TEST_F(SoundInterfaceTest, ShutdownTakesEveryKnownDeviceDown) {
    EXPECT_EQ(shutdown(), 0u);
    EXPECT_TRUE(calls().empty());

    wr32(active_mask, 1 | 4 | 8 | 256 | 512);
    EXPECT_EQ(shutdown(), 8u);
    EXPECT_EQ(called_addresses(), (std::vector<u32>{SPEAKER_STOP, GUS_STOP_ALL, GUS_SET_STREAM_FILL, GUS_STOP_ALL,
                                                    GUS_SET_STREAM_FILL, SB_STOP, SB_SET_FILL}));
    EXPECT_EQ(call_to(SB_SET_FILL).eax, 0u);
    calls().clear();
    EXPECT_EQ(shutdown(), 8u);
    EXPECT_TRUE(calls().empty());
}

TEST_F(SoundInterfaceTest, BlocksPerSecondAreClampedPerStreamBit) {
    struct Case {
        u32 mask, blocks, left, gus, sb_calls, sb_value;
    } cases[] = {
        {4 | 16 | 1 | 8, 0, 1 | 8, 1, 1, 1},
        {256 | 512, 500, 0, 200, 1, 200},
        {4 | 256 | 16 | 512, 3, 0, 3, 2, 3},
        {2, 3, 2, 20, 0, 0},
        {1, 0xFFFFFFFB, 1, 20, 0, 0},
        {16, 0xFFFFFFFB, 0, 20, 1, 1},
    };
    for (const Case& c : cases) {
        calls().clear();
        wr32(gus_blocks_per_second, 20);
        R.EAX = c.mask;
        R.EDX = c.blocks;
        call_guest(play_40ed10);
        EXPECT_EQ(R.EAX, c.left) << c.mask;
        EXPECT_EQ(rd32(gus_blocks_per_second), c.gus) << c.mask;
        ASSERT_EQ(calls().size(), c.sb_calls) << c.mask;
        for (const DriverCall& d : calls()) EXPECT_EQ(d.eax, c.sb_value);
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
    R.EAX = 512;
    R.EDX = 3;
    call_guest(play_40ed10);
    EXPECT_EQ(R.EAX, 0u);
    push_args({0, 22050});
    R.EAX = 512;
    R.EDX = 8;
    R.EBX = 0;
    R.ECX = 1;
    call_guest(play_40f380);
    EXPECT_EQ(init(512), 0u);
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
    EXPECT_EQ(shutdown(), 0u);

    std::vector<std::vector<u32>> seen;
    for (const DriverCall& c : calls()) seen.push_back({c.address, c.eax, c.edx, c.ebx, c.ecx});
    EXPECT_EQ(seen, (std::vector<std::vector<u32>>{
                        {SB_SET_BLOCKS, 3, 3, seen[0][3], seen[0][4]},
                        {SB_READ_ENV, sb_port, sb_dma, play::sb_irq, sb_type},
                        {SB_START, 22050, 0x220, 1, 7},
                        {SB_SET_FILL, 0x407850, seen[3][2], seen[3][3], seen[3][4]},
                        {SB_STOP, seen[4][1], seen[4][2], seen[4][3], seen[4][4]},
                        {SB_SET_FILL, 0, seen[5][2], seen[5][3], seen[5][4]},
                    }));
    EXPECT_EQ(rd32(active_mask), 0u);
}

}  // namespace
}  // namespace sound_test
