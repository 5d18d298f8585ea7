// The headless demo soak on the generated game folder: the self-running demo
// plays whole rounds between computer teams with no fatal error and no hang.
#include <gtest/gtest.h>

#include "tools/demo-game/soak.h"

TEST(DemoSoak, DemoPlaysFiveWholeRounds) {
    demo::SoakOptions opt;
    opt.game_dir = MOXEL64_BINARY_DIR "/demo-game";
    opt.rounds = 5;
    opt.seed = 7;
    demo::SoakFigures f = demo::run_soak(opt);
    EXPECT_EQ(f.failure, "");
    EXPECT_EQ(f.rounds, 5);
    EXPECT_GE(f.turns, 5);
    EXPECT_GE(f.shots, 5);
    printf("soak: %d rounds, %d turns, %d shots, %.0f game seconds, %.0f game seconds per processor second\n", f.rounds,
           f.turns, f.shots, f.game_seconds, f.game_seconds_per_cpu_second());
}
