// What keeps a frame inside its chunk and its pictures: reads past the
// chunk's end give 0, a block edge of 0 decodes no block, the block grid
// stays inside the 64,000-byte buffers, copies read from inside their
// buffer, and pictures outside plain memory decode alike.
#include "frame_codec_fixture.h"

using namespace codec_test;

TEST_F(FrameCodecTest, ReadsPastTheChunkEndGiveZero) {
    std::mt19937 rng(2511);
    for (int type = 1; type <= 4; type++)
        for (int edge : {4, 8}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " edge " << edge);
            Picture start = key_picture(rng, 64, 32, 320);
            EncodeOptions s;
            s.type = type, s.edge = edge, s.width = 64, s.height = 32;
            Encoded e = encode(s, key_picture(rng, 64, 32, 320), start, nullptr, rng);
            std::vector<u8> frame = frame_bytes(type, edge, e.codes);
            u32 cut = (u32)frame.size() / 2;
            // The frame with zeros from the cut on, in a chunk long enough.
            std::vector<u8> zeroed(frame.begin(), frame.begin() + cut);
            zeroed.resize(frame.size() + 400, 0);
            use_buffers(false);
            put_picture(kPictureA, start);
            decode(put_frame(zeroed), 64, 32);
            Picture want = picture(kPictureA);
            u32 want_end = rd32(play::stream_pos) - kFrame;
            // The frame cut short, with other bytes behind the cut.
            use_buffers(false);
            put_picture(kPictureA, start);
            put_frame(frame);
            wr32(kFrame - 4, cut);
            for (u32 i = cut; i < cut + 400; i++) wr8(kFrame + i, 0xFF);
            decode(kFrame, 64, 32);
            EXPECT_TRUE(picture(kPictureA) == want);
            EXPECT_EQ(rd32(play::stream_pos) - kFrame, want_end);
        }
}

TEST_F(FrameCodecTest, BlockEdgeZeroDecodesNoBlock) {
    install_callbacks();
    for (u8 type = 1; type <= 4; type++) {
        use_buffers(true);
        put_picture(kPictureA, Picture(kBytes, 0x42));
        calls.clear();
        u32 at = put_frame({type, 0x00, 0xFF, 0xFF, 0xFF});
        decode(at, 320, 200);
        EXPECT_EQ(rd32(play::stream_pos), at + 3);
        EXPECT_EQ(picture(kPictureA), Picture(kBytes, 0x42));
        EXPECT_EQ(current(), kPictureB);
        EXPECT_EQ(calls.size(), 1u);
    }
}

// A picture larger than the buffers: the grid keeps to the blocks that lie
// wholly inside them, and a block row keeps to its own picture rows.
TEST_F(FrameCodecTest, BlockGridStaysInsideTheBuffers) {
    for (int edge : {8, 5, 3}) {
        SCOPED_TRACE(edge);
        use_buffers(true);
        put_picture(kPictureA, Picture(kBytes, 0));
        guest_fill(kPictureA + kBytes, 0xAA, 4096);
        StreamWriter w;
        for (int block = 0; block < (400 / edge) * (300 / edge); block++) w.bit(0), w.byte(0x77);
        decode(put_frame(frame_bytes(1, edge, w.take())), 400, 300);
        Picture p = picture(kPictureA);
        int columns = 320 / edge, rows = 200 / edge;
        for (int y = 0; y < 200; y++)
            for (int x = 0; x < 320; x++)
                ASSERT_EQ(p[y * 320 + x], x < columns * edge && y < rows * edge ? 0x77 : 0) << x << "," << y;
        EXPECT_EQ(get_bytes(kPictureA + kBytes, 4096), std::vector<u8>(4096, 0xAA));
    }
}

