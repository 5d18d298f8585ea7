// Palette loading and fades: the VGA leaves (retrace waits, the DAC load of
// a whole palette, one DAC entry, the border colour), the timed fade that
// the logic tick steps and the frame flushes into the DAC, its start
// routines, the blocking timed fade and the blocking 32-step fades to black
// and back.  Palettes are 256 entries of {unused, red, green, blue}, eight
// bits each; the DAC takes six.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u16 kInputStatus = 0x3DA;
constexpr u16 kDacWriteIndex = 0x3C8;
constexpr u16 kDacData = 0x3C9;
constexpr u8 kRetrace = 0x08;
constexpr u32 kPaletteBytes = 1024;
constexpr u32 kBlock = 28;  // the int386 register block

// The fade moves 288 levels a second of game time at 50 ticks a second.
constexpr i32 kLevelsPerSecond = 288;
constexpr i32 kTicksPerSecond = 50;
constexpr u32 kDimLevel = 80;
constexpr u32 kAfterFadeCount = 176;

void copy_palette(u32 from, u32 to) {
    for (u32 i = 0; i < kPaletteBytes; i += 4) {
        poll_tick();
        wr32(to + i, rd32(from + i));
    }
}

// Every byte of working_palette = kept byte x level / 31.
void scale_kept_palette(u32 level) {
    for (u32 i = 0; i < kPaletteBytes; i++) {
        poll_tick();
        wr8(working_palette + i, (u8)(rd8(kept_palette + i) * level / 31));
    }
}

}  // namespace

// Waits while the vertical retrace runs; AL = the last status byte read.
// Changes EAX only.
void mxls_410426() {
    u8 status;
    do {
        poll_tick();
        status = rt_in8(kInputStatus);
    } while (status & kRetrace);
    set_lo8(R.EAX, status);
    RET();
}

// Returns at the start of the next vertical retrace.  Changes EAX only.
void mxls_410435() {
    call(0x410435, mxls_410426);
    u8 status;
    do {
        poll_tick();
        status = rt_in8(kInputStatus);
    } while (!(status & kRetrace));
    set_lo8(R.EAX, status);
    RET();
}

// One DAC entry: AL = entry, DL = red, BL = green, CL = blue (6-bit).
// Leaves EDX = 3C9h.
void mxls_41043c() {
    const u8 red = lo8(R.EDX);
    rt_out8(kDacWriteIndex, lo8(R.EAX));
    R.EDX = kDacData;
    rt_out8(kDacData, red);
    rt_out8(kDacData, lo8(R.EBX));
    rt_out8(kDacData, lo8(R.ECX));
    RET();
}

