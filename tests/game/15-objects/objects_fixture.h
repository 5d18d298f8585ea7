// Fixture of the game-object tests: a guest test with an empty landscape and
// occupancy mask, the sample player fed from four small banks (so that the
// sounds an object makes can be read back from the channels), and stand-ins,
// by their documented contracts, for the neighbours that go through the
// address table: the explosion start, the bounce, the unit box test, the
// splash and the map cut.  The stand-ins record what they were called with;
// the explosions the real explosion start began are read from its slots.
#pragma once

#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "game/addresses.h"
#include "mxls_funcs.h"
#include "tests/guest_fixture.h"

namespace objects_test {

using namespace mxls;

constexpr u32 kExplosion = 0x41B335, kBounce = 0x41C038, kUnitBox = 0x41D987, kSplash = 0x419E61,
              kMapCut = 0x41F526;

// Sample banks: sample s of team t starts 16 x s bytes into the data of bank t.
constexpr u32 kBanks = 0x2000000, kBankStride = 0x10000;

struct Explosion {
    i32 x, y;
    u32 size, first, second;
    bool operator==(const Explosion&) const = default;
};
struct Splash {
    i32 x;
    u32 volume;
    bool operator==(const Splash&) const = default;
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
struct Cut {
    i32 x, y;
    bool operator==(const Cut&) const = default;
};

// What the stand-ins saw, and how a test steers them.
struct Seen {
    static inline std::vector<Explosion> explosions;
    static inline std::vector<Splash> splashes;
    static inline std::vector<Cut> cuts;
    static inline int bounces = 0;
    // When set, the bounce stores these velocities instead of its own rule.
    static inline std::optional<std::pair<i32, i32>> bounce_result;
    static void reset() {
        explosions.clear();
        splashes.clear();
        cuts.clear();
        bounces = 0;
        bounce_result.reset();
    }
};

inline bool blocked(i32 x, i32 y) {
    if (x < 0 || x > 959 || y < 0 || y > 399) return false;
    if (rd8(LandscapeMap + 960 * (u32)y + (u32)x) != 128) return true;
    return (rd16(UnitOccupancyMask + 960 * (u32)(y / 2) + 2 * (u32)(x / 2)) & rd16(obstacle_mask)) != 0;
}

// mxls_41b335: records the explosion; pops its stack argument.
inline void explosion() {
    Seen::explosions.push_back({(i32)R.EAX, (i32)R.EDX, R.EBX, R.ECX, stack_arg(0)});
    R.EAX = R.EBX = R.ECX = R.EDX = 0x5A5A5A5A;
    RETN(4);
}

// mxls_41c038 by its contract: floor or ceiling, walls, one corner, else a
// general damping; then the rolling friction.
inline void bounce() {
    Seen::bounces++;
    const i32 x = (i32)R.EAX, y = (i32)R.EDX;
    const u32 pvx = R.EBX, pvy = R.ECX;
    const bool damp = stack_arg(0) != 0;
    i32 vx = (i32)rd32(pvx), vy = (i32)rd32(pvy);
    if (Seen::bounce_result) {
        vx = Seen::bounce_result->first;
        vy = Seen::bounce_result->second;
    } else {
        bool contact = false;
        if (y >= 5 && blocked(x, y - 4) && vy < 0) {
            vy = vy * -30 / 100;
            contact = true;
            if (damp) vy /= 3;
        } else if (y >= 0 && blocked(x, y + 1) && vy >= 1) {
            vy = vy * -60 / 100;
            if (vy >= -383 && vy <= -1) vy = 0;
            contact = true;
            if (damp) vy /= 3;
        }
        if (y >= 4) {
            bool right = true;
            if (blocked(x - 1, y - 3) || blocked(x - 2, y - 3)) {
                if (vx < 0) {
                    vx = vx * -60 / 100;
                    contact = true;
                    right = false;
                }
            } else if (blocked(x - 3, y - 3) && vx < 0) {
                vx = vx * -60 / 100;
                contact = true;
                right = false;
            }
            if (right) {
                if (blocked(x + 1, y - 3) || blocked(x + 2, y - 3)) {
                    if (vx > 0) {
                        vx = vx * -60 / 100;
                        contact = true;
                    }
                } else if (blocked(x + 3, y - 3) && vx > 0) {
                    vx = vx * -60 / 100;
                    contact = true;
                }
            }
        }
        if (!contact) {
            bool corner = false;
            if (vx < 0 && vy > 0 && y >= 0) corner = blocked(x - 3, y + 1);
            if (!corner && vx > 0 && vy > 0 && y >= 0) corner = blocked(x + 3, y + 1);
            if (!corner && vx < 0 && vy < 0 && y >= 5) corner = blocked(x - 3, y - 4);
            if (!corner && vx > 0 && vy < 0 && y >= 5) corner = blocked(x + 3, y - 4);
            if (corner) {
                vx = vx * -60 / 100;
                vy = vy * -60 / 100;
                if (damp) {
                    vx /= 3;
                    vy /= 3;
                }
            } else {
                vx = vx * -60 / 100;
                vy = vy * -40 / 100;
            }
        }
        if (vy == 0) vx = vx * 230 / 256;
        if (std::abs(vx) <= 101) vx = 0;
    }
    wr32(pvx, (u32)vx);
    wr32(pvy, (u32)vy);
    R.EAX = R.EBX = R.ECX = R.EDX = 0x5A5A5A5A;
    RETN(4);
}

inline bool in_box(i32 ux, i32 uy, i32 x, i32 y, i32 w, i32 h) {
    const i32 dx = ux - x + w / 2 + 4096, dy = uy - y + h / 2 + 512;
    return dx > 0 && dx < w + 8192 && dy > 0 && dy < h + 5120;
}

// mxls_41d987 by its contract.
inline void unit_box() {
    const i32 x = (i32)R.EAX, y = (i32)R.EDX, w = (i32)R.EBX, h = (i32)R.ECX;
    u32 result = 0;
    for (u32 u = 0; u < 16; u++) {
        const u32 rec = UnitRecord + 172 * u;
        const i32 ux = (i32)rd32(rec + UnitRecord_pos_x), uy = (i32)rd32(rec + UnitRecord_pos_y);
        if (ux == 0 || !in_box(ux, uy, x, y, w, h)) continue;
        wr32(found_unit, u);
        if (rd32(box_current_unit_only) != 0 && u != rd32(current_unit)) continue;
        result = 2;
        break;
    }
    R.EAX = result;
    R.EBX = R.ECX = R.EDX = 0x5A5A5A5A;
    RET();
}

inline void splash() {
    Seen::splashes.push_back({(i32)R.EAX, R.EDX});
    R.EAX = R.EDX = 0x5A5A5A5A;
    RET();
}

// mxls_41f526 by its contract (top not clipped); records the corner.
inline void map_cut() {
    const u32 mask = R.EAX, map = R.EDX;
    i32 x = (i32)R.EBX;
    const i32 y = (i32)R.ECX;
    i32 w = (i32)stack_arg(0);
    i32 h = (i32)stack_arg(1);
    const u32 mask_stride = stack_arg(2), map_stride = stack_arg(3);
    Seen::cuts.push_back({x, y});
    if (!(x > 960 || x + w < 0 || y > 400 || y + h < 0)) {
        if (x + w > 960) w = 960 - x;
        if (y + h > 400) h = 400 - y;
        i32 skip = 0;
        if (x < 0) {
            skip = -x;
            w += x;
            x = 0;
        }
        for (i32 r = 0; r < h && w > 0; r++)
            for (i32 c = 0; c < w; c++)
                if (rd8(mask + mask_stride * (u32)r + (u32)(c + skip)) != 128)
                    wr8(map + map_stride * (u32)(y + r) + (u32)(x + c), 128);
    }
    R.EAX = R.EBX = R.ECX = R.EDX = 0x5A5A5A5A;
    RETN(16);
}

class ObjectsTest : public GuestTest {
protected:
    void SetUp() override {
        GuestTest::SetUp();
        rt_poll_budget = 1 << 30;
        Seen::reset();
        set_table({{kExplosion, explosion},
                   {kBounce, bounce},
                   {kUnitBox, unit_box},
                   {kSplash, splash},
                   {kMapCut, map_cut}});
        guest_fill(LandscapeMap, 128, 960 * 400);
        wr16(obstacle_mask, 0xFFFF);
        wr32(view_scale, 0x10000);
        // A Sound Blaster with four banks.
        wr32(sb_present, 1);
        wr32(effects_volume, 10);
        wr32(bank_sample_rate, 11025);
        for (u32 t = 0; t < 4; t++) {
            const u32 bank = kBanks + kBankStride * t;
            wr32(bank_buffer + 4 * t, bank);
            for (u32 s = 0; s < 256; s++) {
                wr32(bank + SampleBank_start + 4 * s, 16 * s);
                wr32(bank + SampleBank_end + 4 * s, 16 * s + 8);
            }
        }
        clear_sounds();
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
    static std::vector<Sound> splash_sounds() {
        std::vector<Sound> v;
        for (const Sound& h : sounds())
            if (h.sample == 14) v.push_back(h);
        return v;
    }
    u32 pan_at(i32 x) {
        R.EAX = (u32)x;
        call_guest(mxls_4083b9);
        return R.EAX;
    }
    static void clear_sounds() {
        wr32(next_channel, 7);
        for (u32 c = 0; c < 8; c++) wr32(position + 4 * c, 0);
    }
    // The sounds played since the last clear, in order (at most eight).
    static std::vector<Sound> sounds() {
        std::vector<Sound> v;
        for (u32 c = 0; c < 8; c++) {
            const u32 at = rd32(position + 4 * c);
            if (at == 0) break;
            const u32 offset = at - kBanks;
            const u32 team = offset / kBankStride;
            const u32 sample = (offset % kBankStride - SampleBank_data) / 16;
            v.push_back({sample, rd32(volume + 4 * c), rd32(pan + 4 * c), team});
        }
        return v;
    }
};

}  // namespace objects_test
