// Guest data addresses of the game program (MXLS.EXE): one name per address.
// Every subsystem adds the addresses it uses, in ascending order, each under
// the name of the subsystem that owns the data.
#pragma once

#include <cstdint>

namespace mxls {

// ---- low memory (BIOS data area, environment, PSP) ----

// ---- code object ----

constexpr uint32_t getds_selector = 0x43A839;  // run-time library: the data selector __GETDS loads (set by the start-up)

// ---- data object ----

constexpr uint32_t SineTable256 = 0x4558AF;  // 256 x i32: the sine of i/256 of a turn in 16.16 (entry 64 = 1.0)
constexpr uint32_t GameFlowGlobals_weapon_panel_open = 0x45DD43;  // nonzero while the weapon panel is open or sliding (not 4-byte aligned)
constexpr uint32_t ProgramGlobals_background_scroll = 0x45F698;  // 2 x i32: rows added to the first row read from the near and the far layer
constexpr uint32_t stdout_stream = 0x46464A;        // run-time library: the standard output stream record
constexpr uint32_t MessageStrip = 0x4B5150;         // one-line message bar: 20 rows of 640 bytes
constexpr uint32_t SpriteDrawList = 0x4BFB50;  // 256 entries of 20 bytes: image, x, y, width, height
constexpr uint32_t SpriteSheet = 0x4F1DB0;  // 320 x 784: the main sprite sheet, cells 16 pixels wide
constexpr uint32_t WaterFrames = 0x533FB0;  // 5 blocks x 8 frames x 18 rows of 132 bytes (wrap width 128)
constexpr uint32_t BackBuffer = 0x54B2F0;           // 320 x 200: playfield rows 0-167, status panel 168-199
constexpr uint32_t Font8x8 = 0x55DEF0;              // 8 rows of 480 bytes: glyphs of codes 32-91
constexpr uint32_t MirroredSpriteSheet = 0x55EDF0;  // 320 x 784: the sprite sheet with every 16-pixel cell flipped
constexpr uint32_t LandscapeMap = 0x59DDB0;         // 960 x 400, 128 = empty
constexpr uint32_t BackgroundLayerNear = 0x5FC8B0;  // 256 rows of 324 bytes (wrap width 320), drawn behind the landscape
constexpr uint32_t BackgroundLayerFar = 0x610CB0;   // 256 rows of 324 bytes, drawn behind the near layer
constexpr uint32_t DisplayInputGlobals_draw_count = 0x6254D8;  // entries in the sprite draw list
constexpr uint32_t DisplayInputGlobals_mouse_y = 0x6254F0;  // pointer y of the last mouse read
constexpr uint32_t DisplayInputGlobals_mouse_x = 0x6254F4;  // pointer x of the last mouse read
constexpr uint32_t DisplayInputGlobals_mouse_centre_x = 0x625504;  // where the pointer was put back before the read (512)
constexpr uint32_t DisplayInputGlobals_mouse_centre_y = 0x625508;  // the same for y
constexpr uint32_t WorldGlobals_target_select = 0x628948;  // a target point is being chosen
constexpr uint32_t WorldGlobals_shake_amplitude = 0x6289D0;  // screen shake strength, 1/512 pixel
constexpr uint32_t WorldGlobals_shake_y = 0x6289D4;  // vertical shake offset, 1/512 pixel
constexpr uint32_t WorldGlobals_shake_x = 0x6289D8;  // horizontal shake offset, 1/512 pixel
constexpr uint32_t WorldGlobals_shake_phase = 0x6289DC;  // 0-255, 256 steps a turn
constexpr uint32_t WorldGlobals_view_scale = 0x628B88;  // 16.16, 10000h = 1.0, larger shows more world; kept in 1-20000h
constexpr uint32_t WorldGlobals_view_left = 0x628B8C;  // world x of the playfield's left column
constexpr uint32_t WorldGlobals_view_top = 0x628B90;  // world y of the playfield's top row
constexpr uint32_t WorldGlobals_scroll_target_x = 0x628B94;  // where the camera heads, quarter pixels, 0-2560
constexpr uint32_t WorldGlobals_scroll_target_y = 0x628B98;  // quarter pixels, 0-928
constexpr uint32_t WorldGlobals_view_x = 0x628B9C;  // camera position, quarter pixels
constexpr uint32_t WorldGlobals_view_y = 0x628BA0;  // camera position, quarter pixels
constexpr uint32_t WorldGlobals_follow_mode = 0x628BA4;  // 0 free, 1 following an object, 2 turn hand-over, 3 new turn
constexpr uint32_t TimerKeyboardState_timer_ticks = 0x6335E4;  // the game clock, about 50 counts a second
constexpr uint32_t Font10x10 = 0x63437C;            // rows of 320 bytes: two sets of 64 glyphs
constexpr uint32_t PanelBuffer = 0x63A3BC;          // the menu panel picture, 320 x 168

}  // namespace mxls
