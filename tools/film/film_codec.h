// The film codec's encoder: turns 8-bit pictures into the frames the film
// player decodes.  Used by the generated game folder for its films and by the
// player's tests.
//
// The encoder is written from the codec's bitstream rules alone: bit bytes
// fill from bit 7 down, and the next bit byte is reserved in the stream the
// moment the eighth bit of the current one is used; data bytes follow in the
// order a decoder asks for them.  It encodes a target picture losslessly as
// far as the codes allow, choosing at random among the leaves that give the
// target (fill, keep, copy) or a split, and models the decoding buffers
// itself, so its picture is what a decoder must produce.
//
// A frame is a flags byte (coding type 1 to 4, bit 6 when an inline palette
// of red, green, blue bytes follows), the palette, the block edge and the
// codes.  Pictures are 320 bytes a row, 200 rows: the player's frame buffers.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace film {

constexpr uint32_t kPictureBytes = 64000;  // one frame buffer of the player

using Picture = std::vector<uint8_t>;

// How a copied square is moved: pixel by pixel (the generic path) or one
// row at a time, each source row read whole before it is written (the
// routines for 8 x 8 blocks).
enum class CopyRule { PixelByPixel, RowUnit };

struct EncodeOptions {
    int type = 1;
    int edge = 8;
    int width = 320;
    int height = 200;
    int pitch = 320;
    CopyRule copies = CopyRule::PixelByPixel;
    bool avoid_row_overlap = false;  // no copy whose source overlaps it within a row
    int leaf_percent = 75;           // how often a possible leaf is taken instead of a split
};

struct Encoded {
    std::vector<uint8_t> codes;  // from the first bit byte on
    Picture picture;             // the buffer decoded into, after the frame
    int fills = 0, keeps = 0, copies = 0, overlapping_copies = 0, raw = 0, splits = 0;
};

// The codec's mixed stream of bit bytes and data bytes.
class StreamWriter {
public:
    StreamWriter() { reserve(); }
    void bit(int b) {
        if (b) bytes_[bit_byte_] |= (uint8_t)(0x80 >> used_);
        if (++used_ == 8) reserve();
    }
    void byte(uint8_t v) { bytes_.push_back(v); }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    void reserve() {
        bit_byte_ = bytes_.size();
        bytes_.push_back(0);
        used_ = 0;
    }
    std::vector<uint8_t> bytes_;
    size_t bit_byte_ = 0;
    int used_ = 0;
};

class Encoder {
public:
    Encoder(const EncodeOptions& options, const Picture& target, const Picture& current, const Picture* previous,
            std::mt19937& rng)
        : s_(options), target_(target), rng_(rng) {
        out_.picture = current;
        if (previous) previous_ = *previous;
    }

    Encoded run() {
        int columns = s_.width / s_.edge, rows = s_.height / s_.edge;
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < columns; c++) node(c * s_.edge, r * s_.edge, s_.edge);
        out_.codes = w_.take();
        return std::move(out_);
    }

