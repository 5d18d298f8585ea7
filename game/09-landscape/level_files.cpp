// A round's landscape from a level stored as files: the level's background
// pictures, its 960 x 400 picture and a parameter text of six numbers
// (gravity, slide, wind, background set, graphics set, music), then the map
// is prepared, the scene graphics loaded and the units and bombs placed.
// The outcome is the landscape regeneration flag: 0 = the level is played,
// otherwise the round set-up generates a landscape instead.
#include "game/mxls.h"

using namespace mxls;
using namespace landscape;

namespace {

constexpr u32 kSelf = 0x419753;

// The level picture is loaded whole into the change log store: a larger
// file would run over what follows it.
constexpr u32 kChangeLogSize = 65536;
constexpr u32 kOwnPictures = 0x8888;  // the level brought its own backgrounds

// The parameter text lies at the start of the scene picture's memory.
constexpr u32 kParameterText = SceneSheet;
constexpr u32 kParameterBytes = 128;

// Replaces the last three characters of the level's file name with the text
// of a format of the executable.
void name_with_extension(u32 format) {
    u32 length = 0;
    while (rd8(stored_landscape_name + length) != 0 && length < 4096) {
        poll_tick();
        length++;
    }
    const u32 at = stored_landscape_name + (length < 3 ? 0 : length - 3);
    push32(format);
    push32(at);
    call(kSelf, mxls_43a29d);
    R.ESP += 8;
}

// One number of the parameter text, read at *text; *text moves one
// character past where the number ended.  The end pointer is a local on the
// guest stack at end_at.
i32 next_number(u32& text, u32 end_at) {
    R.EAX = text;
    R.EDX = end_at;
    R.EBX = 10;
    call(kSelf, mxls_strtol);
    text = rd32(end_at) + 1;
    return (i32)R.EAX;
}

}  // namespace

// No arguments; changes EAX only.
void mxls_419753() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    R.ESP -= 4;  // strtol's end pointer
    const u32 end_at = R.ESP;

    wr32(level_layer_set, 0);
    call(kSelf, mxls_4195a1);  // before the picture: it decodes in the map's memory

    R.EAX = stored_landscape_name;
    call(kSelf, mxls_40650a);
    const u32 size = R.EAX;
    u32 accepted = 0;
    if (size <= kChangeLogSize) {
        R.EAX = stored_landscape_name;
        R.EDX = UndoStore;
        call(kSelf, mxls_40666b);
        R.EAX = UndoStore;
        R.EDX = LandscapeMap;
        R.EBX = ScenePalette;
        R.ECX = size;
        call(kSelf, mxls_406c1f);
        accepted = R.EAX;
    }

    if (accepted == 0) {
        wr32(stored_landscape, 0);
        wr32(loaded_graphics_set, 0xFFFFFFFFu);
        wr32(layer_set_loaded, 0xFFFFFFFFu);
        wr32(landscape_regenerate, 1);
    } else {
        guest_fill(LandscapeMap, kEmpty, 32 * kMapWidth);  // rows 0..31

        // The parameter text: the default text, with up to 128 bytes of the
        // level's file (if any) over its start.
        name_with_extension(LevelParameterExtFormat);
        push32(LevelParameterDefaults);
        push32(kParameterText);
        call(kSelf, mxls_43a29d);
        R.ESP += 8;
        R.EAX = stored_landscape_name;
        R.EDX = kParameterText;
        R.EBX = kParameterBytes;
        call(kSelf, mxls_406752);

        u32 text = kParameterText;
        const i32 gravity_setting = next_number(text, end_at);
        const i32 slide = next_number(text, end_at);
        const i32 wind = next_number(text, end_at);
        R.EAX = (u32)gravity_setting;
        R.EDX = (u32)slide;
        R.EBX = (u32)wind;
        call(kSelf, mxls_4196fe);

        if (rd32(level_layer_set) == kOwnPictures) {
            call(kSelf, mxls_419574);
            next_number(text, end_at);  // read, and has no effect
        } else {
            i32 set = next_number(text, end_at);
            if (set > 5 || set < 0) set = 0;
            wr32(level_layer_set, (u32)set);
        }
        i32 graphics = next_number(text, end_at);
        if (graphics > 3 || graphics < 0) graphics = 0;
        wr32(level_graphics_set, (u32)graphics);

        i32 track = (i32)((u32)next_number(text, end_at) + 3);
        if (track <= 2) track = 3;
        if (track >= 14) track = 13;
        wr32(level_music_track, (u32)track);
        wr32(LevelMusicEntry + 0, (u32)track);
        wr32(LevelMusicEntry + 4, rd32(TrackIntervalTable + 4 * (u32)track));

        // The surface is taken after the top rows are emptied and before
        // the bottom rows are, so ground left only in rows 384..399 gives
        // heights that the spot finder never accepts.
        call(kSelf, mxls_419419);
        wr32(theme, 0xFFFFFFFFu);
        wr32(previous_theme, 0xFFFFFFFFu);
        call(kSelf, mxls_400b94);
        call(kSelf, mxls_419401);
        call(kSelf, mxls_419eb7);

        wr32(landscape_regenerate, 0);
        call(kSelf, mxls_4190fc);
        call(kSelf, mxls_4192a8);
        wr32(stored_landscape, 0);
        if (rd32(landscape_regenerate) != 0 && rd32(GameOptions_keep_landscape) != 0)
            wr32(landscape_reuse_state, 0);
    }

    R.ESP += 4;
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
