// The player's CD library: MSCDEX device requests through the DPMI host's
// real-mode interrupt simulation, the address conversions, the audio disk
// information, the installation check, a one-byte IOCTL output (close the
// tray) and the initialisation, which detects the drive and closes the
// tray without stopping any audio.  Nothing in the player calls it.
#include "player/play.h"

using namespace play;

namespace {

constexpr u32 kRmEBX = 0x10, kRmECX = 0x18, kRmEAX = 0x1C, kRmES = 0x22;
constexpr u32 kRegEAX = 0, kRegEBX = 4, kRegECX = 8, kRegEDI = 20, kRegCarry = 24;
constexpr u16 kDone = 0x100, kBusy = 0x200;
constexpr u8 kCloseTray = 5;
constexpr u32 kWaitPasses = 1000;

// Block sizes in the order of allocation; blocks 1-12 are kept from
// `cd_ioctl_request` on, 13 and 14 in `cd_spare_block_c` and
// `cd_channel_block`.
constexpr u32 kBlockSizes[14] = {30, 6, 11, 26, 7, 7, 5, 2, 24, 22, 13, 1, 11, 9};

u32 block_field(u32 i) {
    if (i < 12) return cd_ioctl_request + 4 * i;
    return i == 12 ? cd_spare_block_c : cd_channel_block;
}

bool blocks_ready() { return rd32(cd_blocks_ready) == 1; }

}  // namespace

// Device request: EAX = the request's linear address.  EAX = 100h.  The
// wait for the done bit gives up (logged) after a bounded number of polls.
void play_409180() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    u32 request = R.EAX;
    wr32(cd_request_rmregs + kRmEAX, 0x1510);
    wr32(cd_request_rmregs + kRmECX, rd32(cd_drive));
    wr32(cd_request_rmregs + kRmEBX, request & 0x0F);
    wr16(cd_request_rmregs + kRmES, (u16)(request >> 4));
    wr16(cd_request_regs + kRegEAX, 0x0300);
    wr16(cd_request_regs + kRegEBX, 0x002F);
    wr16(cd_request_regs + kRegECX, 0);
    wr32(cd_request_regs + kRegEDI, cd_request_rmregs);
    wr16(cd_request_sregs, R.DS);
    for (u32 pass = 0;; pass++) {
        poll_tick();
        R.EAX = 0x31;
        R.EDX = cd_request_regs;
        R.EBX = cd_request_regs;
        R.ECX = cd_request_sregs;
        call(0x409180, play_412df6);  // int386x
        if (rd16(request + 3) & kDone) break;
        if (pass + 1 >= kWaitPasses) {
            rt_log("CD: request %u to drive %u not done, giving up", rd8(request + 2), rd32(cd_drive));
            break;
        }
        rt_poll();
    }
    R.EAX = kDone;
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Splits the Red Book address EAX: frame to [ECX], second to [EBX], minute
// to [EDX].  EAX = minute, ECX = second.
void play_409220() {
    u32 red_book = R.EAX;
    wr8(R.ECX, (u8)red_book);
    wr8(R.EBX, (u8)(red_book >> 8));
    wr8(R.EDX, (u8)(red_book >> 16));
    R.EAX = (red_book >> 16) & 0xFF;
    R.ECX = (red_book >> 8) & 0xFF;
    RET();
}

// Red Book address EAX to an HSG sector.
void play_409250() {
    u32 red_book = R.EAX;
    R.EAX = ((red_book >> 16) & 0xFF) * 4500 + ((red_book >> 8) & 0xFF) * 75 + (red_book & 0xFF) - 150;
    RET();
}

// Linear address EAX to a real-mode far pointer.
void play_4092c0() {
    R.EAX = ((R.EAX >> 4) << 16) | (R.EAX & 0x0F);
    RET();
}

