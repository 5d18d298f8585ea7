// The steered shell's velocity step, against a model that keeps every
// stored value as a float and computes in doubles between the stores.
#include <cmath>

#include "projectiles_fixture.h"

namespace shells {
namespace {

struct SteerConstants {
    float s_in, near, floor, v_min, v_max, s_out;
    u32 mask;
};

constexpr SteerConstants kConstants = {1.0f / 512, 300.0f, 20.0f, -8.0f, 8.0f, 512.0f, 0x7FFFFFFF};

u32 bits(float f) {
    u32 b;
    std::memcpy(&b, &f, 4);
    return b;
}

// The step's velocity for a shell at pixel (x, y) steering toward (tx, ty).
struct Velocity {
    i32 vx, vy;
    bool operator==(const Velocity&) const = default;
};
Velocity model(const SteerConstants& k, i32 vx, i32 vy, i32 x, i32 y, i32 tx, i32 ty) {
    const float vx_f = (float)((double)vx * k.s_in), vy_f = (float)((double)vy * k.s_in);
    const float dx_f = (float)(tx - x), dy_f = (float)(ty - y);
    const double d2 = (double)dx_f * dx_f + (double)dy_f * dy_f;
    R.EAX = (u32)(i32)std::trunc(d2);
    call(0, mxls_4254cc);  // the game's own integer square root
    const u32 dist = R.EAX;
    const float dist_f = (float)(i32)dist;
    if ((bits(dist_f) & k.mask) == 0) return {vx, vy};
    const double diff = (double)k.near - dist_f;
    float w = (float)diff;
    if (diff < k.floor || std::isnan(diff)) w = 256.0f;
    if (w > k.near) w = 1024.0f;
    const float f = (float)(w / ((double)dist_f * k.near));
    const float nvx = (float)((double)dx_f * f + vx_f), nvy = (float)((double)dy_f * f + vy_f);
    float fx = nvx, fy;
    if (!(nvx >= k.v_min)) fx = -8.0f;
    else if (nvx > k.v_max) fx = 8.0f;
    if (fx != nvx && !std::isnan(nvx)) {
        fy = (float)((double)fx * nvy / nvx);
    } else {
        fy = nvy;
        if (!(nvy >= k.v_min)) fy = -8.0f;
        else if (nvy > k.v_max) fy = 8.0f;
        if (fy != nvy && !std::isnan(nvy)) fx = (float)((double)fy * nvx / nvy);
    }
    return {(i32)std::trunc((double)fx * k.s_out), (i32)std::trunc((double)fy * k.s_out)};
}

class Steering : public ProjectilesTest {
protected:
    void SetUp() override {
        ProjectilesTest::SetUp();
        place(kConstants);
        wr32(gravity, 24);
    }
    static void place(const SteerConstants& k) {
        wrf32(steer_speed_in, k.s_in);
        wrf32(steer_near, k.near);
        wrf32(steer_floor, k.floor);
        wrf32(steer_v_min, k.v_min);
        wrf32(steer_v_max, k.v_max);
        wrf32(steer_speed_out, k.s_out);
        wr32(steer_distance_mask, k.mask);
    }
    // One step of record 5 at pixel (x, y) with the velocity; target (tx, ty).
    Velocity step(i32 x, i32 y, i32 vx, i32 vy, i32 tx, i32 ty, i32 ticks = 100) {
        set_shell(5, ProjectileRecord_pos_x, x * 512 + 100);
        set_shell(5, ProjectileRecord_pos_y, y * 512 + 100);
        set_shell(5, ProjectileRecord_vel_x, vx);
        set_shell(5, ProjectileRecord_vel_y, vy);
        wr32(marked_x, (u32)tx);
        wr32(chosen_target_y, (u32)ty);
        wr32(steer_ticks, (u32)ticks);
        const u32 top = R.TOP;
        const u16 fcw = R.FCW;
        R.EAX = 5;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.EDX = 0xD0D0D0D0;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        const u32 esp = R.ESP;
        call_guest(mxls_41dc2b);
        EXPECT_EQ(R.ESP, esp);
        EXPECT_EQ(R.EAX, 45u);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
        EXPECT_EQ(R.TOP, top);
        EXPECT_EQ(R.FCW, fcw);
        EXPECT_EQ(rd32(steer_ticks), (u32)ticks + 1);
        return {shell_field(5, ProjectileRecord_vel_x), shell_field(5, ProjectileRecord_vel_y)};
    }
};

TEST_F(Steering, StepsEqualTheFloatModel) {
    struct Case {
        i32 x, y, vx, vy, tx, ty;
    };
    const Case cases[] = {
        {100, 100, 1000, -2000, 400, 120},  // far: weight 256 (below the floor)
        {100, 100, 0, 0, 110, 95},          // near: weight near - dist
        {300, 200, -3000, 500, 290, 230},
        {300, 200, 6000, 0, 50, 200},       // x beyond v_max: y follows the ratio
        {300, 200, 100, -7000, 305, 20},    // y beyond v_min
        {500, 50, 4000, 4000, 520, 60},
        {500, 50, -123, 77, 499, 50},       // one pixel away
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " " << c.vx << "," << c.vy);
        EXPECT_EQ(step(c.x, c.y, c.vx, c.vy, c.tx, c.ty), model(kConstants, c.vx, c.vy, c.x, c.y, c.tx, c.ty));
    }
    // A weight above near (near below the floor: every weight is 256) is 1024.
    SteerConstants k = kConstants;
    k.near = 10.0f;
    place(k);
    const Velocity v = step(100, 100, 0, 0, 103, 104);
    EXPECT_EQ(v, model(k, 0, 0, 100, 100, 103, 104));
    EXPECT_NE(v, model(kConstants, 0, 0, 100, 100, 103, 104));
}

TEST_F(Steering, OnTheTargetNothingChangesButTheImage) {
    set_shell(5, ProjectileRecord_sprite, 0);
    EXPECT_EQ(step(200, 150, -700, 300, 200, 150), (Velocity{-700, 300}));  // no gravity either
    // q = 600 / 700 = 0 for a leftward shell: direction 0.
    EXPECT_EQ((u32)shell_field(5, ProjectileRecord_sprite), kShellSheet);
}

TEST_F(Steering, ProductsAreTruncatedTowardZero) {
    // A clamped x velocity of 8.0 times s_out; y follows 0.
    struct Case {
        float s_out;
        i32 vx;
    };
    for (Case c : {Case{-0.09375f, 0}, Case{0.3625f, 2}}) {  // -0.75 and 2.9
        SCOPED_TRACE(c.s_out);
        SteerConstants k = kConstants;
        k.s_out = c.s_out;
        place(k);
        EXPECT_EQ(step(100, 100, 20 * 512, 0, 400, 100), (Velocity{c.vx, 0}));
    }
}

TEST_F(Steering, SteersOnlyForTheCounterValues25To248) {
    struct Case {
        i32 ticks;
        bool steers;
    };
    for (Case c : {Case{1, false}, Case{24, false}, Case{25, true}, Case{248, true}, Case{249, false},
                   Case{-5, false}}) {
        SCOPED_TRACE(c.ticks);
        const Velocity v = step(100, 100, 1000, -2000, 400, 120, c.ticks);
        if (c.steers)
            EXPECT_EQ(v, model(kConstants, 1000, -2000, 100, 100, 400, 120));
        else
            EXPECT_EQ(v, (Velocity{1000, -2000 + 24}));
    }
}

TEST_F(Steering, MaskOnTheDistanceComesFromTheCode) {
    SteerConstants k = kConstants;
    k.mask = 0;  // nothing passes: the step is skipped
    place(k);
    EXPECT_EQ(step(100, 100, 1000, -2000, 400, 120), (Velocity{1000, -2000}));
}

}  // namespace
}  // namespace shells
