// The player's picture on the VGA: mode 13h (one linear page) or unchained
// Mode X with two pages drawn in turn and flipped through the CRTC start
// address.  The frame decoder's palette callback uploads a frame's palette
// through the gamma level table (into alternating DAC halves for films whose
// codec flags ask for it); its frame callback copies the picture's rows to
// the page drawn next, four pixels a store in mode 13h, two a store and one
// map-mask change per plane and row in Mode X.  Rows and columns that fall
// outside the 320 x 200 page are not drawn.
#include "player/play.h"

using namespace play;

namespace {

constexpr u16 kSequencerIndex = 0x3C4;
constexpr u16 kSequencerData = 0x3C5;
constexpr u16 kCrtcIndex = 0x3D4;
constexpr u16 kCrtcData = 0x3D5;
constexpr u32 kVideoMemory = 0xA0000;
constexpr i32 kScreenWidth = 320;
constexpr i32 kScreenHeight = 200;
constexpr u32 kModeXRow = 80;

u32 info(u32 field) { return rd32(VideoInfo + field); }

// Rows and columns of the picture that stay on the page: the picture's top
// left corner is settled by the main routine, the page is 320 x 200.
struct Visible {
    i32 rows, columns;
};
Visible visible_part(u32 draw_address, u32 page_base, u32 row_bytes, u32 pixels_per_byte) {
    const i32 offset = (i32)(draw_address - page_base);
    // divisor: the callers' row widths, 80 and 320
    const i32 y = offset / (i32)row_bytes;
    const i32 x = (offset % (i32)row_bytes) * (i32)pixels_per_byte;  // divisor: as above
    Visible v;
    v.rows = std::clamp(std::min((i32)info(VideoInfo_height), kScreenHeight - y), 0, kScreenHeight);
    v.columns = std::clamp(std::min((i32)info(VideoInfo_width), kScreenWidth - x), 0, kScreenWidth);
    if (offset < 0 || y >= kScreenHeight) v.rows = 0;
    return v;
}

}  // namespace

// The first routine of the player's code; only its address is used.
void play_400010() { RET(); }

// Prints the opening of the usage text.
void play_400020() {
    for (u32 format : {usage_opening_1, usage_opening_2, usage_opening_3, usage_opening_4}) {
        push32(format);
        call(0x400020, play_411c71);  // printf
        R.ESP += 4;
    }
    RET();
}

// Selects the planes written: map mask := AL.  EAX = the mask in AL and AH.
void play_4001e0() {
    push32(R.EDX);
    set_hi8(R.EAX, lo8(R.EAX));
    rt_out8(kSequencerIndex, 2);
    rt_out8(kSequencerData, hi8(R.EAX));
    R.EDX = pop32();
    RET();
}

// Puts colour BL at EAX = x, EDX = y of the page at A0000h.
void play_400200() {
    push32(R.ECX);
    if (rd32(modex_flag) != 0) {
        R.ECX = R.EAX;
        set_lo8(R.EAX, (u8)(1u << (R.ECX & 3)));
        call(0x400200, play_4001e0);
        R.EAX = kVideoMemory + R.EDX * kModeXRow + (u32)((i32)R.ECX >> 2);
    } else {
        R.EAX = kVideoMemory + R.EDX * (u32)kScreenWidth + R.EAX;
    }
    wr8(R.EAX, lo8(R.EBX));
    R.ECX = pop32();
    RET();
}

// The abort check of the playback loop: Esc held aborts.  EAX = 1 to stop.
void play_400260() {
    R.EAX = 1;  // the Esc key
    call(0x400260, play_407f42);
    if (R.EAX != 0) {
        wr32(aborted_flag, 1);
        R.EAX = 1;
    }
    RET();
}

// The palette callback: the frame's palette (EAX) to DAC entries from
// palette_base + 1; with codec flag bit 4 the half alternates per palette.
// A colour count of 0 uploads nothing.
void play_4002c0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.EDX = R.EAX;
    if (rd8(VideoInfo + VideoInfo_codec_flags) & 0x10) {
        const u32 base = info(VideoInfo_colour_count) * info(VideoInfo_palette_half);
        wr32(VideoInfo + VideoInfo_palette_base, base);
        wr32(VideoInfo + VideoInfo_pixel_bias, base * 0x01010101u);
        wr8(VideoInfo + VideoInfo_palette_half, rd8(VideoInfo + VideoInfo_palette_half) ^ 1);
    }
    R.ECX = info(VideoInfo_palette_base) + 1;
    R.EAX = R.ECX;
    R.EBX = info(VideoInfo_colour_count);
    if (R.EBX != 0) call(0x4002c0, play_403d00);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// The frame callback: the picture at EAX onto the page drawn next; in Mode X
