// Clicking through the game's menus from the game thread, as a user with the
// mouse would: the pointer is steered at the mouse driver onto a button of
// the panel that stands (found by its label in the game's button table),
// the left button pressed there and let go; and a virtual clock to run the
// game fast meanwhile.  For tests that run the game on the generated game
// folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/launcher.h"
#include "game/addresses.h"
#include "pc/mouse/mouse.h"
#include "runtime/rt.h"

namespace demomenu {

// A button's label: the text at `address`.
inline std::string label(u32 address) {
    std::string s;
    for (u32 i = 0; i < 32; i++) {
        u8 c = rd8(address + i);
        if (!c) break;
        s.push_back((char)c);
    }
    return s;
}

// The button of the panel that stands in place with this label: 1-31, else
// 0 (also while the panel slides).
inline u32 button(const char* wanted) {
    if (rd32(mxls::panel_open) != 1 || rd32(mxls::panel_y) != 0) return 0;
    for (u32 b = 1; b <= rd32(mxls::button_count) && b < 32; b++)
        if (label(rd32(mxls::PanelButton + mxls::PanelButton_size * b + mxls::PanelButton_text)) == wanted)
            return b;
    return 0;
}

// The game's program runs (not the film player, nor nothing).
inline bool game_runs() { return g_proc && g_proc->module == &mxls_module && M; }

// The clicks that save the setup file from the title menu: to the setup
// files screen, SAVE there and YES to the question.
inline const std::vector<std::string> kSaveSetupClicks = {"OPTIONS", "SETUP FILES", "SAVE", "YES"};

// A save of the setup file is over: the setup files screen stands again
// (the save runs from the question's screen, which then gives way to it)
// with nothing pending.
inline bool save_done() { return button("SAVE") && (i32)rd32(mxls::setup_action_state) < 3; }

// The clock is read at the start of a poll of the game's (not in an
// interrupt's handler).
inline bool at_poll_start() { return rt_poll_budget == 4000 && rt_in_irq == 0; }

// Runs the game on the generated game folder with this user folder, without
// the intro films and on the fixed clock: game_main's status.
inline int run_game(const std::string& user) {
    HostOptions opt{};
    const std::string game = MOXEL64_BINARY_DIR "/demo-game";
    opt.game_dir = game.c_str();
    opt.user_dir = user.c_str();
    opt.no_intro = 1;
    opt.fixed_clock = 1;
    return game_main(&opt);
}

// Clicks the labels one after the other, each once its panel stands: the
// pointer is moved onto the button, the button held down for `press_us` and
// left alone as long after it is let go.  step() is called on the game
// thread with the clock's time in microseconds, at the start of a poll.
class Clicks {
  public:
    explicit Clicks(std::vector<std::string> labels, uint64_t press_us = 100000)
        : labels_(labels.rbegin(), labels.rend()), press_us_(press_us) {}

    // True once every label has been clicked and let go.
    bool step(uint64_t now) {
        if (!game_runs() || now < wait_until_) return labels_.empty() && !pressed_;
        if (pressed_) {
            mouse_buttons(0);
            pressed_ = false;
            wait_until_ = now + press_us_;
            return false;
        }
        if (labels_.empty()) return true;
        const u32 b = button(labels_.back().c_str());
        if (!b) return false;
        const u32 rec = mxls::PanelButton + mxls::PanelButton_size * b;
        const int x = (int)rd32(rec + mxls::PanelButton_x) + 5, y = (int)rd32(rec + mxls::PanelButton_y) + 5;
        const int px = (int)rd32(mxls::pointer_x), py = (int)rd32(mxls::pointer_y);
        if (px != x || py != y) {
            mouse_motion(x - px, y - py);
            wait_until_ = now + press_us_ / 4;
            return false;
        }
        mouse_buttons(1);
        pressed_ = true;
        labels_.pop_back();
        wait_until_ = now + press_us_;
        return false;
    }
    size_t left() const { return labels_.size(); }

  private:
    std::vector<std::string> labels_;  // still to click, the next one last
    uint64_t press_us_;
    uint64_t wait_until_ = 0;
    bool pressed_ = false;
};

// The virtual clock of a run of the game against the clicks, as the
// headless soak runs it: every reading moves it on by 20 microseconds, and
// at the start of each poll it goes on to the next timer tick when that is
// near (the game waits for ticks), keeps frames from being drawn and runs
// `at_poll` with its time.  Sleeps move it on as long.
struct FastClock {
    uint64_t now = 1000000;
    template <typename AtPoll>
    uint64_t read(AtPoll at_poll) {
        now += 20;
        if (at_poll_start()) {
            if (g_next_tick > now && g_next_tick - now <= 55000) now = g_next_tick;
            g_next_frame = now + 3600000000u;
            at_poll(now);
        }
        return now;
    }
    void sleep(uint32_t us) { now += us; }
};

}  // namespace demomenu