private:
    struct Copy {
        int source;  // offset of the source square's first pixel
        int code;    // offset or motion byte, -1 for none
        bool overlapping;
    };

    int at(int x, int y) const { return y * s_.pitch + x; }
    Picture& work() { return out_.picture; }
    // Where type-4 copies read: the other buffer, or with one buffer the
    // picture being decoded itself.
    const Picture& copy_from() const { return s_.type == 4 && !previous_.empty() ? previous_ : out_.picture; }
    bool aliased() const { return &copy_from() == &out_.picture; }

    void node(int x, int y, int e) {
        if (e < 2) {
            uint8_t v = target_[at(x, y)];
            w_.byte(v);
            work()[at(x, y)] = v;
            out_.raw++;
            return;
        }
        bool fill = uniform(x, y, e);
        bool keep = s_.type == 2 && kept(x, y, e);
        std::vector<Copy> copies;
        if ((s_.type == 3 && e != 8) || s_.type == 4) copies = copy_candidates(x, y, e);
        int choices = fill + keep + (copies.empty() ? 0 : 1);
        if (choices == 0 || (int)(rng_() % 100) >= s_.leaf_percent) return split(x, y, e);
        int pick = (int)(rng_() % choices);
        if (fill && pick-- == 0) return emit_fill(x, y, e);
        if (keep && pick-- == 0) return emit_keep();
        emit_copy(x, y, e, copies[rng_() % copies.size()]);
    }

    void split(int x, int y, int e) {
        out_.splits++;
        w_.bit(1);
        int h = e / 2;
        node(x, y, h);
        node(x + h, y, h);
        node(x, y + h, h);
        node(x + h, y + h, h);
    }

    void emit_fill(int x, int y, int e) {
        out_.fills++;
        uint8_t colour = target_[at(x, y)];
        w_.bit(0);
        if (s_.type == 2) w_.bit(1);
        if ((s_.type == 3 && e != 8) || s_.type == 4) w_.bit(0);
        w_.byte(colour);
        for (int r = 0; r < e; r++)
            for (int k = 0; k < e; k++) work()[at(x + k, y + r)] = colour;
    }

    void emit_keep() {
        out_.keeps++;
        w_.bit(0);
        w_.bit(0);
    }

    void emit_copy(int x, int y, int e, const Copy& c) {
        out_.copies++;
        out_.overlapping_copies += c.overlapping;
        w_.bit(0);
        w_.bit(1);
        if (c.code >= 0) w_.byte((uint8_t)c.code);
        std::vector<uint8_t> square(e * e);
        simulate(at(x, y), c.source, e, square.data(), false);
        for (int r = 0; r < e; r++)
            for (int k = 0; k < e; k++) work()[at(x + k, y + r)] = square[r * e + k];
    }

    bool uniform(int x, int y, int e) const {
        uint8_t v = target_[at(x, y)];
        for (int r = 0; r < e; r++)
            for (int k = 0; k < e; k++)
                if (target_[at(x + k, y + r)] != v) return false;
        return true;
    }

    bool kept(int x, int y, int e) const {
        for (int r = 0; r < e; r++)
            for (int k = 0; k < e; k++)
                if (out_.picture[at(x + k, y + r)] != target_[at(x + k, y + r)]) return false;
        return true;
    }

    std::vector<Copy> copy_candidates(int x, int y, int e) {
        std::vector<Copy> found;
        auto consider = [&](int dx, int dy, int code) {
            int source = at(x + dx, y + dy);
            if (source < 0 || source + (e - 1) * s_.pitch + e > (int)kPictureBytes) return;
            bool overlapping = aliased() && dy == 0 && dx < 0 && dx > -e;
            if (overlapping && s_.avoid_row_overlap) return;
            if (simulate(at(x, y), source, e, nullptr, true)) found.push_back({source, code, overlapping});
        };
        if (s_.type == 3) {
            for (int b = 0; b < 256; b++) consider(-(b & 15), -(b >> 4), b);
        } else if (e >= 8) {
            consider(0, 0, -1);
        } else {
            for (int m = 0; m < 256; m++) consider((m & 15) - 8, (m >> 4) - 8, m);
        }
        return found;
    }

    // The pixels a copy of the square at `dest` from `source` gives, by the
    // copy rule, into `square`; with `compare`, whether they are the
    // target's (stopping at the first that is not).
    bool simulate(int dest, int source, int e, uint8_t* square, bool compare) {
        uint8_t local[64 * 64];
        uint8_t* out = square ? square : local;
        const Picture& from = copy_from();
        for (int r = 0; r < e; r++)
            for (int k = 0; k < e; k++) {
                int a = source + r * s_.pitch + k;
                uint8_t v = from[a];
                int rel = a - dest;
                if (aliased() && rel >= 0) {
                    int rr = rel / s_.pitch, kk = rel % s_.pitch;
                    bool written = s_.copies == CopyRule::PixelByPixel ? (rr < r || (rr == r && kk < k)) : rr < r;
                    if (rr < e && kk < e && written) v = out[rr * e + kk];
                }
                if (compare && v != target_[dest + r * s_.pitch + k]) return false;
                out[r * e + k] = v;
            }
        return true;
    }

    EncodeOptions s_;
    const Picture& target_;
    Picture previous_;
    std::mt19937& rng_;
    StreamWriter w_;
    Encoded out_;
};

inline Encoded encode(const EncodeOptions& options, const Picture& target, const Picture& current,
                      const Picture* previous, std::mt19937& rng) {
    return Encoder(options, target, current, previous, rng).run();
}

// A whole frame: flags (type, and bit 6 with a palette), palette, block
// edge, codes.
inline std::vector<uint8_t> frame_bytes(int type, int edge, const std::vector<uint8_t>& codes,
                                        const std::vector<uint8_t>& palette = {}) {
    std::vector<uint8_t> f{(uint8_t)(type | (palette.empty() ? 0 : 0x40))};
    f.insert(f.end(), palette.begin(), palette.end());
    f.push_back((uint8_t)edge);
    f.insert(f.end(), codes.begin(), codes.end());
    return f;
}

}  // namespace film
