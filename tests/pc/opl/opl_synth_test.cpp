// OPL2 synthesizer: tables, timers, envelopes, operator output, rhythm mode
// and the pitch of a rendered tone.
#include <cmath>
#include <set>
#include <vector>

#include "tests/audio_fixture.h"

class Opl : public SoundTest {
protected:
    void reg(u8 index, u8 value) {
        rt_out8(0x388, index);
        rt_out8(0x389, value);
    }
    // Channel n as a plain sine: carrier loud and held, modulator silent.
    void sine_channel(int n, u16 fnum, u8 block, u8 mult) {
        int slot_mod = n % 3 + 8 * (n / 3);
        int slot_car = slot_mod + 3;
        reg((u8)(0x20 + slot_mod), 0x00);
        reg((u8)(0x40 + slot_mod), 0x3F);
        reg((u8)(0x60 + slot_mod), 0x00);  // attack rate 0: stays silent
        reg((u8)(0x20 + slot_car), (u8)(0x20 | mult));
        reg((u8)(0x40 + slot_car), 0x00);
        reg((u8)(0x60 + slot_car), 0xF0);
        reg((u8)(0x80 + slot_car), 0x00);
        reg((u8)(0xC0 + n), 0x00);
        reg((u8)(0xA0 + n), (u8)fnum);
        reg((u8)(0xB0 + n), (u8)(0x20 | (block << 2) | (fnum >> 8)));
    }
};

TEST_F(Opl, Tables) {
    EXPECT_EQ(g_logsin[0], 2137);
    EXPECT_EQ(g_logsin[254], 0);
    EXPECT_EQ(g_logsin[255], 0);
    EXPECT_EQ(g_exp[0], 1018);
    EXPECT_EQ(g_exp[255], 0);
    for (int i = 1; i < 256; i++) {
        EXPECT_LE(g_logsin[i], g_logsin[i - 1]);
        EXPECT_LE(g_exp[i], g_exp[i - 1]);
    }
}

TEST_F(Opl, TimersSetTheirStatusFlagsOnceTheirTimeHasPassed) {
    reg(0x04, 0x60);
    reg(0x04, 0x80);
    EXPECT_EQ(rt_in8(0x388), 0x06);

    reg(0x02, 0xFF);
    reg(0x04, 0x21);  // start timer 1, mask timer 2
    EXPECT_EQ(rt_in8(0x388), 0x06);
    VirtualClock::now += 80;
    EXPECT_EQ(rt_in8(0x388), 0xC6);
    EXPECT_EQ(rt_in8(0x228), 0xC6);  // the flags stay until reset
    reg(0x04, 0x80);
    EXPECT_EQ(g_opl.timer_control, 0x21);
    EXPECT_EQ(rt_in8(0x220), 0x06 | 0xC0);  // still running and expired

    // A detection loop with a clock that never moves still sees timer 2
    // expire: every access counts as one microsecond.
    opl_reset();
    reg(0x03, 0xFF);
    reg(0x04, 0x42);
    int reads = 0;
    while (rt_in8(0x388) != 0xA6 && reads < 1000) reads++;
    EXPECT_GT(reads, 300);
    EXPECT_LT(reads, 330);
}

TEST_F(Opl, EnvelopeAttack) {
    OplOperator op{};
    op.level = 511;
    op.attack = 15;
    op.state = OPL_ATTACK;
    opl_envelope(&op, 0, 0);
    EXPECT_EQ(op.level, 0);
    EXPECT_EQ(op.state, OPL_DECAY);

    op = OplOperator{};
    op.level = 511;
    op.state = OPL_ATTACK;
    for (int i = 0; i < 100000; i++) opl_envelope(&op, 0x3FF, 7);
    EXPECT_EQ(op.level, 511);
    EXPECT_EQ(op.state, OPL_ATTACK);
    op.level = 0;
    opl_envelope(&op, 0, 0);
    EXPECT_EQ(op.state, OPL_DECAY);

    // Attack rate 13 at offset 0: rate 52, one step per sample:
    // 511 -> 447 -> 391 -> ...
    op = OplOperator{};
    op.level = 511;
    op.attack = 13;
    opl_envelope(&op, 0, 0);
    EXPECT_EQ(op.level, 447);
    opl_envelope(&op, 0, 0);
    EXPECT_EQ(op.level, 391);
}

