// The game's CD music and its film interludes.
//
// The music is a table of numbered entries, each a CD track and the ticks
// after which it is started again.  Volume changes are fades in steps of 8,
// one step per vertical retrace.  A film is shown by taking the game's own
// handlers off the machine, running the film player as a child program and
// putting everything back; the time the film took is not game time.  All
// slow work here holds the game clock on the tick save stack.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 kScreen = 0xA0000;
constexpr u32 kModeXPage = 0x4000;
constexpr u32 kBackBufferBytes = 320 * 200;
constexpr u32 kRowsAboveHud = 158 * 320;  // 50,560 bytes blanked after the opening film

constexpr u32 kFrameBytes = 192;  // the interlude's local frame
constexpr u32 kFilmPath = 0;      // 128 bytes
constexpr u32 kPlayerPath = 128;  // 64 bytes

constexpr u32 kNormalFadeColours = 176;
constexpr u32 kAllColours = 256;

u32 music_entry(u32 index) { return MusicTrackTable + 8 * index; }

// The volume a menu screen's music comes up to: v x setting / 10, the
// division truncating toward zero.  EAX is changed.
u32 scaled_volume(u32 v) {
    R.EAX = imul32(v, rd32(music_volume));
    push32(R.EDX);
    cdq();
    idiv32(10);
    R.EDX = pop32();
    return R.EAX;
}

}  // namespace

// Fades the CD volume from EAX to EDX in steps of 8, one per retrace.  Both
// ends lose their low three bits; the start volume is not set again.
// EDX comes back as the end of the fade when one ran.  Keeps EBX, ECX, ESI,
// EDI, EBP.
void mxls_400010() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    if (R.EAX != R.EDX) {
        R.EBX = R.EAX;
        R.ESI = R.EDX;
        call(0x400010, mxls_42d102);
        cmp32(R.EBX, R.ESI);
        R.ECX = cc_le() ? 8u : (u32)-8;
        R.EBX &= ~7u;
        R.ESI &= ~7u;
        while (R.EBX != R.ESI) {
            poll_tick();
            call(0x400010, mxls_410435);
            R.EBX += R.ECX;
            R.EAX = R.EBX;
            call(0x400010, mxls_42c425);
        }
        call(0x400010, mxls_42d13e);
        R.EDX = R.ESI;
    }
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Starts the current music entry again from the start of its track, at the
// volume the CD has.  Changes EAX only.
void mxls_400065() {
    call(0x400065, mxls_42d102);
    call(0x400065, mxls_42c408);
    R.EAX = rd32(music_entry(rd32(music_index)) + MusicTrackEntry_track);
    call(0x400065, mxls_42c2a4);
    R.EAX = rd32(music_entry(rd32(music_index)) + MusicTrackEntry_replay_ticks);
    wr32(music_countdown, R.EAX);
    call(0x400065, mxls_42d13e);
    RET();
}

