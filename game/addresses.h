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

constexpr uint32_t stdout_stream = 0x46464A;        // run-time library: the standard output stream record
constexpr uint32_t MessageStrip = 0x4B5150;         // one-line message bar: 20 rows of 640 bytes
constexpr uint32_t BackBuffer = 0x54B2F0;           // 320 x 200: playfield rows 0-167, status panel 168-199
constexpr uint32_t Font8x8 = 0x55DEF0;              // 8 rows of 480 bytes: glyphs of codes 32-91
constexpr uint32_t LandscapeMap = 0x59DDB0;         // 960 x 400, 128 = empty
constexpr uint32_t BackgroundLayerFar = 0x5FC8B0;   // 256 rows of 324 bytes (wrap width 320)
constexpr uint32_t BackgroundLayerNear = 0x610CB0;  // 256 rows of 324 bytes, 128 = see-through
constexpr uint32_t Font10x10 = 0x63437C;            // rows of 320 bytes: two sets of 64 glyphs
constexpr uint32_t PanelBuffer = 0x63A3BC;          // the menu panel picture, 320 x 168

}  // namespace mxls
