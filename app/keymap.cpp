// Keyboard translation: host key positions (SDL scancodes) to PC set-1 make
// and break codes for the emulated keyboard controller.
//
// The Super key belongs to the desktop: its combinations are the shell's
// shortcuts and nothing of them reaches the game.  The six Shift, Control and
// Alt keys are held back until it is clear that they are no part of such a
// shortcut.  The shell remembers which keys the game believes down so that it
// can release them all when the window loses the keyboard.
#include <SDL.h>
#include <stdio.h>
#include <string.h>

#include "host/host.h"
#include "app/shell.h"

namespace {

// Set-1 make codes by SDL scancode; E0xxh marks an extended key.
struct ScanPair {
    int sdl;
    // Zero can't be used as a code here, because keymap_scan returns 0 for a key without one.
    uint16_t code;
};
// Backslash and the non-US hash key share 0x2B, so they also share one slot in g_keys_down.
const ScanPair kScanPairs[] = {
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_C, 0x2E}, {SDL_SCANCODE_D, 0x20},
    {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_F, 0x21}, {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23},
    {SDL_SCANCODE_I, 0x17}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25}, {SDL_SCANCODE_L, 0x26},
    {SDL_SCANCODE_M, 0x32}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_R, 0x13}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_T, 0x14},
    {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_X, 0x2D},
    {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_Z, 0x2C},
    {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04}, {SDL_SCANCODE_4, 0x05},
    {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08}, {SDL_SCANCODE_8, 0x09},
    {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B},
    {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_BACKSPACE, 0x0E},
    {SDL_SCANCODE_TAB, 0x0F}, {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_LEFTBRACKET, 0x1A}, {SDL_SCANCODE_RIGHTBRACKET, 0x1B},
    {SDL_SCANCODE_BACKSLASH, 0x2B}, {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_SEMICOLON, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0x28}, {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_COMMA, 0x33},
    {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56},
    {SDL_SCANCODE_CAPSLOCK, 0x3A},
    {SDL_SCANCODE_F1, 0x3B}, {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E},
    {SDL_SCANCODE_F5, 0x3F}, {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42},
    {SDL_SCANCODE_F9, 0x43}, {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_F11, 0x57}, {SDL_SCANCODE_F12, 0x58},
    {SDL_SCANCODE_INSERT, 0xE052}, {SDL_SCANCODE_HOME, 0xE047}, {SDL_SCANCODE_PAGEUP, 0xE049},
    {SDL_SCANCODE_DELETE, 0xE053}, {SDL_SCANCODE_END, 0xE04F}, {SDL_SCANCODE_PAGEDOWN, 0xE051},
    {SDL_SCANCODE_RIGHT, 0xE04D}, {SDL_SCANCODE_LEFT, 0xE04B}, {SDL_SCANCODE_DOWN, 0xE050},
    {SDL_SCANCODE_UP, 0xE048},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_KP_DIVIDE, 0xE035}, {SDL_SCANCODE_KP_MULTIPLY, 0x37},
    {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_ENTER, 0xE01C},
    {SDL_SCANCODE_KP_1, 0x4F}, {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51},
    {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C}, {SDL_SCANCODE_KP_6, 0x4D},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_0, 0x52}, {SDL_SCANCODE_KP_PERIOD, 0x53},
    {SDL_SCANCODE_INTERNATIONAL3, 0x7D},  // Yen
    {SDL_SCANCODE_INTERNATIONAL1, 0x73},  // Ro (underscore)
    {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_RCTRL, 0xE01D}, {SDL_SCANCODE_LALT, 0x38}, {SDL_SCANCODE_RALT, 0xE038},
};

// The six held-back modifiers, in this order.
const int kModKey[6] = {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_LCTRL,
                        SDL_SCANCODE_RCTRL,  SDL_SCANCODE_LALT,   SDL_SCANCODE_RALT};

// Static storage starts at zero, so scancodes missing from kScanPairs read as "no code".
uint16_t g_scan[SDL_NUM_SCANCODES];
bool g_scan_built = false;

// Keys whose make was sent without a break yet, indexed by key_index: plain codes in the lower
// 256, extended ones in the upper.
uint8_t g_keys_down[512];
// Parallel to kModKey. Held means pressed with the make not yet sent; used means claimed by a
// shortcut, so that make stays unsent; down is the last state the host reported.
int g_mod_held[6], g_mod_used[6], g_mod_down[6];
int g_cmd_keys;  // bit 0 left Super, bit 1 right Super

void build_scan() {
    if (g_scan_built) return;
    for (const ScanPair& p : kScanPairs) g_scan[p.sdl] = p.code;
    g_scan_built = true;
}

// Folds a code into 0..511: 0x4D (keypad 6) gives 77, while 0xE04D (right arrow) gives 256 + 77 =
// 333. input_release reverses this.
int key_index(uint16_t code) { return (code >= 0x2000 ? 256 : 0) + (code & 0xFF); }

void log_key(uint16_t code, int down) {
    if (g_opt.verbose < 2) return;
    char line[32];
    snprintf(line, sizeof line, "key %04x %s", code, down ? "down" : "up");
    host_log(line);
}

void send_make(uint16_t code) {
    g_keys_down[key_index(code)] = 1;
    log_key(code, 1);
    g_sink.key(code, 1);
}

// Sends a break only for a key the game believes down, so callers may pass on releases of keys
// that were swallowed, or already released by input_release.
void send_break(uint16_t code) {
    int i = key_index(code);
    if (!g_keys_down[i]) return;
    g_keys_down[i] = 0;
    log_key(code, 0);
    g_sink.key(code, 0);
}

