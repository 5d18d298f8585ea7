// Sound Blaster card detection: the mixer path of a version-4 card on
// scripted answers, and the interrupt test on the emulated card with
// candidate lists the tests place; messages only when not quiet.
#include "live_card_fixture.h"

namespace {

using namespace sound_test;

// Runs the card detection routine on two kinds of card and checks its result, its three output
// cells and its console text. The fixture plants short message strings and candidate lists in
// guest memory, and a console hook gathers what is printed, so one string shows the path taken.
// With scripted port answers the detection meets a version-4 card and reads its lines from the
// mixer; without them the emulated card answers and the lines are found by interrupt test.
// Candidates, and scripted answers where used, must be in place before each call.
constexpr u32 CELLS = 0x1F0000;

// Host time moves on 50 us at every reading, so the BIOS tick advances
// while the detection waits for it.
u64 moving_clock() { return VirtualClock::now += 50; }

struct Console {
    static inline std::string text;
    // Copies the text of DOS writes (INT 21h, AH=40h) to handle 1, then passes every interrupt on.
    // The copy comes first because the registers still hold the request then.
    static void hook(u8 v) {
        if (v == 0x21 && hi8(R.EAX) == 0x40 && lo16(R.EBX) == 1)
            for (u32 i = 0; i < lo16(R.ECX); i++) text.push_back((char)rd8(R.EDX + i));
        rt_int(v);
    }
};

class SbDetection : public LiveSbTest {
protected:
    void SetUp() override {
        LiveSbTest::SetUp();
        // Set after the base SetUp, which installs the virtual clock this replaces.
        g_host_hooks.time = moving_clock;
        open_player_process();
        Console::text.clear();
        g_rt_hooks.clib_int = Console::hook;
        const std::pair<u32, const char*> texts[] = {
            {detect_search_message, "search "},  {detect_port_mark, "."},           {detect_no_port_message, "no port "},
            {detect_port_message, "port %x "},   {detect_version_query_message, "version? "},
            {detect_no_version_message, "no version "}, {detect_version_message, "dsp %d.%d "},
            {detect_irq_query_message, "irq? "}, {detect_bad_irq_message, "bad irq "},  {detect_irq_message, "irq %d "},
            {detect_dma_query_message, "dma? "}, {detect_bad_dma_message, "bad dma "},  {detect_dma_message, "dma %d "},
            {detect_test_message, "test "},      {detect_pair_mark, ":"},           {detect_found_message, "found %d %d "},
            {detect_none_message, "none "},
        };
        for (auto [at, text] : texts) put_string(at, text);
    }
    void TearDown() override {
        // Unhooked before the process closes, so nothing printed while closing is captured.
        g_rt_hooks.clib_int = nullptr;
        close_player_process();
        LiveSbTest::TearDown();
    }
    // Pads each list with the end mark -1: {0x220} becomes 220h, -1, -1, -1, -1. A list given at
    // full length has no end mark.
    static void candidates(std::vector<i32> ports, std::vector<i32> irqs, std::vector<i32> dmas) {
        ports.resize(5, -1);
        irqs.resize(5, -1);
        dmas.resize(4, -1);
        for (u32 i = 0; i < 5; i++) wr32(SbProbeCandidates + SbProbeCandidates_ports + 4 * i, (u32)ports[i]);
        for (u32 i = 0; i < 5; i++) wr32(SbProbeCandidates + SbProbeCandidates_irqs + 4 * i, (u32)irqs[i]);
        for (u32 i = 0; i < 4; i++) wr32(SbProbeCandidates + SbProbeCandidates_dmas + 4 * i, (u32)dmas[i]);
    }
    u32 detect(u32 quiet) {
        // A filler that is neither a result nor -1 shows up any cell the detection leaves
        // unwritten.
        for (u32 i = 0; i < 3; i++) wr32(CELLS + 4 * i, 0x5A5A);
        R.EAX = CELLS;
        R.EDX = CELLS + 4;
        R.EBX = CELLS + 8;
        R.ECX = quiet;
        R.ESI = 0x5151;
        R.EDI = 0xD1D1;
        R.EBP = 0xBBBB;
        R.IF = 1;
        call_guest(play_4103f4);
        EXPECT_EQ(R.ESI, 0x5151u);
        EXPECT_EQ(R.EDI, 0xD1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBu);
        return R.EAX;
    }
    static u32 cell(u32 i) { return rd32(CELLS + 4 * i); }  // port, DMA, IRQ
    // A version-4 card at 220h whose mixer answers irq_setup and dma_setup.
    static void version4_card(u8 irq_setup, u8 dma_setup) {
        // Drops answers left from an earlier run, which would shift the replies. The mixer port
        // then gives the interrupt setup first and the DMA setup second.
        SoundState::answers.clear();
        SoundState::answers[0x22E] = std::deque<u8>(8, 0x80);
        SoundState::answers[0x22A] = {0xAA, 4, 5, 4, 5};
        SoundState::answers[0x225] = {irq_setup, dma_setup};
    }
};

TEST_F(SbDetection, VersionFourCardsNameTheirLinesInTheMixer) {
    candidates({0x220}, {5}, {1});
    version4_card(0x04, 0x22);
    EXPECT_EQ(detect(0), 1u);
    EXPECT_EQ(cell(0), 0x220u);
    EXPECT_EQ(cell(1), 1u) << "channel bits 1 and 5: the 8-bit channel 1";
    EXPECT_EQ(cell(2), 7u);
    EXPECT_EQ(Console::text, "search .port 220 version? dsp 4.5 irq? irq 7 dma? dma 1 ");

    // The interrupt is settled before the DMA channel, so a bad interrupt leaves both cells at -1,
    // while a bad DMA setup keeps the line already found, 10 from bit 3.
    const std::tuple<u8, u8, u32, u32, u32, const char*> cases[] = {
        {0x06, 0x02, 0, 0xFFFFFFFF, 0xFFFFFFFF, "bad irq "},  // two lines
        {0x00, 0x02, 0, 0xFFFFFFFF, 0xFFFFFFFF, "bad irq "},  // no fallback to the test
        {0x08, 0x0A, 0, 0xFFFFFFFF, 10, "bad dma "},          // channels 1 and 3
    };
    for (auto [irq_setup, dma_setup, result, dma_cell, irq_cell, message] : cases) {
        version4_card(irq_setup, dma_setup);
        Console::text.clear();
        EXPECT_EQ(detect(0), result);
        EXPECT_EQ(cell(1), dma_cell);
        EXPECT_EQ(cell(2), irq_cell);
        EXPECT_NE(Console::text.find(message), std::string::npos) << Console::text;
    }

    // Quiet: the same result without a word.
    version4_card(0x04, 0x02);
    Console::text.clear();
    EXPECT_EQ(detect(1), 1u);
    EXPECT_TRUE(Console::text.empty());
}

TEST_F(SbDetection, TheInterruptTestFindsTheEmulatedCard) {
    candidates({0x220}, {5, 7, 40}, {1});
    const u8 masks = g_pic_mask[0];
    const u32 vector5 = rt_pm_vector_get(0x0D), vector7 = rt_pm_vector_get(0x0F);
    EXPECT_EQ(detect(1), 1u);
    EXPECT_EQ(cell(0), 0x220u);
    EXPECT_EQ(cell(1), 1u);
    EXPECT_EQ(cell(2), 7u);
    EXPECT_EQ(g_pic_mask[0], masks) << "the lines tested are masked again";
    EXPECT_EQ(rt_pm_vector_get(0x0D), vector5);
    EXPECT_EQ(rt_pm_vector_get(0x0F), vector7);

    // No port, and lists without an end mark or with lines beyond the
    // tables, are read within their lengths.
    candidates({-1}, {7}, {1});
    EXPECT_EQ(detect(0), 0u);
    EXPECT_EQ(cell(0), 0xFFFFFFFFu);
    // The console is still empty from SetUp because the run before was quiet. No "." appears, as
    // the list ends at its first entry.
    EXPECT_EQ(Console::text, "search no port ");
    for (u32 i = 0; i < 5; i++) wr32(SbProbeCandidates + 4 * i, 0x300);
    for (u32 i = 0; i < 5; i++) wr32(SbProbeCandidates + SbProbeCandidates_irqs + 4 * i, 16 + i);
    EXPECT_EQ(detect(1), 0u);
    wr32(SbProbeCandidates, 0x220);
    EXPECT_EQ(detect(1), 0u) << "no line the vector table has";
    EXPECT_EQ(cell(0), 0x220u);
    EXPECT_EQ(cell(2), 0xFFFFFFFFu);
}

}  // namespace
