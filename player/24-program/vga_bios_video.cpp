// VGA registers and BIOS video services for the player: the text state
// saved before a film and restored after it, the BIOS mode, the tweaked CRTC
// set, DAC entries one at a time or as a block, the page flip through the
// CRTC start address, the retrace and display-enable waits, pel panning, and
// the CLI routine the page flip shares with the timer code.
#include "player/play.h"

using namespace play;

namespace {

constexpr u16 kCrtcIndex = 0x3D4;
constexpr u16 kCrtcData = 0x3D5;
constexpr u16 kInputStatus = 0x3DA;
constexpr u16 kDacWriteIndex = 0x3C8;
constexpr u16 kDacData = 0x3C9;
constexpr u16 kAttribute = 0x3C0;
constexpr u32 kCrtcWords = 20;
constexpr u32 kBiosRows = 0x484;
constexpr u8 kDefaultFont = 0x12;  // the 8 x 8 ROM font

// int 10h with the register block at ESP (input and output).
void video_bios(u32 ret) {
    const u32 block = R.ESP;
    R.EAX = 0x10;
    R.EDX = R.EBX = block;
    call(ret, play_412e28);  // int386
}

}  // namespace

// Writes the 20 index/value words of the tweaked CRTC set to 3D4h as one
// string output.  Keeps every register.
void play_407d70() {
    pushad();
    R.ESI = TweakedCrtcTable;
    R.ECX = kCrtcWords;
    R.EDX = kCrtcIndex;
    rt_outs(2, 1, R.DS_base);
    popad();
    RET();
}

// Four scan lines per pixel row: CRTC register 09h keeps bits 5-7, gets 3 in
// bits 0-4.  Keeps every register.
void play_407d84() {
    push32(R.EAX);
    push32(R.EDX);
    rt_out8(kCrtcIndex, 0x09);
    set_lo8(R.EAX, (u8)((rt_in8(kCrtcData) & 0xE0) | 3));
    rt_out8(kCrtcData, lo8(R.EAX));
    R.EDX = pop32();
    R.EAX = pop32();
    RET();
}

