// FMV/PLAY.EXE: the film player's executable.  The translated player brings
// its code; what the executable must hold is its data: the tables its code
// object holds, and the texts, tables and first values of its data object,
// at the addresses the player reads them from.  The wording and the values
// are our own; where the player's code does not fix a value, the one chosen
// keeps the films playing on this system's emulated PC and says so below.
#include <cmath>
#include <cstring>

#include "player/addresses.h"
#include "app/launcher.h"
#include "runtime/rt.h"
#include "tools/demo-game/cd_parts.h"
#include "tools/film/avi_writer.h"

namespace demo {
namespace {

using namespace play;

// A text at its address; its room runs to the next entry of its table.  An
// entry without text only marks where the room of the one before ends.
struct Text {
    uint32_t at;
    const char* text;
};

void put_texts(Image& image, std::initializer_list<Text> texts) {
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        auto next = it + 1;
        if (!it->text) continue;
        if (next == texts.end()) fail("a text table must end with its boundary");
        if (next->at <= it->at) fail("the text table is not in address order");
        image.put_string(it->at, it->text, next->at - it->at);
    }
}

void put_f64(Image& image, uint32_t at, double value) {
    uint8_t b[8];
    memcpy(b, &value, 8);
    image.put_bytes(at, b, 8);
}
void put_f32(Image& image, uint32_t at, float value) {
    uint8_t b[4];
    memcpy(b, &value, 4);
    image.put_bytes(at, b, 4);
}

// The tables the code object holds: the frame decoder's dispatch by coding
// type, the rate codes' return points and the UltraSound transfer branches.
void place_code_tables(Image& image) {
    image.put32s(fast_type_table, {0x403AF2, 0x403B1A, 0x403B42, 0x403B6A});
    image.put32s(generic_type_table, {0x403BB2, 0x403BD7, 0x403BFC, 0x403C54});
    image.put32s(rate_code_table, {0x40E3BD, 0x40E3C3, 0x40E3C9, 0x40E3CF, 0x40E3D5});  // 8000 to 44000 Hz
    image.put32s(0x40C718, {0x40C7F8, 0x40C800, 0x40C808, 0x40C812});                 // DMA transfer codes 1 to 4
}

// The main routine's texts: usage, switch names, messages, the palette
// loader's texts and the names of the sound cards' variables.
void place_main_texts(Image& image) {
    const auto& s = kPlayerSwitches;
    put_texts(image, {
        {usage_opening_1, "\n"},
        {usage_opening_2, "MOXEL film player 1.0 (generated test data)\n"},
        {usage_opening_3, "Shows one of the game's films on a VGA card.\n"},
        {usage_opening_4, "Esc stops the film.\n"},
        {sound_blaster_variable, "BLASTER"},
        {ultrasound_variable, "ULTRASND"},
        {palette_file_mode, "rb"},
        {palette_open_message, "The palette file cannot be opened.\n"},
        {palette_stat_message, "The palette file cannot be read.\n"},
        {palette_size_message, "The palette file has a bad size.\n"},
        {switch_sound_blaster, s[0].c_str()},
        {switch_ultrasound, s[1].c_str()},
        {switch_no_sound, s[2].c_str()},
        {switch_no_skip, s[3].c_str()},
        {switch_quiet, s[4].c_str()},
        {switch_keep_mode, s[5].c_str()},
        {switch_crtc, s[6].c_str()},
        {switch_modex, s[7].c_str()},
        {switch_position, s[8].c_str()},
        {position_values_message, "%s needs two values: x and y\n"},
        {switch_palette, s[9].c_str()},
        {palette_value_message, "%s needs the name of a palette file\n"},
        {switch_gamma, s[10].c_str()},
        {gamma_value_message, "%s needs a value\n"},
        {gamma_range_message, "%s: gamma out of range\n"},
        {switch_preload, s[11].c_str()},
        {preload_value_message, "%s needs a count\n"},
        {preload_range_message, "%s: count must be 1 to 256\n"},
        {unknown_switch_message, "unknown switch %s\n"},
        {usage_line_1, "usage: PLAY [switches] film.avi\n"},
        {usage_line_2, "\n"},
        {usage_line_3, "  -sb -gus -nosound  sound card, or none\n"},
        {usage_line_4, "  -gamma g   brightness curve, 0.25 to 4 (%.2f)\n"},
        {usage_line_5, "  -preload n  records read before playing (%d)\n"},
        {usage_line_6, "\n"},
        {usage_line_7, "  -noskip    show every frame, even late ones\n"},
        {usage_line_8, "  -quiet     print no messages\n"},
        {usage_line_9, "  -keep      leave the video mode as it is\n"},
        {usage_line_10, "  -crtc      tweaked CRTC timing\n"},
        {usage_line_11, "  -modex     unchained 256-colour mode\n"},
        {usage_line_12, "  -pos x y   top left corner of the picture\n"},
        {usage_line_13, "\n"},
        {usage_line_14, "  -pal file  palette file\n"},
        {usage_line_15, "Switches start with - or /.\n"},
        {usage_line_16, "Exit code 0: played, 1: error, 2: stopped.\n"},
        {film_refused_message, "The film cannot be played.\n"},
        {no_palette_message, "The film needs a palette file.\n"},
        {colour_count_message, "The film has too many colours.\n"},
        {no_buffer_message, "No memory for the picture.\n"},
        {level_scale_1, nullptr},
    });
    // DAC levels: a palette byte 0..255 of the films becomes 0..63.
    put_f64(image, level_scale_1, 1.0 / 255.0);
    put_f64(image, level_scale_2, 63.0);
    put_f64(image, level_scale_3, 1.0);
    put_f64(image, gamma_lowest, 0.25);
    put_f64(image, gamma_highest, 4.0);
}

// The film layer: the AVI tags it compares, the debug screen's formats, the
// record literals, the frame time in hundredths of a second.
void place_film_layer(Image& image) {
    const char* tags[16] = {"RIFF", "AVI ", "LIST", "hdrl", "avih", "LIST", "strl", "strh",
                            "vids", "strf", film::kCodecTag, film::kCodecTag, "auds", "strf", "LIST", "movi"};
    for (uint32_t k = 0; k < 16; k++) image.put_string(avi_tag_literals + 5 * k, tags[k], 5);
    put_texts(image, {
        {stats_drift_format, "lag %d div %d"},
        {stats_sync_format, "sync %d"},
        {stats_time_format, "%d:%02d.%02d #%d"},
        {read_start_marker, "rd<"},
        {read_done_marker, "rd>"},
        {record_list_tag, "LIST"},
        {record_list_type, "rec "},
        {frame_time_constant, nullptr},
    });
    put_f64(image, frame_time_constant, 100.0);
    image.put_string(player_timer_stop_message, "timer stopped more often than started\n", 64);
}

// The sound library's texts and tags: sample and module chunks, the sound
// cards' variables and their formats, the card detection's messages.
void place_sound_texts(Image& image) {
    put_texts(image, {
        {sample_tag_a, "SMP8"},
        {sample_tag_b, "SMPD"},
        {sample_pool_label, "sample"},
        {0x420B40, nullptr},
    });
    image.put_string(timer_stop_message, "sound timer stopped more often than started\n", 64);
    put_texts(image, {
        {gus_variable, "ULTRASND"},
        {gus_format, "%x,%d,%d,%d,%d"},
        {gus_sample_tag_a, "SMP8"},
        {gus_sample_tag_b, "SMPD"},
        {0x420C59, nullptr},
    });
    put_texts(image, {{speaker_tag, "SPKR"}, {0x420CB9, nullptr}});
    put_texts(image, {
        {sound_file_mode, "rb"},
        {module_chunk_tag, "MODL"},
        {sample_chunk_tag_a, "SMP8"},
        {sample_chunk_tag_b, "SMPD"},
        {plain_sample_tag, "SMP8"},
        {speaker_chunk_tag, "SPKR"},
        {unknown_chunk_format, "unknown chunk %s\n"},
        {0x420D60, nullptr},
    });
    put_texts(image, {
        {blaster_variable, "BLASTER"},
        {blaster_format_a, "%x"},
        {blaster_format_i, "%d"},
        {blaster_format_d, "%d"},
        {blaster_format_t, "%d"},
        {detect_search_message, "Sound card: "},
        {detect_port_mark, "."},
        {detect_no_port_message, "none\n"},
        {detect_port_message, "port %x, "},
        {detect_version_query_message, "version "},
        {detect_no_version_message, "unknown\n"},
        {detect_version_message, "%d.%02d, "},
        {detect_irq_query_message, "interrupt "},
        {detect_bad_irq_message, "not set in the mixer\n"},
        {detect_irq_message, "%d, "},
        {detect_dma_query_message, "DMA "},
        {detect_bad_dma_message, "not set in the mixer\n"},
        {detect_dma_message, "%d, "},
        {detect_test_message, "test "},
        {detect_pair_mark, "."},
        {detect_found_message, " %d/%d\n"},
        {detect_none_message, " failed\n"},
        {0x420EC0, nullptr},
    });
    put_texts(image, {{module_signature, "MODL"}, {0x420F8D, nullptr}});
}

// The frame decoder's and the block routines' tables.
void place_decoder_tables(Image& image) {
    image.put32(wait_key_frame, 0);
    for (uint32_t b = 0; b < 256; b++) {
        uint32_t copy = (uint32_t)(-(int32_t)(b & 15) - 320 * (int32_t)(b >> 4));
        uint32_t motion = (uint32_t)(((int32_t)(b >> 4) - 8) * 320 + ((int32_t)(b & 15) - 8));
        image.put32(CopyOffsetTable + 4 * b, copy);
        image.put32(copy_offset_table + 4 * b, copy);
        image.put32(MotionOffsetTable + 4 * b, motion);
        image.put32(motion_offset_table + 4 * b, motion);
    }
}

// The playback engine, the timer and the video helpers.
void place_engine_values(Image& image) {
    put_f64(image, pit_clock_rate, 1193180.0);
    // The read-ahead ring may take 192 KB of conventional memory: with the
    // films' records of a few KB that is the whole 256-slot ring.
    image.put32(read_budget, 0x30000);
    image.put32(skip_enabled, 1);
    image.put8(mono_attribute, 0x07);
    // The tweaked CRTC set: the protection bit off, then the 320 x 200
    // timing with byte addressing as Mode X uses it.
    const uint16_t crtc[20] = {0x0E11, 0x5F00, 0x4F01, 0x5002, 0x8203, 0x5404, 0x8005, 0xBF06, 0x1F07, 0x0008,
                               0x4109, 0x9C10, 0x8E11, 0x8F12, 0x2813, 0x0014, 0x9615, 0xB916, 0xE317, 0xFF18};
    for (uint32_t i = 0; i < 20; i++) image.put16(TweakedCrtcTable + 2 * i, crtc[i]);
    // The ROM fonts by character height: 14 lines (11h), 8 (12h), 16 (14h).
    const uint8_t fonts[6] = {14, 0x11, 8, 0x12, 16, 0x14};
    image.put_bytes(FontLoadTable, fonts, sizeof fonts);
}

// The sound library's tables and first values.  The film sound runs on the
// Sound Blaster the emulated PC has (port 220h, IRQ 7, DMA 1, from the
// environment); the UltraSound and PC-speaker values are plausible defaults
// that no film reaches.
void place_sound_values(Image& image) {
    // 4-bit delta codes: 0, +1, +2, +4 ... +64, -128, -64 ... -1.
    const uint8_t deltas[16] = {0, 1, 2, 4, 8, 16, 32, 64, 0x80, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC, 0xFE, 0xFF};
    image.put_bytes(delta_table, deltas, sizeof deltas);
    // Mixer volume tables: level 0..64 scaled by 1/64, centred on 128.
    put_f32(image, volume_c1, 1.0f / 64.0f);
    put_f32(image, volume_c2, 128.0f);

    // The standard PC's DMA controllers: channels 0-3 on the first, 4-7 on
    // the second; mode bytes single transfer, read (playback) or write.
    const uint16_t page_ports[8] = {0x87, 0x83, 0x81, 0x82, 0x8F, 0x8B, 0x89, 0x8A};
    const uint8_t gus_latch[8] = {0, 1, 0, 2, 0, 3, 4, 5};
    for (uint32_t c = 0; c < 8; c++) {
        const uint32_t rec = DmaChannelTable + DmaChannelRecord_size * c;
        const uint32_t n = c & 3;
        const bool high = c >= 4;
        image.put8(rec + DmaChannelRecord_gus_latch, gus_latch[c]);
        image.put32(rec + DmaChannelRecord_mask_value, 4 | n);
        image.put32(rec + DmaChannelRecord_unmask_value, n);
        image.put32(rec + DmaChannelRecord_page_port, page_ports[c]);
        image.put32(rec + DmaChannelRecord_address_port, high ? 0xC0 + 4 * n : 2 * n);
        image.put32(rec + DmaChannelRecord_count_port, high ? 0xC2 + 4 * n : 2 * n + 1);
        image.put32(rec + DmaChannelRecord_mask_port, high ? 0xD4 : 0x0A);
        image.put32(rec + DmaChannelRecord_mode_port, high ? 0xD6 : 0x0B);
        image.put32(rec + DmaChannelRecord_flipflop_port, high ? 0xD8 : 0x0C);
        image.put32(rec + DmaChannelRecord_playback_mode, 0x48 | n);
        image.put32(rec + DmaChannelRecord_alt_mode, 0x44 | n);
    }

    // UltraSound: upload pieces, interrupt lines, rates and volumes.
    image.put32(gus_upload_block, 8192);
    const uint8_t irq_latch[16] = {0, 0, 1, 3, 0, 2, 0, 4, 0, 0, 0, 5, 6, 0, 0, 7};
    for (uint32_t n = 0; n < 16; n++) {
        const uint32_t e = GusIrqTable + GusIrqEntry_size * n;
        image.put8(e + GusIrqEntry_latch, irq_latch[n]);
        image.put8(e + GusIrqEntry_unmask, (uint8_t)~(1u << (n & 7)));
        image.put8(e + GusIrqEntry_eoi, (uint8_t)(0x60 + (n & 7)));
        image.put8(e + GusIrqEntry_command_port, n < 8 ? 0x20 : 0xA0);
        image.put8(e + GusIrqEntry_mask_port, n < 8 ? 0x21 : 0xA1);
    }
    // The card's output rate and its volume-update period (microseconds)
    // for 14 to 32 active voices; the entries below 14 voices lie in the
    // interrupt table and are never used.
    for (uint32_t v = 14; v <= 32; v++) {
        image.put32(GusVoiceRateTable + 4 * v, 617400 / v);
        image.put32(GusRampPeriodTable + 4 * v, (uint32_t)std::lround(1e6 * v / 617400.0));
    }
    // Volumes 0 to 511 on the card's 12-bit logarithmic scale: 256 steps
    // double the amplitude, 511 is full.
    for (uint32_t i = 0; i < 512; i++) {
        double v = i == 0 ? 0.0 : 4095.0 + 256.0 * std::log2(i / 511.0);
        image.put32(GusVolumeTable + 4 * i, (uint32_t)std::max(0.0, std::floor(v)));
    }
    image.put32(gus_stream_limit, 8192);

    // SoundDeviceConfig.
    image.put32(speaker_table_fresh, 1);
    image.put32(speaker_silent_item, 0x80000000u);  // a silent tone item
    image.put32(sb_mixer_channels, 4);
    image.put32(sb_port, 0x220);
    image.put32(sb_dma, 1);
    image.put32(sb_irq, 7);
    image.put32(sb_type, 3);
    image.put32(sb_rate_code, 3);  // 22000 Hz
    image.put32(sb_rate, 22000);
    image.put32(gus_channels, 14);
    image.put32(gus_pan_spread, 3);
    image.put32(gus_port, 0x240);
    image.put32(gus_play_dma, 5);
    image.put32(gus_record_dma, 6);
    image.put32(gus_irq1, 5);
    image.put32(gus_irq2, 11);
    image.put32(gus_rate, 44100);
    image.put32(gus_blocks_per_second, 20);
    image.put32(gus_rate_code, 2);  // 16000 Hz
    image.put32(gus_mixer_channels, 8);
    image.put32(speaker_channels, 3);
    image.put32(music_table_fresh, 1);
    image.put16(sb_blocks_per_second, 3);
    // The output buffer is first sized from the block (4 x 8000 bytes);
    // blocks are at most 16000 bytes; no half is being played yet.
    image.put32(sb_max_block, 16000);
    image.put32(sb_block, 8000);
    image.put32(sb_half, 0xFFFFFFFFu);
    // Interrupt vectors of the standard PC: IRQ 0-7 at 08h, 8-15 at 70h.
    for (uint32_t line = 0; line < 16; line++) image.put32(irq_vector_table + 4 * line, line < 8 ? 8 + line : 0x68 + line);
    // The card detection's candidates, each list ended by -1.
    image.put32s(SbProbeCandidates + SbProbeCandidates_ports, {0x220, 0x240, 0x260, 0x280, 0xFFFFFFFFu});
    image.put32s(SbProbeCandidates + SbProbeCandidates_irqs, {7, 5, 2, 10, 0xFFFFFFFFu});
    image.put32s(SbProbeCandidates + SbProbeCandidates_dmas, {1, 3, 0, 0xFFFFFFFFu});
    image.put32(music_pointer, music_work_area);
}

}  // namespace

Bytes player_executable() {
    Image image(kPlayerBase, kPlayerEnd - kPlayerBase);
    place_code_tables(image);
    place_main_texts(image);
    place_film_layer(image);
    place_sound_texts(image);
    place_decoder_tables(image);
    place_engine_values(image);
    place_sound_values(image);
    return le_executable(image, kPlayerSplit, play_module.entry, play_module.initial_esp);
}

}  // namespace demo
