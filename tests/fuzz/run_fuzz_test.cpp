// fuzz/run-fuzz.sh on a small libFuzzer target of its own, built with clang
// as the script builds the project's targets: a crash file the run wrote
// fails it and is named, also when libFuzzer itself ended with status 0 (in
// fork mode, after a starting input crashed) and also where a user's own
// -artifact_prefix put it; a file of an earlier run does not fail the next.
#include <stdint.h>

#include <filesystem>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "tests/test_files.h"
#include "tests/tool_run.h"

namespace {

namespace fs = std::filesystem;

// The only input the stand-in target crashes on, and the name libFuzzer
// gives its crash file (crash-, then the input's SHA-1).
const std::string kCrashing = "BOOM";
const std::string kCrashFile = "crash-2deb1bb4344e17f4b9f2c1063fc8a02b2fe6dc86";

constexpr uint32_t fnv1a(const char* s) {
    uint32_t h = 2166136261u;
    for (; *s; s++) h = (h ^ (uint8_t)*s) * 16777619u;
    return h;
}

class RunFuzz : public ::testing::Test {
protected:
    // A tree with the two scripts, a seeds script that makes one harmless
    // seed and a project of the one target fuzz_stand_in.  It compares a
    // hash of the input, so the fuzzer cannot work its way to the crash in
    // a short run.
    static void SetUpTestSuite() {
        tree_ = new TempDir("run-fuzz");
        const std::pair<std::string, std::string> scripts[] = {
            {"run-fuzz.sh", read_file(MOXEL64_SOURCE_DIR "/fuzz/run-fuzz.sh")},
            {"crash-files.sh", read_file(MOXEL64_SOURCE_DIR "/fuzz/crash-files.sh")},
            {"seeds.sh", "#!/bin/sh\nmkdir -p \"$2\" && printf seed > \"$2/seed\"\n"}};
        for (const auto& [name, text] : scripts) {
            write_file(*tree_ / ("fuzz/" + name), text);
            fs::permissions(*tree_ / ("fuzz/" + name), fs::perms::owner_exec, fs::perm_options::add);
        }
        write_file(*tree_ / "CMakeLists.txt",
                   "cmake_minimum_required(VERSION 3.16)\n"
                   "project(stand_in CXX)\n"
                   "add_executable(fuzz_stand_in stand_in.cpp)\n"
                   "target_compile_options(fuzz_stand_in PRIVATE -fsanitize=fuzzer)\n"
                   "target_link_options(fuzz_stand_in PRIVATE -fsanitize=fuzzer)\n");
        write_file(*tree_ / "stand_in.cpp",
                   "#include <stddef.h>\n#include <stdint.h>\n#include <stdlib.h>\n"
                   "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {\n"
                   "    uint32_t h = 2166136261u;\n"
                   "    for (size_t i = 0; i < size; i++) h = (h ^ data[i]) * 16777619u;\n"
                   "    if (h == " + std::to_string(fnv1a(kCrashing.c_str())) + "u) abort();\n"
                   "    return 0;\n}\n");
    }
    static void TearDownTestSuite() {
        delete tree_;
        tree_ = nullptr;
    }
    // The run's folders go; the build stays for the next test.
    void TearDown() override { fs::remove_all(work_); }

    // Runs the script for a second in fork mode with the options; its exit
    // status, and all it wrote in out_.
    int run_fuzz(const std::string& options) {
        int status;
        out_ = run_output("cd '" + tree_->path + "' && fuzz/run-fuzz.sh fuzz_stand_in 1 -fork=1 " + options + " 2>&1",
                          &status);
        return status;
    }
    // The check's list of failed inputs names the file, on a line of its own.
    bool names(const std::string& path) const { return out_.find("\n" + path + "\n") != std::string::npos; }

    static TempDir* tree_;
    const std::string work_ = *tree_ / "build-fuzz/work/fuzz_stand_in";
    TempDir user_{"run-fuzz-user"};
    std::string out_;
};
TempDir* RunFuzz::tree_ = nullptr;

TEST_F(RunFuzz, AStartingInputThatCrashesFailsItsOwnRunOnly) {
    write_file(work_ + "/corpus/crashing", kCrashing);
    EXPECT_NE(run_fuzz(""), 0) << out_;
    EXPECT_TRUE(names("build-fuzz/work/fuzz_stand_in/" + kCrashFile)) << out_;

    // The next run, from harmless inputs, passes though the crash file of
    // the first one lies where it looks.
    fs::remove(work_ + "/corpus/crashing");
    ASSERT_TRUE(fs::exists(work_ + "/" + kCrashFile))
        << "the test's set-up: the first run's crash file is there when the next run starts";
    EXPECT_EQ(run_fuzz(""), 0) << out_;
}

// libFuzzer takes the last -artifact_prefix given; the check looks there.
TEST_F(RunFuzz, CrashFilesAreLookedForWithTheUsersLastArtifactPrefix) {
    write_file(work_ + "/corpus/crashing", kCrashing);
    const std::string first = user_ / "first/", last = user_ / "last/run1-";
    fs::create_directories(user_ / "first");
    fs::create_directories(user_ / "last");
    EXPECT_NE(run_fuzz("-artifact_prefix='" + first + "' -artifact_prefix='" + last + "'"), 0) << out_;
    EXPECT_TRUE(names(last + kCrashFile)) << out_;
}

}  // namespace
