// Start-up defaults, the team bonus flags and the save and restore of the
// game-state block.
#include "game/05-main/world_fixture.h"

namespace {

constexpr u8 kUntouched = 0xEE;

// Where the defaults store: the display and input globals, the world
// globals at the end of the game-state block, and the undo-logging flag.
constexpr u32 kDisplayGlobals = 0x6254B0, kDisplayBytes = 108;
constexpr u32 kWorldGlobals = 0x6288BE, kWorldBytes = 762;
constexpr u32 kUndoLogging = 0x45DD6F;

struct Store {
    u32 address;
    u32 value;
};
// The game's non-zero start values (32-bit words): the mouse position and
// centre, the turn and fuse times, the fire strength and the power and wind
// bars at rest, gravity, the wind limit, the teams' last-used unit slots,
// the zoom of 1.0 and the other world variables.
constexpr Store kStartValues[] = {
    {0x6254F0, 512},  {0x6254F4, 512},  {0x625504, 512}, {0x625508, 512}, {0x6288DC, 4950}, {0x6288E8, 150},
    {0x6288F4, 16},   {0x628904, 150},  {0x628908, 500}, {0x628920, 16},  {0x628924, 16},   {0x628930, 16},
    {0x628934, 16},   {0x62893C, 1299}, {0x628940, 1},   {0x6289A0, 150}, {0x6289B0, 4},    {0x6289B4, 64},
    {0x6289BC, 61},   {0x6289C0, 230},  {0x6289C4, 16},  {0x628A4C, 3},   {0x628A50, 3},    {0x628A54, 3},
    {0x628A58, 3},    {0x628A6C, 1},    {0x628B10, 0xFFFFFFFF}, {0x628B44, 16}, {0x628B88, 0x10000},
};
// The globals the game starts at 0, as runs of words (first address and
// word count): undo logging off, scene kind, draw list and mouse buttons,
// display mode 13h, current unit and team, the random seed, aim, wind, line
// and marker states, screen shake, the view and camera, the tick and round
// counters.
constexpr Store kZeroRuns[] = {
    {0x45DD6F, 1},  {0x6254CC, 2},  {0x6254D8, 3},  {0x6254E8, 1},  {0x625500, 1},  {0x625510, 2},
    {0x6288C2, 3},  {0x6288D0, 3},  {0x6288E0, 2},  {0x6288EC, 2},  {0x6288F8, 3},  {0x62890C, 5},
    {0x628928, 2},  {0x628938, 1},  {0x628944, 23}, {0x6289A4, 3},  {0x6289B8, 1},  {0x6289C8, 33},
    {0x628A5C, 4},  {0x628A70, 40}, {0x628B14, 12}, {0x628B48, 1},  {0x628B5C, 11}, {0x628B8C, 11},
};

}  // namespace

class GameState : public WorldTest {
protected:
    void fill_block(u32 address, u32 n, u32 seed) {
        for (u32 i = 0; i < n; i++) wr8(address + i, (u8)(i * 7 + seed + i / 251));
    }
};

TEST_F(GameState, DefaultsStoreTheStartValuesAndNothingElse) {
    guest_fill(kDisplayGlobals, kUntouched, kDisplayBytes);
    guest_fill(kWorldGlobals, kUntouched, kWorldBytes);
    guest_fill(kUndoLogging - 4, kUntouched, 12);
    guest_fill(mxls::TeamBonusFlags, kUntouched, 48);
    R.EBX = 0x11, R.ECX = 0x22, R.EDX = 0x33, R.ESI = 0x44, R.EDI = 0x55, R.EBP = 0x66, R.EAX = 0x77;

    call_guest(mxls_400477);

    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(R.EBX, 0x11u);
    EXPECT_EQ(R.ECX, 0x22u);
    EXPECT_EQ(R.EDX, 0x33u);
    EXPECT_EQ(R.ESI, 0x44u);
    EXPECT_EQ(R.EDI, 0x55u);
    EXPECT_EQ(R.EBP, 0x66u);
    EXPECT_EQ(R.ESP, kStackTop);

    // The values the rest of the game starts from.
    EXPECT_EQ(rd32(mxls::turn_time_left), 4950u);
    EXPECT_EQ(rd32(mxls::turn_length_ticks), 1299u);
    EXPECT_EQ(rd32(mxls::view_scale), 0x10000u);
    EXPECT_EQ(rd32(mxls::display_mode), 0u);
    EXPECT_EQ(rd16(mxls::obstacle_mask), 0xFFFF);
    for (u32 i = 0; i < 12; i++) EXPECT_EQ(rd32(mxls::TeamBonusFlags + 4 * i), 0u) << "bonus flag " << i;

    // Every byte of the three areas holds its start value or is untouched.
    std::map<u32, u8> want;
    for (const Store& s : kStartValues)
        for (u32 b = 0; b < 4; b++) want[s.address + b] = (u8)(s.value >> (8 * b));
    want[0x6288CE] = want[0x6288CF] = 0xFF;
    u32 zero_words = 0;
    for (const Store& run : kZeroRuns) {
        zero_words += run.value;
        for (u32 b = 0; b < 4 * run.value; b++) {
            ASSERT_EQ(want.count(run.address + b), 0u) << std::hex << run.address + b << " stored twice";
            want[run.address + b] = 0;
        }
    }
    EXPECT_EQ(zero_words, 170u);
    EXPECT_EQ(std::size(kZeroRuns), 24u);
    for (auto [from, n] : {std::pair{kDisplayGlobals, kDisplayBytes}, {kWorldGlobals, kWorldBytes}, {kUndoLogging - 4, 12u}})
        for (u32 a = from; a < from + n; a++) {
            auto it = want.find(a);
            ASSERT_EQ(rd8(a), it == want.end() ? kUntouched : it->second) << std::hex << "byte " << a;
        }
}