// Audio disk information: first and last track and the lead-out.
void play_4094d0() {
    if (!blocks_ready()) RET();
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    u32 request = rd32(cd_diskinfo_request), control = rd32(cd_diskinfo_block);
    wr8(control, 10);
    wr8(request + 0, 26);
    wr8(request + 1, rd8(cd_subunit));
    wr8(request + 2, 3);
    wr8(request + 13, 0);
    wr16(request + 20, 0);
    wr32(request + 22, 0);
    R.EAX = control;
    call(0x4094d0, play_4092c0);
    wr32(request + 14, R.EAX);
    wr16(request + 18, 7);
    R.EAX = request;
    call(0x4094d0, play_409180);
    for (u32 i = 0; i < 6; i++) wr8(cd_diskinfo_copy + i, rd8(control + 1 + i));
    wr8(cd_first_track, rd8(control + 1));
    wr8(cd_last_track, rd8(control + 2));
    u32 lead_out = rd32(control + 3);
    R.EAX = lead_out;
    R.EDX = cd_leadout_msf;
    R.EBX = cd_leadout_msf + 1;
    R.ECX = cd_leadout_msf + 2;
    call(0x4094d0, play_409220);
    R.EAX = lead_out;
    call(0x4094d0, play_409250);
    wr32(cd_leadout, R.EAX);
    wr16(cd_status, rd16(request + 3));
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// One-byte IOCTL output with control code AL.
void play_409780() {
    if (!blocks_ready()) RET();
    u8 code = lo8(R.EAX);
    u32 request = rd32(cd_ioctl_request), control = rd32(cd_byte_block);
    wr8(control, code);
    wr8(request + 0, 30);
    wr8(request + 1, rd8(cd_subunit));
    wr8(request + 2, 0x0C);
    wr8(request + 13, 0);
    R.EAX = control;
    call(0x409780, play_4092c0);
    wr32(request + 14, R.EAX);
    wr16(request + 18, 1);
    R.EAX = request;
    call(0x409780, play_409180);
    wr16(cd_status, rd16(request + 3));
    RET();
}

// Installation check: EAX = 1 when the extension has a drive, else 0.
void play_4097f0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    wr32(cd_detect_rmregs + kRmEAX, 0x1500);
    wr32(cd_detect_rmregs + kRmEBX, 0);
    wr16(cd_detect_regs + kRegEAX, 0x0300);
    wr16(cd_detect_regs + kRegEBX, 0x002F);
    wr16(cd_detect_regs + kRegECX, 0);
    wr32(cd_detect_regs + kRegEDI, cd_detect_rmregs);
    wr16(cd_detect_sregs, R.DS);
    R.EAX = 0x31;
    R.EDX = cd_detect_regs;
    R.EBX = cd_detect_regs;
    R.ECX = cd_detect_sregs;
    call(0x4097f0, play_412df6);  // int386x
    R.EAX = 0;
    if (rd16(cd_detect_rmregs + kRmEBX) != 0) {
        wr8(cd_drive_count, rd8(cd_detect_rmregs + kRmEBX));
        u8 drive = rd8(cd_detect_rmregs + kRmECX);
        wr8(cd_first_drive, drive);
        wr32(cd_drive, drive);
        call(0x4097f0, play_4094d0);
        R.EAX = 1;
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Close the tray: EAX = 1 when the answer does not show audio playing.
void play_4098a0() {
    set_lo8(R.EAX, kCloseTray);
    call(0x4098a0, play_409780);
    R.EAX = (rd16(cd_status) & kBusy) ? 0 : 1;
    RET();
}

// Allocates EAX bytes of DOS memory (not cleared): EAX = the linear
// address, 0 when none is left.
void play_409990() {
    push32(R.EBX);
    push32(R.EDX);
    u32 size = R.EAX;
    R.ESP -= 28;
    wr32(R.ESP + kRegEAX, 0x0100);
    wr32(R.ESP + kRegEBX, (size + 15) >> 4);
    R.EAX = 0x31;
    R.EDX = R.ESP;
    R.EBX = R.ESP;
    call(0x409990, play_412e28);  // int386
    R.EAX = rd32(R.ESP + kRegCarry) == 0 ? (u32)rd16(R.ESP + kRegEAX) * 16 : 0;
    R.ESP += 28;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Initialises the library: the blocks once, the installation check and,
// with a drive, the tray closed; a busy answer means audio is playing.
// EAX = 1 when a drive exists, else 0.
//
// When a block cannot be allocated the blocks are not taken as ready and
// the library stays without a drive.
void play_40f470() {
    if (!blocks_ready()) {
        bool all = true;
        for (u32 i = 0; i < 14; i++) {
            R.EAX = kBlockSizes[i];
            call(0x40f470, play_409990);
            wr32(block_field(i), R.EAX);
            if (R.EAX == 0) all = false;
        }
        if (!all) {
            rt_log("CD: no DOS memory for the request blocks");
            R.EAX = 0;
            RET();
        }
        wr32(cd_blocks_ready, 1);
    }
    call(0x40f470, play_4097f0);
    if (R.EAX == 0) RET();
    wr32(cd_playing, 0);
    wr32(cd_paused, 0);
    call(0x40f470, play_4098a0);
    if (R.EAX == 0) wr32(cd_playing, 1);
    R.EAX = 1;
    RET();
}
