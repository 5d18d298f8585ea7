// The UltraSound music tick: the timer-service callback runs the music
// routine and turns its answer into PIT clocks; start and stop pair the
// service's start count with the callback's registration.
#include "tests/player/29-ultrasound/ultrasound_fixture.h"

namespace {

using namespace gus_test;

constexpr u32 ROUTINE = 0x4118F0;
constexpr u32 TICK = 0x40B250;

struct Music {
    static inline i32 answer = 0;
    static inline int calls = 0;
    static void routine() {
        calls++;
        R.EAX = (u32)answer;
        RET();
    }
};

class MusicTick : public UltrasoundTest {
protected:
    void SetUp() override {
        UltrasoundTest::SetUp();
        Music::calls = 0;
        use_player_table({{ROUTINE, Music::routine}});
    }
    int registrations() const {
        int n = 0;
        for (u32 i = 0; i < rd32(callback_count); i++)
            if (rd32(slots + TimerCallbackSlot_size * i + TimerCallbackSlot_callback) == TICK) n++;
        return n;
    }
};

TEST_F(MusicTick, AnswersBecomePitClocks) {
    wr32(music_tick, 0);
    call_keeping_all_but_eax(play_40b250);
    EXPECT_EQ(R.EAX, 23850u);
    EXPECT_EQ(Music::calls, 0);

    wr32(music_tick, ROUTINE);
    const std::pair<i32, u32> cases[] = {
        {1310, 23850}, {1, 18}, {1799, 32753},
        {1800, 32771},                     // the 32-bit product would turn negative
        {0, 23850}, {-40, 23850},          // a period of 0 or below would call again at once
        {0x7FFFFFFF, 0x7FFFFFFF},          // held at the largest period
    };
    for (auto [answer, clocks] : cases) {
        Music::answer = answer;
        call_keeping_all_but_eax(play_40b250);
        EXPECT_EQ(R.EAX, clocks) << answer;
    }
    EXPECT_EQ(Music::calls, 7);
}

TEST_F(MusicTick, StartsAndStopsPairUp) {
    R.EDX = 0xD0D0;
    R.EAX = ROUTINE;
    call_guest(play_40b270);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(R.EDX, 0xD0D0u);
    R.EAX = ROUTINE;
    call_guest(play_40b270);
    EXPECT_EQ(rd32(start_count), 2u);
    EXPECT_EQ(registrations(), 2);

    R.EBX = 0xB0B0;
    R.ESI = 0x5151;
    call_guest(play_40b380);
    EXPECT_EQ(R.EBX, 0xB0B0u);
    EXPECT_EQ(R.EDX, 0xD0D0u);
    EXPECT_EQ(R.ESI, 0x5151u);
    EXPECT_EQ(rd32(music_tick), 0u);
    EXPECT_EQ(rd32(start_count), 1u);
    EXPECT_EQ(registrations(), 1) << "the second registration stays and ticks with the default";

    call_guest(play_40b380);  // nothing stored: not even the service is stopped
    EXPECT_EQ(rd32(start_count), 1u);
    EXPECT_EQ(registrations(), 1);
}

}  // namespace
