// Fixture of the film player's engine tests: a running player program over
// the emulated DOS, DPMI host and BIOS with the player's run-time library,
// the player's address table with test stand-ins for the callbacks of its
// main routine, what only PLAY.EXE holds placed in guest memory, and the
// project's AVI writer (tools/film) for the films.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "pc/pit/pit.h"
#include "play_funcs.h"
#include "player/addresses.h"
#include "runtime/clib/clib.h"
#include "tests/player/25-frame-decoder/frame_codec_fixture.h"
#include "tests/runtime/clib/clib_fixture.h"
#include "tools/film/avi_writer.h"

extern const FuncEntry play_funcs[];
extern const uint32_t play_funcs_count;

namespace film_test {

using film::Bytes;
using film::Film;
using film::fill_frame;
using film::get32;
using film::kCodecTag;
using film::list;
using film::put16;
using film::put32;
using film::put_chunk;
using film::put_tag;
using film::set32;

constexpr char kStopMessage[] = "timer stopped without a start\n";
constexpr double kFrameTimeUnits = 100.0;  // hundredths of a second

// Callbacks of the main routine, as the engine is given them.
constexpr u32 kAudioStart = 0x4000C0;
constexpr u32 kAudioStop = 0x4000B0;
constexpr u32 kAbortCheck = 0x400260;
constexpr u32 kPaletteCallback = 0x4002C0;
constexpr u32 kFrameCallback = 0x400320;

constexpr u32 kPictureA = 0x500000;
constexpr u32 kPictureB = 0x510000;
constexpr u32 kMainPitch = 0x421360;
constexpr u32 kPath = 0x520000;

// A film of n frames of 32 x 16 pixels: frame k filled with colour k + 1.
inline Film numbered_film(u32 n) {
    Film f;
    for (u32 k = 0; k < n; k++) f.frames.push_back(fill_frame((int)f.width, (int)f.height, (u8)(k + 1)));
    return f;
}

// The same with audio: record k's chunk holds `bytes` bytes of value k.
inline Film numbered_film_with_audio(u32 n, u32 bytes) {
    Film f = numbered_film(n);
    for (u32 k = 0; k < n; k++) f.audio.push_back(Bytes(bytes, (u8)k));
    return f;
}

}  // namespace film_test

class FilmTest : public ClibTest {
protected:
    struct Call {
        u32 address, eax, edx, ebx, ecx;
        u64 time;
        u8 pixel;  // the byte at EAX when the call came
    };
    static inline std::vector<Call> calls;
    static inline u32 audio_start_result = 1;
    static inline u32 abort_after = 0;  // the abort callback says stop on its n-th call, 0 never
    static inline void (*on_abort_check)() = nullptr;

    void SetUp() override {
        ClibTest::SetUp();
        open(clib_player);
        rt_load_seg(0, SEL_DATA);  // ES = DS, as the start-up leaves them for main
        calls.clear();
        audio_start_result = 1;
        abort_after = 0;
        on_abort_check = nullptr;
        use_player_table({});
        place_player_data();
        pit_init();
        // The clock moves on by a microsecond whenever it is read, as a host
        // clock does, so that busy waits on the adapter's status end.
        g_host_hooks.time = [] { return VirtualClock::now += 1; };
    }

    // The player's address table with the callbacks of its main routine as
    // recording stand-ins, and `more` on top.
    void use_player_table(std::vector<FuncEntry> more) {
        std::vector<FuncEntry> t(play_funcs, play_funcs + play_funcs_count);
        std::vector<FuncEntry> standins = {
            {film_test::kAudioStop, [] { record(film_test::kAudioStop); RET(); }},
            {film_test::kAudioStart, [] { record(film_test::kAudioStart); R.EAX = audio_start_result; RET(); }},
            {film_test::kAbortCheck, [] {
                 record(film_test::kAbortCheck);
                 if (on_abort_check) on_abort_check();
                 R.EAX = abort_after != 0 && count(film_test::kAbortCheck) >= abort_after ? 1 : 0;
                 RET();
             }},
            {film_test::kPaletteCallback, [] { record(film_test::kPaletteCallback); RET(); }},
            {film_test::kFrameCallback, [] { record(film_test::kFrameCallback); RET(); }},
        };
        standins.insert(standins.end(), more.begin(), more.end());
        for (const FuncEntry& s : standins) {
            auto it = std::find_if(t.begin(), t.end(), [&](const FuncEntry& e) { return e.address == s.address; });
            if (it != t.end()) it->function = s.function;
            else t.push_back(s);
        }
        std::sort(t.begin(), t.end(), [](const FuncEntry& a, const FuncEntry& b) { return a.address < b.address; });
        table_ = t;
        module_.table = table_.data();
        module_.count = (u32)table_.size();
    }

    // Distinct values in every general register.
    static void set_all_registers() {
        R.EAX = 0xA0A0A0A0;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.EDX = 0xD0D0D0D0;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
    }

    static void record(u32 address) {
        calls.push_back({address, R.EAX, R.EDX, R.EBX, R.ECX, VirtualClock::now, rd8(R.EAX)});
    }
    static u32 count(u32 address) {
        return (u32)std::count_if(calls.begin(), calls.end(), [&](const Call& c) { return c.address == address; });
    }
    static std::vector<Call> calls_to(u32 address) {
        std::vector<Call> v;
        for (const Call& c : calls)
            if (c.address == address) v.push_back(c);
        return v;
    }

