// The build-time generation of the address tables.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "tests/test_files.h"

namespace {

// Runs the CMake table generator on small invented sources and inspects the files it produces.
// Tests save sources with write(), join their paths with semicolons for generate(), then read
// mxls_table.cpp, mxls_funcs.h or the captured messages from the same temporary folder. The prefix
// is fixed to mxls, so functions of another prefix serve as input to be ignored.
class TableGenerator : public ::testing::Test {
protected:
    std::string write(const std::string& name, const std::string& text) {
        write_file(tmp_ / name, text);
        return tmp_ / name;
    }
    int generate(const std::string& sources) {
        std::string cmd = std::string("'") + MOXEL64_CMAKE_COMMAND + "' -DPREFIX=mxls -DOUT_DIR='" + dir_ +
                          "' '-DSOURCES=" + sources + "' -P '" + MOXEL64_SOURCE_DIR +
                          "/cmake/gen_table.cmake' >'" + dir_ + "/out.txt' 2>&1";
        // This is the raw result of std::system, so the tests only compare it with 0.
        return std::system(cmd.c_str());
    }
    TempDir tmp_;
    const std::string& dir_ = tmp_.path;
};

// Three definitions count: 40a000 and 40b000 from the first source, 403000 from the second. The
// declaration, the play_ function, the indented definition and the five-digit name are left out.
// As a.cpp is passed first, finding 403000 before 40a000 shows that sorting spans all sources.
TEST_F(TableGenerator, SortsDefinitionsAndIgnoresDeclarationsAndOtherPrograms) {
    std::string a = write("a.cpp",
                          "void mxls_40a000() {\n}\nvoid mxls_401000();\nvoid play_400690() {\n}\nvoid mxls_40b000() { RET(); }\n"
                          "  void mxls_402000() {\n}\n");
    std::string b = write("b.cpp", "void mxls_403000() {\n  RET();\n}\nvoid mxls_40100() {\n}\n");
    ASSERT_EQ(generate(a + ";" + b), 0) << read_file(dir_ + "/out.txt");
    std::string table = read_file(dir_ + "/mxls_table.cpp");
    size_t p1 = table.find("{0x403000u, mxls_403000}");
    size_t p2 = table.find("{0x40a000u, mxls_40a000}");
    ASSERT_NE(p1, std::string::npos);
    ASSERT_NE(p2, std::string::npos);
    EXPECT_LT(p1, p2);
    EXPECT_NE(table.find("mxls_funcs_count = 3;"), std::string::npos);
    EXPECT_NE(table.find("{0x40b000u, mxls_40b000}"), std::string::npos);  // one-line definition
    EXPECT_EQ(table.find("401000"), std::string::npos);
    EXPECT_EQ(table.find("play_"), std::string::npos);
    std::string decls = read_file(dir_ + "/mxls_funcs.h");
    EXPECT_NE(decls.find("void mxls_403000();"), std::string::npos);
}

// Each source is valid alone; the clash appears only when both are read in one run.
TEST_F(TableGenerator, DuplicateAddressIsABuildError) {
    std::string a = write("a.cpp", "void mxls_401000() {\n}\n");
    std::string b = write("b.cpp", "void mxls_401000() {\n}\n");
    EXPECT_NE(generate(a + ";" + b), 0);
    EXPECT_NE(read_file(dir_ + "/out.txt").find("mxls_401000 is defined twice"), std::string::npos);
}

// A source without matching functions is no error: the table file is still written, with a count
// of 0.
TEST_F(TableGenerator, EmptyProgramGivesAnEmptyTable) {
    std::string a = write("a.cpp", "int x;\n");
    ASSERT_EQ(generate(a), 0);
    EXPECT_NE(read_file(dir_ + "/mxls_table.cpp").find("mxls_funcs_count = 0;"), std::string::npos);
}

}  // namespace
