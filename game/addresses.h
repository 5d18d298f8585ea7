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

constexpr uint32_t data_path_variable = 0x45057F;  // the name of the environment variable that gives the data path
constexpr uint32_t exit_line_format = 0x450587;  // printf format of the line printed at the end: the display mode
constexpr uint32_t pause_line = 0x4540FA;  // 40 characters: the pause line; the unit name at +7, the landscape name at +29
constexpr uint32_t resume_line = 0x454123;  // 40 characters: the line shown when the game goes on
constexpr uint32_t turn_message = 0x454175;  // commentary template of the turn message naming the current unit
constexpr uint32_t prompt_line = 0x4542F9;  // 40 characters: the landscape-name entry line; LandscapeName is its last 14
constexpr uint32_t LandscapeName = 0x454313;  // 14 bytes: the landscape name being used or typed
constexpr uint32_t intro_prompt_line = 0x454322;  // 40 characters: the round intro's prompt
constexpr uint32_t name_copy = 0x45433C;  // 14 bytes: the name of the landscape made last
constexpr uint32_t SavedLandscapeName = 0x454365;  // 14 bytes: the name of the landscape before the last random one
constexpr uint32_t comment_line = 0x454EC4;  // 40 characters: the round-start comment, centred
constexpr uint32_t top_overlay_slide = 0x45DCB3;  // slide of the overlays at the top of the playfield, 0-40
constexpr uint32_t round_start_request = 0x45DCBB;  // nonzero: the next logic tick starts a round (its intro)
constexpr uint32_t display_ready = 0x45DCBF;  // u32: 1 once the display set-up has set the mode for display_mode
constexpr uint32_t menu_active = 0x45DCC3;  // the in-game menu panel is open
constexpr uint32_t round_intro_ticks = 0x45DCCB;  // round-start countdown, nonzero while the round start runs
constexpr uint32_t energy_drop_request = 0x45DCD7;  // nonzero: the logic tick drops every unit to 1 energy
constexpr uint32_t landscape_reuse_state = 0x45DCE3;  // 1 at a game start, 2 while the previous landscape is reused
constexpr uint32_t landscape_hash = 0x45DD2F;  // the hash of LandscapeName, the seed of the landscape
constexpr uint32_t new_landscape_request = 0x45DD33;  // a typed keyword forces a theme: the intro makes a new landscape
constexpr uint32_t text_entry = 0x45DD3F;  // 1 while a line of text is typed
constexpr uint32_t weapon_panel_speed = 0x45DD47;  // weapon-panel slide step, nonzero while the panel moves
constexpr uint32_t weapon_panel_top = 0x45DD4B;  // screen row of the weapon panel's top edge: 176 closed, 132 open
constexpr uint32_t panel_pointer_x = 0x45DD57;  // weapon-panel pointer
constexpr uint32_t panel_pointer_y = 0x45DD5B;  // weapon-panel pointer
constexpr uint32_t weapon_panel_column = 0x45DD63;  // weapon-panel column, -1 = none
constexpr uint32_t panel_pointer_on = 0x45DD67;  // the weapon-panel pointer follows the mouse
constexpr uint32_t landscape_busy = 0x45DD6B;  // 1 while a landscape is being made
constexpr uint32_t long_demo_round = 0x45DD77;  // the occasional long demo round; cleared when play starts
constexpr uint32_t level_music_track = 0x45DD8F;  // stored-level mark: -1 = none
constexpr uint32_t weapon_line_ticks = 0x45DDA7;  // ticks until the weapon line comes back to the message bar, 0 = off
constexpr uint32_t busy_frame_off = 0x45DDAF;  // 0: the round intro shows one frame before a landscape is made
constexpr uint32_t music_index = 0x45DDB7;  // entry of the music table playing, -1 = none
constexpr uint32_t film_index = 0x45DF2E;  // the interlude film that comes next
constexpr uint32_t UnitNameTable = 0x45DF3A;  // 16 names of 16 bytes, padded with blanks
constexpr uint32_t CommentTable = 0x45E124;  // 46 x u32: the round-start comments
constexpr uint32_t landscape_locked = 0x45F384;  // 1: the round intro offers no other landscape
constexpr uint32_t pause_sign_phase = 0x45F388;  // frame counter 0-63 of the pause sign
constexpr uint32_t music_fade_in_steps = 0x45F38C;  // steps left of the slow music fade-in
constexpr uint32_t paused = 0x45F390;  // the game is paused
constexpr uint32_t pause_key_guard = 0x45F394;  // ticks before the P key is looked at again
constexpr uint32_t replay_marker = 0x45F398;  // blink phase of the replay marker, 0 = none
constexpr uint32_t landscape_regenerate = 0x45F3A4;  // 1: the landscape just made cannot be used
constexpr uint32_t forced_theme = 0x45F3A8;  // negative: none; else the scene theme a typed keyword forces
constexpr uint32_t right_button_holdoff = 0x45F3B0;  // ticks left during which the right button is cleared
constexpr uint32_t tick_target = 0x45F620;  // u32: catch-up target of the current main-loop pass
constexpr uint32_t tick_high_water = 0x45F624;  // u32: the highest logic tick the replay pacing has seen
constexpr uint32_t data_path = 0x45F628;  // pointer to the data path from the environment
constexpr uint32_t mission_mode = 0x45F6FC;  // the numbered mission series is active
constexpr uint32_t turn_time_seconds = 0x4619C0;  // setup: turn time option, 10-70 seconds (70 = no limit)
constexpr uint32_t music_volume = 0x4619CC;  // setup: music volume 0-10
constexpr uint32_t sample_rate_index = 0x4619D4;  // setup: mixing rate = index x 1000 + 5000 Hz
constexpr uint32_t auto_camera = 0x461A44;  // setup: nonzero enables the automatic camera framing
constexpr uint32_t landscape_reuse = 0x461BA0;  // setup: the landscape-reuse option
constexpr uint32_t fade_source = 0x461CD0;  // guest pointer to the palette the timed fade blends toward
constexpr uint32_t fade_colour_count = 0x461CDC;  // palette entries a fade changes, from entry 0
constexpr uint32_t round_ticks_left = 0x46206B;  // round time left in ticks; negative = no round time
constexpr uint32_t follow_hold_ticks = 0x462250;  // ticks during which the automatic camera holds off
constexpr uint32_t demo_mode = 0x46278C;  // nonzero while the self-running demo plays
constexpr uint32_t link_play = 0x4627F8;  // 1 while a link game runs
constexpr uint32_t stdout_stream = 0x46464A;        // run-time library: the standard output stream record
constexpr uint32_t UndimmedPalette = 0x464F90;  // 1024 bytes: the undimmed copy of the scene palette
constexpr uint32_t TeamBarStrip = 0x465390;  // 288 x 14: the team energy bars
constexpr uint32_t MessageStrip = 0x4B5150;         // one-line message bar: 20 rows of 640 bytes
constexpr uint32_t SpriteSheet = 0x4F1DB0;  // 320 x 784: the main sprite sheet, cells 16 pixels wide
constexpr uint32_t BackBuffer = 0x54B2F0;           // 320 x 200: playfield rows 0-167, status panel 168-199
constexpr uint32_t Font8x8 = 0x55DEF0;              // 8 rows of 480 bytes: glyphs of codes 32-91
constexpr uint32_t LandscapeMap = 0x59DDB0;         // 960 x 400, 128 = empty
constexpr uint32_t BackgroundLayerFar = 0x5FC8B0;   // 256 rows of 324 bytes (wrap width 320)
constexpr uint32_t BackgroundLayerNear = 0x610CB0;  // 256 rows of 324 bytes, 128 = see-through
constexpr uint32_t ScenePalette = 0x6250B0;  // 256 entries of {0, red, green, blue}
constexpr uint32_t right_click_guard = 0x6254B8;  // ticks during which a right click does not open the weapon panel
constexpr uint32_t landscape_label = 0x6254BC;  // 12 bytes: the name of the landscape in play
constexpr uint32_t scene_kind = 0x6254D0;  // scene theme of the round
constexpr uint32_t draw_count = 0x6254D8;  // entries in the sprite draw list
constexpr uint32_t mouse_right = 0x6254DC;  // i32: 2 while the right button was down at the last read
constexpr uint32_t mouse_left = 0x6254E0;  // i32: 1 while the left button was down at the last read
constexpr uint32_t message_state = 0x6254E4;  // message bar: 0 sliding in, 1 shown, 2 hidden
constexpr uint32_t mouse_y = 0x6254F0;  // u32: 0-1024, 512 = no movement
constexpr uint32_t mouse_x = 0x6254F4;  // u32: 0-1024, 512 = no movement
constexpr uint32_t message_ticks = 0x6254FC;  // ticks the message stays once slid in; -1 = until replaced
constexpr uint32_t mouse_ref_x = 0x625504;  // u32: the centre the pointer is put back to, 512
constexpr uint32_t mouse_ref_y = 0x625508;  // u32: 512
constexpr uint32_t display_mode = 0x625510;  // u32: 0 = mode 13h, nonzero = Mode X with four pages
constexpr uint32_t music_countdown = 0x625518;  // ticks until the current music entry is played again
constexpr uint32_t SmallProjectile = 0x62706A;  // 10 x 28 bytes; the first record of the 6,990-byte game-state block
constexpr uint32_t ProximityBombRecord = 0x627182;  // 24 x 40 bytes
constexpr uint32_t UnitRecord = 0x627542;  // 16 x 172 bytes, team = unit / 4
constexpr uint32_t WalkingObject = 0x6287D2;  // 1 x 44 bytes
constexpr uint32_t zoom_state = 0x6288C2;  // 0 = the view scale is steady
constexpr uint32_t wind_change_due = 0x6288C6;  // 1 asks for a new wind value
constexpr uint32_t turn_time_left = 0x6288DC;  // ticks left in the current turn
constexpr uint32_t current_unit = 0x6288E0;  // index 0-15 of the current unit
constexpr uint32_t marker_hidden = 0x6288E8;  // turn-marker state word
constexpr uint32_t shot_strength = 0x6288F4;  // fire strength, 16 = at rest
constexpr uint32_t entry_active = 0x62890C;  // the landscape code entry is open
constexpr uint32_t entry_cursor = 0x628910;  // typing position in the landscape name
constexpr uint32_t wind = 0x628914;  // the wind
constexpr uint32_t shown_wind = 0x628918;  // the wind the wind bar shows
constexpr uint32_t shown_strength = 0x628920;  // fire strength the power bar shows
constexpr uint32_t turn_length_ticks = 0x62893C;  // turn time the turn time left is reloaded from
constexpr uint32_t game_running = 0x628940;  // the round timer counts only while set
constexpr uint32_t target_active = 0x628948;  // a target point is being chosen
constexpr uint32_t target_x = 0x62894C;  // target pointer, quarter px
constexpr uint32_t target_y = 0x628950;  // target pointer, quarter px
constexpr uint32_t placement_mode = 0x6289E4;  // a bitmap is being placed into the landscape
constexpr uint32_t weapon_name_ptr = 0x6289EC;  // the name text shown for the selected weapon
constexpr uint32_t turn_start_phase = 0x6289F4;  // 1: the next turn start reloads the turn time
constexpr uint32_t action_taken = 0x628A08;  // a unit action is under way: the turn clock stands still
constexpr uint32_t start_delay = 0x628AF8;  // turn-start delay in ticks; the turn clock stands still meanwhile
constexpr uint32_t damage_applied = 0x628B78;  // 0 = no damage pass yet in this turn
constexpr uint32_t settle_ticks = 0x628B7C;  // ticks until the world has settled
constexpr uint32_t turn_hold = 0x628B80;  // the turn is on hold: nobody controls the unit
constexpr uint32_t tick = 0x628B84;  // u32: the logic tick count, inside the game-state block
constexpr uint32_t view_scale = 0x628B88;  // zoom of the world view, 16.16: 10000h = 1.0
constexpr uint32_t scroll_target_x = 0x628B94;  // where the camera heads, quarter pixels
constexpr uint32_t scroll_target_y = 0x628B98;  // quarter pixels
constexpr uint32_t KeySnapshot = 0x632BD8;  // 256 bytes: the key table the game logic reads, copied once per pass
constexpr uint32_t KeyStateTable = 0x632CD8;  // 256 bytes: the live key table, 1 while a key is down
constexpr uint32_t timer_ticks = 0x6335E4;  // u32: the game tick count
constexpr uint32_t Font10x10 = 0x63437C;            // rows of 320 bytes: two sets of 64 glyphs
constexpr uint32_t PanelBuffer = 0x63A3BC;          // the menu panel picture, 320 x 168
constexpr uint32_t working_palette = 0x6475BC;  // 256 entries: the palette the fade step computes
constexpr uint32_t link_records = 0x66FB28;  // 16 x 13 bytes: u32 tick, then the input of the record
constexpr uint32_t link_master_machine = 0x66FCFC;  // record number the main loop reads its tick from

