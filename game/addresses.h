// Guest data addresses of the game program (MXLS.EXE): one name per address.
// Every subsystem adds the addresses it uses, in ascending order, each under
// the name of the subsystem that owns the data.
#pragma once

#include <cstdint>

namespace mxls {

// ---- code object ----

constexpr uint32_t LayerSetCaseTable = 0x400A20;  // 6 code addresses: the file case of each background-layer set
constexpr uint32_t SceneCaseTable = 0x400B58;  // 15 code addresses: the file case of each scene kind + 1
constexpr uint32_t unpack_count_mask = 0x40618A;  // u32 operand in the unpacker's code: clears a match count's kind bit
constexpr uint32_t zero_counts = 0x410404;  // 16 bytes: four zero i32, the start of the turn bookkeeping's counts
constexpr uint32_t clock_text = 0x410414;  // 3 bytes: the round clock's two characters shown without a time, and a NUL
constexpr uint32_t SceneryCaseTable = 0x4199DB;  // landscape: 14 code addresses, the scenery case of each theme
constexpr uint32_t MixCodeBlock = 0x42C470;  // sound: the block of the two self-patching mix loops, locked at start-up
constexpr uint32_t mix_stereo_left_row = 0x42C51A;  // imm32 in the stereo mix loop: table row of the first word
constexpr uint32_t mix_stereo_left_op = 0x42C51F;  // opcode byte of the stereo loop's first 16-bit store (89h move, 01h add)
constexpr uint32_t mix_stereo_right_row = 0x42C525;  // imm32 in the stereo mix loop: table row of the second word
constexpr uint32_t mix_stereo_right_op = 0x42C52A;  // opcode byte of the stereo loop's second 16-bit store
constexpr uint32_t mix_stereo_fraction_step = 0x42C52F;  // imm32 in the stereo mix loop: step << 16
constexpr uint32_t mix_stereo_position_step = 0x42C535;  // imm32 in the stereo mix loop: step >> 16
constexpr uint32_t mix_stereo_sample_end = 0x42C53B;  // imm32 in the stereo mix loop: the sample's end
constexpr uint32_t mix_stereo_block_end = 0x42C546;  // imm32 in the stereo mix loop: the block's end
constexpr uint32_t mix_stereo_loop_start = 0x42C54F;  // imm32 in the stereo mix loop: the sample's loop start
constexpr uint32_t mix_mono_row = 0x42C612;  // imm32 in the mono mix loop: table row of the channel's volume
constexpr uint32_t mix_mono_op = 0x42C617;  // opcode byte of the mono loop's 16-bit store (89h move, 01h add)
constexpr uint32_t mix_mono_fraction_step = 0x42C61B;  // imm32 in the mono mix loop: step << 16
constexpr uint32_t mix_mono_position_step = 0x42C621;  // imm32 in the mono mix loop: step >> 16
constexpr uint32_t mix_mono_sample_end = 0x42C627;  // imm32 in the mono mix loop: the sample's end
constexpr uint32_t mix_mono_block_end = 0x42C632;  // imm32 in the mono mix loop: the block's end
constexpr uint32_t mix_mono_loop_start = 0x42C63B;  // imm32 in the mono mix loop: the sample's loop start
constexpr uint32_t getds_selector = 0x43A839;  // run-time library: the data selector __GETDS loads (set by the start-up)

// ---- data object ----

constexpr uint32_t film_path_format = 0x450007;  // sprintf format of the film path: data path, film name
constexpr uint32_t player_path_format = 0x450015;  // sprintf format of the film player's first argument: data path
constexpr uint32_t player_modex_switch = 0x450021;  // the film player's Mode X switch
constexpr uint32_t player_option_b = 0x450028;  // fixed argument of the film player
constexpr uint32_t player_option_a = 0x45002F;  // fixed argument of the film player
constexpr uint32_t player_program = 0x450038;  // the film player's program name
constexpr uint32_t opening_film_name = 0x45003F;  // the opening film's name
constexpr uint32_t demo_level_pattern = 0x45044A;  // directory pattern of the stored landscapes the demo picks from
constexpr uint32_t demo_level_format = 0x450460;  // sprintf format of a stored landscape's file name from a listed name
constexpr uint32_t preset_name_format = 0x450477;  // sprintf format written into LandscapeName before a preset's text
constexpr uint32_t level_name_format = 0x450482;  // sprintf format of a stored landscape's file name from a name
constexpr uint32_t level_name_extension = 0x450495;  // text appended to a stored landscape's file name
constexpr uint32_t KeywordTable = 0x45049A;  // 17 texts packed one after the other: the landscape-name keywords
constexpr uint32_t data_path_variable = 0x45057F;  // the name of the environment variable that gives the data path
constexpr uint32_t exit_line_format = 0x450587;  // printf format of the line printed at the end: the display mode
constexpr uint32_t unpack_checksum_message = 0x45058C;  // printf format: stored checksum, computed checksum
constexpr uint32_t read_mode = 0x4505B5;  // fopen mode of every read (2 characters)
constexpr uint32_t file_size_message = 0x4505B8;  // printf format: a file that cannot be sized (name)
constexpr uint32_t probe_open_message = 0x4505CF;  // printf format: the probe cannot open the file (name)
constexpr uint32_t packed_magic = 0x4505E6;  // the packed-file magic, 4 characters and NUL
constexpr uint32_t load_open_message = 0x4505EB;  // printf format: the loader cannot open the file (name)
constexpr uint32_t load_too_large_message = 0x450602;  // printf format: packed file over 40,960 bytes (name)
constexpr uint32_t write_mode = 0x450623;  // fopen mode of the file writer (2 characters)
constexpr uint32_t write_open_message = 0x450626;  // printf format: the file cannot be created (name)
constexpr uint32_t no_mouse_message = 0x450638;  // printf format without arguments
constexpr uint32_t empty_label = 0x450B55;  // the empty string: a button registered without a visible label
constexpr uint32_t title_heading = 0x451514;  // title screen: the heading at row 0
constexpr uint32_t title_subheading = 0x451526;  // title screen: the line at row 12
constexpr uint32_t title_new_game_label = 0x45153B;  // title screen button 1: choose teams for a new game
constexpr uint32_t title_label_2 = 0x451545;  // title screen button 2 (screen 3)
constexpr uint32_t title_quit_label = 0x451550;  // title screen button 3: the quit question
constexpr uint32_t title_label_4 = 0x45155C;  // title screen button 4 (screen 4)
constexpr uint32_t title_label_5 = 0x451569;  // title screen button 5 (screen 11)
constexpr uint32_t title_label_6 = 0x451571;  // title screen button 6 (screen 16)
constexpr uint32_t title_mission_label = 0x45157F;  // title screen button 7: the mission series
constexpr uint32_t title_label_8 = 0x45158E;  // title screen button 8 (screen 44)
constexpr uint32_t title_footer = 0x4515A1;  // title screen: the line at row 24
constexpr uint32_t quit_question = 0x4515AE;  // quit screen: the question
constexpr uint32_t quit_yes_label = 0x4515BB;  // quit screen button 1: the answer that quits
constexpr uint32_t quit_no_label = 0x4515BF;  // quit screen button 2: the answer that returns
constexpr uint32_t team_list_mission_title = 0x4515C2;  // team list: the title in mission mode
constexpr uint32_t team_list_title = 0x4515DA;  // team list: the title
constexpr uint32_t team_list_heading = 0x4515F3;  // team list: the column heading at row 24
constexpr uint32_t team_list_back_label = 0x451611;  // team list button 9: back
constexpr uint32_t team_list_start_label = 0x451616;  // team list button 10: start
constexpr uint32_t stats_on_label = 0x45161C;  // team list button 11 while stats_off is 0
constexpr uint32_t stats_off_label = 0x451625;  // team list button 11 while stats_off is 1
constexpr uint32_t page_back_label = 0x45162E;  // team list page button on page 1
constexpr uint32_t page_on_label = 0x451633;  // team list page button on page 0
constexpr uint32_t far_picture_extension = 0x451978;  // sprintf format: the far picture's 3-character extension
constexpr uint32_t near_picture_extension = 0x45197C;  // sprintf format: the near picture's extension
constexpr uint32_t landscape_picture_extension = 0x451980;  // sprintf format: the landscape picture's own extension
constexpr uint32_t LevelParameterExtFormat = 0x451984;  // landscape: extension of a level's parameter text
constexpr uint32_t LevelParameterDefaults = 0x451988;  // landscape: format of the default parameter text
constexpr uint32_t gus_variable = 0x4519AC;  // sound: the name of the UltraSound's environment variable
constexpr uint32_t blaster_variable = 0x4519B5;  // sound: the name of the Sound Blaster's environment variable
constexpr uint32_t dma_alloc_message = 0x4519BD;  // printf format without arguments: no DOS memory for the DMA buffer
constexpr uint32_t dma_free_message = 0x4519D1;  // printf format without arguments: the DMA buffer cannot be freed
constexpr uint32_t lock_failed_message = 0x4519E5;  // printf format without arguments: a DPMI lock failed
constexpr uint32_t resample_read_mode = 0x4519F1;  // fopen mode of the resampling bank loader
constexpr uint32_t resample_open_message = 0x4519F4;  // printf format: the resampling loader cannot open the file (name)
constexpr uint32_t bank_path_prefix = 0x451A58;  // sprintf format: the start of a bank file's path (at most 16 characters)
constexpr uint32_t bank_path_suffix = 0x451A69;  // the end of a bank file's path (at most 4 characters)
constexpr uint32_t bank_alloc_message = 0x451A6E;  // printf format without arguments: a bank slot cannot be allocated
constexpr uint32_t tick_stack_overflow_message = 0x451B14;  // printf format without arguments
constexpr uint32_t tick_stack_underflow_message = 0x451B2B;  // printf format without arguments
constexpr uint32_t pause_line = 0x4540FA;  // 40 characters: the pause line; the unit name at +7, the landscape name at +29
constexpr uint32_t resume_line = 0x454123;  // 40 characters: the line shown when the game goes on
constexpr uint32_t turn_message = 0x454175;  // commentary template of the turn message naming the current unit
constexpr uint32_t unit_named_message = 0x45419E;  // the commentary template naming a unit, then its phrase (a lost unit)
constexpr uint32_t delayed_weapon_message = 0x4541F0;  // the commentary template announcing that a waiting weapon is ready
constexpr uint32_t prompt_line = 0x4542F9;  // 40 characters: the landscape-name entry line; LandscapeName is its last 14
constexpr uint32_t LandscapeName = 0x454313;  // round flow: the typed landscape name
constexpr uint32_t intro_prompt_line = 0x454322;  // 40 characters: the round intro's prompt
constexpr uint32_t LandscapeNameCopy = 0x45433C;  // round flow: 14-byte copy of the name
constexpr uint32_t SavedLandscapeName = 0x454365;  // round flow: 14 bytes, the name of the kept landscape
constexpr uint32_t WeaponNameTable = 0x454374;  // 25 weapon names of 41 bytes: 40 characters and an end byte
constexpr uint32_t WeaponNameTemplates = 0x454775;  // the pristine copy of WeaponNameTable the names are rebuilt from
constexpr uint32_t toggle_on_word = 0x454BF1;  // 12 characters: the word shown for a setting that is on
constexpr uint32_t toggle_off_word = 0x454BFE;  // 12 characters: the word shown for a setting that is off
constexpr uint32_t comment_line = 0x454EC4;  // 40 characters: the round-start comment, centred
constexpr uint32_t SineTableDegrees = 0x45530F;  // landscape: 360 x i32, sine of a degrees in 16.16
constexpr uint32_t SineTable256 = 0x4558AF;  // 256 x i32: the sine of i/256 of a turn in 16.16 (entry 64 = 1.0)
constexpr uint32_t top_overlay_slide = 0x45DCB3;  // slide of the overlays at the top of the playfield, 0-40
constexpr uint32_t top_overlay_tick = 0x45DCB7;  // i32: world tick at the last top overlay step
constexpr uint32_t round_start_request = 0x45DCBB;  // nonzero: the next logic tick starts a round (its intro)
constexpr uint32_t display_ready = 0x45DCBF;  // u32: 1 once the display set-up has set the mode for display_mode
constexpr uint32_t menu_active = 0x45DCC3;  // the in-game menu panel is open
constexpr uint32_t replay_enabled = 0x45DCC7;  // the instant-replay option's working copy, nonzero = on
constexpr uint32_t round_intro_ticks = 0x45DCCB;  // ticks left of the round intro, 0 while play runs
constexpr uint32_t units_in_play = 0x45DCCF;  // units with pos_x nonzero at the round start
constexpr uint32_t team_count = 0x45DCD3;  // round flow: playing teams, 2..4
constexpr uint32_t energy_drop_request = 0x45DCD7;  // nonzero: the logic tick drops every unit to 1 energy
constexpr uint32_t demo_sign_hidden = 0x45DCDB;  // i32: the demo sign is drawn only while 0 (initialised data)
constexpr uint32_t panel_name_refresh = 0x45DCDF;  // ticks the weapon panel re-shows the name under its pointer
constexpr uint32_t landscape_reuse_state = 0x45DCE3;  // round flow: 1 game start, 2 kept landscape reused, 0 otherwise
constexpr uint32_t fresh_landscape_request = 0x45DCE7;  // round flow: a new landscape must be generated
constexpr uint32_t keep_inventory_request = 0x45DCEB;  // round flow: the next round keeps the inventories (with carry-over)
constexpr uint32_t team_start_energy = 0x45DCEF;  // 4 x i32: start energy of each team slot
constexpr uint32_t TeamBar = 0x45DCFF;  // 4 x 12 bytes: the team energy bars, team t at + 12 t
constexpr uint32_t landscape_hash = 0x45DD2F;  // round flow: hash of the typed landscape name
constexpr uint32_t new_landscape_request = 0x45DD33;  // a typed keyword forces a theme: the intro makes a new landscape
constexpr uint32_t theme_once = 0x45DD37;  // a keyword asked for theme 3 once: the regeneration loop then forces theme 0
constexpr uint32_t opening_film_shown = 0x45DD3B;  // the opening film was shown: the next scene load starts music entry 16
constexpr uint32_t text_entry = 0x45DD3F;  // 1 while a line of text is typed
constexpr uint32_t weapon_panel_open = 0x45DD43;  // nonzero while the weapon panel is open or sliding (not 4-byte aligned)
constexpr uint32_t weapon_panel_speed = 0x45DD47;  // weapon-panel slide step, nonzero while the panel moves
constexpr uint32_t weapon_panel_top = 0x45DD4B;  // screen row of the weapon panel's top edge: 176 closed, 132 open
constexpr uint32_t panel_pointer_x = 0x45DD57;  // weapon-panel pointer
constexpr uint32_t panel_pointer_y = 0x45DD5B;  // weapon-panel pointer
constexpr uint32_t weapon_panel_column = 0x45DD63;  // weapon-panel column, -1 = none
constexpr uint32_t panel_pointer_on = 0x45DD67;  // the weapon-panel pointer follows the mouse
constexpr uint32_t landscape_busy = 0x45DD6B;  // 1 while a landscape is being made
constexpr uint32_t undo_logging = 0x45DD6F;  // round flow: landscape changes are logged for the replay
constexpr uint32_t upgrade_mode = 0x45DD73;  // 1 while the upgrade mode is on
constexpr uint32_t long_demo_round = 0x45DD77;  // the occasional long demo round; cleared when play starts
constexpr uint32_t stored_landscape = 0x45DD7B;  // round flow: the next landscape is a level from files
constexpr uint32_t loaded_graphics_set = 0x45DD7F;  // round flow
constexpr uint32_t layer_set_loaded = 0x45DD83;  // i32: built-in layer set in the background layers; -1 = none
constexpr uint32_t level_layer_set = 0x45DD87;  // i32: layer set a level asks for; 8888h = its own pictures
constexpr uint32_t level_graphics_set = 0x45DD8B;  // round flow
constexpr uint32_t level_music_track = 0x45DD8F;  // round flow: -1 = none
constexpr uint32_t weapon_line_ticks = 0x45DDA7;  // ticks until the weapon line comes back to the message bar, 0 = off
constexpr uint32_t frame_in_progress = 0x45DDAB;  // 1 while a frame is being composed
constexpr uint32_t busy_frame_off = 0x45DDAF;  // 0: the round intro shows one frame before a landscape is made
constexpr uint32_t slippery_landscape = 0x45DDB3;  // 1 when slide_factor is 248
constexpr uint32_t music_index = 0x45DDB7;  // entry of the music table playing, -1 = none
constexpr uint32_t TrackIntervalTable = 0x45DDBB;  // round flow: 14 x i32 replay interval by CD track
constexpr uint32_t MusicTrackTable = 0x45DDF3;  // 8-byte entries {track, replay_ticks}: the music entries
constexpr uint32_t LevelMusicEntry = 0x45DE83;  // round flow: music entry 18 {track, interval}
constexpr uint32_t film_table = 0x45DEFE;  // 12 pointers to the film names
constexpr uint32_t film_index = 0x45DF2E;  // the interlude film that comes next
constexpr uint32_t film_pending = 0x45DF32;  // 1: the video interlude plays one film
constexpr uint32_t film_saved_clock = 0x45DF36;  // the game tick count the interlude puts back
constexpr uint32_t UnitNameTable = 0x45DF3A;  // 16 names of 16 bytes, padded with blanks
constexpr uint32_t TeamNameTable = 0x45E03B;  // 4 names of 16 bytes
constexpr uint32_t team_name_width = 0x45E07C;  // 4 x i32: pixel width of each team's label
constexpr uint32_t AmmoMarkColumnTable = 0x45E08C;  // 22 i32: column of the ammunition mark in each slot's name
constexpr uint32_t DemoTextTable = 0x45E0E4;  // 16 addresses of the demo mode's 40-character texts
constexpr uint32_t CommentTable = 0x45E124;  // 46 x u32: the round-start comments
constexpr uint32_t WeaponAnimTable = 0x45E1DC;  // 24-byte records by state: first frame +0, sprite x offset +0Ch, y offset +10h
constexpr uint32_t SceneryTable = 0x45E994;  // landscape: 157 x {sheet_x, sheet_y, width, height}
constexpr uint32_t commentary_write_index = 0x45F364;  // slot the next commentary message goes to
constexpr uint32_t commentary_queued = 0x45F368;  // commentary messages added so far
constexpr uint32_t commentary_read_index = 0x45F36C;  // slot the next commentary message is taken from
constexpr uint32_t commentary_shown = 0x45F370;  // commentary messages taken so far
constexpr uint32_t commentary_active = 0x45F374;  // 1 while the bar shows a queued commentary message
constexpr uint32_t indicator_bits = 0x45F378;  // u32: bit i set = team-bar redraw job i pending
constexpr uint32_t energy_bars_tick = 0x45F37C;  // logic tick of the last team-energy-bar step
constexpr uint32_t landscape_locked = 0x45F384;  // 1: the round intro offers no other landscape
constexpr uint32_t pause_sign_phase = 0x45F388;  // frame counter 0-63 of the pause sign
constexpr uint32_t music_fade_in_steps = 0x45F38C;  // steps left of the slow music fade-in
constexpr uint32_t paused = 0x45F390;  // the game is paused
constexpr uint32_t pause_key_guard = 0x45F394;  // ticks before the P key is looked at again
constexpr uint32_t replay_marker = 0x45F398;  // blink phase of the replay marker, 0 = none
constexpr uint32_t landscape_regenerate = 0x45F3A4;  // round flow: the landscape just set up is unusable
constexpr uint32_t forced_theme = 0x45F3A8;  // round flow: negative = none
constexpr uint32_t regen_attempts = 0x45F3AC;  // attempts of the landscape regeneration loop
constexpr uint32_t right_button_holdoff = 0x45F3B0;  // ticks left during which the right button is cleared
constexpr uint32_t weapon_panel_grid = 0x45F3B4;  // 30 weapon-panel cells of 20 bytes; cell s serves slot s
constexpr uint32_t demo_sign_phase = 0x45F61C;  // i32: 0-63, one step a frame
constexpr uint32_t tick_target = 0x45F620;  // u32: catch-up target of the current main-loop pass
constexpr uint32_t tick_high_water = 0x45F624;  // u32: the highest logic tick the replay pacing has seen
constexpr uint32_t data_path = 0x45F628;  // pointer to the data path from the environment
constexpr uint32_t scancode_to_ascii = 0x45F62C;  // 90 bytes: character of scancodes 00h-59h, 0 = none
constexpr uint32_t pcx_palette_mode = 0x45F686;  // u32: 0 = a picture changes only colours 16-175
constexpr uint32_t pcx_bytes_per_line = 0x45F68A;  // u32: of the picture being decoded
constexpr uint32_t pcx_ymax = 0x45F68E;  // u32: last row of the picture being decoded
constexpr uint32_t dir_list_count = 0x45F692;  // u32: names in dir_list_names, 0-256
constexpr uint32_t background_scroll = 0x45F698;  // 2 x i32: rows added to the first row read from the near and the far layer
constexpr uint32_t team_changed = 0x45F6A0;  // 4 x i32: a unit of the team lost energy or left the map this round
constexpr uint32_t win_sample_delay = 0x45F6B4;  // turn-flow countdown to the win sample, -1 = off
constexpr uint32_t round_decided = 0x45F6B8;  // 1 once at most one team is left
constexpr uint32_t replay_lost_count = 0x45F6BC;  // units taken out of play since the recorded shot began
constexpr uint32_t replay_armed = 0x45F6C0;  // 1: a recorded shot may be played back
constexpr uint32_t replay_lost_target = 0x45F6C4;  // replay_lost_count when the playback was requested
constexpr uint32_t replay_state = 0x45F6C8;  // i32: 0 idle, 1 record, 2 play; above 2 a recorded shot plays
constexpr uint32_t weapon_use_flag = 0x45F6D0;  // per-turn word of the weapon use, 0 at a turn start
constexpr uint32_t unit_switch_delay = 0x45F6D4;  // ticks before Alt+M is taken again
constexpr uint32_t mission_mode = 0x45F6FC;  // the numbered mission series is active
constexpr uint32_t ammo_alt_entries = 0x45F700;  // the alternative-weapons switch: every unit gets the upgrade flags
constexpr uint32_t GameSetupBlock = 0x4609E0;  // 4,824 bytes: the setup file's image; 20 TeamRosterRecords first
constexpr uint32_t control_type = 0x461728;  // setup: 20 x i32, 3 = human, 0-2 = computer skill
constexpr uint32_t start_energy = 0x461778;  // setup: 20 x i32, start energy of each team record's units
constexpr uint32_t TeamTotalsRecord = 0x4617C8;  // setup: 20 x 24 bytes, the persistent results of each team record
constexpr uint32_t stats_off = 0x4619A8;  // setup: nonzero = no team totals and no statistics summary
constexpr uint32_t instant_replay = 0x4619AC;  // setup: the instant-replay option, nonzero = on
constexpr uint32_t GameOptions_random_placement = 0x4619B0;  // setup block
constexpr uint32_t round_clock_shown = 0x4619B4;  // setup: nonzero = the round clock shows the time
constexpr uint32_t rounds_to_win = 0x4619B8;  // setup: round wins that end a game
constexpr uint32_t round_time_minutes = 0x4619BC;  // setup: 5-35, 35 = no time limit
constexpr uint32_t turn_time_seconds = 0x4619C0;  // setup: turn time option, 10-70 seconds (70 = no limit)
constexpr uint32_t max_selected_teams = 0x4619C4;  // setup: most team records a game may choose, 1 in mission mode
constexpr uint32_t extra_time_allowed = 0x4619C8;  // setup: nonzero also ranks a round only by the slots with units left
constexpr uint32_t music_volume = 0x4619CC;  // setup: music volume 0-10
constexpr uint32_t effects_volume = 0x4619D0;  // setup: sound-effects volume 0-10
constexpr uint32_t sample_rate_index = 0x4619D4;  // setup: mixing rate = index x 1000 + 5000 Hz
constexpr uint32_t films_on = 0x4619DC;  // setup: 0 = no interlude films
constexpr uint32_t ammo = 0x4619E4;  // setup: start ammunition of weapon-panel slots 0-20, -1 = unlimited
constexpr uint32_t setup_word_38 = 0x461A38;  // setup block: stored 0 before the first load
constexpr uint32_t GameOptions_start_objects = 0x461A3C;  // setup block: level-start bombs
constexpr uint32_t big_explosions = 0x461A40;  // setup: explosion sizes x 3 / 2
constexpr uint32_t auto_camera = 0x461A44;  // setup: nonzero enables the automatic camera framing
constexpr uint32_t setup_word_48 = 0x461A48;  // setup block: stored 0 before the first load
constexpr uint32_t TeamStyleRecord = 0x461A50;  // setup: 20 x 14 bytes, marker image and speech bank of each team record
constexpr uint32_t weapon_delay_22 = 0x461B68;  // setup: weapon 22 can be chosen after team count x this many turns
constexpr uint32_t weapon_delay_38 = 0x461B6C;  // setup: the same for weapon 38
constexpr uint32_t weapon_delay_43 = 0x461B70;  // setup: the same for weapon 43
constexpr uint32_t crate_drops = 0x461B74;  // setup: landscape objects placed, 0 = none
constexpr uint32_t GameOptions_wind_level = 0x461B78;  // setup block: index into WindLimitTable
constexpr uint32_t unit_select = 0x461B7C;  // setup: switching between own units allowed
constexpr uint32_t placement_reach_test = 0x461B84;  // setup: the bitmap placement refuses far points
constexpr uint32_t fall_turn_end = 0x461B8C;  // setup: option read when the current unit lands after a fall
constexpr uint32_t ammo_carry_over = 0x461B90;  // setup: nonzero = inventories carry over between rounds
constexpr uint32_t object_effect_level = 0x461B94;  // setup: picture set of the landscape objects
constexpr uint32_t GameOptions_mixed_start_objects = 0x461B98;  // setup block
constexpr uint32_t bomb_fuse_time = 0x461B9C;  // setup: fuse of a proximity bomb
constexpr uint32_t GameOptions_keep_landscape = 0x461BA0;  // setup block
constexpr uint32_t GameOptions_ten_themes_only = 0x461BA4;  // setup block
constexpr uint32_t ammo_21 = 0x461BA8;  // setup: start ammunition of weapon-panel slot 21
constexpr uint32_t RankingEntry = 0x461BB0;  // setup: the high-score table, 11 x 24 bytes
constexpr uint32_t demo_delay = 0x461CB8;  // panel: idle seconds on the top-level screen before the demo
constexpr uint32_t sound_screen_flag = 0x461CBC;  // panel: flag of the sound-options screen, cleared by the title screen
constexpr uint32_t pointer_x = 0x461CC4;  // panel: menu pointer column, 0-317
constexpr uint32_t pointer_y = 0x461CC8;  // panel: menu pointer row, 0-167
constexpr uint32_t input_activity = 0x461CCC;  // panel: 1 when the mouse moved or a button was down this tick
constexpr uint32_t fade_source = 0x461CD0;  // guest pointer to the palette the timed fade blends toward
constexpr uint32_t fade_level = 0x461CD4;  // fade: 0 black (or the scene palette with a source) .. 255
constexpr uint32_t fade_target = 0x461CD8;  // fade: the level the timed fade moves toward
constexpr uint32_t fade_colour_count = 0x461CDC;  // palette entries a fade changes, from entry 0
constexpr uint32_t fade_start_tick = 0x461CE0;  // fade: game tick from which elapsed ticks count
constexpr uint32_t fade_mode = 0x461CE4;  // fade: 1 once the quit fade runs
constexpr uint32_t palette_dirty = 0x461CE8;  // fade: working_palette must go to the DAC
constexpr uint32_t slide_height = 0x461CF0;  // panel: 168, written by every screen build
constexpr uint32_t panel_y = 0x461CF4;  // panel: top edge in playfield rows, -168 above .. 0 shown .. 168 gone
constexpr uint32_t panel_open = 0x461CF8;  // panel: 0 = the panel slides out
constexpr uint32_t slide_tick = 0x461CFC;  // panel: game tick of the last slide step
constexpr uint32_t font_extra_chars = 0x461D00;  // u8[17]: the characters of glyphs 46-62
constexpr uint32_t font_set = 0x461D11;  // panel: 0 normal, 1 highlighted font set
constexpr uint32_t hover_button = 0x461D15;  // panel: button shown highlighted under the pointer, 0 = none
constexpr uint32_t screen_id = 0x461D1D;  // panel: menu screen, 0 none, 1 top level; -1 new game, -2 next round
constexpr uint32_t selected_team = 0x461D21;  // panel: roster team chosen on the team screens
constexpr uint32_t last_click_tick = 0x461D25;  // panel: game tick of the last accepted click
constexpr uint32_t edit_line = 0x461D29;  // panel: nonzero while a line is selected or edited
constexpr uint32_t slot_team = 0x461D3C;  // 4 x i32: team record 0-19 playing in each slot, -1 = not used
constexpr uint32_t slot_control_type = 0x461D4C;  // 4 x i32: 0-2 computer skill, 3 human
constexpr uint32_t slot_start_energy = 0x461D5C;  // 4 x i32: start energy of each slot's units
constexpr uint32_t team_list_lines = 0x461D7C;  // 16 x u32: the text line of each roster team 0-15
constexpr uint32_t extra_time = 0x461DBC;  // panel: the round clock grants extra time
constexpr uint32_t first_chosen_team = 0x461DC0;  // panel: the roster team clicked while the selection was empty
constexpr uint32_t round_ticks_left = 0x46206B;  // round time left in ticks; negative = no round time
constexpr uint32_t round_ticks = 0x46206F;  // round timer: ticks played in the current round
constexpr uint32_t last_second = 0x462073;  // round timer: 1 while less than a second is left
constexpr uint32_t rounds_started = 0x4620EF;  // rounds begun since the last new game
constexpr uint32_t saved_target_choice = 0x46211F;  // panel: target_active as the in-game menu found it
constexpr uint32_t round_leader_count = 0x462123;  // slots sharing the best rank at the end of a round
constexpr uint32_t round_beaten_count = 0x462127;  // team_count - round_leader_count, 0 without a winner
constexpr uint32_t text_input_seen = 0x4621B4;  // panel: a text entry took a key this tick
constexpr uint32_t last_turn_unit = 0x4621C0;  // turn bookkeeping: unit being accounted; -1 round begun, -2 resting
constexpr uint32_t tally_tick = 0x4621C4;  // turn bookkeeping: logic tick of the last accounting
constexpr uint32_t round_result = 0x4621C8;  // round end: 1 no winner, 2 a round won, 3 the game won
constexpr uint32_t turn_flag_latch = 0x4621CC;  // turn bookkeeping: the per-turn flag was seen raised
constexpr uint32_t saved_input_blocked = 0x4621D0;  // panel: turn_hold as the menu found it
constexpr uint32_t saved_input_block_ticks = 0x4621D4;  // panel: start_delay as the in-game menu found it
constexpr uint32_t last_input_tick = 0x4621D8;  // demo idle check: logic tick when the menu was last busy
constexpr uint32_t GravityTable = 0x4621E0;  // landscape: 3 x i32
constexpr uint32_t SlideFactorTable = 0x4621EC;  // landscape: 3 x i32
constexpr uint32_t WindLimitTable = 0x4621F8;  // landscape: 4 x i32
constexpr uint32_t crosshair_hidden = 0x462208;  // set once the turn's shot has been launched
constexpr uint32_t explosion_turn_word = 0x46220C;  // per-turn word of the explosions, 0 at a turn start
constexpr uint32_t small_projectile_spawning = 0x462228;  // per-turn word of the small-projectile spawning, 0 at a turn start
constexpr uint32_t main_victim = 0x46222C;  // the unit hit hardest in the turn
constexpr uint32_t main_victim_damage = 0x462230;  // the damage of the main victim
constexpr uint32_t reaction_unit = 0x462234;  // per-turn unit of the speech reactions, -1 at a turn start
constexpr uint32_t undo_count = 0x462238;  // landscape undo log: records in use, 0-256
constexpr uint32_t replay_playing = 0x46223C;  // nonzero while an instant replay plays back
constexpr uint32_t replay_saved_ticks = 0x462240;  // u32: the game clock when the recording began
constexpr uint32_t replay_recording = 0x462244;  // nonzero while recording: the first recorded logic tick
constexpr uint32_t replay_index = 0x462248;  // next ReplayLog word to write or read
constexpr uint32_t replay_length = 0x46224C;  // ReplayLog words to play, at most 16000
constexpr uint32_t follow_hold_ticks = 0x462250;  // ticks during which the automatic camera holds off
constexpr uint32_t drop_count = 0x462308;  // object drops of this round
constexpr uint32_t ai_unit = 0x4626D0;  // the computer player's unit, -1 = none
constexpr uint32_t ai_active = 0x4626D4;  // 1 while a unit of a computer team has the turn
constexpr uint32_t second_random_seed = 0x4626E0;  // the computer player's random generator: seed, then addend
constexpr uint32_t bank_buffer = 0x4626FC;  // u32[4]: guest addresses of the four sample-bank slots
constexpr uint32_t gus_gf1_base = 0x46270C;  // UltraSound: base port + 100h, the start of the GF1 ports
constexpr uint32_t gus_memory_kb = 0x462710;  // 0 = no UltraSound in use, 512 = one in use
constexpr uint32_t gus_dram_next = 0x462714;  // UltraSound: next free card-memory address
constexpr uint32_t gus_mix_rate = 0x462764;  // UltraSound: the card's output rate in Hz (initialised data)
constexpr uint32_t gus_voice_count = 0x462768;  // UltraSound: active voices (initialised data)
constexpr uint32_t gus_voice_mask = 0x46276C;  // u32 UltraSound: bit c set = voice pair c runs when started (initialised data)
constexpr uint32_t sb_present = 0x462770;  // nonzero while a Sound Blaster is in use
constexpr uint32_t sb_version_limit = 0x462774;  // highest DSP version accepted, below 100h none (initialised data)
constexpr uint32_t sb_output_rate = 0x462778;  // DSP output rate in Hz on the time-constant grid
constexpr uint32_t output_rate = 0x46277C;  // sound: output samples a second and side that the steps rest on
constexpr uint32_t mix_busy = 0x462780;  // 1 while the Sound Blaster interrupt mixes a block
constexpr uint32_t demo_mode = 0x46278C;  // nonzero while the self-running demo plays
constexpr uint32_t next_channel = 0x462790;  // sound channel of the last play call, 0-7
constexpr uint32_t bank_name_hash = 0x462794;  // u32[4]: name hash of the bank last loaded into each slot
constexpr uint32_t sound_initialised = 0x4627A4;  // 1 once the bank slots are allocated and loaded
constexpr uint32_t cd_resume_pos = 0x4627A8;  // u32 CD: head location kept by a pause, HSG
constexpr uint32_t cd_play_start = 0x4627AC;  // u32 CD: start of the track last played, HSG
constexpr uint32_t link_play = 0x4627F8;  // 1 while a link game runs
constexpr uint32_t tick_stack_depth = 0x462800;  // i32: saved tick counts, 0-8
constexpr uint32_t strip_pointer = 0x462929;  // link-play message line shown in place of the message strip, 0 = none
constexpr uint32_t mission_score = 0x462938;  // score of the running mission series
constexpr uint32_t MissionPreset = 0x46293C;  // 25 x 294 bytes: the mission presets, read only
constexpr uint32_t MissionPresetText = 0x462964;  // i32 in mission preset record 0: address of its landscape text; records of 294 bytes
constexpr uint32_t preset_active = 0x4645F2;  // 1: GameSetupBackup holds the user's set-up during a series
constexpr uint32_t mission_index = 0x4645F6;  // current mission, 0-24
constexpr uint32_t stdout_stream = 0x46464A;  // run-time library: the standard output stream record
constexpr uint32_t BarRedrawJob = 0x464F00;  // 6 x 12 bytes: one team-bar redraw job per bar position
constexpr uint32_t CommentaryQueue = 0x464F48;  // 4 entries of 12 bytes: text, subject, display time
constexpr uint32_t UndimmedPalette = 0x464F90;  // 1024 bytes: the undimmed copy of the scene palette
constexpr uint32_t TeamBarStrip = 0x465390;  // 288 x 14: the team energy strip
constexpr uint32_t UndoStore = 0x466350;  // 65,536 bytes: the landscape change log, also the picture load buffer
constexpr uint32_t ReplayLog = 0x476350;  // 16,384 u32 words: the recorded input, tag in bits 28-31
constexpr uint32_t UnitOccupancyMask = 0x486350;  // landscape: 200 rows of 480 u16, bit i = unit i
constexpr uint32_t MessageStrip = 0x4B5150;  // one-line message bar: 20 rows of 640 bytes
constexpr uint32_t UnitLabelBitmaps = 0x4B8350;  // 6 blocks of 12 rows of 320: a 100 x 12 label slot per unit
constexpr uint32_t TeamLabelStrip = 0x4BDD50;  // 6 rows of 320: team t at columns 80t to 80t + 79
constexpr uint32_t SpriteDrawList = 0x4BFB50;  // 256 entries of 20 bytes: image, x, y, width, height
constexpr uint32_t SparkParticle = 0x4C0F50;  // 1024 x 18 bytes, 8 groups of 128
constexpr uint32_t weapon_icon_sheet = 0x4C5750;  // weapon icon sheet, rows of 320 bytes
constexpr uint32_t PanelBackground = 0x4CCF50;  // 320 x 168: the menu panel background
constexpr uint32_t SceneSheet = 0x4DA290;  // round flow: the scene picture, rows of 320 bytes
constexpr uint32_t UnitMaskRect = 0x4ECE90;  // landscape: 16 x {active, frame, x, y}
constexpr uint32_t stored_landscape_name = 0x4ECF90;  // NUL-terminated file name of a stored level's picture
constexpr uint32_t SparkGroupFlags = 0x4ED090;  // 8 x i32: the spark group is live
constexpr uint32_t SparkColourTable = 0x4ED0B0;  // 8 x 16 bytes: four colour indices per spark group
constexpr uint32_t BasePalette = 0x4ED130;  // 256 entries of {0, red, green, blue}: the game's fixed colours
constexpr uint32_t BottomPanelPicture = 0x4ED530;  // 320 x 32: the status panel
constexpr uint32_t FallingObjectImage = 0x4EFD30;  // the falling object's picture
constexpr uint32_t SpriteSheet = 0x4F1DB0;  // 320 x 784: the main sprite sheet, cells 16 pixels wide
constexpr uint32_t ClockDigits = 0x4F1EA0;  // in the sprite sheet: ten 8 x 15 digits, 8 columns apart
constexpr uint32_t PanelIcon = 0x51DC10;  // in the sprite sheet: the 20 x 7 panel icon
constexpr uint32_t TeamBarSheet = 0x52F1B0;  // 288 x 56: team bars full and empty, two-team and four-team layouts
constexpr uint32_t PanelBarPicture = 0x5330B0;  // panel picture the power bar (and, 160 bytes on, the wind bar) is drawn from
constexpr uint32_t WaterFrames = 0x533FB0;  // 5 blocks x 8 frames x 18 rows of 132 bytes (wrap width 128)
constexpr uint32_t BackBuffer = 0x54B2F0;  // 320 x 200: playfield rows 0-167, status panel 168-199
constexpr uint32_t Font8x8 = 0x55DEF0;  // 8 rows of 480 bytes: glyphs of codes 32-91
constexpr uint32_t MirroredSpriteSheet = 0x55EDF0;  // 320 x 784: the sprite sheet with every 16-pixel cell flipped
constexpr uint32_t Font5x6 = 0x59C1F0;  // four strips of 6 rows of 296 bytes, one per team: codes 32-90
constexpr uint32_t LandscapeMap = 0x59DDB0;  // 960 x 400, 128 = empty
constexpr uint32_t SurfaceHeightTable = 0x5FB9B0;  // landscape: 960 x i32, top land row of each column
constexpr uint32_t BackgroundLayerFar = 0x5FC8B0;  // 256 rows of 324 bytes (wrap width 320)
constexpr uint32_t BackgroundLayerNear = 0x610CB0;  // 256 rows of 324 bytes, 128 = see-through
constexpr uint32_t ScenePalette = 0x6250B0;  // 256 entries of {0, red, green, blue}
constexpr uint32_t right_click_guard = 0x6254B8;  // ticks during which a right click does not open the weapon panel
constexpr uint32_t landscape_label = 0x6254BC;  // 12 bytes: the name of the landscape in play
constexpr uint32_t button_hit = 0x6254C8;  // the menu button hit
constexpr uint32_t previous_theme = 0x6254CC;  // round flow
constexpr uint32_t theme = 0x6254D0;  // round flow: scene theme, -1..13
constexpr uint32_t message_strip_setting = 0x6254D4;  // set to 50000h by the world reset
constexpr uint32_t draw_count = 0x6254D8;  // entries in the sprite draw list
constexpr uint32_t mouse_right = 0x6254DC;  // i32: 2 while the right button was down at the last read
constexpr uint32_t mouse_left = 0x6254E0;  // i32: 1 while the left button was down at the last read
constexpr uint32_t message_state = 0x6254E4;  // message bar: 0 sliding in, 1 shown, 2 hidden
constexpr uint32_t mouse_left_prev = 0x6254E8;  // i32: mouse_left of the read before
constexpr uint32_t mouse_y = 0x6254F0;  // u32: 0-1024, 512 = no movement
constexpr uint32_t mouse_x = 0x6254F4;  // u32: 0-1024, 512 = no movement
constexpr uint32_t msg_demo_index = 0x6254F8;  // demo texts shown so far
constexpr uint32_t message_ticks = 0x6254FC;  // ticks the message stays once slid in; -1 = until replaced
constexpr uint32_t mouse_right_prev = 0x625500;  // i32: mouse_right of the read before
constexpr uint32_t mouse_ref_x = 0x625504;  // u32: the centre the pointer is put back to, 512
constexpr uint32_t mouse_ref_y = 0x625508;  // u32: 512
constexpr uint32_t msg_scroll = 0x62550C;  // message bar slide position, 0-5120
constexpr uint32_t display_mode = 0x625510;  // u32: 0 = mode 13h, nonzero = Mode X with four pages
constexpr uint32_t display_page = 0x625514;  // u32: plane offset of the Mode X page drawn next
constexpr uint32_t music_countdown = 0x625518;  // ticks until the current music entry is played again
constexpr uint32_t GameStateSnapshot = 0x62551C;  // 6,990 bytes: the saved copy of the game-state block
constexpr uint32_t SmallProjectile = 0x62706A;  // 10 x 28 bytes; the first record of the 6,990-byte game-state block
constexpr uint32_t ProximityBombRecord = 0x627182;  // game objects: 24 x 40 bytes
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
constexpr uint32_t wind_change_due = 0x6288C6;  // 1 asks for a new wind value
constexpr uint32_t obstacle_mask = 0x6288CE;  // landscape: u16, unit bits that count as obstacles
constexpr uint32_t RandomGenerator_seed = 0x6288D0;  // landscape
constexpr uint32_t RandomGenerator_addend = 0x6288D4;  // landscape
constexpr uint32_t turn_time_left = 0x6288DC;  // ticks left in the turn, 50 a second
constexpr uint32_t current_unit = 0x6288E0;  // index 0-15 of the current unit
constexpr uint32_t current_team = 0x6288E4;  // team 0-3 of the current unit
constexpr uint32_t marker_hidden = 0x6288E8;  // while nonzero the bouncing marker neither moves nor shows
constexpr uint32_t marker_speed = 0x6288EC;  // bouncing marker speed, 1/512 px a tick, positive downward
constexpr uint32_t marker_y = 0x6288F0;  // bouncing marker reference point, 1/512 px
constexpr uint32_t shot_strength = 0x6288F4;  // fire strength, 16 = at rest
constexpr uint32_t aim_dx = 0x6288F8;  // horizontal aim component, px
constexpr uint32_t aim_y = 0x6288FC;  // vertical aim component, px, positive upward
constexpr uint32_t aim_angle = 0x628900;  // aim angle, 1/256 turn, positive upward
constexpr uint32_t fuse_setting = 0x628904;  // fuse time in ticks
constexpr uint32_t idle_ticks = 0x628908;  // countdown to the idle state
constexpr uint32_t entry_active = 0x62890C;  // the landscape code entry is open
constexpr uint32_t entry_cursor = 0x628910;  // typing position in the landscape name
constexpr uint32_t wind = 0x628914;  // the wind
constexpr uint32_t shown_wind = 0x628918;  // the wind the wind bar shows
constexpr uint32_t wind_bar_from = 0x62891C;  // first column of each wind-bar half a redraw writes; 0
constexpr uint32_t shown_strength = 0x628920;  // fire strength the power bar shows
constexpr uint32_t power_bar_origin = 0x628924;  // strength at the power bar's left end
constexpr uint32_t found_unit = 0x628928;  // unit found by a box search
constexpr uint32_t unit_active = 0x62892C;  // the unit acted in this tick
constexpr uint32_t power_bar_drawn = 0x628930;  // power bar: value last drawn
constexpr uint32_t wind_bar_drawn = 0x628934;  // wind bar: value last drawn
constexpr uint32_t turn_input = 0x628938;  // the turn takes input
constexpr uint32_t turn_length_ticks = 0x62893C;  // turn time the turn time left is reloaded from
constexpr uint32_t game_running = 0x628940;  // the round timer counts only while set
constexpr uint32_t tunnel_state = 0x628944;  // nonzero while the action of weapon 16 or 20 runs
constexpr uint32_t target_active = 0x628948;  // a target point is being chosen
constexpr uint32_t target_x = 0x62894C;  // target pointer, quarter px
constexpr uint32_t target_y = 0x628950;  // target pointer, quarter px
constexpr uint32_t effect_x = 0x628954;  // effect animation position, 1/512 px
constexpr uint32_t effect_y = 0x628958;  // effect animation position, 1/512 px
constexpr uint32_t effect_counter = 0x62895C;  // 0 = no effect; 1 at the start, +2 a tick
constexpr uint32_t effect_sheet = 0x628960;  // the effect's first frame
constexpr uint32_t tool_motion = 0x628964;  // a tool moves the current unit
constexpr uint32_t tunnel_step_x = 0x628968;  // horizontal step of the move of weapons 16 and 20, 1/512 px a tick
constexpr uint32_t tunnel_step_y = 0x62896C;  // vertical step of that move, 1/512 px a tick, positive down
constexpr uint32_t aim_repeat = 0x628970;  // aim key delay in ticks
constexpr uint32_t flight_mode = 0x628978;  // flight tool mode
constexpr uint32_t flight_ticks = 0x62897C;  // flight tool ticks
constexpr uint32_t blowup_gap_ticks = 0x628980;  // ticks between unit blow-ups
constexpr uint32_t weapon22_ticks = 0x628984;  // countdown to the departure of weapon 22
constexpr uint32_t hold_ticks = 0x628988;  // round flow
constexpr uint32_t strike_ticks = 0x62898C;  // countdown to the air strike of weapon 38
constexpr uint32_t volley_count = 0x628990;  // shots left of a volley
constexpr uint32_t marked_x = 0x628994;  // chosen target point x, px
constexpr uint32_t chosen_target_y = 0x628998;  // chosen target point y, px
constexpr uint32_t chosen_target_set = 0x62899C;  // a target point has been chosen
constexpr uint32_t line_length = 0x6289A0;  // length of the swinging line
constexpr uint32_t swing_line_state = 0x6289A4;  // 1 while the swinging line is selected and not yet shot
constexpr uint32_t drop_line_armed = 0x6289A8;  // the dropping line is armed or in use
constexpr uint32_t line_tool_param = 0x6289B0;  // world variable of the line tools
constexpr uint32_t steer_ticks = 0x6289B4;  // world variable of the line tools and steered shots
constexpr uint32_t line_tool_word = 0x6289B8;  // world word cleared by the defaults
constexpr uint32_t gravity = 0x6289BC;  // 1/512 px a tick squared
constexpr uint32_t slide_factor = 0x6289C0;  // round flow
constexpr uint32_t wind_limit = 0x6289C4;  // round flow
constexpr uint32_t shell39_mark = 0x6289C8;  // first of the screen-shake and per-turn values
constexpr uint32_t shake_amplitude = 0x6289D0;  // screen shake strength, 1/512 pixel
constexpr uint32_t shake_y = 0x6289D4;  // vertical shake offset, 1/512 pixel
constexpr uint32_t shake_x = 0x6289D8;  // horizontal shake offset, 1/512 pixel
constexpr uint32_t shake_phase = 0x6289DC;  // 0-255, 256 steps a turn
constexpr uint32_t placement_frame = 0x6289E0;  // orientation frame of the item being placed
constexpr uint32_t placement_mode = 0x6289E4;  // a bitmap is being placed into the landscape
constexpr uint32_t selected_slot = 0x6289E8;  // weapon-panel slot of the selected weapon
constexpr uint32_t weapon_name_ptr = 0x6289EC;  // the name text shown for the selected weapon
constexpr uint32_t handover_count = 0x6289F0;  // hand-overs since the round start
constexpr uint32_t turn_start_phase = 0x6289F4;  // 1: the next turn start reloads the turn time
constexpr uint32_t deferred_handover = 0x6289F8;  // 1 = the hand-over waits for the camera travel
constexpr uint32_t target_sprite_alt = 0x6289FC;  // the target marker uses its second picture
constexpr uint32_t toggle_setting = 0x628A04;  // on/off setting of the current weapon
constexpr uint32_t action_taken = 0x628A08;  // a tool acts or has placed: the turn clock stands still
constexpr uint32_t current_unit_hit = 0x628A34;  // a blast of the turn caught the current unit
constexpr uint32_t weapon_not_saved = 0x628A38;  // 1: the selected weapon is not kept as the unit's weapon for its next turn
constexpr uint32_t stamp_active = 0x628A3C;  // landscape stamping follows the current unit
constexpr uint32_t strike_started = 0x628A40;  // the air strike of weapon 38 was called
constexpr uint32_t fire_lock = 0x628A44;  // a mouse-started or special weapon action is under way
constexpr uint32_t no_ceiling_bounce = 0x628A48;  // nonzero: a rising unit keeps its speed under a ceiling
constexpr uint32_t last_unit_slot = 0x628A4C;  // 4 x i32: the place 0-3 of each team's unit that played last
constexpr uint32_t round_robin_unit = 0x628A5C;  // rotating unit counter
constexpr uint32_t walk_turn_pause = 0x628A60;  // walk requests left without a step after a change of direction
constexpr uint32_t walk_keys_held = 0x628A64;  // set by the unit control while Left or Right is held
constexpr uint32_t foot_counter = 0x628A68;  // contact steps of a jumping unit with a zero speed component
constexpr uint32_t fire_held = 0x628A6C;  // a shot began and the fire key is held
constexpr uint32_t hotkey_down = 0x628A70;  // first of the weapon hot-key values
constexpr uint32_t hotkey_previous = 0x628A74;  // hotkey_down of the previous pass
constexpr uint32_t hotkey_last = 0x628A78;  // scan code of the last hot key that acted in this turn
constexpr uint32_t unit_died = 0x628A88;  // a unit died or was lost in the turn
constexpr uint32_t hotkey_choice = 0x628A90;  // 11 x i32: first (0) or second (1) weapon of F1-F10, F11
constexpr uint32_t blowup_sound_ticks = 0x628ACC;  // ticks until the blow-up sound
constexpr uint32_t flight_stop = 0x628AD0;  // set when the fire key is pressed again during the move of weapon 16 or 20
constexpr uint32_t line_release = 0x628AD4;  // 1 after the current unit let go of a line, until its trace meets an obstacle
constexpr uint32_t turn_boundary = 0x628AD8;  // the turn logic reached a turn boundary
constexpr uint32_t descent_tick = 0x628AE0;  // descent steps of weapon 20
constexpr uint32_t label_mode = 0x628AE4;  // 0 all labels shown, 1 only the current team's, 2 none
constexpr uint32_t timeout_announced = 0x628AE8;  // the end of the turn time was announced
constexpr uint32_t weapon_use_turn_word = 0x628AEC;  // per-turn word of the weapon use, 0 at a turn start
constexpr uint32_t turn_tool_choice = 0x628AF0;  // turn tool waiting for the fire key: 1 skip, 2 surrender
constexpr uint32_t silent_select = 0x628AF4;  // 1: a selection queues the weapon name instead of showing it
constexpr uint32_t start_delay = 0x628AF8;  // turn-start delay in ticks; the turn clock stands still meanwhile
constexpr uint32_t end_turn_countdown = 0x628AFC;  // ticks until the current unit's input ends by itself
constexpr uint32_t weapon_uses = 0x628B00;  // weapon uses in the turn
constexpr uint32_t reuse_ammo_taken = 0x628B04;  // the weapon's ammunition was taken in this turn
constexpr uint32_t weapon_used = 0x628B08;  // the selected weapon has been used in this turn
constexpr uint32_t turn_event_record = 0x628B0C;  // first word of the turn's reaction flags
constexpr uint32_t shot_timer = 0x628B10;  // per-turn value, -1 at a turn start
constexpr uint32_t react_full_damage = 0x628B14;  // first of the speech-reaction flags
constexpr uint32_t react_leader_lost = 0x628B18;  // the first unit of a team was lost
constexpr uint32_t first_enemy_hit = 0x628B28;  // 0 at round set-up
constexpr uint32_t react_unit_lost = 0x628B2C;  // a unit fell off the map or into the water
constexpr uint32_t last_victim = 0x628B44;  // previous main victim, 16 = none
constexpr uint32_t teams_alive = 0x628B48;  // teams with a survivor at the last round check
constexpr uint32_t team_out_announced = 0x628B5C;  // 4 x i32: the team's elimination was announced
constexpr uint32_t damage_applied = 0x628B78;  // 0 = no damage pass yet in this turn
constexpr uint32_t settle_ticks = 0x628B7C;  // ticks the turn flow still waits
constexpr uint32_t turn_hold = 0x628B80;  // the turn is on hold: nobody controls the unit
constexpr uint32_t tick = 0x628B84;  // the logic tick count
constexpr uint32_t view_scale = 0x628B88;  // 16.16, 10000h = 1.0, larger shows more world; kept in 1-20000h
constexpr uint32_t view_left = 0x628B8C;  // world x of the playfield's left column
constexpr uint32_t view_top = 0x628B90;  // world y of the playfield's top row
constexpr uint32_t scroll_target_x = 0x628B94;  // where the camera heads, quarter pixels, 0-2560
constexpr uint32_t scroll_target_y = 0x628B98;  // quarter pixels, 0-928
constexpr uint32_t view_x = 0x628B9C;  // camera position, quarter pixels
constexpr uint32_t view_y = 0x628BA0;  // camera position, quarter pixels
constexpr uint32_t follow_mode = 0x628BA4;  // 0 free, 1 following an object, 2 turn hand-over, 3 new turn
constexpr uint32_t fall_damage_taken = 0x628BA8;  // 1 once the current unit took fall damage in this turn
constexpr uint32_t turns_played = 0x628BAC;  // round counter
constexpr uint32_t retreat_ticks = 0x628BB0;  // retreat time left after a shot, ticks
constexpr uint32_t weapon_chosen = 0x628BB4;  // the current unit acted (chose or set a weapon) in this turn
constexpr uint32_t char_ring = 0x628BB8;  // 16 bytes: the typed-character ring
constexpr uint32_t key_ring = 0x628BC8;  // 16 bytes: the local key ring, filled by the keyboard handler
constexpr uint32_t packed_scratch = 0x628BD8;  // 40,960 bytes: a packed file's image before it is unpacked
constexpr uint32_t KeySnapshot = 0x632BD8;  // 256 bytes: the key table the game logic reads, copied once per pass
constexpr uint32_t KeyStateTable = 0x632CD8;  // 256 bytes: the live key table, 1 while a key is down
constexpr uint32_t dir_list_names = 0x632DD8;  // 256 slots of 8 bytes: base names padded with spaces
constexpr uint32_t key_ring_read = 0x6335D8;  // u32: read index of the local key ring
constexpr uint32_t key_ring_write = 0x6335DC;  // u32: write index of the local key ring
constexpr uint32_t char_ring_read = 0x6335E0;  // u32: read index of the typed-character ring
constexpr uint32_t timer_ticks = 0x6335E4;  // u32: the game tick count
constexpr uint32_t timer_interrupts = 0x6335E8;  // u32: timer interrupts since install
constexpr uint32_t tick_fraction = 0x6335EC;  // u32: tick accumulator, 0-FFFFh between interrupts
constexpr uint32_t chain_fraction = 0x6335F0;  // u32: chain accumulator, 0-FFFFh between interrupts
constexpr uint32_t char_ring_write = 0x6335F4;  // u32: write index of the typed-character ring
constexpr uint32_t tick_step = 0x6335F8;  // u32: 45511
constexpr uint32_t chain_step = 0x6335FC;  // u32: 16657
constexpr uint32_t keyboard_handler = 0x633600;  // far pointer (offset, selector) of the keyboard handler
constexpr uint32_t timer_handler = 0x633606;  // far pointer of the timer handler
constexpr uint32_t old_timer_vector = 0x63360C;  // far pointer: vector 8 as install found it
constexpr uint32_t old_keyboard_vector = 0x633612;  // far pointer: vector 9 as install found it
constexpr uint32_t units_lost = 0x63365C;  // TeamGameTally: 4 x i32, the slot's units that left play this game
constexpr uint32_t rounds_won = 0x63366C;  // TeamGameTally: 4 x i32, rounds the slot won this game
constexpr uint32_t units_killed = 0x63367C;  // TeamGameTally: 4 x i32, other slots' units lost in this slot's turns
constexpr uint32_t TeamGameTally_units_in_play = 0x63368C;  // 4 x i32: the slot's units in play at the last count
constexpr uint32_t UnitStatsRecord = 0x63369C;  // 16 x 48 bytes: per-unit statistics of the game
constexpr uint32_t team_list_order = 0x633C3C;  // 16 x i32: the roster team shown at each team-list place
constexpr uint32_t button_highlight = 0x633C7C;  // 32 x i32: highlight counters of the panel buttons
constexpr uint32_t PanelButton = 0x633CFC;  // 32 x 20 bytes: the panel buttons, button i at + 20 i (1-31)
constexpr uint32_t kept_palette = 0x633F7C;  // 1024 bytes: the palette the blocking fade-out started from
constexpr uint32_t Font10x10 = 0x63437C;  // rows of 320 bytes: two sets of 64 glyphs
constexpr uint32_t PanelBuffer = 0x63A3BC;  // the menu panel picture, 320 x 168
constexpr uint32_t working_palette = 0x6475BC;  // 256 entries: the palette the fade step computes
constexpr uint32_t GameSetupBackup = 0x647DBC;  // 4,824 bytes: the user's set-up kept during a mission series
constexpr uint32_t selected_team_count = 0x6490A0;  // panel: team records chosen for the next game
constexpr uint32_t roster_selection = 0x6490A4;  // panel: u32, bit r = team record r chosen
constexpr uint32_t team_list_page = 0x6490A8;  // panel: 0 = team-list places 0-7 shown, 1 = places 8-15
constexpr uint32_t button_count = 0x6490AC;  // panel: registered panel buttons, 0-31
constexpr uint32_t far_palette_part = 0x6490B0;  // 64 bytes: the far picture's colours 0-15
constexpr uint32_t near_palette_part = 0x6490F0;  // 192 bytes: the near picture's colours 0-47
constexpr uint32_t UndoTable = 0x6491B0;  // 256 x 24 bytes: the logged landscape rectangles
constexpr uint32_t DebrisRecord = 0x64A9B0;  // 128 x 24 bytes, 8 groups of 16
constexpr uint32_t DebrisGroupFlags = 0x64B5B0;  // 8 x i32: the debris group is live
constexpr uint32_t ReplayLastInput = 0x64B8E0;  // 4 x i32: last recorded or played key mask, button, mouse y, mouse x
constexpr uint32_t undo_store_ptr = 0x64B8F0;  // u32: where the next saved row goes in UndoStore
constexpr uint32_t next_drop_turn = 0x64B8FC;  // 2-5 at the world reset
constexpr uint32_t volume_table = 0x64BA5C;  // i16[256][256]: channel volume x sample byte, row per volume
constexpr uint32_t dma_halves = 0x66BA5C;  // u32[2]: linear addresses of the two 16 KB halves of the DMA buffer
constexpr uint32_t volume = 0x66BA64;  // i32[8]: sound channel volume 0-255
constexpr uint32_t fraction = 0x66BA84;  // u32[8]: sound channel position fraction (of 2^32)
constexpr uint32_t loop_start = 0x66BAA4;  // u32[8]: sound channel loop address, 0 = no loop
constexpr uint32_t end = 0x66BAC4;  // u32[8]: sound channel sample end (first byte after it)
constexpr uint32_t step = 0x66BAE4;  // u32[8]: sound channel advance per output sample, 16.16
constexpr uint32_t left_volume = 0x66BB04;  // i32[8]: sound channel (volume x pan) >> 8
constexpr uint32_t pan = 0x66BB24;  // i32[8]: sound channel stereo position, 255 all left, 0 all right
constexpr uint32_t right_volume = 0x66BB44;  // i32[8]: sound channel volume - left volume
constexpr uint32_t frequency = 0x66BB64;  // i32[8]: sound channel sample rate in Hz
constexpr uint32_t position = 0x66BB84;  // u32[8]: sound channel next sample byte, 0 = idle
constexpr uint32_t bank_sample_rate = 0x66BBA4;  // rate in Hz at which every bank sample plays
constexpr uint32_t dma_memory = 0x66BBA8;  // u32: DOS block of the DMA buffer (selector << 16 | segment)
constexpr uint32_t sb_saved_master_mask = 0x66BBAC;  // master PIC mask as read at install (IRQ 8-15)
constexpr uint32_t sb_saved_pic_mask = 0x66BBB0;  // the IRQ's own PIC mask as read at install
constexpr uint32_t sb_time_constant = 0x66BBB4;  // 256 - 1,000,000 / rate
constexpr uint32_t sb_dma_mode_port = 0x66BBC0;  // 8237 mode register, 0Bh
constexpr uint32_t sb_dma_clear_port = 0x66BBC4;  // 8237 clear-flip-flop register, 0Ch
constexpr uint32_t sb_pic_command_port = 0x66BBC8;  // 20h or A0h: where the end of interrupt goes
constexpr uint32_t sb_irq_vector = 0x66BBCC;  // the card's interrupt vector (the IRQ number while it is read)
constexpr uint32_t sb_dma_channel = 0x66BBD0;  // 8-bit DMA channel from the environment
constexpr uint32_t sb_pic_mask_port = 0x66BBD4;  // 21h or A1h
constexpr uint32_t sb_dma_unmask_value = 0x66BBD8;  // byte that unmasks the channel (= channel)
constexpr uint32_t sb_dma_page_port = 0x66BBDC;  // page register of the channel
constexpr uint32_t sb_dma_count_port = 0x66BBE0;  // count register, channel x 2 + 1
constexpr uint32_t sb_dma_address = 0x66BBE4;  // u32: linear address of the block to play (the block being mixed)
constexpr uint32_t sb_block_size = 0x66BBE8;  // output frames per block: rate / 70
constexpr uint32_t sb_dma_address_port = 0x66BBEC;  // address register, channel x 2
constexpr uint32_t sb_dma_mask_value = 0x66BBF0;  // byte that masks the channel (channel + 4)
constexpr uint32_t sb_dma_mask_port = 0x66BBF4;  // single-channel mask register, 0Ah
constexpr uint32_t sb_dma_mode = 0x66BBF8;  // mode byte 48h + channel
constexpr uint32_t sb_card_type = 0x66BBFC;  // card type from the environment (stored only)
constexpr uint32_t sb_stereo = 0x66BC04;  // 1 for DSP 3.xx (SB Pro stereo)
constexpr uint32_t sb_mono = 0x66BC08;  // 1 unless the DSP is 3.xx or 4.xx
constexpr uint32_t sb_read_status_port = 0x66BC0C;  // base + 0Eh: data-available status, interrupt acknowledge
constexpr uint32_t sb_read_data_port = 0x66BC10;  // base + 0Ah
constexpr uint32_t sb_write_port = 0x66BC14;  // base + 0Ch: command and data bytes, busy bit
constexpr uint32_t sb_port_base = 0x66BC18;  // base port from the environment
constexpr uint32_t sb_auto_init = 0x66BC1C;  // 1 for DSP 2.00 and higher
constexpr uint32_t sb_dsp4 = 0x66BC20;  // 1 for DSP 4.xx
constexpr uint32_t sb_dsp_version = 0x66BC24;  // major x 256 + minor, at most the limit
constexpr uint32_t data16_port = 0x66BC28;  // UltraSound: base + 104h, 16-bit register data
constexpr uint32_t data8_port = 0x66BC2C;  // UltraSound: base + 105h, 8-bit register data
constexpr uint32_t dram_port = 0x66BC30;  // UltraSound: base + 107h, one byte of card memory
constexpr uint32_t register_port = 0x66BC34;  // UltraSound: base + 103h, register select
constexpr uint32_t voice_port = 0x66BC38;  // UltraSound: base + 102h, voice select
constexpr uint32_t current_bank = 0x66BC3C;  // u32: the sample bank of the last play call
constexpr uint32_t sb_old_vector_offset = 0x66BC40;  // offset of the handler the vector held before install
constexpr uint32_t sb_old_vector_selector = 0x66BC44;  // u16: its selector
constexpr uint32_t mix_half = 0x66BC4C;  // u8: DMA buffer half last handed to the mixer
constexpr uint32_t stereo_mix_words = 0x66BC4D;  // words in a stereo block
constexpr uint32_t stereo_mix_started = 0x66BC51;  // 1 once a channel is in the stereo block
constexpr uint32_t stereo_mix_channel = 0x66BC55;  // channel counter of the stereo block mix
constexpr uint32_t stereo_mix_index = 0x66BC59;  // byte index of the stereo block's conversion
constexpr uint32_t mono_mix_words = 0x66BC5D;  // words in a mono block
constexpr uint32_t mono_mix_started = 0x66BC61;  // 1 once a channel is in the mono block
constexpr uint32_t mono_mix_channel = 0x66BC65;  // channel counter of the mono block mix
constexpr uint32_t mono_mix_index = 0x66BC69;  // byte index of the mono block's conversion
constexpr uint32_t cd_request_rmregs = 0x66BC70;  // 50 bytes CD: real-mode call structure of every device request
constexpr uint32_t cd_request_regs = 0x66BCA4;  // 28 bytes CD: int386 block of the device requests
constexpr uint32_t cd_request_sregs = 0x66BCC0;  // 12 bytes CD: segment block of the device requests
constexpr uint32_t cd_detect_rmregs = 0x66BCCC;  // 50 bytes CD: real-mode call structure of the installation check
constexpr uint32_t cd_detect_regs = 0x66BD00;  // 28 bytes CD: int386 block of the installation check
constexpr uint32_t cd_detect_sregs = 0x66BD1C;  // 12 bytes CD: segment block of the installation check
constexpr uint32_t cd_blocks_ready = 0x66BD28;  // u32 CD: 1 once the fourteen DOS blocks exist
constexpr uint32_t cd_spare_block_c = 0x66BD2C;  // u32 CD: an 11-byte DOS block nothing uses
constexpr uint32_t cd_channel_block = 0x66BD30;  // u32 CD: the 9-byte audio channel block
constexpr uint32_t cd_drive_count = 0x66BD34;  // u8 CD: drive letters of the extension
constexpr uint32_t cd_first_drive = 0x66BD35;  // u8 CD: first CD-ROM drive, 0 = A:
constexpr uint32_t cd_track = 0x66BD36;  // u16 CD: track of the last track information request
constexpr uint32_t cd_track_start = 0x66BD38;  // u32 CD: that track's start, HSG
constexpr uint32_t cd_track_control = 0x66BD3C;  // u8 CD: that track's control byte AND D0h
constexpr uint32_t cd_first_track = 0x66BD3D;  // u8 CD: lowest track of the disc
constexpr uint32_t cd_last_track = 0x66BD3E;  // u8 CD: highest track of the disc
constexpr uint32_t cd_leadout_msf = 0x66BD3F;  // 3 x u8 CD: lead-out minute, second, frame
constexpr uint32_t cd_leadout = 0x66BD42;  // u32 CD: lead-out, HSG
constexpr uint32_t cd_diskinfo_copy = 0x66BD4D;  // 6 bytes CD: copy of the disk information's bytes 1-6
constexpr uint32_t cd_status = 0x66BD57;  // u16 CD: status of the most recent request
constexpr uint32_t cd_ioctl_request = 0x66BD5C;  // u32 CD: DOS block 1, the IOCTL request header
constexpr uint32_t cd_head_block = 0x66BD60;  // u32 CD: DOS block 2, location of head
constexpr uint32_t cd_spare_block_a = 0x66BD64;  // u32 CD: DOS block 3, unused
constexpr uint32_t cd_diskinfo_request = 0x66BD68;  // u32 CD: DOS block 4, disk information request
constexpr uint32_t cd_diskinfo_block = 0x66BD6C;  // u32 CD: DOS block 5, disk information
constexpr uint32_t cd_trackinfo_block = 0x66BD70;  // u32 CD: DOS block 6, track information
constexpr uint32_t cd_spare_block_b = 0x66BD74;  // u32 CD: DOS block 7, unused
constexpr uint32_t cd_lock_block = 0x66BD78;  // u32 CD: DOS block 8, door lock
constexpr uint32_t cd_seek_request = 0x66BD7C;  // u32 CD: DOS block 9, seek request
constexpr uint32_t cd_play_request = 0x66BD80;  // u32 CD: DOS block 10, play audio request
constexpr uint32_t cd_stop_request = 0x66BD84;  // u32 CD: DOS block 11, stop audio request
constexpr uint32_t cd_byte_block = 0x66BD88;  // u32 CD: DOS block 12, one byte, unused
constexpr uint32_t cd_subunit = 0x66BD8C;  // u8 CD: subunit of every request
constexpr uint32_t cd_drive = 0x66BD90;  // u32 CD: drive number of the requests, 0 = A:
constexpr uint32_t cd_playing = 0x66BD94;  // u32 CD: a track or replay was started
constexpr uint32_t cd_paused = 0x66BD98;  // u32 CD: paused
constexpr uint32_t cd_play_end = 0x66BD9C;  // u32 CD: end of the current play, HSG
constexpr uint32_t tick_stack_entries = 0x66EFE8;  // 8 x u32: saved tick counts, the top at depth - 1
constexpr uint32_t link_records = 0x66FB28;  // 16 x 13 bytes: u32 tick, then the input of the record
constexpr uint32_t link_master_machine = 0x66FCFC;  // record number the main loop reads its tick from

// ---- sizes, counts and record fields (byte offsets) ----

constexpr uint32_t UnitRecord_state_counter = 0x00;  // animation counter of the state, 1/16 frames
constexpr uint32_t UnitRecord_state = 0x04;  // motion state, 0 = at rest
constexpr uint32_t UnitRecord_vel_x = 0x10;  // 1/512 px a tick
constexpr uint32_t UnitRecord_vel_y = 0x14;  // 1/512 px a tick
constexpr uint32_t UnitRecord_pos_x = 0x18;  // 1/512 px, 0 = out of play
constexpr uint32_t UnitRecord_pos_y = 0x1C;  // 1/512 px
constexpr uint32_t UnitRecord_draw_x = 0x20;  // where the frame is drawn, 1/512 px
constexpr uint32_t UnitRecord_draw_y = 0x24;  // where the frame is drawn, 1/512 px
constexpr uint32_t UnitRecord_push_x = 0x28;  // pending horizontal walk step, 1/512 px, added once by the unit motion
constexpr uint32_t UnitRecord_surface_ahead = 0x2C;  // slope of the landscape under the unit, 16.16
constexpr uint32_t UnitRecord_facing = 0x30;  // facing direction: 1 right, 0 or -1 left
constexpr uint32_t UnitRecord_aux_34 = 0x34;  // the facing the unit's picture last showed
constexpr uint32_t UnitRecord_aux_3c = 0x3C;  // nonzero while an action animation plays
constexpr uint32_t UnitRecord_aux_40 = 0x40;  // 1 from a jump's take-off to its end
constexpr uint32_t UnitRecord_aux_44 = 0x44;  // set when a unit in free motion lands on a slippery landscape
constexpr uint32_t UnitRecord_weapon = 0x48;  // weapon number held
constexpr uint32_t UnitRecord_anim_rate = 0x50;  // a walk request is under way in this tick
constexpr uint32_t UnitRecord_name_length = 0x54;  // name characters up to the last non-blank one
constexpr uint32_t UnitRecord_aux_58 = 0x58;  // digit cells of the energy label
constexpr uint32_t UnitRecord_aux_5c = 0x5C;  // digit cells of the damage label
constexpr uint32_t UnitRecord_dead = 0x60;  // nonzero: the unit's labels are not drawn
constexpr uint32_t UnitRecord_energy = 0x64;  // health points
constexpr uint32_t UnitRecord_label_lift = 0x6C;  // life of the damage popup in 1/512 px of its rise, 0 = none
constexpr uint32_t UnitRecord_aux_78 = 0x78;  // ticks the unit still counts as active
constexpr uint32_t UnitRecord_marker_rise = 0x84;  // nonzero: the marker above the unit rises away
constexpr uint32_t UnitRecord_sprite_dx = 0x9C;  // pixel offsets of the current frame
constexpr uint32_t UnitRecord_sprite_dy = 0xA0;  // pixel offsets of the current frame
constexpr uint32_t UnitRecord_shape_image = 0xA4;  // u32: the current 16 x 16 frame, in the mirrored sheet when facing left
constexpr uint32_t UnitRecord_sprite_frame = 0xA8;  // u32: the current frame in the sprite sheet
constexpr uint32_t BarRedrawJob_empty_len = 0x00;  // empty pixels of the bar, 0-133
constexpr uint32_t BarRedrawJob_target_pitch = 0x04;  // bytes per row of the target
constexpr uint32_t BarRedrawJob_target = 0x08;  // the target bitmap
constexpr uint32_t TeamBar_shown = 0x00;  // the energy the bar shows
constexpr uint32_t TeamBar_total = 0x04;  // the team's energy total the bar moves toward
constexpr uint32_t TeamBar_won_rounds = 0x08;  // rounds the team has won in the current game
constexpr uint32_t SmallProjectile_pos_x = 0x00;  // 0 = free
constexpr uint32_t SmallProjectile_pos_y = 0x04;  // 1/512 px
constexpr uint32_t SmallProjectile_vel_x = 0x08;  // 1/512 px a tick
constexpr uint32_t SmallProjectile_vel_y = 0x0C;  // 1/512 px a tick, positive = falling
constexpr uint32_t ProximityBombRecord_pos_x = 0x00;  // 0 = free
constexpr uint32_t ProximityBombRecord_pos_y = 0x04;  // 1/512 px
constexpr uint32_t ProximityBombRecord_vel_x = 0x10;  // 1/512 px a tick
constexpr uint32_t ProximityBombRecord_vel_y = 0x14;  // 1/512 px a tick
constexpr uint32_t ProximityBombRecord_counter = 0x24;  // run down by the bomb update; the camera framing starts it at 7
constexpr uint32_t UnitRecord_moving = 0x38;  // nonzero while the unit walks
constexpr uint32_t UnitRecord_pending_damage = 0x68;  // damage taken off energy at the end of the turn
constexpr uint32_t UnitRecord_surrendered = 0x7C;  // nonzero: the unit has given up
constexpr uint32_t WalkingObject_pos_x = 0x00;  // 0 = no object
constexpr uint32_t WalkingObject_pos_y = 0x04;  // the row of the object's foot
constexpr uint32_t MixCodeBlock_size = 514;  // bytes of the mix-loop block, end marker included
constexpr uint32_t TeamStyleRecord_size = 14;  // bytes per style record
constexpr uint32_t TeamStyleRecord_speech_bank = 0x04;  // 8 characters
constexpr uint32_t SampleBank_slot_size = 0xC0000;  // bytes of one bank slot
constexpr uint32_t SampleBank_start = 0x000;  // 256 x u32: sample start offsets from the data
constexpr uint32_t SampleBank_end = 0x400;  // 256 x u32: sample end offsets from the data
constexpr uint32_t SampleBank_data = 0x800;  // mono signed 8-bit sample data
constexpr uint32_t MusicTrackEntry_track = 0;  // CD track, 0 = no music
constexpr uint32_t MusicTrackEntry_replay_ticks = 4;  // ticks until the entry is started again
constexpr uint32_t UnitRecord_hold_state = 0x08;  // aim posture or holding state of the selected weapon
constexpr uint32_t UnitRecord_pending_dx = 0x28;  // displacement added to pos_x once, 1/512 px
constexpr uint32_t UnitRecord_walk_style = 0x44;  // nonzero: the four-frame walk cycle
constexpr uint32_t UnitRecord_saved_weapon_slot = 0x4C;  // weapon-panel slot kept for the unit's next turn
constexpr uint32_t UnitRecord_damage_label_timer = 0x6C;  // rising damage number, 1/512 px
constexpr uint32_t UnitRecord_weapon_power = 0x70;  // power value of the selected weapon
constexpr uint32_t UnitRecord_refresh_ticks = 0x78;  // ticks the animation pass processes the unit at rest
constexpr uint32_t UnitRecord_saved_aim = 0x80;  // aim kept for the unit's next turn
constexpr uint32_t UnitRecord_saved_fuse = 0x88;  // fuse kept for the unit's next turn
constexpr uint32_t UnitRecord_saved_toggle = 0x8C;  // on/off setting kept for the unit's next turn
constexpr uint32_t UnitRecord_upgrade_cell5 = 0x90;  // nonzero: the unit has weapon 47 in place of 39
constexpr uint32_t UnitRecord_upgrade_cell3 = 0x94;  // nonzero: the unit has weapon 54 in place of 36
constexpr uint32_t UnitRecord_upgrade_cell9 = 0x98;  // nonzero: the unit has weapon 62 in place of 51
constexpr uint32_t WeaponPanelCell_select_fn = 0x04;  // guest address of the routine that selects the cell's weapon
constexpr uint32_t UnitRecord_upgrade_a = 0x90;  // weapon-panel cell 5 takes its alternative weapon
constexpr uint32_t UnitRecord_upgrade_b = 0x94;  // cell 3 takes its alternative weapon
constexpr uint32_t UnitRecord_upgrade_c = 0x98;  // cell 9 takes its alternative weapon
constexpr uint32_t UnitRecord_size = 172;  // bytes per unit record
constexpr uint32_t TeamRosterRecord_size = 170;  // bytes per team record
constexpr uint32_t TeamRosterRecord_names = 0x00;  // 5 x 18 bytes: the team name, then its four unit names
constexpr uint32_t TeamRosterRecord_in_use = 0x82;  // 5 x i32: the team, then each of its units takes part
constexpr uint32_t TeamTotalsRecord_games = 0x00;  // games played to the end
constexpr uint32_t TeamTotalsRecord_wins = 0x04;  // games won
constexpr uint32_t TeamTotalsRecord_losses = 0x08;  // games lost
constexpr uint32_t TeamTotalsRecord_units_killed = 0x0C;  // summed units_killed of its games
constexpr uint32_t TeamTotalsRecord_units_lost = 0x10;  // summed units_lost of its games
constexpr uint32_t TeamTotalsRecord_score = 0x14;  // wins x 65536 + units_killed - units_lost
constexpr uint32_t TeamStyleRecord_marker_image = 0x00;  // i32
constexpr uint32_t RankingEntry_size = 24;  // bytes per high-score entry
constexpr uint32_t RankingEntry_name = 0x00;  // 8 characters: the team name
constexpr uint32_t RankingEntry_score = 0x10;  // i32, highest first
constexpr uint32_t RankingEntry_missions = 0x14;  // i32: mission reached, 1-25
constexpr uint32_t UnitStatsRecord_size = 48;  // bytes per statistics record
constexpr uint32_t UnitStatsRecord_energy_seen = 0x00;  // energy when last looked at
constexpr uint32_t UnitStatsRecord_enemy_kills = 0x04;  // other slots' units downed in its turns
constexpr uint32_t UnitStatsRecord_times_hit = 0x08;  // turns after which its energy had changed
constexpr uint32_t UnitStatsRecord_enemy_hits = 0x0C;  // other slots' units hit in its turns
constexpr uint32_t UnitStatsRecord_times_downed = 0x10;  // times its energy reached 0
constexpr uint32_t UnitStatsRecord_flagged_turns = 0x14;  // its turns with the per-turn flag raised
constexpr uint32_t UnitStatsRecord_stats_state = 0x18;  // 0 not in the round, 1 in play, 2 killed
constexpr uint32_t UnitStatsRecord_best_turn_kills = 0x1C;  // most enemy kills in one turn
constexpr uint32_t UnitStatsRecord_damage_taken = 0x20;  // energy it lost
constexpr uint32_t UnitStatsRecord_damage_dealt = 0x24;  // energy other slots lost in its turns
constexpr uint32_t UnitStatsRecord_deaths = 0x28;  // times its energy reached 0
constexpr uint32_t UnitStatsRecord_turns = 0x2C;  // turns it has had
constexpr uint32_t LandscapeUndoRecord_size = 24;  // bytes per logged rectangle
constexpr uint32_t LandscapeUndoRecord_image = 0x00;  // the image about to be written (kept only)
constexpr uint32_t LandscapeUndoRecord_target = 0x04;  // the rectangle's first byte
constexpr uint32_t LandscapeUndoRecord_row_bytes = 0x08;  // bytes per row
constexpr uint32_t LandscapeUndoRecord_rows = 0x0C;  // rows
constexpr uint32_t LandscapeUndoRecord_image_stride = 0x10;  // the image's row step (kept only)
constexpr uint32_t LandscapeUndoRecord_target_stride = 0x14;  // the changed bitmap's row step
constexpr uint32_t ReplayLastInput_key_mask = 0x00;  // the 26 game keys, one bit each
constexpr uint32_t ReplayLastInput_left_button = 0x04;  // 0 or 1
constexpr uint32_t ReplayLastInput_mouse_y = 0x08;  // mouse y
constexpr uint32_t ReplayLastInput_mouse_x = 0x0C;  // mouse x
constexpr uint32_t MissionPreset_size = 294;  // bytes per preset
constexpr uint32_t MissionPreset_turn_time = 0x2C;  // i32: turn time in seconds
constexpr uint32_t MissionPreset_player_units = 0x30;  // i32: units of the player's team that take part
constexpr uint32_t MissionPreset_opponent_units = 0x34;  // i32: units of the opponent that take part
constexpr uint32_t MissionPreset_opponent_marker = 0x38;  // i32: the opponent's marker image
constexpr uint32_t MissionPreset_opponent_speech = 0x3C;  // 8 characters: the opponent's speech bank
constexpr uint32_t MissionPreset_opponent_names = 0x44;  // 5 x 18 bytes: team name, then unit names
constexpr uint32_t MissionPreset_opponent_energy = 0x9E;  // i32: the opponent's start energy
constexpr uint32_t MissionPreset_player_energy = 0xA2;  // i32: the player's start energy
constexpr uint32_t MissionPreset_opponent_control = 0xA6;  // i32: the opponent's computer skill
constexpr uint32_t MissionPreset_options = 0xAA;  // 11 x i32: game options
constexpr uint32_t MissionPreset_ammo = 0xDA;  // 18 x i32: start ammunition of 17 slots and one option
constexpr uint32_t MissionPreset_time_bonus = 0x122;  // i32: base of the mission's score

constexpr uint32_t PanelButton_x = 0x00;  // i32: left edge, panel pixels
constexpr uint32_t PanelButton_y = 0x04;  // i32: top row
constexpr uint32_t PanelButton_width = 0x08;  // i32: 10 x the label's length
constexpr uint32_t PanelButton_height = 0x0C;  // i32: 10
constexpr uint32_t PanelButton_text = 0x10;  // u32: guest address of the label
constexpr uint32_t PanelButton_size = 20;  // bytes per button record
}  // namespace mxls
