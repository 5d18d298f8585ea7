// Sound Blaster DSP and the DMA controller, through the guest's ports.
#include <array>

#include "tests/audio_fixture.h"

// Drives the emulated sound card and DMA controller through port writes, then checks port reads,
// output samples, interrupts and the shared g_sb and g_dma state. The playback tests place bytes
// in guest memory, program DMA channel 1 and only then send the DSP command that starts the block.
// Each sb_play_step call yields one output sample, and its argument says how many DSP samples pass
// in that step. The last test lets rt_poll and the virtual clock advance playback instead, so the
// interrupt takes the whole path to a guest handler.
class SbDsp : public SoundTest {};

TEST_F(SbDsp, ResetAnswersAAOnceAndReportsTheReadBuffer) {
    g_sb.irq_pending = 1;
    rt_out8(0x226, 1);
    rt_out8(0x226, 0);
    EXPECT_EQ(rt_in8(0x22E), 0xFF);  // a byte waits (and the interrupt is acknowledged)
    EXPECT_EQ(rt_in8(0x22A), 0xAA);
    EXPECT_EQ(rt_in8(0x22E), 0x7F);
    EXPECT_EQ(rt_in8(0x22A), 0xFF);
    EXPECT_EQ(rt_in8(0x22C), 0x7F);
    EXPECT_EQ(g_sb.irq_pending, 0u);

    // 0 without a 1 before it is no reset; a reset keeps a pending interrupt.
    rt_out8(0x226, 0);
    EXPECT_EQ(rt_in8(0x22A), 0xFF);
    g_sb.irq_pending = 1;
    rt_out8(0x226, 1);
    rt_out8(0x226, 0);
    EXPECT_EQ(sb_irq_pending(), 1);
}

TEST_F(SbDsp, IdentificationVersionTestRegisterAndSpeakerStatus) {
    // Answers queue in command order: E1 gives 02 01, E0 gives the complement of 55, E8 returns
    // the 3C stored by E4, and D8 gives 00 before D1 and FF after it. 20 gives 80 and F8 gives 00.
    // That makes eight bytes, so the ninth read finds the buffer empty and returns FF.
    dsp({0xE1, 0xE0, 0x55, 0xE4, 0x3C, 0xE8, 0xD8, 0xD1, 0xD8, 0x20, 0xF8});
    std::vector<u8> got;
    for (int i = 0; i < 9; i++) got.push_back(rt_in8(0x22A));
    EXPECT_EQ(got, (std::vector<u8>{0x02, 0x01, 0xAA, 0x3C, 0x00, 0xFF, 0x80, 0x00, 0xFF}));
}

TEST_F(SbDsp, ReadBufferHoldsSixteenBytes) {
    for (int i = 0; i < 7; i++) dsp({0xE1});  // 14 bytes
    dsp({0xE1});                                // 02h fits, 01h fits: 16
    dsp({0xE1});                                // both dropped
    int n = 0;
    while (rt_in8(0x22E) == 0xFF) {
        u8 b = rt_in8(0x22A);
        EXPECT_EQ(b, n % 2 ? 0x01 : 0x02);
        n++;
    }
    EXPECT_EQ(n, 16);
}

TEST_F(SbDsp, TimeConstantRate) {
    // The rate is 1,000,000 / (256 - 190) = 15,151.5 Hz. The length that follows is sent low byte
    // first and is one less than the block: 0100h + 1 = 257.
    dsp({0x40, 190});
    dsp({0x14, 0x00, 0x01});
    EXPECT_NEAR(g_sb.rate, 15151.515, 0.001);
    EXPECT_NEAR(g_sb.rate / 44100, 0.3436, 0.0001);
    EXPECT_EQ(g_sb.bytes_left, 257u);
}

