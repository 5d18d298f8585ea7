// The frame decoder: byte and bit readers, frame format, dispatch, buffer
// swap, callbacks, key-frame wait, and the generic block decoders' worked
// examples.
#include "frame_codec_fixture.h"
#include "pc/vga/vga.h"

using namespace codec_test;

namespace {

std::vector<u8> row_of(const Picture& p, int y, int x0, int n, int pitch = 320) {
    return std::vector<u8>(p.begin() + y * pitch + x0, p.begin() + y * pitch + x0 + n);
}

}  // namespace

TEST_F(FrameCodecTest, BitReaderTakesBitsFromBitSevenDownAndTheNextByteAtTheEighth) {
    put_bytes(0x700000, {0xA5, 0x3C, 0x77});
    R.ECX = 0x11111111;
    R.EDX = 0x22222222;
    start_codes(0x700000);
    EXPECT_EQ(R.ECX, 0x11111111u);
    EXPECT_EQ(R.EDX, 0x22222222u);
    const int expected[16] = {1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 0, 0};
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(rd8(play::current_bit), expected[i]) << "bit " << i;
        if (i == 15) break;
        call_guest(play_400f70);
    }
    EXPECT_EQ(rd32(play::stream_pos), 0x700002u);  // past A5h and 3Ch
    call_guest(play_400f70);
    EXPECT_EQ(rd32(play::stream_pos), 0x700003u);  // the sixteenth advance takes 77h
    EXPECT_EQ(rd8(play::current_bit), 0);
    EXPECT_EQ(rd8(play::bit_shift), 0xEF);
}

TEST_F(FrameCodecTest, ByteReaderReturnsTheByteInAlAndTheOldPositionAbove) {
    wr32(play::stream_pos, 0x12345678);
    wr8(0x12345678 & GUEST_MEM_MASK, 0x9A);
    R.EBX = 0xB0B0B0B0;
    call_guest(play_400f20);
    EXPECT_EQ(R.EAX, 0x1234569Au);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(rd32(play::stream_pos), 0x12345679u);
}

TEST_F(FrameCodecTest, InlinePaletteFrameOfTwoBlocks) {
    install_callbacks();
    u32 at = put_frame({0x41, 0x00, 0x00, 0x00, 0x3F, 0x3F, 0x3F, 0x04, 0x84, 0x11, 0x12, 0x13, 0x14, 0x21,
                        0x00, 0x22, 0x23, 0x24});
    R.ESI = 0x5151;
    R.EDI = 0x6161;
    R.EBP = 0x7171;
    decode(at, 8, 4, 2);
    EXPECT_EQ(R.ESI, 0x5151u);
    EXPECT_EQ(R.EDI, 0x6161u);
    EXPECT_EQ(R.EBP, 0x7171u);
    EXPECT_EQ(R.ESP, kStackTop);
    EXPECT_EQ(rd32(play::stream_pos), at + 18);
    EXPECT_EQ(current(), kPictureB);  // swapped
    EXPECT_EQ(previous(), kPictureA);
    Picture p = picture(kPictureA);
    const std::vector<u8> top{0x11, 0x11, 0x12, 0x12, 0x21, 0x21, 0x22, 0x22};
    const std::vector<u8> bottom{0x13, 0x13, 0x14, 0x14, 0x23, 0x23, 0x24, 0x24};
    for (int y = 0; y < 4; y++) EXPECT_EQ(row_of(p, y, 0, 8), y < 2 ? top : bottom) << "row " << y;
    EXPECT_EQ(p[8], 0);  // right of the picture: untouched
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].which, 'p');
    EXPECT_EQ(calls[0].eax, at + 1);
    EXPECT_EQ(calls[1].which, 'f');
    EXPECT_EQ(calls[1].eax, kPictureA);
}

// Which frames are dropped or decoded: the stream read, the buffers, the
// callbacks and the key-frame wait.
TEST_F(FrameCodecTest, FrameTypesAndTheKeyFrameWait) {
    struct Case {
        u8 flags;
        u32 waiting;
        bool decoded;
        u32 bytes_read;  // of the frame 'flags, 3 palette bytes, 04h, 00h, ...'
    };
    const Case cases[] = {
        {0x40, 0, false, 4}, {0x40, 1, false, 4}, {0x42, 1, false, 4}, {0x44, 1, false, 4},
        {0x42, 0, true, 6},  {0x41, 1, true, 6},  {0x43, 1, true, 6},  {0x47, 1, true, 6},
    };
    install_callbacks();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "flags " << std::hex << (int)c.flags << " waiting " << c.waiting);
        calls.clear();
        use_buffers(true);
        wr32(play::wait_key_frame, c.waiting);
        // A picture 2 pixels high has no row of 4 x 4 blocks: a decoded
        // frame reads its flags, palette, block edge and one bit byte.
        u32 at = put_frame({c.flags, 1, 2, 3, 0x04, 0x00, 0x00, 0x00, 0x00});
        decode(at, 4, 2, 1);
        EXPECT_EQ(rd32(play::stream_pos), at + c.bytes_read);
        EXPECT_EQ(current(), c.decoded ? kPictureB : kPictureA);
        EXPECT_EQ(rd32(play::wait_key_frame), c.decoded ? 0u : c.waiting);
        EXPECT_EQ(calls.size(), c.decoded ? 2u : 0u);
    }
}

