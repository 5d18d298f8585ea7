// Int 21h 4Bh: which program a path and command tail run, with what command
// tail, and what the caller gets back.
#include "tests/loader_fixture.h"

namespace {

struct ChildSeen {
    bool ran;
    std::string tail;
};
ChildSeen child;

void recording_child() {
    child.ran = true;
    u32 n = rd8(0x2080);
    child.tail.clear();
    for (u32 i = 0; i < n; i++) child.tail.push_back((char)rd8(0x2081 + i));
    rt_exit_process(0xFF);
}

class ExecTest : public ProgramTest {
protected:
    void SetUp() override {
        ProgramTest::SetUp();
        write_file("D:\\FMV\\PLAY.EXE", small_image().build());
        add_module("D:\\FMV\\PLAY.EXE", recording_child);
        g_heap_top_hint = 0;
        dpmi_init();
    }
    // Issues 4Bh with the path and a command tail in the PSP form.
    void exec(const std::string& path, const std::string& tail) {
        put_string(0x8000, path);
        wr8(0x8400, (u8)tail.size());
        for (size_t i = 0; i < tail.size(); i++) wr8(0x8401 + (u32)i, (u8)tail[i]);
        wr8(0x8401 + (u32)tail.size(), 0x0D);
        // Parameter block at ES:EBX: environment, tail offset, tail selector.
        R.ES = SEL_DATA;
        R.ES_base = 0;
        R.EBX = 0x8800;
        wr32(0x8806, 0x8400);
        wr16(0x880A, SEL_DATA);
        R.EDX = 0x8000;
        R.EAX = 0x12344B00;
        R.ESI = 0x600D;
        R.CF = 1;
        child = {};
        rt_exit_code = 7;
        dos_exec();
    }
};

TEST_F(ExecTest, RunsThePlayerThroughPathsAndCommandLines) {
    struct Case {
        const char* path;
        const char* tail;
        const char* child_tail;  // null: nothing runs
    };
    const Case cases[] = {
        {"D:\\FMV\\PLAY.EXE", " /modex D:\\FMV\\X.AVI", " /modex D:\\FMV\\X.AVI"},
        {"d:\\fmv\\play", "", ""},
        {"C:\\COMMAND.COM", " /c D:\\FMV\\PLAY.EXE x", " x"},
        {"C:\\DOS\\command.com", " -C D:\\FMV\\PLAY.EXE  >NUL\r", ""},
        {"C:\\CMD.EXE", " /cD:\\FMV\\PLAY.EXE", ""},
        {"C:/DOS4GW.EXE", "D:\\FMV\\PLAY.EXE y", " y"},
        {"C:\\DOS4G.EXE", " D:\\FMV\\PLAY.EXE", ""},
        {"C:\\DOS4GW.COM", " D:\\FMV\\PLAY.EXE", nullptr},
        {"C:\\COMMAND.COM", " /k D:\\FMV\\PLAY.EXE", nullptr},  // "/k" is taken as the program
        {"C:\\NOSUCH.EXE", " D:\\FMV\\PLAY.EXE", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " |" + c.tail + "|");
        exec(c.path, c.tail);
        EXPECT_EQ(R.ESI, 0x600Du);
        if (c.child_tail) {
            EXPECT_TRUE(child.ran);
            EXPECT_EQ(child.tail, c.child_tail);
            EXPECT_EQ(R.CF, 0);
            EXPECT_EQ(R.EAX, 0x12344B00u);
            EXPECT_EQ(rt_exit_code, 0xFF);
        } else {
            EXPECT_FALSE(child.ran);
            EXPECT_EQ(R.CF, 1);
            EXPECT_EQ(R.EAX, 0x12340002u);
            EXPECT_EQ(rt_exit_code, 7);
        }
    }
}

TEST_F(ExecTest, LogsWhatItRunsAndWhatIsMissing) {
    LogCapture log;
    exec("C:\\BIN\\FOO", " 1");
    EXPECT_TRUE(log.contains("exec \"C:\\BIN\\FOO\" \" 1\""));
    EXPECT_TRUE(log.contains("exec: no recompiled program for C:\\BIN\\FOO.EXE"));
}

TEST_F(ExecTest, LongTailIsCut) {
    std::string tail(250, 'a');
    tail[0] = ' ';
    exec("D:\\FMV\\PLAY.EXE", tail);
    EXPECT_TRUE(child.ran);
    EXPECT_EQ(child.tail, tail.substr(0, 126));
}

}  // namespace

namespace {

TEST_F(ExecTest, CommandLinesUseTheCurrentDirectory) {
    // "cd" changes drive and directory and runs nothing.
    exec("C:\\COMMAND.COM", " /c cd \\BIN");
    EXPECT_EQ(R.CF, 0);
    EXPECT_EQ(rt_exit_code, 0);
    EXPECT_FALSE(child.ran);
    EXPECT_EQ(g_dos.drive, 2u);
    EXPECT_STREQ(g_dos.cwd[2], "BIN");

    // A bare program name is found in the current directory only.
    exec("C:\\COMMAND.COM", " /c PLAY.EXE >NUL");
    EXPECT_FALSE(child.ran);
    EXPECT_EQ(R.CF, 1);
    exec("C:\\COMMAND.COM", " /c cd D:\\FMV");
    EXPECT_EQ(g_dos.drive, 3u);
    exec("C:\\COMMAND.COM", " /c PLAY.EXE >NUL");
    EXPECT_TRUE(child.ran);
    EXPECT_EQ(child.tail, "");

    // A directory too long to keep (over 127 characters) is refused, and the
    // caller is told: the command failed and the directory stays.
    std::string deep;
    for (int i = 0; i < 15; i++) deep += "\\ABCDEFGH";
    exec("C:\\COMMAND.COM", " /c cd C:" + deep);
    EXPECT_EQ(R.CF, 1);
    EXPECT_EQ(lo16(R.EAX), 2);
    EXPECT_EQ(g_dos.drive, 3u);
    EXPECT_STREQ(g_dos.cwd[2], "BIN");
    exec("C:\\COMMAND.COM", " /c cd C:" + deep.substr(0, 90));
    EXPECT_EQ(R.CF, 0);
    EXPECT_EQ(g_dos.drive, 2u);
}

}  // namespace
