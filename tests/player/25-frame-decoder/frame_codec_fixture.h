// Fixture of the film codec's tests: the player data that only PLAY.EXE
// holds (dispatch tables, offset tables), two picture buffers, callback
// stand-ins, frame placement, and an independent test encoder.
//
// The encoder is written from the codec's bitstream rules alone: bit bytes
// fill from bit 7 down, and the next bit byte is reserved in the stream the
// moment the eighth bit of the current one is used; data bytes follow in the
// order a decoder asks for them.  It encodes a target picture losslessly as
// far as the codes allow, choosing at random among the leaves that give the
// target (fill, keep, copy) or a split, and models the decoding buffers
// itself, so its picture is what a decoder must produce.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "guest_fixture.h"
#include "player/play.h"

namespace codec_test {

constexpr u32 kPictureA = 0x500000;
constexpr u32 kPictureB = 0x510000;
constexpr u32 kFrame = 0x600000;  // behind an 8-byte chunk header
constexpr u32 kPaletteCallback = 0x4002C0;
constexpr u32 kFrameCallback = 0x400320;
constexpr u32 kBytes = PICTURE_BUFFER_BYTES;

using Picture = std::vector<u8>;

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
    std::vector<u8> codes;  // from the first bit byte on
    Picture picture;        // the buffer decoded into, after the frame
    int fills = 0, keeps = 0, copies = 0, overlapping_copies = 0, raw = 0, splits = 0;
};

