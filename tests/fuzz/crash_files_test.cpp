// The check that ends a fuzz run (fuzz/crash-files.sh): a crash, leak,
// time-out or out-of-memory file that libFuzzer wrote with the run's artifact
// prefix during the run fails it and is named; files of earlier runs and the
// run's other files do not.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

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

// The files libFuzzer writes for an input: the artifact prefix, the kind and
// the input's SHA-1 (crash-, leak-, timeout-, oom- and slow-unit- as clang
// 14's libFuzzer writes them; the check takes fork-crash- as a crash too).
// Each kind of failed input written during the run fails it and is named,
// with the run's prefix only, whether that prefix is the folder alone or
// goes on into the names.  A slow unit did not fail: libFuzzer writes it
// and goes on.
struct Kind {
    const char* start;
    bool fails;
};
constexpr Kind kKinds[] = {{"crash-", true}, {"fork-crash-", true}, {"leak-", true},
                           {"timeout-", true}, {"oom-", true}, {"slow-unit-", false}};

TEST_F(FuzzCrashFiles, EachKindWithTheRunsPrefixFailsItAndIsNamedAndNoOther) {
    for (const std::string prefix : {"", "run1-"}) {
        for (const Kind& kind : kKinds) {
            SCOPED_TRACE("prefix '" + prefix + "', " + kind.start);
            const std::string own = prefix + kind.start + "0123";
            // Another run's file, and where the run's prefix goes on past
            // the folder, one without a prefix.
            std::vector<std::string> others = {std::string("run2-") + kind.start + "4567"};
            if (!prefix.empty()) others.push_back(std::string(kind.start) + "89ab");
            for (const std::string& name : others) file(name, 5);
            file(own, 5);
            EXPECT_EQ(check(prefix), kind.fails ? 1 : 0) << out_;
            EXPECT_EQ(out_.find(tmp_ / own) != std::string::npos, kind.fails) << out_;
            for (const std::string& name : others) EXPECT_EQ(out_.find("/" + name), std::string::npos) << out_;
            for (const std::string& name : others) fs::remove(tmp_ / name);
            fs::remove(tmp_ / own);
        }
    }
}

}  // namespace
