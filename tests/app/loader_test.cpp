// The process runner: a top-level program's start state and exit code, the
// digest check, the failures, and a nested child's hand-back to its parent.
#include <sys/stat.h>
#include <unistd.h>

#include "app/launcher.h"
#include "app/loader.h"
#include "pc/pit/pit.h"
#include "tests/app/fatal_text.h"
#include "tests/app/shell_fixture.h"
#include "tests/dos_test_util.h"
#include "tests/loader_fixture.h"

namespace {

// What the test programs saw while they ran.
struct Seen {
    RegisterFile regs;
    u32 code_word, fixup, psp_tail_len;
    u32 vec8, xms_base, heap_top;
    u32 bios_marker, dos_marker, high_marker, psp_marker;
    u32 dos_block;
    bool ran;
    std::vector<std::string> opened;  // the files noted for the program when it started
};
Seen seen;

using LoaderTest = ProgramTest;

u32 rd32_of(const std::vector<u8>& v, size_t at) { return v[at] | v[at + 1] << 8 | v[at + 2] << 16 | (u32)v[at + 3] << 24; }

void entry_returns() {
    seen.ran = true;
    seen.regs = R;
    seen.code_word = rd32(0x400000);
    seen.fixup = rd32(0x400010);
    seen.psp_tail_len = rd8(0x2080);
    seen.vec8 = g_proc->pm_vectors[8];
    seen.xms_base = g_xms_heap.base;
    seen.heap_top = g_heap_top_hint;
    R.EAX = 0x12345678;
}

TEST_F(LoaderTest, TopLevelProgramStartsAndReturnsAL) {
    LeWriter img = small_image(7);
    write_file("C:\\GAME\\TEST.EXE", img.build());
    ModuleDescriptor* mod = add_module("C:\\GAME\\TEST.EXE", entry_returns, "", 0x4FF000);
    g_proc = nullptr;
    seen = {};
    R.EBX = 0xDEAD;  // cleared for the program
    LogCapture log(1);

    int code = rt_run_module(mod, "C:\\GAME\\TEST.EXE", " -x");

    EXPECT_EQ(code, 0x78);
    EXPECT_EQ(rt_exit_code, 0x78);
    ASSERT_TRUE(seen.ran);
    EXPECT_EQ(seen.regs.CS, SEL_CODE);
    EXPECT_EQ(seen.regs.DS, SEL_DATA);
    EXPECT_EQ(seen.regs.SS, SEL_DATA);
    EXPECT_EQ(seen.regs.ES, SEL_PSP);
    EXPECT_EQ(seen.regs.ES_base, 0x2000u);
    EXPECT_EQ(seen.regs.DS_base, 0u);
    EXPECT_EQ(seen.regs.FS | seen.regs.GS, 0);
    EXPECT_EQ(seen.regs.ESP, 0x4FF000u);
    EXPECT_EQ(seen.regs.IF, 1);
    EXPECT_EQ(seen.regs.EAX | seen.regs.EBX | seen.regs.ECX | seen.regs.EDX | seen.regs.ESI | seen.regs.EDI |
                  seen.regs.EBP,
              0u);
    EXPECT_EQ(seen.regs.CF | seen.regs.ZF | seen.regs.DF, 0);
    EXPECT_EQ(seen.code_word, rd32_of(img.object_image(1), 0));
    EXPECT_EQ(seen.fixup, 0x410020u);
    EXPECT_EQ(seen.psp_tail_len, 3u);
    EXPECT_EQ(seen.vec8, 0u);
    EXPECT_EQ(seen.heap_top, 0x412000u);
    EXPECT_EQ(seen.xms_base, 0x420000u);
    EXPECT_EQ(M, nullptr);
    EXPECT_EQ(g_proc, nullptr);
    EXPECT_TRUE(log.contains("run C:\\GAME\\TEST.EXE  -x"));
    EXPECT_TRUE(log.contains("C:\\GAME\\TEST.EXE exited with 120"));
}

TEST_F(LoaderTest, DigestCheck) {
    std::vector<u8> file = small_image().build();
    write_file("C:\\T.EXE", file);
    char digest[41];
    sha1_hex(file.data(), file.size(), digest);
    std::string host = host_of("C:\\T.EXE");

    // No digest built in: the computed one is logged from level 1 on.
    for (int level : {0, 1}) {
        g_proc = nullptr;
        seen = {};
        LogCapture log(level);
        rt_run_module(add_module("C:\\T.EXE", entry_returns), "C:\\T.EXE", "");
        EXPECT_TRUE(seen.ran);
        EXPECT_EQ(log.contains(host + ": SHA-1 " + digest + " (no expected digest built in)"), level == 1);
    }
    // The right digest runs; one byte off is refused with both digests.
    g_proc = nullptr;
    seen = {};
    rt_run_module(add_module("C:\\T.EXE", entry_returns, digest), "C:\\T.EXE", "");
    EXPECT_TRUE(seen.ran);

    file[100] ^= 1;
    write_file("C:\\T.EXE", file);
    char other[41];
    sha1_hex(file.data(), file.size(), other);
    g_proc = nullptr;
    std::string msg =
        host + " is not the version this program was built from \\(SHA-1 " + other + ", expected " + digest + "\\)";
    EXPECT_EXIT(rt_run_module(add_module("C:\\T.EXE", entry_returns, digest), "C:\\T.EXE", ""),
                testing::ExitedWithCode(3), msg);
}

TEST_F(LoaderTest, Failures) {
    g_proc = nullptr;
    ModuleDescriptor* mod = add_module("C:\\T.EXE", entry_returns);
    EXPECT_EXIT(rt_run_module(mod, "C:\\NOPE.EXE", ""), testing::ExitedWithCode(3), "cannot find C:\\\\NOPE.EXE");

    // An executable that cannot be loaded: the fatal path, with the file and
    // the reason in words.
    struct Bad {
        std::vector<u8> bytes;
        const char* reason;
    } bad[] = {
        {{}, "the file is empty"},
        {{'M', 'Z'}, "the file is cut short"},
        {{'#', '!'}, "it is not an LE executable"},
        {std::vector<u8>(100, 'M'), "it is not an LE executable"},
    };
    for (const Bad& b : bad) {
        write_file("C:\\BAD.EXE", b.bytes);
        EXPECT_EXIT(rt_run_module(mod, "C:\\BAD.EXE", ""), testing::ExitedWithCode(3),
                    "/user/BAD.EXE cannot be run: " + std::string(b.reason));
    }

    // Too large: refused before it is read (a sparse file of 17 MB).
    write_file("C:\\BIG.EXE", {'M', 'Z'});
    ASSERT_EQ(truncate(host_of("C:\\BIG.EXE").c_str(), 17 * 1024 * 1024), 0);
    EXPECT_EXIT(rt_run_module(mod, "C:\\BIG.EXE", ""), testing::ExitedWithCode(3), "BIG.EXE: larger than 16 MB");

    write_file("C:\\T.EXE", small_image().build());
    ModuleDescriptor* empty = add_module("C:\\E.EXE", entry_returns);
    empty->entry = 0x402000;
    EXPECT_EXIT(rt_run_module(empty, "C:\\T.EXE", ""), testing::ExitedWithCode(3),
                "E.EXE: indirect call/jump to unknown address 00402000");
}

// The child: looks at what it inherited, changes things and ends with 4Ch.
void child_entry() {
    seen.ran = true;
    seen.bios_marker = rd32(0x400);
    seen.dos_marker = rd32(0x10000);
    seen.high_marker = rd32(0x500000);
    seen.vec8 = g_proc->pm_vectors[8];
    seen.dos_block = g_dos_heap.count;
    seen.opened = g_proc->opened;
    rt_note_opened("/game/FMV/LOGO1.AVI");
    u16 largest;
    dpmi_dos_alloc(0x40, &largest);  // the child's heap is its own: this is 10000h again
    wr32(0x400, 0xB105B105);    // BIOS data area: the parent sees it
    wr32(0x10000, 0xD05D05);    // DOS memory: likewise
    wr32(0x2000, 0xC41DC41D);   // its PSP and environment: the parent keeps its own
    wr32(0x1000, 0xC41DC41D);
    wr32(0x500000, 0xC41DC41D); // above 1 MB: discarded
    rt_sel_alloc(0x1234, 0xFF);
    rt_set_pm_vector(9, 0x401000);
    g_rm_vectors[0x1C] = 0xC41D;
    R.EAX = 0x4CFF;
    rt_exit_process(0xFF);
}

TEST_F(LoaderTest, ChildRunsNestedAndHandsBack) {
    write_file("C:\\CHILD.EXE", small_image(3).build());
    ModuleDescriptor* mod = add_module("C:\\CHILD.EXE", child_entry);

    // The parent's state.
    g_heap_top_hint = 0;
    dpmi_init();
    u16 largest;
    ASSERT_EQ(dpmi_dos_alloc(0x100, &largest), 0x1000);  // 10000h-10FFFh
    u16 parent_sel = rt_sel_alloc(0x10000, 0xFFF);
    g_rm_vectors[0x1C] = 0xAAAA;
    proc_.pm_vectors[8] = 0x401234;
    wr32(0x400, 0xB1);
    wr32(0x10000, 0xD0);
    wr32(0x1000, 0xE1);
    wr32(0x2000, 0xF5);
    wr32(0x500000, 0x1111);
    R.EAX = 0x4B00;
    R.EBX = 0x1234;
    R.ESI = 0x5678;
    R.ESP = 0x2FFF00;
    R.DS_base = 0x1000;
    R.ST[3] = 2.5;
    R.TOP = 3;
    RegisterFile before = R;
    seen = {};
    proc_.opened = {"/game/MOXEL.CFG"};

    int code = rt_run_module(mod, "C:\\CHILD.EXE", " a b");

    EXPECT_EQ(code, 0xFF);
    EXPECT_EQ(rt_exit_code, 0xFF);
    ASSERT_TRUE(seen.ran);
    // What the child inherited.
    EXPECT_EQ(seen.bios_marker, 0xB1u);
    EXPECT_EQ(seen.dos_marker, 0xD0u);
    EXPECT_EQ(seen.high_marker, 0u);
    EXPECT_EQ(seen.vec8, 0u);
    EXPECT_EQ(seen.dos_block, 1u);  // a fresh DOS heap
    EXPECT_TRUE(seen.opened.empty());  // a list of files of its own
    // What the parent has afterwards.
    EXPECT_EQ(M, memory_);
    EXPECT_EQ(g_proc, &proc_);
    EXPECT_TRUE(same_registers(before, R));
    EXPECT_EQ(rd32(0x400), 0xB105B105u);
    EXPECT_EQ(rd32(0x10000), 0xD05D05u);
    EXPECT_EQ(rd32(0x1000), 0xE1u);
    EXPECT_EQ(rd32(0x2000), 0xF5u);
    EXPECT_EQ(rd32(0x500000), 0x1111u);
    EXPECT_EQ(proc_.pm_vectors[8], 0x401234u);
    EXPECT_EQ(proc_.pm_vectors[9], 0u);
    EXPECT_EQ(g_rm_vectors[0x1C], 0xAAAAu);
    EXPECT_EQ(rt_sel_base(parent_sel), 0x10000u);
    EXPECT_EQ(rt_sel_valid(parent_sel + 8), 0);  // the child's descriptor is gone
    // The parent's DOS block is still recorded: a new one does not overlap it.
    EXPECT_EQ(dpmi_heap_find_start(&g_dos_heap, 0x10000), 0);
    EXPECT_EQ(dpmi_dos_alloc(0x10, &largest), 0x1100);
    // The files: the child's are those of the program that ended last; the
    // parent's list is its own still.
    EXPECT_EQ(rt_exit_opened, std::vector<std::string>{"/game/FMV/LOGO1.AVI"});
    EXPECT_EQ(proc_.opened, std::vector<std::string>{"/game/MOXEL.CFG"});
    rt_exit_opened.clear();
}

// How the test programs of FilmPlayerEnds end.
int g_end_code;
bool g_end_error;
void entry_ends() {
    g_proc->error_exit = g_end_error;
    R.EAX = (u32)g_end_code;
}

// The film player run by the game (a child) that gives up on its film (an
// error exit): the game goes on, and the film is named on standard error,
// once in a run.  A film that a key skipped (exit code 2) or that played to
// its end is not named, nor an error exit of another child, nor the player
// run on its own (the launcher tells of its end).
TEST_F(LoaderTest, FilmsTheGamesPlayerGivesUpOnAreNamedOnce) {
    film_failures_forget();
    write_file("D:\\FMV\\PLAY.EXE", small_image().build());
    write_file("C:\\CHILD.EXE", small_image().build());
    ModuleDescriptor* player = add_module("D:\\FMV\\PLAY.EXE", entry_ends);
    ModuleDescriptor* child = add_module("C:\\CHILD.EXE", entry_ends);
    const std::string told = "moxel64: The film player gave up on the film D:\\FMV\\REEL";
    struct {
        const char* what;
        ModuleDescriptor* module;
        const char* tail;
        int code;
        bool error, nested;
        std::string told;
    } cases[] = {
        {"given up on", player, " /quiet /sb D:\\FMV\\REEL1.AVI", 1, true, true,
         told + "1.AVI (exit code 1); the game goes on without it.\n"},
        {"given up on again", player, " /quiet /sb D:\\FMV\\REEL1.AVI", 1, true, true, ""},
        {"skipped by a key", player, " /quiet /sb D:\\FMV\\REEL2.AVI", 2, false, true, ""},
        {"played to its end", player, " /quiet /sb D:\\FMV\\REEL2.AVI", 0, false, true, ""},
        {"the player on its own", player, " /quiet /sb D:\\FMV\\REEL3.AVI", 1, true, false, ""},
        {"another child", child, " D:\\FMV\\REEL4.AVI", 1, true, true, ""},
        {"another film given up on", player, " /quiet /sb D:\\FMV\\REEL2.AVI", 1, true, true,
         told + "2.AVI (exit code 1); the game goes on without it.\n"},
    };
    for (const auto& c : cases) {
        M = memory_;
        g_proc = c.nested ? &proc_ : nullptr;
        g_end_code = c.code;
        g_end_error = c.error;
        const std::string path = c.module == player ? "D:\\FMV\\PLAY.EXE" : "C:\\CHILD.EXE";
        LogCapture log;
        testing::internal::CaptureStderr();
        EXPECT_EQ(rt_run_module(c.module, path.c_str(), c.tail), c.code) << c.what;
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.told) << c.what;
        EXPECT_TRUE(log.contains(path + " exited with " + std::to_string(c.code))) << c.what << ": " << log.text();
        EXPECT_EQ(log.contains("The film player gave up"), !c.told.empty()) << c.what << ": " << log.text();
    }
    M = memory_;
    g_proc = &proc_;
    rt_exit_error = 0;
    film_failures_forget();
}