// The coding type goes to the top right cell of the monochrome debug screen,
// which the adapter is set to answer here.
TEST_F(FrameCodecTest, TypesFiveToFifteenDecodeNoBlockButCountAsDecoded) {
    install_callbacks();
    wr32(play::debug_flag, 1);
    vga_init();
    rt_out8(0x3CE, 6);
    rt_out8(0x3CF, 0x08);  // memory map B0000h-B7FFFh
    rt_out8(0x3C4, 4);
    rt_out8(0x3C5, 0x0E);  // chain-4: bytes as written
    rt_out8(0x3C4, 2);
    rt_out8(0x3C5, 0x0F);
    put_picture(kPictureA, Picture(kBytes, 0x5A));
    for (u8 type : {7, 12}) {
        calls.clear();
        u32 at = put_frame({type, 0x08, 0xFF, 0xFF});
        decode(at, 16, 8);
        EXPECT_EQ(rd32(play::stream_pos), at + 3);  // flags, block edge, one bit byte
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].which, 'f');
        EXPECT_EQ(rd8(0xB0000 + 79 * 2), 0x30u + type);
    }
    vga_init();
    EXPECT_EQ(picture(kPictureA), Picture(kBytes, 0x5A));
}

TEST_F(FrameCodecTest, NoBufferMeansNothingIsRead) {
    wr32(play::current_buffer, 0);
    wr32(play::stream_pos, 0x1234);
    decode(put_frame({0x01, 0x08, 0x00, 0x00}), 8, 8);
    EXPECT_EQ(rd32(play::stream_pos), 0x1234u);
}

TEST_F(FrameCodecTest, FlagBitsFourFiveAndSevenAreIgnored) {
    decode(put_frame({0x91, 0x02, 0x00, 0xAB}), 2, 2);
    EXPECT_EQ(row_of(picture(kPictureA), 0, 0, 3), (std::vector<u8>{0xAB, 0xAB, 0x00}));
}

// The generic decoders' worked examples: one frame each, at a pitch of 320.
TEST_F(FrameCodecTest, GenericWorkedExamples) {
    struct Case {
        u8 type;
        u8 edge;
        int width, height;
        std::vector<u8> codes;
        std::vector<std::vector<u8>> rows;  // from (0, 0)
        u8 current_bit_after;
    };
    const u8 K = 0xEE;  // what the buffer held
    const Case cases[] = {
        {1, 4, 4, 4, {0xC0, 0xB1, 0xB2, 0xB3, 0xB4, 0xA2, 0xA3, 0xA4},
         {{0xB1, 0xB2, 0xA2, 0xA2}, {0xB3, 0xB4, 0xA2, 0xA2}, {0xA3, 0xA3, 0xA4, 0xA4}, {0xA3, 0xA3, 0xA4, 0xA4}}, 0},
        {2, 4, 4, 4, {0xA2, 0xC1, 0xC3, 0x00},
         {{0xC1, 0xC1, K, K}, {0xC1, 0xC1, K, K}, {0xC3, 0xC3, K, K}, {0xC3, 0xC3, K, K}}, 0},
        {3, 4, 8, 4, {0x80, 0x11, 0x22, 0x33, 0x20, 0x44, 0x01},
         {{0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22},
          {0x11, 0x11, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22},
          {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44},
          {0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44}}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << (int)c.type);
        use_buffers(true);
        put_picture(kPictureA, Picture(kBytes, K));
        std::vector<u8> frame = frame_bytes(c.type, c.edge, c.codes);
        u32 at = put_frame(frame);
        decode(at, c.width, c.height);
        EXPECT_EQ(rd32(play::stream_pos), at + (u32)frame.size());
        EXPECT_EQ(rd8(play::current_bit), c.current_bit_after);
        Picture p = picture(kPictureA);
        for (int y = 0; y < (int)c.rows.size(); y++) EXPECT_EQ(row_of(p, y, 0, c.width), c.rows[y]) << "row " << y;
    }
}

// Width 10, height 7, block edge 4: two blocks; the rest keeps its pixels.
TEST_F(FrameCodecTest, StripsThatNoWholeBlockCoversAreKept) {
    put_picture(kPictureA, Picture(kBytes, 0xEE));
    decode(put_frame(frame_bytes(1, 4, {0x00, 0x31, 0x32})), 10, 7);
    Picture p = picture(kPictureA);
    for (int y = 0; y < 7; y++)
        for (int x = 0; x < 10; x++)
            EXPECT_EQ(p[y * 320 + x], y < 4 && x < 8 ? (x < 4 ? 0x31 : 0x32) : 0xEE) << x << "," << y;
}