int mod_slot(int sc) {
    for (int i = 0; i < 6; i++)
        if (kModKey[i] == sc) return i;
    return -1;
}

bool cmd_down() { return g_cmd_keys != 0; }

}  // namespace

uint16_t keymap_scan(int sc) {
    build_scan();
    return sc >= 0 && sc < SDL_NUM_SCANCODES ? g_scan[sc] : 0;
}

// Sends the makes of modifiers still waiting, in kModKey order. Clearing the held flag leaves only
// the break to send on release; modifiers marked used stay unsent.
void mods_flush() {
    for (int i = 0; i < 6; i++) {
        if (g_mod_held[i] && !g_mod_used[i]) {
            g_mod_held[i] = 0;
            send_make(keymap_scan(kModKey[i]));
        }
    }
}

// Slots 2 and 3 are the two Control keys. One whose make was already sent is no longer held and is
// left alone.
void mods_mark_ctrl_used() {
    for (int i = 2; i < 4; i++)
        if (g_mod_held[i]) g_mod_used[i] = 1;
}

void shell_key_input(int sc, int down, int repeat, unsigned mods) {
    // The Super keys: held modifiers become part of a shortcut.
    if (sc == SDL_SCANCODE_LGUI || sc == SDL_SCANCODE_RGUI) {
        int bit = sc == SDL_SCANCODE_LGUI ? 1 : 2;
        // Only the first Super key needs to mark the modifiers: those pressed while Super is down
        // are marked as they arrive.
        if (down && !cmd_down())
            for (int i = 0; i < 6; i++)
                if (g_mod_held[i]) g_mod_used[i] = 1;
        // One bit for each key, so releasing one Super while the other is still down keeps the
        // shortcut state.
        g_cmd_keys = down ? (g_cmd_keys | bit) : (g_cmd_keys & ~bit);
        return;
    }
    // The event may report Super while g_cmd_keys is empty, for instance after input_release
    // cleared it with the key still pressed.
    if (mods & KEYMOD_CMD) {
        if (!cmd_down())
            for (int i = 0; i < 6; i++)
                if (g_mod_held[i]) g_mod_used[i] = 1;
    }
    bool cmd = cmd_down() || (mods & KEYMOD_CMD);

    // Every press of Caps Lock is one press and release for the game.
    if (sc == SDL_SCANCODE_CAPSLOCK) {
        // The break follows at once, so the host's own release and its repeats have nothing to
        // add.
        if (down && !repeat) {
            send_make(0x3A);
            send_break(0x3A);
        }
        return;
    }

    int m = mod_slot(sc);
    if (m >= 0) {
        // Drops repeats, and releases whose press was forgotten by input_release or
        // keyboard_reset.
        if ((down ? 1 : 0) == g_mod_down[m]) return;
        g_mod_down[m] = down ? 1 : 0;
        uint16_t code = keymap_scan(sc);
        if (down) {
            g_mod_held[m] = 1;
            g_mod_used[m] = cmd ? 1 : 0;
        } else {
            // A modifier tapped alone gets its make here, just before its break. One already
            // flushed gets only the break, and one used by a shortcut gets neither, since
            // send_break finds it not down.
            if (g_mod_held[m] && !g_mod_used[m]) send_make(code);
            g_mod_held[m] = 0;
            g_mod_used[m] = 0;
            send_break(code);
        }
        return;
    }

    uint16_t code = keymap_scan(sc);
    if (!code) return;
    // Handled before the Super test, so a key pressed before Super went down is still released for
    // the game.
    if (!down) {
        send_break(code);
        return;
    }
    if (cmd) return;  // belongs to the shortcuts
    // Control+F10 is kept from the game: Control is marked before any flush, and the later F10
    // release is dropped by send_break.
    if (sc == SDL_SCANCODE_F10 && (mods & KEYMOD_CTRL)) {
        mods_mark_ctrl_used();
        if (!repeat) mouse_toggle_release();
        return;
    }
    // Modifiers must arrive before the key they modify: Shift+A sends 0x2A, then 0x1E. Repeats
    // pass through here too, each as another make without a break.
    mods_flush();
    send_make(code);
}

void input_release() {
    // Forgetting held modifiers first means their makes are not sent later.
    memset(g_mod_used, 0, sizeof g_mod_used);
    memset(g_mod_held, 0, sizeof g_mod_held);
    memset(g_mod_down, 0, sizeof g_mod_down);
    g_cmd_keys = 0;
    for (int i = 0; i < 512; i++) {
        if (!g_keys_down[i]) continue;
        g_keys_down[i] = 0;
        // Rebuilds the code from the index: 30 gives 0x1E, 333 gives 0xE04D.
        g_sink.key(i < 256 ? (uint32_t)i : 0xE000u + (uint32_t)(i - 256), 0);
    }
    if (g_buttons) {
        g_buttons = 0;
        g_sink.mouse_buttons(0);
    }
    g_ctrl_click = 0;
    update_capture();
}

// Forgets all key state without sending breaks, unlike input_release. Later releases of keys
// pressed before this are dropped.
void keyboard_reset() {
    memset(g_keys_down, 0, sizeof g_keys_down);
    memset(g_mod_used, 0, sizeof g_mod_used);
    memset(g_mod_held, 0, sizeof g_mod_held);
    memset(g_mod_down, 0, sizeof g_mod_down);
    g_cmd_keys = 0;
}
