// Drawing and file-format helpers of the game-file generator: a picture of
// palette indices with shapes and text in a small built-in 5 x 7 font, the
// game's packed format, 256-colour PCX files and the game's palettes.
#pragma once

#include <cstdint>
#include <string_view>

#include "tools/demo-game/demo_game.h"

namespace demo {

// A picture of one palette index per pixel, rows top to bottom, no padding.
struct Canvas {
    int width, height;
    Bytes pixels;

    Canvas(int w, int h, uint8_t fill = 0) : width(w), height(h), pixels((size_t)w * h, fill) {}
    // Pixels outside the picture are left out.
    void set(int x, int y, uint8_t colour) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[(size_t)y * width + x] = colour;
    }
    uint8_t get(int x, int y) const { return pixels[(size_t)y * width + x]; }
    void fill_rect(int x, int y, int w, int h, uint8_t colour);
    void frame_rect(int x, int y, int w, int h, uint8_t colour);
    void disc(int cx, int cy, int r, uint8_t colour);
    // A line of text in the built-in font, its top-left corner at (x, y),
    // each font pixel `scale` pixels square; `shadow` (unless it is `ink`)
    // is drawn one pixel down and right first.  Lower-case letters draw as
    // capitals; characters without a glyph draw as "?".
    void text(int x, int y, std::string_view s, uint8_t ink, int scale = 1, int shadow = -1);
    // The same, centred on column `cx`.
    void text_centred(int cx, int y, std::string_view s, uint8_t ink, int scale = 1, int shadow = -1);
    // Copies a w x h block of `from` at (fx, fy) to (x, y).
    void blit(const Canvas& from, int fx, int fy, int w, int h, int x, int y);
};

// The rows of the built-in font's glyph for `c`, bit 4 the leftmost of the
// five columns.
const uint8_t* glyph5x7(char c);
// Width in pixels of a text in the built-in font at scale 1 (6 per
// character, the last one's gap not counted).
int text_width(std::string_view s);

// The game's packed format: the 12-byte header (the packed-file magic, the
// checksum, the unpacked size) and a token stream of literal runs and
// matches found by a greedy search.
Bytes pack(const Bytes& data);
// The checksum of the packed format (rotate left by one, XOR the byte).
uint32_t packed_checksum(const Bytes& data);
// The packed file when it fits the game's 40,960-byte scratch buffer and is
// smaller, otherwise the data as it stands.
Bytes pack_if_smaller(const Bytes& data);

// A 256-colour PCX file (version 5, one 8-bit plane, run-length encoded) of
// the picture with the 768-byte palette appended.
Bytes pcx_file(const Canvas& picture, const Bytes& palette_rgb);

// A palette as the game keeps it: 256 entries of {0, red, green, blue}.
struct Palette {
    Bytes entries = Bytes(1024, 0);
    void set(int i, int r, int g, int b);
    // Entries first..last blend from (r0, g0, b0) to (r1, g1, b1).
    void ramp(int first, int last, int r0, int g0, int b0, int r1, int g1, int b1);
    // The 768 bytes of red, green, blue a PCX file carries.
    Bytes rgb() const;
};

}  // namespace demo
