// The CD library's request layer: MSCDEX device requests built in fourteen
// blocks of DOS memory and handed to the extension's real-mode int 2Fh
// through the DPMI host's interrupt simulation, the requests built on them
// (head location, audio channels, disk and track information, seek, play,
// stop), the installation check and the library's initialisation, and the
// Red Book, HSG and far-pointer conversions.
#include "game/mxls.h"

using namespace mxls;

namespace {

// RealModeCallRegs fields.
constexpr u32 kRmEBX = 0x10, kRmECX = 0x18, kRmEAX = 0x1C, kRmES = 0x22;
// Int386Regs fields.
constexpr u32 kRegEAX = 0, kRegEBX = 4, kRegECX = 8, kRegEDI = 20, kRegCarry = 24;

// Request header and IOCTL fields.
constexpr u32 kLength = 0, kSubunit = 1, kCommand = 2, kStatus = 3, kMedia = 13, kTransfer = 14;
constexpr u32 kTransferBytes = 18, kStartSector = 20, kVolumeId = 22;
constexpr u8 kIoctlInput = 3, kIoctlOutput = 0x0C, kSeek = 0x83, kPlayAudio = 0x84, kStopAudio = 0x85;

constexpr u16 kDone = 0x100, kBusy = 0x200, kNotReady = 0x8102;
constexpr u32 kDiskInfoTries = 500;
constexpr u32 kWaitPasses = 1000;  // bound of the done-bit and play waits

// The fourteen DOS blocks: where each address is kept, and its size.
struct Block {
    u32 field, size;
};
constexpr Block kBlocks[] = {
    {cd_ioctl_request, 30}, {cd_head_block, 6},     {cd_spare_block_a, 11}, {cd_diskinfo_request, 26},
    {cd_diskinfo_block, 7}, {cd_trackinfo_block, 7}, {cd_spare_block_b, 5}, {cd_lock_block, 2},
    {cd_seek_request, 24},  {cd_play_request, 22},   {cd_stop_request, 13}, {cd_byte_block, 1},
    {cd_spare_block_c, 11}, {cd_channel_block, 9},
};

// Requests are built only in blocks that were allocated: without them the
// library acts as without a drive.
bool blocks_ready() { return rd32(cd_blocks_ready) == 1; }

u32 far_pointer(u32 caller, u32 linear) {
    R.EAX = linear;
    call(caller, mxls_42ba82);
    return R.EAX;
}

// Issues the request at `request` and keeps its status.
void issue(u32 caller, u32 request) {
    R.EAX = request;
    call(caller, mxls_42b968);
    wr16(cd_status, rd16(request + kStatus));
}

// An IOCTL request in block `request` (input or output) with its control
// block: header, media descriptor, transfer address and size, start sector
// and volume ID; then the request is issued.
void ioctl(u32 caller, u32 request, u8 length, u8 command, u32 control, u16 bytes) {
    wr8(request + kLength, length);
    wr8(request + kSubunit, rd8(cd_subunit));
    wr8(request + kCommand, command);
    wr8(request + kMedia, 0);
    wr16(request + kStartSector, 0);
    wr32(request + kVolumeId, 0);
    wr32(request + kTransfer, far_pointer(caller, control));
    wr16(request + kTransferBytes, bytes);
    issue(caller, request);
}

u32 red_book_to_hsg(u32 caller, u32 red_book) {
    R.EAX = red_book;
    call(caller, mxls_42ba27);
    return R.EAX;
}

}  // namespace