TEST_F(SbDsp, AutoInitBlockRaisesTheInterruptEveryBlockWhileTheDmaReloadsOnItsOwn) {
    constexpr u32 buf = 0x12340;
    for (u32 i = 0; i < 3000; i++) M[buf + i] = (u8)i;
    // 3,000 is no multiple of the 2,048-byte block, so the DMA reload falls inside a block and the
    // two counters must run independently.
    dma1(buf, 3000, true);
    dsp({0x40, 190, 0x48, 0xFF, 0x07, 0x1C});  // block of 2,048
    std::vector<u32> irqs;
    for (u32 n = 1; n <= 6144; n++) {
        sb_play_step(1.0);
        if (sb_irq_take()) irqs.push_back(n);
        if (n == 3000) {
            EXPECT_EQ(g_dma[1].address, (u16)0x2340);  // reloaded from the base
            EXPECT_EQ(g_dma[1].count, 2999);
            EXPECT_EQ(rt_in8(0x08), 0x02);  // terminal count of channel 1 ...
            EXPECT_EQ(rt_in8(0x08), 0x00);  // ... cleared by the read
        }
        if (n == 3001) {
            EXPECT_EQ(g_sb.cur_sample, -32768);  // the first byte (0) again
        }
    }
    EXPECT_EQ(irqs, (std::vector<u32>{2048, 4096, 6144}));
    EXPECT_EQ(g_sb.running, 1u);
    EXPECT_EQ(g_dma[1].masked, 0);
}

TEST_F(SbDsp, SingleCycleBlockShorterThanTheDmaCountStopsWithTheInterrupt) {
    dma1(0x20000, 1000, false);
    // Length 99 means 100 bytes. The block ends before the DMA count of 1,000 runs out, so the
    // channel stays unmasked with its address at 100.
    dsp({0x14, 99, 0x00});
    for (int n = 0; n < 150; n++) sb_play_step(1.0);
    EXPECT_EQ(g_sb.running, 0u);
    EXPECT_EQ(sb_irq_take(), 1);
    EXPECT_EQ(g_dma[1].address, 100);
    EXPECT_EQ(g_dma[1].masked, 0);
    EXPECT_EQ(sb_play_step(1.0), 0);  // an idle DSP outputs silence
}

TEST_F(SbDsp, DmaCountShorterThanTheBlockMasksTheChannelAndHoldsTheLastSample) {
    constexpr u32 buf = 0x20000;
    for (u32 i = 0; i < 10; i++) M[buf + i] = (u8)(0x90 + i);
    dma1(buf, 10, false);
    dsp({0x14, 99, 0x00});
    // The channel supplies 10 of the 100 bytes and then masks itself. The block is left unfinished
    // with 90 bytes to go, so no interrupt comes.
    for (int n = 0; n < 30; n++) sb_play_step(1.0);
    EXPECT_EQ(g_dma[1].masked, 1);
    EXPECT_EQ(sb_irq_take(), 0);
    EXPECT_EQ(g_sb.running, 1u);
    EXPECT_EQ(g_sb.bytes_left, 90u);
    EXPECT_EQ(sb_play_step(1.0), (i16)((0x99 << 8) ^ 0x8000));
}

TEST_F(SbDsp, DecrementingChannelWrapsWithinItsPage) {
    M[0x30001] = 0xC0;
    M[0x30000] = 0x40;
    M[0x3FFFF] = 0xFF;
    // The addresses run 0001, 0000, FFFF within page 3; a borrow into the page would read 2FFFFh
    // instead.
    dma1(0x30001, 3, false, true);
    dsp({0x14, 2, 0x00});
    std::vector<int> out;
    for (int n = 0; n < 3; n++) out.push_back(sb_play_step(1.0));
    // At one DSP sample per frame the output is the sample before the newest.
    EXPECT_EQ(out, (std::vector<int>{0, 0x4000, -0x4000}));
    EXPECT_EQ(g_sb.cur_sample, 0x7F00);
    EXPECT_EQ(g_dma[1].address, 0xFFFE);
}

TEST_F(SbDsp, OutputInterpolatesBetweenDspSamples) {
    put_bytes(0x20000, {0x80, 0xC0, 0x40});
    dma1(0x20000, 3, false);
    dsp({0x14, 2, 0x00});
    std::vector<int> out;
    for (int n = 0; n < 7; n++) out.push_back(sb_play_step(0.5));
    // The bytes decode to 0, 16384 and -16384. At half a DSP sample per step, 8192 is the midpoint
    // of the first two and the final 0 the midpoint of the last two.
    EXPECT_EQ(out, (std::vector<int>{0, 0, 0, 0, 8192, 16384, 0}));
}

