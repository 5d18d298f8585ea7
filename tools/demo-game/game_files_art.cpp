/*
 * Draws shapes and bitmap text into pictures of palette indices, and turns pictures, palettes and
 * raw bytes into the packed and PCX byte formats. Drawing ends in Canvas::set, which drops pixels
 * outside the picture, so shapes and text may hang over an edge. The packer writes a header, then
 * walks the data once, collecting literals until a match is found and writing both through the
 * same field writer. The PCX writer reads a Canvas row by row and appends palette bytes in the
 * layout that Palette::rgb returns.
 */
#include "tools/demo-game/game_files_art.h"

#include <algorithm>
#include <cstring>

#include "tools/demo-game/game_files_names.h"

namespace demo {

namespace {

// The built-in 5 x 7 font: a character and its seven rows, bit 4 leftmost.
struct Glyph {
    char c;
    uint8_t rows[7];
};

// The low five bits of a row are its pixels: the top row of A, 0x0E, is 01110 and lights the
// middle three columns.
const Glyph kGlyphs[] = {
    {' ', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}, {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}}, {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1E}}, {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}}, {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}}, {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}}, {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}}, {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}}, {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}}, {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}}, {'Y', {0x11, 0x11, 0x11, 0x0A, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}}, {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}}, {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}}, {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}}, {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}}, {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}}, {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {';', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x04, 0x08}}, {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'?', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x00, 0x04}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'\'', {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}}, {'"', {0x0A, 0x0A, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {'(', {0x02, 0x04, 0x08, 0x08, 0x08, 0x04, 0x02}}, {')', {0x08, 0x04, 0x02, 0x02, 0x02, 0x04, 0x08}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}}, {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {'+', {0x00, 0x04, 0x04, 0x1F, 0x04, 0x04, 0x00}}, {'=', {0x00, 0x00, 0x1F, 0x00, 0x1F, 0x00, 0x00}},
    {'<', {0x02, 0x04, 0x08, 0x10, 0x08, 0x04, 0x02}}, {'>', {0x08, 0x04, 0x02, 0x01, 0x02, 0x04, 0x08}},
    {'#', {0x0A, 0x0A, 0x1F, 0x0A, 0x1F, 0x0A, 0x0A}}, {'*', {0x00, 0x04, 0x15, 0x0E, 0x15, 0x04, 0x00}},
    {'_', {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x1F}}, {'[', {0x0E, 0x08, 0x08, 0x08, 0x08, 0x08, 0x0E}},
    {']', {0x0E, 0x02, 0x02, 0x02, 0x02, 0x02, 0x0E}}, {'@', {0x0E, 0x11, 0x17, 0x15, 0x17, 0x10, 0x0E}},
    {'&', {0x0C, 0x12, 0x14, 0x08, 0x15, 0x12, 0x0D}}, {'$', {0x04, 0x0F, 0x14, 0x0E, 0x05, 0x1E, 0x04}},
};

}  // namespace

const uint8_t* glyph5x7(char c) {
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    for (const Glyph& g : kGlyphs)
        if (g.c == c) return g.rows;
    // This recursion stops after one level because '?' is in kGlyphs; removing that entry would
    // make it endless.
    return glyph5x7('?');
}

// Three characters take 3 * 6 - 1 = 17 pixels; empty text is handled apart because the formula
// would give -1.
int text_width(std::string_view s) { return s.empty() ? 0 : (int)s.size() * 6 - 1; }

void Canvas::fill_rect(int x, int y, int w, int h, uint8_t colour) {
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) set(x + i, y + j, colour);
}

// The border lies inside the w x h area, hence the - 1 on the far edges.
void Canvas::frame_rect(int x, int y, int w, int h, uint8_t colour) {
    fill_rect(x, y, w, 1, colour);
    fill_rect(x, y + h - 1, w, 1, colour);
    fill_rect(x, y, 1, h, colour);
    fill_rect(x + w - 1, y, 1, h, colour);
}

// The limit r * r + r gives a rounder outline than r * r: radius 2 allows sums up to 6, so (2, 1)
// with 5 is drawn and the corner (2, 2) with 8 is not.
void Canvas::disc(int cx, int cy, int r, uint8_t colour) {
    for (int y = -r; y <= r; y++)
        for (int x = -r; x <= r; x++)
            if (x * x + y * y <= r * r + r) set(cx + x, cy + y, colour);
}

void Canvas::text(int x, int y, std::string_view s, uint8_t ink, int scale, int shadow) {
    // The inner call leaves shadow at its default of -1, which ends the recursion. The offset
    // stays one pixel at any scale, and the ink drawn afterwards covers the overlap.
    if (shadow >= 0 && shadow != ink) text(x + 1, y + 1, s, (uint8_t)shadow, scale);
    for (size_t k = 0; k < s.size(); k++) {
        const uint8_t* rows = glyph5x7(s[k]);
        for (int r = 0; r < 7; r++)
            for (int c = 0; c < 5; c++)
                if (rows[r] & (0x10 >> c)) fill_rect(x + (int)k * 6 * scale + c * scale, y + r * scale, scale, scale, ink);
    }
}

