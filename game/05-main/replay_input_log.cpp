// The input log of the instant replay.
//
// The recording keeps, for every logic tick in which the game input changed,
// a group of tagged words: the tick (tag 0), then the mouse x (1), mouse y
// (2), left button (3) and the mask of the 26 game keys (4), each only when
// it changed.  The playback clears the 26 game keys every tick and sets
// them again from the last mask read, so a key stays held as long as it was
// held in the recording; the recorded mouse positions are kept but not
// applied.
#include "game/mxls.h"

namespace {

using namespace mxls;

// The 26 game keys: scan code and the byte the playback writes.
struct GameKey {
    u8 scan;
    u8 value;
};
constexpr GameKey GAME_KEYS[26] = {
    {0x4B, 1}, {0x4D, 1}, {0x48, 1}, {0x50, 1},  // cursor left, right, up, down
    {0x1C, 1}, {0x39, 1},                        // Enter, Space
    {0x3B, 1}, {0x3C, 1}, {0x3D, 1}, {0x3E, 1}, {0x3F, 1},
    {0x40, 1}, {0x41, 1}, {0x42, 1}, {0x43, 1}, {0x44, 1},  // F1 to F10
    {0x57, 1}, {0x32, 1}, {0x38, 1}, {0x02, 1},             // F11, M, Alt, 1
    {0x03, 2}, {0x04, 3}, {0x05, 4}, {0x06, 5}, {0x0C, 6}, {0x0D, 7},  // 2 to 5, minus, equals
};

constexpr u32 LOG_WORDS = 16384;  // the occupancy mask follows the log
constexpr u32 VALUE_BITS = 0x0FFFFFFFu;
constexpr u32 TAG_MOUSE_X = 0x10000000u, TAG_MOUSE_Y = 0x20000000u, TAG_BUTTON = 0x30000000u,
              TAG_KEYS = 0x40000000u;

// The words that may follow a tick word, in their order.
struct TaggedField {
    u32 tag, field;
};
constexpr TaggedField GROUP_FIELDS[] = {{TAG_MOUSE_X, ReplayLastInput_mouse_x},
                                        {TAG_MOUSE_Y, ReplayLastInput_mouse_y},
                                        {TAG_BUTTON, ReplayLastInput_left_button},
                                        {TAG_KEYS, ReplayLastInput_key_mask}};

u32 log_word(u32 index) { return ReplayLog + 4 * index; }

}  // namespace

// Build the key mask of the key snapshot: EAX = bit b set when game key b
// is down.  Changes EAX only.
void mxls_41a92b() {
    u32 mask = 0;
    for (u32 b = 0; b < 26; b++)
        if (rd8(KeySnapshot + GAME_KEYS[b].scan) != 0) mask |= 1u << b;
    R.EAX = mask;
    RET();
}

// Apply a key mask (EAX) to the key snapshot: each set bit's key gets its
// value; keys of clear bits are not touched.  Changes no register.
void mxls_41a7e6() {
    for (u32 b = 0; b < 26; b++)
        if (R.EAX & (1u << b)) wr8(KeySnapshot + GAME_KEYS[b].scan, GAME_KEYS[b].value);
    RET();
}

// Clear the 26 game keys of the key snapshot.  AH = 0 on return; nothing
// else changes.
void mxls_41a747() {
    set_hi8(R.EAX, 0);
    for (const GameKey& k : GAME_KEYS) wr8(KeySnapshot + k.scan, hi8(R.EAX));
    RET();
}

// Record one tick: a group of words when any of the four values changed.
// Keeps EBX, ECX, EDX and EBP.  A group that would not fit in the log is
// not started, so the log never runs into the occupancy mask after it.
void mxls_41aa78() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    call(0x41AA78, mxls_41a92b);
    const u32 keys = R.EAX;
    const u32 mx = rd32(mouse_x), my = rd32(mouse_y), button = rd32(mouse_left);
    const bool keys_changed = keys != rd32(ReplayLastInput + ReplayLastInput_key_mask);
    const bool x_changed = mx != rd32(ReplayLastInput + ReplayLastInput_mouse_x);
    const bool y_changed = my != rd32(ReplayLastInput + ReplayLastInput_mouse_y);
    const bool button_changed = button != rd32(ReplayLastInput + ReplayLastInput_left_button);
    if (keys_changed || x_changed || y_changed || button_changed) {
        const u32 words = 1u + x_changed + y_changed + button_changed + keys_changed;
        const u32 index = rd32(replay_index);
        if (index <= LOG_WORDS && words <= LOG_WORDS - index) {
            R.ESI = index;
            wr32(log_word(R.ESI++), rd32(tick) & VALUE_BITS);
            if (x_changed) wr32(log_word(R.ESI++), mx | TAG_MOUSE_X);
            if (y_changed) wr32(log_word(R.ESI++), my | TAG_MOUSE_Y);
            if (button_changed) wr32(log_word(R.ESI++), button | TAG_BUTTON);
            if (keys_changed) wr32(log_word(R.ESI++), keys | TAG_KEYS);
            wr32(replay_index, R.ESI);
            wr32(ReplayLastInput + ReplayLastInput_key_mask, keys);
            wr32(ReplayLastInput + ReplayLastInput_left_button, button);
            wr32(ReplayLastInput + ReplayLastInput_mouse_y, my);
            wr32(ReplayLastInput + ReplayLastInput_mouse_x, mx);
        }
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Play back one tick: the game keys cleared, then set from the last mask
// read, and the left button from the last value read.  A tick group is read
// when its tick word matches the logic tick.  Keeps EBX, ECX and EDX.
void mxls_41ab9d() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    call(0x41AB9D, mxls_41a747);
    u32 index = rd32(replay_index);
    if ((i32)index < (i32)rd32(replay_length)) {
        if (rd32(log_word(index)) == (rd32(tick) & VALUE_BITS)) {
            index++;
            for (const TaggedField& f : GROUP_FIELDS) {
                const u32 w = rd32(log_word(index));
                if ((w & ~VALUE_BITS) == f.tag) {
                    wr32(ReplayLastInput + f.field, w & VALUE_BITS);
                    index++;
                }
            }
            wr32(replay_index, index);
        }
        wr32(mouse_left, rd32(ReplayLastInput + ReplayLastInput_left_button));
        R.EAX = rd32(ReplayLastInput + ReplayLastInput_key_mask);
        call(0x41AB9D, mxls_41a7e6);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
