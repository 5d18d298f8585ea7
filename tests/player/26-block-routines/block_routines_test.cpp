// The block routines for 8 x 8 blocks at a pitch of 320: the fast routines
// of the four coding types and the unrolled routines of types 3 and 4,
// against the generic path and the test encoder.
#include "../25-frame-decoder/frame_codec_fixture.h"

using namespace codec_test;

namespace {

struct BitState {
    u32 pos;
    u8 shift, bit;
    bool operator==(const BitState&) const = default;
};

BitState bit_state() { return {rd32(play::stream_pos), rd8(play::bit_shift), rd8(play::current_bit)}; }

const GuestFn kGenericGrid[5] = {nullptr, play_4010f0, play_401290, play_4014d0, play_4016f0};
const GuestFn kFast[5] = {nullptr, play_403e30, play_40457f, play_404f01, play_405c73};

}  // namespace

class BlockRoutineTest : public FrameCodecTest {
protected:
    static constexpr u32 kCodes = 0x700000;

    // The generic grid of `type` over columns x rows blocks of edge 8.
    void run_generic(int type, i32 columns, i32 rows) {
        R.EAX = (u32)columns;
        R.EDX = (u32)rows;
        R.EBX = type <= 2 ? 1 : 8;
        R.ECX = 8;
        call_guest(kGenericGrid[type]);
    }

    // The fast routine of `type` with the frame decoder's registers; checks
    // that it keeps every register and leaves the direction flag clear.
    void run_fast(int type, i32 columns, i32 rows) {
        R.EAX = R.ECX = current();
        R.EDX = (u32)columns;
        R.EBX = (u32)rows;
        if (type == 4) {
            R.EAX = R.ESI = current();
            R.EDX = previous();
            R.EBX = (u32)columns;
            R.ECX = (u32)rows;
        }
        R.EBP = 0x0BADF00D;
        R.EDI = 0x0D15EA5E;
        R.DF = 1;
        RegisterFile before = R;
        call_guest(kFast[type]);
        EXPECT_EQ(R.EAX, before.EAX);
        EXPECT_EQ(R.ECX, before.ECX);
        EXPECT_EQ(R.EDX, before.EDX);
        EXPECT_EQ(R.EBX, before.EBX);
        EXPECT_EQ(R.ESP, before.ESP);
        EXPECT_EQ(R.EBP, before.EBP);
        EXPECT_EQ(R.ESI, before.ESI);
        EXPECT_EQ(R.EDI, before.EDI);
        if (type > 1) {
            EXPECT_EQ(R.DF, 0);
        }
    }

    // The unrolled routine of type 3 or 4; returns the stream position it
    // ends at (EAX) and checks that it stores no bit-reader field.
    u32 run_unrolled(int type, i32 columns, i32 rows) {
        BitState before = bit_state();
        if (type == 3) {
            R.EAX = R.ECX = current();
            R.EDX = (u32)columns;
            R.EBX = (u32)rows;
            call_guest(play_402900);
        } else {
            R.EAX = current();
            R.EDX = previous();
            R.EBX = (u32)columns;
            R.ECX = R.ESI = (u32)rows;
            call_guest(play_401740);
        }
        EXPECT_EQ(bit_state(), before);
        return R.EAX;
    }
};

// For any stream without same-row overlapping copies, the fast routines
// (and the unrolled ones) give the generic path's pixels and stream state,
// which are the encoder's.
TEST_F(BlockRoutineTest, FastUnrolledAndGenericPathsAgree) {
    std::mt19937 rng(2601);
    for (bool two : {true, false})
        for (int type = 1; type <= 4; type++) {
            SCOPED_TRACE(testing::Message() << "type " << type << " buffers " << (two ? 2 : 1));
            use_buffers(two);
            Picture a = key_picture(rng, 320, 200, 320), b = key_picture(rng, 320, 200, 320);
            EncodeOptions s;
            s.type = type;
            s.width = 320;
            s.height = 200;
            s.avoid_row_overlap = true;
            Picture t = type == 1 || type == 3 ? key_picture(rng, 320, 200, 320)
                                               : changed_picture(rng, type == 2 ? a : (two ? b : a), 320, 200, 320);
            Encoded e = encode(s, t, a, two ? &b : nullptr, rng);
            put_bytes(kCodes, e.codes);
            const u32 end = kCodes + (u32)e.codes.size();
            int paths = type >= 3 ? 3 : 2;
            for (int path = 0; path < paths; path++) {
                SCOPED_TRACE(path == 0 ? "generic" : path == 1 ? "fast" : "unrolled");
                put_picture(kPictureA, a);
                if (two) put_picture(kPictureB, b);
                start_codes(kCodes);
                if (path == 0) run_generic(type, 40, 25);
                if (path == 1) run_fast(type, 40, 25);
                if (path == 2) {
                    EXPECT_EQ(run_unrolled(type, 40, 25), end);
                }
                if (path < 2) {
                    EXPECT_EQ(rd32(play::stream_pos), end);
                }
                EXPECT_TRUE(picture(kPictureA) == e.picture);
            }
        }
}

