// The UltraSound driver against a small GF1 model (card memory, voice and
// register select, 8- and 16-bit data) answering the GF1 ports of the bases
// 210h and 260h, and against the emulated PC, which has no UltraSound.
#include "sound_effects_fixture.h"

#include <map>

using namespace mxls;

namespace {

// The GF1 as the driver uses it.  A 16-bit write is a low byte at base +
// 104h followed by the high byte at base + 105h; a lone write at base + 105h
// is an 8-bit register write.
struct Gf1Model {
    bool active = false;
    u32 base = 0x210;
    std::vector<u8> dram;
    u8 voice = 0, reg = 0, low = 0;
    bool low_pending = false;
    // Registers 43h and 44h set this and data accesses do not advance it, so a driver that wants
    // the next byte has to write the address again.
    u32 dram_address = 0;
    std::map<std::pair<int, int>, u32> regs;  // (voice, register) -> last value
    // Kept beside regs because a repeated write of the same value leaves no trace there. A
    // register read can add an entry to regs but never to this map.
    std::map<std::pair<int, int>, int> writes;

    void write_reg(u32 value) {
        // Each half leaves the other as it was. Going from 0FFFFh to 10000h therefore takes both
        // registers: 43h alone would bring the address to 0.
        if (reg == 0x43) dram_address = (dram_address & 0xFF0000) | (value & 0xFFFF);
        if (reg == 0x44) dram_address = (dram_address & 0xFFFF) | ((value & 0xFF) << 16);
        regs[{voice, reg}] = value;
        writes[{voice, reg}]++;
    }
    u8 in(u16 port) {
        // The subtraction is unsigned, so a port below the card's window wraps to a huge offset
        // and reads FFh: with base 260h, port 310h gives FFFFFFB0h.
        u32 off = port - (base + 0x100);
        // Addresses past the end wrap round: on a 256 KB card, address 40000h reaches byte 0.
        if (off == 7 && !dram.empty()) return dram[dram_address % dram.size()];
        if (off == 4) return (u8)regs[{voice, reg}];
        if (off == 5) return (u8)(regs[{voice, reg}] >> 8);
        return 0xFF;
    }
    void out(u16 port, u8 v) {
        u32 off = port - (base + 0x100);
        switch (off) {
        case 2: voice = v; break;
        // Selecting a register drops a waiting low byte, so a following lone write at offset 5
        // counts as 8-bit.
        case 3: reg = v; low_pending = false; break;
        case 4: low = v; low_pending = true; break;
        case 5:
            if (low_pending) write_reg(low | (u32)v << 8);
            else write_reg(v);
            low_pending = false;
            break;
        case 7:
            if (!dram.empty()) dram[dram_address % dram.size()] = v;
            break;
        }
    }
};
Gf1Model g_gf1;

u8 gf1_in(u16 port) { return g_gf1.active ? g_gf1.in(port) : 0xFF; }
void gf1_out(u16 port, u8 v) {
    if (g_gf1.active) g_gf1.out(port, v);
}
// The handlers cover offsets 0 to 7 of both windows, base + 100h, and stay registered across
// tests. The active flag decides whether a card answers.
[[maybe_unused]] const bool gf1_ports = rt_ports_register(0x310, 0x317, gf1_in, gf1_out) &&
                                        rt_ports_register(0x360, 0x367, gf1_in, gf1_out);

}  // namespace

class GusTest : public SoundEffectsTest {
protected:
    void SetUp() override {
        SoundEffectsTest::SetUp();
        // The model is a global, so it is replaced here to keep one test's registers and memory
        // out of the next. It starts inactive; a test that wants a card calls card().
        g_gf1 = Gf1Model{};
        wr32(gus_mix_rate, 44100);
        wr32(gus_voice_count, 16);
        wr32(gus_voice_mask, 0xF7);  // pair 3 stays stopped
        put_string(gus_variable, "ULTRASND");
    }
    void TearDown() override {
        g_gf1.active = false;
        SoundEffectsTest::TearDown();
    }
    void card(u32 base, u32 kb) {
        g_gf1 = Gf1Model{};
        g_gf1.active = true;
        g_gf1.base = base;
        // The fill is not zero, so bytes nobody wrote stand out from uploaded zeros.
        g_gf1.dram.assign(kb * 1024, 0xEE);
    }
    // Runs the detection with the given ULTRASND value and returns its EAX. EAX is left out of the
    // kept registers because it carries the result.
    u32 detect(const std::string& value) {
        set_environment({"PATH=C:\\", "ULTRASND=" + value});
        mark_distinct_registers();
        call_guest(mxls_429fe5);
        EXPECT_TRUE(kept({"ESP", "EBX", "ECX", "EDX", "ESI", "EDI", "EBP"}));
        return R.EAX;
    }
    // The model files card-wide registers such as 0Eh and 4Ch under the voice selected at the
    // time, so reading them as voice 0 relies on voice 0 being selected when they were written.
    u32 reg(int voice, int r) { return g_gf1.regs[{voice, r}]; }
};

