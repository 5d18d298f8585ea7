// UltraSound DMA and interrupts on the card model: the 8237 programmed from
// the channel records with the 64 KB split, uploads split at 256 KB banks
// and their terminal counts, and the dispatch of the card's interrupt
// sources through the line stubs.
#include "tests/player/29-ultrasound/ultrasound_fixture.h"

namespace {

using namespace gus_test;

u32 record(u32 channel) { return DmaChannelTable + DmaChannelRecord_size * channel; }

struct Slots {
    static inline std::vector<std::pair<u32, u32>> calls;  // slot, EAX
    template <u32 SLOT>
    static void handler() {
        calls.push_back({SLOT, R.EAX});
        RET();
    }
};

class GusDma : public UltrasoundTest {
protected:
    void SetUp() override {
        UltrasoundTest::SetUp();
        Slots::calls.clear();
        wr32(gus_dma_channel, 1);
        wr32(gus_record_channel, 0);
        wr32(gus_line1, 5);
        wr32(gus_line2, 11);
        use_player_table({
            {0x70000, Slots::handler<gus_dma_done_slot>},
            {0x70010, Slots::handler<gus_wave_slot>},
            {0x70020, Slots::handler<gus_ramp_slot>},
            {0x70030, Slots::handler<gus_midi_in_slot>},
            {0x70040, Slots::handler<gus_timer1_slot>},
            {0x70050, Slots::handler<gus_after_slot>},
        });
    }
    u32 program(u32 buffer, u32 code, u32 length, u32 channel) {
        card.pc_writes.clear();
        R.EAX = buffer;
        R.EDX = code;
        R.EBX = length;
        R.ECX = channel;
        R.ESI = 0x5151;
        call_guest(play_40c730);
        EXPECT_EQ(R.ESI, 0x5151u);
        return R.EAX;
    }
    // The controller writes of one programming, by port.
    std::vector<u8> writes_to(u16 port) const {
        std::vector<u8> v;
        for (auto [p, b] : card.pc_writes)
            if (p == port) v.push_back(b);
        return v;
    }
    static void interrupt(u32 stub = 0x40B198) { rt_call_guest_interrupt(stub); }
};

TEST_F(GusDma, TransfersCrossingAPageGoInTwoParts) {
    // 8-bit channel: FFF0h and 16 bytes in page 1, then 16 bytes from page 2.
    EXPECT_EQ(program(0x1FFF0, 2, 32, 1), 1u);
    const u32 r = record(1);
    EXPECT_EQ(R.EBX, r);
    EXPECT_EQ(writes_to(0x83), std::vector<u8>{1});
    EXPECT_EQ(writes_to(2), (std::vector<u8>{0xF0, 0xFF}));
    EXPECT_EQ(writes_to(3), (std::vector<u8>{0x0F, 0x00}));
    EXPECT_EQ(rd8(r + DmaChannelRecord_state) & 0x06, 0x06);
    EXPECT_EQ(rd32(r + DmaChannelRecord_page2), 2u);
    EXPECT_EQ(rd32(r + DmaChannelRecord_address2), 0u);
    EXPECT_EQ(rd32(r + DmaChannelRecord_count2), 0x0Fu);
    EXPECT_EQ(rd8(r + DmaChannelRecord_current_mode), 0x49);

    // 16-bit channel: words, the second part at 8000h of an odd page.
    EXPECT_EQ(program(0x2FFF0, 4, 32, 5), 1u);
    const u32 w = record(5);
    EXPECT_EQ(writes_to(0xC4), (std::vector<u8>{0xF8, 0x7F}));
    EXPECT_EQ(writes_to(0x8B), std::vector<u8>{2});
    EXPECT_EQ(writes_to(0xC6), (std::vector<u8>{0x07, 0x00}));
    EXPECT_EQ(rd32(w + DmaChannelRecord_page2), 3u);
    EXPECT_EQ(rd32(w + DmaChannelRecord_address2), 0x8000u);
    EXPECT_EQ(rd32(w + DmaChannelRecord_count2), 7u);
    EXPECT_EQ(rd8(w + DmaChannelRecord_current_mode), 0x49 | 0x10);

    // A buffer that ends at a page end is not split.
    EXPECT_EQ(program(0x3FFE0, 2, 32, 3), 1u);
    EXPECT_EQ(rd8(record(3) + DmaChannelRecord_state) & 0x04, 0);

    // Busy: refused and untouched.
    const std::vector<u8> before = get_bytes(r, DmaChannelRecord_size);
    EXPECT_EQ(program(0x50000, 2, 16, 1), 6u);
    EXPECT_EQ(get_bytes(r, DmaChannelRecord_size), before);
    EXPECT_TRUE(card.pc_writes.empty());

    // Code 3 across a page is refused and leaves the channel free; a channel
    // without a record is refused.
    wr8(record(0), 0x01);
    EXPECT_EQ(program(0x1FFF0, 3, 32, 0), 7u);
    EXPECT_EQ(rd8(record(0)), 0x01);
    EXPECT_TRUE(card.pc_writes.empty());
    EXPECT_EQ(program(0x10000, 2, 16, 8), 7u);
}

TEST_F(GusDma, UploadsSplitAtBanksAndEndByTerminalCount) {
    for (u32 i = 0; i < 0x40; i++) wr8(0x30000 + i, (u8)(0x80 + i));
    R.EAX = 0x30000;
    R.EDX = 0x82;  // the direction bit is dropped by the wrapper
    R.EBX = 0x3FFE0;
    R.ECX = 0x40;
    push32(1);
    const u32 esp = R.ESP;
    call_guest(play_40d110);
    EXPECT_EQ(R.ESP, esp + 4);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(card.uploads, (std::vector<Upload>{{0x3FFE0, 0x20, 0xA1}, {0x40000, 0x20, 0xA1}}));
    EXPECT_EQ(card.dram[0x3FFE0], 0x00) << "top bit inverted";
    EXPECT_EQ(card.dram[0x40000], 0x20);
    EXPECT_EQ(card.writes_of(0x41).back().value, 0xA1);
    EXPECT_EQ(rd32(gus_dma_flags), 0u) << "waited for: running and not-waited bits clear";
    const u32 r = record(1);
    EXPECT_EQ(rd8(r) & 0x06, 0);
    EXPECT_EQ(rd32(r + DmaChannelRecord_done_length), 0x20u);
    EXPECT_EQ(rd8(r + DmaChannelRecord_gus_control), 0x80);

    // Without waiting: bit 3 marks it, the terminal count clears bit 1.
    wr32(gus_dma_done_slot, 0x70000);
    R.EAX = 0x30000;
    R.EDX = 0x80;
    R.EBX = 0x100;
    R.ECX = 0x10;
    push32(0);
    R.IF = 0;  // no delivery until the test enters the stub
    call_guest(play_40d110);
    EXPECT_EQ(rd32(gus_dma_flags), 0x0Au);
    card.raise();
    interrupt();
    EXPECT_EQ(rd32(gus_dma_flags), 0x08u);
    EXPECT_EQ(Slots::calls, (std::vector<std::pair<u32, u32>>{{gus_dma_done_slot, r}}));
    call_guest(play_40cf40);
    EXPECT_EQ(rd32(gus_dma_flags), 0u);
    EXPECT_EQ(card.pc_writes.back(), (std::pair<u16, u8>{0x20, 0x65})) << "the line's end of interrupt";

    // 16-bit channel: register 42h takes the word form of the card address.
    wr32(gus_dma_channel, 5);
    R.EAX = 0x30000;
    R.EDX = 0x10;
    R.EBX = 0x40020;
    R.ECX = 0x80;
    push32(0);
    call_guest(play_40cf70);
    EXPECT_EQ(card.writes_of(0x42).back().value, 0x4001);
    EXPECT_EQ(card.writes_of(0x41).back().value, 0xA5);
}

TEST_F(GusDma, TerminalCountStartsTheSecondPart) {
    wr32(gus_dma_done_slot, 0x70000);
    EXPECT_EQ(program(0x1FFF0, 2, 32, 1), 1u);
    const u32 r = record(1);
    wr8(r + DmaChannelRecord_gus_control, 0x80);
    wr32(gus_dma_flags, 0x02);
    card.writes.clear();
    card.status = {0x80};
    card.dma_control_reads = {0x40};
    interrupt();
    EXPECT_TRUE(Slots::calls.empty());
    EXPECT_EQ(rd8(r) & 0x06, 0x02) << "still busy with the second part";
    EXPECT_EQ(rd32(r + DmaChannelRecord_done_length), 16u);
    EXPECT_EQ(rd32(r + DmaChannelRecord_part_length), 16u);
    EXPECT_EQ(card.writes_of(0x41).back().value, 0xA1);
    EXPECT_EQ(card.writes_of(0x49).size(), 0u);
    EXPECT_EQ(rd32(gus_dma_flags), 0x02u);

    card.status = {0x80};
    card.dma_control_reads = {0x40};
    interrupt();
    EXPECT_EQ(rd8(r) & 0x06, 0);
    EXPECT_EQ(rd32(r + DmaChannelRecord_done_length), 32u);
    EXPECT_EQ(rd32(gus_dma_flags), 0u);
    EXPECT_EQ(Slots::calls.size(), 1u);
}

TEST_F(GusDma, DispatchServesEverySourceInOrder) {
    wr32(gus_wave_slot, 0x70010);
    wr32(gus_ramp_slot, 0x70020);
    wr32(gus_midi_in_slot, 0x70030);
    wr32(gus_timer1_slot, 0x70040);
    wr32(gus_after_slot, 0x70050);
    wr32(gus_timer_shadow, 0x0C);
    card.voice_regs[3][0x00] = 0x08;  // loops: not stopped
    card.voice_regs[9][0x00] = 0x00;  // runs out: stopped
    card.voice_regs[9][0x0D] = 0x00;
    card.status = {0x80 | 0x02 | 0x20, 0x04 | 0x40};
    card.sources = {0x03 | 0x40, 0x03 | 0x40, 0x09, 0xC0, 0x09 | 0x80, 0xC0};
    interrupt(0x40B1B5);  // the second line, 11: both controllers
    // Each call of the voice handler serves a voice once per kind; the
    // second status reading calls it again.
    const std::vector<u32> expect = {gus_midi_in_slot, gus_wave_slot,   gus_wave_slot, gus_ramp_slot,
                                     gus_timer1_slot,  gus_ramp_slot,   gus_after_slot};
    ASSERT_EQ(Slots::calls.size(), expect.size());
    for (size_t i = 0; i < expect.size(); i++) EXPECT_EQ(Slots::calls[i].first, expect[i]) << i;
    EXPECT_EQ(Slots::calls[1].second, 3u);
    EXPECT_EQ(Slots::calls[2].second, 9u);
    EXPECT_EQ(Slots::calls[5].second, 9u);
    EXPECT_TRUE(card.sources.empty());
    EXPECT_EQ(card.voice_regs[9][0x00] & 0x03, 0x03) << "the voice that ran out is stopped";
    EXPECT_EQ(card.voice_regs[3][0x00] & 0x03, 0x00);
    const auto timer = card.writes_of(0x45);
    ASSERT_EQ(timer.size(), 2u);
    EXPECT_EQ(timer[0].value, 0x08);
    EXPECT_EQ(timer[1].value, 0x0C);
    const std::vector<std::pair<u16, u8>> eoi = {{0xA0, 0x63}, {0x20, 0x20}};
    std::vector<std::pair<u16, u8>> seen;
    for (auto w : card.pc_writes)
        if (w.first == 0x20 || w.first == 0xA0) seen.push_back(w);
    EXPECT_EQ(seen, eoi);
}

TEST_F(GusDma, EndlessSourcesStopAfterABoundedNumberOfPasses) {
    for (int i = 0; i < 200; i++) card.status.push_back(0x10);
    LogCapture log;
    interrupt();
    EXPECT_EQ(card.status.size(), 200u - 64);
    EXPECT_TRUE(log.contains("dispatch given up"));
}

}  // namespace