TEST_F(BlockRoutineTest, FastAndGenericBitReaderStatesMatch) {
    std::mt19937 rng(2602);
    for (int type = 1; type <= 4; type++)
        for (int trial = 0; trial < 20; trial++) {
            std::vector<u8> codes(400);
            for (auto& c : codes) c = (u8)rng();
            put_bytes(kCodes, codes);
            i32 columns = 1 + (int)(rng() % 3), rows = 1 + (int)(rng() % 2);
            BitState after[2];
            for (int path = 0; path < 2; path++) {
                start_codes(kCodes);
                if (path == 0) run_generic(type, columns, rows);
                else run_fast(type, columns, rows);
                after[path] = bit_state();
            }
            EXPECT_EQ(after[0], after[1]) << "type " << type << " trial " << trial;
        }
}

// One 8 x 8 block over zeros: the worked example of a same-row copy with
// offset byte 01h, where the row routines and the generic path differ.
TEST_F(BlockRoutineTest, SameRowCopyMovesWholeRowsInTheBlockRoutines) {
    const std::vector<u8> codes{0x8E, 0x11, 0x04, 0x01, 0x02, 0x03, 0x04, 0x88, 0x01, 0x22, 0x10, 0x33};
    const std::vector<std::vector<u8>> rows_by_path[2] = {
        {{0x01, 0x02, 0x02, 0x02}, {0x03, 0x04, 0x04, 0x04}, {0x22, 0x22, 0x04, 0x04}, {0x22, 0x22, 0x04, 0x04}},
        {{0x01, 0x02, 0x02, 0x00}, {0x03, 0x04, 0x04, 0x00}, {0x22, 0x22, 0x04, 0x00}, {0x22, 0x22, 0x04, 0x00}},
    };
    put_bytes(kCodes, codes);
    for (int path = 0; path < 3; path++) {
        SCOPED_TRACE(path);
        put_picture(kPictureA, Picture(kBytes, 0));
        start_codes(kCodes);
        if (path == 0) run_generic(3, 1, 1);
        if (path == 1) run_fast(3, 1, 1);
        if (path == 2) {
            EXPECT_EQ(run_unrolled(3, 1, 1), kCodes + 12);
        }
        if (path < 2) {
            EXPECT_EQ(rd32(play::stream_pos), kCodes + 12);
        }
        Picture p = picture(kPictureA);
        for (int y = 0; y < 4; y++) {
            EXPECT_EQ(std::vector<u8>(p.begin() + y * 320, p.begin() + y * 320 + 8), std::vector<u8>(8, 0x11));
        }
        const auto& left = rows_by_path[path == 0 ? 0 : 1];
        for (int y = 4; y < 8; y++) {
            std::vector<u8> want = left[y - 4];
            want.insert(want.end(), 4, 0x33);
            EXPECT_EQ(std::vector<u8>(p.begin() + y * 320, p.begin() + y * 320 + 8), want) << "row " << y;
        }
    }
}

// A grid with no columns or no rows reads nothing and writes nothing; a
// current bit of 2 is stored back as 1.
TEST_F(BlockRoutineTest, EmptyGridsDecodeNothing) {
    put_bytes(kCodes, {0x00, 0x00, 0x00});
    for (int type = 1; type <= 4; type++)
        for (auto [columns, rows] : {std::pair{0, 3}, std::pair{3, 0}, std::pair{-1, 2}}) {
            SCOPED_TRACE(testing::Message() << "type " << type << " " << columns << " x " << rows);
            put_picture(kPictureA, Picture(kBytes, 0x42));
            start_codes(kCodes);
            wr8(play::current_bit, 2);
            BitState before = bit_state();
            run_fast(type, columns, rows);
            EXPECT_EQ(rd32(play::stream_pos), before.pos);
            EXPECT_EQ(rd8(play::bit_shift), before.shift);
            EXPECT_EQ(rd8(play::current_bit), 1);
            if (type >= 3) {
                EXPECT_EQ(run_unrolled(type, columns, rows), before.pos);
            }
            EXPECT_EQ(picture(kPictureA), Picture(kBytes, 0x42));
        }
}

