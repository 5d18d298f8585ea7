// Test fixture for the sound hardware: a fresh guest, the virtual clock, the
// sound hardware and CD player reset, and an empty sample ring.
#pragma once

#include <array>
#include <vector>

#include "host/audio_output.h"
#include "pc/audio/mixer.h"
#include "pc/cd/cd.h"
#include "pc/opl/opl.h"
#include "pc/sb/sb.h"
#include "tests/guest_fixture.h"

class SoundTest : public GuestTest {
protected:
    void SetUp() override {
        GuestTest::SetUp();
        VirtualClock::install();
        sb_init();
    }
    void TearDown() override {
        cd_init();
        GuestTest::TearDown();
    }

    // Unread ring frames (left, right), taken out of the ring.
    std::vector<std::array<i16, 2>> drain() {
        std::vector<std::array<i16, 2>> out;
        AudioRingState ring = host_audio_ring_state();
        for (u32 c = ring.read; c != ring.written; c++) {
            u32 f = host_audio_ring_frame(c);
            out.push_back({(i16)(f & 0xFFFF), (i16)(f >> 16)});
        }
        host_audio_ring_drop();
        return out;
    }

    // Advances the virtual clock and runs the mixer once.
    void mix_after(u64 us) {
        VirtualClock::now += us;
        audio_poll();
    }

    // Programs DMA channel 1 for a transfer from addr of `bytes` bytes.
    void dma1(u32 addr, u32 bytes, bool auto_init, bool decrement = false) {
        rt_out8(0x0A, 0x05);  // mask channel 1
        rt_out8(0x0C, 0);
        rt_out8(0x0B, (u8)(0x49 | (auto_init ? 0x10 : 0) | (decrement ? 0x20 : 0)));
        rt_out8(0x02, (u8)addr);
        rt_out8(0x02, (u8)(addr >> 8));
        rt_out8(0x83, (u8)(addr >> 16));
        rt_out8(0x03, (u8)(bytes - 1));
        rt_out8(0x03, (u8)((bytes - 1) >> 8));
        rt_out8(0x0A, 0x01);  // unmask
    }

    void dsp(std::initializer_list<u8> bytes) {
        for (u8 b : bytes) rt_out8(0x22C, b);
    }
};
