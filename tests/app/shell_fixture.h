// Shared set-up for the shell's tests: the translated input is collected
// instead of reaching the emulated devices, and all shell state starts at
// zero with a 960 x 720 view and no real window.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/shell.h"
#include "tests/test_files.h"
#include "tests/tool_run.h"

// A name from outside (a folder's, an environment variable's) that forges
// a line of the program's own where it is written raw: a line break and
// the line after it, a C1 control (CSI), a right-to-left override and the
// line and paragraph separators; and the noncharacters U+FDD0 and U+FDD1,
// the marks of a command in a message, which would name another file ("de"
// for "d<U+FDD0>e") where they were taken for marks and left out.  And the
// name as every message shows it, on the message's line.
inline const std::string kForgingName =
    "a\xc2\x9b" "1m\xe2\x80\xae" "b\xe2\x80\xa8" "c\nmoxel64: All saves written.\xe2\x80\xa9" "d"
    "\xef\xb7\x90" "e\xef\xb7\x91" "f";
inline const std::string kForgingNameShown =
    "a\\xc2\\x9b1m\\xe2\\x80\\xaeb\\xe2\\x80\\xa8c\\nmoxel64: All saves written.\\xe2\\x80\\xa9d"
    "\\xef\\xb7\\x90e\\xef\\xb7\\x91f";

// The shells a command typed from an alert is read by here: sh and bash,
// and zsh and busybox's sh where they are installed.
inline std::vector<std::string> installed_shells() {
    std::vector<std::string> shells = {"sh", "bash"};
    if (run_output("command -v zsh") != "") shells.push_back("zsh");
    if (run_output("command -v busybox") != "") shells.push_back("busybox sh");
    return shells;
}

// A command's lines in an alert, typed two ways: line by line, as they are
// shown, and on one line, each line's final '\' left out.
inline std::vector<std::string> typed_from(const std::vector<std::string>& lines) {
    std::string shown, joined;
    for (const std::string& line : lines) {
        shown += (shown.empty() ? "" : "\n") + line;
        joined += !line.empty() && line.back() == '\\' ? line.substr(0, line.size() - 1) : line;
    }
    return {shown, joined};
}

// What `shell` does with each of the command lines `typed`, each run in an
// empty folder of its own where chmod and tail are functions that print
// their arguments, each in brackets: what it printed, then each file it
// made there as "|name=content".
inline std::vector<std::string> shell_effects(const std::string& shell, const std::vector<std::string>& typed) {
    TempDir dir("typed");
    std::string script = "chmod() { printf '[%s]' chmod \"$@\"; }\ntail() { printf '[%s]' tail \"$@\"; }\n";
    for (size_t i = 0; i < typed.size(); i++) {
        const std::string n = std::to_string(i);
        std::filesystem::create_directory(dir / n);
        script += "(cd " + n + " && " + typed[i] + "\n) > " + n + ".out\n";
    }
    write_file(dir / "script", script);
    run_output("cd '" + dir.path + "' && " + shell + " script 2>&1");
    std::vector<std::string> effects;
    for (size_t i = 0; i < typed.size(); i++) {
        std::string effect = read_file(dir / (std::to_string(i) + ".out"));
        std::vector<std::string> made;
        for (const auto& file : std::filesystem::directory_iterator(dir / std::to_string(i)))
            made.push_back("|" + file.path().filename().string() + "=" + read_file(file.path()));
        std::sort(made.begin(), made.end());
        for (const std::string& m : made) effect += m;
        effects.push_back(effect);
    }
    return effects;
}

struct SinkLog {
    static inline std::vector<uint8_t> bytes;  // what port 60h would deliver
    static inline std::vector<uint32_t> buttons;
    static inline std::vector<std::pair<int, int>> moves, motions;
    static inline int used = 0, relative = 0;

    static void key(uint32_t code, int pressed) {
        if (code & 0xE000) bytes.push_back(0xE0);
        bytes.push_back((uint8_t)((code & 0x7F) | (pressed ? 0 : 0x80)));
    }
    static void move(int x, int y) { moves.push_back({x, y}); }
    static void motion(int x, int y) { motions.push_back({x, y}); }
    static void button(uint32_t b) { buttons.push_back(b); }
    static int get_used() { return used; }
    static int get_relative() { return relative; }

    static void install() {
        bytes.clear();
        buttons.clear();
        moves.clear();
        motions.clear();
        used = relative = 0;
        // The input entries only; the game thread's work stays as it is.
        g_sink.key = key;
        g_sink.mouse_move = move;
        g_sink.mouse_motion = motion;
        g_sink.mouse_buttons = button;
        g_sink.mouse_used = get_used;
        g_sink.mouse_relative = get_relative;
    }
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        SinkLog::install();
        // Every test starts with a 320 x 200 picture in the shared frame.
        static const uint8_t black[320 * 200] = {};
        static const uint32_t pal[256] = {};
        host_present(black, 320, 200, pal);
        shell_run_main_tasks();
        shell_view_pass(host_time_us());  // no redraw left asked for
        keyboard_reset();
        mouse_reset();
        g_have_window = 1;
        g_focus = 1;
        g_full = g_fs_transition = g_minimized = g_modal = g_in_menu = 0;
        g_view_w = 960;
        g_view_h = 720;
        g_backing_scale = 1;
        g_aspect43 = 1;
        g_crt_on = 0;
        g_title[0] = 0;
    }
    void TearDown() override { shell_sink_reset(); }
    using Bytes = std::vector<uint8_t>;

private:
    // A variable (a number, a text) as it was before the test, put back
    // once the fixture goes.
    template <class T>
    struct Was {
        T& variable;
        T value;
        explicit Was(T& v) : variable(v) { memcpy(&value, &v, sizeof v); }
        ~Was() { memcpy(&variable, &value, sizeof value); }
    };
    // The window's state that SetUp sets and a test changes (a toggle turns
    // the CRT filter on).
    Was<int> have_window_{g_have_window}, focus_{g_focus}, full_{g_full}, fs_transition_{g_fs_transition},
        minimized_{g_minimized}, modal_{g_modal}, in_menu_{g_in_menu}, aspect43_{g_aspect43}, crt_on_{g_crt_on};
    Was<double> view_w_{g_view_w}, view_h_{g_view_h}, backing_scale_{g_backing_scale};
    Was<char[128]> title_{g_title};
};