// Device request: EAX = the request's linear address in DOS memory.  Sends
// it through the DPMI host as int 2Fh AX = 1510h for `cd_drive` until the
// extension marks it done; EAX = 100h.  Changes EAX only.
//
// The wait for the done bit gives up (logged) after a bounded number of
// polls: a drive that never answers does not hang the game.
void mxls_42b968() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    u32 request = R.EAX;
    wr32(cd_request_rmregs + kRmEAX, 0x1510);
    wr32(cd_request_rmregs + kRmECX, rd32(cd_drive));
    wr32(cd_request_rmregs + kRmEBX, request & 0x0F);
    wr16(cd_request_rmregs + kRmES, (u16)(request >> 4));
    wr16(cd_request_regs + kRegEAX, 0x0300);
    wr8(cd_request_regs + kRegEBX, 0x2F);
    wr8(cd_request_regs + kRegEBX + 1, 0);
    wr16(cd_request_regs + kRegECX, 0);
    wr32(cd_request_regs + kRegEDI, cd_request_rmregs);
    wr16(cd_request_sregs, R.DS);
    for (u32 pass = 0;; pass++) {
        poll_tick();
        R.EAX = 0x31;
        R.EDX = cd_request_regs;
        R.EBX = cd_request_regs;
        R.ECX = cd_request_sregs;
        call(0x42b968, mxls_int386x);
        if (rd16(request + kStatus) & kDone) break;
        if (pass + 1 >= kWaitPasses) {
            rt_log("CD: request %u to drive %u not done, giving up", rd8(request + kCommand), rd32(cd_drive));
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
void mxls_42ba01() {
    u32 red_book = R.EAX;
    wr8(R.ECX, (u8)red_book);
    wr8(R.EBX, (u8)(red_book >> 8));
    wr8(R.EDX, (u8)(red_book >> 16));
    R.EAX = (red_book >> 16) & 0xFF;
    R.ECX = (red_book >> 8) & 0xFF;
    RET();
}

// Red Book address EAX to an HSG sector (00:02:00 is sector 0).
void mxls_42ba27() {
    u32 red_book = R.EAX;
    R.EAX = ((red_book >> 16) & 0xFF) * 4500 + ((red_book >> 8) & 0xFF) * 75 + (red_book & 0xFF) - 150;
    RET();
}

// Linear address EAX below 1 MB to a real-mode far pointer.
void mxls_42ba82() {
    R.EAX = ((R.EAX >> 4) << 16) | (R.EAX & 0x0F);
    RET();
}

// Location of head: EAX = the HSG sector.
void mxls_42ba92() {
    R.EAX = 0;
    if (blocks_ready()) {
        u32 control = rd32(cd_head_block);
        wr8(control, 1);
        wr8(control + 1, 0);  // HSG
        ioctl(0x42ba92, rd32(cd_ioctl_request), 30, kIoctlInput, control, 6);
        R.EAX = rd32(control + 2);
    }
    RET();
}

// Reads the audio channel information into the 9 bytes at EAX.
void mxls_42bb2a() {
    u32 buffer = R.EAX;
    if (!blocks_ready()) {
        guest_fill(buffer, 0, 9);
        RET();
    }
    u32 control = rd32(cd_channel_block);
    wr8(control, 4);
    ioctl(0x42bb2a, rd32(cd_ioctl_request), 30, kIoctlInput, control, 9);
    for (u32 i = 0; i < 9; i++) wr8(buffer + i, rd8(control + i));
    RET();
}

// Writes the 9 bytes at EAX as the audio channel control.
void mxls_42bbd4() {
    u32 buffer = R.EAX;
    if (blocks_ready()) {
        u32 control = rd32(cd_channel_block);
        for (u32 i = 0; i < 9; i++) wr8(control + i, rd8(buffer + i));
        wr8(control, 3);
        ioctl(0x42bbd4, rd32(cd_ioctl_request), 30, kIoctlOutput, control, 9);
    }
    RET();
}

// Audio disk information: first and last track and the lead-out.
void mxls_42bc7d() {
    if (blocks_ready()) {
        push32(R.EBX);
        push32(R.ECX);
        push32(R.EDX);
        u32 control = rd32(cd_diskinfo_block);
        wr8(control, 10);
        R.EAX = rd32(cd_diskinfo_request);
        u32 request = R.EAX;
        ioctl(0x42bc7d, request, 26, kIoctlInput, control, 7);
        for (u32 i = 0; i < 6; i++) wr8(cd_diskinfo_copy + i, rd8(control + 1 + i));
        wr8(cd_first_track, rd8(control + 1));
        wr8(cd_last_track, rd8(control + 2));
        u32 lead_out = rd32(control + 3);
        R.EAX = lead_out;
        R.EDX = cd_leadout_msf;
        R.EBX = cd_leadout_msf + 1;
        R.ECX = cd_leadout_msf + 2;
        call(0x42bc7d, mxls_42ba01);
        wr32(cd_leadout, red_book_to_hsg(0x42bc7d, lead_out));
        wr16(cd_status, rd16(request + kStatus));
        R.EDX = pop32();
        R.ECX = pop32();
        R.EBX = pop32();
    }
    RET();
}

// Audio track information of track AL: its start (HSG) and control byte.
void mxls_42bd68() {
    u32 track = R.EAX;
    if (blocks_ready()) {
        u32 control = rd32(cd_trackinfo_block);
        wr8(control, 11);
        wr8(control + 1, (u8)track);
        ioctl(0x42bd68, rd32(cd_ioctl_request), 30, kIoctlInput, control, 7);
        wr32(cd_track_start, red_book_to_hsg(0x42bd68, rd32(control + 2)));
        wr16(cd_track, (u16)track);
        wr8(cd_track_control, rd8(control + 6) & 0xD0);
    }
    RET();
}

// Seek to HSG sector EAX.
void mxls_42be2c() {
    u32 sector = R.EAX;
    if (blocks_ready()) {
        u32 request = rd32(cd_seek_request);
        wr8(request + kLength, 24);
        wr8(request + kSubunit, rd8(cd_subunit));
        wr8(request + kCommand, kSeek);
        wr8(request + 13, 0);
        wr32(request + 14, 0);
        wr16(request + 18, 0);
        wr32(request + 20, sector);
        issue(0x42be2c, request);
    }
    RET();
}

// Play audio from HSG sector EAX up to EDX.  EDX = the play request's
// address.
void mxls_42be93() {
    u32 start = R.EAX, stop = R.EDX;
    u32 request = rd32(cd_play_request);
    if (blocks_ready()) {
        wr8(request + kLength, 22);
        wr8(request + kSubunit, rd8(cd_subunit));
        wr8(request + kCommand, kPlayAudio);
        wr8(request + 13, 0);
        wr32(request + 14, start);
        wr32(request + 18, stop - start);
        issue(0x42be93, request);
    }
    R.EDX = request;
    RET();
}

// Stop audio.
void mxls_42bef2() {
    if (blocks_ready()) {
        u32 request = rd32(cd_stop_request);
        wr8(request + kLength, 13);
        wr8(request + kSubunit, rd8(cd_subunit));
        wr8(request + kCommand, kStopAudio);
        issue(0x42bef2, request);
    }
    RET();
}

// Stop until idle: stop requests until one comes back without the busy
// bit.  EAX = 0.
void mxls_42bf2d() {
    for (;;) {
        poll_tick();
        call(0x42bf2d, mxls_42bef2);
        if (!blocks_ready() || (rd16(cd_status) & kBusy) == 0) break;
        rt_poll();
    }
    R.EAX = 0;
    RET();
}

// Seek and play until busy: EAX = start, EDX = end (HSG).  EAX = 200h, EDX
// = the play request's address.
//
// An empty range (end at or below the start, as after a track ran out)
// starts nothing and returns at once; a play that never shows busy is given
// up (logged) after a bounded number of tries.
void mxls_42bf45() {
    u32 start = R.EAX, stop = R.EDX;
    if ((i32)stop <= (i32)start || !blocks_ready()) {
        R.EAX = kBusy;
        R.EDX = rd32(cd_play_request);
        RET();
    }
    for (u32 pass = 0;; pass++) {
        poll_tick();
        R.EAX = start;
        call(0x42bf45, mxls_42be2c);
        R.EAX = start;
        R.EDX = stop;
        call(0x42bf45, mxls_42be93);
        if (rd16(cd_status) & kBusy) break;
        if (pass + 1 >= kWaitPasses) {
            rt_log("CD: play of sectors %u to %u never started, giving up", start, stop);
            break;
        }
        rt_poll();
    }
    R.EAX = kBusy;
    RET();
}

// Installation check: EAX = 1 when the extension has a drive (its number
// kept in `cd_drive`, the disk information read once), else 0.
void mxls_42bf70() {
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
    call(0x42bf70, mxls_int386x);
    R.EAX = 0;
    if (rd16(cd_detect_rmregs + kRmEBX) != 0) {
        wr8(cd_drive_count, rd8(cd_detect_rmregs + kRmEBX));
        u8 drive = rd8(cd_detect_rmregs + kRmECX);
        wr8(cd_first_drive, drive);
        wr32(cd_drive, drive);
        call(0x42bf70, mxls_42bc7d);
        R.EAX = 1;
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Audio disk information until the drive is ready, at most 500 tries.
// EAX = 1 ready, 0 gave up; a highest track of 31 or more becomes 35.
void mxls_42c087() {
    u32 tries = 0;
    for (;;) {
        poll_tick();
        call(0x42c087, mxls_42bc7d);
        tries++;
        if (rd16(cd_status) != kNotReady || tries >= kDiskInfoTries) break;
        rt_poll();
    }
    if (rd16(cd_status) == kNotReady) {
        R.EAX = 0;
        RET();
    }
    if (rd8(cd_last_track) >= 31) wr8(cd_last_track, 35);
    R.EAX = 1;
    RET();
}

// Allocates EAX bytes of DOS memory, cleared: EAX = the linear address, 0
// when none is left.
void mxls_42c0cd() {
    push32(R.EBX);
    push32(R.EDX);
    u32 size = R.EAX;
    R.ESP -= 28;
    wr32(R.ESP + kRegEAX, 0x0100);
    wr32(R.ESP + kRegEBX, (size + 15) >> 4);
    R.EAX = 0x31;
    R.EDX = R.ESP;
    R.EBX = R.ESP;
    call(0x42c0cd, mxls_43b22a);  // int386
    u32 address = 0;
    if (rd32(R.ESP + kRegCarry) == 0) {
        address = (u32)rd16(R.ESP + kRegEAX) * 16;
        R.EAX = address;
        R.EDX = 0;
        R.EBX = size;
        call(0x42c0cd, mxls_memset);
    }
    R.EAX = address;
    R.ESP += 28;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Initialises the library: the fourteen DOS blocks once, the installation
// check and, with a drive, a stop.  EAX = 1 when a drive exists, else 0.
//
// When a block cannot be allocated the blocks are not taken as ready and
// the library stays without a drive.
void mxls_42c121() {
    if (!blocks_ready()) {
        bool all = true;
        for (const Block& b : kBlocks) {
            R.EAX = b.size;
            call(0x42c121, mxls_42c0cd);
            wr32(b.field, R.EAX);
            if (R.EAX == 0) all = false;
        }
        if (!all) {
            rt_log("CD: no DOS memory for the request blocks");
            R.EAX = 0;
            RET();
        }
        wr32(cd_blocks_ready, 1);
    }
    call(0x42c121, mxls_42bf70);
    if (R.EAX == 0) RET();
    wr32(cd_playing, 0);
    wr32(cd_paused, 0);
    call(0x42c121, mxls_42bf2d);
    R.EAX = 1;
    RET();
}
