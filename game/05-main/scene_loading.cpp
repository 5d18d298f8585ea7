// Loading the game's graphics: the fifteen files of the start-up, and per
// scene kind its palette, soil texture, background-layer set and
// object-sheet set.  A layer or object set already in memory is not loaded
// again.  A scene load silences the CD meanwhile and brings the music back
// at its end; during the round start the scene palette is dimmed and its
// undimmed copy kept for the fade-in.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 kPaletteBytes = 1024;
constexpr u32 kDimmedEntries = 176;
constexpr u32 kOwnLayers = 0x8888;  // the level's layers came from its own pictures
constexpr u32 kMenuMusic = 16;

// The file cases of the scene switch, by their guest address: the palette
// and soil-texture files and the layer and object sets they load.
struct SceneCase {
    u32 address;
    u32 palette, texture, layer_set, object_set;
};
constexpr SceneCase kSceneCases[] = {
    {0x400BD1, 0x450125, 0x45013A, 0, 0}, {0x400BFD, 0x45014D, 0x45015F, 0, 0},
    {0x400C18, 0x45016F, 0x450181, 1, 1}, {0x400C4A, 0x450191, 0x4501A3, 2, 2},
    {0x400C7C, 0x4501B3, 0x4501C7, 0, 0}, {0x400C9A, 0x4501D9, 0x4501EC, 0, 0},
    {0x400CB8, 0x4501FD, 0x450210, 0, 0}, {0x400CD6, 0x450221, 0x450232, 0, 0},
    {0x400CF4, 0x450241, 0x450253, 0, 0}, {0x400D12, 0x450263, 0x450277, 1, 0},
    {0x400D3A, 0x450289, 0x45029B, 5, 0}, {0x400D62, 0x4502AB, 0x4502BD, 4, 0},
    {0x400D8A, 0x4502CD, 0x4502DF, 0, 0}, {0x400DA8, 0x4502EF, 0x450301, 3, 0},
};
constexpr u32 kLevelSceneCase = 0x400DD0;  // the sets a level from files asks for
constexpr u32 kSceneKinds = 15;            // kinds -1 to 13

// The cases of the layer-set switch: far and near layer files.
struct LayerCase {
    u32 address;
    u32 far_file, near_file;
};
constexpr LayerCase kLayerCases[] = {
    {0x400A59, 0x450046, 0x450057}, {0x400A77, 0x450068, 0x45007A}, {0x400A92, 0x45008C, 0x45009C},
    {0x400AAD, 0x4500AC, 0x4500BC}, {0x400AC8, 0x4500AC, 0x4500CC}, {0x400AE3, 0x4500DC, 0x4500EC},
};
constexpr u32 kLayerSets = 6;

constexpr u32 kObjectSheetFiles[] = {0x4500FC, 0x450107, 0x450116};

// The start-up files and their buffers, in load order.
struct StartupFile {
    u32 file, buffer;
};
constexpr StartupFile kStartupFiles[] = {
    {0x4500FC, WaterFrames},        {0x450311, SpriteSheet},      {0x450321, weapon_icon_sheet},
    {0x450331, BottomPanelPicture}, {0x450344, PanelBarPicture},  {0x450357, TeamBarSheet},
    {0x450368, Font8x8},            {0x450378, Font5x6},          {0x450388, PanelBackground},
    {0x450398, Font10x10},          {0x4503AB, FallingObjectImage}, {0x45016F, ScenePalette},
    {0x45016F, BasePalette},        {0x4503BB, BackgroundLayerFar}, {0x4503CC, BackgroundLayerNear},
};

void load(u32 ret, u32 file, u32 buffer) {
    R.EAX = file;
    R.EDX = buffer;
    call(ret, mxls_40666b);
}

}  // namespace