void Canvas::text_centred(int cx, int y, std::string_view s, uint8_t ink, int scale, int shadow) {
    // Scaling comes before halving: two characters at scale 2 start 11 * 2 / 2 = 11 pixels left of
    // cx.
    text(cx - text_width(s) * scale / 2, y, s, ink, scale, shadow);
}

// Only the destination is clipped; get checks no bounds, so the source block must lie inside
// `from`.
void Canvas::blit(const Canvas& from, int fx, int fy, int w, int h, int x, int y) {
    for (int j = 0; j < h; j++)
        for (int i = 0; i < w; i++) set(x + i, y + j, from.get(fx + i, fy + j));
}

// ---- the packed format ----

uint32_t packed_checksum(const Bytes& data) {
    uint32_t h = 0;
    // The bit shifted out at the top returns at the bottom, so the order of the bytes matters;
    // empty data gives 0.
    for (uint8_t b : data) h = ((h << 1) | (h >> 31)) ^ b;
    return h;
}

namespace {

// A count field (kind in bit 7) or a distance field: the value's high bits in
// the first byte beside the number of further bytes, then those bytes, most
// significant first.
void put_field(Bytes& out, uint32_t value, int first_bits, uint8_t kind_bits) {
    // Finds the fewest extra bytes that leave a first part fitting in first_bits. With 5 bits, 299
    // (0x12B) needs one: the first byte is 0x20 | 0x01 = 0x21, then 0x2B follows.
    int extra = 0;
    while (extra < 3 && value >= (1u << (first_bits + 8 * extra))) extra++;
    const int length_shift = first_bits;  // the extra-byte count sits above the first byte's value bits
    out.push_back((uint8_t)(kind_bits | (extra << length_shift) | (value >> (8 * extra))));
    for (int i = extra - 1; i >= 0; i--) out.push_back((uint8_t)(value >> (8 * i)));
}

void put_literals(Bytes& out, const Bytes& data, size_t from, size_t to) {
    while (from < to) {
        // Runs are split at 1 MB, so n - 1 always fits a count field with two extra bytes. An
        // empty range writes no token.
        const size_t n = std::min<size_t>(to - from, 1u << 20);
        put_field(out, (uint32_t)(n - 1), 5, 0x00);
        out.insert(out.end(), data.begin() + (ptrdiff_t)from, data.begin() + (ptrdiff_t)(from + n));
        from += n;
    }
}

}  // namespace

Bytes pack(const Bytes& data) {
    // Copies four characters only, leaving out the string's closing NUL.
    Bytes out(kPackedMagic, kPackedMagic + 4);
    const uint32_t checksum = packed_checksum(data), size = (uint32_t)data.size();
    // Header numbers go out least significant byte first, unlike the extra bytes of token fields.
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(checksum >> (8 * i)));
    for (int i = 0; i < 4; i++) out.push_back((uint8_t)(size >> (8 * i)));

    // Greedy matching over a hash of the next three bytes, chains of earlier
    // places with the same hash, a window of 1 MB and a few tries per place.
    constexpr size_t kWindow = 1u << 20, kMinMatch = 4, kTries = 24;
    constexpr uint32_t kHashBits = 15;
    // head holds the latest place for each hash and prev links a place to the one before it; -1
    // ends a chain.
    std::vector<int32_t> head(1u << kHashBits, -1), prev(data.size(), -1);
    auto hash_at = [&](size_t i) {
        return ((uint32_t)data[i] * 506832829u ^ (uint32_t)data[i + 1] * 2654435761u ^ (uint32_t)data[i + 2] * 40503u) >>
               (32 - kHashBits);
    };
    auto insert = [&](size_t i) {
        // hash_at reads three bytes, so the last two places are never hashed.
        if (i + 2 < data.size()) {
            const uint32_t h = hash_at(i);
            prev[i] = head[h];
            head[h] = (int32_t)i;
        }
    };
    size_t literal_start = 0, i = 0;
    while (i < data.size()) {
        size_t best_length = 0, best_distance = 0;
        if (i + 2 < data.size()) {
            int32_t candidate = head[hash_at(i)];
            for (size_t tries = 0; candidate >= 0 && tries < kTries; tries++, candidate = prev[(size_t)candidate]) {
                const size_t distance = i - (size_t)candidate;
                // Chains run from newest to oldest, so once one distance is too great the rest are
                // too.
                if (distance > kWindow) break;
                size_t length = 0;
                while (i + length < data.size() && data[(size_t)candidate + length] == data[i + length]) length++;
                // The strict comparison keeps the nearest of equally long matches, whose distance
                // field is the shortest or equal.
                if (length > best_length) best_length = length, best_distance = distance;
            }
        }
        // Pending literals must go out before the match to keep the stream in data order. A match
        // may overlap its own output: eight equal bytes become one literal and a match of length 7
        // at distance 1, written as 0x00, the byte, 0x86, 0x00.
        if (best_length >= kMinMatch) {
            put_literals(out, data, literal_start, i);
            put_field(out, (uint32_t)(best_length - 1), 5, 0x80);
            put_field(out, (uint32_t)(best_distance - 1), 6, 0x00);
            // Places inside the match are entered too, so later matches can start there.
            for (size_t k = 0; k < best_length; k++) insert(i + k);
            i += best_length;
            literal_start = i;
        } else {
            insert(i);
            i++;
        }
    }
    // Literals after the last match are still pending here; empty data leaves just the 12-byte
    // header.
    put_literals(out, data, literal_start, data.size());
    return out;
}

