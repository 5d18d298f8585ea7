// Fixture of the game-object tests: a guest test with an empty landscape and
// occupancy mask, and the sample player fed from four small banks, so that
// the sounds an object makes (its own and those of the splash and the
// explosion start) can be read back from the channels.  The explosions an
// object starts are read from the explosion slots, its bounces from its own
// record, its cuts from the map.
#pragma once

#include <vector>

#include "game/17-sound-effects/sample_channels.h"
#include "game/addresses.h"
#include "mxls_funcs.h"
#include "tests/guest_fixture.h"

namespace objects_test {

using namespace mxls;

// Sample banks: sample s of team t starts 16 x s bytes into the data of bank t.
constexpr sample_channels::Layout kBanks{0x2000000, 0x10000, 16};

// The energy crate's picture.
constexpr u32 kEnergyPicture = 0x4F7260;

// Proximity bomb record `i`.
inline u32 bomb(u32 i) { return ProximityBombRecord + 40 * i; }

// The world's generator on the host.
struct Lcg {
    u32 seed, addend;
    i32 draw(i32 lo, i32 hi) {
        seed = (seed * 25173u + addend + 13849u) & 0xFFFF;
        return lo + (i32)(((u32)(hi - lo + 1) * seed) >> 16);
    }
};

struct Explosion {
    i32 x, y;
    u32 size, first, second;
    bool operator==(const Explosion&) const = default;
};
struct Sprite {
    u32 image;
    i32 x, y;
    u32 width, height;
    bool operator==(const Sprite&) const = default;
};
struct Sound {
    u32 sample, volume, pan, team;
    bool operator==(const Sound&) const = default;
};

class ObjectsTest : public GuestTest {
protected:
    void SetUp() override {
        GuestTest::SetUp();
        rt_poll_budget = 1 << 30;
        clear_explosions();
        guest_fill(LandscapeMap, 128, 960 * 400);
        wr16(obstacle_mask, 0xFFFF);
        wr32(view_scale, 0x10000);
        // A Sound Blaster with four banks.
        wr32(bank_sample_rate, 11025);
        sample_channels::install(kBanks);
    }

    // ---- the world ----

    // Ground (value 1) from row `top` down to the bottom of the map.
    static void ground(i32 top, i32 from_x = 0, i32 to_x = 959) {
        for (i32 y = top; y < 400; y++)
            for (i32 x = from_x; x <= to_x; x++) wr8(LandscapeMap + 960 * (u32)y + (u32)x, 1);
    }
    static void pixel(i32 x, i32 y, u8 value = 1) { wr8(LandscapeMap + 960 * (u32)y + (u32)x, value); }
    static u32 unit(u32 u) { return UnitRecord + 172 * u; }
    static void place_unit(u32 u, i32 x, i32 y) {
        wr32(unit(u) + UnitRecord_pos_x, (u32)x);
        wr32(unit(u) + UnitRecord_pos_y, (u32)y);
    }
    static i32 get(u32 address) { return (i32)rd32(address); }
    // All eight explosion slots free.
    static void clear_explosions() { guest_fill(ExplosionSlot, 0, 8 * ExplosionSlot_size); }
    // The explosions the real explosion start began, from its slots in use,
    // as the explosion start's call: corner, size, damage, extra drop.
    static std::vector<Explosion> slot_explosions() {
        std::vector<Explosion> v;
        for (u32 s = ExplosionSlot; s < ExplosionSlot + 8 * ExplosionSlot_size; s += ExplosionSlot_size)
            if (rd32(s + ExplosionSlot_pos_x) != 0)
                v.push_back({(i32)rd32(s + ExplosionSlot_pos_x), (i32)rd32(s + ExplosionSlot_pos_y),
                             rd32(s + ExplosionSlot_blast_size), rd32(s + ExplosionSlot_damage),
                             rd32(s + ExplosionSlot_blast_dy)});
        return v;
    }
    static void set(u32 address, i32 value) { wr32(address, (u32)value); }

    // ---- what came out ----

    static std::vector<Sprite> sprites() {
        std::vector<Sprite> v;
        for (u32 i = 0; i < rd32(draw_count); i++) {
            const u32 e = SpriteDrawList + 20 * i;
            v.push_back({rd32(e), (i32)rd32(e + 4), (i32)rd32(e + 8), rd32(e + 12), rd32(e + 16)});
        }
        return v;
    }
    // Forgets the sounds played so far: the next one starts channel 0.
    // The splashes heard (sample 14 on the default theme), and the pan the
    // sample player gets for a world x (1/512 px).
    static std::vector<Sound> splash_sounds() { return sounds_of(14); }
    static std::vector<Sound> sounds_of(u32 sample) {
        std::vector<Sound> v;
        for (const Sound& h : sounds())
            if (h.sample == sample) v.push_back(h);
        return v;
    }
    u32 pan_at(i32 x) {
        R.EAX = (u32)x;
        call_guest(mxls_4083b9);
        return R.EAX;
    }
    static void clear_sounds() { sample_channels::clear(); }
    // The sounds played since the last clear, in order (at most eight).
    static std::vector<Sound> sounds() {
        std::vector<Sound> v;
        for (const sample_channels::Started& s : sample_channels::started())
            v.push_back({s.sample, s.volume, s.pan, s.bank});
        return v;
    }
};

}  // namespace objects_test
