// The check that keeps raw divisions out of translated code flags a division
// by a value and passes divisions by constants and divisions whose line says
// why the divisor is never 0.
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/test_files.h"
#include "tests/tool_run.h"

namespace {

TEST(DivisionCheck, FlagsRawDivisionsOnly) {
    TempDir dir;
    std::ofstream(dir / "planted.cpp") <<
        "i32 a = x / 512, b = x % 10;\n"                        // 1: constants
        "u32 c = n / (u32)kSteps + m / (2 * WIDTH);\n"          // 2: constant names, a cast
        "i32 d = idiv_quot(x, y);\n"                            // 3: the checked helper
        "i32 e = x / y;  // divisor: y is 1 to 8\n"             // 4: marked
        "// divisor: count > 0\n"
        "i %= count;\n"                                         // 6: marked above
        "const char* s = \"a / b\";  // x / y in a comment\n"   // 7: no code
        "i32 f = x / y;\n"                                      // 8: flagged
        "i %= count;\n"                                         // 9: flagged
        "i32 g = x / (y + 1);\n"                                // 10: flagged
        "i32 h = x / -rd32(a);\n";                              // 11: flagged
    std::string out = run_output("'" MOXEL64_PYTHON3 "' '" MOXEL64_SOURCE_DIR "/tools/check-divisions.py' '" +
                                 dir.path + "'; echo status=$?");
    for (int line : {8, 9, 10, 11})
        EXPECT_NE(out.find("planted.cpp:" + std::to_string(line) + ":"), std::string::npos) << line << "\n" << out;
    for (int line : {1, 2, 3, 4, 6, 7})
        EXPECT_EQ(out.find("planted.cpp:" + std::to_string(line) + ":"), std::string::npos) << line << "\n" << out;
    EXPECT_NE(out.find("status=1"), std::string::npos) << out;
}

}  // namespace
