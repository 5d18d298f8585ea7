// The sprite draw list and the clipped blits.
//
// Every object kind appends its sprites to the list in world pixels during
// the frame; the list is then drawn into the back buffer relative to the
// view rectangle and at the view scale, last entry first (so the sprite
// appended first ends up on top), and emptied.  Sprite sources are cells of
// 320-byte-wide sheets; a source byte with bit 7 set is see-through.
//
// The screen blit draws in playfield coordinates and skips only the value
// 128.  Both clip to the playfield, columns 0-319 and rows 0-167, by one
// rule; the full copy moves a whole 320 x 200 picture.
#include "game/mxls.h"

namespace {

constexpr u32 ENTRY_SIZE = 20;
constexpr i32 LIST_CAPACITY = 256;
constexpr u8 SCREEN_SEE_THROUGH = 128;

// Entries dropped because the list was full, reported once per drawn list.
u32 g_dropped_sprites = 0;

// A block at (x, y) of w x h in playfield coordinates after the clipping
// rule, with the columns and rows cut off at the left and top edges.
struct Clipped {
    i32 x, y, w, h;
    i32 cut_left = 0, cut_top = 0;
};

// The clipping rule.  A block fully inside (not touching the border) is
// taken whole; one that lies wholly outside is dropped (false).  The right
// and bottom edges are cut with x and y as given, then the left and top
// edges shorten the block further.
bool clip_block(Clipped& c) {
    if (c.x >= 1 && c.x + c.w <= 319 && c.y >= 1 && c.y + c.h <= 167) return true;
    if (c.x + c.w <= 0 || c.x >= 320 || c.y + c.h <= 0 || c.y >= 168) return false;
    if (c.x + c.w > 320) c.w = 320 - c.x;
    if (c.y + c.h > 168) c.h = 168 - c.y;
    if (c.x < 0) {
        c.w += c.x;
        c.cut_left = -c.x;
        c.x = 0;
    }
    if (c.y < 0) {
        c.h += c.y;
        c.cut_top = -c.y;
        c.y = 0;
    }
    return true;
}

// (value << 16) / scale as the guest forms it: the shift in 32 bits, then a
// signed division of the sign-extended value, truncating toward zero.
i32 to_screen(i32 value, u32 scale) {
    R.EAX = (u32)value << 16;
    cdq();
    idiv32(scale);
    return (i32)R.EAX;
}

}  // namespace

// Append a sprite: EAX image, EDX world x, EBX world y, ECX width; stack:
// height (removed).  Returns EAX = 5 n and EDX = n + 1, n being the count
// before the call; keeps EBX, ECX, ESI, EDI and EBP.  A full list (256
// entries) drops the sprite: the records behind the list are never touched.
void mxls_408076() {
    const u32 n = rd32(mxls::draw_count);
    if ((i32)n >= LIST_CAPACITY) {
        g_dropped_sprites++;
        R.EAX = 5 * n;
        R.EDX = n;
        RETN(4);
    }
    const u32 entry = mxls::SpriteDrawList + ENTRY_SIZE * n;
    wr32(entry + 0x0, R.EAX);
    wr32(entry + 0x4, R.EDX);
    wr32(entry + 0x8, R.EBX);
    wr32(entry + 0xC, R.ECX);
    wr32(entry + 0x10, stack_arg(0));
    wr32(mxls::draw_count, n + 1);
    R.EAX = 5 * n;
    R.EDX = n + 1;
    RETN(4);
}

