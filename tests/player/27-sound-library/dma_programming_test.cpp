// DMA channel programming from the channel records: the port sequence of
// both starters, the fields they remember, the registers and interrupt
// flag they keep, and the emulated controller they program.
#include "pc/sb/sb.h"
#include "sound_library_fixture.h"

namespace sound_test {
namespace {

class DmaProgrammingTest : public SoundLibraryTest {};

// Record 1, matching the channel number the tests pass in EAX.
constexpr u32 REC1 = DmaChannelTable + DmaChannelRecord_size;

// The expected port writes for channel 1 at address 12345h: mask the channel (05h), set the mode,
// load address and count, then unmask (01h). Each 0Ch write resets the controller's byte flip-flop
// so that the next pair is taken low byte first. Address and page are fixed here, 45h, 23h and
// page 01h, so callers must start from 12345h.
std::vector<PortEvent> start_sequence(u8 mode, u8 count_lo, u8 count_hi) {
    return {out_ev(0x0A, 0x05), out_ev(0x0B, mode), out_ev(0x0C, 0), out_ev(0x02, 0x45), out_ev(0x02, 0x23),
            out_ev(0x83, 0x01), out_ev(0x0C, 0), out_ev(0x03, count_lo), out_ev(0x03, count_hi), out_ev(0x0A, 0x01)};
}

TEST_F(DmaProgrammingTest, StartersWriteTheSequenceAndRememberTheTransfer) {
    struct Case {
        GuestFn fn;
        u8 mode;
    };
    // The modes differ in bit 10h, auto-initialise: 49h stops at the end of the count, 59h reloads
    // and repeats.
    for (Case c : {Case{play_409e20, 0x49}, Case{play_409ea0, 0x59}}) {
        // Run with both values, since a starter that simply enabled interrupts at its end would
        // pass with IF = 1 alone.
        for (u8 flag : {0, 1}) {
            ports().clear();
            // The record's state and transfer fields of the UltraSound driver stay.
            for (u32 off = 60; off <= 80; off += 4) wr32(REC1 + off, 0xA0A0A000 + off);
            wr32(REC1 + DmaChannelRecord_state, 0x12);
            R.IF = flag;
            R.EAX = 1;
            R.EDX = 0x12345;
            R.EBX = 0x1000;
            R.ECX = 0xC0FFEE11;
            call_guest(c.fn);
            // The controller takes the length minus one: 1000h gives 0FFFh, low byte FFh, high
            // byte 0Fh.
            EXPECT_EQ(ports(), start_sequence(c.mode, 0xFF, 0x0F));
            EXPECT_EQ(R.ECX, 0xC0FFEE11u);
            EXPECT_EQ(R.IF, flag);
            EXPECT_EQ(R.ESP, kStackTop);
            EXPECT_EQ(rd32(REC1 + DmaChannelRecord_address), 0x12345u);
            EXPECT_EQ(rd32(REC1 + DmaChannelRecord_page), 1u);
            EXPECT_EQ(rd32(REC1 + DmaChannelRecord_current_mode), c.mode);
            EXPECT_EQ(rd32(REC1 + DmaChannelRecord_state), 0x12u);
            for (u32 off = 60; off <= 80; off += 4) EXPECT_EQ(rd32(REC1 + off), 0xA0A0A000 + off);
        }
    }
}

// Zero minus one wraps to FFFFh in the 16-bit count, the same as 65536 - 1.
TEST_F(DmaProgrammingTest, LengthsZeroAndFullPageBothCountFFFF) {
    for (u32 length : {0u, 65536u}) {
        ports().clear();
        R.EAX = 1;
        R.EDX = 0x12345;
        R.EBX = length;
        call_guest(play_409e20);
        EXPECT_EQ(ports(), start_sequence(0x49, 0xFF, 0xFF)) << length;
    }
}

TEST_F(DmaProgrammingTest, InterruptsAreOffDuringTheSequence) {
    // The tap notes IF at every write: all ten happen with interrupts off.
    static std::vector<u8> flags;
    flags.clear();
    g_rt_hooks.port_out = [](u16, u8) { flags.push_back(R.IF); };
    R.IF = 1;
    R.EAX = 1;
    R.EDX = 0x20000;
    R.EBX = 16;
    call_guest(play_409ea0);
    // Without this count, a run with no port writes would pass the loop below.
    ASSERT_EQ(flags.size(), 10u);
    for (u8 f : flags) EXPECT_EQ(f, 0);
    EXPECT_EQ(R.IF, 1);
}

TEST_F(DmaProgrammingTest, ProgramsTheEmulatedController) {
    sb_init();
    R.EAX = 1;
    R.EDX = 0x34560;
    R.EBX = 7246 * 2;
    call_guest(play_409ea0);
    // 34560h splits into page 3 and offset 4560h.
    EXPECT_EQ(g_dma[1].base_address, 0x4560);
    EXPECT_EQ(g_dma[1].address, 0x4560);
    EXPECT_EQ(g_dma[1].base_count, 7246 * 2 - 1);
    EXPECT_EQ(g_dma[1].page, 3);
    EXPECT_EQ(g_dma[1].mode, 0x59);
    EXPECT_EQ(g_dma[1].masked, 0);
}

TEST_F(DmaProgrammingTest, UnmaskWritesTheUnmaskByteAndKeepsEdx) {
    R.EAX = 3;
    R.EDX = 0xD0D0D0D0;
    R.IF = 1;
    call_guest(play_409f80);
    // Bit 2 clear means unmask, so the byte equals the channel number.
    EXPECT_EQ(ports(), std::vector<PortEvent>{out_ev(0x0A, 0x03)});
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    EXPECT_EQ(R.IF, 1);
}

}  // namespace
}  // namespace sound_test
