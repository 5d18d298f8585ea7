// The cuts made in the landscape map, read back from the landscape undo
// log: with logging switched on, every cut leaves there the mask image and
// the rectangle of the map it was cut from (clipped to the map), read back
// with its corner as map pixels.
#pragma once

#include <vector>

#include "game/addresses.h"
#include "runtime/guest.h"

namespace landscape_cuts {

struct Cut {
    u32 image;
    i32 x, y;
    u32 width, height, image_stride, map_stride;
    bool operator==(const Cut&) const = default;
};

// Switches the undo log on, empty.
inline void log_cuts() {
    wr32(mxls::undo_logging, 1);
    wr32(mxls::undo_store_ptr, mxls::UndoStore);
    wr32(mxls::undo_count, 0);
}

// The cuts logged since log_cuts(), in order.
inline std::vector<Cut> cuts() {
    std::vector<Cut> v;
    for (u32 i = 0; i < rd32(mxls::undo_count); i++) {
        const u32 r = mxls::UndoTable + mxls::LandscapeUndoRecord_size * i;
        const u32 stride = rd32(r + mxls::LandscapeUndoRecord_target_stride);
        const u32 at = rd32(r + mxls::LandscapeUndoRecord_target) - mxls::LandscapeMap;
        v.push_back({rd32(r + mxls::LandscapeUndoRecord_image), (i32)(at % stride), (i32)(at / stride),
                     rd32(r + mxls::LandscapeUndoRecord_row_bytes), rd32(r + mxls::LandscapeUndoRecord_rows),
                     rd32(r + mxls::LandscapeUndoRecord_image_stride), stride});
    }
    return v;
}

}  // namespace landscape_cuts
