// The check that ends a fuzz run (fuzz/crash-files.sh): a crash, leak,
// time-out or out-of-memory file that libFuzzer wrote during the run fails
// it and is named; files of earlier runs and the run's other files do not.
#include <chrono>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/test_files.h"
#include "tests/tool_run.h"

namespace {

namespace fs = std::filesystem;

class FuzzCrashFiles : public ::testing::Test {
protected:
    void SetUp() override { write_file(stamp_, ""); }

    // A file written `seconds` after the stamp (before it when negative).
    void file(const std::string& name, int seconds) {
        write_file(tmp_ / name, "input");
        fs::last_write_time(tmp_ / name, fs::last_write_time(stamp_) + std::chrono::seconds(seconds));
    }
    // The check's exit status; what it wrote in out_.
    int check() {
        out_ = run_output("sh '" MOXEL64_SOURCE_DIR "/fuzz/crash-files.sh' '" + tmp_.path + "' '" + stamp_ +
                          "' 2>&1; echo \"status $?\"");
        const size_t at = out_.rfind("status ");
        return at == std::string::npos ? -1 : std::stoi(out_.substr(at + 7));
    }

    TempDir tmp_;
    const std::string stamp_ = tmp_ / "run-started";
    std::string out_;
};

TEST_F(FuzzCrashFiles, OnlyOtherFilesAndEarlierRunsPass) {
    file("crash-0123abcd", -10);
    file("slow-unit-4567", 5);
    EXPECT_EQ(check(), 0) << out_;
    EXPECT_EQ(out_, "status 0\n");
}

TEST_F(FuzzCrashFiles, EachKindWrittenDuringTheRunFailsItAndIsNamed) {
    for (const char* name : {"crash-0123", "fork-crash-4567", "leak-89ab", "timeout-cdef", "oom-fedc"}) {
        SCOPED_TRACE(name);
        file(name, 5);
        EXPECT_EQ(check(), 1);
        EXPECT_NE(out_.find(tmp_ / name), std::string::npos) << out_;
        fs::remove(tmp_ / name);
    }
}

}  // namespace
