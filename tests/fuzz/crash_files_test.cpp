// The check that ends a fuzz run (fuzz/crash-files.sh): a crash, leak,
// time-out or out-of-memory file that libFuzzer wrote with the run's artifact
// prefix during the run fails it and is named; files of earlier runs and the
// run's other files do not.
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
    // The check's exit status for the artifact prefix (by default the
    // folder); what it wrote in out_.
    int check(const std::string& prefix = "") {
        int status;
        out_ = run_output("sh '" MOXEL64_SOURCE_DIR "/fuzz/crash-files.sh' '" + tmp_ / prefix + "' '" + stamp_ + "' 2>&1",
                          &status);
        return status;
    }

    TempDir tmp_;
    const std::string stamp_ = tmp_ / "run-started";
    std::string out_;
};

TEST_F(FuzzCrashFiles, OnlyOtherFilesAndEarlierRunsPass) {
    file("crash-0123abcd", -10);
    file("slow-unit-4567", 5);
    EXPECT_EQ(check(), 0) << out_;
    EXPECT_EQ(out_, "");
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

// A prefix that goes on past the folder starts the names of the run's files.
TEST_F(FuzzCrashFiles, ThePrefixStartsTheNamesOfTheRunsFiles) {
    file("run1-crash-0123", 5);
    file("crash-4567", 5);
    EXPECT_EQ(check("run1-"), 1);
    EXPECT_NE(out_.find(tmp_ / "run1-crash-0123"), std::string::npos) << out_;
    EXPECT_EQ(out_.find("/crash-4567"), std::string::npos) << out_;
}

}  // namespace
