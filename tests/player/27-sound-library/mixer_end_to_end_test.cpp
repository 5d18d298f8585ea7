// The mixer on the Sound Blaster from start to output: sb_mixer started for
// four channels at 22,000 Hz, a refill routine that changes volumes, pitches
// and samples at every call, and three blocks of 7,246 bytes filled through
// the Sound Blaster adapter's fill callback, against a host model of the
// whole mix written from the mixer's arithmetic.
#include "sound_library_fixture.h"

namespace sound_test {
namespace {

constexpr u32 SAMPLES = 0x200000;
constexpr u32 SAMPLE_BYTES = 0x3000;  // 11,264 sample bytes and 1,024 behind them
constexpr u32 BLOCK = 7246;
constexpr u32 RATE = 22000;

// What the refill routine does at its call number `call` for channel c.
struct Setting {
    bool change;
    u8 volume;
    u32 period;
    u32 sample;
    u32 loop_from, loop_to;  // the loop segment within the sample
    u32 length;              // segment 0: [0, length)
};
Setting plan(u32 call, u32 c) {
    Setting s{};
    s.change = (call + c) % 3 != 1;
    s.volume = (u8)((call * 17 + c * 23) % 65);
    s.period = 100 + (call * 97 + c * 211) % 800;  // 100..899: some clamp at each end
    s.sample = (call + c) % 4;
    s.length = 2000 + 1500 * ((call + c) % 5);
    s.loop_from = (call * 31 + c * 7) % 1000;
    s.loop_to = s.loop_from + 1 + (call * 13 + c * 101) % 900;
    return s;
}
i32 period_of_refill(u32 call) { return 500 + (i32)((call * 389) % 3000); }

struct ModelChannel {
    u8 volume = 0, segment = 0;
    u32 pos = 0, step = 0;
    u32 start[2], end[2];
};

class MixerEndToEndTest : public SoundLibraryTest {
protected:
    static inline u32 refills = 0;

    void SetUp() override {
        SoundLibraryTest::SetUp();
        refills = 0;
        use_player_table({{REFILL, [] {
                               // Channels through the library's own pitch routine.
                               const u32 set = R.EAX;
                               for (u32 c = 0; c < 4; c++) {
                                   const Setting s = plan(refills, c);
                                   if (!s.change) continue;
                                   const u32 ch = set + MixerChannelSet_channels + MixerChannel_size * c;
                                   const u32 base = SAMPLES + SAMPLE_BYTES * s.sample;
                                   wr8(ch + MixerChannel_volume, s.volume);
                                   wr8(ch + MixerChannel_segment, 0);
                                   wr32(ch + MixerChannel_position, 0);
                                   wr32(ch + MixerChannel_seg_start, base);
                                   wr32(ch + MixerChannel_seg_end, base + s.length);
                                   wr32(ch + MixerChannel_seg_start + 4, base + s.loop_from);
                                   wr32(ch + MixerChannel_seg_end + 4, base + s.loop_to);
                                   R.EAX = c;
                                   R.EDX = s.period;
                                   call(REFILL, play_40a0e0);
                               }
                               R.EAX = (u32)period_of_refill(refills++);
                               RET();
                           }}});
        for (u32 i = 0; i < 4 * SAMPLE_BYTES; i++) wr8(SAMPLES + i, (u8)(i * 2654435761u >> 13));
    }
};

TEST_F(MixerEndToEndTest, ThreeBlocksEqualTheModelByteForByte) {
    call_guest(play_40a950);
    R.EAX = 4;
    R.EDX = RATE;
    call_guest(play_40a180);
    ASSERT_EQ(rd32(SB_FILL_CALLBACK), 0x40A160u);
    R.EAX = REFILL;
    call_guest(play_40a0c0);

    std::vector<u8> guest;
    for (int block = 0; block < 3; block++) {
        R.EAX = OUT;
        R.EDX = BLOCK;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        call_guest(play_40a160);  // as the driver calls it
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        std::vector<u8> b = get_bytes(OUT, BLOCK);
        guest.insert(guest.end(), b.begin(), b.end());
    }

    // The model: the volume table, the parked channels, the refill plan,
    // chunks to the refill points, nearest-lower resampling, wrapping.
    const std::vector<u8> table = model_volume_table(4);
    std::vector<u8> mem(4 * SAMPLE_BYTES);
    for (u32 i = 0; i < mem.size(); i++) mem[i] = (u8)(i * 2654435761u >> 13);
    auto byte_at = [&](u32 addr) -> u8 {
        if (addr >= mixer_idle_buffer && addr < mixer_idle_buffer + 1024) return 0x80;
        return mem.at(addr - SAMPLES);
    };
    ModelChannel ch[4];
    for (ModelChannel& m : ch) {
        m.start[0] = m.start[1] = mixer_idle_buffer;
        m.end[0] = m.end[1] = mixer_idle_buffer + 1;
    }
    i32 countdown = 0;
    u32 calls_made = 0;
    std::vector<u8> model;
    for (int block = 0; block < 3; block++) {
        std::vector<u8> out(BLOCK);
        u32 done = 0;
        while (done < BLOCK) {
            if (countdown <= 0) {
                for (u32 c = 0; c < 4; c++) {
                    const Setting s = plan(calls_made, c);
                    if (!s.change) continue;
                    const u32 base = SAMPLES + SAMPLE_BYTES * s.sample;
                    const u32 period = std::clamp(s.period, 113u, 856u);
                    ch[c] = ModelChannel{s.volume, 0, 0, ((3579968u / period) << 15) / RATE,
                                         {base, base + s.loop_from}, {base + s.length, base + s.loop_to}};
                }
                countdown += period_of_refill(calls_made++);
            }
            const i64 t = (i64)RATE * countdown;
            u32 chunk = t <= 65536 ? 1 : (u32)(t >> 16);
            chunk = std::min(chunk, BLOCK - done);
            for (u32 c = 0; c < 4; c++) {
                ModelChannel& m = ch[c];
                for (u32 k = 0; k < chunk; k++) {
                    const u8 v = table[(m.volume >> 1) * 256 + byte_at(m.start[m.segment] + ((m.pos + k * m.step) >> 15))];
                    out[done + k] = c == 0 ? v : (u8)(out[done + k] + v);
                }
                u32 p = m.pos + m.step * chunk;
                const i64 over = (i64)m.start[m.segment] + (p >> 15) - m.end[m.segment];
                if (over >= 0) {
                    m.segment = 1;
                    p = (u32)((over % (m.end[1] - m.start[1])) << 15) | (p & 0x7FFF);
                }
                m.pos = p;
            }
            countdown -= (i32)((chunk << 16) / RATE);
            done += chunk;
        }
        model.insert(model.end(), out.begin(), out.end());
    }
    EXPECT_EQ(refills, calls_made);
    EXPECT_GT(calls_made, 20u);
    ASSERT_EQ(guest.size(), model.size());
    for (size_t i = 0; i < model.size(); i++) ASSERT_EQ(guest[i], model[i]) << "byte " << i << " call " << calls_made;
}

}  // namespace
}  // namespace sound_test