// Loads the 256 DAC entries at the next retrace: EAX = palette, or 0 for
// all black.  Changes EAX only.
void mxls_410453() {
    push32(R.ECX);
    push32(R.ESI);
    R.ESI = R.EAX;
    call(0x410453, mxls_410435);
    rt_out8(kDacWriteIndex, 0);
    for (R.ECX = 0; R.ECX < 256; R.ECX++) {
        poll_tick();
        for (u32 c = 1; c <= 3; c++) rt_out8(kDacData, R.ESI ? (u8)(rd8(R.ESI + 4 * R.ECX + c) >> 2) : 0);
    }
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// Border colour: BH = colour, through the video BIOS (AX = 1001h).
// Changes EAX only.
void mxls_4104a0() {
    push32(R.EBX);
    push32(R.EDX);
    R.ESP -= kBlock;
    guest_fill(R.ESP, 0, kBlock);
    wr32(R.ESP + 0, 0x1001);  // EAX
    wr32(R.ESP + 4, R.EBX);   // EBX: BH the colour
    R.EAX = 0x10;
    R.EDX = R.ESP;
    R.EBX = R.ESP;
    call(0x4104a0, mxls_43b22a);  // int386
    R.ESP += kBlock;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Quit test: EAX = 1 when the quit fade has reached black, else 0.
void mxls_4104c9() {
    R.EAX = (rd32(fade_level) == 0 && rd32(fade_mode) != 0) ? 1 : 0;
    RET();
}

// Starts a timed fade toward EAX.
void mxls_4104e4() {
    wr32(fade_target, R.EAX);
    wr32(fade_start_tick, rd32(tick));
    RET();
}

// Dim fade: toward level 80.
void mxls_4104f8() {
    wr32(fade_start_tick, rd32(tick));
    wr32(fade_target, kDimLevel);
    RET();
}

// Fade to black.
void mxls_410510() {
    wr32(fade_start_tick, rd32(tick));
    wr32(fade_target, 0);
    RET();
}

// Quit fade: from exactly what is on the screen, all 256 entries, to black;
// fade_mode tells the main loop to end once black is reached.
void mxls_41051a() {
    copy_palette(working_palette, ScenePalette);
    wr32(fade_level, 255);
    wr32(fade_target, 0);
    wr32(fade_start_tick, rd32(tick));
    wr32(fade_colour_count, 256);
    wr32(fade_mode, 1);
    RET();
}

// Fade to full.
void mxls_41056c() {
    wr32(fade_start_tick, rd32(tick));
    wr32(fade_target, 255);
    RET();
}

// Cross-fade from the scene palette to the palette EAX.
void mxls_410579() {
    wr32(fade_source, R.EAX);
    wr32(fade_level, 0);
    R.EAX = 255;
    call(0x410579, mxls_4104e4);
    RET();
}

// Palette flush: a changed working palette goes to the DAC at the next
// retrace.  Changes EAX only.
void mxls_410593() {
    if (rd32(palette_dirty) != 0) {
        wr32(palette_dirty, 0);
        R.EAX = working_palette;
        call(0x410593, mxls_410453);
    }
    RET();
}

// Fade step: moves fade_level by the ticks elapsed since fade_start_tick
// (5 levels for one tick, 11 for two) and recomputes the first
// fade_colour_count entries of working_palette.  Changes EAX only.
void mxls_4105b1() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    const u32 now = rd32(tick);
    const i32 elapsed = (i32)(now - rd32(fade_start_tick));
    const i32 step = (i32)((u32)elapsed * (u32)kLevelsPerSecond) / kTicksPerSecond;
    const i32 target = (i32)rd32(fade_target);
    i32 level = (i32)rd32(fade_level);
    if (step != 0 && level != target) {
        wr32(fade_start_tick, now);
        if (level > target) {
            level -= step;
            if (level < target) level = target;
        } else {
            level += step;
            if (level > target) level = target;
        }
        wr32(fade_level, (u32)level);
        const u32 source = rd32(fade_source);
        const u32 bytes = rd32(fade_colour_count) * 4;
        for (u32 i = 0; i < bytes; i++) {
            poll_tick();
            const i32 base = rd8(ScenePalette + i);
            i32 v;
            if (source != 0)
                v = base + (((i32)rd8(source + i) - base) * level) / 255;
            else
                v = (base * level) / 255;
            wr8(working_palette + i, (u8)v);
        }
        wr32(palette_dirty, 1);
        if (level == target) {
            if (source != 0) copy_palette(working_palette, ScenePalette);
            wr32(fade_colour_count, kAfterFadeCount);
            wr32(fade_source, 0);
        }
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Blocking timed fade to EAX: 5 levels per retrace while the game clock
// stands still.  Changes EAX only.
void mxls_410718() {
    wr32(fade_target, R.EAX);
    wr32(fade_start_tick, rd32(tick));
    while (rd32(fade_level) != rd32(fade_target)) {
        poll_tick();
        call(0x410718, mxls_4105b1);
        call(0x410718, mxls_410593);
        wr32(fade_start_tick, rd32(fade_start_tick) - 1);
    }
    RET();
}

// Blocking fade out: keeps working_palette in kept_palette, then 32 loads
// from it down to black.  Changes EAX only.
void mxls_41074d() {
    push32(R.ECX);
    copy_palette(working_palette, kept_palette);
    for (R.ECX = 32; R.ECX-- > 0;) {
        poll_tick();
        scale_kept_palette(R.ECX);
        R.EAX = working_palette;
        call(0x41074d, mxls_410453);
    }
    R.ECX = pop32();
    RET();
}

// Blocking fade in: 32 loads from black up to kept_palette.  Changes EAX
// only.
void mxls_4107aa() {
    push32(R.ECX);
    for (R.ECX = 0; R.ECX < 32; R.ECX++) {
        poll_tick();
        scale_kept_palette(R.ECX);
        R.EAX = working_palette;
        call(0x4107aa, mxls_410453);
    }
    R.ECX = pop32();
    RET();
}