// Saves the BIOS video mode, the font height and the text rows.  Changes EAX.
void play_4084ac() {
    push32(R.EBX);
    push32(R.EDX);
    R.ESP -= Int386Regs_size;
    const u32 block = R.ESP;
    wr16(block + Int386Regs_eax, 0x0F00);  // get the video mode
    video_bios(0x4084ac);
    wr32(SavedTextState + SavedTextState_mode, rd8(block + Int386Regs_eax));
    wr16(block + Int386Regs_eax, 0x1130);  // font information
    wr16(block + Int386Regs_ebx, 0);
    video_bios(0x4084ac);
    wr32(SavedTextState + SavedTextState_char_height, rd8(block + Int386Regs_ecx));
    wr32(SavedTextState + SavedTextState_rows_minus_one, rd8(block + Int386Regs_edx));
    R.ESP += Int386Regs_size;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Sets the saved mode again; a text mode 1 to 3 also gets the ROM font of
// the saved height and its row count back.  Changes EAX.
void play_40850e() {
    push32(R.EBX);
    push32(R.EDX);
    R.ESP -= Int386Regs_size;
    const u32 block = R.ESP;
    const u32 mode = rd32(SavedTextState + SavedTextState_mode);
    wr32(block + Int386Regs_eax, mode);  // AH = 0: set the mode
    video_bios(0x40850e);
    if ((i32)mode > 0 && mode < 4) {
        u8 font = kDefaultFont;
        const u32 height = rd32(SavedTextState + SavedTextState_char_height);
        for (u32 i = 0; i < 3; i++)
            if (rd8(FontLoadTable + 2 * i) == height) font = rd8(FontLoadTable + 2 * i + 1);
        wr16(block + Int386Regs_eax, (u16)(0x1100 | font));
        wr16(block + Int386Regs_ebx, 0);
        video_bios(0x40850e);
        wr8(kBiosRows, rd8(SavedTextState + SavedTextState_rows_minus_one));
    }
    R.ESP += Int386Regs_size;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// DAC entry AL := DL, BL, CL.  EDX = 3C9h and AL = the blue value afterwards.
void play_408595() {
    rt_out8(kDacWriteIndex, lo8(R.EAX));
    const u8 red = lo8(R.EDX);
    R.EDX = kDacData;
    rt_out8(kDacData, red);
    rt_out8(kDacData, lo8(R.EBX));
    set_lo8(R.EAX, lo8(R.ECX));
    rt_out8(kDacData, lo8(R.EAX));
    RET();
}

// EBX DAC entries from AL on, three bytes each from EDX.  EBX points past
// the last triple, EDX = 3C9h and AL = the last byte written afterwards.
void play_4085af() {
    push32(R.ECX);
    rt_out8(kDacWriteIndex, lo8(R.EAX));
    R.ECX = R.EBX * 3;
    if (R.ECX != 0) R.EBX = R.EDX;  // a count of 0 stays in EBX
    R.EDX = kDacData;
    while (R.ECX != 0) {
        poll_tick();
        set_lo8(R.EAX, rd8(R.EBX));
        rt_out8(kDacData, lo8(R.EAX));
        R.EBX++;
        R.ECX--;
    }
    R.ECX = pop32();
    RET();
}

// CLI.
void play_408858() {
    rt_cli();
    RET();
}

// Page flip: the CRTC start address := AX, written with interrupts held off;
// interrupts are enabled afterwards.  EAX = the low byte.
void play_4085d7() {
    push32(0x4085d7);  // the CLI routine, done in place
    rt_cli();
    R.ESP += 4;
    const u16 start = lo16(R.EAX);
    rt_out8(kCrtcIndex, 0x0C);
    rt_out8(kCrtcData, (u8)(start >> 8));
    rt_out8(kCrtcIndex, 0x0D);
    rt_out8(kCrtcData, (u8)start);
    R.EAX = (u8)start;
    rt_sti();
    RET();
}

// Waits for the start of a vertical retrace: bit 3 of 3DAh to go 0, then 1.
// EAX = the last status byte.
void play_40860e() {
    push32(R.EDX);
    R.EDX = kInputStatus;
    do {
        poll_tick();
        R.EAX = rt_in8(lo16(R.EDX));
    } while (R.EAX & 8);
    do {
        poll_tick();
        R.EAX = rt_in8(lo16(R.EDX));
    } while (!(R.EAX & 8));
    R.EDX = pop32();
    RET();
}

// Waits for display enable: bit 0 of 3DAh to read 0.  EAX = the last status.
void play_408629() {
    push32(R.EDX);
    R.EDX = kInputStatus;
    do {
        poll_tick();
        R.EAX = rt_in8(lo16(R.EDX));
    } while (R.EAX & 1);
    R.EDX = pop32();
    RET();
}

// BIOS int 10h with AX = EAX (AH = 0: set mode AL).  EAX = as returned.
void play_408694() {
    push32(R.EBX);
    push32(R.EDX);
    R.ESP -= Int386Regs_size;
    wr32(R.ESP + Int386Regs_eax, R.EAX);
    video_bios(0x408694);
    R.ESP += Int386Regs_size;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Horizontal pel panning by EAX pixels (bits 0-1): attribute register 13h,
// the display kept on.  EAX = the value written.
void play_4086b0() {
    push32(R.EDX);
    R.EDX = R.EAX;
    rt_in8(kInputStatus);  // the attribute controller's flip-flop to its index
    rt_out8(kAttribute, 0x33);
    R.EAX = (R.EDX * 2) & 6;
    rt_out8(kAttribute, lo8(R.EAX));
    R.EDX = pop32();
    RET();
}
