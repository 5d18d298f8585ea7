// The headless demo soak: the launcher and the loader run the program on a
// game folder with no display and a virtual host clock, so that the game
// runs as fast as the processor allows, and the self-running demo plays
// round after round between computer teams.  A watchdog on the game's logic
// ticks catches hangs; a fatal error, a hang or a start failure ends the run
// with its reason.
#pragma once

#include <cstdint>
#include <string>

namespace demo {

struct SoakOptions {
    std::string game_dir;
    int rounds = 5;              // demo rounds to play to their end
    uint32_t seed = 1;           // varies the computer player's choices from round to round
    bool intro = false;          // play the four intro films first
    double hang_seconds = 60;    // game seconds without a logic tick that count as a hang
    double round_seconds = 900;  // game seconds a demo round may take from the end of the last
    std::string log_path;        // the program's log; empty = none
    void (*on_round)(int round, int turns, int shots, double game_seconds) = nullptr;
};

struct SoakFigures {
    int rounds = 0;             // demo rounds played to their end
    int turns = 0;              // turns in them
    int shots = 0;              // shots fired in them
    uint64_t ticks = 0;         // logic ticks the game ran
    double game_seconds = 0;    // time on the virtual clock
    double cpu_seconds = 0;     // processor time it took
    std::string failure;        // why the run stopped early; empty = it reached its rounds

    // How fast the game ran: game seconds per processor second (0 before any
    // processor time was counted).
    double game_seconds_per_cpu_second() const { return cpu_seconds > 0 ? game_seconds / cpu_seconds : 0.0; }
};

SoakFigures run_soak(const SoakOptions& options);

}  // namespace demo