TEST_F(SbDsp, PauseHoldsTheSampleAndDirectOutputPlaysItsByte) {
    put_bytes(0x20000, {0xA0, 0xB0, 0xC0});
    dma1(0x20000, 3, false);
    dsp({0x14, 2, 0x00});
    sb_play_step(1.0);
    dsp({0xD0});
    EXPECT_EQ(sb_play_step(1.0), 0x2000);
    EXPECT_EQ(g_dma[1].address, 1);
    dsp({0xD4});
    EXPECT_EQ(sb_play_step(1.0), 0x2000);
    EXPECT_EQ(g_sb.cur_sample, 0x3000);

    dsp({0x10, 0xFF});
    // One byte of the DMA block is still unplayed, so the transfer is stopped by hand to let the
    // direct byte reach the output.
    g_sb.running = 0;
    EXPECT_EQ(sb_play_step(1.0), 0x7F00);
    EXPECT_EQ(g_sb.direct_byte, 0xFF);
}

TEST_F(SbDsp, CommandsThatOnlyRaiseTheInterrupt) {
    for (const std::vector<u8>& cmd : std::vector<std::vector<u8>>{{0xF2}, {0x80, 1, 0}, {0x24, 1, 0}}) {
        for (u8 b : cmd) rt_out8(0x22C, b);
        EXPECT_EQ(sb_irq_take(), 1);
        EXPECT_EQ(sb_irq_take(), 0);
    }
}

TEST_F(SbDsp, DmaRegisters) {
    rt_out8(0x0C, 0);
    rt_out8(0x02, 0x00);
    rt_out8(0x02, 0x80);
    EXPECT_EQ(g_dma[1].base_address, 0x8000);
    EXPECT_EQ(g_dma[1].address, 0x8000);
    // Resets the byte pointer, so the next read of the port gives the low half first.
    rt_out8(0x0C, 0);
    EXPECT_EQ(rt_in8(0x02), 0x00);
    EXPECT_EQ(rt_in8(0x02), 0x80);

    rt_out8(0x0E, 0);
    for (auto& c : g_dma) EXPECT_EQ(c.masked, 0);
    // 0Ah is 1010b, one mask bit per channel: channels 1 and 3 are masked, 0 and 2 open.
    rt_out8(0x0F, 0x0A);
    EXPECT_EQ(g_dma[1].masked, 1);
    EXPECT_EQ(g_dma[2].masked, 0);
    EXPECT_EQ(g_dma[3].masked, 1);
    rt_out8(0x0D, 0);
    for (auto& c : g_dma) EXPECT_EQ(c.masked, 1);

    rt_out8(0x82, 0x12);
    EXPECT_EQ(g_dma[3].page, 0x12);
    EXPECT_EQ(rt_in8(0x82), 0x12);
    EXPECT_EQ(rt_in8(0x0B), 0xFF);
    EXPECT_EQ(rt_in8(0x240), 0xFF);
    EXPECT_EQ(rt_in8(0x389), 0xFF);
}

TEST_F(SbDsp, InterruptShowsInTheControllersRequestRegister) {
    dsp({0xF2});
    // Selects the request register for reads of port 20h; 80h is then bit 7, IRQ 7.
    rt_out8(0x20, 0x0A);
    EXPECT_EQ(rt_in8(0x20), 0x80);
    EXPECT_EQ(sb_irq(), 7);
}

TEST_F(SbDsp, PortAccessesAreLoggedAtLevelThree) {
    LogCapture log(3);
    rt_out8(0x226, 1);
    rt_out8(0x226, 0);
    rt_in8(0x22A);
    EXPECT_TRUE(log.contains("audio out 226 <- 01\n"));
    EXPECT_TRUE(log.contains("audio in  22a -> aa\n"));
}

TEST_F(SbDsp, BlockInterruptReachesTheGuestHandlerThroughThePoll) {
    // Static, so the captureless handler can reach it; it outlives the test body and is therefore
    // zeroed by hand.
    static int calls;
    calls = 0;
    add_function(0x401000, [] {
        calls++;
        // Ends the interrupt at the controller; without it the in-service bit would stay set and
        // hold back later IRQ 7 requests.
        rt_out8(0x20, 0x20);
        IRET();
    });
    // IRQ 7 arrives at vector 08h + 7 = 0Fh.
    rt_set_pm_vector(0x0F, 0x401000);
    dma1(0x20000, 256, true);
    dsp({0xD1, 0x40, 0x9C, 0x48, 0x7F, 0x00, 0x1C});  // 10,000 Hz, blocks of 128
    rt_irq_init();
    for (int i = 0; i < 10; i++) {
        VirtualClock::now += 10000;  // 100 DSP samples per poll
        rt_poll();
    }
    // 1,000 bytes in 10 polls: 7 blocks done, one interrupt at most per poll.
    EXPECT_EQ(calls, 7);
    EXPECT_EQ(g_pic_isr[0], 0);
}