// An executable inside a CD image that is cut short, or whose directory
// entry places it past the image's volume: the fatal error names it as the
// program knows it, then the image and the reason.  The image lies in a
// folder of a name from outside, named escaped.
TEST_F(LoaderTest, ExecutableInACutImageIsNamedByItsDosPath) {
    const std::string play = dostest::pattern_bytes(64 * 1024), folder = dir_ + "/" + kForgingName,
                      iso = folder + "/moxel.iso", shown = dir_ + "/" + kForgingNameShown + "/moxel.iso";
    ::write_file(dir_ + "/cd/FMV/PLAY.EXE", play);
    std::filesystem::create_directories(folder);
    if (!dostest::make_iso_with_either(dir_ + "/cd", iso))
        GTEST_SKIP() << "neither genisoimage nor xorriso is installed";
    const std::string bytes = read_file(iso);
    size_t at = bytes.find(play.substr(0, 2048));
    ASSERT_NE(at, std::string::npos);
    std::string damaged = bytes;
    const uint32_t past = (uint32_t)(bytes.size() / 2048);
    ASSERT_TRUE(dostest::set_iso_record_field(damaged, "PLAY.EXE;1", 2, past));
    struct {
        std::string image, reason;
    } cases[] = {
        {bytes.substr(0, at + play.size() / 2),
         "the CD image " + shown + " is cut short: it ends at byte " + std::to_string(at + play.size() / 2) +
             ", but the file needs bytes up to " + std::to_string(at + play.size()) +
             ". Make the image again from the CD"},
        {damaged,
         "its directory entry in the CD image " + shown + " is damaged: it gives the file 65536 bytes from sector " +
             std::to_string(past) + ", up to byte " + std::to_string(past * 2048ull + play.size()) +
             ", but the image's volume ends at byte " + std::to_string(bytes.size()) +
             ". Make the image again from the CD"},
    };
    for (const auto& c : cases) {
        ::write_file(iso, c.image);
        ASSERT_TRUE(vfs_mount_cd(iso.c_str()));
        g_proc = nullptr;
        EXPECT_EQ(fataltext::of([&] {
                      rt_run_module(add_module("D:\\FMV\\PLAY.EXE", entry_returns), "D:\\FMV\\PLAY.EXE", "");
                  }),
                  "cannot read D:\\FMV\\PLAY.EXE: " + c.reason);
    }
}

