// moxel_demo_soak: the headless demo soak from the command line.
//
//   moxel_demo_soak --game-dir DIR [--rounds N] [--seed S] [--intro] [--log FILE]
//
// Plays N demo rounds (200 by default) and prints a line per round and the
// figures reached: rounds, turns, shots, game seconds and game seconds per
// processor second.  Exits with 0 when every round ended, else 1 with the
// reason.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/demo-game/soak.h"

static void print_round(int round, int turns, int shots, double game_seconds) {
    printf("round %d: %d turns, %d shots, %.0f game seconds\n", round, turns, shots, game_seconds);
    fflush(stdout);
}

int main(int argc, char** argv) {
    demo::SoakOptions opt;
    opt.rounds = 200;
    opt.on_round = print_round;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        bool more = i + 1 < argc;
        if (a == "--game-dir" && more) opt.game_dir = argv[++i];
        else if (a == "--rounds" && more) opt.rounds = atoi(argv[++i]);
        else if (a == "--seed" && more) opt.seed = (uint32_t)strtoul(argv[++i], nullptr, 0);
        else if (a == "--log" && more) opt.log_path = argv[++i];
        else if (a == "--intro") opt.intro = true;
        else {
            fprintf(stderr, "usage: moxel_demo_soak --game-dir DIR [--rounds N] [--seed S] [--intro] [--log FILE]\n");
            return 2;
        }
    }
    if (opt.game_dir.empty() || opt.rounds < 1) {
        fprintf(stderr, "moxel_demo_soak: a game folder and at least one round are needed\n");
        return 2;
    }
    demo::SoakFigures f = demo::run_soak(opt);
    printf("rounds %d, turns %d, shots %d, logic ticks %llu, game seconds %.0f, processor seconds %.1f, "
           "%.0f game seconds per processor second\n",
           f.rounds, f.turns, f.shots, (unsigned long long)f.ticks, f.game_seconds, f.cpu_seconds,
           f.game_seconds_per_cpu_second());
    if (!f.failure.empty()) {
        printf("FAILED: %s\n", f.failure.c_str());
        return 1;
    }
    return 0;
}
