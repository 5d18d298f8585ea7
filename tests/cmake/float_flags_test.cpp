// The build refuses flags that would make floating-point results differ
// between machines, and compiles everything without contraction.
#include <string>

#include <gtest/gtest.h>

#include "tests/test_files.h"
#include "tests/tool_run.h"

namespace {

// Configures the project in a scratch folder; what CMake printed.
std::string configure(const TempDir& dir, const std::string& options) {
    return run_output("'" MOXEL64_CMAKE_COMMAND "' -S '" MOXEL64_SOURCE_DIR "' -B '" + dir.path +
                      "' -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF " + options + " 2>&1");
}

struct LooseFlags {
    const char* name;
    const char* options;
    const char* refused;
};
void PrintTo(const LooseFlags& f, std::ostream* os) { *os << f.refused; }

class FloatFlags : public ::testing::TestWithParam<LooseFlags> {};

TEST_P(FloatFlags, AreRefused) {
    TempDir dir;
    std::string out = configure(dir, GetParam().options);
    EXPECT_NE(out.find(std::string("holds ") + GetParam().refused), std::string::npos) << out;
    EXPECT_NE(out.find("Configuring incomplete"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(Build, FloatFlags,
                         ::testing::Values(LooseFlags{"FastMath", "'-DCMAKE_CXX_FLAGS=-O2 -ffast-math'", "-ffast-math"},
                                           LooseFlags{"OfastInBuildType",
                                                      "-DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE=-Ofast",
                                                      "-Ofast"},
                                           LooseFlags{"UnsafeMathInC", "-DCMAKE_C_FLAGS=-funsafe-math-optimizations",
                                                      "-funsafe-math-optimizations"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FloatFlagsBuild, EveryCompileHasNoContraction) {
    // The Makefile generator's record of the compile flags.
    std::string commands = read_file(MOXEL64_BINARY_DIR "/CMakeFiles/moxel.dir/flags.make");
    if (commands.empty()) GTEST_SKIP() << "not built with the Makefile generator";
    EXPECT_NE(commands.find("-ffp-contract=off"), std::string::npos) << commands;
    EXPECT_EQ(commands.find("-ffast-math"), std::string::npos);
}

}  // namespace
