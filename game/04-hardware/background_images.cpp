// A stored level's own background pictures: two 320 x 200 PCX files beside
// the level's landscape picture, with their own extensions, converted into
// the far and near layers (256 rows of 324 bytes, the last 4 bytes of a row
// repeating its first 4).  The far layer shows picture colour c as c + 16,
// the near layer colour 0 as 128 (see-through) and c as c + 128; the palette
// parts the layers use are kept and put back after the landscape's palette.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kRowBytes = 320;
constexpr u32 kLayerRow = 324;
constexpr u32 kPictureRows = 200;
constexpr u32 kFillRows = 56;  // rows 199-254 take one colour
constexpr u32 kReadLimit = 65536;
constexpr u32 kLevelPictures = 0x8888;

// Prints the 3-character extension format over the last three characters
// of the stored landscape name.
void set_extension(u32 format) {
    u32 length = 0;
    while (rd8(stored_landscape_name + length) != 0) length++;
    push32(format);
    push32(stored_landscape_name + length - 3);
    call(0x4195a1, mxls_43a29d);  // sprintf
    R.ESP += 8;
}

// Converts 200 rows of 320 bytes at EAX into the layer at EDX by `rule` and
// keeps `part_bytes` of the scene palette at `part`.
template <class Rule>
void convert_layer(Rule rule, u32 part, u32 part_bytes) {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = R.EAX;
    R.EDI = R.EDX;
    for (R.EBX = 0; R.EBX < kPictureRows; R.EBX++) {
        poll_tick();
        for (R.ECX = 0; R.ECX < kRowBytes; R.ECX++) wr8(R.EDI + R.ECX, rule(rd8(R.ESI + R.ECX)));
        wr32(R.EDI + kRowBytes, rd32(R.EDI));
        R.ESI += kRowBytes;
        R.EDI += kLayerRow;
    }
    // R.EDI is the start of row 200; rows 199 on take the first pixel of row 198.
    R.EDI = R.EDX + (kPictureRows - 1) * kLayerRow;
    guest_fill(R.EDI, rd8(R.EDI - kLayerRow), kFillRows * kLayerRow);
    for (R.ECX = 0; R.ECX < part_bytes; R.ECX++) wr8(part + R.ECX, rd8(ScenePalette + R.ECX));
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
}

// Decodes the work buffer as a picture of length ECX into the landscape
// map's place and the scene palette.
void decode_to_scratch() {
    R.EAX = UndoStore;
    R.EDX = LandscapeMap;
    R.EBX = ScenePalette;
    call(0x4195a1, mxls_406c8f);
}

}  // namespace

// Far layer: EAX = 200 rows of 320 bytes, EDX = the layer.  Keeps EBX, ECX,
// ESI, EDI, EBP.
void mxls_419471() {
    convert_layer([](u8 c) { return (u8)(c + 16); }, far_palette_part, 64);
    RET();
}

// Near layer: EAX = 200 rows of 320 bytes, EDX = the layer.  Keeps EBX, ECX,
// ESI, EDI, EBP.
void mxls_4194e1() {
    convert_layer([](u8 c) { return (u8)(c == 0 ? 128 : c - 128); }, near_palette_part, 192);
    RET();
}

// Puts the layers' palette parts back into the scene palette: entries 16-31
// and 128-175.  Keeps every register.
void mxls_419574() {
    push32(R.ECX);
    for (R.ECX = 0; R.ECX < 64; R.ECX++) wr8(ScenePalette + 64 + R.ECX, rd8(far_palette_part + R.ECX));
    for (R.ECX = 0; R.ECX < 192; R.ECX++) wr8(ScenePalette + 512 + R.ECX, rd8(near_palette_part + R.ECX));
    R.ECX = pop32();
    RET();
}

// Loads the stored level's two background pictures into the layers.  With
// the far picture missing, empty or of 65,536 bytes or more nothing is
// loaded and level_layer_set stays 0; a near picture of 65,536 bytes or more
// sets it back to 0.  Keeps every register.
void mxls_4195a1() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    wr32(layer_set_loaded, 0xFFFFFFFFu);
    wr32(level_layer_set, 0);
    wr32(pcx_palette_mode, 1);
    set_extension(far_picture_extension);
    R.EAX = stored_landscape_name;
    call(0x4195a1, mxls_40655b);
    R.ECX = R.EAX;
    if (R.ECX != 0) {
        R.EAX = stored_landscape_name;
        R.EDX = UndoStore;
        R.EBX = kReadLimit;
        call(0x4195a1, mxls_406752);
        if (R.EAX == 0) {
            decode_to_scratch();
            R.EAX = LandscapeMap;
            R.EDX = BackgroundLayerFar;
            call(0x4195a1, mxls_419471);
            wr32(level_layer_set, kLevelPictures);
            set_extension(near_picture_extension);
            R.EAX = stored_landscape_name;
            call(0x4195a1, mxls_40655b);
            R.ECX = R.EAX;
            R.EAX = stored_landscape_name;
            R.EDX = UndoStore;
            R.EBX = kReadLimit;
            call(0x4195a1, mxls_406752);
            if (R.EAX != 0) {
                wr32(level_layer_set, 0);
            } else {
                decode_to_scratch();
                R.EAX = LandscapeMap;
                R.EDX = BackgroundLayerNear;
                call(0x4195a1, mxls_4194e1);
            }
        }
    }
    set_extension(landscape_picture_extension);
    wr32(pcx_palette_mode, 0);
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