// the pages are swapped and the one just drawn is shown.
void play_400320() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.EBP = R.EAX;  // source
    const u32 pitch_bytes = rd32(main_pitch);
    if (rd32(modex_flag) != 0) {
        const Visible v = visible_part(info(VideoInfo_draw_address), kVideoMemory + (info(VideoInfo_draw_start) & 0xFFFF), kModeXRow, 4);
        for (R.ESI = 0; (i32)R.ESI < v.rows; R.ESI++) {
            poll_tick();
            for (R.EDI = 0; R.EDI < 4; R.EDI++) {
                set_lo8(R.EAX, (u8)(1u << R.EDI));
                call(0x400320, play_4001e0);
                R.EAX = info(VideoInfo_draw_address) + R.ESI * kModeXRow;
                R.EDX = R.EBP + R.ESI * pitch_bytes + R.EDI;
                R.EBX = (u32)(v.columns >> 3);
                R.ECX = info(VideoInfo_pixel_bias);
                call(0x400320, play_403da8);
            }
        }
        const u32 draw = info(VideoInfo_draw_address), start = info(VideoInfo_draw_start);
        wr32(VideoInfo + VideoInfo_draw_address, info(VideoInfo_spare_address));
        wr32(VideoInfo + VideoInfo_spare_address, draw);
        wr32(VideoInfo + VideoInfo_draw_start, info(VideoInfo_shown_start));
        wr32(VideoInfo + VideoInfo_shown_start, start);
        R.EAX = lo16(start);
        call(0x400320, play_4085d7);
    } else {
        const Visible v = visible_part(info(VideoInfo_draw_address), kVideoMemory, (u32)kScreenWidth, 1);
        for (R.ESI = 0; (i32)R.ESI < v.rows; R.ESI++) {
            poll_tick();
            R.EAX = info(VideoInfo_draw_address) + R.ESI * (u32)kScreenWidth;
            R.EDX = R.EBP + R.ESI * pitch_bytes;
            R.EBX = (u32)(v.columns >> 2);
            R.ECX = info(VideoInfo_pixel_bias);
            call(0x400320, play_403d3f);
        }
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Mode 13h to Mode X: chain-4 off, byte addressing, 80-byte rows, all four
// planes written, the whole video memory cleared.
void play_400440() {
    push32(R.EBX);
    push32(R.EDX);
    call(0x400440, play_40860e);
    rt_out8(kSequencerIndex, 0x04);
    rt_out8(kSequencerData, rt_in8(kSequencerData) & 0xF7);
    rt_out8(kCrtcIndex, 0x14);
    rt_out8(kCrtcData, rt_in8(kCrtcData) & 0xBF);
    rt_out8(kCrtcIndex, 0x17);
    rt_out8(kCrtcData, rt_in8(kCrtcData) | 0x40);
    rt_out8(kCrtcIndex, 0x13);
    rt_out8(kCrtcData, 0x28);
    rt_out8(kSequencerIndex, 0x02);
    rt_out8(kSequencerData, 0x0F);
    R.EAX = kVideoMemory;
    R.EDX = 0;
    R.EBX = 0x4000;
    call(0x400440, play_403d33);
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// EBX palette entries from EDX to the DAC from index AL, every byte through
// the level table, interrupts held off.  Keeps every register and the flags.
void play_403d00() {
    pushad();
    R.ESI = R.EDX;
    R.ECX = R.EBX;
    push32(rt_get_eflags());
    rt_cli();
    R.DF = 0;
    rt_out8(0x3C8, lo8(R.EAX));
    R.EDX = 0x3C9;
    R.ECX *= 3;
    R.EAX = 0;
    for (; R.ECX != 0; R.ECX--) {
        set_lo8(R.EAX, rd8(R.ESI++));
        set_lo8(R.EAX, rd8(DacLevelTable + R.EAX));
        rt_out8(lo16(R.EDX), lo8(R.EAX));
    }
    rt_set_eflags(pop32());
    popad();
    RET();
}

// Fills EBX dwords at EAX with EDX.  Keeps every register.
void play_403d33() {
    pushad();
    R.DF = 0;
    R.EDI = R.EAX;
    R.EAX = R.EDX;
    R.ECX = R.EBX;
    rt_stos(4, 1);
    popad();
    RET();
}

// Copies EBX dwords from EDX to EAX, adding ECX to each.  Keeps every
// register.
void play_403d3f() {
    pushad();
    R.DF = 0;
    R.EDI = R.EAX;
    R.ESI = R.EDX;
    const u32 bias = R.ECX;
    for (u32 i = 0; i < R.EBX; i++) wr32(R.EDI + 4 * i, rd32(R.ESI + 4 * i) + bias);
    popad();
    RET();
}

// One plane of a Mode X row: EBX stores of two pixels, taken 4 bytes apart
// from EDX, to EAX, adding ECX to each pair.  Keeps every register.
void play_403da8() {
    pushad();
    R.DF = 0;
    R.EDI = R.EAX;
    R.ESI = R.EDX;
    const u32 bias = R.ECX, count = R.EBX;
    const bool to_adapter = R.EDI >= VGA_WINDOW_START && (u64)R.EDI + 2ull * count <= VGA_WINDOW_END;
    if (to_adapter && guest_span_plain(R.ESI, 8ull * count)) {
        // The row in plain memory, the plane in the adapter's window: the
        // bytes go straight to its byte writes.
        const u8* src = guest_ptr(R.ESI);
        for (u32 i = 0; i < count; i++) {
            const u32 pair = ((u32)src[8 * i] | (u32)src[8 * i + 4] << 8) + bias;
            vga_write8(R.EDI + 2 * i, (u8)pair);
            vga_write8(R.EDI + 2 * i + 1, (u8)(pair >> 8));
        }
    } else {
        for (u32 i = 0; i < count; i++) {
            const u32 pair = ((u32)rd8(R.ESI + 8 * i) | (u32)rd8(R.ESI + 8 * i + 4) << 8) + bias;
            wr8(R.EDI + 2 * i, (u8)pair);
            wr8(R.EDI + 2 * i + 1, (u8)(pair >> 8));
        }
    }
    popad();
    RET();
}