// Draw the list into the back buffer, last entry first, and empty it.
// Keeps EBX, ECX, EDX, ESI, EDI and EBP.
void mxls_4080c2() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    while ((i32)rd32(mxls::draw_count) >= 1) {
        poll_tick();
        const u32 n = rd32(mxls::draw_count) - 1;
        wr32(mxls::draw_count, n);
        const u32 entry = mxls::SpriteDrawList + ENTRY_SIZE * n;
        push32(rd32(entry + 0x10));  // height
        push32(rd32(entry + 0xC));   // width
        R.EAX = rd32(entry + 0x0);
        R.EDX = mxls::BackBuffer;
        R.EBX = rd32(entry + 0x4);
        R.ECX = rd32(entry + 0x8);
        call(0x4080c2, mxls_407a77);
    }
    wr32(mxls::draw_count, 0);
    if (g_dropped_sprites) {
        rt_trace("sprite list full: %u sprites dropped", g_dropped_sprites);
        g_dropped_sprites = 0;
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Draw one entry relative to the view: EAX image, EDX destination buffer,
// EBX world x, ECX world y; stack: width, height (removed).  At scale 1.0
// through the transparent block copy; otherwise corner and size are scaled
// separately, truncated toward zero, and drawn through the scaled copy with
// the scale as the source step.  Keeps ESI, EDI and EBP.
void mxls_407a77() {
    const u32 image = R.EAX, buffer = R.EDX;
    const i32 xv = (i32)(R.EBX - rd32(mxls::view_left));
    const i32 yv = (i32)(R.ECX - rd32(mxls::view_top));
    const i32 width = (i32)stack_arg(0), height = (i32)stack_arg(1);
    const u32 s = rd32(mxls::view_scale);
    if (s == 0x10000) {
        Clipped c{xv, yv, width, height};
        if (clip_block(c)) {
            R.EAX = image + (u32)c.cut_left + 320 * (u32)c.cut_top;
            R.EDX = buffer + (u32)c.x + 320 * (u32)c.y;
            R.EBX = (u32)c.w;
            R.ECX = (u32)c.h;
            call(0x407a77, mxls_437572);
        }
        RETN(8);
    }
    Clipped c{to_screen(xv, s), to_screen(yv, s), to_screen(width, s), to_screen(height, s)};
    if (clip_block(c)) {
        // A partly hidden source column or row is skipped whole.
        const i32 skip_x = c.cut_left ? -((i32)((u32)-c.cut_left * s) >> 16) : 0;
        const i32 skip_y = c.cut_top ? -((i32)((u32)-c.cut_top * s) >> 16) : 0;
        push32(s);
        push32((u32)c.h);
        push32((u32)c.w);
        push32(buffer + (u32)c.x + 320 * (u32)c.y);
        push32(image + (u32)skip_x + 320 * (u32)skip_y);
        call(0x407a77, mxls_4375a1);
        R.ESP += 20;
    }
    RETN(8);
}

// Clipped screen blit: EAX source, EDX destination buffer, EBX screen x,
// ECX screen y; stack: width, height, source stride, destination stride
// (removed).  Only the value 128 is see-through.  The clipping moves the
// source and destination by rows of 320 bytes whatever the strides say.
// Keeps ESI, EDI and EBP.
void mxls_408117() {
    const u32 source = R.EAX, buffer = R.EDX;
    Clipped c{(i32)R.EBX, (i32)R.ECX, (i32)stack_arg(0), (i32)stack_arg(1)};
    const u32 source_stride = stack_arg(2), dest_stride = stack_arg(3);
    if (clip_block(c)) {
        push32(dest_stride);
        push32(source_stride);
        R.EAX = source + (u32)c.cut_left + 320 * (u32)c.cut_top;
        R.EDX = buffer + (u32)c.x + 320 * (u32)c.y;
        R.EBX = (u32)c.w;
        R.ECX = (u32)c.h;
        call(0x408117, mxls_4081f6);
    }
    RETN(16);
}

// Inner copy of the screen blit: EAX source, EDX destination, EBX width,
// ECX height; stack: source stride, destination stride (removed).  Every
// byte but 128 is written.  Keeps ESI and EDI.
void mxls_4081f6() {
    push32(R.ESI);
    push32(R.EDI);
    const u32 source_stride = rd32(R.ESP + 12), dest_stride = rd32(R.ESP + 16);
    const i32 width = (i32)R.EBX;
    u32 source_row = R.EAX, dest_row = R.EDX;
    for (i32 row = (i32)R.ECX; row > 0; row--) {
        poll_tick();
        R.ESI = source_row;
        R.EDI = dest_row;
        for (i32 column = width; column > 0; column--) {
            const u8 pixel = rd8(R.ESI);
            if (pixel != SCREEN_SEE_THROUGH) wr8(R.EDI, pixel);
            R.ESI++;
            R.EDI++;
        }
        source_row += source_stride;
        dest_row += dest_stride;
    }
    R.EDI = pop32();
    R.ESI = pop32();
    RETN(8);
}

// Full copy of a 320 x 200 picture: EAX source, EDX destination; 16,000
// dwords from the last one down to the first (onto the mode 13h screen they
// go through the adapter one by one).  Leaves EAX = source - 4 and EDX =
// destination - 4; keeps EBX and ECX.
void mxls_408053() {
    push32(R.ECX);
    R.EAX += 63996;
    R.EDX += 63996;
    R.ECX = 16000;
    do {
        poll_tick();
        wr32(R.EDX, rd32(R.EAX));
        R.EAX -= 4;
        R.EDX -= 4;
    } while (--R.ECX != 0);
    R.ECX = pop32();
    RET();
}
