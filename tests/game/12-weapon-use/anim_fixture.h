// Fixture of the unit animation, the weapon use and the tools: an empty
// landscape (every map byte 128, no unit bits), the obstacle mask FFFFh, a
// weapon animation table the tests fill, and every neighbour the game's
// own.  Samples play for real on a Sound Blaster marked present: bank slot
// t sits at kBanks.base + t x 100000h and sample id starts at data offset
// 4 x id, so a channel's position names the sample and the bank's team.  The
// address table holds the game's routines that the unit control reaches
// through it, so that whole ticks of control, animation and motion run.
#pragma once

#include <vector>

#include "game/05-main/world_fixture.h"
#include "game/17-sound-effects/sample_channels.h"

namespace anim {

using namespace mxls;

constexpr sample_channels::Layout kBanks{0x1000000, 0x100000, 4};
constexpr u32 kFireKey = 0x39;

// A sample that played: id, volume, the team whose bank it came from.
struct Played {
    u32 id, volume, team;
    bool operator==(const Played&) const = default;
};

}  // namespace anim

class AnimTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        using namespace mxls;
        const FuncEntry reached[] = {
            {0x409182, mxls_409182}, {0x40A30C, mxls_40a30c}, {0x424A2F, mxls_424a2f},
            {0x409612, mxls_409612}, {0x4082C7, mxls_4082c7}, {0x408BED, mxls_408bed}, {0x409661, mxls_409661},
            {0x40A21B, mxls_40a21b}, {0x40A326, mxls_40a326}, {0x41B62C, mxls_41b62c}, {0x41F526, mxls_41f526},
            {0x40F494, mxls_40f494}, {0x40849F, mxls_40849f}};
        for (const FuncEntry& e : reached) add_function(e.address, e.function);
        guest_fill(LandscapeMap, 128, 960 * 400);
        wr16(obstacle_mask, 0xFFFF);
        wr32(RandomGenerator_seed, 0x1234);
        wr32(view_scale, 0x10000);
        wr32(shot_strength, 16);
        sample_channels::install(anim::kBanks);
        for (u32 t = 0; t < 4; t++)
            for (u32 s = 0; s < 22; s++) wr32(TeamInventory + 88 * t + 4 * s, (u32)-1);
    }

    // ---- samples ----
    static void clear_samples() { sample_channels::clear(); }
    static std::vector<anim::Played> samples() {
        std::vector<anim::Played> v;
        for (const sample_channels::Started& s : sample_channels::started()) v.push_back({s.sample, s.volume, s.bank});
        return v;
    }
    static std::vector<u32> sample_ids() { return sample_channels::ids(); }

    // ---- units ----
    static u32 unit(u32 u) { return mxls::UnitRecord + mxls::UnitRecord_size * u; }
    static i32 get(u32 u, u32 offset) { return (i32)rd32(unit(u) + offset); }
    static void put(u32 u, u32 offset, i32 v) { wr32(unit(u) + offset, (u32)v); }
    // Unit u in play at pixel (x, y), drawn there, facing right.
    static void place(u32 u, i32 x, i32 y, i32 facing = 1) {
        put(u, mxls::UnitRecord_pos_x, x * 512);
        put(u, mxls::UnitRecord_pos_y, y * 512);
        put(u, mxls::UnitRecord_draw_x, x * 512);
        put(u, mxls::UnitRecord_draw_y, y * 512);
        put(u, mxls::UnitRecord_facing, facing);
        put(u, mxls::UnitRecord_energy, 100);
    }
    static void current(u32 u) {
        wr32(mxls::current_unit, u);
        wr32(mxls::current_team, u / 4);
    }

    // ---- the animation table ----
    static void anim_record(u32 n, i32 first, i32 end, i32 step = 16, i32 dx = 0, i32 dy = 0, i32 action = 1000) {
        const u32 r = mxls::WeaponAnimTable + mxls::WeaponAnimTable_size * n;
        const i32 fields[6] = {first, end, step, dx, dy, action};
        for (u32 i = 0; i < 6; i++) wr32(r + 4 * i, (u32)fields[i]);
    }
    static i32 anim_field(u32 n, u32 offset) {
        return (i32)rd32(mxls::WeaponAnimTable + mxls::WeaponAnimTable_size * n + offset);
    }

    // ---- the landscape ----
    static void solid(i32 x, i32 y) { wr8(mxls::LandscapeMap + (u32)(y * 960 + x), 1); }
    static void solid_box(i32 x0, i32 y0, i32 x1, i32 y1) {
        for (i32 y = y0; y <= y1; y++)
            for (i32 x = x0; x <= x1; x++) solid(x, y);
    }
    static bool empty(i32 x, i32 y) { return rd8(mxls::LandscapeMap + (u32)(y * 960 + x)) == 128; }
    // Fills a 16 x h cell of the sheet at `cell` with a shape: every pixel
    // solid (colour 1).
    static void shape(u32 cell, u32 h) {
        for (u32 r = 0; r < h; r++) guest_fill(cell + r * 320, 1, 16);
    }

    // ---- explosions ----
    struct Blast {
        i32 x, y, size, damage, drop;
        bool operator==(const Blast&) const = default;
    };
    static std::vector<Blast> blasts() {
        std::vector<Blast> v;
        for (u32 i = 0; i < 8; i++) {
            const u32 s = mxls::ExplosionSlot + mxls::ExplosionSlot_size * i;
            if (rd32(s) == 0) continue;
            v.push_back({(i32)rd32(s), (i32)rd32(s + 4), (i32)rd32(s + 0xC), (i32)rd32(s + 0x10), (i32)rd32(s + 0x14)});
        }
        return v;
    }

    // The step of the logic tick that this area belongs to: the settle
    // countdown, then the animation pass.
    void animate() {
        using namespace mxls;
        if (rd32(settle_ticks) != 0) wr32(settle_ticks, rd32(settle_ticks) - 1);
        call_keeping_all_but_eax(mxls_40fd16);
    }
    void animate(u32 n) {
        for (u32 i = 0; i < n; i++) animate();
    }
};
