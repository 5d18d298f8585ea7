// The helpers of the tests under Xvfb that decide what those tests see: the
// display number each run starts its search from.
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/app/xvfb_fixture.h"

namespace {

// XVFB_FIRST as the test sets it, put back afterwards.
class XvfbFirst : public ::testing::Test {
protected:
    void SetUp() override {
        const char* first = getenv("XVFB_FIRST");
        had_ = first != nullptr;
        if (had_) saved_ = first;
    }
    void TearDown() override {
        if (had_) setenv("XVFB_FIRST", saved_.c_str(), 1);
        else unsetenv("XVFB_FIRST");
    }

    bool had_ = false;
    std::string saved_;
};

// Each run starts from a number moved by its own offset: XVFB_FIRST plus the
// offset, or without it a number of this process's in 100..899 moved by the
// offset (around that range), so that runs side by side search apart.
TEST_F(XvfbFirst, EachRunsOffsetMovesItsNumber) {
    setenv("XVFB_FIRST", "50", 1);
    EXPECT_EQ(xvfb::first_display_number(200), 250);
    EXPECT_EQ(xvfb::first_display_number(400), 450);

    unsetenv("XVFB_FIRST");
    const int a = xvfb::first_display_number(200), b = xvfb::first_display_number(400);
    for (int n : {a, b}) {
        EXPECT_GE(n, 100);
        EXPECT_LT(n, 900);
    }
    EXPECT_EQ((b - a + 800) % 800, 200) << a << " " << b;
}

}  // namespace
