// Streams and handle-level file functions over DOS.
#include "game/00-clib/mxls_clib.h"
#include "game/addresses.h"
#include "player/00-clib/play_clib.h"
#include "tests/dos_test_util.h"
#include "tests/runtime/clib/clib_fixture.h"

#include "mxls_funcs.h"
#include "play_funcs.h"

namespace {

constexpr u32 kName = 0x50000, kMode = 0x50100, kBuf = 0x60000;

// Runs the game's copy of the library, or the player's after use_player().
class ClibStdio : public ClibTest {
protected:
    void SetUp() override {
        ClibTest::SetUp();
        open();
    }
    void use_player() {
        open(clib_player);
        player_ = true;
    }
    u32 fopen_(const std::string& name, const std::string& mode) {
        put_string(kName, name);
        put_string(kMode, mode);
        R.EAX = kName;
        R.EDX = kMode;
        return call_lib(player_ ? play_fopen : mxls_43aafa);
    }
    u32 fread_(u32 dst, u32 size, u32 count, u32 stream) {
        R.EAX = dst;
        R.EDX = size;
        R.EBX = count;
        R.ECX = stream;
        return call_lib(player_ ? play_413281 : mxls_43ae40);
    }
    u32 fwrite_(u32 src, u32 size, u32 count, u32 stream) {
        EXPECT_FALSE(player_) << "the player has no fwrite";
        R.EAX = src;
        R.EDX = size;
        R.EBX = count;
        R.ECX = stream;
        return call_lib(mxls_43b043);
    }
    i32 fseek_(u32 stream, i32 offset, u32 origin) {
        R.EAX = stream;
        R.EDX = (u32)offset;
        R.EBX = origin;
        return (i32)call_lib(player_ ? play_413542 : mxls_43abd2);
    }
    i32 ftell_(u32 stream) {
        R.EAX = stream;
        return (i32)call_lib(player_ ? play_4134d0 : mxls_43acce);
    }
    i32 fgetc_(u32 stream) {
        EXPECT_TRUE(player_) << "the game has no fgetc";
        R.EAX = stream;
        return (i32)call_lib(play_fgetc);
    }
    i32 fclose_(u32 stream) {
        R.EAX = stream;
        return (i32)call_lib(player_ ? play_fclose : mxls_43acfe);
    }
    static bool handle_open(int h) { return g_dos.handles[h].in_use != 0; }
    bool player_ = false;
};

TEST_F(ClibStdio, ModesChooseTheDosOpen) {
    struct Case {
        const char* mode;
        u8 function;  // the last open or create
        int al;       // -1: not looked at (create)
        bool exists;
    };
    const Case cases[] = {
        {"rb", 0x3D, 0, true},  {"r", 0x3D, 0, true},   {"r+b", 0x3D, 2, true}, {"wb", 0x3C, -1, true},
        {"w+", 0x3C, -1, true}, {"ab", 0x3D, 1, true},  {"a+", 0x3D, 2, true},  {"ab", 0x3C, -1, false},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(host_of("C:\\F.DAT"));
        tap_.calls.clear();
        if (c.exists) add_file("F.DAT", "xyz");
        u32 s = fopen_("F.DAT", c.mode);
        ASSERT_NE(s, 0u) << c.mode;
        auto opens = tap_.of(0x21, c.function);
        ASSERT_FALSE(opens.empty()) << c.mode;
        EXPECT_EQ(opens.back().edx, kName);
        if (c.al >= 0) {
            EXPECT_EQ(lo8(opens.back().eax), c.al) << c.mode;
        }
        // The record's buffered count is 0: inline readers always call fgetc.
        EXPECT_EQ(rd32(s + 4), 0u);
        EXPECT_EQ(rd32(s + 12) & 4, 0u);
        fclose_(s);
    }
    // Appending starts at the end of the file.
    add_file("F.DAT", "xyz");
    u32 s = fopen_("F.DAT", "ab");
    put_string(kBuf, "!!");
    EXPECT_EQ(fwrite_(kBuf, 2, 1, s), 1u);
    EXPECT_EQ(fclose_(s), 0);
    EXPECT_EQ(file("F.DAT"), "xyz!!");
}

TEST_F(ClibStdio, FailuresReturnZeroAndKeepNothing) {
    use_player();
    u32 before = clib_heap_alloc(clib_state(clib_player).heap, 16);
    clib_heap_free(clib_state(clib_player).heap, before);
    EXPECT_EQ(fopen_("NONE.DAT", "rb"), 0u);
    EXPECT_EQ(fopen_("NONE.DAT", "q"), 0u);
    EXPECT_EQ(fopen_("NONE.DAT", ""), 0u);
    // The record of the failed open went back to the heap.
    EXPECT_EQ(clib_heap_alloc(clib_state(clib_player).heap, 16), before);
    // Calls on something that is no stream.
    EXPECT_EQ(fread_(kBuf, 1, 4, 0x1234), 0u);
    EXPECT_EQ(fclose_(0x1234), -1);
    EXPECT_EQ(ftell_(0x1234), -1);
    EXPECT_EQ(fgetc_(0x1234), -1);
}

TEST_F(ClibStdio, FreadReturnsWholeItems) {
    add_file("T.DAT", "ABCDEFGHIJ");
    u32 s = fopen_("T.DAT", "rb");
    // Three items of 4 bytes: two whole ones, the partial bytes are in the buffer.
    EXPECT_EQ(fread_(kBuf, 4, 3, s), 2u);
    EXPECT_EQ(get_string(kBuf), "ABCDEFGHIJ");
    EXPECT_EQ(fread_(kBuf, 4, 1, s), 0u);  // at the end
    // Item size or count 0 reads nothing.
    fseek_(s, 0, 0);
    EXPECT_EQ(fread_(kBuf, 0, 5, s), 0u);
    EXPECT_EQ(fread_(kBuf, 5, 0, s), 0u);
    EXPECT_EQ(ftell_(s), 0);
    // Tags of 4 bytes with size 1: 4 per read, 2 for a cut tag, 0 at the end.
    fseek_(s, 4, 0);
    wr32(kBuf, 0);
    EXPECT_EQ(fread_(kBuf, 1, 4, s), 4u);
    EXPECT_EQ(fread_(kBuf, 1, 4, s), 2u);
    EXPECT_EQ(get_bytes(kBuf, 2), (std::vector<u8>{'I', 'J'}));
    EXPECT_EQ(fread_(kBuf, 1, 4, s), 0u);
}

TEST_F(ClibStdio, SeekTellAndReadAheadAgree) {
    use_player();
    add_file("T.DAT", "0123456789");
    add_file("E.DAT", "");
    u32 s = fopen_("T.DAT", "rb");
    EXPECT_EQ(fseek_(s, 0, 2), 0);
    EXPECT_EQ(ftell_(s), 10);
    EXPECT_EQ(fseek_(s, 3, 0), 0);
    EXPECT_EQ(fgetc_(s), '3');  // reads ahead from DOS
    EXPECT_EQ(ftell_(s), 4);
    EXPECT_EQ(fseek_(s, 2, 1), 0);  // relative to the stream, not to DOS
    EXPECT_EQ(fgetc_(s), '6');
    EXPECT_EQ(fread_(kBuf, 1, 2, s), 2u);
    EXPECT_EQ(get_bytes(kBuf, 2), (std::vector<u8>{'7', '8'}));
    EXPECT_EQ(fseek_(s, 0, 3), -1);  // no such origin
    u32 e = fopen_("E.DAT", "rb");
    EXPECT_EQ(fseek_(e, 0, 2), 0);
    EXPECT_EQ(ftell_(e), 0);
    EXPECT_EQ(fgetc_(e), -1);
    EXPECT_EQ(fread_(kBuf, 1, 1, e), 0u);
}

// A seek before the start fails and leaves the stream where it was, read-ahead
// included, from every origin.
TEST_F(ClibStdio, SeekBeforeTheStartFailsAndKeepsThePosition) {
    use_player();
    add_file("T.DAT", "0123456789");
    u32 s = fopen_("T.DAT", "rb");
    ASSERT_EQ(fseek_(s, 3, 0), 0);
    ASSERT_EQ(fgetc_(s), '3');  // the rest is read ahead
    struct {
        i32 offset;
        u32 origin;
    } cases[] = {{-20, 0}, {-1, 0}, {-5, 1}, {-11, 2}, {INT32_MIN, 2}};
    for (auto& c : cases) {
        EXPECT_EQ(fseek_(s, c.offset, c.origin), -1) << c.offset << " from " << c.origin;
        EXPECT_EQ(ftell_(s), 4) << c.offset << " from " << c.origin;
    }
    EXPECT_EQ(fgetc_(s), '4');
    EXPECT_EQ(fseek_(s, -4, 1), 0);  // to the very start is fine
    EXPECT_EQ(fgetc_(s), '1');
    EXPECT_EQ(fseek_(s, -10, 2), 0);
    EXPECT_EQ(fgetc_(s), '0');
}

TEST_F(ClibStdio, TextStreamsTranslateBinaryStreamsDoNot) {
    use_player();
    const std::string bytes = std::string("a\r\nb\rc\x1A") + "rest";
    add_file("P.PAL", bytes);
    u32 t = fopen_("P.PAL", "rt");
    std::vector<int> got;
    for (int i = 0; i < 6; i++) got.push_back(fgetc_(t));
    EXPECT_EQ(got, (std::vector<int>{'a', '\n', 'b', '\r', 'c', -1}));
    EXPECT_EQ(fgetc_(t), -1);  // 1Ah stays the end
    u32 u = fopen_("P.PAL", "r");  // no "b": text
    EXPECT_EQ(fread_(kBuf, 1, 20, u), 5u);
    u32 b = fopen_("P.PAL", "rb");
    std::string all;
    for (int c; (c = fgetc_(b)) >= 0;) all.push_back((char)c);
    EXPECT_EQ(all, bytes);
}

TEST_F(ClibStdio, TextWritesPutCrBeforeLf) {
    u32 w = fopen_("O.TXT", "w");
    put_string(kBuf, "x\ny\n");
    EXPECT_EQ(fwrite_(kBuf, 2, 2, w), 2u);
    fclose_(w);
    EXPECT_EQ(file("O.TXT"), "x\r\ny\r\n");
    u32 wb = fopen_("O.BIN", "wb");
    EXPECT_EQ(fwrite_(kBuf, 4, 1, wb), 1u);
    fclose_(wb);
    EXPECT_EQ(file("O.BIN"), "x\ny\n");
    u32 r = fopen_("O.BIN", "rb");
    EXPECT_EQ(fwrite_(kBuf, 4, 1, r), 0u);  // not open for writing
}

TEST_F(ClibStdio, FcloseAndExitCloseOnlyTheProgramsStreams) {
    add_file("A.DAT", "a");
    add_file("B.DAT", "b");
    u32 a = fopen_("A.DAT", "rb");
    fopen_("B.DAT", "rb");
    EXPECT_EQ(fclose_(a), 0);
    EXPECT_EQ(fclose_(a), -1);  // closed already
    EXPECT_EQ(tap_.of(0x21, 0x3E).size(), 1u);
    // exit closes B (left open by its caller), not standard output, then
    // ends with the low byte of the code through DOS 4Ch.
    tap_.calls.clear();
    R.EAX = 0x1FF;
    EXPECT_EQ(run_until_exit(mxls_43a306), 0xFF);
    auto closes = tap_.of(0x21, 0x3E);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_EQ(lo16(closes[0].ebx), 6u);
    EXPECT_FALSE(handle_open(6));
    EXPECT_EQ(lo8(tap_.of(0x21, 0x4C).at(0).eax), 0xFF);
    EXPECT_EQ(clib_find_state(), nullptr);
}

TEST_F(ClibStdio, FflushKnowsStandardOutput) {
    R.EAX = mxls::stdout_stream;
    EXPECT_EQ(call_lib(mxls_fflush), 0u);
    R.EAX = 0;
    EXPECT_EQ(call_lib(mxls_fflush), 0u);
    R.EAX = 0x4321;
    EXPECT_EQ(call_lib(mxls_fflush), 0xFFFFFFFFu);
    // fwrite on the standard output record goes to handle 1.
    put_string(kBuf, "hi\n");
    EXPECT_EQ(fwrite_(kBuf, 3, 1, mxls::stdout_stream), 1u);
    EXPECT_EQ(tap_.console, "hi\n");
}

// ---------------------------------------------------------------------------

TEST_F(ClibStdio, HandleFunctionsWorkOnTheDosHandle) {
    open(clib_player);
    add_file("D:\\FMV\\X.AVI", "RIFFdataAVI ");
    put_string(kName, "D:\\FMV\\X.AVI");
    u32 h = call_va(play_4129d2, {kName, 512});
    EXPECT_EQ(h, 5u);  // the DOS handle itself
    EXPECT_EQ(lo8(tap_.of(0x21, 0x3D).back().eax), 0);
    R.EAX = h;
    R.EDX = kBuf;
    R.EBX = 4;
    EXPECT_EQ(call_lib(play_412c20), 4u);
    EXPECT_EQ(get_bytes(kBuf, 4), (std::vector<u8>{'R', 'I', 'F', 'F'}));
    R.EAX = h;
    EXPECT_EQ(call_lib(play_412d61), 4u);
    R.EAX = h;
    R.EDX = 8;
    R.EBX = 0;
    EXPECT_EQ(call_lib(play_412d72), 8u);
    R.EAX = h;
    R.EDX = kBuf;
    R.EBX = 100;
    EXPECT_EQ(call_lib(play_412c20), 4u);
    R.EAX = h;
    R.EDX = kBuf;
    R.EBX = 100;
    EXPECT_EQ(call_lib(play_412c20), 0u);  // the end
    R.EAX = h;
    EXPECT_EQ(call_lib(play_412d5c), 0u);
    // Failures: -1.
    R.EAX = h;
    EXPECT_EQ(call_lib(play_412d5c), 0xFFFFFFFFu);
    R.EAX = h;
    EXPECT_EQ(call_lib(play_412d61), 0xFFFFFFFFu);
    R.EAX = h;
    R.EDX = kBuf;
    R.EBX = 1;
    EXPECT_EQ(call_lib(play_412c20), 0xFFFFFFFFu);
    R.EAX = h;
    R.EDX = 0;
    R.EBX = 7;
    EXPECT_EQ(call_lib(play_412d72), 0xFFFFFFFFu);
    put_string(kName, "NONE");
    EXPECT_EQ(call_va(play_4129d2, {kName, 512}), 0xFFFFFFFFu);
}

TEST_F(ClibStdio, StatGivesTheSize) {
    open(clib_player);
    add_file("PAL.PAL", std::string(765, 'x'));
    put_string(kName, "PAL.PAL");
    put_bytes(kBuf, std::vector<u8>(40, 0xEE));
    R.EAX = kName;
    R.EDX = kBuf;
    EXPECT_EQ(call_lib(play_stat), 0u);
    EXPECT_EQ(rd32(kBuf + CLIB_STAT_SIZE), 765u);
    EXPECT_EQ(rd32(kBuf), 0u);
    EXPECT_EQ(get_bytes(kBuf + CLIB_STAT_RECORD, 4), std::vector<u8>(4, 0xEE));  // nothing past the record
    EXPECT_FALSE(handle_open(5));                                               // closed again
    EXPECT_TRUE(tap_.of(0x21, 0x1A).empty());                                  // the DTA stays
    put_string(kName, "NONE");
    R.EAX = kName;
    R.EDX = kBuf;
    EXPECT_EQ((i32)call_lib(play_stat), -1);
}

// The game's save of its setup file (fopen "wb", one fwrite of the 4,824
// bytes, fclose) on a disk that holds only 4,096 more bytes: fwrite reports
// no item written and fclose fails; the setup file saved before is kept
// whole, a new one is not left cut short, and the user is told.
TEST_F(ClibStdio, SaveOnAFullDiskIsNotReportedAsStored) {
    const std::string old = dostest::pattern_bytes(1000, 1), setup = dostest::pattern_bytes(4824, 2);
    put_bytes(kBuf, std::vector<u8>(setup.begin(), setup.end()));
    for (bool saved_before : {true, false}) {
        SCOPED_TRACE(saved_before ? "over the saved file" : "a new file");
        std::filesystem::remove(host_of("C:\\MOXEL.SET"));
        if (saved_before) add_file("MOXEL.SET", old);
        dostest::Said said;
        u32 stream = 0, items = 99;
        i32 closed = 99;
        {
            dostest::FileSizeLimit full(4096);
            ASSERT_TRUE(full.set());
            stream = fopen_("MOXEL.SET", "wb");
            if (stream) {
                items = fwrite_(kBuf, 4824, 1, stream);
                closed = fclose_(stream);
            }
        }
        ASSERT_NE(stream, 0u);
        EXPECT_EQ(items, 0u);
        EXPECT_EQ(closed, -1);
        EXPECT_EQ(tap_.of(0x21, 0x40).back().ecx, 4824u);  // one DOS write of the whole block
        if (saved_before) EXPECT_EQ(file("MOXEL.SET"), old);
        else EXPECT_FALSE(std::filesystem::exists(host_of("C:\\MOXEL.SET")));
        EXPECT_EQ(said.err_count("moxel64: The file C:\\MOXEL.SET (" + host_of("C:\\MOXEL.SET") + ")"), 1)
            << said.err();
        EXPECT_EQ(said.err_count("File too large"), 1) << said.err();
    }
    // With room for it, the same save is stored whole.
    u32 stream = fopen_("MOXEL.SET", "wb");
    EXPECT_EQ(fwrite_(kBuf, 4824, 1, stream), 1u);
    EXPECT_EQ(fclose_(stream), 0);
    EXPECT_EQ(file("MOXEL.SET"), setup);
}

// The game's save over a setup file that a rename cannot replace without
// changing what it is, one with a second name and one in a folder where no
// file may be made (through a link), as a user other than root.  On a disk
// that holds only 4,096 more bytes, fwrite reports no item written, fclose
// fails and the old setup is back under every name.  Killed between fwrite
// and fclose, the next start puts the old setup back.  With room, the new
// setup is saved.  No copy of the old one is left in the user folder.
TEST_F(ClibStdio, InPlaceSaveOnAFullDiskOrKilledKeepsTheOldSetup) {
    const std::string old = dostest::pattern_bytes(1000, 1), setup = dostest::pattern_bytes(4824, 2);
    put_bytes(kBuf, std::vector<u8>(setup.begin(), setup.end()));
    const std::string user = dir_ + "/user", link = host_of("C:\\MOXEL.SET"), other = user + "/OTHER.SET";
    const std::string report = dostest::as_non_root({dir_}, [&] {
        dostest::Failures f;
        for (bool linked : {true, false}) {
            const std::string target = linked ? link : dir_ + "/ro/real.set";
            auto set_up = [&] {
                dostest::clear_folder(user);
                chmod((dir_ + "/ro").c_str(), 0755);
                ::write_file(target, old);
                if (linked) ::link(target.c_str(), other.c_str());
                else symlink(target.c_str(), link.c_str());
                chmod((dir_ + "/ro").c_str(), 0555);
            };
            auto check_old = [&](const std::string& what) {
                f.check(read_file(target) == old && (!linked || read_file(other) == old), what + ": the old setup");
                f.check(dostest::names_below(user).size() == (linked ? 2u : 1u), what + ": no copy left");
            };
            const std::string name = linked ? "a second name" : "a read-only folder";
            set_up();
            {
                dostest::Said said;
                u32 items = 99;
                i32 closed = 99;
                {
                    dostest::FileSizeLimit full(4096);
                    u32 stream = fopen_("MOXEL.SET", "wb");
                    f.check(full.set() && stream, name + ": opened on a full disk");
                    if (stream) items = fwrite_(kBuf, 4824, 1, stream), closed = fclose_(stream);
                }
                f.check(items == 0 && closed == -1, name + ": fwrite and fclose fail on a full disk");
                check_old(name + ", full disk");
                f.check(said.err_count("moxel64: The file C:\\MOXEL.SET (" + target + ") could not be saved: File "
                                       "too large. The file that was there before is put back.") == 1,
                        name + ": said once: " + said.err());
            }
            set_up();
            const pid_t killed = dostest::killed_after([&] {
                u32 stream = fopen_("MOXEL.SET", "wb");
                fwrite_(kBuf, 4824, 1, stream);
            });
            f.check(killed > 0, name + ": the save's process killed");
            f.check(read_file(target) == setup, name + ": killed after the write, before the close");
            dos_recover_killed_saves();
            check_old(name + ", killed, then started again");
            u32 stream = fopen_("MOXEL.SET", "wb");
            f.check(fwrite_(kBuf, 4824, 1, stream) == 1 && fclose_(stream) == 0, name + ": saved with room");
            f.check(read_file(target) == setup && (!linked || read_file(other) == setup), name + ": the new setup");
            f.check(dostest::names_below(user).size() == (linked ? 2u : 1u), name + ": no copy left after the save");
            chmod((dir_ + "/ro").c_str(), 0755);
        }
        return f.text;
    });
    DOSTEST_EXPECT_NOTHING_WRONG(report);
}

}  // namespace
