// The fast block routines of coding types 1 and 2: a whole frame of 8 x 8
// blocks in pictures of 320-byte rows, the quadtree of every block written
// out for its fixed edges 8, 4 and 2, the bit reader in native variables.
//
// Within a block: quadrants at +0, +4, +1280, +1284, their 2 x 2 squares at
// +0, +2, +640, +642.  A split 2 x 2 square is four pixel bytes, top row
// first.  Type 1: a square's bit 0 is a fill with the next byte.  Type 2:
// an unsplit square's second bit chooses a fill (1) or leaves it as the
// buffer holds it (0).
//
// Both routines keep every register.  EAX = the grid's top-left pixel,
// EDX = block columns, EBX = block rows; nothing is decoded for a count of
// 0 or less.  The bit reader is taken from stream_pos, bit_shift and
// current_bit at entry and stored back once at the end.
#include <immintrin.h>

#include "player/play.h"

namespace {

template <class Px, class In>
CODEC_INLINE void raw_square(Px px, In& in, u32 a) {
    u32 pixels = in.dword();  // the top row's two, then the bottom row's
    px.put16(a, (u16)pixels);
    px.put16(a + 320, (u16)(pixels >> 16));
}

template <class Px, class In>
CODEC_INLINE void type1_square(Px px, In& in, u32 a) {
    if (!in.bit()) return px.template fill<2>(a, in.byte());
    raw_square(px, in, a);
}

template <class Px, class In>
CODEC_INLINE void type1_quadrant(Px px, In& in, u32 a) {
    if (!in.bit()) return px.template fill<4>(a, in.byte());
    type1_square(px, in, a);
    type1_square(px, in, a + 2);
    type1_square(px, in, a + 640);
    type1_square(px, in, a + 642);
}

template <class Px, class In>
CODEC_INLINE void type1_block(Px px, In& in, u32 a) {
    if (!in.bit()) return px.template fill<8>(a, in.byte());
    type1_quadrant(px, in, a);
    type1_quadrant(px, in, a + 4);
    type1_quadrant(px, in, a + 1280);
    type1_quadrant(px, in, a + 1284);
}

// Type 2: an unsplit square's fill bit.
template <int E, class Px, class In>
CODEC_INLINE void type2_leaf(Px px, In& in, u32 a) {
    if (in.bit()) px.template fill<E>(a, in.byte());
}

template <class Px, class In>
CODEC_INLINE void type2_square(Px px, In& in, u32 a) {
    if (in.bit()) return raw_square(px, in, a);
    type2_leaf<2>(px, in, a);
}

template <class Px, class In>
CODEC_INLINE void type2_quadrant(Px px, In& in, u32 a) {
    if (!in.bit()) return type2_leaf<4>(px, in, a);
    type2_square(px, in, a);
    type2_square(px, in, a + 2);
    type2_square(px, in, a + 640);
    type2_square(px, in, a + 642);
}

template <class Px, class In>
CODEC_INLINE void type2_block(Px px, In& in, u32 a) {
    if (!in.bit()) return type2_leaf<8>(px, in, a);
    type2_quadrant(px, in, a);
    type2_quadrant(px, in, a + 4);
    type2_quadrant(px, in, a + 1280);
    type2_quadrant(px, in, a + 1284);
}

// The grid walk of both routines: block rows from the top, blocks from the
// left, 8 bytes from block to block and 2560 from block row to block row.
template <class Px, class In, class Block>
CODEC_INLINE void walk_blocks(Px px, In& reader, u32 grid, i32 columns, i32 rows, Block block) {
    In in = reader;
    for (i32 r = rows; r > 0; r--) {
        poll_tick();
        u32 a = grid;
        for (i32 c = columns; c > 0; c--) {
            decode_block(px, in, block, a);
            a += 8;
        }
        grid += 2560;
    }
    reader = in;
}

struct Type1Block {
    template <class Px, class In>
    CODEC_INLINE void operator()(Px px, In& in, u32 a) const { type1_block(px, in, a); }
};

// ---------------------------------------------------------------------------
// Type 1 with byte shuffles (SSE4.1): a split block is put together in four
// vectors of 16 bytes, one per quadrant (its 4 rows of 4), and stored as 8
// rows of 8.  A split quadrant's four square bits are taken at once: they
// index the layout that builds the quadrant from its data bytes.  When the
// bit byte runs out among them, the next bit byte lies between the data
// bytes of the square whose bit used it up and of the squares before it;
// it is taken out of the data and gives the remaining square bits.
//
// The block's stores come after all of its reads: taken only when the
// block's stream bytes lie apart from the grid, and on host pixels.

#define SHUFFLE_TARGET __attribute__((target("sse4.1")))

struct QuadrantLayouts {
    alignas(16) u8 shuffle[16][16];  // by the square bits, the first square's the highest
};

constexpr QuadrantLayouts quadrant_layouts() {
    QuadrantLayouts t{};
    for (int bits = 0; bits < 16; bits++) {
        int at = 0;
        for (int k = 0; k < 4; k++) {
            int out = (k >> 1) * 8 + (k & 1) * 2;  // the square's top-left byte in the quadrant's 4 rows of 4
            bool raw = bits >> (3 - k) & 1;
            for (int i = 0; i < 4; i++) t.shuffle[bits][out + (i >> 1) * 4 + (i & 1)] = (u8)(raw ? at + i : at);
            at += raw ? 4 : 1;
        }
    }
    return t;
}
constexpr QuadrantLayouts kQuadrantLayouts = quadrant_layouts();

// The four square bits and the data bytes of a split type-1 quadrant.  The
// bit register holds n bits, the current one included, before the n-th
// taken loads the next bit byte; its low byte is not 0.
// The data bytes of squares with these raw bits (up to 4 of them): 1 for a
// fill, 4 for raw pixels.
CODEC_INLINE u32 square_bytes(u32 raw, u32 squares) {
    return squares + 3 * (u32)(0x4332322132212110ull >> (raw * 4) & 15);
}

template <bool kChecked>
SHUFFLE_TARGET CODEC_INLINE __m128i type1_split_quadrant(CarryBitReader<true, kChecked>& in) {
    const QuadrantLayouts& t = kQuadrantLayouts;
    const u8* p = in.in.m + in.in.pos;
    u32 reg = in.reg;
    u32 n = 8 - (u32)__builtin_ctz(reg & 0xFF);
    if (n > 4) [[likely]] {
        u32 bits = reg >> 5;
        in.reg = (reg << 4) & 0x1FF;
        in.in.pos += square_bytes(bits, 4);
        return _mm_shuffle_epi8(_mm_loadu_si128((const __m128i*)p), _mm_load_si128((const __m128i*)t.shuffle[bits]));
    }
    u32 rest = 4 - n;  // square bits from the next bit byte
    u32 high = reg >> (9 - n);
    u32 gap = square_bytes(high >> 1, n - 1);  // where the next bit byte lies
    u32 next = p[gap];
    u32 bits = high << rest | next >> (8 - rest);
    in.reg = ((next << 1 | 1) << rest) & 0x1FF;
    in.in.pos += square_bytes(bits, 4) + 1;
    __m128i lo = _mm_loadu_si128((const __m128i*)p), hi = _mm_loadu_si128((const __m128i*)(p + 1));
    __m128i front = _mm_cmpgt_epi8(_mm_set1_epi8((char)gap), _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15));
    __m128i data = _mm_blendv_epi8(hi, lo, front);
    return _mm_shuffle_epi8(data, _mm_load_si128((const __m128i*)t.shuffle[bits]));
}

