// The build-time check of the guest address headers: one name per address
// and one address per name, unless a second name is declared an alias.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/test_files.h"

namespace {

// Runs the project's CMake address check as a separate process on real and made-up headers, and
// judges it by exit status and printed text. A test builds its address lines, header() wraps them
// in a complete header inside the temporary folder, and check() runs the script and leaves its
// output in out_ for the assertions and their failure messages. Both helpers reuse fixed file
// names, so a later call replaces what an earlier one wrote.
class AddressHeaderCheck : public ::testing::Test {
protected:
    // Runs the check on the given headers; returns its exit status, the
    // output in out_.
    int check(const std::string& headers) {
        // The single quotes keep a semicolon-separated header list in one argument; unquoted, the
        // shell would end the command at the first semicolon.
        std::string cmd = std::string("'") + MOXEL64_CMAKE_COMMAND + "' '-DHEADERS=" + headers + "' -P '" +
                          MOXEL64_SOURCE_DIR + "/cmake/check_addresses.cmake' >'" + dir_ + "/out.txt' 2>&1";
        int status = std::system(cmd.c_str());
        out_ = read_file(dir_ + "/out.txt");
        return status;
    }
    // A header of the headers' layout with these address lines.
    std::string header(const std::string& addresses) {
        std::string path = tmp_ / "addresses.h";
        write_file(path, "#pragma once\n#include <cstdint>\nnamespace mxls {\n// ---- data object ----\n\n" +
                             addresses +
                             "\n// ---- sizes, counts and record fields (byte offsets) ----\n\n"
                             "constexpr uint32_t UnitRecord_size = 172;  // bytes\n"
                             "constexpr uint32_t UnitRecord_energy = 0;\n"
                             "constexpr uint32_t TeamRecord_name = 0;  // fields repeat values freely\n}\n");
        return path;
    }
    TempDir tmp_;
    // Bound to a member of tmp_, so tmp_ has to stay declared before it.
    const std::string& dir_ = tmp_.path;
    std::string out_;
};

TEST_F(AddressHeaderCheck, TheProgramsHeadersPass) {
    EXPECT_EQ(check(std::string(MOXEL64_SOURCE_DIR) + "/game/addresses.h;" + MOXEL64_SOURCE_DIR + "/player/addresses.h"),
              0)
        << out_;
}

TEST_F(AddressHeaderCheck, PlantedDuplicatesAreRefusedWithTheLineAndNames) {
    const std::string first = "constexpr uint32_t settle_ticks = 0x628B7C;  // u32\n";
    struct Case {
        const char* what;
        std::string lines;
        const char* message;  // "" = accepted
    } cases[] = {
        {"a doubled line", first + first, "addresses.h:7: settle_ticks is defined twice (first at line 6)"},
        {"two names, one address", first + "constexpr uint32_t delay_ticks = 0x628b7c;  // other piece\n",
         "addresses.h:7: delay_ticks names address 628B7Ch, already named settle_ticks"},
        {"one name, two addresses", first + "constexpr uint32_t settle_ticks = 0x628B80;\n",
         "settle_ticks is defined twice"},
        {"a declared alias", first + "constexpr uint32_t delay_ticks = settle_ticks;  // alias\n", ""},
        {"a second name not declared an alias", first + "constexpr uint32_t delay_ticks = settle_ticks;\n",
         "delay_ticks = settle_ticks gives an address a second name; mark it \"// alias\""},
        {"an alias of an alias",
         first + "constexpr uint32_t delay_ticks = settle_ticks;  // alias\n"
                 "constexpr uint32_t countdown = delay_ticks;  // alias\n",
         "countdown is an alias of delay_ticks, itself an alias of settle_ticks"},
        {"an alias of nothing named", first + "constexpr uint32_t delay_ticks = setle_ticks;  // alias\n",
         "delay_ticks is an alias of setle_ticks, which is no address named above it"},
        {"an address computed", first + "constexpr uint32_t next_ticks = settle_ticks + 4;\n",
         "next_ticks = settle_ticks + 4 is neither an address nor an alias"},
    };
    for (const Case& c : cases) {
        int status = check(header(c.lines));
        // An empty message marks a case that must pass; the others need both a failing status and
        // their text, so a failure for another reason doesn't count.
        if (!*c.message) {
            EXPECT_EQ(status, 0) << c.what << "\n" << out_;
        } else {
            EXPECT_NE(status, 0) << c.what;
            EXPECT_NE(out_.find(c.message), std::string::npos) << c.what << "\n" << out_;
        }
    }
}

TEST_F(AddressHeaderCheck, EachProgramHasItsOwnAddresses) {
    std::string game = header("constexpr uint32_t frame_count = 0x45DCD7;\n");
    // The second header needs its own file name, since header() returns the same path each time.
    // The shared value 0x45DCD7 is accepted because the two names belong to different namespaces.
    std::string player = tmp_ / "player.h";
    write_file(player, "namespace play {\n// ---- data object ----\nconstexpr uint32_t film_frames = 0x45DCD7;\n}\n");
    EXPECT_EQ(check(game + ";" + player), 0) << out_;
}

}  // namespace
