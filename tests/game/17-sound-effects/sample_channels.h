// The sample player's requests read back from the channel records it fills,
// for tests of the game logic that plays samples.  install() marks a Sound
// Blaster in use at full effects volume and gives the four bank slots small
// banks in which sample n lies at a fixed stride into the data, so the start
// position of a channel names the sample and the slot (team) it came from.
// A fixture may lay the banks out elsewhere; started() reads the channels
// with the layout last installed.  Requests start on the channel after
// next_channel; clear() sets that to 7 and every channel idle, so the next
// eight requests fill channels 0 to 7 in order.
#pragma once

#include <vector>

#include "game/addresses.h"
#include "runtime/guest.h"

namespace sample_channels {

// Where the banks lie: bank slot t at base + t x bank_stride, sample n at
// data offset n x sample_stride and half a stride long.  The default lies
// far above every table and heap the tests use.
struct Layout {
    u32 base = 0x3A00000, bank_stride = 0x2000, sample_stride = 16;
};
inline Layout installed;

// One request the sample player started: the sample id, the bank slot
// (the team of the unit it was asked for), the volume and the pan.
struct Started {
    u32 sample, bank, volume, pan;
    bool operator==(const Started&) const = default;
};

inline void clear() {
    wr32(mxls::next_channel, 7);
    for (u32 c = 0; c < 8; c++) wr32(mxls::position + 4 * c, 0);
}

inline void install(const Layout& layout = {}) {
    installed = layout;
    wr32(mxls::sb_present, 1);
    wr32(mxls::gus_memory_kb, 0);
    wr32(mxls::effects_volume, 10);
    for (u32 t = 0; t < 4; t++) {
        const u32 bank = layout.base + layout.bank_stride * t;
        wr32(mxls::bank_buffer + 4 * t, bank);
        for (u32 s = 0; s < 256; s++) {
            wr32(bank + mxls::SampleBank_start + 4 * s, layout.sample_stride * s);
            wr32(bank + mxls::SampleBank_end + 4 * s, layout.sample_stride * s + layout.sample_stride / 2);
        }
    }
    clear();
}

// The requests started since the last clear, in order (at most eight).
inline std::vector<Started> started() {
    std::vector<Started> v;
    for (u32 c = 0; c < 8; c++) {
        const u32 at = rd32(mxls::position + 4 * c);
        if (at == 0) break;
        const u32 offset = at - installed.base;
        v.push_back({(offset % installed.bank_stride - mxls::SampleBank_data) / installed.sample_stride,
                     offset / installed.bank_stride, rd32(mxls::volume + 4 * c), rd32(mxls::pan + 4 * c)});
    }
    return v;
}

// Only the sample ids of started().
inline std::vector<u32> ids() {
    std::vector<u32> v;
    for (const Started& s : started()) v.push_back(s.sample);
    return v;
}

}  // namespace sample_channels
