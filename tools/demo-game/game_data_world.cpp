// The world's tables: sines, the level parameter tables, the scenery
// records, the weapon names and the weapon panel, the unit animations, the
// explosion frames, the placement shapes, the landscape objects' schedules
// and contents, and the steered flight's constants.
#include <cmath>
#include <cstring>
#include <string>

#include "tools/demo-game/game_data.h"
#include "tools/demo-game/game_data_names.h"
#include "tools/demo-game/game_files_names.h"

namespace demo::game_data {

using namespace mxls;

namespace {

int32_t fixed(double v) { return (int32_t)std::lround(v * 65536.0); }

void place_sines(Image& image) {
    for (uint32_t a = 0; a < 360; a++) image.put32(SineTableDegrees + 4 * a, (uint32_t)fixed(std::sin(a * M_PI / 180.0)));
    for (uint32_t i = 0; i < 256; i++) image.put32(SineTable256 + 4 * i, (uint32_t)fixed(std::sin(i * M_PI / 128.0)));
    for (uint32_t i = 0; i < 4096; i++) image.put32(SwingSineTable + 4 * i, (uint32_t)fixed(std::sin(i * M_PI / 2048.0)));
    // The angle in steps of 1/4096 turn whose sine is q / 2048.
    for (int32_t q = -2048; q <= 2048; q++)
        image.put32(SwingAngleTable + 4 * (uint32_t)(q + 2048),
                    (uint32_t)(int32_t)std::lround(std::asin(q / 2048.0) * 4096.0 / (2 * M_PI)));
    // Swing damping by speed band, in 1/65536 (chosen: a slow swing keeps
    // nearly all of its speed, a fast one loses up to 4 % a tick).
    put_words(image, SwingDampingTable, {65500, 65400, 65300, 65100, 64900, 64600, 64200, 63700, 63000});
}

void place_level_tables(Image& image) {
    // Chosen: the scenery cases use gravities 40 and 61, slide factors 230
    // and 248; the wind limits go from none to strong.
    put_words(image, GravityTable, {40, 61, 80});
    put_words(image, SlideFactorTable, {230, 240, 248});
    put_words(image, WindLimitTable, {0, 15, 30, 58});
}

// The scenery records: each theme's two groups (their first records and
// sizes are the arguments of the theme's scenery case) take the theme's
// scene picture's images in turn, 32 x 32 each.
void place_scenery(Image& image) {
    const int images_per_theme[14] = {12, 12, 12, 12, 15, 9, 9, 12, 12, 8, 11, 11, 11, 11};
    uint32_t record = 0;
    for (int t = 0; t < 14; t++)
        for (int k = 0; k < images_per_theme[t]; k++, record++)
            image.put32s(SceneryTable + 16 * record,
                         {(uint32_t)scenery_image_x(k), (uint32_t)scenery_image_y(k), 32, 32});
    if (record != 157) fail("the scenery groups do not cover the 157 records");
}

// The 25 weapon names: the name, and for the four weapons with settings
// the fuse digit and the on/off word's place left blank.  The ammunition
// mark goes to columns 20-22 of every name.
constexpr uint32_t kMarkColumn = 20;
const char* const kWeaponNames[25] = {
    "ARC SHELL",  "FUSE BOMB",  "TWIN SHOT",     "HEAVY BOMB",   "CUT AHEAD",      "CUT DOWN",   "RELOCATE",
    "RISING HIT", "FINAL DIVE", "PUSH SHOT",     "SPLIT BOMB",   "BIG SPLIT BOMB", "BURROW BOMB", "AIR STRIKE",
    "VOLLEY",     "LAND BLOCK", "STEERED SHELL", "BIG VOLLEY",   "PROXIMITY BOMB", "DROP LINE",  "SWING LINE",
    "SHOVE",      "END TURN",   "SURRENDER",     "CRAWLER BOMB",
};

void place_weapon_names(Image& image) {
    for (uint32_t r = 0; r < 25; r++) {
        std::string name = kWeaponNames[r];
        // The weapons with settings show "F:" and the fuse digit the
        // selection writes: record 1 at column 15, records 10-12 at 18.
        const size_t digit = r == 1 ? 15 : r >= 10 && r <= 12 ? 18 : 0;
        if (digit) {
            // A blank between the name and "F:".
            if (name.size() > digit - 3) fail("weapon name \"" + name + "\" runs into its fuse digit");
            name.resize(digit - 2, ' ');
            name += "F:";
        }
        put_padded(image, WeaponNameTemplates + 41 * r, name, 40);
        image.put8(WeaponNameTemplates + 41 * r + 40, 0);
        put_padded(image, WeaponNameTable + 41 * r, name, 40);
        image.put8(WeaponNameTable + 41 * r + 40, 0);
    }
    for (uint32_t s = 0; s < 22; s++) image.put32(AmmoMarkColumnTable + 4 * s, kMarkColumn);
}

// The weapon panel: cell s serves slot s (0-21); cells 22 and 23 skip and
// surrender; 24-26 are the upgraded and 27-29 the plain forms of cells 3,
// 5 and 9.  Cells 18-20 (the upgraded slots) are not shown in the panel.
void place_weapon_panel(Image& image) {
    struct Cell {
        uint32_t selector, record;
        int32_t slot;
    };
    // Selector, name record and slot of each slot 0-21 (the selectors'
    // own table).
    const Cell slots[22] = {
        {0x40A51B, 0, 0},   {0x40A8B2, 16, 1},  {0x40A52E, 1, 2},   {0x40A70B, 10, 3},  {0x40A56F, 2, 4},
        {0x40A849, 14, 5},  {0x40A6A8, 7, 6},   {0x40A6F7, 9, 7},   {0x40A588, 3, 8},   {0x40A5BC, 18, 9},
        {0x40A7EC, 13, 10}, {0x40A638, 6, 11},  {0x40A5F4, 4, 12},  {0x40A61C, 5, 13},  {0x40A93D, 20, 14},
        {0x40A919, 19, 15}, {0x40A961, 15, 16}, {0x40A6C8, 8, 17},  {0x40A88A, 17, 18}, {0x40A5A8, 24, 19},
        {0x40A768, 11, 20}, {0x40A7B0, 12, 21},
    };
    auto put_cell = [&](uint32_t c, const Cell& cell, int32_t icon, bool name_only) {
        const uint32_t at = weapon_panel_grid + 20 * c;
        image.put32(at + WeaponPanelCell_name, WeaponNameTable + 41 * cell.record);
        image.put32(at + WeaponPanelCell_select_fn, cell.selector);
        image.put32(at + WeaponPanelCell_icon_offset, (uint32_t)icon);
        image.put32(at + WeaponPanelCell_no_ammo_mark, name_only ? 1 : 0);
        image.put32(at + WeaponPanelCell_slot, (uint32_t)cell.slot);
    };
    // The icon of shown cell c (row c / 12, column c mod 12).
    auto icon = [](uint32_t c) { return (int32_t)weapon_icon_offset((int)c); };
    for (uint32_t s = 0; s < 22; s++) put_cell(s, slots[s], s >= 18 && s <= 20 ? -1 : icon(s), false);
    put_cell(22, {0x40A9D8, 22, -1}, icon(22), true);
    put_cell(23, {0x40A9FF, 23, -1}, icon(23), true);
    // Spares: upgraded 24 (cell 3: slot 20), 25 (cell 5: slot 18), 26 (cell
    // 9: slot 19); plain 27, 28, 29 (slots 3, 5, 9) with the cells' icons.
    put_cell(24, slots[20], icon(3), false);
    put_cell(25, slots[18], icon(5), false);
    put_cell(26, slots[19], icon(9), false);
    put_cell(27, slots[3], icon(3), false);
    put_cell(28, slots[5], icon(5), false);
    put_cell(29, slots[9], icon(9), false);
}

// The unit animations.  A weapon's own number is the animation of a unit
// holding it: five frames (and the game's downhill and uphill sets five and
// ten frames on), slowly cycling.  Every other number is an action: twelve
// frames at a quarter frame a tick, acting at its third frame (the cutting
// tools loop from their seventh on).  Sprite offsets 0: the 16 x 16 cell
// stands over the unit's position as the game draws it.
void place_animations(Image& image) {
    const int held[] = {0, 4, 6, 11, 16, 20, 22, 25, 31, 34, 36, 38, 39, 43, 47, 51, 52, 54, 56, 61, 62, 63, 67};
    for (uint32_t n = 0; n < 69; n++) {
        bool holding = false;
        for (int w : held) holding |= (uint32_t)w == n;
        const int32_t first = holding ? names::kHoldFrame : names::kActionFrame;
        // The flight states 25-29 last one frame a tick: each end of their
        // cycle chooses rising, level or falling afresh from the vertical
        // speed, and a longer cycle lets a unit land while still marked
        // rising or level, where no landing ends its flight and the turn
        // never ends.
        // Weapon 25's take-off (animation 26) is one of them, yet it must
        // act before its cycle ends, or the unit never leaves the ground,
        // the shot never counts as made and the weapon is used again and
        // again: three frames, acting at the second.
        const bool flight = n >= 25 && n <= 29;
        const bool take_off = n == 26;
        const int32_t end = first + (take_off ? 3 : flight ? 1 : holding ? 5 : 12);
        const int32_t step = flight ? 16 : holding ? 2 : 4;
        // Weapon 22 acts when its departure (animation 23) ends and the unit
        // returns to holding it at the first frame: the relocation needs its
        // action frame there, or the unit never arrives and the turn never
        // ends.
        const int32_t action = n == 22 ? first : take_off ? first + 1 : first + 2;
        image.put32s(WeaponAnimTable + 24 * n,
                     {(uint32_t)first, (uint32_t)end, (uint32_t)step, 0, 0, (uint32_t)action});
    }
}

void place_explosions(Image& image) {
    for (uint32_t i = 0; i < 10; i++) {
        image.put32s(ExplosionFrameTable + 16 * i, {32 * i, (uint32_t)names::kBigExplosionRow, 32, 32});
        image.put32s(ExplosionFrameTable + 16 * (10 + i), {16 * i, (uint32_t)names::kSmallExplosionRow, 16, 16});
    }
}

void place_placement_shapes(Image& image) {
    for (uint32_t k = 0; k < 4; k++) {
        const int* s = names::kPlacementShapes[k];
        const int32_t w = s[2], h = s[3];
        // Single: centred on the pointer; double: two copies side by side,
        // the pair centred on the pointer.
        image.put32s(PlacementShape + 40 * k,
                     {(uint32_t)s[0], (uint32_t)s[1], (uint32_t)w, (uint32_t)h, (uint32_t)w, 0, (uint32_t)(-w / 2),
                      (uint32_t)(-h / 2), (uint32_t)-w, (uint32_t)(-h / 2)});
    }
}

void place_objects(Image& image, Spare& spare) {
    // Drop turns of schedules 1-3 (chosen: every 6th, 4th and 3rd turn).
    for (uint32_t n = 0; n < 10; n++) {
        image.put32(DropSchedule + 4 * n, 6 * (n + 1));
        image.put32(DropSchedule + 40 + 4 * n, 4 * (n + 1));
        image.put32(DropSchedule + 80 + 4 * n, 3 * (n + 1));
    }
    // The 24 contents of a crate, the same in all four sets: energy, extra
    // ammunition of a slot, the upgrades, and one that explodes.
    struct Content {
        int32_t kind;
        const char* text;
    };
    const Content contents[24] = {
        {30, "ENERGY +25"},          {31, "ENERGY +50"},          {1, "EXTRA STEERED SHELL"},   {3, "EXTRA SPLIT BOMB"},
        {5, "EXTRA VOLLEY"},         {6, "EXTRA RISING HIT"},     {7, "EXTRA PUSH SHOT"},       {9, "EXTRA PROXIMITY BOMB"},
        {10, "EXTRA AIR STRIKE"},    {11, "EXTRA RELOCATE"},      {12, "EXTRA CUT AHEAD"},      {13, "EXTRA CUT DOWN"},
        {14, "EXTRA SWING LINE"},    {15, "EXTRA DROP LINE"},     {16, "EXTRA LAND BLOCK"},     {17, "EXTRA FINAL DIVE"},
        {8, "EXTRA HEAVY BOMB"},     {21, "EXTRA BURROW BOMB"},   {18, "BIG VOLLEYS!"},         {19, "CRAWLER BOMBS!"},
        {20, "BIG SPLIT BOMBS!"},    {0, "A TRAP! TAKE COVER"},   {30, "ENERGY +25"},           {2, "EXTRA FUSE BOMB"},
    };
    uint32_t texts[24];
    for (uint32_t i = 0; i < 24; i++) {
        texts[i] = spare.take(41);
        put_line(image, texts[i], centred(contents[i].text));
    }
    for (uint32_t set = 0; set < 4; set++)
        for (uint32_t i = 0; i < 24; i++) {
            image.put32(ObjectMessageTable + 192 * set + 4 * i, texts[i]);
            image.put32(ObjectKindTable + 192 * set + 4 * i, (uint32_t)contents[i].kind);
        }
}

void put_float(Image& image, uint32_t at, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    image.put32(at, bits);
}

void place_steering(Image& image) {
    // The steered flight (chosen): velocities in pixels a tick, a pull that
    // weakens with the distance up to 1,000 pixels, at most 8 pixels a tick.
    put_float(image, steer_speed_in, 1.0f / 512.0f);
    put_float(image, steer_near, 1000.0f);
    put_float(image, steer_floor, 100.0f);
    put_float(image, steer_v_min, -8.0f);
    put_float(image, steer_v_max, 8.0f);
    put_float(image, steer_speed_out, 512.0f);
}

}  // namespace

void place_world(Image& image, Spare& spare) {
    place_sines(image);
    place_level_tables(image);
    place_scenery(image);
    place_weapon_names(image);
    place_weapon_panel(image);
    place_animations(image);
    place_explosions(image);
    place_placement_shapes(image);
    place_objects(image, spare);
    place_steering(image);
    // The second random generator starts from a fixed seed (chosen); the
    // computer player has no unit until a game starts.
    image.put32(second_random_seed, 12345);
    image.put32(second_random_addend, 6789);
    image.put32(ai_unit, 0xFFFFFFFF);
    image.put32(reaction_unit, 0xFFFFFFFF);
    // The dropping line's bounce starts at phase 0 (chosen).
    image.put32(drop_bounce_phase, 0);
    image.put32(drop_bounce_divisor, 256);
}

}  // namespace demo::game_data
