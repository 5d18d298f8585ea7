// Fixture of the projectile tests: an empty landscape (every map byte 128,
// no unit cells), the obstacle mask FFFFh, the real random generator, line
// trace, pans, sprite list, sample player, damage booking and integer square
// root, and recording stand-ins for the explosion start, the impact effects,
// the box search, the bomb blast, the line attach and the computer player's
// hooks.
//
// Samples play for real on a Sound Blaster that the fixture marks as
// present: bank slot t sits at kBank + t x 100000h and sample id starts at
// data offset 4 x id, so the channel's position names the sample and the
// team whose bank played it.
#pragma once

#include <vector>

#include "game/05-main/world_fixture.h"

namespace shells {

using namespace mxls;

constexpr u32 kExplosionStart = 0x41B335, kImpact = 0x42009B, kSmallImpact = 0x42020C, kUnitBox = 0x41D870,
              kBombBlast = 0x41F20D, kAttachLine = 0x4227BA, kAiBouncer = 0x4294AD, kAiShell = 0x42950F,
              kAiShot = 0x4295AD, kAiTrigger = 0x42956D;
constexpr u32 kBank = 0x1000000;

constexpr u32 kPlainImage = SpriteSheet + 310 * 320 + 240;  // 50A220h
constexpr u32 kTickerRight = SpriteSheet + 194 * 320 + 64;  // 501070h
constexpr u32 kTickerLeft = MirroredSpriteSheet + 194 * 320 + 64;  // 56E0B0h
constexpr u32 kShellSheet = SpriteSheet + 325 * 320;  // 50B3F0h

// A call of a stand-in that takes one stack argument (removed by it).
struct ArgCall {
    u32 address;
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

struct StackStandIns {
    static inline std::vector<ArgCall> calls;
};

// A stand-in that records its registers and one stack argument, and removes
// that argument as the callee does.
template <u32 A>
void arg_stand_in() {
    StackStandIns::calls.push_back(
        {A, (i32)R.EAX, (i32)R.EDX, (i32)R.EBX, (i32)R.ECX, (i32)stack_arg(0)});
    R.ESP += 4;
    RET();
}

class ProjectilesTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        StackStandIns::calls.clear();
        add_function(kExplosionStart, arg_stand_in<kExplosionStart>);
        add_function(kImpact, arg_stand_in<kImpact>);
        add_function(kSmallImpact, arg_stand_in<kSmallImpact>);
        stand_ins<kUnitBox, kBombBlast, kAttachLine, kAiBouncer, kAiShell, kAiShot, kAiTrigger>();
        StandIns::behaviour[kUnitBox] = [] { R.EAX = 0; };
        StandIns::behaviour[kBombBlast] = [] { wr32(blast_hit_bomb, 0); };
        StandIns::behaviour[kAiTrigger] = [] { R.EAX = 0; };
        guest_fill(LandscapeMap, 128, 960 * 400);
        wr16(obstacle_mask, 0xFFFF);
        wr32(RandomGenerator_seed, 0x1234);
        // The sound card and its banks.
        wr32(sb_present, 1);
        wr32(effects_volume, 10);
        for (u32 t = 0; t < 4; t++) {
            u32 bank = kBank + t * 0x100000;
            wr32(bank_buffer + 4 * t, bank);
            for (u32 id = 0; id < 256; id++) {
                wr32(bank + SampleBank_start + 4 * id, 4 * id);
                wr32(bank + SampleBank_end + 4 * id, 4 * id + 2);
            }
        }
        clear_samples();
    }

    // ---- samples ----
    static void clear_samples() {
        wr32(next_channel, 7);
        for (u32 c = 0; c < 8; c++) wr32(position + 4 * c, 0);
    }
    // The samples played since the last clear (at most eight), in order.
    static std::vector<Played> samples() {
        std::vector<Played> v;
        for (u32 c = 0; c < 8; c++) {
            u32 p = rd32(position + 4 * c);
            if (p == 0) break;
            u32 offset = p - kBank;
            v.push_back({((offset & 0xFFFFF) - SampleBank_data) / 4, rd32(pan + 4 * c), rd32(volume + 4 * c),
                         offset >> 20});
        }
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
    // explosion start's call: {kExplosionStart, x, y, size, damage, extra
    // drop}.
    static std::vector<ArgCall> explosions() {
        std::vector<ArgCall> v;
        for (u32 s = ExplosionSlot; s < ExplosionSlot + 8 * ExplosionSlot_size; s += ExplosionSlot_size)
            if (rd32(s + ExplosionSlot_pos_x) != 0)
                v.push_back({kExplosionStart, (i32)rd32(s + ExplosionSlot_pos_x), (i32)rd32(s + ExplosionSlot_pos_y),
                             (i32)rd32(s + ExplosionSlot_blast_size), (i32)rd32(s + ExplosionSlot_damage),
                             (i32)rd32(s + ExplosionSlot_blast_dy)});
        return v;
    }
    static void clear_explosions() { guest_fill(ExplosionSlot, 0, 8 * ExplosionSlot_size); }

    static std::vector<ArgCall> arg_calls(u32 address) {
        std::vector<ArgCall> v;
        for (const ArgCall& c : StackStandIns::calls)
            if (c.address == address) v.push_back(c);
        return v;
    }
    RandomModel random_model() const { return {rd32(RandomGenerator_seed), rd32(RandomGenerator_addend)}; }
};

}  // namespace shells
