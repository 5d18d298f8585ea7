// Keyboard translation: SDL key positions to set-1 codes with held-back
// modifiers, Super shortcuts, Caps Lock, repeats and the release of all keys.
#include <SDL.h>

#include "tests/app/shell_fixture.h"

namespace {

// Plays key and mouse events into the shell's input functions and compares what reaches the game,
// which SinkLog collects as a byte stream and a list of button states. Both logs and the keyboard
// state are shared and keep growing within a test, so a check sees everything since the last
// clear.
class KeymapTest : public ShellTest {
protected:
    // Pressing a modifier key here does not set mods for later events; each call has to pass the
    // modifier state that goes with it.
    void down(int sc, unsigned mods = 0, int repeat = 0) { shell_key_input(sc, 1, repeat, mods); }
    void up(int sc, unsigned mods = 0) { shell_key_input(sc, 0, 0, mods); }
    Bytes got() const { return SinkLog::bytes; }
};

// A code above 0xFF carries its 0xE0 prefix in the high byte: Up is 0xE048, which goes out as 0xE0
// 0x48. Zero marks a key without a code.
TEST_F(KeymapTest, TableCoversThePcKeyboard) {
    struct {
        int sc;
        uint16_t code;
    } cases[] = {
        {SDL_SCANCODE_A, 0x1E},          {SDL_SCANCODE_Z, 0x2C},         {SDL_SCANCODE_1, 0x02},
        {SDL_SCANCODE_0, 0x0B},          {SDL_SCANCODE_ESCAPE, 0x01},    {SDL_SCANCODE_GRAVE, 0x29},
        {SDL_SCANCODE_BACKSLASH, 0x2B},  {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F10, 0x44},
        {SDL_SCANCODE_F11, 0x57},        {SDL_SCANCODE_F12, 0x58},       {SDL_SCANCODE_UP, 0xE048},
        {SDL_SCANCODE_INSERT, 0xE052},   {SDL_SCANCODE_DELETE, 0xE053},  {SDL_SCANCODE_KP_ENTER, 0xE01C},
        {SDL_SCANCODE_KP_DIVIDE, 0xE035}, {SDL_SCANCODE_KP_7, 0x47},     {SDL_SCANCODE_NUMLOCKCLEAR, 0x45},
        {SDL_SCANCODE_RCTRL, 0xE01D},    {SDL_SCANCODE_RALT, 0xE038},    {SDL_SCANCODE_LALT, 0x38},
        {SDL_SCANCODE_INTERNATIONAL3, 0x7D}, {SDL_SCANCODE_INTERNATIONAL1, 0x73},
        // keys the game never sees
        {SDL_SCANCODE_LGUI, 0},          {SDL_SCANCODE_KP_EQUALS, 0},    {SDL_SCANCODE_F13, 0},
        {SDL_SCANCODE_APPLICATION, 0},   {SDL_SCANCODE_VOLUMEUP, 0},     {SDL_SCANCODE_LANG1, 0},
    };
    for (auto& c : cases) EXPECT_EQ(keymap_scan(c.sc), c.code) << SDL_GetScancodeName((SDL_Scancode)c.sc);
}

// The whole stream is compared, so a surplus byte fails a case too. A break is the make with 0x80
// added: A gives 0x1E, then 0x9E. With a prefix only the second byte changes: Right Ctrl gives
// 0xE0 0x1D, then 0xE0 0x9D.
TEST_F(KeymapTest, Sequences) {
    // The fields stand in the order of shell_key_input's arguments.
    struct Step {
        int sc, down, repeat;
        unsigned mods;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        Bytes expected;
    };
    const int A = SDL_SCANCODE_A, LS = SDL_SCANCODE_LSHIFT, RC = SDL_SCANCODE_RCTRL, GUI = SDL_SCANCODE_LGUI;
    // A modifier's make waits until another key needs it or the modifier is released. Super coming
    // down drops a waiting one for good, so its later release sends nothing either.
    const Case cases[] = {
        {"Shift then A", {{LS, 1, 0, 0}, {A, 1, 0, 0}, {A, 0, 0, 0}, {LS, 0, 0, 0}}, {0x2A, 0x1E, 0x9E, 0xAA}},
        {"Shift alone is sent at its release", {{LS, 1, 0, 0}, {LS, 0, 0, 0}}, {0x2A, 0xAA}},
        {"Right Ctrl and A", {{RC, 1, 0, 0}, {A, 1, 0, 0}, {A, 0, 0, 0}, {RC, 0, 0, 0}},
         {0xE0, 0x1D, 0x1E, 0x9E, 0xE0, 0x9D}},
        {"Super+Shift+S", {{GUI, 1, 0, KEYMOD_CMD}, {LS, 1, 0, KEYMOD_CMD}, {SDL_SCANCODE_S, 1, 0, KEYMOD_CMD},
                           {SDL_SCANCODE_S, 0, 0, KEYMOD_CMD}, {LS, 0, 0, KEYMOD_CMD}, {GUI, 0, 0, 0}},
         {}},
        {"Shift, then Super, Super up, Shift up",
         {{LS, 1, 0, 0}, {GUI, 1, 0, KEYMOD_CMD}, {GUI, 0, 0, 0}, {LS, 0, 0, 0}},
         {}},
        {"Shift while Super is down", {{GUI, 1, 0, KEYMOD_CMD}, {LS, 1, 0, KEYMOD_CMD}, {GUI, 0, 0, 0}, {LS, 0, 0, 0}},
         {}},
        {"Caps Lock", {{SDL_SCANCODE_CAPSLOCK, 1, 0, 0}, {SDL_SCANCODE_CAPSLOCK, 0, 0, 0}}, {0x3A, 0xBA}},
        {"held key repeats its make", {{A, 1, 0, 0}, {A, 1, 1, 0}, {A, 1, 1, 0}, {A, 0, 0, 0}},
         {0x1E, 0x1E, 0x1E, 0x9E}},
        {"keypad Enter", {{SDL_SCANCODE_KP_ENTER, 1, 0, 0}, {SDL_SCANCODE_KP_ENTER, 0, 0, 0}},
         {0xE0, 0x1C, 0xE0, 0x9C}},
        {"a key released after Super came down still breaks",
         {{A, 1, 0, 0}, {GUI, 1, 0, KEYMOD_CMD}, {A, 0, 0, KEYMOD_CMD}, {GUI, 0, 0, 0}}, {0x1E, 0x9E}},
        {"a key pressed with Super sends nothing, also not its release",
         {{GUI, 1, 0, KEYMOD_CMD}, {A, 1, 0, KEYMOD_CMD}, {GUI, 0, 0, 0}, {A, 0, 0, 0}}, {}},
    };
    for (const Case& c : cases) {
        // Cleared before the reset, so a byte sent by the reset itself would show up in the case's
        // result.
        SinkLog::bytes.clear();
        keyboard_reset();
        for (const Step& s : c.steps) shell_key_input(s.sc, s.down, s.repeat, s.mods);
        EXPECT_EQ(got(), c.expected) << c.what;
    }
}

// The shortcut uses up the waiting Ctrl: unlike a Shift pressed alone, its release sends neither
// make nor break.
TEST_F(KeymapTest, CtrlF10TogglesTheMouseReleaseOnceAndSendsNothing) {
    const int LC = SDL_SCANCODE_LCTRL, F10 = SDL_SCANCODE_F10;
    down(LC);
    down(F10, KEYMOD_CTRL);
    down(F10, KEYMOD_CTRL, 1);
    down(F10, KEYMOD_CTRL, 1);
    up(F10, KEYMOD_CTRL);
    up(LC);
    EXPECT_EQ(got(), Bytes{});
    EXPECT_EQ(g_released, 1);
    // A second press of the shortcut switches g_released back from 1 to 0. The log is not cleared
    // in between, so the last check covers both rounds.
    down(LC);
    down(F10, KEYMOD_CTRL);
    up(F10, KEYMOD_CTRL);
    up(LC);
    EXPECT_EQ(g_released, 0);
    EXPECT_EQ(got(), Bytes{});
}

TEST_F(KeymapTest, InputReleaseBreaksEverythingHeld) {
    down(SDL_SCANCODE_A);
    down(SDL_SCANCODE_UP);
    // No key follows this Shift, so the mouse press is what sends its make; the 0xAA expected
    // below is the matching break.
    down(SDL_SCANCODE_LSHIFT);  // sent before the button
    mouse_button(SDL_BUTTON_LEFT, 1, 0, 10, 10);
    // Drops the makes and the button press, leaving only what input_release sends.
    SinkLog::bytes.clear();
    SinkLog::buttons.clear();
    input_release();
    // The breaks come in the order of the codes, 0x1E, 0x2A, 0xE048, not in the order of pressing,
    // which was A, Up, Shift.
    EXPECT_EQ(got(), (Bytes{0x9E, 0xAA, 0xE0, 0xC8}));
    // One entry of 0: the state with no button down.
    EXPECT_EQ(SinkLog::buttons, std::vector<uint32_t>{0});
    // Releasing the keys later sends nothing more.
    up(SDL_SCANCODE_A);
    up(SDL_SCANCODE_UP);
    up(SDL_SCANCODE_LSHIFT);
    EXPECT_EQ(got(), (Bytes{0x9E, 0xAA, 0xE0, 0xC8}));
}

TEST_F(KeymapTest, HeldModifierIsSentBeforeAMouseButton) {
    down(SDL_SCANCODE_LSHIFT);
    mouse_button(SDL_BUTTON_LEFT, 1, 0, 100, 100);
    EXPECT_EQ(got(), Bytes{0x2A});
    EXPECT_EQ(SinkLog::buttons, std::vector<uint32_t>{1});
    up(SDL_SCANCODE_LSHIFT);
    // The make went out with the click, so the release adds only the break.
    EXPECT_EQ(got(), (Bytes{0x2A, 0xAA}));
}

// The modifiers must match exactly: Super+Shift+A changes the aspect, but with Alt added it gives
// CMD_NONE, as does Super+F without Ctrl.
TEST_F(KeymapTest, SuperShortcuts) {
    struct {
        // An SDL key symbol, which follows the keyboard layout, unlike the scancodes used for the
        // game's keys.
        int key;
        unsigned mods;
        ShellCommand c;
    } cases[] = {
        {SDLK_q, KEYMOD_CMD, CMD_QUIT},
        {SDLK_f, KEYMOD_CMD | KEYMOD_CTRL, CMD_FULLSCREEN},
        {SDLK_s, KEYMOD_CMD | KEYMOD_SHIFT, CMD_CRT},
        {SDLK_a, KEYMOD_CMD | KEYMOD_SHIFT, CMD_ASPECT},
        {SDLK_m, KEYMOD_CMD, CMD_MINIMISE},
        {SDLK_h, KEYMOD_CMD, CMD_HIDE},
        {SDLK_i, KEYMOD_CMD, CMD_ABOUT},
        {SDLK_q, 0, CMD_NONE},
        {SDLK_q, KEYMOD_CTRL, CMD_NONE},
        {SDLK_f, KEYMOD_CMD, CMD_NONE},
        {SDLK_s, KEYMOD_CMD, CMD_NONE},
        {SDLK_a, KEYMOD_CMD | KEYMOD_SHIFT | KEYMOD_ALT, CMD_NONE},
        {SDLK_x, KEYMOD_CMD, CMD_NONE},
    };
    for (auto& c : cases) EXPECT_EQ(shell_shortcut(c.key, c.mods), c.c) << SDL_GetKeyName(c.key) << " " << c.mods;
}

}  // namespace