// The codec's mixed stream of bit bytes and data bytes.
class StreamWriter {
public:
    StreamWriter() { reserve(); }
    void bit(int b) {
        if (b) bytes_[bit_byte_] |= (u8)(0x80 >> used_);
        if (++used_ == 8) reserve();
    }
    void byte(u8 v) { bytes_.push_back(v); }
    std::vector<u8> take() { return std::move(bytes_); }

private:
    void reserve() {
        bit_byte_ = bytes_.size();
        bytes_.push_back(0);
        used_ = 0;
    }
    std::vector<u8> bytes_;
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
            u8 v = target_[at(x, y)];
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
        u8 colour = target_[at(x, y)];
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
        if (c.code >= 0) w_.byte((u8)c.code);
        std::vector<u8> square(e * e);
        simulate(at(x, y), c.source, e, square.data(), false);
        for (int r = 0; r < e; r++)
            for (int k = 0; k < e; k++) work()[at(x + k, y + r)] = square[r * e + k];
    }

    bool uniform(int x, int y, int e) const {
        u8 v = target_[at(x, y)];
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
            if (source < 0 || source + (e - 1) * s_.pitch + e > (int)kBytes) return;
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
    bool simulate(int dest, int source, int e, u8* square, bool compare) {
        u8 local[64 * 64];
        u8* out = square ? square : local;
        const Picture& from = copy_from();
        for (int r = 0; r < e; r++)
            for (int k = 0; k < e; k++) {
                int a = source + r * s_.pitch + k;
                u8 v = from[a];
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
inline std::vector<u8> frame_bytes(int type, int edge, const std::vector<u8>& codes,
                                   const std::vector<u8>& palette = {}) {
    std::vector<u8> f{(u8)(type | (palette.empty() ? 0 : 0x40))};
    f.insert(f.end(), palette.begin(), palette.end());
    f.push_back((u8)edge);
    f.insert(f.end(), codes.begin(), codes.end());
    return f;
}

// Pictures to encode.  A key picture: noise, flat rectangles, and squares
// copied from up to 15 pixels left and up.  A changed picture: a base with
// rectangles moved by -8 to 7 pixels, filled rectangles and noise spots.
inline Picture key_picture(std::mt19937& rng, int width, int height, int pitch) {
    auto rnd = [&](int n) { return (int)(rng() % (u32)std::max(n, 1)); };
    Picture p(kBytes);
    for (auto& v : p) v = (u8)rnd(256);
    int area = width * height;
    for (int i = 0; i < 4 + area / 400; i++) {
        int w = 1 + rnd(std::min(width, 40)), h = 1 + rnd(std::min(height, 40));
        int x0 = rnd(width - w + 1), y0 = rnd(height - h + 1);
        u8 c = (u8)rnd(256);
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++) p[y * pitch + x] = c;
    }
    for (int i = 0; i < 2 + area / 800; i++) {
        int dx = rnd(16), dy = rnd(16), w = 2 + rnd(16), h = 2 + rnd(16);
        if (w + dx > width || h + dy > height) continue;
        int x0 = dx + rnd(width - w - dx + 1), y0 = dy + rnd(height - h - dy + 1);
        for (int y = y0; y < y0 + h; y++)
            for (int x = x0; x < x0 + w; x++) p[y * pitch + x] = p[(y - dy) * pitch + x - dx];
    }
    return p;
}

inline Picture changed_picture(std::mt19937& rng, const Picture& base, int width, int height, int pitch) {
    auto rnd = [&](int n) { return (int)(rng() % (u32)std::max(n, 1)); };
    Picture p = base;
    int area = width * height;
    for (int i = 0; i < 2 + area / 1000; i++) {
        int dx = rnd(16) - 8, dy = rnd(16) - 8, w = 2 + rnd(24), h = 2 + rnd(24);
        int x0 = rnd(width - w + 1), y0 = rnd(height - h + 1);
        for (int y = y0; y < y0 + h && y < height; y++)
            for (int x = x0; x < x0 + w && x < width; x++) {
                int sy = std::clamp(y + dy, 0, height - 1), sx = std::clamp(x + dx, 0, width - 1);
                p[y * pitch + x] = base[sy * pitch + sx];
            }
    }
    for (int i = 0; i < 2 + area / 2000; i++) {
        int w = 1 + rnd(20), h = 1 + rnd(20), x0 = rnd(width - w + 1), y0 = rnd(height - h + 1);
        u8 c = (u8)rnd(256);
        for (int y = y0; y < y0 + h && y < height; y++)
            for (int x = x0; x < x0 + w && x < width; x++) p[y * pitch + x] = c;
    }
    for (int i = 0; i < area / 200; i++) p[rnd(height) * pitch + rnd(width)] = (u8)rnd(256);
    return p;
}

// The decoder's dispatch tables and the block routines' offset tables, as
// PLAY.EXE holds them.
inline void place_tables() {
    const u32 fast[4] = {0x403AF2, 0x403B1A, 0x403B42, 0x403B6A};
    const u32 generic[4] = {0x403BB2, 0x403BD7, 0x403BFC, 0x403C54};
    for (u32 i = 0; i < 4; i++) {
        wr32(play::fast_type_table + 4 * i, fast[i]);
        wr32(play::generic_type_table + 4 * i, generic[i]);
    }
    for (u32 b = 0; b < 256; b++) {
        u32 copy = (u32)(-(i32)(b & 15) - 320 * (i32)(b >> 4));
        u32 motion = (u32)(((i32)(b >> 4) - 8) * 320 + ((i32)(b & 15) - 8));
        wr32(play::CopyOffsetTable + 4 * b, copy);
        wr32(play::copy_offset_table + 4 * b, copy);
        wr32(play::MotionOffsetTable + 4 * b, motion);
        wr32(play::motion_offset_table + 4 * b, motion);
    }
}

}  // namespace codec_test

class FrameCodecTest : public GuestTest {
protected:
    struct Call {
        char which;  // 'p' palette, 'f' frame
        u32 eax, edx, ebx;
    };
    static inline std::vector<Call> calls;

    void SetUp() override {
        GuestTest::SetUp();
        codec_test::place_tables();
        wr32(play::pitch, 320);
        use_buffers(true);
        calls.clear();
        add_function(codec_test::kPaletteCallback, [] {
            calls.push_back({'p', R.EAX, R.EDX, R.EBX});
            RET();
        });
        add_function(codec_test::kFrameCallback, [] {
            calls.push_back({'f', R.EAX, R.EDX, R.EBX});
            RET();
        });
    }

    // Two picture buffers, or one in both fields.
    void use_buffers(bool two) {
        wr32(play::current_buffer, codec_test::kPictureA);
        wr32(play::previous_buffer, two ? codec_test::kPictureB : codec_test::kPictureA);
    }
    void install_callbacks() {
        wr32(play::palette_callback, codec_test::kPaletteCallback);
        wr32(play::frame_callback, codec_test::kFrameCallback);
    }

    // Places a frame as the body of a video chunk ("00dc", its size) and
    // returns its address.
    u32 put_frame(const std::vector<u8>& frame, u32 at = codec_test::kFrame) {
        put_bytes(at - 8, {'0', '0', 'd', 'c'});
        wr32(at - 4, (u32)frame.size());
        put_bytes(at, frame);
        return at;
    }

    void decode(u32 frame, i32 width, i32 height, u32 colours = 0) {
        R.EAX = frame;
        R.EDX = (u32)width;
        R.EBX = (u32)height;
        R.ECX = colours;
        call_guest(play_403a00);
    }

    // Starts the bit reader on codes at `at`, as the frame decoder does
    // behind the block edge.
    void start_codes(u32 at) {
        R.EAX = at;
        call_guest(play_400f40);
    }

    codec_test::Picture picture(u32 buffer) const { return get_bytes(buffer, codec_test::kBytes); }
    void put_picture(u32 buffer, const codec_test::Picture& p) { put_bytes(buffer, p); }
    u32 current() const { return rd32(play::current_buffer); }
    u32 previous() const { return rd32(play::previous_buffer); }
    bool one_buffer() const { return current() == previous(); }

    // Encodes `target` as the next frame for the buffers as they stand,
    // decodes it through the frame decoder, and checks that the decoded
    // picture is the encoder's and that exactly the frame's bytes were read.
    codec_test::Encoded round_trip(const codec_test::EncodeOptions& options, const codec_test::Picture& target,
                                   std::mt19937& rng) {
        using namespace codec_test;
        Picture cur = picture(current()), prev = picture(previous());
        EncodeOptions s = options;
        if (s.edge == 8 && s.pitch == 320) s.copies = CopyRule::RowUnit;
        Encoded e = encode(s, target, cur, one_buffer() ? nullptr : &prev, rng);
        std::vector<u8> frame = frame_bytes(s.type, s.edge, e.codes);
        u32 at = put_frame(frame);
        decode(at, s.width, s.height);
        EXPECT_EQ(rd32(play::stream_pos), at + (u32)frame.size())
            << "type " << s.type << " edge " << s.edge << " " << s.width << " x " << s.height;
        EXPECT_TRUE(picture(previous()) == e.picture)
            << "type " << s.type << " edge " << s.edge << " " << s.width << " x " << s.height;
        return e;
    }
};
