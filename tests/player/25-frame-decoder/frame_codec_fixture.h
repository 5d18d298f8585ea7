// Fixture of the film codec's tests: the player data that only PLAY.EXE
// holds (dispatch tables, offset tables), two picture buffers, callback
// stand-ins, frame placement, pictures to encode, and the project's encoder
// (tools/film), which is written from the codec's bitstream rules alone.
#pragma once

#include <algorithm>
#include <random>
#include <vector>

#include "guest_fixture.h"
#include "player/play.h"
#include "tools/film/film_codec.h"

namespace codec_test {

constexpr u32 kPictureA = 0x500000;
constexpr u32 kPictureB = 0x510000;
constexpr u32 kFrame = 0x600000;  // behind an 8-byte chunk header
constexpr u32 kPaletteCallback = 0x4002C0;
constexpr u32 kFrameCallback = 0x400320;
constexpr u32 kBytes = PICTURE_BUFFER_BYTES;

using film::CopyRule;
using film::encode;
using film::Encoded;
using film::EncodeOptions;
using film::Encoder;
using film::frame_bytes;
using film::Picture;
using film::StreamWriter;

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