// Copies whose source pokes out of the buffer read the nearest square that
// lies inside it: type 3 from above the first row, type 4 from below the last.
TEST_F(FrameCodecTest, CopySourcesStayInsideTheirBuffer) {
    for (int edge : {4, 8}) {
        SCOPED_TRACE(edge);
        use_buffers(true);
        put_picture(kPictureA, Picture(kBytes, 0));
        guest_fill(kPictureA - 4096, 0xAA, 4096);
        StreamWriter w;
        if (edge == 8) w.bit(1);  // the block's quadrants: the 4 x 4 squares below
        w.bit(0), w.bit(0), w.byte(0x11);  // (0, 0): a fill
        w.bit(0), w.bit(1), w.byte(0x10);  // (4, 0): a copy from one row up
        if (edge == 8) {
            for (int q = 0; q < 2; q++) w.bit(0), w.bit(0), w.byte(0x33);
        }
        decode(put_frame(frame_bytes(3, edge, w.take())), 8, edge == 8 ? 8 : 4);
        Picture p = picture(kPictureA);
        for (int y = 0; y < 4; y++)
            for (int x = 4; x < 8; x++) EXPECT_EQ(p[y * 320 + x], 0x11) << x << "," << y;
    }
    for (int edge : {4, 8}) {
        SCOPED_TRACE(edge);
        use_buffers(true);
        Picture prev(kBytes);
        for (u32 i = 0; i < kBytes; i++) prev[i] = (u8)(i % 251);
        put_picture(kPictureB, prev);
        guest_fill(kPictureB + kBytes, 0xAA, 4096);
        // Every block copied from its own place, but the last block row's
        // first square of edge 4 from 7 rows further down.
        StreamWriter w;
        int columns = 320 / edge, rows = 200 / edge;
        for (int b = 0; b < columns * rows; b++) {
            bool moved = b == (rows - 1) * columns;
            if (moved && edge == 8) w.bit(1), w.bit(0), w.bit(0), w.byte(0), w.bit(0), w.bit(0), w.byte(0);
            if (moved) w.bit(0), w.bit(1), w.byte(0xF8);
            if (moved && edge == 8) w.bit(0), w.bit(0), w.byte(0);
            if (!moved && edge == 8) w.bit(0), w.bit(1);
            if (!moved && edge == 4) w.bit(0), w.bit(1), w.byte(0x88);
        }
        decode(put_frame(frame_bytes(4, edge, w.take())), 320, 200);
        Picture p = picture(kPictureA);
        for (int y = 196; y < 200; y++)
            for (int x = 0; x < 4; x++) EXPECT_EQ(p[y * 320 + x], prev[y * 320 + 316 + x]) << x << "," << y;
    }
}

// Pictures whose 64,000 bytes run past the end of guest memory are decoded
// through the guest memory helpers, with their addresses wrapped: the
// result is that of the same pictures anywhere else.
TEST_F(FrameCodecTest, PicturesAtTheEndOfMemoryDecodeAlike) {
    std::mt19937 rng(2512);
    constexpr u32 kHigh = GUEST_MEM_SIZE - 0x1000;
    for (int type = 3; type <= 4; type++) {
        SCOPED_TRACE(type);
        Picture a = key_picture(rng, 320, 200, 320), b = key_picture(rng, 320, 200, 320);
        EncodeOptions s;
        s.type = type;
        s.copies = CopyRule::RowUnit;
        Encoded e = encode(s, key_picture(rng, 320, 200, 320), a, &b, rng);
        std::vector<u8> frame = frame_bytes(type, 8, e.codes);
        Picture got[2];
        for (int place = 0; place < 2; place++) {
            u32 cur = place ? kHigh : kPictureA, prev = place ? kHigh - 0x20000 : kPictureB;
            if (type == 4 && place) std::swap(cur, prev);  // the reference picture wraps
            put_picture(cur, a);
            put_picture(prev, b);
            wr32(play::current_buffer, cur);
            wr32(play::previous_buffer, prev);
            decode(put_frame(frame), 320, 200);
            got[place] = picture(cur);
        }
        EXPECT_TRUE(got[0] == e.picture);
        EXPECT_TRUE(got[1] == e.picture);
    }
}

// Frames of random bytes, of any type, edge and picture size, at several
// pitches, with one and with two buffers: nothing outside the two picture
// buffers is written.
TEST_F(FrameCodecTest, RandomBytesStayInsideTheBuffers) {
    std::mt19937 rng(2513);
    const u32 gap = kPictureB - (kPictureA + kBytes);
    for (int trial = 0; trial < 300; trial++) {
        SCOPED_TRACE(trial);
        use_buffers(rng() % 2);
        wr32(play::pitch, (u32)(trial % 3 == 0 ? 320 : trial % 3 == 1 ? 333 : 64));
        guest_fill(kPictureA - 4096, 0xAA, kPictureB + kBytes + 4096 - (kPictureA - 4096));
        guest_fill(kPictureA, 0, kBytes);
        guest_fill(kPictureB, 0, kBytes);
        std::vector<u8> frame(8 + rng() % 3000);
        for (auto& b : frame) b = (u8)rng();
        frame[0] = (u8)(frame[0] & 0xB3);              // types 0-3 and 8-11, sometimes a palette
        if (rng() % 2) frame[0] = (u8)(frame[0] | 4);  // and 4-7, 12-15
        if (rng() % 2) frame[frame[0] & 0x40 ? 4 : 1] = 8;
        decode(put_frame(frame), 1 + (i32)(rng() % 420), 1 + (i32)(rng() % 320), 1);
        EXPECT_EQ(get_bytes(kPictureA - 4096, 4096), std::vector<u8>(4096, 0xAA));
        EXPECT_EQ(get_bytes(kPictureA + kBytes, gap), std::vector<u8>(gap, 0xAA));
        EXPECT_EQ(get_bytes(kPictureB + kBytes, 4096), std::vector<u8>(4096, 0xAA));
    }
}