TEST_F(GusTest, DetectionByBaseAndMemory) {
    // A base of 0 marks a value that detection must refuse. The result is not the card's size:
    // 1024 KB and 768 KB both report 512, and 256 KB reports 0.
    struct Case { const char* value; u32 base, kb, result; } cases[] = {
        {"210,1,1,5,5", 0x210, 1024, 512}, {"260", 0x260, 768, 512}, {"210", 0x210, 256, 0},
        {"0220", 0, 1024, 0},              {"26f", 0, 1024, 0},      {"22", 0, 1024, 0},
        {"20F", 0, 1024, 0},               {"261", 0, 1024, 0},
    };
    for (const Case& k : cases) {
        card(k.base ? k.base : 0x210, k.kb);
        g_gf1.active = k.base != 0;
        EXPECT_EQ(detect(k.value), k.result) << k.value;
        EXPECT_EQ(rd32(gus_memory_kb), k.result);
        if (k.base == 0) {
            EXPECT_TRUE(g_gf1.writes.empty()) << k.value;  // no port touched
            continue;
        }
        
        EXPECT_EQ(rd32(gus_gf1_base), k.base + 0x100);
        EXPECT_EQ(rd32(dram_port), k.base + 0x107);
        // On the GF1, bit 0 of register 4Ch releases the reset and bit 1 enables the output, hence
        // 3 for an accepted card.
        EXPECT_EQ(reg(0, 0x4C), k.result ? 3u : 0u) << k.value;  // a refused card is held in reset
        EXPECT_EQ(rd32(gus_dram_next), 2u);
    }
}

TEST_F(GusTest, EmulatedPcHasNoUltraSound) {
    LogCapture log(3);
    EXPECT_EQ(detect("220,1,1,5,5"), 0u);
    // The base is stored even though detection fails, so a nonzero gus_gf1_base does not mean that
    // a card was found.
    EXPECT_EQ(rd32(gus_gf1_base), 0x320u);
    for (const sfx::PortAccess& a : sfx::port_trace(log.text())) {
        if (a.dir == 'o') {
            EXPECT_TRUE(a.port == 0x220 || a.port == 0x22B) << std::hex << a.port;
        }
    }
    VirtualClock::now += 50000;
    audio_poll();
    for (u32 c = host_audio_ring_state().read; c != host_audio_ring_state().written; c++)
        ASSERT_EQ(host_audio_ring_frame(c), 0u);
}

TEST_F(GusTest, VoiceResetFrequencyAndVolumes) {
    card(0x210, 1024);
    ASSERT_EQ(detect("210"), 512u);
    // C0h plus the voice count less one: 16 voices give C0h + 0Fh.
    EXPECT_EQ(reg(0, 0x0E), 0xCFu);
    // Register 0Ch is the pan position: voices 0-7 sit at one extreme and their partners 8-15 at
    // the other, so channel n plays on voices n and n + 8.
    for (int v = 0; v < 16; v++) EXPECT_EQ(reg(v, 0x0C), v < 8 ? 15u : 0u);
    R.EAX = 2;
    R.EDX = 10240;
    call_guest(mxls_429a7a);
    // 10240 * 1024 / 44100 is 237.8, which ends up as 238, or EEh.
    EXPECT_EQ(reg(2, 1), 0xEEu);
    EXPECT_EQ(reg(10, 1), 0xEEu);
    // No output rate: the guest's divide error, never a trap of the host.
    wr32(gus_mix_rate, 0);
    // The call runs in a child process, so its exit does not end this test. The rate stays 0 here
    // for the volume cases below.
    EXPECT_EXIT(call_guest(mxls_429a7a), testing::ExitedWithCode(3), "divide error");
    // The top four bits are an exponent, so doubling the volume adds 1000h: 1 gives 7FF0h, 2 gives
    // 8FF0h, 64 gives DFF0h and 128 gives EFF0h.
    struct Case { u32 volume, value; } cases[] = {{0, 0x0000}, {1, 0x7FF0}, {2, 0x8FF0}, {64, 0xDFF0},
                                                 {127, 0xEFD0}, {128, 0xEFF0}, {200, 0xFC70}, {255, 0xFFE0}};
    for (const Case& k : cases) {
        R.EAX = 4;
        R.EDX = k.volume;
        R.EBX = 0xFFFFFFFF;  // voice 12 left alone
        int before = g_gf1.writes[std::make_pair(12, 9)];
        call_guest(mxls_429abc);
        EXPECT_EQ(reg(4, 9), k.value) << k.volume;
        EXPECT_EQ(g_gf1.writes[std::make_pair(12, 9)], before);
    }
}

