// The Sound Blaster driver against the port tap and the emulated card: DSP
// reset and the capability table by version, the delay's port reads, the
// mixer's source volumes, rates and command bytes, the end of interrupt of
// every line class, the handlers of both modes, the buffer window, the
// environment parse and the set-up's guards.
#include "../27-sound-library/sound_library_fixture.h"
#include "pc/dos/dos.h"
#include "pc/sb/sb.h"
#include "runtime/clib/clib.h"

namespace sound_test {
namespace {

class PlayerSbDriverTest : public SoundLibraryTest {
protected:
    void SetUp() override {
        SoundLibraryTest::SetUp();
        sb_init();
        wr16(port, 0x220);
        wr16(dma, 1);
        wr16(irq, 7);
        wr32(sb_half, (u32)-1);
        wr32(sb_block, 8000);
        wr32(sb_max_block, 16000);
        for (u32 line = 0; line < 16; line++) wr32(irq_vector_table + 4 * line, line < 8 ? 8 + line : 0x68 + line);
    }
    std::vector<PortEvent> outs() const {
        std::vector<PortEvent> v;
        for (const PortEvent& e : SoundState::ports)
            if (e.out) v.push_back(e);
        return v;
    }
    // The bytes written to the DSP's command port.
    std::vector<u8> dsp_bytes() const {
        std::vector<u8> v;
        for (const PortEvent& e : SoundState::ports)
            if (e.out && e.port == 0x22C) v.push_back(e.value);
        return v;
    }
    size_t reads_of(u16 p) const {
        size_t n = 0;
        for (const PortEvent& e : SoundState::ports) n += !e.out && e.port == p;
        return n;
    }
};

TEST_F(PlayerSbDriverTest, DelayReadsItsPortCountTimes) {
    // Only the low 16 bits of the count matter: 65536 becomes 0 and reads nothing, 65537 becomes
    // 1.
    for (auto [count, reads] : {std::pair{0u, 0u}, {65536u, 0u}, {65537u, 1u}, {30u, 30u}}) {
        ports().clear();
        wr16(delay_count, 0);
        R.EAX = count;
        call_keeping_all_but_eax(play_40f5b0);
        EXPECT_EQ(reads_of(0), reads) << count;
        EXPECT_EQ(rd16(delay_count), reads);
    }
}

TEST_F(PlayerSbDriverTest, ResetWithoutAnAnswerGivesUpAfterAHundredTries) {
    // 200 queued zeros outlast the hundred status reads, so bit 7, the data-ready flag, stays
    // clear through the whole reset.
    SoundState::answers[0x22E] = std::deque<u8>(200, 0x00);
    call_keeping_all_but_eax(play_40f900);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(reads_of(0x22E), 100u);
    EXPECT_EQ(reads_of(0), 10200u);
}

TEST_F(PlayerSbDriverTest, VersionsFillTheCapabilityTable) {
    struct Case {
        u8 major;
        u32 result;
        // These six words stand in the order of the driver's table, which starts at max_rate, so a
        // row can be compared by index.
        u16 max, min, mono, mixer, autoinit, high;
    } cases[] = {
        {0, 0, 1, 2, 3, 4, 5, 6},  // fields kept
        {1, 1, 22000, 4000, 0, 0, 0, 0},     {2, 1, 22000, 4000, 0, 0, 1, 0},
        {3, 1, 22000, 4000, 1, 1, 1, 0},     {4, 1, 44100, 5000, 1, 1, 0, 1},
        {7, 1, 22000, 4000, 0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        const u16 kept[6] = {1, 2, 3, 4, 5, 6};
        // Seeding with 1 to 6 tells a field written as 0 from one left alone; major version 0 has
        // to leave all six as they were.
        for (u32 i = 0; i < 6; i++) wr16(max_rate + 2 * i, kept[i]);
        SoundState::answers.clear();
        // The card's reset byte on the third try, then the version bytes.
        SoundState::answers[0x22E] = {0x00, 0x00, 0x80, 0x80, 0x80};
        // AAh acknowledges the reset, and the next two reads are the major and minor version. The
        // status queue above holds one 80h for each of these three bytes.
        SoundState::answers[0x22A] = {0xAA, c.major, 0x05};
        call_keeping_all_but_eax(play_40f900);
        EXPECT_EQ(R.EAX, c.result) << (int)c.major;
        EXPECT_EQ(rd16(dsp_major), c.major);
        EXPECT_EQ(rd16(dsp_minor), 5);
        const u16 want[6] = {c.max, c.min, c.mono, c.mixer, c.autoinit, c.high};
        for (u32 i = 0; i < 6; i++) EXPECT_EQ(rd16(max_rate + 2 * i), want[i]) << (int)c.major << " field " << i;
    }
    // The emulated card: DSP 2.01.
    SoundState::answers.clear();
    call_guest(play_40f900);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(rd16(dsp_major), 2);
    EXPECT_EQ(rd16(dsp_minor), 1);
    EXPECT_EQ(rd16(auto_init), 1);
}

TEST_F(PlayerSbDriverTest, MixerRoutinesNeedTheMixer) {
    wr16(has_mixer, 0);
    for (GuestFn fn : {play_40f6a0, play_40f6e0, play_40f760, play_40f984}) {
        ports().clear();
        // EAX goes in as 1, so the 0 expected afterwards must come from the routine itself.
        R.EAX = 1;
        call_guest(fn);
        EXPECT_EQ(R.EAX, 0u);
        EXPECT_TRUE(outs().empty());
    }
    wr16(has_mixer, 1);
    // The expected bytes fit volumes held to 0..256 and scaled as v x 15 / 256, left in the high
    // nibble and right in the low one: 128 gives 7, 255 gives 14, 256 gives 15. EBX returns the
    // held right volume, so -5 comes back as 0. Sources 4 and 6 are refused without a port write.
    struct Case {
        u32 source;
        i32 left, right;
        u32 result, ebx;
        std::vector<PortEvent> writes;
    } cases[] = {
        {0, 300, -5, 1, 0, {out_ev(0x224, 0x22), out_ev(0x225, 0xF0)}},
        {2, 128, 128, 1, 128, {out_ev(0x224, 0x26), out_ev(0x225, 0x77)}},
        {5, 255, 256, 1, 256, {out_ev(0x224, 0x28), out_ev(0x225, 0xEF)}},
        {4, 100, 100, 0, 100, {}},
        {6, 100, 100, 0, 100, {}},
    };
    for (const Case& c : cases) {
        ports().clear();
        R.EAX = c.source;
        R.EDX = (u32)c.left;
        R.EBX = (u32)c.right;
        call_guest(play_40f984);
        EXPECT_EQ(R.EAX, c.result) << c.source;
        EXPECT_EQ(R.EBX, c.ebx) << c.source;
        EXPECT_EQ(outs(), c.writes) << c.source;
    }
    // Stereo off clears bit 1 of register 0Eh, the filter off sets bit 5.
    SoundState::answers[0x225] = {0xFF, 0x00};
    ports().clear();
    call_guest(play_40f6e0);
    EXPECT_EQ(R.EAX, 1u);
    R.EAX = 0;
    call_guest(play_40f760);
    EXPECT_EQ(outs(), (std::vector<PortEvent>{out_ev(0x224, 0x0E), out_ev(0x224, 0x0E), out_ev(0x225, 0xFD),
                                              out_ev(0x224, 0x0E), out_ev(0x224, 0x0E), out_ev(0x225, 0x20)}));
}

TEST_F(PlayerSbDriverTest, RatesAndCommandBytes) {
    // The divisor is 1,000,000 / rate rounded up; the DSP gets 256 minus it and the caller gets
    // the rate it really yields. For 22050, 45.35 becomes 46, so the byte is D2h and the obtained
    // rate 1,000,000 / 46 = 21739.
    struct Case {
        u32 asked, tc, obtained;
    } cases[] = {{10000, 0x9C, 10000}, {8000, 0x83, 8000}, {11025, 0xA5, 10989},
                 {22050, 0xD2, 21739}, {44100, 0xE9, 43478}};
    for (const Case& c : cases) {
        ports().clear();
        R.EAX = c.asked;
        call_keeping_all_but_eax(play_40fa70);
        EXPECT_EQ(R.EAX, c.obtained);
        EXPECT_EQ(dsp_bytes(), (std::vector<u8>{0x40, (u8)c.tc}));
    }
    ports().clear();
    // The DSP takes a block length as the count minus one, low byte first: 1000 is sent as 999 =
    // 03E7h.
    R.EAX = 1000;
    call_guest(play_40fac0);
    EXPECT_EQ(dsp_bytes(), (std::vector<u8>{0x48, 0xE7, 0x03}));
    for (auto [length, lo, hi] : {std::tuple{1u, 0, 0}, {256u, 0xFF, 0}}) {
        ports().clear();
        R.EAX = 0x30000;
        R.EDX = length;
        R.IF = 1;
        call_guest(play_40faf0);
        EXPECT_EQ(dsp_bytes(), (std::vector<u8>{0x14, (u8)lo, (u8)hi}));
        EXPECT_EQ(R.IF, 1);
    }
}

TEST_F(PlayerSbDriverTest, HandlersRefillTheRightHalfAndEndTheirInterrupt) {
    wr32(half, 0x30000);
    wr32(half + 4, 0x30000 + 8000);
    wr32(sb_block, 8000);
    struct Eoi {
        u16 line;
        std::vector<PortEvent> writes;
    } eois[] = {
        {7, {out_ev(0x20, 0x67)}},
        {5, {out_ev(0x20, 0x65)}},
        {10, {out_ev(0x20, 0x62), out_ev(0xA0, 0x62)}},
        {15, {out_ev(0x20, 0x62), out_ev(0xA0, 0x67)}},
    };
    // Single-cycle: the other half starts, the played one is refilled.
    for (const Eoi& e : eois) {
        wr16(irq, e.line);
        wr32(sb_half, 0);
        // The 11h marker fills both halves, so the one the handler rewrites stands out.
        guest_fill(0x30000, 0x11, 16000);
        ports().clear();
        call_keeping_all_but_eax(play_40ff90);
        EXPECT_EQ(rd32(sb_half), 1u);
        EXPECT_EQ(rd8(0x30000), 0x80);          // half 0 refilled with silence
        EXPECT_EQ(rd8(0x30000 + 8000), 0x11);   // half 1 is playing
        EXPECT_EQ(g_dma[1].base_address, (u16)(0x30000 + 8000));
        const std::vector<PortEvent> o = outs();
        // Starting the next half writes ports too, so only the last writes are compared; the end
        // of interrupt has to come after everything else.
        std::vector<PortEvent> tail(o.end() - (long)e.writes.size(), o.end());
        EXPECT_EQ(tail, e.writes) << e.line;
    }
    wr16(irq, 7);
    // sb_half is still 1 from the last pass, so this call shows the flip back to 0.
    call_guest(play_40ff90);
    EXPECT_EQ(rd32(sb_half), 0u);

    // Auto-initialise: the DMA position picks the half just played.
    for (auto [position, played] : {std::pair{0x30000u + 100, 1u}, {0x30000u + 8000, 0u}, {0x30000u + 15999, 0u}}) {
        // The controller keeps a 16-bit address and a separate page, so 30000h + 100 is stored as
        // 0064h with page 3. That position lies in half 0, which makes half 1 the one just played
        // and due for a refill. The other two positions are the first and last byte of half 1.
        g_dma[1].address = (u16)position;
        g_dma[1].page = 3;
        guest_fill(0x30000, 0x11, 16000);
        call_keeping_all_but_eax(play_410050);
        EXPECT_EQ(rd32(sb_half), played);
        EXPECT_EQ(rd8(0x30000 + 8000 * played), 0x80);
        EXPECT_EQ(rd8(0x30000 + 8000 * (1 - played)), 0x11);
    }

    // The timing display shows only while its switch is on.
    ports().clear();
    call_guest(play_410050);
    for (const PortEvent& e : ports()) EXPECT_NE(e.port, 0x3C8);
    wr32(debug_colours, 1);
    ports().clear();
    call_guest(play_410050);
    std::vector<PortEvent> dac;
    for (const PortEvent& e : outs())
        if (e.port == 0x3C8 || e.port == 0x3C9) dac.push_back(e);
    // Palette entry 0 turns full red, 63 being the largest 6-bit level, and then black again, so
    // the handler's running time shows as a coloured stretch on the screen.
    EXPECT_EQ(dac, (std::vector<PortEvent>{out_ev(0x3C8, 0), out_ev(0x3C9, 63), out_ev(0x3C9, 0), out_ev(0x3C9, 0),
                                           out_ev(0x3C8, 0), out_ev(0x3C9, 0), out_ev(0x3C9, 0), out_ev(0x3C9, 0)}));
}

TEST_F(PlayerSbDriverTest, BufferWindowStaysInOnePageOfTheAllocation) {
    // The DMA address cannot carry into the page register, so both halves must lie in one 64 KB
    // page. The start moves up a block at a time: from 3C1E0h two blocks of 8000 end at 40060h,
    // from 3E120h at 41FA0h, and only the start at 40060h fits.
    struct Case {
        u32 allocated, block, half0;
        u32 result;
    } cases[] = {
        {0x30000, 8000, 0x30000, 1},
        {0x3F000, 8000, 0x3F000 + 8000, 1},       // first window crosses 40000h
        {0x3C1E0, 8000, 0x3C1E0 + 16000, 1},      // the first two cross
        {0x3C000, 30000, 0, 0},                   // four blocks beyond 64 KB: no window
    };
    for (const Case& c : cases) {
        // -1 makes the routine allocate again; a successful case leaves 0 here, which would turn
        // the next call into mere silencing.
        wr32(sb_half, (u32)-1);
        wr32(half, 0);
        wr32(sb_block, c.block);
        next_dos_block_at(c.allocated);
        call_guest(play_40fcc0);
        EXPECT_EQ(R.EAX, c.result) << std::hex << c.allocated;
        if (c.result) {
            EXPECT_EQ(rd32(half), c.half0);
            EXPECT_EQ(rd32(half + 4), c.half0 + c.block);
            EXPECT_EQ(rd32(sb_half), 0u);
            EXPECT_EQ(get_bytes(c.half0, 2 * c.block), std::vector<u8>(2 * c.block, 0x80));
        } else {
            EXPECT_EQ(rd32(sb_half), 0xFFFFFFFFu);
        }
    }
    // A second preparation only silences: no memory taken.
    u16 free_before = 0, free_after = 0;
    // No machine has FFFFh paragraphs free, so the request fails and reports the largest free
    // block instead. Equal answers before and after show that nothing was allocated.
    dpmi_dos_alloc(0xFFFF, &free_before);
    wr32(sb_half, 1);
    wr32(half, 0x30000);
    wr32(half + 4, 0x30000 + 100);
    wr32(sb_block, 100);
    // Offset 150 lies in the second 100-byte half, so the silence must reach beyond the first.
    wr8(0x30000 + 150, 7);
    call_guest(play_40fcc0);
    dpmi_dos_alloc(0xFFFF, &free_after);
    EXPECT_EQ(free_after, free_before);
    EXPECT_EQ(rd32(sb_half), 1u);
    EXPECT_EQ(rd8(0x30000 + 150), 0x80);
}

TEST_F(PlayerSbDriverTest, SetUpRefusesLinesAndChannelsItCannotServe) {
    // The first four rows must be refused before any port is touched. DMA channel 5 gets past that
    // check, so the line test leaves port traffic, yet the set-up still answers 0.
    struct Case {
        u32 irq_line, dma_channel;
        bool line_test;
    } cases[] = {{8, 1, false}, {15, 1, false}, {0xFFFFFFFF, 1, false}, {7, 8, false}, {7, 5, true}};
    for (const Case& c : cases) {
        ports().clear();
        R.EAX = 22050;
        R.EDX = 0x220;
        R.EBX = c.dma_channel;
        R.ECX = c.irq_line;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        call_guest(play_40fd40);
        EXPECT_EQ(R.EAX, 0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
        EXPECT_EQ(ports().empty(), !c.line_test) << c.irq_line << " " << c.dma_channel;
    }
}

TEST_F(PlayerSbDriverTest, BlocksPerSecondAndFillRoutineSetters) {
    // The value is held to 1..280 as a signed number: FFFFFFFBh is -5 and gives 1, where an
    // unsigned comparison would give 280.
    for (auto [asked, kept] : {std::pair{0u, 1u}, {0xFFFFFFFBu, 1u}, {281u, 280u}, {100000u, 280u}, {100u, 100u}}) {
        R.EAX = asked;
        call_keeping_all_but_eax(play_40fcf0);
        EXPECT_EQ(R.EAX, kept);
        EXPECT_EQ(rd16(sb_blocks_per_second), kept);
    }
    R.EAX = 0x407850;
    call_keeping_all_but_eax(play_40fd10);
    EXPECT_EQ(R.EAX, 0x407850u);
    EXPECT_EQ(rd32(fill_callback), 0x407850u);
}

// Adds a DOS process with an environment and an open C library, because the parse looks its
// variable up there. The variable's name and the scan formats are put into guest memory; A is read
// as hexadecimal, the other letters as decimal. TearDown closes the layers in reverse order.
class PlayerSbEnvironmentTest : public PlayerSbDriverTest {
protected:
    void SetUp() override {
        PlayerSbDriverTest::SetUp();
        dos_init();
        dos_set_psp(0x2000, "", "D:\\FMV\\PLAY.EXE");
        clib_open_process(clib_player);
        put_string(blaster_variable, "BLASTER");
        put_string(blaster_format_a, "%x");
        put_string(blaster_format_i, "%d");
        put_string(blaster_format_d, "%d");
        put_string(blaster_format_t, "%d");
    }
    void TearDown() override {
        clib_close_process();
        dos_close_all();
        PlayerSbDriverTest::TearDown();
    }
    // Replaces the variable's value in the environment block.
    void set_value(const std::string& value) {
        // The new text overwrites the old in place and nothing behind it moves, so a value longer
        // than its room would run into the next entry. A failed ASSERT leaves only this helper;
        // the calling test goes on.
        const u32 found = find_value();
        ASSERT_NE(found, 0u);
        put_string(found, value);
    }
    u32 find_value() {
        R.EAX = blaster_variable;
        call_guest(play_411c93);
        return R.EAX;
    }
    std::vector<u32> parse() {
        // EEEEh marks a cell the parse did not write, which is how a letter missing from the
        // variable shows up.
        for (u32 i = 0; i < 4; i++) wr32(0x1F0000 + 4 * i, 0xEEEE);
        R.EAX = 0x1F0000;
        R.EDX = 0x1F0004;
        R.EBX = 0x1F0008;
        R.ECX = 0x1F000C;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        call_guest(play_410320);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        std::vector<u32> v;
        for (u32 i = 0; i < 4; i++) v.push_back(rd32(0x1F0000 + 4 * i));
        return v;  // A, D, I, T
    }
};

TEST_F(PlayerSbEnvironmentTest, ParsesTheLettersOfTheVariable) {
    // This first parse runs before any set_value, so it reads the value the process was set up
    // with.
    EXPECT_EQ(parse(), (std::vector<u32>{0x220, 1, 7, 4}));
    // The rows cover lower-case letters, runs of blanks and tabs, letters in any order and an
    // unknown letter, X9, that is passed over without spoiling the A260 behind it.
    struct Case {
        std::string value;
        std::vector<u32> cells;
    } cases[] = {
        {"a240 i5  \t d3", {0x240, 3, 5, 0xEEEE}},
        {"X9 A260 T6", {0x260, 0xEEEE, 0xEEEE, 6}},
        {"I2", {0xEEEE, 0xEEEE, 2, 0xEEEE}},
        {"", {0xEEEE, 0xEEEE, 0xEEEE, 0xEEEE}},
    };
    for (const Case& c : cases) {
        set_value(c.value);
        EXPECT_EQ(parse(), c.cells) << c.value;
    }
}

}  // namespace
}  // namespace sound_test