TEST_F(Opl, EnvelopeRates) {
    struct Case {
        u8 decay, ksr, block;
        u16 fnum;
        int samples, level;
    };
    // Decay from 0 towards sustain level 15 (496) with its steps per sample.
    const Case cases[] = {
        {15, 0, 0, 0, 10, 40},      // rate 60: 4 per sample
        {14, 0, 0, 0, 10, 20},      // rate 56: 2
        {13, 0, 0, 0, 10, 10},      // rate 52: 1
        {12, 0, 0, 0, 10, 5},       // rate 48: 1/2
        {12, 0, 6, 0, 10, 8},       // offset 3 (block 6 >> 1): rate 51: 7/8
        {12, 1, 6, 0x200, 10, 50},  // key scale rate: offset 13, rate 61: 5
        {1, 0, 0, 0, 4096, 1},      // rate 4: one step every 4,096 samples
        {15, 0, 0, 0, 200, 496},    // sustain level 15 holds at 496, not 480
    };
    for (const Case& c : cases) {
        OplOperator op{};
        op.state = OPL_DECAY;
        op.decay = c.decay;
        op.ksr = c.ksr;
        op.sustain = 15;
        for (int i = 0; i < c.samples; i++) opl_envelope(&op, c.fnum, c.block);
        EXPECT_EQ(op.level, c.level) << "decay " << (int)c.decay << " block " << (int)c.block;
    }
}

TEST_F(Opl, SustainHoldsOnlyWithEgType) {
    OplOperator op{};
    op.state = OPL_SUSTAIN;
    op.level = 100;
    op.release = 13;
    op.sustaining = 1;
    for (int i = 0; i < 10; i++) opl_envelope(&op, 0, 0);
    EXPECT_EQ(op.level, 100);
    op.sustaining = 0;
    for (int i = 0; i < 10; i++) opl_envelope(&op, 0, 0);
    EXPECT_EQ(op.level, 110);
    for (int i = 0; i < 1000; i++) opl_envelope(&op, 0, 0);
    EXPECT_EQ(op.level, 511);
}

TEST_F(Opl, OperatorOutputByWaveform) {
    struct Case {
        u8 enable, wave;
        u32 index;
        u8 total_level;
        int out;
    };
    const Case cases[] = {
        {1, 0, 256, 0, 4084},  {1, 0, 768, 0, -4085}, {1, 1, 768, 0, 0},    {1, 2, 768, 0, 4084},
        {1, 3, 256, 0, 0},     {1, 3, 255, 0, 4084},  {0, 1, 768, 0, -4085},  // no select: full sine
        {1, 0, 256, 63, 0},    {1, 0, 768, 63, -1},   // attenuation 511: 0 and NOT 0
    };
    OplChannel ch{};  // frequency 0: the phase stays put
    for (const Case& c : cases) {
        g_opl.wave_enable = c.enable;
        OplOperator op{};
        op.waveform = c.wave;
        op.total_level = c.total_level;
        op.level = c.total_level ? 511 : 0;
        op.state = OPL_SUSTAIN;
        op.sustaining = 1;
        op.phase = c.index << 10;
        EXPECT_EQ(opl_op(&op, &ch, 0), c.out) << "wave " << (int)c.wave << " index " << c.index;
    }
}

TEST_F(Opl, RegisterWritesWithoutAnOperatorOnlyLandInTheRegisterFile) {
    OplState before = g_opl;
    reg(0x26, 0xFF);
    reg(0x47, 0xFF);
    reg(0xEE, 0x03);
    EXPECT_EQ(g_opl.regs[0x26], 0xFF);
    EXPECT_EQ(g_opl.regs[0xEE], 0x03);
    EXPECT_EQ(memcmp(g_opl.op, before.op, sizeof g_opl.op), 0);
    reg(0x35, 0x2F);  // slot 15h: operator 17
    EXPECT_EQ(g_opl.op[17].multiple, 15);
    EXPECT_EQ(g_opl.op[17].sustaining, 1);
}

TEST_F(Opl, KeyOnRestartsThePhaseButNotTheLevel) {
    g_opl.op[3].phase = 12345;
    g_opl.op[3].level = 300;
    reg(0xB0, 0x20);
    EXPECT_EQ(g_opl.op[0].state, OPL_ATTACK);
    EXPECT_EQ(g_opl.op[3].state, OPL_ATTACK);
    EXPECT_EQ(g_opl.op[3].phase, 0u);
    EXPECT_EQ(g_opl.op[3].level, 300);
    reg(0xB0, 0x20);  // no change of key: nothing happens
    EXPECT_EQ(g_opl.op[3].state, OPL_ATTACK);
    reg(0xB0, 0x00);
    EXPECT_EQ(g_opl.op[0].state, OPL_RELEASE);
    EXPECT_EQ(g_opl.op[3].state, OPL_RELEASE);
}

