// The files the game reads from its folder: palettes, scene pictures,
// background layers, water, sprite sheets, fonts, panel pictures, speech
// sample banks and stored landscapes, all drawn here from simple shapes and
// labelled with text so that a screenshot tells which file shows.  The
// names come from the table of game_files_names.h, which also places them in
// the executable; the places in the sprite sheet that the executable's
// tables point to come from game_data_names.h.
//
// Colours.  Every palette shares entries 0-15 and 176-255 (the colours a
// picture cannot change); entries 16-175 change with the scene:
//   0-15    black, white, greys and plain colours (team and HUD colours)
//   16-31   far background layer (sky)           32-63   soil
//   64-95   near background layer (hills)        96-111  water
//   112-127 sprites                              128     see-through
//   129-175 grey ramp                            176-191 menu panel
//   192-207 status panel metal                   208-215 menu text
#include "tools/demo-game/demo_game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "game/addresses.h"
#include "tools/demo-game/game_data_names.h"
#include "tools/demo-game/game_files_art.h"
#include "tools/demo-game/game_files_names.h"

namespace demo {

namespace {

constexpr uint8_t kBlack = 0, kWhite = 1, kDark = 4,
                  kRed = 5, kGreen = 6, kBlue = 7, kYellow = 8, kCyan = 9,
                  kMagenta = 10, kOrange = 11, kFar = 16, kSoil = 32, kNear = 64, kWater = 96,
                  kBodyLight = 112, kBody = 113, kBodyDark = 114, kOutline = 115, kEye = 116,
                  kHelmet = 117, kMetal = 118, kFireYellow = 119, kFireOrange = 120, kFireRed = 121,
                  kWood = 124, kWoodDark = 125, kSee = 128, kMenu = 176, kPanel = 192,
                  kMenuInk = 208, kMenuShadow = 209, kMenuHighlight = 210, kMenuHighlightShadow = 211, kMenuGold = 212,
                  kCut = 255;

// The team colours of team slots 0-3 (labels, bars, markers).
const uint8_t kTeamColour[4] = {kRed, kBlue, kGreen, kYellow};

// The path of a file in the folder from its DOS name in the table.
std::string path_of(uint32_t at) {
    for (size_t i = 0; i < kFileTextCount; i++)
        if (kFileTexts[i].at == at) {
            std::string p = kFileTexts[i].text;
            for (char& c : p)
                if (c == '\\') c = '/';
            return p;
        }
    fail("no file name at guest address " + std::to_string(at));
}

// ---- scenes ----

struct Theme {
    const char* name;
    int sky_top[3], sky_low[3], soil_dark[3], soil_light[3], near_dark[3], near_light[3];
};

const Theme kThemes[kSceneFiles] = {
    {"MEADOW", {40, 90, 200}, {170, 210, 250}, {70, 45, 20}, {150, 110, 60}, {20, 80, 30}, {80, 170, 70}},
    {"DESERT", {60, 120, 220}, {240, 220, 170}, {150, 100, 40}, {240, 200, 120}, {150, 90, 50}, {220, 160, 90}},
    {"SNOW", {90, 120, 170}, {220, 230, 245}, {120, 130, 150}, {245, 250, 255}, {110, 130, 160}, {210, 220, 240}},
    {"ROCKS", {70, 80, 120}, {180, 170, 160}, {60, 60, 65}, {160, 155, 150}, {70, 70, 80}, {140, 140, 150}},
    {"JUNGLE", {30, 110, 90}, {160, 220, 170}, {40, 60, 20}, {110, 150, 50}, {10, 60, 20}, {50, 140, 50}},
    {"LAVA", {40, 10, 10}, {200, 80, 30}, {50, 20, 20}, {140, 60, 40}, {40, 10, 10}, {110, 30, 20}},
    {"CANDY", {200, 120, 200}, {250, 220, 240}, {180, 60, 120}, {250, 170, 210}, {120, 60, 160}, {220, 150, 240}},
    {"METAL", {30, 40, 60}, {120, 140, 160}, {70, 75, 85}, {180, 185, 195}, {50, 55, 70}, {120, 125, 140}},
    {"SWAMP", {60, 80, 60}, {150, 170, 130}, {50, 50, 20}, {110, 120, 60}, {30, 50, 30}, {90, 110, 70}},
    {"BEACH", {30, 140, 230}, {190, 235, 255}, {190, 160, 90}, {250, 230, 160}, {40, 120, 60}, {120, 200, 100}},
    {"AUTUMN", {90, 100, 160}, {240, 200, 150}, {100, 50, 20}, {210, 120, 40}, {120, 50, 20}, {220, 130, 40}},
    {"CRYSTAL", {20, 20, 80}, {120, 160, 230}, {40, 80, 140}, {150, 220, 250}, {60, 40, 120}, {160, 120, 230}},
    {"MARS", {120, 60, 40}, {230, 160, 110}, {110, 40, 20}, {210, 100, 50}, {90, 40, 30}, {170, 80, 50}},
    {"NIGHT", {5, 5, 30}, {40, 40, 100}, {30, 30, 50}, {90, 90, 120}, {15, 15, 40}, {50, 50, 90}},
};

// The colours every palette shares (0-15, 176-255), the sprite colours and
// the grey ramp, then the scene's own ramps.
Palette scene_palette(const Theme& t) {
    Palette p;
    const int plain[16][3] = {{0, 0, 0},      {252, 252, 252}, {180, 180, 180}, {120, 120, 120},
                              {60, 60, 60},   {220, 40, 40},   {40, 200, 60},   {60, 100, 240},
                              {240, 220, 40}, {40, 220, 230},  {220, 60, 220},  {250, 140, 30},
                              {20, 30, 90},   {110, 20, 20},   {20, 80, 30},    {120, 80, 40}};
    for (int i = 0; i < 16; i++) p.set(i, plain[i][0], plain[i][1], plain[i][2]);
    p.ramp(kFar, kFar + 15, t.sky_top[0], t.sky_top[1], t.sky_top[2], t.sky_low[0], t.sky_low[1], t.sky_low[2]);
    p.ramp(kSoil, kSoil + 31, t.soil_dark[0], t.soil_dark[1], t.soil_dark[2], t.soil_light[0], t.soil_light[1],
           t.soil_light[2]);
    p.ramp(kNear, kNear + 31, t.near_dark[0], t.near_dark[1], t.near_dark[2], t.near_light[0], t.near_light[1],
           t.near_light[2]);
    p.ramp(kWater, kWater + 15, 10, 40, 120, 120, 200, 250);
    // The sprite colours and the menu text's.
    const int fixed[][4] = {
        {kBodyLight, 250, 170, 190}, {kBody, 230, 120, 150},      {kBodyDark, 160, 70, 100},   {kOutline, 40, 20, 30},
        {kEye, 255, 255, 255},       {kHelmet, 200, 40, 40},      {kMetal, 150, 150, 160},     {kFireYellow, 255, 240, 80},
        {kFireOrange, 255, 150, 30}, {kFireRed, 220, 50, 20},     {122, 200, 200, 200},        {123, 100, 100, 100},
        {kWood, 170, 110, 50},       {kWoodDark, 100, 60, 25},    {126, 60, 200, 60},          {127, 255, 200, 220},
        {kMenuInk, 250, 250, 230},   {kMenuShadow, 10, 10, 30},   {kMenuHighlight, 255, 220, 40},
        {kMenuHighlightShadow, 90, 20, 10},                       {kMenuGold, 230, 180, 60},
    };
    for (const auto& f : fixed) p.set(f[0], f[1], f[2], f[3]);
    p.ramp(kSee, 175, 0, 0, 0, 250, 250, 250);
    p.ramp(kMenu, kMenu + 15, 20, 20, 70, 70, 40, 120);
    p.ramp(kPanel, kPanel + 15, 40, 45, 55, 200, 205, 215);
    p.ramp(213, 255, 60, 60, 60, 240, 240, 240);
    return p;
}

// A scenery image of w x h standing on the bottom of its rectangle: a
// tree, a rock, a bush or a signpost naming the scene.
void draw_scenery(Canvas& c, int x, int y, int w, int h, int k, const char* scene) {
    c.fill_rect(x, y, w, h, kSee);
    const int cx = x + w / 2, bottom = y + h, r = std::min(w, h) / 2 - 1;
    switch (k % 4) {
        case 0:  // tree
            c.fill_rect(cx - 2, bottom - h / 2, 4, h / 2, kWoodDark);
            c.disc(cx, y + r + 1, r, (uint8_t)(kNear + 10));
            c.disc(cx - r / 3, y + r / 2 + 1, r / 3, (uint8_t)(kNear + 24));
            break;
        case 1:  // rock
            c.disc(cx, bottom - r - 1, r, (uint8_t)(kSoil + 8));
            c.disc(cx - r / 3, bottom - r - r / 3 - 1, r / 3, (uint8_t)(kSoil + 22));
            break;
        case 2:  // bush
            c.disc(cx - r / 2, bottom - r / 2 - 1, r / 2 + 1, (uint8_t)(kNear + 14));
            c.disc(cx + r / 3, bottom - r / 2 - 1, r / 2 + 2, (uint8_t)(kNear + 20));
            break;
        default:  // signpost with the first letters of the scene's name
            c.fill_rect(cx - 1, y + 9, 3, h - 9, kWoodDark);
            c.fill_rect(x, y, w, 9, kWood);
            c.text(x + 1, y + 1, std::string(scene).substr(0, (size_t)w / 6), kOutline);
            break;
    }
}

// The scene picture (320 x 200): the 128 x 128 soil texture, the edge
// strips, the scene's scenery images and the bridge pieces.
Bytes scene_picture(const Theme& t) {
    Canvas c(320, 200, kSee);
    // Soil: pebbles on a layered ground, the scene's name written into it.
    for (int y = 0; y < 128; y++)
        for (int x = 0; x < 128; x++) {
            const int layer = (y / 8 + ((x / 16 + y / 32) & 1)) % 6;
            c.set(x, y, (uint8_t)(kSoil + 8 + layer * 2 + ((x * 7 + y * 13) % 5 == 0 ? 4 : 0)));
        }
    for (int k = 0; k < 10; k++) c.disc((k * 37) % 128, (k * 53) % 128, 3 + k % 3, (uint8_t)(kSoil + 24 + k % 4));
    c.text_centred(64, 40, t.name, (uint8_t)(kSoil + 2), 2);
    c.text_centred(64, 80, t.name, (uint8_t)(kSoil + 2), 2);
    // Edge strips: a light crust ragged at the top, a dark one ragged below.
    for (int x = 0; x < 32; x++) {
        const int top = (x * 5) % 3;
        for (int y = top; y < 8; y++) c.set(x, 128 + y, (uint8_t)(kNear + 28 - y));
        const int bottom = 8 - (x * 3) % 3;
        for (int y = 0; y < bottom; y++) c.set(32 + x, 128 + y, (uint8_t)(kSoil + 4 - y / 2));
    }
    // Scenery images.
    for (int k = 0; k < kSceneryImages; k++)
        draw_scenery(c, scenery_image_x(k), scenery_image_y(k), 32, 32, k, t.name);
    // Bridge pieces: the two ends (32 x 25) and the deck (32 x 9).
    c.fill_rect(224, 175, 96, 25, kSee);
    for (int piece : {224, 288}) {
        c.fill_rect(piece, 175, 32, 6, kWood);
        c.fill_rect(piece + (piece == 224 ? 4 : 22), 181, 6, 19, kWoodDark);
        c.frame_rect(piece, 175, 32, 6, kWoodDark);
    }
    c.fill_rect(256, 175, 32, 6, kWood);
    c.fill_rect(256, 181, 32, 3, kWoodDark);
    for (int x = 256; x < 288; x += 8) c.fill_rect(x, 175, 1, 6, kWoodDark);
    return c.pixels;
}

// ---- background layers ----

// A BackgroundLayer: 256 rows of 324 bytes, each row's last four bytes
// repeating its first four.
Bytes layer_bytes(const Canvas& c) {
    Bytes out;
    out.reserve(256 * 324);
    for (int y = 0; y < 256; y++) {
        for (int x = 0; x < 320; x++) out.push_back(c.get(x, y));
        for (int x = 0; x < 4; x++) out.push_back(c.get(x, y));
    }
    return out;
}

// The back picture, loaded into the layer at 610CB0h: a sky in colours
// 16-31 with clouds, far mountains and a caption (read from row 0 to row
// 182 plus its scroll).
Bytes sky_layer(int set, const std::string& caption) {
    Canvas c(320, 256, kFar);
    for (int y = 0; y < 256; y++)
        for (int x = 0; x < 320; x++) c.set(x, y, (uint8_t)(kFar + std::min(15, y / 14)));
    for (int k = 0; k < 5; k++) {
        const int cx = (k * 71 + set * 29) % 320, cy = 20 + (k * 23) % 60;
        for (int d = -1; d <= 1; d++) c.disc(cx + d * 10, cy, 7, (uint8_t)(kFar + 15));
    }
    for (int x = 0; x < 320; x++) {
        const int top = 150 + (int)(25 * std::sin((x + set * 40) * 2 * M_PI / 320.0) + 12 * std::sin(x * 6 * M_PI / 320.0));
        for (int y = top; y < 256; y++) c.set(x, y, (uint8_t)(kFar + 2 + (y - top) / 12 % 4));
    }
    c.text_centred(160, 100, caption, (uint8_t)(kFar + 1), 2);
    return layer_bytes(c);
}

// The picture drawn directly behind the landscape, loaded into the layer at
// 5FC8B0h: hills in colours 64-95 under a see-through sky (128).
Bytes hills_layer(int set, const std::string& caption) {
    Canvas c(320, 256, kSee);
    for (int x = 0; x < 320; x++) {
        const int top = 110 + (int)(30 * std::sin((x * 2 + set * 50) * 2 * M_PI / 320.0) +
                                    10 * std::sin((x + set * 13) * 8 * M_PI / 320.0));
        for (int y = top; y < 256; y++) c.set(x, y, (uint8_t)(kNear + 30 - std::min(28, (y - top) / 4)));
    }
    c.text_centred(160, 200, caption, (uint8_t)(kNear + 2), 2);
    return layer_bytes(c);
}

// ---- water ----

// Five blocks of eight frames; a frame is 18 rows of 132 bytes (128 pixels
// and a copy of the first four).  Waves move four pixels a frame.
Bytes water_set(int set) {
    Bytes out;
    for (int block = 0; block < 5; block++)
        for (int frame = 0; frame < 8; frame++)
            for (int row = 0; row < 18; row++) {
                Bytes line(128);
                for (int x = 0; x < 128; x++) {
                    const int wave = (x + frame * 4 + row * 5 + block * 16) % 32;
                    int shade = 10 - block * 2 - row / 6 + set;
                    if (wave < 3) shade += 4;
                    line[(size_t)x] = (uint8_t)(kWater + std::clamp(shade, 0, 15));
                }
                out.insert(out.end(), line.begin(), line.end());
                out.insert(out.end(), line.begin(), line.begin() + 4);
            }
    return out;
}

// ---- sprites ----

// The unit: a round figure facing right, 16 x 16.
void draw_unit(Canvas& c, int x, int y, int variant) {
    c.disc(x + 8, y + 9, 5, kOutline);
    c.disc(x + 8, y + 9, 4, (uint8_t)(variant % 3 == 0 ? kBody : variant % 3 == 1 ? kBodyLight : kBodyDark));
    c.fill_rect(x + 5, y + 3, 6, 2, kHelmet);
    c.fill_rect(x + 10, y + 7, 2, 2, kEye);
    c.set(x + 11, y + 8, kOutline);
    c.fill_rect(x + 5 + variant % 2, y + 14, 2, 2, kOutline);
    c.fill_rect(x + 9 - variant % 2, y + 14, 2, 2, kOutline);
}

// A digit of the turn clock, 8 x 15: the font's glyph at double height.
void draw_tall_digit(Canvas& c, int x, int y, char d) {
    const uint8_t* rows = glyph5x7(d);
    c.fill_rect(x, y, 8, 15, kSee);
    for (int r = 0; r < 7; r++)
        for (int k = 0; k < 5; k++)
            if (rows[r] & (0x10 >> k)) {
                c.fill_rect(x + 2 + k, y + 1 + 2 * r, 2, 2, kOutline);
                c.fill_rect(x + 1 + k, y + 2 * r, 1, 2, kEye);
            }
}

// A caption on a plate, cleared to see-through around it.
void banner(Canvas& c, int x, int y, int w, int h, const char* text, uint8_t plate) {
    c.fill_rect(x, y, w, h, plate);
    c.text_centred(x + w / 2, y + (h - 7) / 2, text, kEye);
}

Bytes sprite_sheet() {
    Canvas c(320, 784, kSee);
    // Every 16 x 16 cell holds a unit, so each frame the game takes from the
    // sheet shows one; the images with known places follow.
    for (int y = 0; y + 16 <= 784; y += 16)
        for (int x = 0; x < 320; x += 16) draw_unit(c, x, y, x / 16 + y / 16);
    for (int d = 0; d < 10; d++) draw_tall_digit(c, 240 + 8 * d, 0, (char)('0' + d));
    c.fill_rect(272, 64, 32, 16, kSee);
    banner(c, 272, 64, 32, 8, "DEMO", kFireRed);
    banner(c, 272, 72, 32, 8, "DEMO", kOutline);
    banner(c, 0, 599, 128, 8, "ROUND START", kOutline);
    banner(c, 224, 752, 46, 8, "GO!", kFireRed);
    banner(c, 112, 744, 168, 8, "BUILDING LANDSCAPE", kOutline);
    for (int n = 1; n <= 10; n++) {
        c.fill_rect(16 * (n - 1), 768, 12, 16, kSee);
        c.disc(16 * (n - 1) + 6, 774, 5, kFireYellow);
        c.text(16 * (n - 1) + 4, 771, std::to_string(n % 10), kOutline);
    }
    for (int n = 1; n <= 9; n++) {
        c.fill_rect(208 + 12 * (n - 1), 148, 9, 9, kFireYellow);
        c.frame_rect(208 + 12 * (n - 1), 148, 9, 9, kFireOrange);
    }
    c.fill_rect(288, 561, 20, 7, kMetal);
    c.text(289, 561, "MX", kOutline);
    // The menu pointer: an arrow, 16 x 14.
    c.fill_rect(272, 545, 16, 14, kSee);
    for (int r = 0; r < 12; r++) {
        c.fill_rect(272, 545 + r, std::min(r + 1, 9), 1, kOutline);
        if (r > 1 && r < 11) c.fill_rect(273, 545 + r, std::min(r - 1, 7), 1, kEye);
    }
    // Cutting masks: discs for the tools, the three craters and the
    // close-range cut.  Every byte but 128 cuts; 255 cuts and is see-through
    // where a sprite is drawn from the same place.
    const int masks[5][3] = {{128, 545, 9}, {272, 721, 11}, {168, 545, 25}, {200, 545, 41}, {256, 573, 61}};
    for (const auto& m : masks) {
        c.fill_rect(m[0], m[1], m[2], m[2], kSee);
        c.disc(m[0] + m[2] / 2, m[1] + m[2] / 2, m[2] / 2, kCut);
    }
    // Explosions: a fireball that grows, then smoke that thins out; no frame
    // shares its place with a mask, yet none draws over a cutting pixel.
    for (int i = 0; i < 20; i++) {
        const int f = i % 10, size = i < 10 ? 32 : 16, half = size / 2;
        const struct {
            int x, y, width, height;
        } r = {size * f, i < 10 ? names::kBigExplosionRow : names::kSmallExplosionRow, size, size};
        for (int y = 0; y < r.height; y++)
            for (int x = 0; x < r.width; x++)
                if (c.get(r.x + x, r.y + y) != kCut) c.set(r.x + x, r.y + y, kSee);
        const int radius = std::max(2, half * std::min(f + 2, 8) / 8 - 1);
        if (f < 6) {
            c.disc(r.x + half, r.y + half, radius, kFireRed);
            c.disc(r.x + half, r.y + half, radius * 3 / 4, kFireOrange);
            c.disc(r.x + half, r.y + half, radius / 2, kFireYellow);
        } else {
            for (int y = 0; y < r.height; y++)
                for (int x = 0; x < r.width; x++) {
                    const int dx = x - half, dy = y - half;
                    if (dx * dx + dy * dy <= radius * radius && (x + y + f) % (f - 4) == 0) c.set(r.x + x, r.y + y, f < 8 ? 122 : 123);
                }
        }
    }
    // The target marker, 16 x 14: a crosshair.
    c.fill_rect(256, 545, 16, 14, kSee);
    c.frame_rect(259, 546, 10, 11, kFireRed);
    c.fill_rect(263, 545, 2, 14, kFireRed);
    c.fill_rect(256, 551, 16, 2, kFireRed);
    // The replay sign, 16 x 18.
    c.fill_rect(240, 46, 16, 18, kFireRed);
    c.text(245, 51, "R", kEye);
    // The placement tool's shapes: girders and blocks.
    for (const auto& shape : names::kPlacementShapes) {
        const int x = shape[0], y = 736 + shape[1], w = shape[2], h = shape[3];
        c.fill_rect(x, y, w, h, kMetal);
        c.frame_rect(x, y, w, h, kOutline);
        for (int k = 3; k < std::max(w, h); k += 6) c.set(w > h ? x + k : x + w / 2, w > h ? y + h / 2 : y + k, kOutline);
    }
    // Projectiles: shells of 16 x 7 pointing in 16 directions (and the
    // spinning and the other flying kinds drawn the same way), small 3 x 3
    // pellets, 6 x 6 balls, 16 x 11 bombs and 8 x 8 rubble.
    auto shell = [&](int x, int y, int direction) {
        c.fill_rect(x, y, 16, 7, kSee);
        const double a = direction * 2 * M_PI / 16;
        for (int k = -4; k <= 4; k++)
            c.set(x + 8 + (int)std::lround(k * std::cos(a)), y + 3 + (int)std::lround(k * std::sin(a) * 0.75),
                  k > 2 ? kFireRed : kMetal);
        c.fill_rect(x + 7, y + 2, 3, 3, kOutline);
    };
    for (int d = 0; d < 16; d++) shell(16 * d, 325, d);
    for (int d = 0; d < 8; d++) shell(16 * d, 357, 2 * d);
    for (int d = 0; d < 4; d++) shell(192 + 16 * d, 432, 4 * d), shell(192 + 16 * d, 441, 8 + 4 * d);
    for (int d = 0; d < 8; d++) {
        c.fill_rect(128 + 16 * d, 354, 3, 3, kFireRed);
        c.fill_rect(128 + 16 * d, 595, 16, 11, kSee);
        c.disc(128 + 16 * d + 5, 600, 4, kOutline);
        c.set(128 + 16 * d + 5 + d % 3, 595, kFireYellow);
        c.fill_rect(160 + 8 * d, 753, 8, 8, kSee);
        c.fill_rect(160 + 8 * d + 2, 755, 3 + d % 3, 3, (uint8_t)(kSoil + 10 + d));
    }
    for (int x : {240, 272, 280}) {
        c.fill_rect(x, 310, 6, 6, kSee);
        c.disc(x + 3, 313, 2, kMetal);
    }
    // Eight particle images of 2 x 2.
    for (int k = 0; k < 8; k++) c.fill_rect(96 + 16 * k, 359, 2, 2, (uint8_t)(kFireYellow + k % 3));
    return c.pixels;
}

// The weapon icons: numbered plates of 24 x 24, the highlighted ones 48
// rows further down.
Bytes weapon_icons() {
    Canvas c(320, 96, kSee);
    for (int k = 0; k < kWeaponIcons; k++)
        for (int lit = 0; lit < 2; lit++) {
            const uint32_t at = weapon_icon_offset(k) + (uint32_t)lit * 48 * 320;
            const int x = (int)(at % 320), y = (int)(at / 320);
            c.fill_rect(x + 1, y + 1, 22, 22, lit ? kMenuHighlight : kPanel + 6);
            c.frame_rect(x + 1, y + 1, 22, 22, lit ? kOrange : kPanel + 12);
            c.disc(x + 12, y + 9, 4, (uint8_t)(kFireYellow + k % 3));
            c.text_centred(x + 12, y + 15, std::to_string(k + 1), kBlack);
        }
    return c.pixels;
}

// The status panel, 320 x 32: frames for the wind and power bars and their
// labels.
Bytes bottom_panel() {
    Canvas c(320, 32, kPanel + 5);
    c.fill_rect(0, 0, 320, 1, kPanel + 12);
    c.fill_rect(0, 31, 320, 1, kPanel + 1);
    c.frame_rect(164, 7, 60, 8, kPanel + 14);
    c.frame_rect(254, 7, 60, 8, kPanel + 14);
    c.frame_rect(164, 18, 151, 8, kPanel + 14);
    c.text(130, 7, "WIND", kWhite, 1, kBlack);
    c.text(124, 18, "POWER", kWhite, 1, kBlack);
    c.text(230, 7, "<>", kWhite, 1, kBlack);
    c.text(8, 12, "MOXEL DEMO DATA", kMenuGold, 1, kBlack);
    return c.pixels;
}

// The bar pictures, 320 x 12: rows 0-5 empty, rows 6-11 filled; the power bar
// in columns 0-148, the wind bar from column 160.
Bytes panel_bars() {
    Canvas c(320, 12, kDark);
    for (int x = 0; x < 320; x++) {
        c.set(x, 0, kBlack);
        const uint8_t filled = x < 149 ? (uint8_t)(x < 50 ? kYellow : x < 100 ? kOrange : kRed)
                                       : (uint8_t)(x % 8 < 4 ? kCyan : kBlue);
        for (int y = 6; y < 12; y++) c.set(x, y, filled);
    }
    return c.pixels;
}

// The team bars, 288 x 56: four bands of 14 rows (two teams full, empty;
// three or four teams full, empty), left bars in columns 0-132, right bars in
// 155-287.
Bytes team_bars() {
    Canvas c(288, 56, kSee);
    auto bar = [&](int x, int y, int h, uint8_t colour) {
        c.fill_rect(x, y, 133, h, kBlack);
        c.fill_rect(x + 1, y + 1, 131, h - 2, colour);
    };
    for (int full = 0; full < 2; full++) {
        const int two = full ? 0 : 14, four = full ? 28 : 42;
        bar(0, two + 2, 10, full ? kTeamColour[0] : kDark);
        bar(155, two + 2, 10, full ? kTeamColour[1] : kDark);
        for (int pair = 0; pair < 2; pair++) {
            bar(0, four + 7 * pair, 7, full ? kTeamColour[2 * pair] : kDark);
            bar(155, four + 7 * pair, 7, full ? kTeamColour[2 * pair + 1] : kDark);
        }
    }
    return c.pixels;
}

// ---- fonts ----

// The menu font, 320 x 40: glyphs 0-63 of the normal set in cell rows 0 and
// 1, of the highlighted set in rows 2 and 3; 10 x 10 cells, 0 see-through.
Bytes menu_font() {
    Canvas c(320, 40, 0);
    auto glyph_char = [](int g) -> char {
        if (g == 0) return ' ';
        if (g >= 1 && g <= 26) return (char)('A' + g - 1);
        if (g >= 34 && g <= 42) return (char)('1' + g - 34);
        if (g == 43) return '0';
        if (g >= 46 && g <= 62) return kFontExtraChars[g - 46];
        return '?';
    };
    for (int set = 0; set < 2; set++)
        for (int g = 0; g < 64; g++) {
            const int x = 10 * (g % 32) + 2, y = 20 * set + 10 * (g / 32) + 1;
            const char ch = glyph_char(g);
            const uint8_t ink = set ? kMenuHighlight : kMenuInk, shadow = set ? kMenuHighlightShadow : kMenuShadow;
            c.text(x + 1, y, std::string(1, ch), shadow);
            c.text(x, y, std::string(1, ch), ink);
            c.text(x + 1, y, std::string(1, ch), ink);  // bold
        }
    return c.pixels;
}

// The message font, 480 x 8: glyphs of codes 32-91, ink in white with a black
// shadow on a see-through ground (128).
Bytes message_font() {
    Canvas c(480, 8, kSee);
    for (int code = 32; code < 92; code++) {
        const std::string ch(1, (char)code);
        c.text(8 * (code - 32) + 2, 1, ch, kBlack);
        c.text(8 * (code - 32) + 1, 0, ch, kWhite);
    }
    return c.pixels;
}

// The label font: four strips of 296 x 6, one per team in its colour; cells
// of 5 x 6 for codes 32-90 on a see-through ground.  The 5 x 7 glyphs lose
// one of their rows (one that repeats a neighbour where there is one).
Bytes label_font() {
    Bytes out;
    for (int team = 0; team < 4; team++) {
        Canvas c(296, 6, kSee);
        for (int code = 32; code <= 90; code++) {
            const uint8_t* rows = glyph5x7((char)code);
            int drop = 4;
            for (int r = 1; r <= 5; r++)
                if (rows[r] == rows[r - 1] || rows[r] == rows[r + 1]) {
                    drop = r;
                    break;
                }
            for (int r = 0, y = 0; r < 7; r++) {
                if (r == drop) continue;
                for (int k = 0; k < 5; k++)
                    if (rows[r] & (0x10 >> k)) c.set(5 * (code - 32) + k, y, kTeamColour[team]);
                y++;
            }
        }
        out.insert(out.end(), c.pixels.begin(), c.pixels.end());
    }
    return out;
}

// The team markers: 20 arrows of 10 x 11 pixels, 16 pixels apart, each
// marker image in its own colour.
Bytes team_markers() {
    Canvas c(320, 16, kSee);
    const uint8_t colours[8] = {kRed, kBlue, kGreen, kYellow, kCyan, kMagenta, kOrange, kWhite};
    for (int k = 0; k < 20; k++) {
        const int x = 16 * k;
        for (int r = 0; r < 11; r++) {
            const int half = r < 5 ? 4 : 10 - r;
            if (half < 0) continue;
            c.fill_rect(x + 5 - half - 1, r, 2 * half + 2, 1, kBlack);
            if (half > 0) c.fill_rect(x + 5 - half, r, 2 * half, 1, colours[k % 8]);
        }
    }
    return c.pixels;
}

// The menu panel background, 320 x 168: a framed gradient marked as
// generated data.
Bytes menu_background() {
    Canvas c(320, 168, kMenu);
    for (int y = 0; y < 168; y++)
        for (int x = 0; x < 320; x++) c.set(x, y, (uint8_t)(kMenu + (y * 12 / 168) + ((x + y) % 24 == 0 ? 3 : 0)));
    c.frame_rect(0, 0, 320, 168, kMenuGold);
    c.frame_rect(2, 2, 316, 164, kPanel + 10);
    c.text(226, 158, "GENERATED DATA", (uint8_t)(kMenu + 14));
    return c.pixels;
}

// ---- sounds ----

// A speech sample bank: 256 samples, each one of 16 short tones (signed
// 8-bit at 15,360 Hz), the bank's voice raising every pitch a little.
Bytes sample_bank(int voice) {
    constexpr int kRate = 15360, kTones = 16;
    Bytes header(0x800, 0), data;
    uint32_t starts[kTones], ends[kTones];
    uint32_t noise = 12345u + (uint32_t)voice;
    for (int t = 0; t < kTones; t++) {
        starts[t] = (uint32_t)data.size();
        const int length = kRate * (60 + 10 * (t % 4)) / 1000;
        const double pitch = 220.0 * std::pow(2.0, (t + voice * 2) / 12.0);
        for (int i = 0; i < length; i++) {
            const double envelope = 1.0 - (double)i / length;
            double v;
            if (t % 5 == 4) {  // a noise burst, for the bangs
                noise = noise * 1103515245u + 12345u;
                v = ((int)((noise >> 16) & 0xFF) - 128) / 128.0;
            } else {
                v = std::sin(2 * M_PI * pitch * i / kRate) > 0 ? 0.8 : -0.8;
            }
            data.push_back((uint8_t)(int8_t)std::lround(v * envelope * 100));
        }
        ends[t] = (uint32_t)data.size();
    }
    for (int i = 0; i < 256; i++)
        for (int b = 0; b < 4; b++) {
            header[(size_t)i * 4 + b] = (uint8_t)(starts[i % kTones] >> (8 * b));
            header[0x400 + (size_t)i * 4 + b] = (uint8_t)(ends[i % kTones] >> (8 * b));
        }
    header.insert(header.end(), data.begin(), data.end());
    return header;
}

// ---- stored landscapes ----

// A 960 x 400 landscape picture: rolling ground (colours 32-63 in bands that
// keep the runs long), 128 above it, and the level's name cut out of the
// ground in big letters.
Canvas level_landscape(const char* name, int seed) {
    Canvas c(960, 400, kSee);
    for (int x = 0; x < 960; x++) {
        const int top = 230 + (int)(50 * std::sin((x + seed * 100) * 2 * M_PI / 480.0) +
                                    20 * std::sin((x + seed * 37) * 2 * M_PI / 130.0));
        for (int y = top; y < 384; y++) c.set(x, y, (uint8_t)(kSoil + 4 + ((y - top) / 6 + x / 48) % 24));
        for (int y = top; y < top + 4; y++) c.set(x, y, (uint8_t)(kNear + 26));
    }
    c.text_centred(480, 320, name, kSee, 5);
    return c;
}

}  // namespace

void write_game_files(Folder& game) {
    // Palettes and scene pictures of the scene loader's fourteen file cases.
    const uint32_t palette_files[kSceneFiles] = {0x450125, 0x45014D, 0x45016F, 0x450191, 0x4501B3, 0x4501D9, 0x4501FD,
                                                 0x450221, 0x450241, 0x450263, 0x450289, 0x4502AB, 0x4502CD, 0x4502EF};
    const uint32_t picture_files[kSceneFiles] = {0x45013A, 0x45015F, 0x450181, 0x4501A3, 0x4501C7, 0x4501EC, 0x450210,
                                                 0x450232, 0x450253, 0x450277, 0x45029B, 0x4502BD, 0x4502DF, 0x450301};
    for (int k = 0; k < kSceneFiles; k++) {
        game.add(path_of(palette_files[k]), scene_palette(kThemes[k]).entries);
        game.add(path_of(picture_files[k]), pack_if_smaller(scene_picture(kThemes[k])));
    }
    // Background-layer sets 0-5 (3 and 4 share the hills) and the pair
    // loaded at start-up behind the title menu.
    const uint32_t hills_files[] = {0x450046, 0x450068, 0x45008C, 0x4500AC, 0x4500DC};
    const int hills_sets[] = {0, 1, 2, 3, 5};
    const uint32_t sky_files[kLayerSets] = {0x450057, 0x45007A, 0x45009C, 0x4500BC, 0x4500CC, 0x4500EC};
    for (int i = 0; i < 5; i++)
        game.add(path_of(hills_files[i]), pack_if_smaller(hills_layer(hills_sets[i], "HILLS " + std::to_string(hills_sets[i]))));
    for (int set = 0; set < kLayerSets; set++)
        game.add(path_of(sky_files[set]), pack_if_smaller(sky_layer(set, "LAYER SET " + std::to_string(set))));
    game.add(path_of(0x4503BB), pack_if_smaller(hills_layer(7, "TITLE")));
    game.add(path_of(0x4503CC), pack_if_smaller(sky_layer(7, "MOXEL DELUXE")));
    // Water sets.
    const uint32_t water_files[kWaterSets] = {0x4500FC, 0x450107, 0x450116};
    for (int set = 0; set < kWaterSets; set++) game.add(path_of(water_files[set]), pack_if_smaller(water_set(set)));
    // The start-up graphics.
    game.add(path_of(0x450311), pack_if_smaller(sprite_sheet()));
    game.add(path_of(0x450321), pack_if_smaller(weapon_icons()));
    game.add(path_of(0x450331), pack_if_smaller(bottom_panel()));
    game.add(path_of(0x450344), panel_bars());
    game.add(path_of(0x450357), pack_if_smaller(team_bars()));
    game.add(path_of(0x450368), message_font());
    game.add(path_of(0x450378), label_font());
    game.add(path_of(0x450388), pack_if_smaller(menu_background()));
    game.add(path_of(0x450398), pack_if_smaller(menu_font()));
    game.add(path_of(0x4503AB), team_markers());
    // Speech sample banks, named as the bank loader builds the path.
    for (size_t v = 0; v < kSpeechBankCount; v++)
        game.add(path_of(mxls::bank_path_prefix) + kSpeechBanks[v] + path_of(mxls::bank_path_suffix), sample_bank((int)v));
    // Stored landscapes: HILLS with its own far picture and parameters,
    // ISLANDS with neither (the default parameters pick layer set 0).
    auto level_file = [](const std::string& name, uint32_t extension_at) {
        const std::string folder = path_of(mxls::level_name_format);  // "LEVELS/%s"
        return folder.substr(0, folder.size() - 2) + name + "." + path_of(extension_at);
    };
    auto add_level = [&](const std::string& path, Bytes pcx) {
        if (pcx.size() >= 65536) fail(path + ": a stored landscape must stay below 65,536 bytes");
        game.add(path, std::move(pcx));
    };
    add_level(level_file("HILLS", mxls::landscape_picture_extension),
              pcx_file(level_landscape("HILLS", 0), scene_palette(kThemes[0]).rgb()));
    add_level(level_file("ISLANDS", mxls::landscape_picture_extension),
              pcx_file(level_landscape("ISLANDS", 3), scene_palette(kThemes[9]).rgb()));
    Canvas far(320, 200, 0);
    Palette sunset;
    sunset.ramp(0, 15, 250, 150, 80, 60, 30, 110);  // the far picture's colours 0-15
    for (int y = 0; y < 200; y++)
        for (int x = 0; x < 320; x++) far.set(x, y, (uint8_t)(15 - std::min(15, y / 13)));
    far.disc(160, 150, 30, 0);
    far.text_centred(160, 40, "HILLS", 15, 3);
    add_level(level_file("HILLS", mxls::far_picture_extension), pcx_file(far, sunset.rgb()));
    // Gravity, slide and wind in the middle, layer set 2 (ignored, as the
    // level has its own far picture), water set 1, CD track 5.
    const std::string parameters = "1,1,1,2,1,2\r\n";
    game.add(level_file("HILLS", mxls::LevelParameterExtFormat), Bytes(parameters.begin(), parameters.end()));
}

}  // namespace demo
