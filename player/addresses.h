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
constexpr uint32_t mix_store_step_imm = 0x40A24E;  // store mixing loop: u8 integer step patched into its first add-with-carry (seven more follow)
constexpr uint32_t mix_add_step_imm = 0x40A331;  // add mixing loop: the same immediates
constexpr uint32_t mix_stride2_step_imm = 0x40A413;  // every-other-byte mixing loop: the same immediates
constexpr uint32_t rate_code_table = 0x40E39C;  // sound library: u32[5] code addresses returning the rate of codes 0 to 4

// ---- data object ----

constexpr uint32_t usage_opening_1 = 0x420004;  // main: the usage text's four opening printf formats
constexpr uint32_t usage_opening_2 = 0x420006;
constexpr uint32_t usage_opening_3 = 0x42003F;
constexpr uint32_t usage_opening_4 = 0x42007B;
constexpr uint32_t sound_blaster_variable = 0x4200B0;  // audio glue: name of the Sound Blaster's environment variable
constexpr uint32_t ultrasound_variable = 0x4200B8;  // audio glue: name of the UltraSound's environment variable
constexpr uint32_t palette_file_mode = 0x4200C1;  // palette file: fopen mode
constexpr uint32_t palette_open_message = 0x4200C4;  // palette file: printf text when fopen fails
constexpr uint32_t palette_stat_message = 0x4200E8;  // palette file: printf text when stat fails
constexpr uint32_t palette_size_message = 0x42010C;  // palette file: printf text for a size that is no 1..255 entries
constexpr uint32_t switch_sound_blaster = 0x42012E;  // main: switch names, compared with strcmp after the - or /
constexpr uint32_t switch_ultrasound = 0x420136;
constexpr uint32_t switch_no_sound = 0x42013D;
constexpr uint32_t switch_no_skip = 0x420145;
constexpr uint32_t switch_quiet = 0x42014C;
constexpr uint32_t switch_keep_mode = 0x420152;
constexpr uint32_t switch_crtc = 0x42015A;
constexpr uint32_t switch_modex = 0x420161;
constexpr uint32_t switch_position = 0x420167;
constexpr uint32_t position_values_message = 0x420170;  // main: printf format, the position switch lacks its two values
constexpr uint32_t switch_palette = 0x42019C;
constexpr uint32_t palette_value_message = 0x4201A4;  // main: printf format, the palette switch lacks its file
constexpr uint32_t switch_gamma = 0x4201D0;
constexpr uint32_t gamma_value_message = 0x4201D6;  // main: printf format, the gamma switch lacks its value
constexpr uint32_t gamma_range_message = 0x420202;  // main: printf format, gamma outside its bounds
constexpr uint32_t switch_preload = 0x42022B;
constexpr uint32_t preload_value_message = 0x420233;  // main: printf format, the preload switch lacks its value
constexpr uint32_t preload_range_message = 0x42025F;  // main: printf format, preload count outside 1..256
constexpr uint32_t unknown_switch_message = 0x420288;  // main: printf format, a switch of no known name
constexpr uint32_t usage_line_1 = 0x4202A4;  // main: the usage text's printf formats; line 4 takes the gamma (f64), line 5 the preload count
constexpr uint32_t usage_line_2 = 0x4202CA;
constexpr uint32_t usage_line_3 = 0x4202CC;
constexpr uint32_t usage_line_4 = 0x420302;
constexpr uint32_t usage_line_5 = 0x42033F;
constexpr uint32_t usage_line_6 = 0x420384;
constexpr uint32_t usage_line_7 = 0x420386;
constexpr uint32_t usage_line_8 = 0x4203C0;
constexpr uint32_t usage_line_9 = 0x4203FC;
constexpr uint32_t usage_line_10 = 0x42043C;
constexpr uint32_t usage_line_11 = 0x42046A;
constexpr uint32_t usage_line_12 = 0x42049F;
constexpr uint32_t usage_line_13 = 0x4204D2;
constexpr uint32_t usage_line_14 = 0x4204D4;
constexpr uint32_t usage_line_15 = 0x4204F5;
constexpr uint32_t usage_line_16 = 0x420522;
constexpr uint32_t film_refused_message = 0x420576;  // main: printf text, the film cannot be played
constexpr uint32_t no_palette_message = 0x4205C9;  // main: printf text, the film needs a palette file
constexpr uint32_t colour_count_message = 0x4205F7;  // main: printf text, too many colours
constexpr uint32_t no_buffer_message = 0x420619;  // main: printf text, no frame buffer
constexpr uint32_t level_scale_1 = 0x420641;  // main: f64 K1 of the DAC level formula trunc(pow(i K1, gamma) K2 K3)
constexpr uint32_t level_scale_2 = 0x420649;  // main: f64 K2
constexpr uint32_t level_scale_3 = 0x420651;  // main: f64 K3
constexpr uint32_t gamma_lowest = 0x420659;  // main: f64 lowest gamma accepted
constexpr uint32_t gamma_highest = 0x420661;  // main: f64 highest gamma accepted
constexpr uint32_t avi_tag_literals = 0x420770;  // film layer: 16 NUL-terminated 4-character codes, code k at +5k
constexpr uint32_t stats_drift_format = 0x4207C0;  // debug screen: sprintf format of the drift and divisor line
constexpr uint32_t stats_sync_format = 0x4207CF;  // debug screen: sprintf format of the sync offset line
constexpr uint32_t stats_time_format = 0x4207D8;  // debug screen: sprintf format of the time line
constexpr uint32_t read_start_marker = 0x4207EF;  // read-ahead: debug text shown before each DOS read
constexpr uint32_t read_done_marker = 0x4207F4;  // read-ahead: debug text shown after each DOS read
constexpr uint32_t record_list_tag = 0x4207F9;  // read-ahead: the list tag every record starts with
constexpr uint32_t record_list_type = 0x4207FE;  // read-ahead: the list type of every record
constexpr uint32_t frame_time_constant = 0x420803;  // playback: f64 time units per second
constexpr uint32_t volume_c1 = 0x420B24;  // mixer: f32 level factor of the volume tables
constexpr uint32_t volume_c2 = 0x420B28;  // mixer: f32 offset added to every volume-table value
constexpr uint32_t sample_tag_a = 0x420B2C;  // mixer sample loader: first accepted 4-byte tag of a sample chunk
constexpr uint32_t sample_tag_b = 0x420B31;  // mixer sample loader: second accepted 4-byte tag
constexpr uint32_t sample_pool_label = 0x420B36;  // mixer sample loader: label passed to the pool allocation
constexpr uint32_t timer_stop_message = 0x420B98;  // timer service: text printed when stop is called more often than start
constexpr uint32_t gus_variable = 0x420C37;  // UltraSound: name of its environment variable
constexpr uint32_t gus_format = 0x420C40;  // UltraSound: sscanf format of the variable's five numbers
constexpr uint32_t gus_sample_tag_a = 0x420C4F;  // UltraSound sample loader: first accepted 4-byte tag
constexpr uint32_t gus_sample_tag_b = 0x420C54;  // UltraSound sample loader: second accepted 4-byte tag
constexpr uint32_t speaker_tag = 0x420CB4;  // PC-speaker loader: the 4-byte tag of a speaker sample chunk
constexpr uint32_t chunk_tag_buffer = 0x420D18;  // sound-file loader: the 4 tag bytes of the current chunk
constexpr uint32_t sound_file_mode = 0x420D1D;  // sound-file loader: fopen mode
constexpr uint32_t module_chunk_tag = 0x420D20;  // sound-file loader: 4-byte tag of a module chunk
constexpr uint32_t sample_chunk_tag_a = 0x420D25;  // sound-file loader: 4-byte tag of a sample chunk, first form
constexpr uint32_t sample_chunk_tag_b = 0x420D2A;  // sound-file loader: 4-byte tag of a sample chunk, second form
constexpr uint32_t plain_sample_tag = 0x420D2F;  // sound-file loader: the sample form holding plain bytes
constexpr uint32_t speaker_chunk_tag = 0x420D34;  // sound-file loader: 4-byte tag of a PC-speaker sample chunk
constexpr uint32_t unknown_chunk_format = 0x420D39;  // sound-file loader: printf format naming a chunk of no known kind
constexpr uint32_t blaster_variable = 0x420D9C;  // Sound Blaster: name of its environment variable
constexpr uint32_t blaster_format_a = 0x420DA4;  // Sound Blaster: sscanf format of the A (port) token
constexpr uint32_t blaster_format_i = 0x420DA7;  // Sound Blaster: sscanf format of the I (IRQ) token
constexpr uint32_t blaster_format_d = 0x420DAA;  // Sound Blaster: sscanf format of the D (DMA) token
constexpr uint32_t blaster_format_t = 0x420DAD;  // Sound Blaster: sscanf format of the T (type) token
constexpr uint32_t detect_search_message = 0x420DB0;  // Sound Blaster detection: printf text as the port search starts
constexpr uint32_t detect_port_mark = 0x420DC2;  // Sound Blaster detection: progress mark before each port
constexpr uint32_t detect_no_port_message = 0x420DC4;  // Sound Blaster detection: no port answered
constexpr uint32_t detect_port_message = 0x420DCD;  // Sound Blaster detection: the port found (one argument)
constexpr uint32_t detect_version_query_message = 0x420DD8;  // Sound Blaster detection: before the DSP version query
constexpr uint32_t detect_no_version_message = 0x420DEA;  // Sound Blaster detection: the version query failed
constexpr uint32_t detect_version_message = 0x420DF3;  // Sound Blaster detection: the version (major, minor)
constexpr uint32_t detect_irq_query_message = 0x420E02;  // Sound Blaster detection: before the mixer interrupt set-up read
constexpr uint32_t detect_bad_irq_message = 0x420E14;  // Sound Blaster detection: interrupt set-up not recognised
constexpr uint32_t detect_irq_message = 0x420E41;  // Sound Blaster detection: the IRQ from the mixer (one argument)
constexpr uint32_t detect_dma_query_message = 0x420E4B;  // Sound Blaster detection: before the mixer DMA set-up read
constexpr uint32_t detect_bad_dma_message = 0x420E5D;  // Sound Blaster detection: DMA set-up not recognised
constexpr uint32_t detect_dma_message = 0x420E8A;  // Sound Blaster detection: the DMA channel from the mixer (one argument)
constexpr uint32_t detect_test_message = 0x420E94;  // Sound Blaster detection: the interrupt and DMA test starts
constexpr uint32_t detect_pair_mark = 0x420EA6;  // Sound Blaster detection: progress mark before each line and channel
constexpr uint32_t detect_found_message = 0x420EA8;  // Sound Blaster detection: the pair that passed (IRQ, DMA)
constexpr uint32_t detect_none_message = 0x420EB5;  // Sound Blaster detection: no pair passed
constexpr uint32_t module_signature = 0x420F88;  // music modules: the 4-character signature of a module
constexpr uint32_t main_pitch = 0x421360;  // main: u32 pitch of its frame buffers, 320
constexpr uint32_t wait_key_frame = 0x421368;  // frame decoder: nonzero drops frames of types 2 and 4
constexpr uint32_t pitch = 0x42136C;  // frame decoder: i32, bytes from one picture row to the next
constexpr uint32_t CopyOffsetTable = 0x421370;  // unrolled type-3 block routine: i32[256] copy displacements
constexpr uint32_t MotionOffsetTable = 0x421770;  // unrolled type-4 block routine: i32[256] motion displacements
constexpr uint32_t copy_offset_table = 0x421B7C;  // fast type-3 block routine: i32[256] copy displacements
constexpr uint32_t motion_offset_table = 0x421F7C;  // fast type-4 block routine: i32[256] motion displacements
constexpr uint32_t block_rows_left = 0x42237C;  // fast type-4 block routine: u32 block rows still to decode
constexpr uint32_t old_timer_offset = 0x42238C;  // player timer: u32 offset of the replaced vector-8 handler
constexpr uint32_t old_timer_selector = 0x422390;  // player timer: u16 selector of the replaced vector-8 handler
constexpr uint32_t read_budget = 0x422398;  // read-ahead: i32 bytes of conventional memory the ring may take
constexpr uint32_t skip_enabled = 0x42239C;  // playback: i32 nonzero lets late frames be skipped
constexpr uint32_t mono_attribute = 0x4223A4;  // debug screen: u8 attribute of the cells written
constexpr uint32_t TweakedCrtcTable = 0x4223AC;  // video helpers: u16[20] CRTC writes, index low byte, value high
constexpr uint32_t FontLoadTable = 0x4223D8;  // video helpers: 3 x {character height, int 10h AH=11h subfunction}
constexpr uint32_t delta_table = 0x422424;  // sample data: u8[16] step of each 4-bit delta code
constexpr uint32_t DmaChannelTable = 0x422438;  // sound library: 8 DmaChannelRecord, one per DMA channel
constexpr uint32_t old_int8_vector = 0x4226E4;  // timer service: u32 offset (u16 selector at +4) of the vector 8 found at install
constexpr uint32_t gus_upload_block = 0x4226F4;  // UltraSound: u32 size of the sample upload buffer and of an upload piece
constexpr uint32_t GusIrqTable = 0x4226F8;  // UltraSound: 16 x 5 bytes per IRQ line: latch code, unmask, EOI byte, command port, mask port
constexpr uint32_t GusVoiceRateTable = 0x422710;  // UltraSound: u32 output rate in Hz by active-voice count
constexpr uint32_t GusVolumeTable = 0x422794;  // UltraSound: u32[512] 12-bit card volumes
constexpr uint32_t GusRampPeriodTable = 0x42305C;  // UltraSound: u32 volume-update period at ramp scale 0 by active-voice count
constexpr uint32_t gus_stream_limit = 0x4230E0;  // UltraSound: u32 size of the stream upload buffer and largest stream block
constexpr uint32_t gus_stream_voice = 0x4230E4;  // UltraSound: u32 the voice playing the stream
constexpr uint32_t speaker_table_fresh = 0x423110;  // sound config: i32 nonzero until the speaker sample table was cleared
constexpr uint32_t speaker_silent_item = 0x423114;  // sound config: one speaker note item played by an empty channel
constexpr uint32_t sb_mixer_channels = 0x42311C;  // sound config: i32 channels of sb_mixer for device 16
constexpr uint32_t sb_port = 0x423120;  // sound config: i32 Sound Blaster base port
constexpr uint32_t sb_dma = 0x423124;  // sound config: i32 Sound Blaster 8-bit DMA channel
constexpr uint32_t sb_irq = 0x423128;  // sound config: i32 Sound Blaster IRQ
constexpr uint32_t sb_type = 0x42312C;  // sound config: i32 Sound Blaster type from the environment
constexpr uint32_t sb_rate_code = 0x423130;  // sound config: i32 rate code of device 16
constexpr uint32_t sb_rate = 0x423134;  // sound config: i32 rate in Hz asked for device 512
constexpr uint32_t sb_result = 0x423138;  // sound config: i32 rate obtained by the last Sound Blaster start, 0 = failed
constexpr uint32_t gus_channels = 0x42313C;  // sound config: i32 UltraSound channels
constexpr uint32_t gus_pan_spread = 0x423140;  // sound config: i32 UltraSound pan spread
constexpr uint32_t gus_port = 0x423144;  // sound config: i32 UltraSound base port
constexpr uint32_t gus_play_dma = 0x423148;  // sound config: i32 UltraSound playback DMA
constexpr uint32_t gus_record_dma = 0x42314C;  // sound config: i32 UltraSound record DMA
constexpr uint32_t gus_irq1 = 0x423150;  // sound config: i32 UltraSound first IRQ
constexpr uint32_t gus_irq2 = 0x423154;  // sound config: i32 UltraSound second IRQ
constexpr uint32_t gus_rate = 0x423158;  // sound config: i32 rate in Hz asked for device 256
constexpr uint32_t gus_blocks_per_second = 0x42315C;  // sound config: i32 stream blocks per second of devices 4 and 256
constexpr uint32_t gus_result = 0x423160;  // sound config: i32 rate of the last UltraSound stream start, negative = failed
constexpr uint32_t gus_rate_code = 0x423164;  // sound config: i32 rate code of device 4
constexpr uint32_t gus_mixer_channels = 0x423168;  // sound config: i32 channels of gus_mixer for device 4
constexpr uint32_t speaker_channels = 0x42316C;  // sound config: i32 PC-speaker channels
constexpr uint32_t music_table_fresh = 0x423170;  // sound config: i32 nonzero until MusicChannelTable was set up
constexpr uint32_t sb_saved_vector = 0x42317C;  // sound config: u32 offset (u16 selector at +4) of the vector the Sound Blaster replaced
constexpr uint32_t sb_blocks_per_second = 0x423188;  // sound config: u16 Sound Blaster blocks per second
constexpr uint32_t sb_max_block = 0x42318C;  // sound config: i32 largest Sound Blaster block in bytes
constexpr uint32_t sb_block = 0x423190;  // sound config: i32 Sound Blaster block in bytes
constexpr uint32_t sb_half = 0x423194;  // sound config: i32 half of the Sound Blaster buffer the next interrupt refills
constexpr uint32_t irq_vector_table = 0x423198;  // sound config: u32[16] interrupt vector of each IRQ line
constexpr uint32_t SbProbeCandidates = 0x4231D8;  // Sound Blaster detection: candidate ports, IRQs and DMA channels
constexpr uint32_t music_pointer = 0x423718;  // music routine: u32 work pointer, reset to music_work_area
constexpr uint32_t stdout_stream = 0x4237AA;  // run-time library: the standard output stream record
constexpr uint32_t bss_start = 0x423C38;  // zero-initialised data, 50,592 bytes (bss_size), cleared by the start-up
constexpr uint32_t modex_flag = 0x423C44;  // main: u32 1 shows the film in Mode X
constexpr uint32_t aborted_flag = 0x423C48;  // main: u32 1 after Esc stopped the film
constexpr uint32_t quiet_flag = 0x423C4C;  // main: u32 1 prints no message but the usage text
constexpr uint32_t sound_option = 0x423C50;  // audio glue: i32 device, 0 automatic, negative no sound
constexpr uint32_t DacLevelTable = 0x423C54;  // main: u8[256] DAC value of each palette byte of the film
constexpr uint32_t VideoInfo = 0x423D54;  // main: the film's video parameters, pages and palette file
constexpr uint32_t stream_pos = 0x424088;  // frame decoder: u32 guest address of the next stream byte
constexpr uint32_t bit_shift = 0x42408C;  // frame decoder: u8 bits of the bit byte not yet current, then a sentinel 1
constexpr uint32_t current_bit = 0x42408D;  // frame decoder: u8 the bit reader's current bit
constexpr uint32_t current_buffer = 0x424090;  // frame decoder: u32 picture the next frame is decoded into
constexpr uint32_t previous_buffer = 0x424094;  // frame decoder: u32 picture of the last decoded frame
constexpr uint32_t palette_callback = 0x424098;  // frame decoder: u32 guest code address, 0 = none
constexpr uint32_t frame_callback = 0x42409C;  // frame decoder: u32 guest code address, 0 = none
constexpr uint32_t timer_bios_divisor = 0x4240A0;  // player timer: u32 divisor given back at uninstall
constexpr uint32_t timer_divisor = 0x4240A4;  // player timer: i32 PIT clocks per interrupt now programmed
constexpr uint32_t timer_start_count = 0x4240A8;  // player timer: i32 outstanding starts
constexpr uint32_t callback_countdown = 0x4240AC;  // player timer: i32 interrupts left before the next callback
constexpr uint32_t callback_reload = 0x4240B0;  // player timer: i32 countdown reload, 0 = every interrupt
constexpr uint32_t chain_accumulator = 0x4240B4;  // player timer: i32 PIT clocks owed to the replaced handler
constexpr uint32_t tick_callback = 0x4240B8;  // player timer: u32 guest code address, 0 = none
constexpr uint32_t tick_busy = 0x4240BC;  // playback: i32 1 while the plain tick decodes
constexpr uint32_t synced_tick_busy = 0x4240C0;  // playback: i32 1 while the audio-paced tick decodes
constexpr uint32_t debug_flag = 0x4240C4;  // player: u32 nonzero writes debug text on the monochrome screen
constexpr uint32_t sync_offset = 0x4240C8;  // playback: i32 frames the video is meant to trail the audio
constexpr uint32_t file_handle = 0x4240CC;  // film layer: i32 DOS handle of the open film
constexpr uint32_t main_header = 0x4240D0;  // film layer: the AviMainHeader (56 bytes)
constexpr uint32_t video_stream_header = 0x424108;  // film layer: the video AviStreamHeader (56 bytes)
constexpr uint32_t video_format = 0x424140;  // film layer: the AviVideoFormat (40 bytes)
constexpr uint32_t codec_header = 0x424168;  // film layer: the VideoCodecHeader (8 bytes)
constexpr uint32_t video_stream = 0x424170;  // film layer: i32 number of the video stream, -1 none
constexpr uint32_t audio_stream_header = 0x424174;  // film layer: the audio AviStreamHeader (56 bytes)
constexpr uint32_t audio_format = 0x4241AC;  // film layer: the AviAudioFormat (18 bytes)
constexpr uint32_t audio_stream = 0x4241C0;  // film layer: i32 number of the audio stream, -1 none
constexpr uint32_t movie_data_start = 0x4241C4;  // film layer: i32 file offset of frame 0's record
constexpr uint32_t buffer_count = 0x4241CC;  // read-ahead: i32 slots of the ring, 0 to 256
constexpr uint32_t buffers = 0x4241D4;  // read-ahead: u32[256] linear address of each slot's buffer
constexpr uint32_t slot_marks = 0x4245D4;  // read-ahead: u8[256] bit 1 video pending, bit 0 audio pending
constexpr uint32_t audio_active = 0x4246D4;  // playback: i32 1 while the film's audio plays
constexpr uint32_t base_divisor = 0x4246D8;  // playback: i32 PIT clocks per frame at the film's rate
constexpr uint32_t current_divisor = 0x4246DC;  // playback: i32 PIT clocks per frame last given to the timer
constexpr uint32_t last_drift = 0x4246E0;  // playback: i32 frames the video trailed the audio at the last refill
constexpr uint32_t refill_count = 0x4246E4;  // playback: i32 refills while playing, counted up to 2
constexpr uint32_t fill_index = 0x4246E8;  // read-ahead: i32 records put into the ring since the seek
constexpr uint32_t audio_index = 0x4246EC;  // read-ahead: i32 records whose audio was taken since the seek
constexpr uint32_t show_index = 0x4246F0;  // read-ahead: i32 records whose video was consumed since the seek
constexpr uint32_t next_record = 0x4246F4;  // read-ahead: i32 number of the record the next read returns
constexpr uint32_t next_frame = 0x4246F8;  // playback: i32 number of the next frame to decode or skip
constexpr uint32_t fill_mark = 0x4246FC;  // read-ahead: u32 mark of an accepted record, 2 or 3 with audio
constexpr uint32_t playing = 0x424700;  // playback: i32 1 while the playback loop runs and frames remain
constexpr uint32_t audio_position = 0x424704;  // playback: i32 record whose audio is being heard
constexpr uint32_t refill_audio_index = 0x424708;  // playback: i32 audio_index after the last refill
constexpr uint32_t audio_chunk_pos = 0x42470C;  // playback: i32 bytes of the current audio chunk copied
constexpr uint32_t audio_chunk_length = 0x424710;  // playback: i32 body size of the current audio chunk
constexpr uint32_t audio_chunk_data = 0x424714;  // playback: u32 address of the current audio chunk's body
constexpr uint32_t audio_chunk_slot = 0x424718;  // playback: i32 ring slot of the current audio chunk, -1 none
constexpr uint32_t rate_adjust = 0x42471C;  // playback: i32 nonzero lets each refill adjust the timer
constexpr uint32_t stats_text = 0x424720;  // debug screen: 256-byte sprintf buffer
constexpr uint32_t audio_start_callback = 0x424820;  // film layer: u32 guest code address, 0 = none
constexpr uint32_t audio_stop_callback = 0x424824;  // film layer: u32 guest code address, 0 = none
constexpr uint32_t RealModeCallRegs = 0x424828;  // read-ahead: the 50-byte DPMI real-mode call structure
constexpr uint32_t read_int386_regs = 0x42485C;  // read-ahead: Int386Regs of its int386x
constexpr uint32_t read_int386_segs = 0x424878;  // read-ahead: Int386SegRegs of its int386x
constexpr uint32_t int24_segment = 0x424884;  // critical error: u16 segment of the replaced int 24h handler
constexpr uint32_t int24_offset = 0x424886;  // critical error: u16 offset of the replaced int 24h handler
constexpr uint32_t stub_address = 0x424888;  // critical error: u32 linear address of the stub, 0 = none
constexpr uint32_t key_state = 0x42488C;  // keyboard: u8[256] 1 = held; 128 + code after an E0h prefix
constexpr uint32_t e0_pending = 0x42498C;  // keyboard: u32 1 after an E0h prefix byte
constexpr uint32_t int9_selector = 0x424990;  // keyboard: u16 selector of the replaced vector-9 handler
constexpr uint32_t int9_offset = 0x424994;  // keyboard: u32 offset of the replaced vector-9 handler
constexpr uint32_t SavedTextState = 0x424DA4;  // video helpers: the text video state kept during a film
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
constexpr uint32_t gus_mixer = 0x424EF0;  // mixer: MixerChannelSet of device 4
constexpr uint32_t sb_mixer = 0x4250C4;  // mixer: MixerChannelSet of device 16
constexpr uint32_t MixerSampleTable = 0x425298;  // mixer samples: u32[384] pool block of each loaded sample by name index, 0 = none
constexpr uint32_t mixer_idle_buffer = 0x425898;  // mixer: 1024 bytes of 80h played by a parked channel
constexpr uint32_t bios_divisor = 0x425C98;  // timer service: u32 PIT divisor put back at removal
constexpr uint32_t divisor = 0x425C9C;  // timer service: u32 PIT divisor of the base rate
constexpr uint32_t tick_divisor = 0x425CA0;  // timer service: u32 PIT clocks one interrupt stands for
constexpr uint32_t callback_count = 0x425CA4;  // timer service: u32 slots in use, slot 0 the chain
constexpr uint32_t start_count = 0x425CA8;  // timer service: u32 starts not matched by a stop
constexpr uint32_t sync_period = 0x425CAC;  // timer service: u32 interrupts between two retrace re-synchronisations, 0 = off
constexpr uint32_t sync_counter = 0x425CB0;  // timer service: u32 interrupts counted toward sync_period
constexpr uint32_t slots = 0x425CB4;  // timer service: 16 TimerCallbackSlot
constexpr uint32_t external_ticks = 0x425D34;  // timer service: u32 nonzero leaves vector 8 and the PIT alone
constexpr uint32_t sync_after_hook = 0x425D38;  // timer service: u32 routine called after a re-synchronisation, 0 = none
constexpr uint32_t sync_wait_hook = 0x425D3C;  // timer service: u32 routine called instead of the retrace wait, 0 = none
constexpr uint32_t GusSampleTable = 0x425D40;  // UltraSound: 384 GusSampleEntry by sample-name index
constexpr uint32_t gus_sample_upload = 0x427540;  // UltraSound: u32 conventional-memory buffer of sample uploads, 0 = none yet
constexpr uint32_t gus_voices = 0x427544;  // UltraSound: i32 active voices
constexpr uint32_t gus_dma_channel = 0x427548;  // UltraSound: i32 playback (upload) DMA channel, 0 = none
constexpr uint32_t gus_record_channel = 0x42754C;  // UltraSound: i32 record DMA channel, 0 = none
constexpr uint32_t gus_line1 = 0x427550;  // UltraSound: i32 first IRQ line, 0 = none
constexpr uint32_t gus_line2 = 0x427554;  // UltraSound: i32 second IRQ line, 0 = none
constexpr uint32_t gus_saved_vector1 = 0x427558;  // UltraSound: u32 offset (u16 selector at +4) of the handler IRQ 1 replaced
constexpr uint32_t gus_saved_vector2 = 0x427560;  // UltraSound: u32 offset (u16 selector at +4) of the handler IRQ 2 replaced
constexpr uint32_t gus_dma_done_slot = 0x427568;  // UltraSound: u32 handler of a finished upload, 0 = none
constexpr uint32_t gus_sampling_done_slot = 0x42756C;  // UltraSound: u32 handler of a finished sampling transfer
constexpr uint32_t gus_wave_slot = 0x427570;  // UltraSound: u32 handler of a voice wave interrupt
constexpr uint32_t gus_ramp_slot = 0x427574;  // UltraSound: u32 handler of a volume-ramp interrupt
constexpr uint32_t gus_midi_out_slot = 0x427578;  // UltraSound: u32 handler of MIDI transmit
constexpr uint32_t gus_midi_in_slot = 0x42757C;  // UltraSound: u32 handler of MIDI receive
constexpr uint32_t gus_timer1_slot = 0x427580;  // UltraSound: u32 handler of timer 1
constexpr uint32_t gus_timer2_slot = 0x427584;  // UltraSound: u32 handler of timer 2
constexpr uint32_t gus_after_slot = 0x427588;  // UltraSound: u32 hook run at the end of every dispatch
constexpr uint32_t GusPortTable = 0x42758C;  // UltraSound: u32[14] card ports
constexpr uint32_t gus_mix_shadow = 0x4275C4;  // UltraSound: u32 value last meant for the mix control port
constexpr uint32_t gus_timer_shadow = 0x4275C8;  // UltraSound: u32 value last meant for GF1 register 45h
constexpr uint32_t gus_timer_spare = 0x4275CC;  // UltraSound: u32 cleared by the GF1 reset, read by nothing
constexpr uint32_t gus_dma_flags = 0x4275D0;  // UltraSound: u32 bit 1 upload running, bit 2 sampling running, bit 3 upload not waited for
constexpr uint32_t GusChannelTable = 0x4275D4;  // UltraSound: 16 GusChannel
constexpr uint32_t gus_volume_copy = 0x427694;  // UltraSound: u32[512] working copy of GusVolumeTable
constexpr uint32_t music_tick = 0x427E94;  // UltraSound: u32 music routine run by the timer hook, 0 = none
constexpr uint32_t dram_next = 0x427E98;  // UltraSound: u32 next free card-memory address
constexpr uint32_t dram_size = 0x427E9C;  // UltraSound: u32 card memory in bytes
constexpr uint32_t stream_dram = 0x427EA0;  // UltraSound: u32 card address of the stream region
constexpr uint32_t stream_block = 0x427EA4;  // UltraSound: u32 stream block in bytes
constexpr uint32_t stream_half = 0x427EA8;  // UltraSound: u32 stream block just refilled
constexpr uint32_t stream_fill = 0x427EAC;  // UltraSound: u32 stream fill routine, 0 = silence
constexpr uint32_t stream_upload = 0x427EB0;  // UltraSound: u32 conventional-memory buffer of the stream
constexpr uint32_t speaker_channel_count = 0x427EB4;  // PC speaker: i32 channels served
constexpr uint32_t speaker_sample_table = 0x427EB8;  // PC speaker: 384 SpeakerSampleEntry
constexpr uint32_t speaker_channel_records = 0x4296B8;  // PC speaker: 4 SpeakerChannel records
constexpr uint32_t speaker_turn = 0x429728;  // sound library: u32 the PC speaker's round-robin channel
constexpr uint32_t configured_mask = 0x42972C;  // sound library: u16 devices whose settings are kept instead of read from the environment
constexpr uint32_t active_mask = 0x429730;  // sound library: u32 devices that are up
constexpr uint32_t music_device = 0x429734;  // sound library: u32 device bit that plays music
constexpr uint32_t pool_base = 0x429738;  // sound library: u32 first byte of the sound pool, 0 = no pool
constexpr uint32_t pool_next = 0x42973C;  // sound library: u32 next free byte of the pool
constexpr uint32_t pool_size = 0x429740;  // sound library: u32 pool size in bytes
constexpr uint32_t module_names = 0x429748;  // sound library: 48 registry entries of 32 bytes
constexpr uint32_t module_name_count = 0x429D48;  // sound library: i32 module names registered
constexpr uint32_t sample_names = 0x429D4C;  // sound library: 384 registry entries of 32 bytes
constexpr uint32_t sample_name_count = 0x42CD4C;  // sound library: i32 sample names registered
constexpr uint32_t debug_colours = 0x42CD50;  // sound library: i32 nonzero shows the drivers' work in DAC colour 0
constexpr uint32_t MusicChannelTable = 0x42CD54;  // sound library: 64 entries {u32 0, i32 -1}
constexpr uint32_t max_rate = 0x42CF54;  // Sound Blaster: u16 highest rate the set-up accepts
constexpr uint32_t min_rate = 0x42CF56;  // Sound Blaster: u16 lowest rate the set-up accepts
constexpr uint32_t mono_setup = 0x42CF58;  // Sound Blaster: u16 1 = switch the mixer to mono before output
constexpr uint32_t has_mixer = 0x42CF5A;  // Sound Blaster: u16 1 = the card has the mixer
constexpr uint32_t auto_init = 0x42CF5C;  // Sound Blaster: u16 1 = auto-initialising output over both halves
constexpr uint32_t high_rate = 0x42CF5E;  // Sound Blaster: u16 1 for DSP major version 4
constexpr uint32_t dsp_major = 0x42CF60;  // Sound Blaster: u16 DSP major version
constexpr uint32_t dsp_minor = 0x42CF62;  // Sound Blaster: u16 DSP minor version
constexpr uint32_t port = 0x42CF64;  // Sound Blaster: u16 card base port
constexpr uint32_t dma = 0x42CF66;  // Sound Blaster: u16 8-bit DMA channel
constexpr uint32_t irq = 0x42CF68;  // Sound Blaster: u16 interrupt request line
constexpr uint32_t rate_obtained = 0x42CF6A;  // Sound Blaster: u16 rate the card was programmed to
constexpr uint32_t cleared_word = 0x42CF6C;  // Sound Blaster: u32 cleared by the set-up, read by nothing
constexpr uint32_t delay_port = 0x42CF70;  // Sound Blaster: u16 port the delay routine reads
constexpr uint32_t delay_count = 0x42CF72;  // Sound Blaster: u16 port reads of the delay routine
constexpr uint32_t half = 0x42CF74;  // Sound Blaster: u32[2] linear addresses of the two buffer halves
constexpr uint32_t irq_count = 0x42CF7C;  // Sound Blaster: u32 interrupts handled
constexpr uint32_t fill_callback = 0x42CF80;  // Sound Blaster: u32 fill routine of a buffer half, 0 = silence
constexpr uint32_t music_state = 0x42CF84;  // music routine: u8 0 = no music playing
constexpr uint32_t music_work_area = 0x42CF88;  // music routine: its work area behind the state byte
constexpr uint32_t music_counter = 0x430048;  // music routine: u32 counter
constexpr uint32_t ModuleTable = 0x43004C;  // music modules: u32[48] pool address of each loaded module by name index
constexpr uint32_t stop_request = 0x43010C;  // music routine: u32 1 while music stop waits for the routine to acknowledge