// Rows of 8 from the quadrants: left and right side by side.
SHUFFLE_TARGET CODEC_INLINE void store_quadrants(u8* p, __m128i left, __m128i right) {
    __m128i top = _mm_unpacklo_epi32(left, right), bottom = _mm_unpackhi_epi32(left, right);
    _mm_storel_epi64((__m128i*)p, top);
    _mm_storeh_pd((double*)(p + 320), _mm_castsi128_pd(top));
    _mm_storel_epi64((__m128i*)(p + 640), bottom);
    _mm_storeh_pd((double*)(p + 960), _mm_castsi128_pd(bottom));
}

template <bool kChecked>
SHUFFLE_TARGET CODEC_INLINE __m128i type1_shuffled_quadrant(CarryBitReader<true, kChecked>& in) {
    if (!in.bit()) return _mm_set1_epi8((char)in.byte());
    return type1_split_quadrant(in);
}

SHUFFLE_TARGET CODEC_INLINE void type1_shuffled_block(HostPixels px, CarryBitReader<true, false>& in, u32 a) {
    if (!in.bit()) return px.fill<8>(a, in.byte());
    __m128i q0 = type1_shuffled_quadrant(in);
    __m128i q1 = type1_shuffled_quadrant(in);
    store_quadrants(px.m + a, q0, q1);
    __m128i q2 = type1_shuffled_quadrant(in);
    __m128i q3 = type1_shuffled_quadrant(in);
    store_quadrants(px.m + a + 1280, q2, q3);
}

