// Music control: moving the music routine between the devices' ticks, the
// stop handshake with its time limit, and the release of everything loaded.
#include "tests/player/29-ultrasound/ultrasound_fixture.h"

namespace {

using namespace sound_test;

constexpr u32 ROUTINE = 0x4118F0;
constexpr u32 POOL = 0x600000;

// Host clock for the stop wait: 1 ms passes at every reading; the music
// routine acknowledges the stop at the reading given (0 = never).
struct Clock {
    // The hook is a plain function without an object, so its state is static and outlives a test.
    // SetUp has to reset it each time.
    static inline u64 now = 0;
    static inline int readings = 0;
    static inline int acknowledge_at = 0;
    static u64 time() {
        now += 1000;
        // The test is for equality, so the acknowledge comes once, at exactly that reading. A test
        // that needs a second one must set readings back to 0 first, or the next stop would run
        // into its time limit.
        if (++readings == acknowledge_at) wr32(stop_request, 0);
        return now;
    }
};

// Stands at the guest address ROUTINE. Clearing stop_request is the acknowledge a stop waits for,
// and EAX carries the routine's result back to its caller.
void music_routine() {
    wr32(stop_request, 0);
    R.EAX = 1310;
    RET();
}

class MusicControl : public gus_test::UltrasoundTest {
protected:
    void SetUp() override {
        UltrasoundTest::SetUp();
        Clock::now = 0;
        Clock::readings = 0;
        Clock::acknowledge_at = 3;
        g_host_hooks.time = Clock::time;
        use_player_table({{ROUTINE, music_routine}});
    }
    u32 start(u32 device) {
        R.EAX = device;
        R.EBX = 0xB0B0;
        R.ECX = 0xC0C0;
        R.EDX = 0xD0D0;
        R.ESI = 0x5151;
        R.EDI = 0xD1D1;
        R.EBP = 0xBBBB;
        call_guest(play_40dff0);
        EXPECT_EQ(R.EBX, 0xB0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0u);
        EXPECT_EQ(R.EDX, 0xD0D0u);
        EXPECT_EQ(R.ESI, 0x5151u);
        EXPECT_EQ(R.EDI, 0xD1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBu);
        return R.EAX;
    }
    static u32 gus_refill() { return rd32(gus_mixer + MixerChannelSet_refill); }
    static u32 sb_refill() { return rd32(sb_mixer + MixerChannelSet_refill); }
};

TEST_F(MusicControl, StartRefusesWhatIsNotOneActiveDevice) {
    wr32(active_mask, 4 | 16);
    wr32(music_device, 4);
    wr8(music_state, 5);
    // With devices 4 and 16 active, 0 names no device, 6 names two, and 2 and 80000000h are single
    // bits that are not active. A successful start returns 0 as well, so only the untouched
    // device, state and stop request show the refusal.
    for (u32 device : {0u, 6u, 2u, 0x80000000u}) {
        EXPECT_EQ(start(device), 0u) << device;
        EXPECT_EQ(rd32(music_device), 4u);
        EXPECT_EQ(rd8(music_state), 5);
        EXPECT_EQ(rd32(stop_request), 0u);
    }
}

// Device 4 plays through gus_mixer's refill, 16 through sb_mixer's, and 2 through the timer. A
// move stops the music, clears the old refill and then attaches the routine to the new device; a
// refill left behind would let two devices drive the same music.
TEST_F(MusicControl, StartMovesTheMusicToTheNewTick) {
    wr32(active_mask, 2 | 4 | 16);
    wr32(music_device, 4);
    wr32(gus_mixer + MixerChannelSet_refill, ROUTINE);
    wr8(music_state, 3);
    EXPECT_EQ(start(16), 0u);
    EXPECT_GE(Clock::readings, 3) << "the stop waited for the acknowledge";
    EXPECT_EQ(gus_refill(), 0u);
    EXPECT_EQ(sb_refill(), ROUTINE);
    EXPECT_EQ(rd32(music_device), 16u);
    EXPECT_EQ(rd8(music_state), 0);

    // On the card's own voices the music runs from the timer service.
    Clock::readings = 0;
    EXPECT_EQ(start(2), 0u);
    EXPECT_EQ(sb_refill(), 0u);
    EXPECT_EQ(rd32(music_tick), ROUTINE);
    // The timer slot holds the library's own handler at 40B250h, while the routine itself is kept
    // in music_tick.
    EXPECT_EQ(rd32(slots + TimerCallbackSlot_size * 1 + TimerCallbackSlot_callback), 0x40B250u);
    EXPECT_EQ(rd32(music_device), 2u);

    // Starting it there again stops, detaches and attaches it once more.
    Clock::readings = 0;
    EXPECT_EQ(start(2), 0u);
    // The detach takes back the first start before the second is counted, so repeated starts on
    // device 2 do not pile up.
    EXPECT_EQ(rd32(start_count), 1u);
    EXPECT_EQ(rd32(callback_count), 2u);
}

TEST_F(MusicControl, DevicesWithoutTickAndAMissingRoutineLeaveTheMusicDetached) {
    wr32(active_mask, 1 | 4 | 16);
    wr32(music_device, 4);
    wr32(gus_mixer + MixerChannelSet_refill, ROUTINE);
    // Device 1 is active and passes the first check, so the old music is already stopped and
    // detached when the start fails with -10. The failure does not bring it back.
    EXPECT_EQ(start(1), (u32)-10);
    EXPECT_EQ(gus_refill(), 0u);
    EXPECT_EQ(rd32(music_device), 0u);

    // Without a music routine to run there is nothing to attach.
    use_player_table({});
    // No device holds the music now, so the stop inside this start returns at once and needs no
    // fresh clock readings.
    EXPECT_EQ(start(16), (u32)-10);
    EXPECT_EQ(sb_refill(), 0u);
    EXPECT_EQ(rd32(music_device), 0u);
}

TEST_F(MusicControl, StopWaitsForTheAcknowledgeAtMostTwoSeconds) {
    wr8(music_state, 7);
    call_guest(play_40eab0);
    EXPECT_EQ(rd8(music_state), 7) << "no music device: nothing written";
    EXPECT_EQ(Clock::readings, 0);

    wr32(music_device, 16);
    // Readings are counted from 1, so 0 never matches and the wait has to end by its time limit.
    Clock::acknowledge_at = 0;
    LogCapture log;
    R.EBX = 0xB0B0;
    R.EDX = 0xD0D0;
    call_guest(play_40eab0);
    EXPECT_EQ(R.EBX, 0xB0B0u);
    EXPECT_EQ(R.EDX, 0xD0D0u);
    EXPECT_EQ(rd8(music_state), 0);
    EXPECT_EQ(rd32(stop_request), 1u) << "nobody acknowledged";
    // The clock counts microseconds and moves 1000 per reading, so two seconds take 2000 readings.
    // The upper bound leaves room for up to 99 more.
    EXPECT_GE(Clock::now, 2000000u);
    EXPECT_LT(Clock::now, 2100000u);
    EXPECT_TRUE(log.contains("music routine did not acknowledge"));
}

TEST_F(MusicControl, ReleaseEmptiesEveryDeviceThePoolAndTheRegistries) {
    wr32(active_mask, 1 | 2 | 4 | 16);
    wr32(pool_base, POOL);
    wr32(pool_next, POOL + 0x800);
    wr32(pool_size, 0x10000);
    wr32(module_name_count, 5);
    wr32(sample_name_count, 3);
    wr32(music_counter, 9);
    wr32(music_pointer, 0x12345);
    wr8(music_state, 2);
    for (u32 i = 0; i < 384; i++) wr32(MixerSampleTable + 4 * i, POOL + i);
    wr32(speaker_sample_table + SpeakerSampleEntry_size * 7, POOL);
    guest_fill(mixer_idle_buffer, 0x80, 1024);
    // Two samples on the card, its memory taken up to 2000h.
    wr32(GusSampleTable + GusSampleEntry_dram_start, 0);
    wr32(GusSampleTable + GusSampleEntry_size * 9 + GusSampleEntry_dram_start, 0x1000);
    wr32(dram_next, 0x2000);
    R.EAX = ROUTINE;
    call_guest(play_40b270);
    wr32(music_device, 2);

    R.EBX = 0xB0B0;
    R.ECX = 0xC0C0;
    R.EDX = 0xD0D0;
    R.ESI = 0x5151;
    call_guest(play_40edc0);
    EXPECT_EQ(R.EBX, 0xB0B0u);
    EXPECT_EQ(R.ECX, 0xC0C0u);
    EXPECT_EQ(R.EDX, 0xD0D0u);
    EXPECT_EQ(R.ESI, 0x5151u);
    EXPECT_EQ(rd32(stop_request), 0u) << "no stop request";
    EXPECT_EQ(rd32(music_device), 0u);
    EXPECT_EQ(rd32(music_tick), 0u);
    EXPECT_EQ(rd32(start_count), 0u) << "the timer hook was stopped";
    EXPECT_EQ(rd8(music_state), 0);
    EXPECT_EQ(rd32(music_counter), 0u);
    EXPECT_EQ(rd32(music_pointer), music_work_area);
    // The pool is emptied as a whole by moving pool_next back to the base. The sample tables must
    // be cleared with it, or their entries would point into memory that is handed out again.
    EXPECT_EQ(rd32(pool_next), POOL);
    EXPECT_EQ(rd32(module_name_count), 0u);
    EXPECT_EQ(rd32(sample_name_count), 0u);
    for (u32 i = 0; i < 384; i++) ASSERT_EQ(rd32(MixerSampleTable + 4 * i), 0u) << i;
    EXPECT_EQ(get_bytes(mixer_idle_buffer, 1024), std::vector<u8>(1024, 0x80));
    EXPECT_EQ(rd32(speaker_sample_table + SpeakerSampleEntry_size * 7), 0u);
    // The card: its samples forgotten, its memory empty and measured again.
    EXPECT_EQ(rd32(GusSampleTable + GusSampleEntry_dram_start), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(GusSampleTable + GusSampleEntry_size * 9 + GusSampleEntry_dram_start), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(dram_next), 0u);
    EXPECT_EQ(rd32(dram_size), 0x100000u);
    EXPECT_EQ(rd32(active_mask), 1u | 2 | 4 | 16) << "the devices stay up";

    // With no device up the music state, pool and registries still reset.
    wr32(active_mask, 0);
    wr32(pool_next, POOL + 0x40);
    wr32(sample_name_count, 2);
    wr8(music_state, 4);
    // These two values must survive the second release, because the card's own records are reset
    // only while the card is an active device.
    wr32(GusSampleTable + GusSampleEntry_dram_start, 0);
    wr32(dram_next, 0x100);
    // The first release did write to the card, so both logs are emptied to make the checks below
    // speak for the second call alone.
    card.writes.clear();
    card.pc_writes.clear();
    call_guest(play_40edc0);
    EXPECT_EQ(rd32(pool_next), POOL);
    EXPECT_EQ(rd32(sample_name_count), 0u);
    EXPECT_EQ(rd8(music_state), 0);
    EXPECT_TRUE(card.pc_writes.empty()) << "no device touched";
    EXPECT_EQ(rd32(GusSampleTable + GusSampleEntry_dram_start), 0u);
    EXPECT_EQ(rd32(dram_next), 0x100u);
    EXPECT_TRUE(card.writes.empty());
}

}  // namespace
