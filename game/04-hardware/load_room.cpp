// The rooms of the game's load buffers (see game/shared.h).
#include "game/mxls.h"
#include "runtime/clib/clib.h"

u32 hw_packed_length = 0;
u32 hw_pcx_length = 0;

namespace {

struct LoadBuffer {
    u32 start, size;
};

// The fixed buffers of the game's data that its loaders fill, with their
// sizes; the falling-object image and the weapon icon sheet run up to the
// buffer that follows them.
constexpr LoadBuffer kLoadBuffers[] = {
    {0x4609E0, 4824},    // the setup block
    {0x464F90, 1024},    // the undimmed scene palette
    {mxls::UndoStore, 65536},
    {0x4C5750, 30720},   // weapon icon sheet (up to the panel background)
    {0x4CCF50, 53760},   // menu panel background, 320 x 168
    {0x4DA290, 76800},   // soil texture, 320 x 240
    {mxls::BasePalette, 1024},
    {0x4ED530, 10240},   // bottom-panel picture, 320 x 32
    {0x4EFD30, 8320},    // falling-object image (up to the unit sprite sheet)
    {0x4F1DB0, 250880},  // unit sprite sheet, 320 x 784
    {0x52F1B0, 16128},   // team-bar sheet, 288 x 56
    {0x5330B0, 3840},    // panel-bar picture, 320 x 12
    {0x533FB0, 95040},   // object sheet: 5 blocks of 19,008 bytes
    {mxls::Font8x8, 3840},
    {0x59C1F0, 7104},    // unit-label bitmaps
    {mxls::LandscapeMap, 384000},
    {mxls::BackgroundLayerFar, 82944},
    {mxls::BackgroundLayerNear, 82944},
    {mxls::ScenePalette, 1024},
    {mxls::packed_scratch, 40960},
    {mxls::Font10x10, 12800},
};

}  // namespace

u32 hw_buffer_room(u32 address) {
    if (address >= GUEST_MEM_SIZE) return 0;
    if (const ClibState* st = clib_find_state()) {
        auto it = st->heap.used_blocks.upper_bound(address);
        if (it != st->heap.used_blocks.begin()) {
            --it;
            if (address - it->first < it->second) return it->second - (address - it->first);
        }
    }
    for (const LoadBuffer& b : kLoadBuffers)
        if (address - b.start < b.size) return b.size - (address - b.start);
    return GUEST_MEM_SIZE - address;
}