// ---- sizes, counts and record fields (byte offsets) ----

constexpr uint32_t MixerVolumeTable_size = 8448;  // 33 rows of 256 bytes
constexpr uint32_t VideoInfo_codec_flags = 0;
constexpr uint32_t VideoInfo_codec_second_word = 4;
constexpr uint32_t VideoInfo_colour_count = 8;
constexpr uint32_t VideoInfo_width = 12;
constexpr uint32_t VideoInfo_height = 16;
constexpr uint32_t VideoInfo_draw_address = 20;  // VGA address of the picture's top left on the page drawn next
constexpr uint32_t VideoInfo_spare_address = 24;  // the same on the other page
constexpr uint32_t VideoInfo_draw_start = 28;  // CRTC start of the page at draw_address
constexpr uint32_t VideoInfo_shown_start = 32;  // CRTC start of the other page
constexpr uint32_t VideoInfo_palette_half = 36;  // 0 or 1: the DAC half of the next inline palette
constexpr uint32_t VideoInfo_palette_base = 40;  // DAC offset of the current palette
constexpr uint32_t VideoInfo_pixel_bias = 44;  // palette_base in every byte, added to the pixels copied
constexpr uint32_t VideoInfo_palette = 48;  // u8[768] palette file entries, 6-bit red, green, blue
constexpr uint32_t VideoInfo_palette_count = 816;  // i32 palette file entries, 0 = none loaded
constexpr uint32_t AviMainHeader_total_frames = 16;
constexpr uint32_t AviMainHeader_suggested_buffer_size = 28;  // the length of every movie record
constexpr uint32_t AviMainHeader_width = 32;
constexpr uint32_t AviMainHeader_height = 36;
constexpr uint32_t AviStreamHeader_type = 0;
constexpr uint32_t AviStreamHeader_handler = 4;
constexpr uint32_t AviStreamHeader_scale = 20;
constexpr uint32_t AviStreamHeader_rate = 24;
constexpr uint32_t AviVideoFormat_compression = 16;
constexpr uint32_t VideoCodecHeader_flags = 2;
constexpr uint32_t VideoCodecHeader_second_word = 4;
constexpr uint32_t VideoCodecHeader_colour_count = 6;
constexpr uint32_t AviAudioFormat_format_tag = 0;
constexpr uint32_t AviAudioFormat_channels = 2;
constexpr uint32_t AviAudioFormat_bits_per_sample = 14;
constexpr uint32_t SavedTextState_mode = 0;  // BIOS video mode (AL of int 10h AH=0Fh)
constexpr uint32_t SavedTextState_char_height = 4;  // scan lines per character (CL of int 10h AX=1130h)
constexpr uint32_t SavedTextState_rows_minus_one = 8;  // text rows - 1 (DL of int 10h AX=1130h)
constexpr uint32_t RealModeCallRegs_ebx = 0x10;
constexpr uint32_t RealModeCallRegs_edx = 0x14;
constexpr uint32_t RealModeCallRegs_ecx = 0x18;
constexpr uint32_t RealModeCallRegs_eax = 0x1C;
constexpr uint32_t RealModeCallRegs_flags = 0x20;
constexpr uint32_t RealModeCallRegs_ds = 0x24;
constexpr uint32_t RealModeCallRegs_size = 50;
constexpr uint32_t Int386Regs_eax = 0;
constexpr uint32_t Int386Regs_ebx = 4;
constexpr uint32_t Int386Regs_ecx = 8;
constexpr uint32_t Int386Regs_edx = 12;
constexpr uint32_t Int386Regs_esi = 16;
constexpr uint32_t Int386Regs_edi = 20;
constexpr uint32_t Int386Regs_carry = 24;
constexpr uint32_t Int386Regs_size = 28;
constexpr uint32_t Int386SegRegs_es = 0;
constexpr uint32_t Int386SegRegs_ds = 6;
constexpr uint32_t Int386SegRegs_size = 12;
constexpr uint32_t MixerChannelSet_channel_count = 0;  // i32
constexpr uint32_t MixerChannelSet_rate = 4;  // i32 output rate in Hz
constexpr uint32_t MixerChannelSet_tick_countdown = 8;  // i32 1/65536 s until the refill callback
constexpr uint32_t MixerChannelSet_channels = 12;  // 16 MixerChannel
constexpr uint32_t MixerChannelSet_volume_table = 0x1CC;  // u32 its MixerVolumeTable, 0 = none yet
constexpr uint32_t MixerChannelSet_refill = 0x1D0;  // u32 refill callback, 0 = none
constexpr uint32_t MixerChannel_volume = 0;  // u8 0 to 64
constexpr uint32_t MixerChannel_segment = 1;  // u8 0 = first segment, 1 = loop segment
constexpr uint32_t MixerChannel_position = 4;  // u32 17.15 offset in the segment
constexpr uint32_t MixerChannel_step = 8;  // u32 17.15 advance per output byte
constexpr uint32_t MixerChannel_seg_start = 12;  // u32[2] first byte of each segment
constexpr uint32_t MixerChannel_seg_end = 20;  // u32[2] one past the last byte of each segment
constexpr uint32_t MixerChannel_size = 28;
constexpr uint32_t SoundName_size = 32;  // one registry entry
constexpr uint32_t MusicChannel_size = 8;
constexpr uint32_t DmaChannelRecord_state = 0;
constexpr uint32_t DmaChannelRecord_gus_latch = 4;  // u8 the UltraSound latch code of this channel
constexpr uint32_t DmaChannelRecord_mask_value = 8;
constexpr uint32_t DmaChannelRecord_unmask_value = 12;
constexpr uint32_t DmaChannelRecord_page_port = 16;
constexpr uint32_t DmaChannelRecord_address_port = 20;
constexpr uint32_t DmaChannelRecord_count_port = 24;
constexpr uint32_t DmaChannelRecord_mask_port = 28;
constexpr uint32_t DmaChannelRecord_mode_port = 32;
constexpr uint32_t DmaChannelRecord_flipflop_port = 36;
constexpr uint32_t DmaChannelRecord_playback_mode = 40;
constexpr uint32_t DmaChannelRecord_alt_mode = 44;
constexpr uint32_t DmaChannelRecord_current_mode = 48;
constexpr uint32_t DmaChannelRecord_page = 52;
constexpr uint32_t DmaChannelRecord_address = 56;
constexpr uint32_t DmaChannelRecord_done_length = 60;  // u32 units moved by finished parts
constexpr uint32_t DmaChannelRecord_part_length = 64;  // u32 units of the part in flight
constexpr uint32_t DmaChannelRecord_page2 = 68;  // u32 page of the second part
constexpr uint32_t DmaChannelRecord_address2 = 72;  // u32 address register value of the second part
constexpr uint32_t DmaChannelRecord_count2 = 76;  // u32 count register value of the second part
constexpr uint32_t DmaChannelRecord_gus_control = 80;  // u8 card control bits kept for the second part
constexpr uint32_t DmaChannelRecord_size = 84;
constexpr uint32_t TimerCallbackSlot_countdown = 0;  // i32 PIT clocks until due; due when negative
constexpr uint32_t TimerCallbackSlot_callback = 4;  // u32 guest code address
constexpr uint32_t TimerCallbackSlot_size = 8;
constexpr uint32_t SpeakerChannel_frequency = 0;  // i32 Hz of the note
constexpr uint32_t SpeakerChannel_position = 4;  // u32 next tone item
constexpr uint32_t SpeakerChannel_loop = 8;  // u32 item playback returns to
constexpr uint32_t SpeakerChannel_end = 12;  // u32 just past the last item
constexpr uint32_t SpeakerChannel_step = 16;  // i32 16.16 scale of the frequency
constexpr uint32_t SpeakerChannel_volume = 20;  // i32 0 to 64
constexpr uint32_t SpeakerChannel_duty = 24;  // i32 carried remainder of the duty cycle
constexpr uint32_t SpeakerChannel_size = 28;
constexpr uint32_t SpeakerSampleEntry_data = 0;  // u32 first tone item, 0 = not loaded
constexpr uint32_t SpeakerSampleEntry_loop = 4;
constexpr uint32_t SpeakerSampleEntry_end = 8;
constexpr uint32_t SpeakerSampleEntry_step = 12;
constexpr uint32_t SpeakerSampleEntry_size = 16;
constexpr uint32_t SpeakerSampleFileHeader_name = 8;  // 32 bytes
constexpr uint32_t SpeakerSampleFileHeader_step = 40;
constexpr uint32_t SpeakerSampleFileHeader_count = 44;
constexpr uint32_t SpeakerSampleFileHeader_loop = 48;
constexpr uint32_t SpeakerSampleFileHeader_size = 52;
constexpr uint32_t MixerSampleRecord_start = 0;  // u32 first sample byte
constexpr uint32_t MixerSampleRecord_loop_start = 4;  // u32 first byte of the loop segment
constexpr uint32_t MixerSampleRecord_end = 12;  // u32 one past the last sample byte
constexpr uint32_t MixerSampleRecord_loop_end = 16;  // u32 one past the loop segment
constexpr uint32_t MixerSampleRecord_size = 24;  // the sample bytes follow the record
constexpr uint32_t GusSampleFileHeader_name = 8;  // 32 bytes, the sample-name registry key
constexpr uint32_t GusSampleFileHeader_loop_offset = 40;  // i32 loop start from the first sample byte; = length: no loop
constexpr uint32_t GusSampleFileHeader_length = 44;  // i32 sample bytes
constexpr uint32_t GusSampleFileHeader_size = 48;
constexpr uint32_t GusPort_base = 0;
constexpr uint32_t GusPort_midi_data = 4;
constexpr uint32_t GusPort_midi_control = 8;
constexpr uint32_t GusPort_voice_select = 12;
constexpr uint32_t GusPort_register_select = 16;
constexpr uint32_t GusPort_data16 = 20;
constexpr uint32_t GusPort_data8 = 24;
constexpr uint32_t GusPort_irq_status = 28;
constexpr uint32_t GusPort_delay = 32;  // card-memory data, read by the settle delay
constexpr uint32_t GusPort_mix_control = 36;
constexpr uint32_t GusPort_timer_control = 40;
constexpr uint32_t GusPort_timer_data = 44;
constexpr uint32_t GusPort_latch_control = 48;
constexpr uint32_t GusPort_dram_data = 52;
constexpr uint32_t GusIrqEntry_latch = 0;  // u8
constexpr uint32_t GusIrqEntry_unmask = 1;  // u8
constexpr uint32_t GusIrqEntry_eoi = 2;  // u8
constexpr uint32_t GusIrqEntry_command_port = 3;  // u8
constexpr uint32_t GusIrqEntry_mask_port = 4;  // u8
constexpr uint32_t GusIrqEntry_size = 5;
constexpr uint32_t GusSampleEntry_dram_start = 0;  // i32, negative = not loaded
constexpr uint32_t GusSampleEntry_dram_loop = 4;  // u32
constexpr uint32_t GusSampleEntry_dram_end = 8;  // u32
constexpr uint32_t GusSampleEntry_flags = 12;  // u8 8 = loops
constexpr uint32_t GusSampleEntry_size = 16;
constexpr uint32_t GusChannel_volume = 0;  // i32 last 0 to 64 volume of the voice with this number
constexpr uint32_t GusChannel_period = 4;  // i32 last period of that voice
constexpr uint32_t GusChannel_pair_select = 8;  // u32 sounding voice of the channel with this number, 0 or 1
constexpr uint32_t GusChannel_size = 12;
constexpr uint32_t SbProbeCandidates_ports = 0;  // i32[5], a negative entry ends the list
constexpr uint32_t SbProbeCandidates_irqs = 20;  // i32[5]
constexpr uint32_t SbProbeCandidates_dmas = 40;  // i32[4]

}  // namespace play
