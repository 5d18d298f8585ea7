// The film player's main routine: its switches, the film's open and checks,
// the video mode (mode 13h, optionally the tweaked CRTC set and Mode X), the
// palette file and the gamma level table, the pages, the frame buffers and
// the decoder's callbacks, the memory locks, the keyboard and critical-error
// handlers, playback until the end or Esc, and the way back to text mode.
// Exit code 0 after a film played to its end, 2 after Esc, 1 for a bad
// command line or a film that cannot be played.
#include "player/play.h"

using namespace play;

namespace {

constexpr u32 kFrameBufferBytes = 64000;
constexpr u32 kCodeStart = 0x400010;
constexpr u32 kCodeBytes = 72800;
constexpr u32 kDataLockBytes = 50392;
constexpr u32 kAudioStart = 0x4000C0;
constexpr u32 kAudioStop = 0x4000B0;
constexpr u32 kFrameCallback = 0x400320;
constexpr u32 kPaletteCallback = 0x4002C0;
constexpr u32 kAbortCheck = 0x400260;
constexpr u32 kVideoMemory = 0xA0000;
constexpr u32 kSecondPage = 0xA8000;
constexpr u32 kSecondPageStart = 0x8000;
constexpr u32 kDefaultPreload = 256;

// Locals of main, below EBP.
constexpr u32 LOCAL_GAMMA = 4;  // f32
constexpr u32 LOCAL_X = 8;
constexpr u32 LOCAL_Y = 12;
constexpr u32 LOCAL_KEEP_MODE = 16;
constexpr u32 LOCAL_CRTC = 20;
constexpr u32 LOCAL_PRELOAD = 24;
constexpr u32 LOCAL_FILE = 28;
constexpr u32 LOCAL_CURRENT = 32;
constexpr u32 LOCAL_PREVIOUS = 36;
constexpr u32 LOCAL_SCRATCH = 40;
constexpr u32 LOCALS = 40;

constexpr u32 kUsageLines[16] = {usage_line_1,  usage_line_2,  usage_line_3,  usage_line_4,
                                 usage_line_5,  usage_line_6,  usage_line_7,  usage_line_8,
                                 usage_line_9,  usage_line_10, usage_line_11, usage_line_12,
                                 usage_line_13, usage_line_14, usage_line_15, usage_line_16};

enum Outcome { kGoOn, kUsage, kFail };

void print(u32 format) {
    push32(format);
    call(0x400690, play_411c71);  // printf
    R.ESP += 4;
}

// A message about a switch: its format with the switch argument, unless quiet.
Outcome switch_message(u32 format, u32 argument) {
    if (rd32(quiet_flag) == 0) {
        push32(argument);
        push32(format);
        call(0x400690, play_411c71);  // printf
        R.ESP += 8;
    }
    return kFail;
}

// A message about the film, unless quiet.
void film_message(u32 format) {
    call(0x400690, play_407af0);
    if (rd32(quiet_flag) == 0) print(format);
}

void usage() {
    call(0x400690, play_400020);
    for (u32 format : kUsageLines) {
        if (format == usage_line_4) {
            const double gamma = rdf32(R.EBP - LOCAL_GAMMA);
            R.ESP -= 8;
            wrf64(R.ESP, gamma);
            push32(format);
            call(0x400690, play_411c71);
            R.ESP += 12;
        } else if (format == usage_line_5) {
            push32(local32(LOCAL_PRELOAD));
            push32(format);
            call(0x400690, play_411c71);
            R.ESP += 8;
        } else {
            print(format);
        }
    }
}

bool is_switch(u32 name) {
    R.EAX = R.ESI + 1;
    R.EDX = name;
    call(0x400690, play_strcmp);
    return R.EAX == 0;
}

// Whether the double on top of the x87 stack lies below the one at `bound`
// (a NaN does); the stack is left as it was.
bool below(u32 bound) {
    rt_fcom(st(0), rdf64(bound));
    return (R.FSW & 0x0100) != 0;  // C0
}
bool above(u32 bound) {
    rt_fcom(st(0), rdf64(bound));
    return (R.FSW & 0x4500) == 0;  // neither below, equal nor unordered
}

// One switch at ESI (its argument), EDI arguments left counting it, the
// argument vector at EBX.  Consumes its values.
Outcome one_switch() {
    const u32 left = R.EDI - 1;
    const u32 argument = R.ESI;
    auto value = [&](u32 k) { return rd32(R.EBX + 4 * k); };
    u32 consumed = 0;
    if (is_switch(switch_sound_blaster)) {
        wr32(sound_option, 512);
    } else if (is_switch(switch_ultrasound)) {
        wr32(sound_option, 256);
    } else if (is_switch(switch_no_sound)) {
        wr32(sound_option, 0xFFFFFFFFu);
    } else if (is_switch(switch_no_skip)) {
        R.EAX = 0;
        call(0x400690, play_407bf0);
    } else if (is_switch(switch_quiet)) {
        wr32(quiet_flag, 1);
    } else if (is_switch(switch_keep_mode)) {
        set_local32(LOCAL_KEEP_MODE, 1);
    } else if (is_switch(switch_crtc)) {
        set_local32(LOCAL_CRTC, 1);
    } else if (is_switch(switch_modex)) {
        wr32(modex_flag, 1);
    } else if (is_switch(switch_position)) {
        if (left < 2) return switch_message(position_values_message, argument);
        R.EAX = value(1);
        call(0x400690, play_atoi);
        set_local32(LOCAL_X, R.EAX);
        R.EAX = value(2);
        call(0x400690, play_atoi);
        set_local32(LOCAL_Y, R.EAX);
        consumed = 2;
    } else if (is_switch(switch_palette)) {
        if (left < 1) return switch_message(palette_value_message, argument);
        R.EAX = value(1);
        call(0x400690, play_4004c0);
        consumed = 1;
    } else if (is_switch(switch_gamma)) {
        if (left < 1) return switch_message(gamma_value_message, argument);
        R.EAX = value(1);
        call(0x400690, play_atof);
        wrf32(R.EBP - LOCAL_GAMMA, (float)st(0));
        const bool bad = below(gamma_lowest) || above(gamma_highest);
        fpop();
        if (bad) return switch_message(gamma_range_message, argument);
        consumed = 1;
    } else if (is_switch(switch_preload)) {
        if (left < 1) return switch_message(preload_value_message, argument);
        R.EAX = value(1);
        call(0x400690, play_atoi);
        if (R.EAX - 1 >= 256) return switch_message(preload_range_message, argument);
        set_local32(LOCAL_PRELOAD, R.EAX);
        consumed = 1;
    } else {
        return switch_message(unknown_switch_message, argument);
    }
    R.EBX += 4 * (consumed + 1);
    R.EDI -= consumed + 1;
    return kGoOn;
}

// The command line: EDI = argc, EBX = argv.  The file name's address into
// LOCAL_FILE.
Outcome command_line() {
    R.EDI -= 1;  // arguments after the program's path
    R.EBX += 4;
    if (R.EDI == 0) return kUsage;
    for (;;) {
        poll_tick();
        R.ESI = rd32(R.EBX);
        if ((rd8(R.ESI) | 2) == 0x2F) {
            Outcome o = one_switch();
            if (o != kGoOn) return o;
            if (R.EDI == 0) return kUsage;
            continue;
        }
        if (R.EDI != 1) return kUsage;
        set_local32(LOCAL_FILE, R.ESI);
        return kGoOn;
    }
}

// DacLevelTable[i] = trunc(pow(i x K1, gamma) x K2 x K3), low byte.
void level_table() {
    for (R.ESI = 0; R.ESI < 256; R.ESI++) {
        poll_tick();
        fpush((double)(i32)R.ESI);
        st(0) = st(0) * rdf64(level_scale_1);
        R.ESP -= 16;
        wrf64(R.ESP, fpop());                               // x
        wrf64(R.ESP + 8, (double)rdf32(R.EBP - LOCAL_GAMMA));  // y
        call(0x400690, play_4125de);  // pow, removes its arguments
        st(0) = st(0) * rdf64(level_scale_2);
        st(0) = st(0) * rdf64(level_scale_3);
        call(0x400690, play_4125ee);  // __CHP
        rt_fist(R.EBP - LOCAL_SCRATCH, 4, fpop());
        wr8(DacLevelTable + R.ESI, rd8(R.EBP - LOCAL_SCRATCH));
    }
}

void set_pages() {
    const i32 x = (i32)local32(LOCAL_X), y = (i32)local32(LOCAL_Y);
    if (rd32(modex_flag) != 0) {
        const u32 offset = (u32)(y * 80 + x / 4);
        wr32(VideoInfo + VideoInfo_draw_start, 0);
        wr32(VideoInfo + VideoInfo_shown_start, kSecondPageStart);
        wr32(VideoInfo + VideoInfo_draw_address, kVideoMemory + offset);
        wr32(VideoInfo + VideoInfo_spare_address, kSecondPage + offset);
    } else {
        const u32 address = kVideoMemory + (u32)(y * 320 + x);
        wr32(VideoInfo + VideoInfo_draw_start, 0);
        wr32(VideoInfo + VideoInfo_shown_start, 0);
        wr32(VideoInfo + VideoInfo_draw_address, address);
        wr32(VideoInfo + VideoInfo_spare_address, address);
    }
}

void lock(u32 start, u32 bytes) {
    R.EAX = start;
    R.EDX = bytes;
    call(0x400690, play_408953);
    if (R.EAX == 0) {
        R.EAX = 0;
        R.EDX = 63;
        R.EBX = 0;
        R.ECX = 0;
        call(0x400690, play_408595);  // DAC entry 0 red: a lock failed
    }
}

// A film refused after its open: the film is closed, its sound stopped, and
// the video mode put back when it was changed.
void close_refused(bool mode_changed) {
    if (mode_changed && local32(LOCAL_KEEP_MODE) == 0) call(0x400690, play_40850e);
    call(0x400690, play_407270);
}

}  // namespace