// Loads the background-layer set EAX unless it is the one in the layers.
// Sets 0-5 are file pairs; a higher set is only recorded.  Keeps EBX and
// EDX; EAX is changed.
void mxls_400a38() {
    push32(R.EBX);
    push32(R.EDX);
    R.EBX = R.EAX;
    if (R.EBX != rd32(layer_set_loaded)) {
        if (R.EBX < kLayerSets) {
            const u32 target = rd32(LayerSetCaseTable + 4 * R.EBX);
            const LayerCase* found = nullptr;
            for (const LayerCase& c : kLayerCases)
                if (c.address == target) found = &c;
            if (!found) JMP_IND(target);
            load(0x400A38, found->far_file, BackgroundLayerFar);
            load(0x400A38, found->near_file, BackgroundLayerNear);
        }
        wr32(layer_set_loaded, R.EBX);
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Loads the object-sheet set EAX unless it is the one in the sheet.  Sets
// 0-2 are files; a higher set is only recorded.  Keeps EBX and EDX; EAX is
// changed.
void mxls_400b0a() {
    push32(R.EBX);
    push32(R.EDX);
    R.EBX = R.EAX;
    if (R.EBX != rd32(loaded_graphics_set)) {
        if (R.EBX < 3) load(0x400B0A, kObjectSheetFiles[R.EBX], WaterFrames);
        wr32(loaded_graphics_set, R.EBX);
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Loads the scene of the current scene kind (-1 to 13; other kinds load
// nothing).  The CD is faded out and paused meanwhile; afterwards it is
// resumed and faded back up, or, after the opening film, the menu music
// starts.  Keeps EBX, ECX, EDX, EDI; EAX is changed.
void mxls_400b94() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.EDI);
    call(0x400B94, mxls_42d102);
    call(0x400B94, mxls_42c459);
    R.EBX = R.EAX;
    R.EDX = 0;
    call(0x400B94, mxls_400010);
    call(0x400B94, mxls_42c3ad);
    call(0x400B94, mxls_42d13e);

    wr32(previous_theme, rd32(theme));
    const u32 s = rd32(theme) + 1;
    if (s < kSceneKinds) {
        const u32 target = rd32(SceneCaseTable + 4 * s);
        const SceneCase* found = nullptr;
        for (const SceneCase& c : kSceneCases)
            if (c.address == target) found = &c;
        if (found) {
            load(0x400B94, found->palette, ScenePalette);
            load(0x400B94, found->texture, SceneSheet);
            R.EAX = found->layer_set;
            call(0x400B94, mxls_400a38);
            R.EAX = found->object_set;
            call(0x400B94, mxls_400b0a);
        } else if (target == kLevelSceneCase) {
            if (rd32(level_layer_set) != kOwnLayers) {
                R.EAX = rd32(level_layer_set);
                call(0x400B94, mxls_400a38);
            }
            R.EAX = rd32(level_graphics_set);
            call(0x400B94, mxls_400b0a);
        } else {
            JMP_IND(target);
        }
    }
    wr32(ScenePalette, 0);  // colour 0 is black
    if (rd32(round_intro_ticks) != 0) {
        for (u32 i = 0; i < kPaletteBytes; i += 4) wr32(UndimmedPalette + i, rd32(ScenePalette + i));
        call(0x400B94, mxls_40099e);
    }

    call(0x400B94, mxls_42d102);
    if (rd32(opening_film_shown) != 0) {
        wr32(opening_film_shown, 0);
        R.EAX = kMenuMusic;
        R.EDX = 0;
        call(0x400B94, mxls_400096);
        R.EAX = imul32(rd32(music_volume), 255);
        cdq();
        idiv32(10);
        R.EDX = R.EAX;
        R.EAX = 0;
        call(0x400B94, mxls_400010);
    } else {
        call(0x400B94, mxls_42c3d9);
        R.EAX = 0;
        R.EDX = R.EBX;
        call(0x400B94, mxls_400010);
    }
    call(0x400B94, mxls_42d13e);
    R.EDI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Dims the first 176 colours of the scene palette to three quarters (the
// round start fades them back in).  Keeps EBX, ECX, EDX, ESI.
void mxls_40099e() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    for (u32 i = 0; i < kDimmedEntries; i++) {
        const u32 entry = ScenePalette + 4 * i;
        wr8(entry, 0);
        for (u32 c = 1; c < 4; c++) wr8(entry + c, (u8)(rd8(entry + c) * 192 / 256));
    }
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Replaces every byte 128 by 0 in the EDX bytes from EAX.  Keeps EBX and
// ECX.
void mxls_400e85() {
    push32(R.EBX);
    push32(R.ECX);
    while ((i32)R.EDX > 0) {
        poll_tick();
        if (rd8(R.EAX) == 128) wr8(R.EAX, 0);
        R.EAX++;
        R.EDX--;
    }
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// The graphics of the start-up, then the setup defaults and the setup file
// over them.  Keeps EBX, ECX, EDX, ESI.
void mxls_400ea5() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    for (const StartupFile& f : kStartupFiles) load(0x400EA5, f.file, f.buffer);
    wr32(GameOptions_start_objects, 8);
    wr32(big_explosions, 0);
    wr32(auto_camera, 1);
    wr32(setup_word_48, 0);
    wr32(setup_word_38, 0);
    wr32(sample_rate_index, 7);
    call(0x400EA5, mxls_413037);
    wr32(ScenePalette, 0);
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
