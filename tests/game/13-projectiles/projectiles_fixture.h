// Fixture of the projectile tests: an empty landscape (every map byte 128,
// no unit cells), the obstacle mask FFFFh, and the game's own random
// generator, line trace, pans, sprite list, sample player, damage booking,
// integer square root, explosion start, impact effects, box search, bomb
// blast and line attach, read back from what they leave: the explosion
// slots, the landscape cuts in the undo log, the spark groups, the records.
//
// Samples play for real on a Sound Blaster that the fixture marks as
// present: bank slot t sits at kBanks.base + t x 100000h and sample id starts
// at data offset 4 x id, so the channel's position names the sample and the
// team whose bank played it.
#pragma once

#include <vector>

#include "game/05-main/world_fixture.h"
#include "game/17-sound-effects/sample_channels.h"
#include "game/landscape_cuts.h"

namespace shells {

using namespace mxls;

constexpr sample_channels::Layout kBanks{0x1000000, 0x100000, 4};

constexpr u32 kPlainImage = SpriteSheet + 310 * 320 + 240;  // 50A220h
constexpr u32 kTickerRight = SpriteSheet + 194 * 320 + 64;  // 501070h
constexpr u32 kTickerLeft = MirroredSpriteSheet + 194 * 320 + 64;  // 56E0B0h
constexpr u32 kShellSheet = SpriteSheet + 325 * 320;  // 50B3F0h

// An explosion started, in the form of the explosion start's call: x, y,
// size, damage and the extra drop of its stack argument.
struct ArgCall {
    i32 eax, edx, ebx, ecx, arg;
    bool operator==(const ArgCall&) const = default;
};

// A sample that played: id, pan, volume, the unit's team whose bank it was.
struct Played {
    u32 id, pan, volume, team;
    bool operator==(const Played&) const = default;
};

// The game's random generator, stepped alongside for expected values.
struct RandomModel {
    u32 seed, addend;
    i32 next(i32 lo, i32 hi) {
        seed = (seed * 25173 + addend + 13849) & 0xFFFF;
        return lo + (i32)(((u32)(hi - lo + 1) * seed) >> 16);
    }
};

// The map cuts, from the landscape undo log.
using landscape_cuts::Cut;
using landscape_cuts::cuts;
using landscape_cuts::log_cuts;

// A live spark group and the position of its first spark.
struct Sparks {
    u32 group;
    i32 x, y;
    bool operator==(const Sparks&) const = default;
};

class ProjectilesTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        guest_fill(LandscapeMap, 128, 960 * 400);
        wr16(obstacle_mask, 0xFFFF);
        wr32(RandomGenerator_seed, 0x1234);
        sample_channels::install(kBanks);  // the sound card and its banks
    }

    // ---- samples ----
    static void clear_samples() { sample_channels::clear(); }
    // The samples played since the last clear (at most eight), in order.
    static std::vector<Played> samples() {
        std::vector<Played> v;
        for (const sample_channels::Started& s : sample_channels::started())
            v.push_back({s.sample, s.pan, s.volume, s.bank});
        return v;
    }
    // The pan of world pixel x with the view at its left edge.
    static u32 pan_of_px(i32 x) {
        i32 d = x <= 0 ? 0 : x > 320 ? 320 : x;
        return (u32)(320 - d) * 255 / 320;
    }

    // ---- records ----
    static u32 unit(u32 u) { return UnitRecord + UnitRecord_size * u; }
    static i32 unit_field(u32 u, u32 offset) { return (i32)rd32(unit(u) + offset); }
    static void place_unit(u32 u, i32 x, i32 y) {
        wr32(unit(u) + UnitRecord_pos_x, (u32)x);
        wr32(unit(u) + UnitRecord_pos_y, (u32)y);
    }
    static u32 shell(u32 i) { return ProjectileRecord + ProjectileRecord_size * i; }
    static i32 shell_field(u32 i, u32 offset) { return (i32)rd32(shell(i) + offset); }
    static void set_shell(u32 i, u32 offset, i32 v) { wr32(shell(i) + offset, (u32)v); }
    static i32 bouncer(u32 offset) { return (i32)rd32(BouncingProjectile + offset); }
    static void set_bouncer(u32 offset, i32 v) { wr32(BouncingProjectile + offset, (u32)v); }

    // ---- the landscape ----
    static void solid(i32 x, i32 y, u8 colour = 1) { wr8(LandscapeMap + (u32)y * 960 + (u32)x, colour); }
    static void solid_rows(i32 from, i32 to) {  // whole rows from..to
        for (i32 y = from; y <= to; y++) guest_fill(LandscapeMap + (u32)y * 960, 1, 960);
    }

    // The explosions started, from the slots in use, in the form of the
    // explosion start's call: {x, y, size, damage, extra drop}.
    static std::vector<ArgCall> explosions() {
        std::vector<ArgCall> v;
        for (u32 s = ExplosionSlot; s < ExplosionSlot + 8 * ExplosionSlot_size; s += ExplosionSlot_size)
            if (rd32(s + ExplosionSlot_pos_x) != 0)
                v.push_back({(i32)rd32(s + ExplosionSlot_pos_x), (i32)rd32(s + ExplosionSlot_pos_y),
                             (i32)rd32(s + ExplosionSlot_blast_size), (i32)rd32(s + ExplosionSlot_damage),
                             (i32)rd32(s + ExplosionSlot_blast_dy)});
        return v;
    }
    static void clear_explosions() { guest_fill(ExplosionSlot, 0, 8 * ExplosionSlot_size); }

    // ---- the impact effects ----
    static std::vector<Sparks> sparks() {
        std::vector<Sparks> v;
        for (u32 g = 0; g < 8; g++) {
            if (rd32(SparkGroupFlags + 4 * g) == 0) continue;
            const u32 p = SparkParticle + SparkParticle_size * 128 * g;
            v.push_back({g, (i32)rd32(p + SparkParticle_pos_x), (i32)rd32(p + SparkParticle_pos_y)});
        }
        return v;
    }
    static void clear_sparks() { guest_fill(SparkGroupFlags, 0, 8 * 4); }
    // The masks of the large and the small impact.
    static constexpr u32 kLargeMask = SpriteSheet + 545 * 320 + 144;
    static constexpr u32 kSmallMask = SpriteSheet + 545 * 320 + 128;

    RandomModel random_model() const { return {rd32(RandomGenerator_seed), rd32(RandomGenerator_addend)}; }
};

}  // namespace shells