// Changes to music entry EAX, coming up to volume EDX (0-255) scaled by the
// music volume setting.  An entry without a track only stops the CD; the
// entry already playing is left alone.  Keeps EBX, ECX, ESI, EDI, EBP.
void mxls_400096() {
    push32(R.EBX);
    push32(R.ECX);
    R.EBX = R.EAX;
    R.ECX = R.EDX;
    if (rd32(music_entry(R.EBX) + MusicTrackEntry_track) == 0) {
        call(0x400096, mxls_42d102);
        call(0x400096, mxls_42c408);
        wr32(music_index, R.EBX);
        call(0x400096, mxls_42d13e);
    } else if (R.EBX != rd32(music_index) || rd32(music_countdown) == 0) {
        call(0x400096, mxls_42d102);
        call(0x400096, mxls_42c459);
        R.EDX = 0;
        call(0x400096, mxls_400010);
        call(0x400096, mxls_42c408);
        R.EAX = rd32(music_entry(R.EBX) + MusicTrackEntry_track);
        call(0x400096, mxls_42c2a4);
        wr32(music_index, R.EBX);
        wr32(music_countdown, rd32(music_entry(R.EBX) + MusicTrackEntry_replay_ticks));
        R.EDX = scaled_volume(R.ECX);
        R.EAX = 0;
        call(0x400096, mxls_400010);
        call(0x400096, mxls_42d13e);
    }
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Copies the back buffer to the screen: to all four Mode X pages, or to the
// mode 13h screen.  Keeps EDX.
void mxls_400123() {
    push32(R.EDX);
    if (rd32(display_mode) != 0) {
        for (u32 page = 0; page < 4; page++) {
            R.EAX = BackBuffer;
            R.EDX = kScreen + page * kModeXPage;
            call(0x400123, mxls_43744a);
        }
    } else {
        R.EAX = BackBuffer;
        R.EDX = kScreen;
        call(0x400123, mxls_408053);
    }
    R.EDX = pop32();
    RET();
}

// The video interlude: EAX = the film's name, EDX nonzero = fade the
// palette in at the end.  The game's keyboard and timer handlers and its
// sound engine are off while the film player runs; the CD is faded out and
// paused (the next scene load resumes it).  The game tick count comes back
// as it was.  Keeps EBX, ECX, ESI, EDI, EBP.
void mxls_40017c() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    wr32(film_saved_clock, rd32(timer_ticks));
    R.ECX = R.EAX;
    R.EBX = R.EDX;
    wr32(fade_colour_count, kAllColours);
    R.ESP -= kFrameBytes;
    const u32 frame = R.ESP;
    R.EAX = 0;
    call(0x40017C, mxls_410718);

    guest_fill(BackBuffer, 0, kBackBufferBytes);
    call(0x40017C, mxls_400123);

    call(0x40017C, mxls_4064ee);
    call(0x40017C, mxls_40630c);
    call(0x40017C, mxls_42b093);

    call(0x40017C, mxls_42c459);
    R.EDX = 0;
    call(0x40017C, mxls_400010);
    call(0x40017C, mxls_42c3ad);

    // The film's path and the player's first argument, in the local frame.
    push32(R.ECX);
    push32(rd32(data_path));
    push32(film_path_format);
    push32(frame + kFilmPath);
    call(0x40017C, mxls_43a29d);
    R.ESP += 16;
    push32(rd32(data_path));
    push32(player_path_format);
    push32(frame + kPlayerPath);
    call(0x40017C, mxls_43a29d);
    R.ESP += 12;

    // spawnl(P_WAIT, player, player, first argument, a, b, [Mode X], film, NULL)
    u32 words = 0;
    auto arg = [&](u32 v) {
        push32(v);
        words++;
    };
    arg(0);
    arg(frame + kFilmPath);
    if (rd32(display_mode) != 0) arg(player_modex_switch);
    arg(player_option_b);
    arg(player_option_a);
    arg(frame + kPlayerPath);
    arg(player_program);
    arg(player_program);
    arg(0);
    call(0x40017C, mxls_spawnl);
    R.ESP += 4 * words;

    R.EAX = 0;
    call(0x40017C, mxls_410453);
    call(0x40017C, mxls_40628d);
    call(0x40017C, mxls_406485);
    R.EAX = 5000 + 1000 * rd32(sample_rate_index);
    call(0x40017C, mxls_42b7f1);

    // One frame of the round's screen, drawn as the menu would show it.
    wr32(round_intro_ticks, 1);
    wr32(top_overlay_slide, 40);
    wr32(menu_active, 1);
    wr32(action_taken, 1);
    call(0x40017C, mxls_4069c7);
    call(0x40017C, mxls_40686a);
    call(0x40017C, mxls_402857);
    call(0x40017C, mxls_402904);
    call(0x40017C, mxls_4052d1);
    if (rd32(opening_film_shown) != 0) guest_fill(BackBuffer, 0, kRowsAboveHud);
    call(0x40017C, mxls_400123);
    wr32(fade_colour_count, kAllColours);
    if (R.EBX != 0) {
        R.EAX = 255;
        call(0x40017C, mxls_410718);
    }
    wr32(fade_colour_count, kNormalFadeColours);
    wr32(round_intro_ticks, 0);
    wr32(menu_active, 0);
    wr32(action_taken, 0);
    wr32(timer_ticks, rd32(film_saved_clock));

    R.ESP += kFrameBytes;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Shows the next film of the cycle when one is pending and films are on:
// films 1 to 8 in play, 0 to 11 in the demo.  EAX = 0; keeps the rest.
void mxls_4003a0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EBP);
    if (rd32(film_pending) != 0 && rd32(films_on) != 0) {
        R.EBX = rd32(demo_mode) != 0 ? 12 : 9;
        R.EAX = rd32(film_index) + 1;
        cdq();
        idiv32(R.EBX);
        if (R.EDX == 0 && rd32(demo_mode) == 0) R.EDX = 1;
        wr32(film_index, R.EDX);
        R.EAX = rd32(film_table + 4 * R.EDX);
        R.EDX = 0;
        call(0x4003A0, mxls_40017c);
    }
    wr32(film_pending, 0);
    R.EAX = 0;
    R.EBP = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Shows the opening film (fading in at its end) and starts the film cycle
// at the world seed mod 10.  Changes EAX only.
void mxls_400356() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    if (rd32(display_mode) != 0) {
        wr32(display_ready, 1);
        call(0x400356, mxls_40691b);
    }
    wr32(opening_film_shown, 1);
    R.EAX = opening_film_name;
    R.EDX = 1;
    call(0x400356, mxls_40017c);
    R.EAX = rd32(RandomGenerator_seed);
    R.EDX = 0;
    div32(10);
    wr32(film_index, R.EDX);
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