TEST_F(Opl, RhythmKeysTheDrumsOnlyInRhythmMode) {
    reg(0xBD, 0x10);  // bass drum bit without rhythm mode
    EXPECT_EQ(g_opl.op[12].state, OPL_RELEASE);
    reg(0xBD, 0x31);  // rhythm mode, bass drum and hi-hat
    EXPECT_EQ(g_opl.op[12].state, OPL_ATTACK);
    EXPECT_EQ(g_opl.op[15].state, OPL_ATTACK);
    EXPECT_EQ(g_opl.op[13].state, OPL_ATTACK);
    EXPECT_EQ(g_opl.op[16].state, OPL_RELEASE);
    g_opl.op[13].phase = 999;
    reg(0xBD, 0x29);  // bass drum off, snare on, hi-hat unchanged
    EXPECT_EQ(g_opl.op[12].state, OPL_RELEASE);
    EXPECT_EQ(g_opl.op[16].state, OPL_ATTACK);
    EXPECT_EQ(g_opl.op[13].phase, 999u);
    reg(0xBD, 0x09);  // leaving rhythm mode changes no drum
    EXPECT_EQ(g_opl.op[16].state, OPL_ATTACK);
    reg(0xBD, 0xC0);
    EXPECT_EQ(g_opl.tremolo_depth, 1);
    EXPECT_EQ(g_opl.vibrato_depth, 1);
}

TEST_F(Opl, BassDrumIsTwiceTheChannelSixCarrier) {
    sine_channel(6, 0x200, 4, 1);
    reg(0xBD, 0x20);
    for (int i = 0; i < 50; i++) {
        int s = opl_sample();
        EXPECT_EQ(s, 2 * g_opl.op[15].last[0]);
    }
    EXPECT_NE(g_opl.op[15].last[0], 0);
}

TEST_F(Opl, ChannelsSevenAndEightPlayNoMelodyInRhythmMode) {
    sine_channel(7, 0x200, 4, 1);
    sine_channel(8, 0x100, 4, 1);
    for (int i = 0; i < 20; i++) opl_sample();
    EXPECT_NE(g_opl.op[16].last[0], 0);
    reg(0xBD, 0x20);
    // Their operators now only sound as drums, which keep no outputs.
    i32 frozen[4] = {g_opl.op[13].last[0], g_opl.op[14].last[0], g_opl.op[16].last[0], g_opl.op[17].last[0]};
    for (int i = 0; i < 20; i++) opl_sample();
    EXPECT_EQ(g_opl.op[13].last[0], frozen[0]);
    EXPECT_EQ(g_opl.op[14].last[0], frozen[1]);
    EXPECT_EQ(g_opl.op[16].last[0], frozen[2]);
    EXPECT_EQ(g_opl.op[17].last[0], frozen[3]);
}

// Frequency of the rendered tone from its rising zero crossings.
static double measure_hz(const std::vector<std::array<i16, 2>>& s) {
    double first = -1, last = -1;
    int n = 0;
    for (size_t i = 1; i < s.size(); i++) {
        int a = s[i - 1][0], b = s[i][0];
        if (a < 0 && b >= 0) {
            double t = (double)(i - 1) + (double)-a / (b - a);
            if (first < 0) first = t;
            last = t;
            n++;
        }
    }
    return n > 1 ? (n - 1) * 44100.0 / (last - first) : 0;
}

TEST_F(Opl, ToneHasThePitchOfItsFrequencyNumberBlockAndMultiple) {
    struct Case {
        u16 fnum;
        u8 block, mult;
    };
    const Case cases[] = {{0x241, 4, 1}, {0x158, 5, 2}, {512, 2, 0}, {700, 6, 3}, {0x3FF, 3, 10}};
    for (const Case& c : cases) {
        sb_init();
        host_audio_ring_drop();
        sine_channel(0, c.fnum, c.block, c.mult);
        std::vector<std::array<i16, 2>> out;
        for (int i = 0; i < 5; i++) {
            mix_after(200000);
            auto part = drain();
            out.insert(out.end(), part.begin(), part.end());
        }
        ASSERT_EQ(out.size(), 44100u);
        double mult = c.mult ? c.mult : 0.5;
        double want = OPL_RATE * c.fnum * std::ldexp(1.0, c.block) * mult / 1048576.0;
        EXPECT_NEAR(measure_hz(out), want, want * 0.005) << "fnum " << c.fnum << " block " << (int)c.block;
    }
}

// A chip gone silent (every operator decayed, no phase moving) repeats its
// last sample without working it out again; the next note wakes it.
TEST_F(Opl, SilentChipRepeatsItsSampleUntilANoteStarts) {
    reg(0xC0, 0x0E);  // feedback 7: the modulator's own output feeds back
    std::vector<i16> silent;
    for (int i = 0; i < 2000; i++) silent.push_back(opl_sample());
    for (i16 v : silent) EXPECT_EQ(v, silent.back());
    EXPECT_EQ(g_opl.prev_sample, silent.back());

    sine_channel(0, 0x200, 4, 1);
    std::set<i16> tone;
    for (int i = 0; i < 2000; i++) tone.insert(opl_sample());
    EXPECT_GT(tone.size(), 100u);
}
