// Scenery stamps on flat ground and the bridge across the first gap.
#include "landscape_fixture.h"

using namespace landscape_test;

// Checks the scenery sweep and the bridge builder by filling parts of the scene sheet with plain
// values and looking for them on the map. Ground pixels and the surface table are set separately:
// heights decide where something is put, and ground pixels already there are kept. The scenery
// cases also count generator draws, which tells how far the sweep got at a column: one draw
// without land, two for a refused image, three for a stamped one. The bridge cases vary the
// heights around a gap and check whether and where pieces appear.
class SceneryTest : public LandscapeTest {
protected:
    void SetUp() override {
        LandscapeTest::SetUp();
        // Record 0: an 8 x 6 image at sheet (0, 0) of 50s, its right column 51.
        for (u32 y = 0; y < 6; y++)
            for (u32 x = 0; x < 8; x++) wr8(SceneSheet + y * 320 + x, x == 7 ? 51 : 50);
        set_record(0, 0, 0, 8, 6);
    }
    // A record is four 32-bit words: the image's position on the sheet, then its width and height.
    static void set_record(u32 i, i32 sx, i32 sy, i32 w, i32 h) {
        const u32 r = SceneryTable + 16 * i;
        wr32(r, (u32)sx);
        wr32(r + 4, (u32)sy);
        wr32(r + 8, (u32)w);
        wr32(r + 12, (u32)h);
    }
    // One sweep: spacing, chance 0, one image, record 0; returns the draws made.
    int sweep(u32 spacing = 12) {
        // Starting from a known state lets the draws be counted afterwards by stepping a model
        // until its seed matches.
        wr32(RandomGenerator_seed, 0x1B33);
        wr32(RandomGenerator_addend, 0);
        R.EAX = spacing;
        R.EDX = 0;
        R.EBX = 0;
        R.ECX = 0;
        R.ESI = 0x51;
        R.EDI = 0xD1;
        R.EBP = 0xB9;
        run(mxls_418258);
        EXPECT_EQ(R.ESI, 0x51u);
        EXPECT_EQ(R.EDI, 0xD1u);
        EXPECT_EQ(R.EBP, 0xB9u);
        Lcg g(0x1B33);
        for (int n = 0; n < 100000; n++) {
            if (g.seed == rd32(RandomGenerator_seed)) return n;
            // The range given here does not matter, as a draw steps the seed once whatever the
            // range. If the seeds never meet, the loop's limit leads to -1.
            g.draw(0, 0);
        }
        return -1;
    }
};

TEST_F(SceneryTest, FlatGroundGetsAnImageEveryTwoSpacings) {
    ground(0, 959, 200);
    set_surfaces(0, 959, 200);
    const int draws = sweep(20);
    // Columns 0, 24, 48, ...: the next column tried after x is the first
    // multiple of 12 above x + 20.  Each costs three draws.
    int stamps = 0;
    for (u32 x = 0; x + 8 <= 959; x += 24) {
        // Six rows ending at 200 + 3 = 203 begin at 198, so two rows of the image rise above the
        // ground and the other four are hidden by it.
        EXPECT_TRUE(px(x, 198) == 50 || px(x, 198) == 51) << x;  // the bottom row is deepest + 3
        EXPECT_EQ(px(x, 197), 128);
        stamps++;
    }
    EXPECT_EQ(px(8, 198), 128);
    EXPECT_EQ(px(0, 200), 7) << "ground is not replaced";
    // Columns 0 to 936 in steps of 24 make 40 stamps, so 120 draws are expected.
    EXPECT_EQ(draws, 3 * stamps);
    for (u32 x = 0; x < 960; x++) EXPECT_EQ(surface(x), 200) << "the surface table is not updated";
}

TEST_F(SceneryTest, RefusedStampsCostTwoDrawsAndStillSkipTheSpacing) {
    struct Case {
        const char* what;
        i32 left, right;  // surface (and ground) under columns 0..3 and 4..7
        bool hollow;      // row deepest + 2 empty at column 0
        i32 height;
        bool stamped;
    };
    // The image's top row is deepest + 3 - height + 1. On ground at 200 a height of 171 puts it at
    // row 33, which passes, and 172 puts it at row 32, which is refused.
    const Case cases[] = {
        {"flat", 200, 200, false, 6, true},
        {"uneven by 31", 200, 231, false, 6, true},
        {"uneven by 32", 200, 232, false, 6, false},
        {"over hollow ground", 200, 200, true, 6, false},
        {"deepest 333", 333, 333, false, 6, true},
        {"too deep", 334, 334, false, 6, false},
        {"too tall", 200, 200, false, 172, false},
        {"lowest allowed image top", 200, 200, false, 171, true},
    };
    for (const Case& c : cases) {
        clear_map();
        set_surfaces(0, 959, 0);
        set_surfaces(0, 3, c.left);
        set_surfaces(4, 7, c.right);
        ground(0, 3, (u32)c.left);
        ground(4, 7, (u32)c.right);
        if (c.hollow) set_px(0, (u32)std::max(c.left, c.right) + 2, 128);
        set_record(0, 0, 0, 8, c.height);
        // Land only under column 0: then 12 + 1 skipped, columns 24 .. 948
        // cost one draw each.
        const int draws = sweep(12);
        // Columns 24 to 948 in steps of 12 are 78 columns. Column 0 adds two draws, or three when
        // the image is stamped.
        EXPECT_EQ(draws, 2 + (c.stamped ? 1 : 0) + 78) << c.what;
        bool drawn = false;
        for (u32 x = 0; x < 8; x++)
            for (u32 y = 0; y < 400; y++) drawn |= px(x, y) == 50 || px(x, y) == 51;
        EXPECT_EQ(drawn, c.stamped) << c.what;
    }
}

