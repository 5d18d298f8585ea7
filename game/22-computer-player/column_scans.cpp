// Two looks straight up through the landscape map from a point: the sky
// test (is a strip 16 pixels wide empty up to the top?) and the headroom
// count (how many empty rows has a strip 8 pixels wide above the point?).
// Both read the map four pixels at a time, on a 4-pixel boundary; units
// and objects are not looked at.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kRowBytes = 960;
constexpr u32 kStripFrom = 8;
constexpr u32 kStripTo = 952;

// The map word of the four pixels from column c of a row.
inline bool empty4(i32 row, u32 c) { return rd32(LandscapeMap + (u32)row * kRowBytes + c) == ALL_SEE_THROUGH; }

// The strip's column on the 4-pixel grid, or false when it would reach past
// the map's sides.
inline bool strip_column(u32 x, u32& c) {
    c = x & 0xFFFFFFFCu;
    return c - kStripFrom <= kStripTo - kStripFrom;
}

}  // namespace

// Sky test: EAX = x, EDX = row.  EAX = EDX = 1 when columns c - 8 to c + 7
// are empty in every row from the start row up to row 1, else 0.  Keeps
// EBX, ECX, ESI, EDI and EBP.
void mxls_425ce5() {
    u32 c;
    u32 clear = 0;
    const i32 start = (i32)R.EDX;
    if (strip_column(R.EAX, c) && start >= 0) {
        clear = 1;
        for (i32 row = start; row >= 1; row--) {
            poll_tick();
            if (!empty4(row, c - 8) || !empty4(row, c - 4) || !empty4(row, c) || !empty4(row, c + 4)) {
                clear = 0;
                break;
            }
        }
    }
    R.EAX = R.EDX = clear;
    RET();
}

// Headroom count: EAX = x, EDX = row.  EAX = the number of rows from the
// start row upward (row 0 never counted) in which columns c - 4 to c + 3
// are empty, up to the first that is not.  Keeps EBX, ECX, ESI, EDI and
// EBP.
void mxls_425d42() {
    u32 c;
    u32 count = 0;
    if (strip_column(R.EAX, c)) {
        for (i32 row = (i32)R.EDX; row >= 1; row--) {
            poll_tick();
            if (!empty4(row, c - 4) || !empty4(row, c)) break;
            count++;
        }
    }
    R.EDX = count;
    R.EAX = count;
    RET();
}