TEST_F(GusTest, VoiceStart) {
    card(0x210, 1024);
    ASSERT_EQ(detect("210"), 512u);
    wr32(current_bank, 0x600000);
    // A loop equal to the end means no loop, and the loop registers then take the start, 800h. A
    // real loop point goes in less one, 1000h as FFFh, with control bit 3 set for looping. Channel
    // 3 is cleared in the voice mask, so its control is 2, stopped.
    struct Case { u32 channel, loop; u32 loop_regs; u32 control; } cases[] = {
        {1, 0x600000 + 0x5000, 0x800, 0}, {2, 0x600000 + 0x1000, 0xFFF, 8}, {3, 0x600000 + 0x5000, 0x800, 2}};
    for (const Case& k : cases) {
        int freq_writes = g_gf1.writes[std::make_pair((int)k.channel, 1)];
        push_args({k.loop, 0, 0, 0});
        R.EAX = k.channel;
        R.EDX = 0x600000 + 0x800;
        R.EBX = 0x600000 + 0x5000;
        R.ECX = 0xFFFFFFFF;
        u32 esp = R.ESP;
        call_guest(mxls_429b44);
        // The callee removes its four stack arguments.
        EXPECT_EQ(R.ESP, esp + 16);
        for (u32 v : {k.channel, k.channel + 8}) {
            // A position is split over two registers, address >> 7 and the low seven bits << 9:
            // FFFh becomes 1Fh and FE00h.
            EXPECT_EQ(reg((int)v, 2), (k.loop_regs >> 7) & 0xFFFF);
            EXPECT_EQ(reg((int)v, 3), (k.loop_regs << 9) & 0xFFFF);
            // The end goes in as the last byte's offset from the bank, 5000h less one.
            EXPECT_EQ(reg((int)v, 4), 0x4FFFu >> 7);
            EXPECT_EQ(reg((int)v, 5), (0x4FFFu << 9) & 0xFFFF);
            EXPECT_EQ(reg((int)v, 0x0A), 0x800u >> 7);
            EXPECT_EQ(reg((int)v, 0x0B), (0x800u & 0x7F) << 9);
            EXPECT_EQ(reg((int)v, 0), k.control) << k.channel;
        }
        EXPECT_EQ(g_gf1.writes[std::make_pair((int)k.channel, 1)], freq_writes);  // frequency -1: not written
    }
}

TEST_F(GusTest, UploadAndTheBankLoadWithAnUltraSound) {
    card(0x210, 1024);
    ASSERT_EQ(detect("210"), 512u);
    put_bytes(0x50000, {0xA1, 0xA2, 0xA3});
    R.EAX = 0x50000;
    R.EDX = 3;
    // Starting at FFFFh makes the three bytes cross a 64 KB boundary, so the upload must carry
    // into register 44h; without that the second byte would land at address 0.
    R.EBX = 0xFFFF;
    call_guest(mxls_429997);
    EXPECT_EQ(g_gf1.dram[0xFFFF], 0xA1);
    EXPECT_EQ(g_gf1.dram[0x10000], 0xA2);
    EXPECT_EQ(g_gf1.dram[0x10001], 0xA3);
    g_gf1.writes.clear();
    R.EAX = 0x50000;
    R.EDX = 0;
    R.EBX = 0x20;
    call_guest(mxls_429997);
    EXPECT_EQ(g_gf1.writes.size(), 2u);  // registers 43h and 44h only

    // The bank load converts slot 0 into slot 1 at 10240 Hz and uploads
    // 512 KB of it to card address 0.
    for (u32 s = 0; s < 2; s++) {
        R.EAX = SampleBank_slot_size;
        call_guest(mxls_malloc);
        wr32(bank_buffer + 4 * s, R.EAX);
    }
    std::vector<u8> data(3000);
    // Neighbouring bytes differ by 7, so a conversion that picks the wrong source byte shows up.
    for (size_t i = 0; i < data.size(); i++) data[i] = (u8)(i * 7);
    put_bank_file("TEAM", sfx::bank_file(data, {{0, 300}, {300, 3000}}));
    put_string(0x50000, "TEAM");
    R.EAX = 0;
    R.EDX = 0x50000;
    call_guest(mxls_42b6c0);
    u32 converted = rd32(bank_buffer + 4);
    EXPECT_EQ(rd32(bank_sample_rate), 10240u);
    // The conversion shortens the sample to two thirds, 300 bytes to 200, so output byte 2 comes
    // from source byte 3.
    EXPECT_EQ(rd32(converted + SampleBank_end), 200u);
    EXPECT_EQ(rd8(converted + SampleBank_data + 2), data[3]);
    // The card holds the converted slot from its first byte, so card addresses equal slot offsets;
    // 7FFFFh is the last of the 512 KB.
    for (u32 a : {0u, 0x404u, 0x802u, 0x7FFFFu}) EXPECT_EQ(g_gf1.dram[a], rd8(converted + a)) << a;
    EXPECT_EQ(g_gf1.dram[0x80000], 0x82);  // 524288 bytes, no more: the probe's marker stays
}
