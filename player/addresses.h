// Guest data addresses of the film player (PLAY.EXE): one name per address.
// Every subsystem adds the addresses it uses, in ascending order, each under
// the name of the subsystem that owns the data.
#pragma once

#include <cstdint>

namespace play {

// ---- low memory (BIOS data area, environment, PSP) ----

constexpr uint32_t bss_size = 0x00C5A0;

// ---- code object ----

constexpr uint32_t fast_type_table = 0x4039DC;  // frame decoder: u32[4], case of coding type i + 1 for 8 x 8 blocks at pitch 320
constexpr uint32_t generic_type_table = 0x4039EC;  // frame decoder: u32[4], case of coding type i + 1 on the generic path

// ---- data object ----

constexpr uint32_t wait_key_frame = 0x421368;  // frame decoder: nonzero drops frames of types 2 and 4
constexpr uint32_t pitch = 0x42136C;  // frame decoder: i32, bytes from one picture row to the next
constexpr uint32_t CopyOffsetTable = 0x421370;  // unrolled type-3 block routine: i32[256] copy displacements
constexpr uint32_t MotionOffsetTable = 0x421770;  // unrolled type-4 block routine: i32[256] motion displacements
constexpr uint32_t copy_offset_table = 0x421B7C;  // fast type-3 block routine: i32[256] copy displacements
constexpr uint32_t motion_offset_table = 0x421F7C;  // fast type-4 block routine: i32[256] motion displacements
constexpr uint32_t block_rows_left = 0x42237C;  // fast type-4 block routine: u32 block rows still to decode
constexpr uint32_t stdout_stream = 0x4237AA;  // run-time library: the standard output stream record
constexpr uint32_t bss_start = 0x423C38;  // zero-initialised data, 50,592 bytes (bss_size), cleared by the start-up
constexpr uint32_t stream_pos = 0x424088;  // frame decoder: u32 guest address of the next stream byte
constexpr uint32_t bit_shift = 0x42408C;  // frame decoder: u8 bits of the bit byte not yet current, then a sentinel 1
constexpr uint32_t current_bit = 0x42408D;  // frame decoder: u8 the bit reader's current bit
constexpr uint32_t current_buffer = 0x424090;  // frame decoder: u32 picture the next frame is decoded into
constexpr uint32_t previous_buffer = 0x424094;  // frame decoder: u32 picture of the last decoded frame
constexpr uint32_t palette_callback = 0x424098;  // frame decoder: u32 guest code address, 0 = none
constexpr uint32_t frame_callback = 0x42409C;  // frame decoder: u32 guest code address, 0 = none
constexpr uint32_t debug_flag = 0x4240C4;  // player: u32 nonzero writes debug text on the monochrome screen
constexpr uint32_t cd_request_rmregs = 0x424DC0;  // 50 bytes CD: real-mode call structure of every device request
constexpr uint32_t cd_request_regs = 0x424DF4;  // 28 bytes CD: int386 block of the device requests
constexpr uint32_t cd_request_sregs = 0x424E10;  // 12 bytes CD: segment block of the device requests
constexpr uint32_t cd_detect_rmregs = 0x424E1C;  // 50 bytes CD: real-mode call structure of the installation check
constexpr uint32_t cd_detect_regs = 0x424E50;  // 28 bytes CD: int386 block of the installation check
constexpr uint32_t cd_detect_sregs = 0x424E6C;  // 12 bytes CD: segment block of the installation check
constexpr uint32_t cd_blocks_ready = 0x424E78;  // u32 CD: 1 once the fourteen DOS blocks exist
constexpr uint32_t cd_spare_block_c = 0x424E7C;  // u32 CD: an 11-byte DOS block nothing uses
constexpr uint32_t cd_channel_block = 0x424E80;  // u32 CD: the 9-byte audio channel block (unused here)
constexpr uint32_t cd_drive_count = 0x424E84;  // u8 CD: drive letters of the extension
constexpr uint32_t cd_first_drive = 0x424E85;  // u8 CD: first CD-ROM drive, 0 = A:
constexpr uint32_t cd_first_track = 0x424E8D;  // u8 CD: lowest track of the disc
constexpr uint32_t cd_last_track = 0x424E8E;  // u8 CD: highest track of the disc
constexpr uint32_t cd_leadout_msf = 0x424E8F;  // 3 x u8 CD: lead-out minute, second, frame
constexpr uint32_t cd_leadout = 0x424E92;  // u32 CD: lead-out, HSG
constexpr uint32_t cd_diskinfo_copy = 0x424E9D;  // 6 bytes CD: copy of the disk information's bytes 1-6
constexpr uint32_t cd_status = 0x424EA7;  // u16 CD: status of the most recent request
constexpr uint32_t cd_ioctl_request = 0x424EAC;  // u32 CD: DOS block 1, the IOCTL request header
constexpr uint32_t cd_diskinfo_request = 0x424EB8;  // u32 CD: DOS block 4, disk information request
constexpr uint32_t cd_diskinfo_block = 0x424EBC;  // u32 CD: DOS block 5, disk information
constexpr uint32_t cd_byte_block = 0x424ED8;  // u32 CD: DOS block 12, the one-byte IOCTL output block
constexpr uint32_t cd_subunit = 0x424EDC;  // u8 CD: subunit of every request
constexpr uint32_t cd_drive = 0x424EE0;  // u32 CD: drive number of the requests, 0 = A:
constexpr uint32_t cd_playing = 0x424EE4;  // u32 CD: the drive was busy at initialisation
constexpr uint32_t cd_paused = 0x424EE8;  // u32 CD: paused

}  // namespace play
