// The Sound Blaster driver against the emulated DSP 2.01, 8237 and
// interrupt controllers: environment parsing, detection, rates and the
// DSP programming of each version.
#include "sound_effects_fixture.h"

using namespace mxls;
using sfx::PortAccess;

// Checks what configure() derives from the settings: IRQ 7 becomes vector 8 + 7 = 0Fh, and DMA
// channel 1 gives address port 2 * 1, count port 2 * 1 + 1 and mask value 4 + 1. The log capture
// opens before configure() so that the reset and version exchange is in the trace.
TEST_F(SoundEffectsTest, SetUpFromTheEmulatedCard) {
    LogCapture log(3);
    mark_distinct_registers();
    EXPECT_EQ(configure(), 1u);
    EXPECT_TRUE(kept({"ESP", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP"}));
    EXPECT_EQ(rd32(sb_port_base), 0x220u);
    EXPECT_EQ(rd32(sb_read_data_port), 0x22Au);
    EXPECT_EQ(rd32(sb_write_port), 0x22Cu);
    EXPECT_EQ(rd32(sb_read_status_port), 0x22Eu);
    EXPECT_EQ(rd32(sb_irq_vector), 0x0Fu);
    EXPECT_EQ(rd32(sb_pic_command_port), 0x20u);
    EXPECT_EQ(rd32(sb_pic_mask_port), 0x21u);
    EXPECT_EQ(rd32(sb_dma_channel), 1u);
    EXPECT_EQ(rd32(sb_dma_address_port), 2u);
    EXPECT_EQ(rd32(sb_dma_count_port), 3u);
    EXPECT_EQ(rd32(sb_dma_page_port), 0x83u);
    // 49h is the 8237's single transfer mode, memory to device, on channel 1, without the
    // controller's own auto-init.
    EXPECT_EQ(rd32(sb_dma_mode), 0x49u);
    EXPECT_EQ(rd32(sb_dma_mask_value), 5u);
    EXPECT_EQ(rd32(sb_dma_unmask_value), 1u);
    EXPECT_EQ(rd32(sb_card_type), 4u);
    EXPECT_EQ(rd32(sb_dsp_version), 0x201u);
    EXPECT_EQ(rd32(sb_auto_init), 1u);
    EXPECT_EQ(rd32(sb_stereo), 0u);
    EXPECT_EQ(rd32(sb_dsp4), 0u);
    EXPECT_EQ(rd32(sb_mono), 1u);
    auto trace = sfx::port_trace(log.text());
    // Reset answered AAh at the first pulse, version 2.01, speaker on; the
    // mixer ports are not touched.
    EXPECT_EQ(sfx::writes_to(trace, 0x226), (std::vector<u8>{1, 0}));
    EXPECT_EQ(sfx::writes_to(trace, 0x22C), (std::vector<u8>{0xE1, 0xD1}));
    std::vector<u8> data;
    for (const PortAccess& a : trace)
        if (a.dir == 'i' && a.port == 0x22A) data.push_back(a.value);
    EXPECT_EQ(data, (std::vector<u8>{0xAA, 0x02, 0x01}));
    for (const PortAccess& a : trace) EXPECT_TRUE(a.port != 0x224 && a.port != 0x225);
    EXPECT_TRUE(g_sb.speaker_on);
}

TEST_F(SoundEffectsTest, EnvironmentValues) {
    // IRQs below 8 map to vector 8 + n, so I5 gives 0Dh; from 8 up they map to 70h + n - 8, so I10
    // gives 72h. With a base of 0 no card is reported, though the other tokens are still stored.
    struct Case { const char* value; u32 present, base, irq_vector, dma; } cases[] = {
        {"BLASTER=a220 i7 d1 t4", 1, 0x220, 0x0F, 1},  // upper-cased copy
        {"BLASTER=A 220 I7 D1", 0, 0, 0x0F, 1},       // blank after the letter: empty token
        {"BLASTER=A22G I5 D3", 1, 0x220, 0x0D, 3},     // G counts as a digit 0
        {"BLASTER=I10 D0", 0, 0, 0x72, 0},             // no A: base 0
        {"BLASTER=", 0, 0, 0, 0},                      // empty: nothing configured
    };
    for (const Case& k : cases) {
        // Cleared for each row so that no value left by the row before can satisfy it; the empty
        // variable must leave all three at 0.
        for (u32 a : {sb_port_base, sb_irq_vector, sb_dma_channel}) wr32(a, 0);
        set_environment({"PATH=C:\\", k.value});
        EXPECT_EQ(configure(), k.present) << k.value;
        EXPECT_EQ(rd32(sb_port_base), k.base) << k.value;
        EXPECT_EQ(rd32(sb_irq_vector), k.irq_vector) << k.value;
        EXPECT_EQ(rd32(sb_dma_channel), k.dma) << k.value;
    }
    EXPECT_EQ(rd32(sb_dma_page_port), 0x87u);  // channel 0

    // No variable, or a version limit below 1.00: nothing is looked for.
    set_environment({"PATH=C:\\"});
    EXPECT_EQ(configure(), 0u);
    set_environment({"BLASTER=A220 I7 D1 T4"});
    wr32(sb_version_limit, 0xFF);
    EXPECT_EQ(configure(), 0u);
    EXPECT_EQ(rd32(sb_port_base), 0u);
}

TEST_F(SoundEffectsTest, LongEnvironmentValueIsCut) {
    // 127 characters are kept: the T token at the end of a longer value is
    // lost, nothing past the buffers is written.
    std::string value = "A220 I7 D1 " + std::string(116, 'X') + " T6";
    set_environment({"BLASTER=" + value});
    // Preset to 99 so that the 0 below shows the type was written. The 11 characters of settings
    // and 116 X fill the 127 exactly, which cuts off T6.
    wr32(sb_card_type, 99);
    EXPECT_EQ(configure(), 1u);
    EXPECT_EQ(rd32(sb_card_type), 0u);
    EXPECT_EQ(rd32(sb_port_base), 0x220u);
}

TEST_F(SoundEffectsTest, NumberRules) {
    // mxls_42976f reads hexadecimal in either case, mxls_4297b5 decimal. A character that is no
    // digit counts as 0 and does not end the number: 22G is 220h, 1A is 10. Nine hex digits
    // overflow 32 bits and lose the first.
    struct Case { GuestFn fn; const char* text; u32 value; } cases[] = {
        {mxls_42976f, "220", 0x220}, {mxls_42976f, "fF", 0xFF}, {mxls_42976f, "22G", 0x220},
        {mxls_42976f, "", 0},        {mxls_4297b5, "15", 15},   {mxls_4297b5, "1A", 10},
        {mxls_42976f, "123456789", 0x23456789},
    };
    for (const Case& k : cases) {
        put_string(0x50000, k.text);
        mark_distinct_registers();
        R.EAX = 0x50000;
        call_guest(k.fn);
        EXPECT_EQ(R.EAX, k.value) << k.text;
        EXPECT_TRUE(kept({"ESP", "EBX", "EDX"}));
    }
}

TEST_F(SoundEffectsTest, HighIrqInstallAndStop) {
    set_environment({"BLASTER=A220 I10 D1 T4"});
    ASSERT_EQ(configure(), 1u);
    EXPECT_EQ(rd32(sb_irq_vector), 0x72u);
    EXPECT_EQ(rd32(sb_pic_command_port), 0xA0u);
    EXPECT_EQ(rd32(sb_pic_mask_port), 0xA1u);
    g_pic_mask[0] = 0xFF;
    g_pic_mask[1] = 0xFF;
    mark_distinct_registers();
    call_guest(mxls_42aa0a);
    EXPECT_TRUE(kept({"ESP", "EBX", "ECX", "EDX", "ESI"}));
    EXPECT_EQ(g_pic_mask[1], 0xFB);
    EXPECT_EQ(g_pic_mask[0], 0xFB);
    EXPECT_EQ(rt_pm_vector(0x72), 0x42A900u);
    // Lines changed since the install come back as they were found.
    g_pic_mask[1] = 0x00;
    R.IF = 1;
    call_guest(mxls_42aa9a);
    EXPECT_EQ(R.IF, 1);
    EXPECT_EQ(g_pic_mask[1], 0xFF);
    EXPECT_EQ(g_pic_mask[0], 0xFF);
    EXPECT_NE(rt_pm_vector(0x72), 0x42A900u);
}

TEST_F(SoundEffectsTest, OutputRates) {
    ASSERT_EQ(configure(), 1u);
    wr32(sb_dma_address, 0x30000);
    // The request is held to 4000..40000 as an unsigned number, so 80000000h gives the maximum.
    // The time constant is 256 - 1000000 / rate, the division rounded down: 15000 gives 66,
    // constant 190 and a true rate of 1000000 / 66 = 15151. The block is that rate / 70, here 216
    // samples.
    struct Case { u32 asked, constant, rate, block; } cases[] = {
        {0, 6, 4000, 57},          {3999, 6, 4000, 57},       {4000, 6, 4000, 57},
        {5000, 56, 5000, 71},      {15000, 190, 15151, 216},  {22050, 211, 22222, 317},
        {22800, 213, 23255, 332},  {40000, 231, 40000, 571},  {0x80000000, 231, 40000, 571},
    };
    for (const Case& k : cases) {
        mark_distinct_registers();
        R.EAX = k.asked;
        call_guest(mxls_42aed0);
        EXPECT_TRUE(kept({"ESP", "EBX", "ECX", "EDX"}));
        EXPECT_EQ(rd32(sb_time_constant), k.constant) << k.asked;
        EXPECT_EQ(rd32(sb_output_rate), k.rate) << k.asked;
        EXPECT_EQ(rd32(sb_block_size), k.block) << k.asked;
        EXPECT_EQ(rd32(output_rate), k.rate) << k.asked;
    }
    // Without a card the rate setter of the options screen does nothing.
    wr32(sb_present, 0);
    // The 5000 is ignored: 40000 is still the rate of the last row above.
    R.EAX = 5000;
    call_guest(mxls_42af91);
    EXPECT_EQ(rd32(sb_output_rate), 40000u);
}

TEST_F(SoundEffectsTest, DspProgrammingByVersion) {
    ASSERT_EQ(configure(), 1u);
    wr32(sb_dma_address, 0x30000);
    // Lengths go out as bytes - 1, low byte first: 216 mono samples give 00D7h, 216 stereo pairs
    // 01AFh. Stereo by time constant runs at twice the mixing rate: DFh is 1000000 / 33 = 30303,
    // halved to 15151. DSP 4 takes the rate itself, high byte first: 3B2Fh = 15151. The 23255 rows
    // use the high-speed commands, 90h auto-init and 91h single; mono at 15151 uses 1Ch and 14h.
    struct Case {
        u32 stereo, dsp4, auto_init, asked;
        std::vector<u8> dsp;  // after the four halts
        u32 mixing, block;
    } cases[] = {
        {0, 0, 1, 15000, {0x40, 0xBE, 0x48, 0xD7, 0x00, 0x1C}, 15151, 216},
        {1, 0, 1, 30000, {0x40, 0xDF, 0x48, 0xAF, 0x01, 0x90}, 15151, 216},
        {0, 1, 1, 15000, {0x41, 0x3B, 0x2F, 0xC6, 0x20, 0xAF, 0x01}, 15151, 216},
        {0, 0, 1, 22800, {0x40, 0xD5, 0x48, 0x4B, 0x01, 0x90}, 23255, 332},
        {0, 0, 0, 22800, {0x40, 0xD5, 0x48, 0x4B, 0x01, 0x91}, 23255, 332},
        {0, 0, 0, 15000, {0x40, 0xBE, 0x14, 0xD7, 0x00}, 15151, 216},
    };
    for (const Case& k : cases) {
        // These override the flags configure() found, with exactly one of stereo, dsp4 and mono
        // set, so one emulated card serves all the rows.
        wr32(sb_stereo, k.stereo);
        wr32(sb_dsp4, k.dsp4);
        wr32(sb_mono, !k.stereo && !k.dsp4);
        wr32(sb_auto_init, k.auto_init);
        LogCapture log(3);
        R.EAX = k.asked;
        call_guest(mxls_42aed0);
        auto dsp = sfx::writes_to(sfx::port_trace(log.text()), 0x22C);
        ASSERT_GE(dsp.size(), 4u);
        EXPECT_EQ(std::vector<u8>(dsp.begin(), dsp.begin() + 4), (std::vector<u8>(4, 0xD0)));
        EXPECT_EQ(std::vector<u8>(dsp.begin() + 4, dsp.end()), k.dsp) << k.asked;
        EXPECT_EQ(rd32(output_rate), k.mixing);
        EXPECT_EQ(rd32(sb_block_size), k.block);
    }
}

// The register is selected twice, once to read it and once to write it back. FFh already has bit 1
// set, so the value written equals the value read.
TEST_F(SoundEffectsTest, StereoSwitchSetsMixerBitOne) {
    ASSERT_EQ(configure(), 1u);
    LogCapture log(3);
    call_guest(mxls_42a185);
    auto trace = sfx::port_trace(log.text());
    // The emulated card has no mixer: register 0Eh reads FFh and is
    // written back with bit 1 set.
    EXPECT_EQ(sfx::writes_to(trace, 0x224), (std::vector<u8>{0x0E, 0x0E}));
    EXPECT_EQ(sfx::writes_to(trace, 0x225), (std::vector<u8>{0xFF}));
}
