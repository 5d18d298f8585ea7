// Copies of finished pictures into the VGA memory: the playfield into the
// mode 13h screen, and the Mode X family that writes a linear picture into
// the four unchained planes, one plane at a time through the sequencer's
// map mask.  Each 16-bit store carries two pixels that lie 4 apart in the
// picture and side by side in their plane.
//
// All of them take their arguments in registers, keep every general
// register and poll at their loop heads.  A pair count of zero or less
// copies nothing (the guest would run its count down through the whole
// address space); the plane passes still select their planes, so the map
// mask ends at 08h after every Mode X copy.
#include "game/mxls.h"

namespace {

constexpr u16 SEQUENCER_INDEX = 0x3C4;
constexpr u16 MAP_MASK_INDEX = 0x02;
constexpr u32 PLAYFIELD_ROWS = 168;

// Map mask index to 3C4h, then the bit of plane p to 3C5h.
void select_plane(u32 p) { rt_out16(SEQUENCER_INDEX, (u16)((0x100u << p) | MAP_MASK_INDEX)); }

// The picture bytes at src and src + 4 as one store of two plane bytes.
void store_plane_pair(u32 dst, u32 src) { wr16(dst, (u16)(rd8(src) | rd8(src + 4) << 8)); }

// The rectangle copy's 24-byte frame.
constexpr u32 RECT_PLANE = 0;        // plane of the current pass
constexpr u32 RECT_PASS_SOURCE = 4;  // source start of the current pass
constexpr u32 RECT_ROWS_LEFT = 8;
constexpr u32 RECT_PAIRS_LEFT = 12;  // plane pairs left in the row
constexpr u32 RECT_WIDTH = 16;       // plane pairs per plane and row
constexpr u32 RECT_ROW_SKIP = 20;    // from a row's end to the next row's start
constexpr u32 RECT_FRAME = 24;

}  // namespace

// The 168 playfield rows into the mode 13h screen: EAX = source, EDX =
// destination, rows 320 bytes apart in both, moved 4 bytes at a time in
// ascending order.  A row from plain memory goes as one block, so that the
// adapter takes it in one piece.
void mxls_436e84() {
    pushad();
    R.ESI = R.EAX;
    R.EDI = R.EDX;
    R.ECX = PLAYFIELD_ROWS;
    do {
        poll_tick();
        if (guest_span_plain(R.ESI, 320)) rt_write_block(R.EDI, guest_ptr(R.ESI), 320);
        else for (u32 k = 0; k < 320; k += 4) wr32(R.EDI + k, rd32(R.ESI + k));
        R.ESI += 320;
        R.EDI += 320;
    } while (--R.ECX != 0);
    popad();
    RET();
}

// The 168 playfield rows onto a Mode X page: EAX = source (rows of 320),
// EDX = window address of the page.  Each row goes out plane by plane, 40
// stores a plane; a page row is 80 bytes of each plane.
void mxls_4371a7() {
    pushad();
    R.ESI = R.EAX;
    R.EDI = R.EDX;
    R.ECX = PLAYFIELD_ROWS;
    R.EBX = 0;  // plane
    for (;;) {
        poll_tick();
        select_plane(R.EBX);
        for (u32 k = 0; k < 40; k++) store_plane_pair(R.EDI + 2 * k, R.ESI + R.EBX + 8 * k);
        R.EBX = (R.EBX + 1) & 3;
        if (R.EBX != 0) continue;
        R.ESI += 320;
        R.EDI += 80;
        if (--R.ECX == 0) break;
    }
    popad();
    RET();
}

// A whole 320 x 200 screen onto a Mode X page: EAX = source (64,000
// consecutive bytes), EDX = window address of the page; 8000 stores a plane.
void mxls_43744a() {
    pushad();
    for (R.EBX = 0; R.EBX < 4; R.EBX++) {
        poll_tick();
        select_plane(R.EBX);
        R.ESI = R.EAX + R.EBX;
        R.EDI = R.EDX;
        R.ECX = 8000;
        do {
            poll_tick();
            store_plane_pair(R.EDI, R.ESI);
            R.ESI += 8;
            R.EDI += 2;
        } while (--R.ECX != 0);
    }
    popad();
    RET();
}

// A run of 8n consecutive picture bytes onto Mode X: EAX = source, EDX =
// window address, EBX = n plane pairs per plane (240 = six whole rows).
// The pairs left are counted in a local.
void mxls_43748d() {
    pushad();
    R.ESP -= 4;
    for (R.ECX = 0; R.ECX < 4; R.ECX++) {
        poll_tick();
        select_plane(R.ECX);
        R.ESI = R.EAX + R.ECX;
        R.EDI = R.EDX;
        set_esp32(0, R.EBX);
        while ((i32)esp32(0) > 0) {
            poll_tick();
            store_plane_pair(R.EDI, R.ESI);
            R.ESI += 8;
            R.EDI += 2;
            set_esp32(0, esp32(0) - 1);
        }
    }
    R.ESP += 4;
    popad();
    RET();
}

// A rectangle of a packed picture onto Mode X: EAX = source (rows of 8w
// bytes with no gap), EDX = window address of the top-left pixel, EBX = h
// rows, ECX = w plane pairs per plane and row; destination rows are 80
// bytes apart in each plane.  Counts and pointer steps live in a frame.
void mxls_4374d9() {
    pushad();
    R.ESP -= RECT_FRAME;
    set_esp32(RECT_WIDTH, R.ECX);
    set_esp32(RECT_ROW_SKIP, 80 - 2 * R.ECX);
    set_esp32(RECT_PASS_SOURCE, R.EAX);
    set_esp32(RECT_PLANE, 0);
    do {
        poll_tick();
        select_plane(esp32(RECT_PLANE));
        R.ESI = esp32(RECT_PASS_SOURCE);
        R.EDI = R.EDX;
        set_esp32(RECT_ROWS_LEFT, R.EBX);
        while ((i32)esp32(RECT_ROWS_LEFT) > 0) {
            poll_tick();
            set_esp32(RECT_PAIRS_LEFT, esp32(RECT_WIDTH));
            while ((i32)esp32(RECT_PAIRS_LEFT) > 0) {
                poll_tick();
                store_plane_pair(R.EDI, R.ESI);
                R.ESI += 8;
                R.EDI += 2;
                set_esp32(RECT_PAIRS_LEFT, esp32(RECT_PAIRS_LEFT) - 1);
            }
            R.EDI += esp32(RECT_ROW_SKIP);
            set_esp32(RECT_ROWS_LEFT, esp32(RECT_ROWS_LEFT) - 1);
        }
        set_esp32(RECT_PASS_SOURCE, esp32(RECT_PASS_SOURCE) + 1);
        set_esp32(RECT_PLANE, esp32(RECT_PLANE) + 1);
    } while (esp32(RECT_PLANE) < 4);
    R.ESP += RECT_FRAME;
    popad();
    RET();
}
