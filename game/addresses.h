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

constexpr uint32_t WeaponNameTable = 0x454374;  // 25 weapon names of 41 bytes: 40 characters and an end byte
constexpr uint32_t WeaponNameTemplates = 0x454775;  // the pristine copy of WeaponNameTable the names are rebuilt from
constexpr uint32_t display_ready = 0x45DCBF;  // u32: 1 once the display set-up has set the mode for display_mode
constexpr uint32_t menu_active = 0x45DCC3;  // the in-game menu panel is open
constexpr uint32_t round_intro_ticks = 0x45DCCB;  // round-start countdown, nonzero while the round start runs
constexpr uint32_t team_count = 0x45DCD3;  // number of playing teams, 2 to 4
constexpr uint32_t panel_name_refresh = 0x45DCDF;  // ticks the weapon panel re-shows the name under its pointer
constexpr uint32_t team_start_energy = 0x45DCEF;  // 4 x i32: start energy of each team slot
constexpr uint32_t weapon_panel_speed = 0x45DD47;  // weapon-panel slide step, nonzero while the panel moves
constexpr uint32_t undo_logging = 0x45DD6F;  // landscape changes are logged for the instant replay
constexpr uint32_t frame_in_progress = 0x45DDAB;  // 1 while a frame is being composed
constexpr uint32_t AmmoMarkColumnTable = 0x45E08C;  // 22 i32: column of the ammunition mark in each slot's name
constexpr uint32_t energy_bars_tick = 0x45F37C;  // logic tick of the last team-energy-bar step
constexpr uint32_t paused = 0x45F390;  // the game is paused
constexpr uint32_t team_changed = 0x45F6A0;  // 4 x i32: a unit of the team lost energy or left the map this round
constexpr uint32_t win_sample_delay = 0x45F6B4;  // turn-flow countdown to the win sample, -1 = off
constexpr uint32_t ammo = 0x4619E4;  // setup: start ammunition of weapon-panel slots 0-20, -1 = unlimited
constexpr uint32_t ammo_21 = 0x461BA8;  // setup: start ammunition of weapon-panel slot 21
constexpr uint32_t fade_colour_count = 0x461CDC;  // palette entries a fade changes, from entry 0
constexpr uint32_t round_ticks_left = 0x46206B;  // round time left in ticks; negative = no round time
constexpr uint32_t drop_count = 0x462308;  // object drops of this round
constexpr uint32_t strip_pointer = 0x462929;  // link-play message line shown in place of the message strip, 0 = none
constexpr uint32_t stdout_stream = 0x46464A;        // run-time library: the standard output stream record
constexpr uint32_t MessageStrip = 0x4B5150;         // one-line message bar: 20 rows of 640 bytes
constexpr uint32_t SparkParticle = 0x4C0F50;  // 1024 x 18 bytes, 8 groups of 128
constexpr uint32_t SparkGroupFlags = 0x4ED090;  // 8 x i32: the spark group is live
constexpr uint32_t SparkColourTable = 0x4ED0B0;  // 8 x 16 bytes: four colour indices per spark group
constexpr uint32_t SpriteSheet = 0x4F1DB0;  // the unit sprite sheet, rows of 320 bytes
constexpr uint32_t PanelBarPicture = 0x5330B0;  // panel picture the power bar (and, 160 bytes on, the wind bar) is drawn from
constexpr uint32_t BackBuffer = 0x54B2F0;           // 320 x 200: playfield rows 0-167, status panel 168-199
constexpr uint32_t Font8x8 = 0x55DEF0;              // 8 rows of 480 bytes: glyphs of codes 32-91
constexpr uint32_t LandscapeMap = 0x59DDB0;         // 960 x 400, 128 = empty
constexpr uint32_t BackgroundLayerFar = 0x5FC8B0;   // 256 rows of 324 bytes (wrap width 320)
constexpr uint32_t BackgroundLayerNear = 0x610CB0;  // 256 rows of 324 bytes, 128 = see-through
constexpr uint32_t scene_kind_loaded = 0x6254CC;  // scene kind of the last scene load
constexpr uint32_t message_strip_setting = 0x6254D4;  // set to 50000h by the world reset
constexpr uint32_t draw_count = 0x6254D8;  // entries in the sprite draw list
constexpr uint32_t message_state = 0x6254E4;  // message bar: 0 sliding in, 1 shown, 2 hidden
constexpr uint32_t mouse_left_prev = 0x6254E8;   // i32: mouse_left of the read before
constexpr uint32_t mouse_y = 0x6254F0;           // u32: 0-1024, 512 = no movement
constexpr uint32_t mouse_x = 0x6254F4;           // u32: 0-1024, 512 = no movement
constexpr uint32_t mouse_right_prev = 0x625500;  // i32: mouse_right of the read before
constexpr uint32_t mouse_ref_x = 0x625504;       // u32: the centre the pointer is put back to, 512
constexpr uint32_t mouse_ref_y = 0x625508;       // u32: 512
constexpr uint32_t msg_scroll = 0x62550C;  // message-strip slide position in 1/512 double rows (signed)
constexpr uint32_t display_mode = 0x625510;  // u32: 0 = mode 13h, nonzero = Mode X with four pages
constexpr uint32_t display_page = 0x625514;  // u32: plane offset of the Mode X page drawn next
constexpr uint32_t GameStateSnapshot = 0x62551C;  // 6,990 bytes: the saved copy of the game-state block
constexpr uint32_t SmallProjectile = 0x62706A;  // 10 x 28 bytes; the first record of the 6,990-byte game-state block
constexpr uint32_t ProximityBombRecord = 0x627182;  // 24 x 40 bytes
constexpr uint32_t UnitRecord = 0x627542;  // 16 x 172 bytes, team = unit / 4
constexpr uint32_t TeamBonusFlags = 0x628002;  // 4 x 12 bytes: three i32 flags per team
constexpr uint32_t ProjectileRecord = 0x628032;  // 8 x 36 bytes
constexpr uint32_t BouncingProjectile = 0x628176;  // 1 x 36 bytes
constexpr uint32_t LandscapeObject = 0x6281BE;  // 5 x 36 bytes
constexpr uint32_t TeamInventory = 0x628272;  // 4 x 88 bytes: 22 i32 counts per team, -1 = unlimited
constexpr uint32_t FallingObject = 0x6283D2;  // 32 x 32 bytes
constexpr uint32_t WalkingObject = 0x6287D2;  // 1 x 44 bytes
constexpr uint32_t ExplosionSlot = 0x6287FE;  // 8 x 24 bytes
constexpr uint32_t zoom_state = 0x6288C2;  // 0 = the view scale is steady
constexpr uint32_t obstacle_mask = 0x6288CE;  // u16: unit-mask bits that count as obstacles
constexpr uint32_t RandomGenerator = 0x6288D0;  // seed, then addend
constexpr uint32_t turn_time_left = 0x6288DC;  // ticks left in the current turn
constexpr uint32_t current_unit = 0x6288E0;  // index 0-15 of the current unit
constexpr uint32_t current_team = 0x6288E4;  // team 0-3 of the current unit
constexpr uint32_t marker_hidden = 0x6288E8;  // turn-marker state word
constexpr uint32_t marker_speed = 0x6288EC;  // vertical speed of the marker above the current unit
constexpr uint32_t shot_strength = 0x6288F4;  // fire strength, 16 = at rest
constexpr uint32_t aim_dx = 0x6288F8;  // aim offsets and angle
constexpr uint32_t fuse_setting = 0x628904;  // fuse time in ticks
constexpr uint32_t idle_ticks = 0x628908;  // countdown to the idle state
constexpr uint32_t entry_active = 0x62890C;  // the landscape code entry is open
constexpr uint32_t shown_strength = 0x628920;  // fire strength the power bar shows
constexpr uint32_t power_bar_origin = 0x628924;  // strength at the power bar's left end
constexpr uint32_t found_unit = 0x628928;  // unit found by a box search
constexpr uint32_t power_bar_drawn = 0x628930;  // power bar: value last drawn
constexpr uint32_t wind_bar_drawn = 0x628934;  // wind bar: value last drawn
constexpr uint32_t turn_input = 0x628938;  // turn input is on
constexpr uint32_t turn_length_ticks = 0x62893C;  // turn time the turn time left is reloaded from
constexpr uint32_t game_running = 0x628940;  // the round timer counts only while set
constexpr uint32_t tunnel_state = 0x628944;  // first of the per-turn weapon action values
constexpr uint32_t line_length = 0x6289A0;  // length of the swinging line
constexpr uint32_t swing_line_state = 0x6289A4;  // line states
constexpr uint32_t line_tool_param = 0x6289B0;  // world variable of the line tools
constexpr uint32_t steer_ticks = 0x6289B4;  // world variable of the line tools and steered shots
constexpr uint32_t line_tool_word = 0x6289B8;  // world word cleared by the defaults
constexpr uint32_t gravity = 0x6289BC;  // added to vertical speeds each tick
constexpr uint32_t slide_factor = 0x6289C0;  // surface slide factor
constexpr uint32_t wind_max = 0x6289C4;  // the wind is chosen in -wind_max..wind_max
constexpr uint32_t shell39_mark = 0x6289C8;  // first of the screen-shake and per-turn values
constexpr uint32_t selected_slot = 0x6289E8;  // weapon-panel slot of the selected weapon
constexpr uint32_t weapon_name_ptr = 0x6289EC;  // the name text shown for the selected weapon
constexpr uint32_t handover_count = 0x6289F0;  // hand-overs since the round start
constexpr uint32_t turn_start_phase = 0x6289F4;  // 1: the next turn start reloads the turn time
constexpr uint32_t toggle_setting = 0x628A04;  // on/off setting of the current weapon
constexpr uint32_t action_taken = 0x628A08;  // a unit action is under way: the turn clock is hidden
constexpr uint32_t last_unit_slot = 0x628A4C;  // 4 x i32: the place 0-3 of each team's unit that played last
constexpr uint32_t round_robin_unit = 0x628A5C;  // rotating unit counter
constexpr uint32_t fire_held = 0x628A6C;  // a shot began and the fire key is held
constexpr uint32_t hotkey_down = 0x628A70;  // first of the weapon hot-key values
constexpr uint32_t shot_timer = 0x628B10;  // per-turn value, -1 at a turn start
constexpr uint32_t react_full_damage = 0x628B14;  // first of the speech-reaction flags
constexpr uint32_t first_enemy_hit = 0x628B28;  // 0 at round set-up
constexpr uint32_t last_victim = 0x628B44;  // previous main victim, 16 = none
constexpr uint32_t teams_alive = 0x628B48;  // teams with a survivor at the last round check
constexpr uint32_t team_out_announced = 0x628B5C;  // 4 x i32: the team's elimination was announced
constexpr uint32_t settle_ticks = 0x628B7C;  // ticks until the world has settled
constexpr uint32_t view_scale = 0x628B88;  // zoom of the world view, 16.16: 10000h = 1.0
constexpr uint32_t view_left = 0x628B8C;  // world x of the playfield's left column
constexpr uint32_t turns_played = 0x628BAC;  // round counter
constexpr uint32_t Font10x10 = 0x63437C;            // rows of 320 bytes: two sets of 64 glyphs
constexpr uint32_t PanelBuffer = 0x63A3BC;          // the menu panel picture, 320 x 168
constexpr uint32_t DebrisRecord = 0x64A9B0;  // 128 x 24 bytes, 8 groups of 16
constexpr uint32_t DebrisGroupFlags = 0x64B5B0;  // 8 x i32: the debris group is live
constexpr uint32_t next_drop_turn = 0x64B8FC;  // 2-5 at the world reset

}  // namespace mxls
