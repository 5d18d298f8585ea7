// The PC-speaker tone driver: PIT channel 2 divisors, the volume's duty
// cycle, the channel rotation with its loop wrap, note starts, start and
// stop with the timer service, and the guards on counts and periods.
#include "../27-sound-library/sound_library_fixture.h"

namespace sound_test {
namespace {

constexpr u32 ITEMS = 0x1F0000;

class PcSpeakerTest : public SoundLibraryTest {
protected:
    static u32 record(u32 c) { return speaker_channel_records + SpeakerChannel_size * c; }

    // Serves one record and tells whether the visit sounded (gate on).
    bool visit(u32 c) {
        ports().clear();
        R.EAX = record(c);
        call_guest(play_40dbe0);
        for (const PortEvent& e : ports())
            if (e.out && e.port == 0x61) return (e.value & 1) != 0;
        ADD_FAILURE() << "no gate write";
        return false;
    }
    void set_record(u32 c, i32 volume, u32 position, u32 loop, u32 end, u32 frequency = 440,
                    u32 step = 0x10000) {
        wr32(record(c) + SpeakerChannel_frequency, frequency);
        wr32(record(c) + SpeakerChannel_position, position);
        wr32(record(c) + SpeakerChannel_loop, loop);
        wr32(record(c) + SpeakerChannel_end, end);
        wr32(record(c) + SpeakerChannel_step, step);
        wr32(record(c) + SpeakerChannel_volume, (u32)volume);
        wr32(record(c) + SpeakerChannel_duty, 0);
    }
};

TEST_F(PcSpeakerTest, TonesProgramChannelTwoAsASquareWave) {
    struct Case {
        i32 hz;
        std::vector<PortEvent> ports;
    } cases[] = {
        {440, {out_ev(0x43, 0xB6), out_ev(0x42, 0x97), out_ev(0x42, 0x0A)}},  // 2711
        {10, {out_ev(0x43, 0xB6), out_ev(0x42, 0), out_ev(0x42, 0)}},
        {2000000, {out_ev(0x43, 0xB6), out_ev(0x42, 1), out_ev(0x42, 0)}},
        {0, {}},
        {-7, {}},
    };
    for (const Case& c : cases) {
        ports().clear();
        R.EAX = (u32)c.hz;
        call_guest(play_40dba0);
        EXPECT_EQ(ports(), c.ports) << c.hz;
    }
}

TEST_F(PcSpeakerTest, VolumeIsTheShareOfVisitsThatSound) {
    for (u32 i = 0; i < 16; i++) wr32(ITEMS + 4 * i, 0x10000);
    wr32(speaker_channel_count, 1);
    struct Case {
        i32 volume;
        std::vector<int> sounding;  // visits 1..12 that sound
    } cases[] = {
        {16, {4, 8, 12}},
        {48, {2, 3, 4, 6, 7, 8, 10, 11, 12}},
        {64, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        {0, {}},
    };
    for (const Case& c : cases) {
        set_record(0, c.volume, ITEMS, ITEMS, ITEMS + 64);
        std::vector<int> sounding;
        for (int v = 1; v <= 12; v++)
            if (visit(0)) sounding.push_back(v);
        EXPECT_EQ(sounding, c.sounding) << c.volume;
    }
    // A silent item gates off and still adds the volume.
    wr32(ITEMS, 0x80000000);
    set_record(0, 64, ITEMS, ITEMS, ITEMS + 64);
    EXPECT_FALSE(visit(0));
    EXPECT_EQ(rd32(record(0) + SpeakerChannel_duty), 64u);
}

TEST_F(PcSpeakerTest, ToneOfAnItemScalesTheFrequencyTwice) {
    wr32(speaker_channel_count, 1);
    wr32(ITEMS, 0x20000);  // x 2
    set_record(0, 64, ITEMS, ITEMS, ITEMS + 4, 440, 0x18000);  // x 1.5: 660 Hz, item: 1320 Hz
    visit(0);
    EXPECT_EQ(ports()[ports().size() - 2], out_ev(0x42, (u8)(1193180 / 1320)));
    EXPECT_EQ(ports().back(), out_ev(0x42, (u8)((1193180 / 1320) >> 8)));
}

TEST_F(PcSpeakerTest, FourChannelsTakeTurnsAndWrapIntoTheirLoops) {
    wr32(speaker_channel_count, 4);
    wr32(speaker_turn, 0);
    for (u32 c = 0; c < 4; c++) set_record(c, 0, ITEMS, ITEMS, ITEMS + 64);
    // Channel 2 sits on its last item of a three-item loop at +40..+52.
    set_record(2, 0, ITEMS + 48, ITEMS + 40, ITEMS + 52);
    for (int tick = 0; tick < 4; tick++) {
        R.EBX = 0xB0B0B0B0;
        R.EDX = 0xD0D0D0D0;
        call_guest(play_40dc90);
        EXPECT_EQ(R.EAX, 5965u);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    }
    EXPECT_EQ(rd32(speaker_turn), 0u);
    for (u32 c : {0u, 1u, 3u}) EXPECT_EQ(rd32(record(c) + SpeakerChannel_position), ITEMS + 16) << c;
    EXPECT_EQ(rd32(record(2) + SpeakerChannel_position), ITEMS + 40);  // overshoot 3 items, 3 mod 3
}

TEST_F(PcSpeakerTest, NoteStartsAndTheirRangeChecks) {
    wr32(speaker_channel_count, 2);
    set_record(1, 10, ITEMS, ITEMS, ITEMS + 8, 440, 0x4000);
    // A loaded sample number 3 is entry 2 of the table.
    const u32 entry = speaker_sample_table + 16 * 2;
    wr32(entry + SpeakerSampleEntry_data, ITEMS + 100);
    wr32(entry + SpeakerSampleEntry_loop, ITEMS + 108);
    wr32(entry + SpeakerSampleEntry_end, ITEMS + 120);
    wr32(entry + SpeakerSampleEntry_step, 0x12345);
    auto start = [&](u32 channel, u32 sample, u32 volume, u32 period) {
        R.EAX = channel;
        R.EDX = sample;
        R.EBX = volume;
        R.ECX = period;
        call_guest(play_40da70);
    };
    start(1, 3, 100, 428);
    EXPECT_EQ(rd32(record(1) + SpeakerChannel_volume), 64u);
    EXPECT_EQ(rd32(record(1) + SpeakerChannel_frequency), 3579968u / 428);
    EXPECT_EQ(rd32(record(1) + SpeakerChannel_position), ITEMS + 100);
    EXPECT_EQ(rd32(record(1) + SpeakerChannel_loop), ITEMS + 108);
    EXPECT_EQ(rd32(record(1) + SpeakerChannel_end), ITEMS + 120);
    EXPECT_EQ(rd32(record(1) + SpeakerChannel_step), 0x12345u);

    for (u32 sample : {0u, 4u}) {  // none, and one not loaded
        start(1, sample, (u32)-5, 0);  // a period of 0 counts as 1
        EXPECT_EQ(rd32(record(1) + SpeakerChannel_volume), 0u);
        EXPECT_EQ(rd32(record(1) + SpeakerChannel_frequency), 3579968u);
        EXPECT_EQ(rd32(record(1) + SpeakerChannel_position), speaker_silent_item);
        EXPECT_EQ(rd32(record(1) + SpeakerChannel_end), speaker_silent_item + 4);
        EXPECT_EQ(rd32(record(1) + SpeakerChannel_step), 0x10000u);
    }
    // Sample 385, a negative number or a channel at the count change nothing.
    wr32(record(1) + SpeakerChannel_volume, 33);
    start(1, 385, 5, 428);
    start(1, (u32)-1, 5, 428);
    start(2, 3, 5, 428);
    start((u32)-1, 3, 5, 428);
    EXPECT_EQ(rd32(record(1) + SpeakerChannel_volume), 33u);
    EXPECT_EQ(rd32(record(2) + SpeakerChannel_volume), 0u);
}

TEST_F(PcSpeakerTest, StartAndStopWithTheTimerService) {
    for (u32 c = 0; c < 4; c++) set_record(c, 9, ITEMS, ITEMS, ITEMS + 8, 1, 0x4000);
    R.EAX = 3;
    R.EDX = 0xD0D0D0D0;
    call_guest(play_40dce0);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
    for (u32 c = 0; c < 3; c++) {
        EXPECT_EQ(rd32(record(c) + SpeakerChannel_frequency), 600u);
        EXPECT_EQ(rd32(record(c) + SpeakerChannel_volume), 0u);
        EXPECT_EQ(rd32(record(c) + SpeakerChannel_step), 0x4000u);  // the step stays
    }
    EXPECT_EQ(rd32(record(3) + SpeakerChannel_volume), 9u);
    EXPECT_EQ(rd32(start_count), 1u);
    EXPECT_EQ(rd32(callback_count), 2u);
    EXPECT_EQ(rd32(slots + 12), 0x40DC90u);

    // The stop takes the tick out before it stops the service.
    R.ECX = 0xC0C0C0C0;
    call_guest(play_40dd30);
    EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    EXPECT_EQ(rd32(callback_count), 1u);
    EXPECT_EQ(rd32(start_count), 0u);

    // Channel counts outside the four records are kept to 1..4.
    for (auto [asked, kept] : {std::pair{0u, 1u}, {9u, 4u}, {0xFFFFFFFFu, 1u}}) {
        R.EAX = asked;
        call_guest(play_40dce0);
        EXPECT_EQ(rd32(speaker_channel_count), kept);
        call_guest(play_40dd30);
    }
}

}  // namespace
}  // namespace sound_test
