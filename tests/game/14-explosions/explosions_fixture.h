// Fixture of the explosion tests: an empty landscape (every byte 128), the
// obstacle mask open to every unit, a sound card in use whose one bank
// holds sample i at offset 16 i (so a started channel tells which sample it
// plays, with its pan and volume), and a host model of the world's random
// generator to predict the draws.  Damage is booked by the game's own
// routine, into each unit's pending damage.
#pragma once

#include <vector>

#include "game/05-main/world_fixture.h"

// The world's random generator, stepped on the host.
struct GameRng {
    u32 seed, addend;
    i32 next(i32 lo, i32 hi) {
        seed = (seed * 25173u + addend + 13849u) & 0xFFFF;
        return lo + (i32)(((u32)(hi - lo + 1) * seed) >> 16);
    }
};

class ExplosionsTest : public WorldTest {
protected:
    static constexpr u32 kBank = 0x2000000;
    static constexpr u32 kMapBytes = 960 * 400;

    void SetUp() override {
        WorldTest::SetUp();
        guest_fill(mxls::LandscapeMap, 128, kMapBytes);
        wr16(mxls::obstacle_mask, 0xFFFF);
        wr32(mxls::sb_present, 1);
        wr32(mxls::effects_volume, 10);
        for (u32 s = 0; s < 4; s++) wr32(mxls::bank_buffer + 4 * s, kBank);
        for (u32 i = 0; i < 256; i++) {
            wr32(kBank + mxls::SampleBank_start + 4 * i, 16 * i);
            wr32(kBank + mxls::SampleBank_end + 4 * i, 16 * i + 8);
        }
        wr32(mxls::view_scale, 0x10000);
        mark_sound();
    }

    // ---- units, slots, particles ----
    static u32 unit(u32 i) { return mxls::UnitRecord + 172 * i; }
    static i32 field(u32 i, u32 offset) { return (i32)rd32(unit(i) + offset); }
    static u32 pending(u32 i) { return rd32(unit(i) + mxls::UnitRecord_pending_damage); }
    static void place(u32 i, i32 x, i32 y) {
        wr32(unit(i) + mxls::UnitRecord_pos_x, (u32)x);
        wr32(unit(i) + mxls::UnitRecord_pos_y, (u32)y);
    }
    static u32 slot(u32 k) { return mxls::ExplosionSlot + 24 * k; }
    static u32 debris(u32 r) { return mxls::DebrisRecord + 24 * r; }
    static u8 map_at(u32 x, u32 y) { return rd8(mxls::LandscapeMap + 960 * y + x); }
    static void fill_map(u32 x, u32 y, u32 w, u32 h, u8 colour) {
        for (u32 r = y; r < y + h; r++) guest_fill(mxls::LandscapeMap + 960 * r + x, colour, w);
    }

    // ---- samples ----
    struct Sample {
        u32 id, pan, volume;
        bool operator==(const Sample&) const = default;
    };
    u32 sound_mark_ = 0;
    void mark_sound() { sound_mark_ = rd32(mxls::next_channel); }
    // The samples started since the last mark (at most seven).
    std::vector<Sample> samples() const {
        std::vector<Sample> v;
        const u32 n = (rd32(mxls::next_channel) - sound_mark_) & 7;
        for (u32 k = 1; k <= n; k++) {
            const u32 c = (sound_mark_ + k) & 7;
            const u32 offset = rd32(mxls::position + 4 * c) - kBank - mxls::SampleBank_data;
            v.push_back({offset / 16, rd32(mxls::pan + 4 * c), rd32(mxls::volume + 4 * c)});
        }
        return v;
    }
    // The pan the game gives world x (1/512 pixel) with the view at 0.
    static u32 pan_of(i32 x) {
        const i32 p = x / 512;
        const i32 d = p > 0 ? p : 0;
        return d > 320 ? 0u : (u32)((320 - d) * 255 / 320);
    }

    // ---- the world's random generator ----
    using Rng = GameRng;
    static void seed(u32 s, u32 addend = 0) {
        wr32(mxls::RandomGenerator_seed, s);
        wr32(mxls::RandomGenerator_addend, addend);
    }
    static Rng rng() { return {rd32(mxls::RandomGenerator_seed), rd32(mxls::RandomGenerator_addend)}; }
};