// ---- record fields (byte offsets) ----

constexpr uint32_t SmallProjectile_pos_x = 0x00;  // 0 = free
constexpr uint32_t SmallProjectile_pos_y = 0x04;  // 1/512 px
constexpr uint32_t SmallProjectile_vel_x = 0x08;  // 1/512 px a tick
constexpr uint32_t SmallProjectile_vel_y = 0x0C;  // 1/512 px a tick, positive = falling
constexpr uint32_t ProximityBombRecord_pos_x = 0x00;  // 0 = free
constexpr uint32_t ProximityBombRecord_pos_y = 0x04;  // 1/512 px
constexpr uint32_t ProximityBombRecord_vel_x = 0x10;  // 1/512 px a tick
constexpr uint32_t ProximityBombRecord_vel_y = 0x14;  // 1/512 px a tick
constexpr uint32_t ProximityBombRecord_counter = 0x24;  // run down by the bomb update; the camera framing starts it at 7
constexpr uint32_t UnitRecord_state = 0x04;  // motion state, 0 = at rest
constexpr uint32_t UnitRecord_vel_x = 0x10;  // 1/512 px a tick
constexpr uint32_t UnitRecord_vel_y = 0x14;  // 1/512 px a tick
constexpr uint32_t UnitRecord_pos_x = 0x18;  // 1/512 px, 0 = out of play
constexpr uint32_t UnitRecord_pos_y = 0x1C;  // 1/512 px
constexpr uint32_t UnitRecord_moving = 0x38;  // nonzero while the unit walks
constexpr uint32_t UnitRecord_name_length = 0x54;  // name characters up to the last non-blank one
constexpr uint32_t UnitRecord_energy = 0x64;  // health points
constexpr uint32_t UnitRecord_pending_damage = 0x68;  // damage taken off energy at the end of the turn
constexpr uint32_t UnitRecord_surrendered = 0x7C;  // nonzero: the unit has given up
constexpr uint32_t UnitRecord_marker_rise = 0x84;  // nonzero: the marker above the unit rises away
constexpr uint32_t WalkingObject_pos_x = 0x00;  // 0 = no object
constexpr uint32_t WalkingObject_pos_y = 0x04;  // the row of the object's foot

}  // namespace mxls