TEST_F(GameState, SaveThenRestoreBringsBackEveryByteWithTheLastWordAndTheMask) {
    constexpr u32 kMaskBytes = 480 * 200 * 2;
    fill_block(mxls::SmallProjectile, kStateBytes, 3);
    // Two units in play with a solid 16 x 16 shape, the others out of play.
    for (u32 r = 0; r < 16; r++) guest_fill(mxls::SpriteSheet + 320 * r, 0x21, 16);
    for (u32 u = 0; u < 16; u++) wr32(mxls::UnitRecord + 172 * u + 0x18, 0);
    for (u32 u : {2u, 9u}) {
        u32 rec = mxls::UnitRecord + 172 * u;
        for (u32 f : {0x18u, 0x20u}) wr32(rec + f, (100 + 40 * u) * 512);
        for (u32 f : {0x1Cu, 0x24u}) wr32(rec + f, 200 * 512);
        for (u32 f : {0x30u, 0x38u, 0x9Cu, 0xA0u}) wr32(rec + f, 0);
        wr32(rec + 0xA4, mxls::SpriteSheet);
    }
    call_guest(mxls_41a334);
    const std::vector<u8> mask = get_bytes(mxls::UnitOccupancyMask, kMaskBytes);
    ASSERT_NE(mask, std::vector<u8>(kMaskBytes, 0));
    const std::vector<u8> state = get_bytes(mxls::SmallProjectile, kStateBytes);
    const u32 after = mxls::SmallProjectile + kStateBytes;
    put_bytes(after, {0xA1, 0xA2});
    put_bytes(mxls::GameStateSnapshot - 2, {0xB1, 0xB2});
    R.ECX = 0x1234, R.ESI = 0x5678, R.EDI = 0x9ABC, R.EBX = 0xDEF0, R.EDX = 0x1357, R.EBP = 0x2468;

    call_guest(mxls_40041d);
    EXPECT_EQ(get_bytes(mxls::GameStateSnapshot, kStateBytes), state);

    // The game goes on: unit 2 moves (the mask follows) and every other
    // byte of the block changes, the last two included.
    u32 moved = mxls::UnitRecord + 172 * 2;
    wr32(moved + 0x20, 300 * 512);
    call_guest(mxls_41a334);
    ASSERT_NE(get_bytes(mxls::UnitOccupancyMask, kMaskBytes), mask);
    for (u32 i = 0; i < kStateBytes; i++)
        if (i < mxls::UnitRecord - mxls::SmallProjectile || i >= mxls::UnitRecord + 16 * 172 - mxls::SmallProjectile)
            wr8(mxls::SmallProjectile + i, (u8)~rd8(mxls::SmallProjectile + i));
    call_guest(mxls_400437);

    EXPECT_EQ(get_bytes(mxls::SmallProjectile, kStateBytes), state);
    EXPECT_EQ(get_bytes(mxls::UnitOccupancyMask, kMaskBytes), mask);
    EXPECT_EQ(get_bytes(after, 2), (std::vector<u8>{0xA1, 0xA2}));
    EXPECT_EQ(get_bytes(mxls::GameStateSnapshot - 2, 2), (std::vector<u8>{0xB1, 0xB2}));
    EXPECT_EQ(R.ECX, 0x1234u);
    EXPECT_EQ(R.ESI, 0x5678u);
    EXPECT_EQ(R.EDI, 0x9ABCu);
    EXPECT_EQ(R.EBX, 0xDEF0u);
    EXPECT_EQ(R.EDX, 0x1357u);
    EXPECT_EQ(R.EBP, 0x2468u);
    EXPECT_EQ(R.ESP, kStackTop);
}