TEST_F(LoaderTest, ClocksRestartAfterAChild) {
    write_file("C:\\CHILD.EXE", small_image().build());
    ModuleDescriptor* mod = add_module("C:\\CHILD.EXE", [] { VirtualClock::now += 10'000'000; });
    rt_irq_init();
    rt_run_module(mod, "C:\\CHILD.EXE", "");
    EXPECT_EQ(g_next_tick, VirtualClock::now + pit_irq0_period_us());
    EXPECT_EQ(g_last_poll, VirtualClock::now);
}

TEST_F(LoaderTest, QuitRequestEndsChildThenParent) {
    write_file("C:\\CHILD.EXE", small_image().build());
    ModuleDescriptor* mod = add_module("C:\\CHILD.EXE", [] {
        seen.ran = true;
        host_request_quit();
        for (;;) poll_tick();  // the next poll ends the child
    });
    // The quit flag cannot be taken back: run in a child process.
    EXPECT_EXIT(
        {
            seen = {};
            int code = -1;
            try {
                rt_run_module(mod, "C:\\CHILD.EXE", "");
            } catch (const RtProcessExit& e) {
                code = e.code;
            }
            bool back = M == memory_ && g_proc == &proc_;
            _exit(seen.ran && rt_exit_code == 0 && code == 0 && back ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// How the program of AProgramsEndClosesTheFilesItLeftOpen ends, what it
// writes last and whether its second handle was created and closed.
enum class Ending { BY_4CH, BY_RETURN, BY_QUIT, BY_FATAL };
Ending g_ending;
const std::string kWrittenLast = dostest::pattern_bytes(600, 32);
bool g_second_closed;

// Saves C:\MOXEL.SET, creates it again through a second handle while the
// first is open, writes it there and closes that handle, which answers
// success (the save ends at the close of its last handle), then ends with
// the first handle open.
void leaves_a_save_open() {
    const int first = dostest::dos_save_next("C:\\MOXEL.SET", dostest::pattern_bytes(1000, 31), false);
    g_second_closed = first >= 5 && dostest::dos_save_next("C:\\MOXEL.SET", kWrittenLast, true) >= 5;
    switch (g_ending) {
    case Ending::BY_4CH: dostest::dos_call(0x4C00); break;
    case Ending::BY_RETURN: R.EAX = 0; break;
    case Ending::BY_QUIT:
        host_request_quit();
        for (;;) poll_tick();  // the next poll ends the program
    case Ending::BY_FATAL: rt_fatal("the program went wrong");
    }
}

// A program's end closes the files it left open, as their closes would:
// the save above ends whole when the program ends by 4Ch, by returning from
// its entry or on a quit, by renaming and in place (the file has a second
// name), and the next start leaves what it wrote.  A fatal end closes
// nothing: the save is left as a killed one is, and the next start puts the
// old content back or removes the temporary, so that a save cut short there
// is never taken for a whole one.  Each run in a child process, which ends
// as the program's process does once the program has ended.
TEST_F(LoaderTest, AProgramsEndClosesTheFilesItLeftOpen) {
    const std::string user = dir_ + "/user", file = host_of("C:\\MOXEL.SET"), other = host_of("C:\\OTHER.SET"),
                      old = dostest::pattern_bytes(300, 33);
    write_file("C:\\T.EXE", small_image().build());
    ModuleDescriptor* mod = add_module("C:\\T.EXE", leaves_a_save_open);
    const struct {
        Ending ending;
        const char* what;
    } endings[] = {{Ending::BY_4CH, "4Ch"},
                   {Ending::BY_RETURN, "its entry returning"},
                   {Ending::BY_QUIT, "a quit"},
                   {Ending::BY_FATAL, "a fatal error"}};
    for (const auto& e : endings) {
        for (bool in_place : {false, true}) {
            SCOPED_TRACE(std::string("ended by ") + e.what + (in_place ? ", in place" : ", by renaming"));
            std::filesystem::remove(other);
            ::write_file(file, old);
            if (in_place) {
                ASSERT_EQ(link(file.c_str(), other.c_str()), 0);
            }
            std::vector<std::string> names = {"MOXEL.SET", "T.EXE"};
            if (in_place) names.insert(names.begin() + 1, "OTHER.SET");
            bool ended_well = false;
            const std::string report = dostest::in_child(
                [&] {
                    dostest::Said said;  // takes what a fatal end says
                    g_ending = e.ending;
                    g_proc = nullptr;
                    rt_run_module(mod, "C:\\T.EXE", "");
                    return g_second_closed ? std::string() : std::string("the second create or close failed");
                },
                &ended_well);
            EXPECT_EQ(report, "");
            const bool fatal = e.ending == Ending::BY_FATAL;
            EXPECT_EQ(ended_well, !fatal);
            // The fatal end left the save under way: its copy, or its
            // temporary.
            EXPECT_EQ(dostest::names_below(user).size(), names.size() + (fatal ? 1 : 0));
            dostest::Said said;
            EXPECT_EQ(dos_recover_killed_saves(), "");
            const std::string now = read_file(file);
            EXPECT_EQ(std::string(now == kWrittenLast ? "what it wrote" : now == old ? "the old content" : "other bytes"),
                      fatal ? "the old content" : "what it wrote");
            if (in_place) {
                EXPECT_EQ(read_file(other), now);
            }
            EXPECT_EQ(dostest::names_below(user), names);
            EXPECT_EQ(said.err(), "");
        }
    }
}

}  // namespace
