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

}  // namespace play
