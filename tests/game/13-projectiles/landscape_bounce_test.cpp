// The rebound off the landscape and the units.
#include "projectiles_fixture.h"

namespace shells {
namespace {

constexpr u32 kVx = 0x200000, kVy = 0x200004;

class Bounce : public ProjectilesTest {
protected:
    struct Result {
        i32 vx, vy;
        bool operator==(const Result&) const = default;
    };
    Result bounce(i32 x, i32 y, i32 vx, i32 vy, u32 damping = 0) {
        wr32(kVx, (u32)vx);
        wr32(kVy, (u32)vy);
        push32(damping);
        R.EAX = (u32)x;
        R.EDX = (u32)y;
        R.EBX = kVx;
        R.ECX = kVy;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        const u32 esp = R.ESP;
        call_guest(mxls_41c038);
        EXPECT_EQ(R.ESP, esp + 4);  // the flag removed
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
        EXPECT_EQ(R.EAX, kVy);
        EXPECT_EQ(R.ECX, rd32(kVx));
        EXPECT_EQ(R.EBX, rd32(kVy));
        return {(i32)rd32(kVx), (i32)rd32(kVy)};
    }
};

TEST_F(Bounce, FloorCeilingFrictionAndRest) {
    constexpr i32 X = 100, Y = 200;
    solid(X, Y + 1);  // floor
    struct Case {
        i32 vx, vy;
        u32 damping;
        Result out;
        u32 sign;
    };
    const Case floor_cases[] = {
        {300, 1000, 0, {300, -600}, 0},      // no friction while vy is not 0
        {300, 1000, 1, {300, -200}, 0},      // damped by 3 more
        {300, 640, 0, {300, -384}, 0},       // -384 is kept
        {300, 600, 0, {269, 0}, 0},          // -360 becomes 0, then friction
        {-300, 600, 0, {-269, 0}, 0xFFFFFFFF},
        {110, 600, 0, {0, 0}, 0},            // 98 after friction, then at rest
        {-110, 600, 0, {0, 0}, 0xFFFFFFFF},  // the sign of the value before the cut
    };
    for (const Case& c : floor_cases) {
        SCOPED_TRACE(testing::Message() << c.vx << " " << c.vy << " " << c.damping);
        EXPECT_EQ(bounce(X, Y, c.vx, c.vy, c.damping), c.out);
        EXPECT_EQ(R.EDX, c.sign);
    }
    wr8(LandscapeMap + (Y + 1) * 960 + X, 128);
    solid(X, Y - 4);  // ceiling
    EXPECT_EQ(bounce(X, Y, 300, -500), (Result{300, 150}));
    EXPECT_EQ(bounce(X, Y, 300, -500, 1), (Result{300, 50}));
}

TEST_F(Bounce, WallsCornersAndTheFallback) {
    constexpr i32 X = 100, Y = 200;
    // Floor and a left wall at once: both components in one call.
    solid(X, Y + 1);
    solid(X - 2, Y - 3);
    EXPECT_EQ(bounce(X, Y, -1000, 1000), (Result{600, -600}));
    guest_fill(LandscapeMap, 128, 960 * 400);

    // A right wall while moving left: the walls leave vx; the fallback
    // reverses it (and vy by 40 %).
    solid(X + 1, Y - 3);
    EXPECT_EQ(bounce(X, Y, -1000, 500), (Result{600, -200}));
    EXPECT_EQ(bounce(X, Y, 1000, 500), (Result{-600, 500}));  // the wall applies, no friction
    guest_fill(LandscapeMap, 128, 960 * 400);

    // Corners, each only for its own direction, damped with the flag.
    struct Case {
        i32 cx, cy, vx, vy;
    };
    for (Case c : {Case{-3, 1, -1000, 1000}, Case{3, 1, 1000, 1000}, Case{-3, -4, -1000, -1000},
                   Case{3, -4, 1000, -1000}}) {
        SCOPED_TRACE(testing::Message() << c.cx << "," << c.cy);
        solid(X + c.cx, Y + c.cy);
        EXPECT_EQ(bounce(X, Y, c.vx, c.vy), (Result{-c.vx * 6 / 10, -c.vy * 6 / 10}));
        EXPECT_EQ(bounce(X, Y, c.vx, c.vy, 1), (Result{-c.vx * 2 / 10, -c.vy * 2 / 10}));
        // The other diagonal direction finds no corner: the fallback.
        EXPECT_EQ(bounce(X, Y, -c.vx, c.vy), (Result{c.vx * 6 / 10, -c.vy * 4 / 10}));
        guest_fill(LandscapeMap, 128, 960 * 400);
    }
    EXPECT_EQ(bounce(X, Y, 0, 0), (Result{0, 0}));
}

TEST_F(Bounce, UnitsCountThroughTheObstacleMask) {
    constexpr i32 X = 100, Y = 200;
    wr16(UnitOccupancyMask + ((Y + 1) / 2) * 960 + (X / 2) * 2, 1u << 3);  // unit 3 under the contact
    EXPECT_EQ(bounce(X, Y, 300, 1000), (Result{300, -600}));
    wr16(obstacle_mask, 0);
    EXPECT_EQ(bounce(X, Y, 300, 1000), (Result{-180, -400}));  // no floor: the fallback
}

TEST_F(Bounce, ProbesOutsideTheMapCountAsEmpty) {
    // Fill the whole map: only probes that are not made stay empty.
    solid_rows(0, 399);
    // At x = 0 the left probes are not made: moving left there, only the
    // floor answers.
    EXPECT_EQ(bounce(0, 200, -1000, 1000), (Result{-1000, -600}));
    // At x = 959 the right ones.
    EXPECT_EQ(bounce(959, 200, 1000, 1000), (Result{1000, -600}));
    // On row 4 the ceiling probe (row 0) is not made.
    EXPECT_EQ(bounce(500, 4, 0, -1000), (Result{0, 400}));  // the fallback
    // On the map's last row the floor probe would lie below the map: the
    // bytes there are not landscape, so the contact finds no floor.
    guest_fill(LandscapeMap, 128, 960 * 400);
    EXPECT_NE(rd8(LandscapeMap + 400 * 960 + 500), 128);
    EXPECT_EQ(bounce(500, 399, 0, 1000), (Result{0, -400}));
}

}  // namespace
}  // namespace shells