Bytes pack_if_smaller(const Bytes& data) {
    Bytes packed = pack(data);
    // The packed size includes the header, and a tie keeps the plain data.
    return packed.size() <= 40960 && packed.size() < data.size() ? packed : data;
}

// ---- PCX ----

Bytes pcx_file(const Canvas& picture, const Bytes& palette_rgb) {
    Bytes f(128, 0);
    // PCX stores the last column and row, not the size: width 320 gives 319 (0x013F), written as
    // 0x3F, 0x01.
    const uint16_t xmax = (uint16_t)(picture.width - 1), ymax = (uint16_t)(picture.height - 1);
    const uint16_t bytes_per_line = (uint16_t)picture.width;
    f[0] = 10;  // ZSoft
    f[1] = 5;   // version 5: 256 colours
    f[2] = 1;   // run-length encoded
    f[3] = 8;   // bits per pixel
    f[8] = (uint8_t)xmax, f[9] = (uint8_t)(xmax >> 8);
    f[10] = (uint8_t)ymax, f[11] = (uint8_t)(ymax >> 8);
    f[12] = 72, f[14] = 72;  // resolution in dots per inch
    f[65] = 1;               // one plane
    f[66] = (uint8_t)bytes_per_line, f[67] = (uint8_t)(bytes_per_line >> 8);
    f[68] = 1;  // colour palette
    for (int y = 0; y < picture.height; y++) {
        for (int x = 0; x < picture.width;) {
            const uint8_t v = picture.get(x, y);
            // A run ends with its row and holds at most 63 pixels, the most that six count bits
            // can carry. A row of 100 equal pixels becomes runs of 63 and 37, with count bytes
            // 0xFF and 0xE5.
            int n = 1;
            while (x + n < picture.width && n < 63 && picture.get(x + n, y) == v) n++;
            // A lone value of 0xC0 or more would read as a count byte, so it is written as a run
            // of one, 0xC1 first.
            if (n > 1 || v >= 0xC0) f.push_back((uint8_t)(0xC0 + n));
            f.push_back(v);
            x += n;
        }
    }
    // The byte 12 marks the palette; readers look for it 769 bytes before the end, so palette_rgb
    // must be exactly 768 bytes.
    f.push_back(12);
    f.insert(f.end(), palette_rgb.begin(), palette_rgb.end());
    return f;
}

// ---- palettes ----

void Palette::set(int i, int r, int g, int b) {
    // Colour parts are clamped but the index is not checked; i must be 0 to 255.
    entries[(size_t)i * 4 + 0] = 0;
    entries[(size_t)i * 4 + 1] = (uint8_t)std::clamp(r, 0, 255);
    entries[(size_t)i * 4 + 2] = (uint8_t)std::clamp(g, 0, 255);
    entries[(size_t)i * 4 + 3] = (uint8_t)std::clamp(b, 0, 255);
}

// Both ends are hit exactly, with integer division between: 0 to 255 over four entries gives 0,
// 85, 170, 255. A single entry gets the first colour, since the divisor is kept at 1 or more.
void Palette::ramp(int first, int last, int r0, int g0, int b0, int r1, int g1, int b1) {
    const int n = last - first;
    for (int i = first; i <= last; i++) {
        const int k = i - first;
        set(i, r0 + (r1 - r0) * k / std::max(n, 1), g0 + (g1 - g0) * k / std::max(n, 1), b0 + (b1 - b0) * k / std::max(n, 1));
    }
}

// Starting at part 1 skips the leading zero of each entry, turning 1024 bytes into 768.
Bytes Palette::rgb() const {
    Bytes out;
    for (int i = 0; i < 256; i++)
        for (int c = 1; c <= 3; c++) out.push_back(entries[(size_t)i * 4 + c]);
    return out;
}

}  // namespace demo
