// The build refuses flags that would make floating-point results differ
// between machines, and compiles everything without contraction.
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/test_files.h"
#include "tests/tool_run.h"

namespace {

namespace fs = std::filesystem;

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

// The compile flags of a build as its generator records them, one line a
// compile or a target: compile_commands.json where the build exports it
// (each command), else Ninja's build.ninja (the FLAGS of each compile; its
// links have FLAGS too) or else the Makefile generator's flags.make of each
// target (each C_FLAGS and CXX_FLAGS).  `all` gets the whole record, a
// source's own options too.  Empty without one.
std::vector<std::string> recorded_compile_flags(const std::string& build, std::string* all) {
    std::vector<std::string> flags;
    auto each_line = [&](const std::string& path, const std::function<void(const std::string&)>& take) {
        const std::string text = read_file(path);
        *all += text;
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) take(line);
    };
    auto starts = [](const std::string& line, const char* start) { return line.rfind(start, 0) == 0; };
    if (fs::exists(build + "/compile_commands.json")) {
        each_line(build + "/compile_commands.json", [&](const std::string& line) {
            if (starts(line, "  \"command\": ")) flags.push_back(line);
        });
    } else if (fs::exists(build + "/build.ninja")) {
        bool compile = false;  // the build statement the variables belong to
        each_line(build + "/build.ninja", [&](const std::string& line) {
            if (starts(line, "build "))
                compile = line.find(": CXX_COMPILER__") != std::string::npos ||
                          line.find(": C_COMPILER__") != std::string::npos;
            else if (compile && starts(line, "  FLAGS = "))
                flags.push_back(line);
        });
    } else if (fs::is_directory(build + "/CMakeFiles")) {
        for (const auto& e : fs::directory_iterator(build + "/CMakeFiles"))
            if (fs::exists(e.path() / "flags.make"))
                each_line(e.path() / "flags.make", [&](const std::string& line) {
                    if (starts(line, "C_FLAGS = ") || starts(line, "CXX_FLAGS = ")) flags.push_back(line);
                });
    }
    return flags;
}

// Every compile ends its flags on -ffp-contract=off, and nothing in the
// build loosens the floating-point rules, not even for one source.
TEST(FloatFlagsBuild, EveryCompileHasNoContraction) {
    std::string all;
    const std::vector<std::string> compiles = recorded_compile_flags(MOXEL64_BINARY_DIR, &all);
    if (compiles.empty())
        GTEST_SKIP() << "the build folder has no record of its compile flags to check (no compile_commands.json, "
                        "build.ninja or flags.make)";
    for (const std::string& flags : compiles) {
        const size_t last = flags.rfind("-ffp-contract=");
        EXPECT_TRUE(last != std::string::npos && (flags + " ").compare(last, 18, "-ffp-contract=off ") == 0) << flags;
    }
    for (const char* loose : {"-ffast-math", "-Ofast", "-funsafe-math-optimizations", "-fassociative-math",
                              "-freciprocal-math", "-ffinite-math-only", "-fno-signed-zeros", "-ffp-contract=fast",
                              "-ffp-contract=on"})
        EXPECT_EQ(all.find(loose), std::string::npos) << loose;
}

}  // namespace