// The main routine: EAX = argc, EDX = argv.  EAX = the exit code.  Keeps EBX,
// ECX, ESI, EDI and EBP.
void play_400690() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    enter(LOCALS);
    wrf32(R.EBP - LOCAL_GAMMA, 1.0f);
    set_local32(LOCAL_X, 0xFFFFFFFFu);
    set_local32(LOCAL_Y, 0xFFFFFFFFu);
    set_local32(LOCAL_KEEP_MODE, 0);
    set_local32(LOCAL_CRTC, 0);
    set_local32(LOCAL_PRELOAD, kDefaultPreload);
    R.EDI = R.EAX;
    R.EBX = R.EDX;
    u32 codec_flags;
    switch (command_line()) {
    case kGoOn: break;
    case kUsage: usage(); [[fallthrough]];
    case kFail: R.EAX = 1; goto out;
    }

    R.EAX = kAudioStart;
    R.EDX = kAudioStop;
    call(0x400690, play_406cf0);
    call(0x400690, play_407ac0);
    R.EAX = local32(LOCAL_FILE);
    call(0x400690, play_406d80);
    if (R.EAX == 0) {
        film_message(film_refused_message);
        R.EAX = 1;
        goto out;
    }
    R.EAX = VideoInfo;
    call(0x400690, play_407a80);
    if ((i32)local32(LOCAL_X) < 0 || (i32)local32(LOCAL_Y) < 0) {
        set_local32(LOCAL_X, (u32)((320 - (i32)rd32(VideoInfo + VideoInfo_width)) / 2));
        set_local32(LOCAL_Y, (u32)((200 - (i32)rd32(VideoInfo + VideoInfo_height)) / 2));
    }
    codec_flags = rd32(VideoInfo + VideoInfo_codec_flags);
    if (!(codec_flags & 0x18) && rd32(VideoInfo + VideoInfo_palette_count) == 0) {
        film_message(no_palette_message);
        close_refused(false);
        R.EAX = 1;
        goto out;
    }
    if (rd32(VideoInfo + VideoInfo_colour_count) > 255 ||
        ((codec_flags & 0x10) && rd32(VideoInfo + VideoInfo_colour_count) > 127)) {
        film_message(colour_count_message);
        close_refused(false);
        R.EAX = 1;
        goto out;
    }

    if (local32(LOCAL_KEEP_MODE) == 0) {
        call(0x400690, play_4084ac);
        R.EAX = 0x13;
        call(0x400690, play_408694);
        if (local32(LOCAL_CRTC) != 0) call(0x400690, play_407d70);
        if (rd32(modex_flag) != 0) call(0x400690, play_400440);
    }
    R.EAX = 1;
    R.EDX = VideoInfo + VideoInfo_palette;
    R.EBX = rd32(VideoInfo + VideoInfo_palette_count);
    call(0x400690, play_4085af);
    level_table();
    set_pages();

    R.EAX = kFrameBufferBytes;
    call(0x400690, play_malloc);
    set_local32(LOCAL_CURRENT, R.EAX);
    if (codec_flags & 4) {
        R.EAX = kFrameBufferBytes;
        call(0x400690, play_malloc);
    }
    set_local32(LOCAL_PREVIOUS, R.EAX);
    if (local32(LOCAL_CURRENT) == 0 || local32(LOCAL_PREVIOUS) == 0) {
        film_message(no_buffer_message);
        close_refused(true);
        R.EAX = 1;
        goto out;
    }
    R.EAX = local32(LOCAL_CURRENT);
    R.EDX = local32(LOCAL_PREVIOUS);
    R.EBX = main_pitch;
    call(0x400690, play_407a20);
    R.EAX = kFrameCallback;
    R.EDX = kPaletteCallback;
    call(0x400690, play_407a30);
    lock(local32(LOCAL_CURRENT), kFrameBufferBytes);
    lock(local32(LOCAL_PREVIOUS), kFrameBufferBytes);
    lock(kCodeStart, kCodeBytes);
    lock(bss_start, kDataLockBytes);

    call(0x400690, play_407ee4);
    call(0x400690, play_407d98);
    R.EAX = local32(LOCAL_PRELOAD);
    call(0x400690, play_407be0);
    R.EAX = kAbortCheck;
    call(0x400690, play_407c00);
    call(0x400690, play_407f2a);
    call(0x400690, play_407e08);
    if (local32(LOCAL_KEEP_MODE) == 0) call(0x400690, play_40850e);
    call(0x400690, play_407270);
    call(0x400690, play_407af0);
    R.EAX = rd32(aborted_flag) != 0 ? 2 : 0;
out:
    leave();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