TEST_F(SceneryTest, ImagesPastColumn958AreNeverStamped) {
    set_surfaces(0, 959, 0);
    set_surfaces(948, 959, 200);
    ground(948, 959, 200);
    // Twelve columns from 948 would end at 959 and are refused; the eleven tried further down end
    // at 958 and pass.
    set_record(0, 0, 0, 12, 6);
    EXPECT_EQ(sweep(12), 79 + 2);  // 0 .. 936 one draw each, then 948 refused
    for (u32 y = 0; y < 200; y++) EXPECT_EQ(px(950, y), 128);
    set_record(0, 0, 0, 11, 6);
    EXPECT_EQ(sweep(12), 79 + 3);
    EXPECT_EQ(px(950, 198), 50);
}

class BridgeTest : public LandscapeTest {
protected:
    void SetUp() override {
        LandscapeTest::SetUp();
        for (u32 y = 175; y < 200; y++)
            for (u32 x = 0; x < 32; x++) {
                // The values 61, 62 and 63 tell which part of the sheet a map pixel came from. The
                // outer two parts are 25 rows high, the middle one 9.
                wr8(SceneSheet + y * 320 + 224 + x, 61);
                if (y < 184) wr8(SceneSheet + y * 320 + 256 + x, 62);
                wr8(SceneSheet + y * 320 + 288 + x, 63);
            }
        set_surfaces(0, 959, 0);
    }
    void bridge() {
        R.EBX = 0xB1;
        R.ECX = 0xC1;
        R.EDX = 0xD1;
        run(mxls_418a7b);
        EXPECT_EQ(R.EBX, 0xB1u);
        EXPECT_EQ(R.ECX, 0xC1u);
        EXPECT_EQ(R.EDX, 0xD1u);
    }
    bool built() const {
        auto b = map_bytes();
        // An empty map holds 960 x 400 = 384000 pixels of 128, so this answer is meaningful only
        // when no ground was drawn beforehand.
        return std::count(b.begin(), b.end(), 128) != 384000;
    }
};

TEST_F(BridgeTest, WorkedExample) {
    // Land ends at column 300. Six pieces of 32 columns cover 268 to 459: two of 61, two of 62,
    // two of 63. The first and the last have their top at row 188, the four between them 16 rows
    // higher at 172.
    set_surfaces(48, 300, 200);
    set_surfaces(450, 959, 205);
    bridge();
    EXPECT_EQ(px(268, 188), 61);
    EXPECT_EQ(px(267, 188), 128);
    EXPECT_EQ(px(268, 187), 128);
    EXPECT_EQ(px(300, 172), 61);
    EXPECT_EQ(px(332, 172), 62);
    EXPECT_EQ(px(364, 180), 62);
    EXPECT_EQ(px(364, 181), 128) << "the deck is 9 rows";
    EXPECT_EQ(px(396, 172), 63);
    EXPECT_EQ(px(428, 188), 63);
    EXPECT_EQ(px(459, 212), 63);
    EXPECT_EQ(px(460, 212), 128);
    EXPECT_EQ(surface(291), 200);
    // The raised height begins at column 292, eight columns before the first raised piece, and
    // ends at 427 with the last raised one.
    for (u32 x = 292; x <= 427; x++) EXPECT_EQ(surface(x), 172) << x;
    EXPECT_EQ(surface(428), 0) << "the columns under the last piece keep theirs";
}

TEST_F(BridgeTest, NoBridgeCases) {
    struct Case {
        const char* what;
        void (*setup)();
        bool built;
    };
    // The edge is at column 300 in the cases that have a gap. Land at 427, 127 columns on,
    // prevents the bridge, and at 428 it does not. Further on, columns at a wrong height are
    // passed over up to a limit: 430 to 557 are 128 columns and still allowed, 430 to 558 are 129
    // and too many.
    const Case cases[] = {
        {"no starting column", [] { set_surfaces(48, 959, 335); }, false},
        {"land up to the right border", [] { set_surfaces(48, 959, 200); }, false},
        {"land 127 columns behind the edge",
         [] {
             set_surfaces(48, 300, 200);
             set_surface(427, 300);
             set_surfaces(450, 959, 200);
         },
         false},
        {"land 128 columns behind the edge at a wrong height",
         [] {
             set_surfaces(48, 300, 200);
             set_surface(428, 300);
             set_surfaces(450, 959, 200);
         },
         true},
        {"128 columns at a wrong height",
         [] {
             set_surfaces(48, 300, 200);
             set_surfaces(430, 557, 209);
             set_surfaces(558, 959, 192);
         },
         true},
        {"129 columns at a wrong height",
         [] {
             set_surfaces(48, 300, 200);
             set_surfaces(430, 558, 209);
             set_surfaces(559, 959, 192);
         },
         false},
    };
    for (const Case& c : cases) {
        // A finished bridge leaves pixels on the map and heights in the surface table, so both are
        // reset or the next case would start from them.
        clear_map();
        set_surfaces(0, 959, 0);
        c.setup();
        bridge();
        EXPECT_EQ(built(), c.built) << c.what;
    }
}

TEST_F(BridgeTest, PiecesNeverReplaceGround) {
    set_surfaces(48, 300, 200);
    set_surfaces(450, 959, 205);
    ground(0, 959, 185);  // the lower halves of the end pieces lie in ground
    bridge();
    // The first piece starts at row 188, already below the ground's top at 185, so it does not
    // show here.
    EXPECT_EQ(px(268, 188), 7);
    EXPECT_EQ(px(300, 172), 61);
    // Of this piece, rows 172 to 184 lie above the ground and can be drawn; from 185 down the
    // ground stays.
    EXPECT_EQ(px(300, 185), 7);
}
