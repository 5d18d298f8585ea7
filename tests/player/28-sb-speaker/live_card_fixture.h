// Fixture of the tests that run the film player's Sound Blaster driver on
// the emulated card: interrupts delivered by the poll scheduler on a
// virtual clock, the timer chip and interrupt controller set up as the
// system has them, the card's buffer the first DOS block, at a fixed address,
// and the player's process with its environment for the BLASTER variable.
#pragma once

#include "../27-sound-library/sound_library_fixture.h"
#include "host/audio_output.h"
#include "pc/audio/mixer.h"
#include "pc/dos/dos.h"
#include "pc/pit/pit.h"
#include "pc/sb/sb.h"
#include "runtime/clib/clib.h"

#include <string>

namespace sound_test {

constexpr u32 BUFFER = 0x30000;

class LiveSbTest : public SoundLibraryTest {
protected:
    static inline std::vector<u64> interrupt_times;

    void SetUp() override {
        SoundLibraryTest::SetUp();
        VirtualClock::install();
        pit_init();
        sb_init();
        host_audio_ring_reset(0);
        rt_irq_init();
        interrupt_times.clear();
        g_pic_mask[0] = 0xB8;  // IRQ 7 masked, as the system has it
        g_pic_mask[1] = 0xFF;
        wr32(sb_half, (u32)-1);
        wr32(sb_block, 8000);
        wr32(sb_max_block, 16000);
        for (u32 line = 0; line < 16; line++) wr32(irq_vector_table + 4 * line, line < 8 ? 8 + line : 0x68 + line);
        next_dos_block_at(BUFFER);
        // The line test's entry, timed as the scheduler delivers it.
        use_player_table({{0x40F554, [] {
                               interrupt_times.push_back(VirtualClock::now);
                               play_40f554();
                           }}});
    }

    // The line test waits on the BIOS tick count, which moves only with the
    // clock: while it runs the clock steps 1 ms each time it is read.
    static void step_clock(bool on) {
        if (on)
            g_host_hooks.time = [] { return VirtualClock::now += 1000; };
        else
            g_host_hooks.time = VirtualClock::time;
    }
    void call_stepping_clock(GuestFn fn) {
        step_clock(true);
        call_guest(fn);
        step_clock(false);
    }

    u32 line_test(u32 line) {
        R.EAX = 0x220;
        R.EDX = 1;
        R.EBX = line;
        R.ECX = 0xC0C0C0C0;
        R.ESI = 0x51515151;
        R.IF = 1;
        call_stepping_clock(play_410100);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        return R.EAX;
    }
    u32 set_up(u32 rate) {
        R.EAX = rate;
        R.EDX = 0x220;
        R.EBX = 1;
        R.ECX = 7;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        R.IF = 1;
        call_stepping_clock(play_40fd40);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
        return R.EAX;
    }
    // The player's process on the emulated DOS, whose environment holds
    // "BLASTER=A220 I7 D1 T4", with the strings the driver's parse reads.
    void open_player_process() {
        dos_init();
        dos_set_psp(0x2000, "", "D:\\FMV\\PLAY.EXE");
        clib_open_process(clib_player);
        put_string(blaster_variable, "BLASTER");
        put_string(blaster_format_a, "%x");
        put_string(blaster_format_i, "%d");
        put_string(blaster_format_d, "%d");
        put_string(blaster_format_t, "%d");
    }
    void close_player_process() {
        clib_close_process();
        dos_close_all();
    }
    // Replaces the variable's value in the environment block.
    void set_blaster(const std::string& value) {
        R.EAX = blaster_variable;
        call_guest(play_411c93);
        ASSERT_NE(R.EAX, 0u);
        put_string(R.EAX, value);
    }
    std::vector<u8> dsp_bytes() const {
        std::vector<u8> v;
        for (const PortEvent& e : SoundState::ports)
            if (e.out && e.port == 0x22C) v.push_back(e.value);
        return v;
    }
};

}  // namespace sound_test