    void place_player_data() {
        const char* tags[16] = {"RIFF", "AVI ", "LIST", "hdrl", "avih", "LIST", "strl", "strh",
                                "vids", "strf", film_test::kCodecTag, film_test::kCodecTag,
                                "auds", "strf", "LIST", "movi"};
        for (u32 k = 0; k < 16; k++) put_string(play::avi_tag_literals + 5 * k, tags[k]);
        put_string(play::stats_drift_format, "d%d v%d");
        put_string(play::stats_sync_format, "s%d");
        put_string(play::stats_time_format, "%d:%02d.%02d #%d");
        put_string(play::read_start_marker, "rd<");
        put_string(play::read_done_marker, "rd>");
        put_string(play::record_list_tag, "LIST");
        put_string(play::record_list_type, "rec ");
        wrf64(play::frame_time_constant, film_test::kFrameTimeUnits);
        wr32(play::read_budget, 0x10000);
        wr32(play::skip_enabled, 1);
        wr8(play::mono_attribute, 0x07);
        codec_test::place_tables();
        place_main_data();
    }

    // What the main routine, its video output, audio glue and palette loader
    // read of PLAY.EXE: switch names, messages, usage formats, constants.
    void place_main_data() {
        using namespace play;
        const std::pair<u32, const char*> texts[] = {
            {usage_opening_1, "\n"}, {usage_opening_2, "PLAY\n"}, {usage_opening_3, "film player\n"},
            {usage_opening_4, "usage:\n"}, {sound_blaster_variable, "BLASTER"}, {ultrasound_variable, "ULTRASND"},
            {palette_file_mode, "rb"}, {palette_open_message, "palette cannot be opened\n"},
            {palette_stat_message, "palette cannot be sized\n"}, {palette_size_message, "palette size\n"},
            {switch_sound_blaster, "sb"}, {switch_ultrasound, "gus"}, {switch_no_sound, "nosnd"},
            {switch_no_skip, "noskip"}, {switch_quiet, "quiet"}, {switch_keep_mode, "keep"},
            {switch_crtc, "crtc"}, {switch_modex, "modex"}, {switch_position, "pos"},
            {position_values_message, "%s needs x and y\n"}, {switch_palette, "pal"},
            {palette_value_message, "%s needs a file\n"}, {switch_gamma, "gamma"},
            {gamma_value_message, "%s needs a value\n"}, {gamma_range_message, "%s out of range\n"},
            {switch_preload, "preload"}, {preload_value_message, "%s needs a count\n"},
            {preload_range_message, "%s not 1..256\n"}, {unknown_switch_message, "unknown %s\n"},
            {film_refused_message, "film cannot be played\n"}, {no_palette_message, "no palette\n"},
            {colour_count_message, "too many colours\n"}, {no_buffer_message, "no frame buffer\n"},
        };
        for (auto [at, text] : texts) put_string(at, text);
        const u32 usage[16] = {usage_line_1,  usage_line_2,  usage_line_3,  usage_line_4,
                               usage_line_5,  usage_line_6,  usage_line_7,  usage_line_8,
                               usage_line_9,  usage_line_10, usage_line_11, usage_line_12,
                               usage_line_13, usage_line_14, usage_line_15, usage_line_16};
        for (u32 i = 0; i < 16; i++) {
            u32 room = i + 1 < 16 ? usage[i + 1] - usage[i] : 32;
            std::string t = i == 3 ? "gamma %.2f\n" : i == 4 ? "preload %d\n" : room <= 2 ? "\n" : "u" + std::to_string(i + 1) + "\n";
            put_string(usage[i], t);
        }
        wrf64(level_scale_1, 1.0 / 255.0);
        wrf64(level_scale_2, 63.0);
        wrf64(level_scale_3, 1.0);
        wrf64(gamma_lowest, 0.25);
        wrf64(gamma_highest, 4.0);
    }

    // Writes the film to C:\FILM.AVI and its path into guest memory.
    u32 film_file(const film_test::Film& f, u32* movie_start = nullptr) {
        film_bytes_ = f.bytes(movie_start);
        write_file("C:\\FILM.AVI", film_bytes_);
        put_string(film_test::kPath, "C:\\FILM.AVI");
        return film_test::kPath;
    }
    void film_file(const film_test::Bytes& bytes) {
        film_bytes_ = bytes;
        write_file("C:\\FILM.AVI", film_bytes_);
        put_string(film_test::kPath, "C:\\FILM.AVI");
    }

    // The open as main runs it: engine init, callbacks, then the open.
    u32 open_film(const film_test::Film& f, bool callbacks = true) {
        film_file(f);
        return open_path(callbacks);
    }
    // A run opens one film; the DPMI host starts afresh for each open here,
    // since its block table holds about two full rings.
    u32 open_path(bool callbacks = true) {
        dpmi_init();
        call_guest(play_407ac0);
        R.EAX = callbacks ? film_test::kAudioStart : 0;
        R.EDX = callbacks ? film_test::kAudioStop : 0;
        call_guest(play_406cf0);
        R.EAX = film_test::kPath;
        call_guest(play_406d80);
        return R.EAX;
    }
    u32 closes() const { return (u32)tap_.of(0x21, 0x3E).size(); }

    // The picture buffers and callbacks as main installs them.
    void install_pictures() {
        R.EAX = film_test::kPictureA;
        R.EDX = film_test::kPictureB;
        R.EBX = film_test::kMainPitch;
        call_guest(play_407a20);
        R.EAX = film_test::kFrameCallback;
        R.EDX = film_test::kPaletteCallback;
        call_guest(play_407a30);
    }

    film_test::Bytes film_bytes_;
};