// The fast type-4 routine takes its displacements from motion_offset_table
// as loaded: an entry of -321 copies the square one row up, one pixel left.
TEST_F(BlockRoutineTest, MotionTableIsUsedAsLoaded) {
    Picture prev(kBytes);
    for (u32 i = 0; i < kBytes; i++) prev[i] = (u8)(i * 7 + i / 320);
    put_picture(kPictureB, prev);
    wr32(play::motion_offset_table + 4 * 0x42, (u32)-321);
    // Blocks (0, 0), (1, 0) and (0, 1) fills; block (1, 1) split, its
    // top-left quadrant copied with motion byte 42h, the others fills.
    StreamWriter w;
    for (int block = 0; block < 3; block++) w.bit(0), w.bit(0), w.byte(0x10);
    w.bit(1);
    w.bit(0), w.bit(1), w.byte(0x42);
    for (int quadrant = 0; quadrant < 3; quadrant++) w.bit(0), w.bit(0), w.byte(0x20);
    put_bytes(kCodes, w.take());
    start_codes(kCodes);
    run_fast(4, 2, 2);
    Picture p = picture(kPictureA);
    for (int y = 0; y < 4; y++)
        for (int x = 0; x < 4; x++) EXPECT_EQ(p[(8 + y) * 320 + 8 + x], prev[(7 + y) * 320 + 7 + x]);
}

// The type-1 walk with byte shuffles takes a split quadrant's four square
// bits at once, and the bit byte may run out at any of them: fill blocks in
// front move a split block through every phase of the bit byte, with every
// layout of its first quadrant's squares.  Both walks give the generic
// path's pixels and bit reader.
TEST_F(BlockRoutineTest, Type1WalksAgreeInEveryBitPhase) {
    std::mt19937 rng(2603);
    for (int lead = 0; lead < 8; lead++)
        for (int layout = 0; layout < 17; layout++) {
            SCOPED_TRACE(testing::Message() << lead << " fill blocks in front, layout " << layout);
            StreamWriter w;
            for (int i = 0; i < lead; i++) w.bit(0), w.byte((u8)rng());
            w.bit(1);
            for (int q = 0; q < 4; q++) {
                int squares = (layout + 5 * q) % 17;  // 16: a fill quadrant
                w.bit(squares < 16);
                if (squares == 16) w.byte((u8)rng());
                for (int k = 0; k < 4 && squares < 16; k++) {
                    bool raw = squares >> (3 - k) & 1;
                    w.bit(raw);
                    for (int i = 0; i < (raw ? 4 : 1); i++) w.byte((u8)rng());
                }
            }
            w.bit(1);  // and the next block's bits, split
            std::vector<u8> codes = w.take();
            for (int i = 0; i < 80; i++) codes.push_back((u8)rng());
            put_bytes(kCodes, codes);
            Picture want;
            BitState want_bits{};
            for (int path = 0; path < 3; path++) {
                SCOPED_TRACE(path == 0 ? "generic" : path == 1 ? "plain" : "shuffled");
                if (path == 2 && !fill_blocks_use_shuffles(1)) continue;
                if (path == 1) fill_blocks_use_shuffles(0);
                put_picture(kPictureA, Picture(kBytes, 0x5A));
                start_codes(kCodes);
                if (path == 0) run_generic(1, lead + 1, 1);
                else run_fast(1, lead + 1, 1);
                if (path == 0) {
                    want = picture(kPictureA);
                    want_bits = bit_state();
                    continue;
                }
                EXPECT_TRUE(picture(kPictureA) == want);
                EXPECT_EQ(bit_state(), want_bits);
            }
            fill_blocks_use_shuffles(-1);
        }
}

// Codes that lie inside the picture being decoded: the blocks' stores
// change bytes still to be read.  The shuffled walk, which stores a block
// after reading it, gives the plain walk's pixels and bit reader.
TEST_F(BlockRoutineTest, Type1CodesInsideThePicture) {
    std::mt19937 rng(2604);
    Picture start(kBytes);
    for (auto& v : start) v = (u8)rng();
    for (u32 at : {kPictureA + 8, kPictureA + 2 * 320 + 3, kPictureA + 8 * 320 - 40}) {
        SCOPED_TRACE(at - kPictureA);
        Picture want;
        BitState want_bits{};
        for (int path = 0; path < 2; path++) {
            if (path == 1 && !fill_blocks_use_shuffles(1)) continue;
            if (path == 0) fill_blocks_use_shuffles(0);
            put_picture(kPictureA, start);
            start_codes(at);
            run_fast(1, 40, 3);
            if (path == 0) {
                want = picture(kPictureA);
                want_bits = bit_state();
                continue;
            }
            EXPECT_TRUE(picture(kPictureA) == want);
            EXPECT_EQ(bit_state(), want_bits);
        }
        fill_blocks_use_shuffles(-1);
    }
}
