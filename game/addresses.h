// Guest data addresses of the game program (MXLS.EXE): one name per address.
// Every subsystem adds the addresses it uses, in ascending order, each under
// the name of the subsystem that owns the data.
#pragma once

#include <cstdint>

namespace mxls {

// ---- low memory (BIOS data area, environment, PSP) ----

// ---- code object ----

// Game hardware layer: packed-file unpacker
constexpr uint32_t unpack_count_mask = 0x40618A;  // u32 operand in the unpacker's code: clears a match count's kind bit

constexpr uint32_t getds_selector = 0x43A839;  // run-time library: the data selector __GETDS loads (set by the start-up)

// ---- data object ----

// Game hardware layer: packed-file unpacker, file probes and file routines
constexpr uint32_t unpack_checksum_message = 0x45058C;  // printf format: stored checksum, computed checksum
constexpr uint32_t read_mode = 0x4505B5;                // fopen mode of every read (2 characters)
constexpr uint32_t file_size_message = 0x4505B8;        // printf format: a file that cannot be sized (name)
constexpr uint32_t probe_open_message = 0x4505CF;       // printf format: the probe cannot open the file (name)
constexpr uint32_t packed_magic = 0x4505E6;             // the packed-file magic, 4 characters and NUL
constexpr uint32_t load_open_message = 0x4505EB;        // printf format: the loader cannot open the file (name)
constexpr uint32_t load_too_large_message = 0x450602;   // printf format: packed file over 40,960 bytes (name)
constexpr uint32_t write_mode = 0x450623;               // fopen mode of the file writer (2 characters)
constexpr uint32_t write_open_message = 0x450626;       // printf format: the file cannot be created (name)
// Game hardware layer: mouse
constexpr uint32_t no_mouse_message = 0x450638;  // printf format without arguments
// Game hardware layer: background images
constexpr uint32_t far_picture_extension = 0x451978;        // sprintf format: the far picture's 3-character extension
constexpr uint32_t near_picture_extension = 0x45197C;       // sprintf format: the near picture's extension
constexpr uint32_t landscape_picture_extension = 0x451980;  // sprintf format: the landscape picture's own extension
// Link play: game-clock save stack
constexpr uint32_t tick_stack_overflow_message = 0x451B14;   // printf format without arguments
constexpr uint32_t tick_stack_underflow_message = 0x451B2B;  // printf format without arguments
// Game hardware layer: video modes
constexpr uint32_t display_ready = 0x45DCBF;  // u32: 1 once the display set-up has set the mode for display_mode
// Scene and graphics loading
constexpr uint32_t layer_set_loaded = 0x45DD83;  // i32: built-in layer set in the background layers; -1 = none
constexpr uint32_t level_layer_set = 0x45DD87;   // i32: layer set a level asks for; 8888h = its own pictures
// Game hardware layer: keyboard handler
constexpr uint32_t scancode_to_ascii = 0x45F62C;  // 90 bytes: character of scancodes 00h-59h, 0 = none
// Game hardware layer: PCX pictures and directory listing
constexpr uint32_t pcx_palette_mode = 0x45F686;    // u32: 0 = a picture changes only colours 16-175
constexpr uint32_t pcx_bytes_per_line = 0x45F68A;  // u32: of the picture being decoded
constexpr uint32_t pcx_ymax = 0x45F68E;            // u32: last row of the picture being decoded
constexpr uint32_t dir_list_count = 0x45F692;      // u32: names in dir_list_names, 0-256
// Game main program: the shot replay
constexpr uint32_t replay_state = 0x45F6C8;  // i32: 0 idle, 1 record, 2 play; above 2 a recorded shot plays
// Link play: game-clock save stack
constexpr uint32_t tick_stack_depth = 0x462800;  // i32: saved tick counts, 0-8

constexpr uint32_t stdout_stream = 0x46464A;        // run-time library: the standard output stream record
constexpr uint32_t UndoStore = 0x466350;            // 65,536 bytes: the landscape change log, also the picture load buffer
constexpr uint32_t MessageStrip = 0x4B5150;         // one-line message bar: 20 rows of 640 bytes
constexpr uint32_t stored_landscape_name = 0x4ECF90;  // NUL-terminated file name of a stored level's picture
constexpr uint32_t BasePalette = 0x4ED130;          // 256 entries of {0, red, green, blue}: the game's fixed colours
constexpr uint32_t BackBuffer = 0x54B2F0;           // 320 x 200: playfield rows 0-167, status panel 168-199
constexpr uint32_t Font8x8 = 0x55DEF0;              // 8 rows of 480 bytes: glyphs of codes 32-91
constexpr uint32_t LandscapeMap = 0x59DDB0;         // 960 x 400, 128 = empty
constexpr uint32_t BackgroundLayerFar = 0x5FC8B0;   // 256 rows of 324 bytes (wrap width 320)
constexpr uint32_t BackgroundLayerNear = 0x610CB0;  // 256 rows of 324 bytes, 128 = see-through
constexpr uint32_t ScenePalette = 0x6250B0;        // 256 entries of {0, red, green, blue}
// Game hardware layer: mouse (DisplayInputGlobals)
constexpr uint32_t mouse_right = 0x6254DC;       // i32: 2 while the right button was down at the last read
constexpr uint32_t mouse_left = 0x6254E0;        // i32: 1 while the left button was down at the last read
constexpr uint32_t mouse_left_prev = 0x6254E8;   // i32: mouse_left of the read before
constexpr uint32_t mouse_y = 0x6254F0;           // u32: 0-1024, 512 = no movement
constexpr uint32_t mouse_x = 0x6254F4;           // u32: 0-1024, 512 = no movement
constexpr uint32_t mouse_right_prev = 0x625500;  // i32: mouse_right of the read before
constexpr uint32_t mouse_ref_x = 0x625504;       // u32: the centre the pointer is put back to, 512
constexpr uint32_t mouse_ref_y = 0x625508;       // u32: 512
// Game hardware layer: video modes (DisplayInputGlobals)
constexpr uint32_t display_mode = 0x625510;  // u32: 0 = mode 13h, nonzero = Mode X with four pages
constexpr uint32_t display_page = 0x625514;  // u32: plane offset of the Mode X page drawn next
// Game hardware layer: keyboard rings and the packed-file scratch
constexpr uint32_t char_ring = 0x628BB8;        // 16 bytes: the typed-character ring
constexpr uint32_t key_ring = 0x628BC8;         // 16 bytes: the local key ring, filled by the keyboard handler
constexpr uint32_t packed_scratch = 0x628BD8;   // 40,960 bytes: a packed file's image before it is unpacked
constexpr uint32_t KeyStateTable = 0x632CD8;    // 256 bytes: the live key table, 1 while a key is down
constexpr uint32_t dir_list_names = 0x632DD8;   // 256 slots of 8 bytes: base names padded with spaces
// Game hardware layer: timer and keyboard (TimerKeyboardState)
constexpr uint32_t key_ring_read = 0x6335D8;         // u32: read index of the local key ring
constexpr uint32_t key_ring_write = 0x6335DC;        // u32: write index of the local key ring
constexpr uint32_t char_ring_read = 0x6335E0;        // u32: read index of the typed-character ring
constexpr uint32_t timer_ticks = 0x6335E4;           // u32: the game tick count
constexpr uint32_t timer_interrupts = 0x6335E8;      // u32: timer interrupts since install
constexpr uint32_t tick_fraction = 0x6335EC;         // u32: tick accumulator, 0-FFFFh between interrupts
constexpr uint32_t chain_fraction = 0x6335F0;        // u32: chain accumulator, 0-FFFFh between interrupts
constexpr uint32_t char_ring_write = 0x6335F4;       // u32: write index of the typed-character ring
constexpr uint32_t tick_step = 0x6335F8;             // u32: 45511
constexpr uint32_t chain_step = 0x6335FC;            // u32: 16657
constexpr uint32_t keyboard_handler = 0x633600;      // far pointer (offset, selector) of the keyboard handler
constexpr uint32_t timer_handler = 0x633606;         // far pointer of the timer handler
constexpr uint32_t old_timer_vector = 0x63360C;      // far pointer: vector 8 as install found it
constexpr uint32_t old_keyboard_vector = 0x633612;   // far pointer: vector 9 as install found it
constexpr uint32_t Font10x10 = 0x63437C;            // rows of 320 bytes: two sets of 64 glyphs
constexpr uint32_t PanelBuffer = 0x63A3BC;          // the menu panel picture, 320 x 168
// Game hardware layer: background images
constexpr uint32_t far_palette_part = 0x6490B0;   // 64 bytes: the far picture's colours 0-15
constexpr uint32_t near_palette_part = 0x6490F0;  // 192 bytes: the near picture's colours 0-47
// Link play: game-clock save stack
constexpr uint32_t tick_stack_entries = 0x66EFE8;  // 8 x u32: saved tick counts, the top at depth - 1

}  // namespace mxls