// The grid walk of type 1 on host pixels with the shuffled blocks where
// they may be used, elsewhere the plain blocks with every stream read
// checked.
SHUFFLE_TARGET void walk_type1_shuffled(CarryBitReader<true>& reader, u32 grid, i32 columns, i32 rows) {
    HostPixels px{M};
    CarryBitReader<true, false> in = reader.checks<false>();
    u64 grid_end = (u64)grid + ((u64)rows * 8 - 1) * BLOCK_ROW_BYTES + (u64)columns * 8;
    for (i32 r = rows; r > 0; r--) {
        poll_tick();
        u32 a = grid;
        for (i32 c = columns; c > 0; c--) {
            u32 pos = in.in.pos;
            bool apart = (u64)pos + BLOCK_STREAM_BYTES <= grid || pos >= grid_end;
            if (apart && (in.reg & 0xFF) != 0 && in.in.room(BLOCK_STREAM_BYTES)) [[likely]] {
                type1_shuffled_block(px, in, a);
            } else {
                auto checked = in.checks<true>();
                type1_block(px, checked, a);
                in = checked.checks<false>();
            }
            a += 8;
        }
        grid += 2560;
    }
    reader = in.checks<true>();
}

bool g_shuffles = false;  // the shuffled walk of type 1 is used
bool g_shuffles_chosen = false;

bool shuffles_on() {
    if (!g_shuffles_chosen) {
        __builtin_cpu_init();
        g_shuffles = __builtin_cpu_supports("sse4.1");
        g_shuffles_chosen = true;
    }
    return g_shuffles;
}

template <class In, class Block>
void decode_grid(In& in, u32 grid, i32 columns, i32 rows, Block block) {
    if (columns <= 0 || rows <= 0) return;
    if (!block_grid_plain(grid, columns, rows)) return walk_blocks(GuestPixels{}, in, grid, columns, rows, block);
    if constexpr (std::is_same_v<Block, Type1Block>) {
        if (shuffles_on()) return walk_type1_shuffled(in, grid, columns, rows);
    }
    walk_blocks(HostPixels{M}, in, grid, columns, rows, block);
}
struct Type2Block {
    template <class Px, class In>
    CODEC_INLINE void operator()(Px px, In& in, u32 a) const { type2_block(px, in, a); }
};

template <class In>
void store_bits(const In& in) {
    wr8(play::bit_shift, in.al());
    wr8(play::current_bit, in.carry());
    wr32(play::stream_pos, in.in.pos);
}

}  // namespace

bool fill_blocks_use_shuffles(int choice) {
    __builtin_cpu_init();
    if (choice > 0 && !__builtin_cpu_supports("sse4.1")) return false;
    g_shuffles = choice > 0;
    g_shuffles_chosen = choice >= 0;
    return true;
}

// Coding type 1: every square of the tree a fill or a split.
void play_403e30() {
    pushad();
    // The bit byte is refilled with ADC AL,AL.
    auto in = carry_bit_reader<true>(rd32(play::stream_pos), rd8(play::bit_shift), rd8(play::current_bit));
    decode_grid(in, R.EAX, (i32)R.EDX, (i32)R.EBX, Type1Block{});
    store_bits(in);
    popad();
    R.CF = in.carry();
    RET();
}

// Coding type 2: every square of the tree a fill, a kept square or a split.
void play_40457f() {
    pushad();
    R.DF = 0;
    // The bit byte is refilled with the sentinel OR'd in.
    auto in = carry_bit_reader<false>(rd32(play::stream_pos), rd8(play::bit_shift), rd8(play::current_bit));
    decode_grid(in, R.EAX, (i32)R.EDX, (i32)R.EBX, Type2Block{});
    store_bits(in);
    popad();
    R.CF = in.carry();
    RET();
}