// Odd edges: a split square of edge 3 writes its four top-left pixels.
TEST_F(FrameCodecTest, SplitOfAnOddEdgeLeavesTheLastRowAndColumn) {
    put_picture(kPictureA, Picture(kBytes, 0xEE));
    decode(put_frame(frame_bytes(1, 3, {0x80, 1, 2, 3, 4})), 3, 3);
    Picture p = picture(kPictureA);
    EXPECT_EQ(row_of(p, 0, 0, 3), (std::vector<u8>{1, 2, 0xEE}));
    EXPECT_EQ(row_of(p, 1, 0, 3), (std::vector<u8>{3, 4, 0xEE}));
    EXPECT_EQ(row_of(p, 2, 0, 3), (std::vector<u8>{0xEE, 0xEE, 0xEE}));
}

// Two bytes per pixel at pitch 16: a leaf of edge 2 at (1, 0).
TEST_F(FrameCodecTest, GenericFillWithTwoBytesPerPixel) {
    wr32(play::pitch, 16);
    put_bytes(0x700000, {0x00, 0x55, 0xC1});  // split bit 0, then the two colour bytes
    start_codes(0x700000);
    R.EAX = 1;
    R.EDX = 0;
    R.ECX = 2;
    R.EBX = 2;
    call_guest(play_400fc0);
    Picture p = picture(kPictureA);
    EXPECT_EQ(row_of(p, 0, 0, 8, 0), (std::vector<u8>{0, 0, 0x55, 0xC1, 0x55, 0xC1, 0, 0}));
    EXPECT_EQ(row_of(p, 0, 32, 8, 0), (std::vector<u8>{0, 0, 0x55, 0xC1, 0x55, 0xC1, 0, 0}));
}

// The type-4 worked example (two 8 x 8 blocks, two buffers) on the generic
// grid, the unrolled routine and, through the frame decoder, the fast one.
TEST_F(FrameCodecTest, MotionCopyWorkedExampleOnEveryPath) {
    const std::vector<u8> codes{0x62, 0x05, 0x88, 0x80, 0x79, 0x06};
    for (int path = 0; path < 3; path++) {
        SCOPED_TRACE(path);
        use_buffers(true);
        Picture prev(kBytes, 0xEE);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 16; x++) prev[y * 320 + x] = (u8)(16 * y + x);
        put_picture(kPictureB, prev);
        put_picture(kPictureA, Picture(kBytes, 0xDD));
        u32 at = put_frame(frame_bytes(4, 8, codes));
        if (path == 0) {
            decode(at, 16, 8);
            EXPECT_EQ(rd32(play::stream_pos), at + 8);
        } else {
            start_codes(at + 2);
            if (path == 1) {
                R.EAX = 2, R.EDX = 1, R.EBX = 8;
                call_guest(play_4016f0);
                EXPECT_EQ(rd32(play::stream_pos), at + 8);
            } else {
                R.EAX = kPictureA, R.EDX = kPictureB, R.EBX = 2, R.ECX = 1;
                call_guest(play_401740);
                EXPECT_EQ(R.EAX, at + 8);
            }
        }
        Picture p = picture(kPictureA);
        for (int y = 0; y < 8; y++) {
            std::vector<u8> want = row_of(prev, y, 0, 8);
            if (y < 4) {
                want.insert(want.end(), 4, 0x05);
                for (int x = 12; x < 16; x++) want.push_back((u8)(16 * y + x));
            } else {
                for (int x = 9; x < 13; x++) want.push_back((u8)(16 * (y - 1) + x));
                want.insert(want.end(), 4, 0x06);
            }
            EXPECT_EQ(row_of(p, y, 0, 16), want) << "row " << y;
        }
        EXPECT_EQ(row_of(p, 4, 8, 4), (std::vector<u8>{0x39, 0x3A, 0x3B, 0x3C}));
    }
}

// Blocks of edge 16 on the generic path: type 3's unsplit squares above 8
// take their mode bit with a fill as with a copy; type 4's copy with no
// offset byte.
TEST_F(FrameCodecTest, SquaresAboveEightTakeTheirModeBit) {
    put_picture(kPictureA, Picture(kBytes, 0xEE));
    // Type 3: block 0 a fill (bits 0 0), block 1 a copy (bits 0 1, offset 01h).
    decode(put_frame(frame_bytes(3, 16, {0x10, 0x44, 0x01})), 32, 16);
    Picture p = picture(kPictureA);
    EXPECT_EQ(p[0], 0x44);
    EXPECT_EQ(p[15 * 320 + 15], 0x44);
    EXPECT_EQ(p[15 * 320 + 31], 0x44);  // the copy repeats the pixel left of it
    EXPECT_EQ(rd32(play::stream_pos), kFrame + 5);
    // Type 4 at edge 16, from the previous picture (now kPictureA) unchanged.
    put_picture(kPictureA, Picture(kBytes, 0x77));
    decode(put_frame(frame_bytes(4, 16, {0x40})), 16, 16);
    EXPECT_EQ(picture(kPictureB)[15 * 320 + 15], 0x77);
    EXPECT_EQ(rd32(play::stream_pos), kFrame + 3);
}
