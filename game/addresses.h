// Guest data addresses of the game program (MXLS.EXE): one name per address.
// Every subsystem adds the addresses it uses, in ascending order, each under
// the name of the subsystem that owns the data.
#pragma once

#include <cstdint>

namespace mxls {

// ---- low memory (BIOS data area, environment, PSP) ----

// ---- code object ----

constexpr uint32_t SceneryCaseTable = 0x4199DB;  // landscape: 14 code addresses, the scenery case of each theme
constexpr uint32_t getds_selector = 0x43A839;  // run-time library: the data selector __GETDS loads (set by the start-up)

// ---- data object ----

constexpr uint32_t LevelParameterExtFormat = 0x451984;  // landscape: extension of a level's parameter text
constexpr uint32_t LevelParameterDefaults = 0x451988;  // landscape: format of the default parameter text
constexpr uint32_t LandscapeName = 0x454313;  // round flow: the typed landscape name
constexpr uint32_t LandscapeNameCopy = 0x45433C;  // round flow: 14-byte copy of the name
constexpr uint32_t SavedLandscapeName = 0x454365;  // round flow: 14 bytes, the name of the kept landscape
constexpr uint32_t SineTableDegrees = 0x45530F;  // landscape: 360 x i32, sine of a degrees in 16.16
constexpr uint32_t team_count = 0x45DCD3;  // round flow: playing teams, 2..4
constexpr uint32_t GameFlowGlobals_keep_landscape_state = 0x45DCE3;  // round flow: 1 game start, 2 kept landscape reused, 0 otherwise
constexpr uint32_t GameFlowGlobals_new_landscape_due = 0x45DCE7;  // round flow: a new landscape must be generated
constexpr uint32_t landscape_hash = 0x45DD2F;  // round flow: hash of the typed landscape name
constexpr uint32_t GameFlowGlobals_undo_logging = 0x45DD6F;  // round flow: landscape changes are logged for the replay
constexpr uint32_t GameFlowGlobals_stored_landscape = 0x45DD7B;  // round flow: the next landscape is a level from files
constexpr uint32_t GameFlowGlobals_loaded_graphics_set = 0x45DD7F;  // round flow
constexpr uint32_t GameFlowGlobals_loaded_background_set = 0x45DD83;  // round flow
constexpr uint32_t GameFlowGlobals_level_background_set = 0x45DD87;  // round flow: 8888h = the level brought its own pictures
constexpr uint32_t GameFlowGlobals_level_graphics_set = 0x45DD8B;  // round flow
constexpr uint32_t GameFlowGlobals_level_music_track = 0x45DD8F;  // round flow: -1 = none
constexpr uint32_t TrackIntervalTable = 0x45DDBB;  // round flow: 14 x i32 replay interval by CD track
constexpr uint32_t LevelMusicEntry = 0x45DE83;  // round flow: music entry 18 {track, interval}
constexpr uint32_t SceneryTable = 0x45E994;  // landscape: 157 x {sheet_x, sheet_y, width, height}
constexpr uint32_t RoundFlowGlobals_landscape_regenerate = 0x45F3A4;  // round flow: the landscape just set up is unusable
constexpr uint32_t RoundFlowGlobals_forced_theme = 0x45F3A8;  // round flow: negative = none
constexpr uint32_t GameOptions_random_placement = 0x4619B0;  // setup block
constexpr uint32_t GameOptions_start_objects = 0x461A3C;  // setup block: level-start bombs
constexpr uint32_t GameOptions_wind_level = 0x461B78;  // setup block: index into WindLimitTable
constexpr uint32_t GameOptions_mixed_start_objects = 0x461B98;  // setup block
constexpr uint32_t GameOptions_keep_landscape = 0x461BA0;  // setup block
constexpr uint32_t GameOptions_ten_themes_only = 0x461BA4;  // setup block
constexpr uint32_t GravityTable = 0x4621E0;  // landscape: 3 x i32
constexpr uint32_t SlideFactorTable = 0x4621EC;  // landscape: 3 x i32
constexpr uint32_t WindLimitTable = 0x4621F8;  // landscape: 4 x i32
constexpr uint32_t stdout_stream = 0x46464A;        // run-time library: the standard output stream record
constexpr uint32_t ChangeLogStore = 0x466350;  // round flow: 65,536 bytes of landscape change log
constexpr uint32_t UnitOccupancyMask = 0x486350;  // landscape: 200 rows of 480 u16, bit i = unit i
constexpr uint32_t MessageStrip = 0x4B5150;         // one-line message bar: 20 rows of 640 bytes
constexpr uint32_t SceneSheet = 0x4DA290;  // round flow: the scene picture, rows of 320 bytes
constexpr uint32_t UnitMaskRect = 0x4ECE90;  // landscape: 16 x {active, frame, x, y}
constexpr uint32_t LevelFileName = 0x4ECF90;  // round flow: DOS name of a level picture
constexpr uint32_t SpriteSheet = 0x4F1DB0;  // round flow: 320 x 784, 16 x 16 cells
constexpr uint32_t BackBuffer = 0x54B2F0;           // 320 x 200: playfield rows 0-167, status panel 168-199
constexpr uint32_t Font8x8 = 0x55DEF0;              // 8 rows of 480 bytes: glyphs of codes 32-91
constexpr uint32_t MirroredSpriteSheet = 0x55EDF0;  // world view: SpriteSheet with every cell flipped
constexpr uint32_t MirroredSpriteSheetEnd = 0x59C1F0;  // world view: exclusive
constexpr uint32_t LandscapeMap = 0x59DDB0;         // 960 x 400, 128 = empty
constexpr uint32_t SurfaceHeightTable = 0x5FB9B0;  // landscape: 960 x i32, top land row of each column
constexpr uint32_t BackgroundLayerFar = 0x5FC8B0;   // 256 rows of 324 bytes (wrap width 320)
constexpr uint32_t BackgroundLayerNear = 0x610CB0;  // 256 rows of 324 bytes, 128 = see-through
constexpr uint32_t ScenePalette = 0x6250B0;  // round flow: 256 x 4 bytes
constexpr uint32_t DisplayInputGlobals_previous_theme = 0x6254CC;  // round flow
constexpr uint32_t DisplayInputGlobals_theme = 0x6254D0;  // round flow: scene theme, -1..13
constexpr uint32_t ProximityBombRecord = 0x627182;  // game objects: 24 x 40 bytes
constexpr uint32_t UnitRecord = 0x627542;  // round flow: 16 x 172 bytes
constexpr uint32_t WorldGlobals_obstacle_mask = 0x6288CE;  // landscape: u16, unit bits that count as obstacles
constexpr uint32_t RandomGenerator_seed = 0x6288D0;  // landscape
constexpr uint32_t RandomGenerator_addend = 0x6288D4;  // landscape
constexpr uint32_t WorldGlobals_current_unit = 0x6288E0;  // round flow
constexpr uint32_t WorldGlobals_hold_ticks = 0x628988;  // round flow
constexpr uint32_t WorldGlobals_gravity = 0x6289BC;  // round flow
constexpr uint32_t WorldGlobals_slide_factor = 0x6289C0;  // round flow
constexpr uint32_t WorldGlobals_wind_limit = 0x6289C4;  // round flow
constexpr uint32_t Font10x10 = 0x63437C;            // rows of 320 bytes: two sets of 64 glyphs
constexpr uint32_t PanelBuffer = 0x63A3BC;          // the menu panel picture, 320 x 168

}  // namespace mxls
