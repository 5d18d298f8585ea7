// The explosion start: the y range, the slot search, the size scaling and
// the samples and shake of each size class.
#include "game/14-explosions/explosions_fixture.h"

using namespace mxls;

namespace {

class ExplosionStartTest : public ExplosionsTest {
protected:
    // blast_dy is the one argument on the guest stack, and the callee removes it. ESP is noted
    // after the push, so a correct return stands 4 higher, where it was before.
    void start(i32 x, i32 y, i32 size, u32 damage = 50, u32 blast_dy = 0) {
        push32(blast_dy);
        R.EAX = (u32)x;
        R.EDX = (u32)y;
        R.EBX = (u32)size;
        R.ECX = damage;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        const u32 esp = R.ESP;
        call_guest(mxls_41b335);
        EXPECT_EQ(R.ESP, esp + 4);  // the stack argument is removed
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
    }
};

TEST_F(ExplosionStartTest, FillsTheFirstFreeSlot) {
    wr32(current_unit, 5);
    wr32(follow_mode, 1);
    // The position is the slot's first field and doubles as its busy mark. Leaving a gap at 2
    // before the busy slot 3 shows that the search takes the lowest free slot rather than the one
    // after the last.
    for (u32 k : {0u, 1u, 3u}) wr32(slot(k), 1);
    start(100 * 512, 50 * 512, 20, 33, 7);
    EXPECT_EQ(rd32(slot(2) + ExplosionSlot_pos_x), 100u * 512);
    EXPECT_EQ(rd32(slot(2) + ExplosionSlot_pos_y), 50u * 512);
    EXPECT_EQ(rd32(slot(2) + ExplosionSlot_frame), 0u);
    EXPECT_EQ(rd32(slot(2) + ExplosionSlot_blast_size), 20u);
    EXPECT_EQ(rd32(slot(2) + ExplosionSlot_damage), 33u);
    EXPECT_EQ(rd32(slot(2) + ExplosionSlot_blast_dy), 7u);
    EXPECT_EQ(rd32(slot(4)), 0u);
    EXPECT_EQ(rd32(follow_mode), 0u);
    EXPECT_EQ(rd32(shake_amplitude), 1024u);
    EXPECT_EQ(samples(), (std::vector<Sample>{{55, pan_of(100 * 512), 92}}));

    // x = 0 is stored as -1 and panned from there.
    mark_sound();
    start(0, 50 * 512, 10);
    // A stored 0 would read as a free slot, hence the -1.
    EXPECT_EQ(rd32(slot(4)), 0xFFFFFFFFu);
    EXPECT_EQ(samples(), (std::vector<Sample>{{55, pan_of(-1), 62}}));

    // All eight busy: nothing at all.
    for (u32 k = 0; k < 8; k++) wr32(slot(k), 1);
    wr32(shake_amplitude, 0);
    mark_sound();
    // Size 40 would shake at 2560 if it got a slot, so the 0 below is telling.
    start(10 * 512, 10 * 512, 40);
    EXPECT_EQ(rd32(shake_amplitude), 0u);
    EXPECT_TRUE(samples().empty());
}

TEST_F(ExplosionStartTest, RangeOnYAndTheDistantSample) {
    // A slot is taken for y from -16383 up to 195583, that is, between 32 pixels above the map's
    // top and row 382, both limits excluded. Outside that range the usual outcome is a shake of
    // 512 and a sample at volume 64. An x of exactly 491520 is the exception and brings no shake,
    // though 491521 does.
    struct Case {
        i32 x, y;
        bool slot_taken;
        u32 shake;
        bool distant;
    } cases[] = {
        {491520, 195583, true, 1024, false},  {491520, 195584, false, 0, false},
        {491521, 195584, false, 512, true},   {100, -16383, true, 1024, false},
        {100, -16384, false, 512, true},      {0, -20000, false, 512, true},
    };
    for (const Case& c : cases) {
        for (u32 k = 0; k < 8; k++) wr32(slot(k), 0);
        wr32(shake_amplitude, 0);
        mark_sound();
        start(c.x, c.y, 20);
        EXPECT_EQ(rd32(slot(0)) != 0, c.slot_taken) << c.x << "," << c.y;
        EXPECT_EQ(rd32(shake_amplitude), c.shake) << c.x << "," << c.y;
        if (c.distant) {
            EXPECT_EQ(samples(), (std::vector<Sample>{{55, pan_of(c.x), 64}})) << c.y;
        }
    }
}

TEST_F(ExplosionStartTest, SizeClassesWithAndWithoutBigExplosions) {
    // big_explosions stores size * 3 / 2, cut toward zero: 23 becomes 34 and -5 becomes -7.
    // Everything after that goes by the stored size. Up to 31 the shake is 1024, from 32 to 40 it
    // is 2560, above that 3584. The single sample's volume is 32 + 3 * stored size, so 34 gives
    // 134.
    struct Case {
        u32 big;
        i32 size, stored;
        u32 shake;
        u32 volume;  // 255: the two samples 160 px either side
    } cases[] = {
        {1, 23, 34, 2560, 134}, {1, 56, 84, 3584, 255}, {1, 60, 90, 3584, 255}, {1, 27, 40, 2560, 152},
        {1, 28, 42, 3584, 255}, {1, -5, -7, 1024, 11},  {0, 40, 40, 2560, 152}, {0, 41, 41, 3584, 255},
        {0, 31, 31, 1024, 125}, {0, 32, 32, 2560, 128},
    };
    const i32 x = 300 * 512;
    for (const Case& c : cases) {
        wr32(slot(0), 0);
        wr32(big_explosions, c.big);
        wr32(shake_amplitude, 0);
        mark_sound();
        start(x, 100 * 512, c.size);
        EXPECT_EQ((i32)rd32(slot(0) + ExplosionSlot_blast_size), c.stored) << c.size;
        EXPECT_EQ(rd32(shake_amplitude), c.shake) << c.size;
        // 81920 is 160 * 512, so the pair is panned from either side of the explosion.
        const std::vector<Sample> expected =
            c.volume == 255 ? std::vector<Sample>{{55, pan_of(x - 81920), 255}, {55, pan_of(x + 81920), 255}}
                            : std::vector<Sample>{{55, pan_of(x), c.volume}};
        EXPECT_EQ(samples(), expected) << c.size;
    }
}

}  // namespace
