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

// Streams that are mostly runs of whole blocks (bit bytes with their top
// bits clear), started with every count of bits left in the bit register:
// the fast routines give the generic path's pixels and bit state wherever
// the bit byte runs out within a run.
TEST_F(BlockRoutineTest, FastAndGenericAgreeFromEveryBitPosition) {
    std::mt19937 rng(2603);
    for (int type = 1; type <= 2; type++)
        for (u32 n = 1; n <= 8; n++)  // bits left, the current one included
            for (int trial = 0; trial < 6; trial++) {
                SCOPED_TRACE(testing::Message() << "type " << type << " bits " << n << " trial " << trial);
                std::vector<u8> codes(6000);
                for (auto& c : codes) c = (u8)(rng() % 4 == 0 ? rng() : rng() % 16);
                put_bytes(kCodes, codes);
                const u8 al = (u8)((rng() % (1u << (n - 1))) << (9 - n) | 1u << (8 - n));
                const u8 carry = (u8)(rng() & 1);
                Picture pictures[2];
                BitState after[2];
                for (int path = 0; path < 2; path++) {
                    put_picture(kPictureA, Picture(kBytes, 0));
                    start_codes(kCodes);
                    wr8(play::bit_shift, al);
                    wr8(play::current_bit, carry);
                    if (path == 0) run_generic(type, 40, 2);
                    else run_fast(type, 40, 2);
                    pictures[path] = picture(kPictureA);
                    after[path] = bit_state();
                }
                EXPECT_EQ(after[0], after[1]);
                EXPECT_TRUE(pictures[0] == pictures[1]);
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

// A bit register without its sentinel (AL 0), as bit_shift may hold it:
// taking a bit then refills at once, type 1 adding the carry left by AL's
// top bit (0), type 2 the sentinel.  Type 1 from carry 1: the block splits,
// and every refill of 00h leaves AL 0 again, so each of the four quadrant
// fills reads a bit byte of its own before its colour.  Type 2 from carry
// 0: the block is not split, the refill of 80h gives AL 01h and carry 1,
// the block is filled.
TEST_F(BlockRoutineTest, BitRegisterWithoutSentinel) {
    struct Case {
        int type;
        u8 carry;
        std::vector<u8> codes;
        BitState after;  // pos as an offset from the first code
        u8 quadrants[4];
    };
    const Case cases[] = {
        {1, 1, {0x00, 0x00, 0x11, 0x00, 0x22, 0x00, 0x33, 0x00, 0x44}, {9, 0x00, 0}, {0x11, 0x22, 0x33, 0x44}},
        {2, 0, {0x80, 0x55}, {2, 0x02, 0}, {0x55, 0x55, 0x55, 0x55}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        std::vector<u8> codes{0xFF};  // the bit byte start_codes takes
        codes.insert(codes.end(), c.codes.begin(), c.codes.end());
        put_bytes(kCodes, codes);
        put_picture(kPictureA, Picture(kBytes, 0x5A));
        start_codes(kCodes);
        const u32 first = rd32(play::stream_pos);
        wr8(play::bit_shift, 0);
        wr8(play::current_bit, c.carry);
        run_fast(c.type, 1, 1);
        EXPECT_EQ(bit_state(), (BitState{first + c.after.pos, c.after.shift, c.after.bit}));
        Picture p = picture(kPictureA);
        for (int y = 0; y < 8; y++)
            for (int x = 0; x < 8; x++) EXPECT_EQ(p[y * 320 + x], c.quadrants[(y / 4) * 2 + x / 4]) << x << ", " << y;
    }
}
