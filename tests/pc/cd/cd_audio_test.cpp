// Int 2Fh, MSCDEX device requests and CD audio from Ogg Vorbis tracks.
//
// The tracks are made at test time: generated tones encoded by oggenc; what
// the player decodes is compared with oggdec's output of the same file.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <ogg/ogg.h>

#include "pc/vfs/vfs.h"
#include "tests/audio_fixture.h"
#include "tests/test_files.h"
#include "tests/tool_run.h"

// Drives the emulated CD drive as a guest program does: the helpers put a request header and a
// control block in guest memory, raise int 2Fh, and return the status word. Sound is then pulled
// straight from cd_mix and compared with a reference decoding, while g_trk, g_leadout and g_cd
// show the state behind it. Tests that need real tracks first send IOCTL input 0Ah, which fills
// the track table that their play addresses are taken from. The track files are encoded once per
// suite and shared by its tests, so a test that moves one has to put it back. A second fixture
// repeats the checks with damaged files.
extern char** environ;
namespace fs = std::filesystem;

using Frames = std::vector<std::array<i16, 2>>;


// A stereo tone of n frames, left and right at their own pitch.
static void make_ogg(const fs::path& out, u32 frames, double left_hz, double right_hz) {
    fs::path raw = out;
    // The suffix is added to the whole name, giving MOXEL1.OGG.raw, so the raw input cannot
    // collide with the encoded output.
    raw += ".raw";
    {
        // The inner block closes the stream, so all samples are on disk before oggenc opens the
        // file.
        std::ofstream f(raw, std::ios::binary);
        for (u32 i = 0; i < frames; i++) {
            // The channels differ in pitch, amplitude and phase, so swapped or merged channels
            // show up in a comparison.
            i16 s[2] = {(i16)(12000 * std::sin(2 * M_PI * left_hz * i / 44100)),
                        (i16)(9000 * std::sin(2 * M_PI * right_hz * i / 44100 + 1))};
            f.write((const char*)s, 4);
        }
    }
    // A failed ASSERT leaves only this helper, not the suite set-up that called it.
    ASSERT_TRUE(run_tool({"oggenc", "-Q", "-r", "-B", "16", "-C", "2", "-R", "44100", "-q", "4", raw.string(), "-o",
                     out.string()}))
        << "oggenc failed (is vorbis-tools installed? tools/install-deps.sh)";
    fs::remove(raw);
}

static Frames oggdec(const fs::path& ogg) {
    fs::path raw = ogg;
    raw += ".dec";
    // EXPECT and not ASSERT, since a function that returns a value cannot use ASSERT. After a
    // failure the result holds whatever could be read, possibly nothing, so callers check the size
    // where they depend on it.
    EXPECT_TRUE(run_tool({"oggdec", "-Q", "-R", "-o", raw.string(), ogg.string()}));
    std::ifstream f(raw, std::ios::binary);
    Frames out;
    std::array<i16, 2> s;
    while (f.read((char*)s.data(), 4)) out.push_back(s);
    fs::remove(raw);
    return out;
}

// Fixture for a disc of generated tracks. File MOXELn becomes CD track n + 1, because track 1 is
// the data track.
class CdAudio : public SoundTest {
protected:
    static constexpr u32 kHeader = 0x10100;  // ES base 10000h + BX 100h
    static constexpr u32 kBlock = 0x20010;   // 2000h:0010h
    // Static, as one encoding serves the whole suite. A derived suite that calls this set-up gets
    // a fresh folder of its own.
    static inline fs::path dir;

    static void SetUpTestSuite() {
        dir = make_temp_dir("cd");
        ASSERT_FALSE(dir.empty());
        make_ogg(dir / "MOXEL1.OGG", 66150, 440, 660);  // 112.5 sectors
        // The lower-case name makes the track search prove that it ignores case.
        make_ogg(dir / "moxel2.ogg", 44100, 550, 330);  // 75 sectors
        make_ogg(dir / "MOXEL4.OGG", 44100, 100, 100);  // after a gap: not a track
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    // The base fixture goes first; the game folder and the ES base are then set on top of it. With
    // BX = 100h the ES base puts the request header at kHeader.
    void SetUp() override {
        SoundTest::SetUp();
        vfs_set_game_dir(dir.c_str());
        R.ES_base = 0x10000;
    }

    // Sends the header already in guest memory to drive 3, the CD drive, through AX=1510h. Only
    // the low register halves are set. The result is the status word at header offset 3: 8000h is
    // error, 0200h busy, 0100h done, and the low byte holds the error code.
    u16 int2f_request() {
        set_lo16(R.EAX, 0x1510);
        set_lo16(R.ECX, 3);
        set_lo16(R.EBX, 0x100);
        rt_int(0x2F);
        return rd16(kHeader + 3);
    }
    // Writes only the bytes given, so after a short list the rest of the control block keeps its
    // earlier contents. Offset 0010h and segment 2000h form the far pointer to it: 2000h * 16 +
    // 10h = 20010h.
    u16 ioctl(u8 command, std::vector<u8> block) {
        for (size_t i = 0; i < block.size(); i++) wr8(kBlock + (u32)i, block[i]);
        wr8(kHeader + 2, command);
        wr16(kHeader + 14, 0x0010);
        wr16(kHeader + 16, 0x2000);
        return int2f_request();
    }
    u16 ioctl_in(std::vector<u8> block) { return ioctl(0x03, block); }
    u16 ioctl_out(std::vector<u8> block) { return ioctl(0x0C, block); }
    u16 request(u8 command) {
        wr8(kHeader + 2, command);
        return int2f_request();
    }
    // In mode 0 the start is a sector number; in mode 1 it is a Red Book address with the frame in
    // the low byte, then second, then minute. The count is in sectors in both modes.
    u16 play(u32 start, u32 count, u8 mode = 0) {
        wr8(kHeader + 13, mode);
        wr32(kHeader + 14, start);
        wr32(kHeader + 18, count);
        return request(0x84);
    }
    // cd_mix adds to its buffer, so starting from zeros returns the CD's share alone. Calls
    // continue where the last one stopped.
    Frames mix(int n) {
        std::vector<i16> buf(2 * (size_t)n);
        cd_mix(reinterpret_cast<i16(*)[2]>(buf.data()), n, 44100);
        Frames out(n);
        for (int i = 0; i < n; i++) out[i] = {buf[2 * i], buf[2 * i + 1]};
        return out;
    }
    std::vector<u8> block(size_t n) { return get_bytes(kBlock, n); }
};

// Frames played from output frame `from` on equal `want` to within the one
// unit of rounding by which two Vorbis decoders may differ.
static void expect_decoded(const Frames& got, size_t from, const Frames& want) {
    // Keeps the loop below from reading past the end of a short result.
    ASSERT_GE(got.size(), from + want.size());
    // The largest difference is collected first, so a bad decode gives one failure and not
    // thousands.
    int worst = 0;
    for (size_t i = 0; i < want.size(); i++)
        for (int c = 0; c < 2; c++) worst = std::max(worst, std::abs(got[from + i][c] - want[i][c]));
    EXPECT_LE(worst, 1);
}

// The caller must keep from + n within f; nothing is checked here.
static Frames slice(const Frames& f, size_t from, size_t n) {
    return Frames(f.begin() + (long)from, f.begin() + (long)(from + n));
}

// MOXEL1's 112.5 sectors are rounded up to 113, so the lead-out lies 113 + 75 = 188 sectors after
// the first audio track's start. MOXEL4 is left out because there is no MOXEL3.
TEST_F(CdAudio, TableOfContentsStopsAtTheFirstMissingTrack) {
    LogCapture log(1);
    ASSERT_EQ(ioctl_in({0x0A, 0, 0, 0, 0, 0, 0}), 0x0100);
    u32 t1 = (u32)vfs_cd_sectors();
    EXPECT_EQ(g_ntrk, 3);
    EXPECT_EQ(block(7)[1], 1);
    EXPECT_EQ(block(7)[2], 3);
    EXPECT_EQ(g_trk[2].start, t1);
    EXPECT_EQ(g_trk[2].sectors, 113u);
    EXPECT_EQ(g_trk[3].start, t1 + 113);
    EXPECT_EQ(g_trk[3].sectors, 75u);
    EXPECT_EQ(g_leadout, t1 + 188);
    EXPECT_NE(std::string(g_trk[3].path).find("/moxel2.ogg"), std::string::npos);
    EXPECT_TRUE(log.contains("CD: 3 tracks, " + std::to_string(t1 + 188) + " sectors"));

    struct Case {
        u8 track;
        u16 status;
        u8 control;
    };
    // Tracks 0 and 4 lie just outside the valid range of 1 to 3. Control 40h marks the data track
    // and 0 an audio track; the 9s expose bytes that are not written.
    for (Case c : {Case{0, 0x8101, 0}, {1, 0x0100, 0x40}, {2, 0x0100, 0}, {3, 0x0100, 0}, {4, 0x8101, 0}}) {
        EXPECT_EQ(ioctl_in({0x0B, c.track, 9, 9, 9, 9, 9}), c.status) << "track " << (int)c.track;
        if (c.status == 0x0100) {
            EXPECT_EQ(block(7)[6], c.control);
        }
    }
    ioctl_in({0x0B, 3, 0, 0, 0, 0, 0});
    // Red Book addresses count from 150 sectors (two seconds) before sector 0, and are stored here
    // as frame, second, minute. Sector 4350 would give 4500, which is 1:00:00.
    u32 s = g_trk[3].start + 150;
    EXPECT_EQ(block(7), (std::vector<u8>{0x0B, 3, (u8)(s % 75), (u8)(s / 75 % 60), (u8)(s / 4500), 0, 0}));
}

TEST_F(CdAudio, PlayInsideATrackDecodesFromTheMatchingSample) {
    ioctl_in({0x0A});
    Frames ref = oggdec(dir / "moxel2.ogg");
    ASSERT_EQ(ref.size(), 44100u);
    // A sector is 588 frames (44,100 / 75), so sector 5 of the track begins at sample frame 2,940.
    ASSERT_EQ(play(g_trk[3].start + 5, 20), 0x0300);  // done and busy
    Frames out = mix(20 * 588);
    // Each output frame carries the CD frame before it.
    EXPECT_EQ(out[0], (std::array<i16, 2>{0, 0}));
    // Output runs one frame late: out[1] is reference frame 2,940. Of the 11,760 frames played,
    // 11,759 fit in this mix, hence the - 1.
    expect_decoded(out, 1, slice(ref, 5 * 588, 20 * 588 - 1));
    EXPECT_EQ(g_cd.playing, 0u);
    // Only the busy bit matters here; it has to drop once the range has been played.
    EXPECT_EQ(request(0x83) & 0x0200, 0);
}

TEST_F(CdAudio, PlayAcrossATrackBoundarySwitchesFilesAtTheSector) {
    ioctl_in({0x0A});
    Frames one = oggdec(dir / "MOXEL1.OGG");
    Frames two = oggdec(dir / "moxel2.ogg");
    ASSERT_EQ(one.size(), 66150u);
    // Track 2 has 113 sectors, so eight sectors from its sector 110 are three of track 2 and five
    // of track 3.
    u32 from = g_trk[2].start + 110;
    play(from, 8);
    Frames out = mix(8 * 588 + 100);
    // Track 2 to its end, the rest of its last sector silent, then track 3.
    expect_decoded(out, 1, slice(one, 110 * 588, 66150 - 110 * 588));
    // Track 2 has 66,150 - 64,680 = 1,470 frames left, or 2.5 sectors. With the one-frame delay
    // the silence starts at output frame 1,471 and lasts half a sector, 294 frames; track 3
    // follows at 1,765.
    size_t pad = 1 + 66150 - 110 * 588;
    for (size_t i = pad; i < pad + 294; i++) ASSERT_EQ(out[i], (std::array<i16, 2>{0, 0})) << i;
    expect_decoded(out, pad + 294, slice(two, 0, 5 * 588 - 1));
    EXPECT_EQ(g_cd.loaded, 0);
    // After the frame in which playing ended nothing more is added.
    for (size_t i = 8 * 588 + 1; i < out.size(); i++) ASSERT_EQ(out[i], (std::array<i16, 2>{0, 0}));
}

// The sector is (minute * 60 + second) * 75 + frame - 150. Thus 1:00:00 gives 4,350, and 0:01:74
// would give -1 but is held at 0. The position counts sample frames, 588 to a sector.
TEST_F(CdAudio, RedBookStartAddresses) {
    struct Case {
        u8 minute, second, frame;
        u32 sector;
    };
    for (Case c : {Case{0, 2, 0, 0}, {0, 1, 74, 0}, {0, 0, 0, 0}, {0, 2, 1, 1}, {1, 0, 0, 4350}}) {
        play((u32)c.frame | (u32)c.second << 8 | (u32)c.minute << 16, 1000, 1);
        EXPECT_EQ(g_cd.play_start, c.sector);
        EXPECT_EQ(g_cd.position, (u64)c.sector * 588);
    }
}

TEST_F(CdAudio, PlayRangesAreCheckedIn64Bits) {
    ioctl_in({0x0A});
    // Taken after the table of contents is built, since the expected ends below are clipped to it.
    u32 lead = g_leadout;
    struct Case {
        u32 start, count;
        u32 playing, end;
    };
    // In 32 bits, 10 + FFFFFFFFh would wrap to 9 and FFFFFFF0h + 100 to 84, and both ranges would
    // look valid but wrong. The end is clipped to the lead-out, and a range left empty is accepted
    // without playing.
    const Case cases[] = {
        {10, 0xFFFFFFFFu, 1, lead},     // start + count is past 2^32
        {10, 0, 0, 10},                 // nothing to play
        {lead, 5, 0, lead},             // at the lead-out
        {0xFFFFFFF0u, 100, 0, lead},    // far past the last track
        {0, 5, 1, 5},
    };
    for (const Case& c : cases) {
        u16 status = play(c.start, c.count);
        EXPECT_EQ(g_cd.playing, c.playing) << c.start << " + " << c.count;
        EXPECT_EQ(g_cd.play_end, c.end);
        EXPECT_EQ(status, c.playing ? 0x0300 : 0x0100);
    }
    play(0xFFFFFFF0u, 100);
    // Frames(n) is filled with zeros, so comparing with it demands complete silence.
    EXPECT_EQ(mix(100), Frames(100));
}

// The first stop only pauses, a resume goes on from the same sample, and a second stop while
// paused ends the play for good.
TEST_F(CdAudio, StopPausesThenStopsAndResumeContinuesWhereItWas) {
    ioctl_in({0x0A});
    Frames ref = oggdec(dir / "moxel2.ogg");
    play(g_trk[3].start, 75);
    Frames a = mix(1000);
    EXPECT_EQ(request(0x85), 0x0100);  // paused: not busy
    EXPECT_EQ(mix(500), Frames(500));
    EXPECT_EQ(request(0x88), 0x0300);
    Frames b = mix(1000);
    // Joined without the paused stretch, the two parts must read as one unbroken decode: 2,000
    // frames less the delayed first one. A sample lost or repeated at the pause would shift the
    // second part.
    a.insert(a.end(), b.begin(), b.end());
    expect_decoded(a, 1, slice(ref, 0, 1999));

    ioctl_in({0x0F, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    // The word after the command byte is the paused flag; the 9s sent in prove that it is really
    // written.
    EXPECT_EQ(rd16(kBlock + 1), 0);
    request(0x85);
    ioctl_in({0x0F, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(rd16(kBlock + 1), 1);
    EXPECT_EQ(request(0x85), 0x0100);  // the second stop stops completely
    EXPECT_EQ(g_cd.playing, 0u);
    EXPECT_EQ(g_cd.decoder, nullptr);
    // Resume after a full stop is no error, but it must not start anything.
    EXPECT_EQ(request(0x88), 0x0100);
    EXPECT_EQ(g_cd.playing, 0u);

    // A new play in the same track decodes again.
    play(g_trk[3].start, 75);
    expect_decoded(mix(100), 1, slice(ref, 0, 99));
    EXPECT_EQ(ioctl_out({0x02}), 0x0100);  // reset drive: full stop
    EXPECT_EQ(g_cd.playing, 0u);
}

TEST_F(CdAudio, ChannelVolumes) {
    ioctl_in({0x0A});
    Frames ref = oggdec(dir / "moxel2.ogg");
    // Each output channel has a pair of bytes: the input channel it takes and its volume. Here
    // left passes at 255 and right is muted.
    ioctl_out({0x03, 0, 255, 1, 0, 2, 7, 3, 8});
    ioctl_in({0x04, 9, 9, 9, 9, 9, 9, 9, 9});
    EXPECT_EQ(block(9), (std::vector<u8>{0x04, 0, 255, 1, 0, 2, 7, 3, 8}));
    play(g_trk[3].start, 1);
    Frames out = mix(588);
    for (size_t i = 1; i < out.size(); i++) {
        ASSERT_NEAR(out[i][0], ref[i - 1][0], 1);
        ASSERT_EQ(out[i][1], 0);
    }

    // Only the first two pairs are rewritten; the other two remain in the block from the last
    // read. The right channel is now scaled by 128 / 255, so its peak of 9,000 becomes about
    // 4,517.
    ioctl_out({0x03, 0, 128, 1, 128});
    play(g_trk[3].start, 1);
    out = mix(588);
    for (size_t i = 1; i < out.size(); i++) ASSERT_NEAR(out[i][1], ref[i - 1][1] * 128 / 255, 1);
}

TEST_F(CdAudio, MixAddsToTheChunkAndClips) {
    ioctl_in({0x0A});
    play(g_trk[3].start, 1);
    // From 32,000, any sample above 767 must clip at 32,767. The left tone's low peak of -12,000
    // gives about 20,000, and the bound of 19,000 leaves room for encoding loss. A sum that
    // wrapped would be far below it: 44,000 would turn into -21,536.
    std::vector<i16> buf(2 * 588, 32000);
    cd_mix(reinterpret_cast<i16(*)[2]>(buf.data()), 588, 44100);
    int clipped = 0;
    for (i16 v : buf) clipped += v == 32767;
    EXPECT_GT(clipped, 200);
    for (i16 v : buf) ASSERT_GE(v, 19000);
}

TEST_F(CdAudio, QChannelAndHeadLocation) {
    // Marks the table of contents as read, so the tracks set by hand here are used and the folder
    // is not scanned.
    g_toc_done = 1;
    g_ntrk = 2;
    g_trk[1] = CdTrack{"", 0, 800};
    g_trk[2] = CdTrack{"", 800, 1000};
    g_leadout = 1800;
    // Sector 1000 is 200 into track 2, or 0:02:50, and 1150 with the two-second offset, or
    // 0:15:25. The odd 17 frames must not affect the result.
    g_cd.position = 1000 * 588 + 17;
    ASSERT_EQ(ioctl_in({0x0C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 0x0100);
    EXPECT_EQ(block(11), (std::vector<u8>{0x0C, 0x01, 0x02, 1, 0, 2, 50, 0, 0, 15, 25}));
    g_cd.position = 12 * 588;
    ioctl_in({0x0C});
    // Within the data track the control byte gains the 40h bit. Sector 12 is 0:00:12 in the track
    // and 0:02:12 on the disc.
    EXPECT_EQ(block(11), (std::vector<u8>{0x0C, 0x41, 0x01, 1, 0, 0, 12, 0, 0, 2, 12}));

    g_cd.position = 1000 * 588;
    ioctl_in({0x01, 0});
    EXPECT_EQ(rd32(kBlock + 2), 1000u);
    ioctl_in({0x01, 1});
    // The same sector 1000 as a Red Book address, stored frame first; the Q-channel block above
    // has the minute first.
    EXPECT_EQ(block(6), (std::vector<u8>{0x01, 1, 25, 15, 0, 0}));
}

TEST_F(CdAudio, OtherControlBlocksAndRequests) {
    LogCapture log(2);
    struct Case {
        std::vector<u8> in;
        u16 status;
        std::vector<u8> out;
    };
    // The filler 9s also show what must stay as it was: byte 1 of block 07h, and the whole block
    // of the unsupported command 05h.
    const Case cases[] = {
        {{0x00, 9, 9, 9, 9}, 0x0100, {0x00, 0, 0, 0, 0}},
        {{0x06, 9, 9, 9, 9}, 0x0100, {0x06, 0x14, 0x03, 0, 0}},
        {{0x07, 9, 9, 9}, 0x0100, {0x07, 9, 0x00, 0x08}},
        {{0x08, 9, 9, 9, 9}, 0x0100, {0x08, 0, 0, 0, 0}},
        {{0x09, 9}, 0x0100, {0x09, 1}},
        {{0x05, 9}, 0x8103, {0x05, 9}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ioctl_in(c.in), c.status) << "IOCTL input " << (int)c.in[0];
        EXPECT_EQ(block(c.out.size()), c.out) << "IOCTL input " << (int)c.in[0];
    }
    EXPECT_TRUE(log.contains("MSCDEX: IOCTL input 5 not emulated"));
    EXPECT_EQ(ioctl_out({0x00}), 0x0100);
    EXPECT_EQ(ioctl_out({0x04}), 0x8103);
    EXPECT_TRUE(log.contains("MSCDEX: IOCTL output 4 not emulated"));
    // 8103h is error and done with code 3, unknown command. The log gives the request number in
    // decimal: 86h is 134.
    EXPECT_EQ(request(0x86), 0x8103);
    EXPECT_TRUE(log.contains("MSCDEX: device request 134 not emulated"));

    play(g_trk[2].start, 10);
    EXPECT_EQ(request(0x87), 0x8303);  // an error while playing is also busy
}

TEST_F(CdAudio, MultiplexFunctions) {
    LogCapture log(2);
    struct Case {
        u16 ax, cx;
        u32 eax, ebx, ecx;
    };
    const Case cases[] = {
        {0x1500, 0, 0xAAAA1500, 0xBBBB0001, 0xCCCC0003},
        {0x150B, 3, 0xAAAAFFFF, 0xBBBBADAD, 0xCCCC0003},
        {0x150B, 4, 0xAAAA0000, 0xBBBBADAD, 0xCCCC0004},
        {0x150C, 0, 0xAAAA150C, 0xBBBB0217, 0xCCCC0000},
        {0x1686, 0, 0xAAAA0000, 0xBBBB0100, 0xCCCC0000},
        {0x1234, 0, 0xAAAA1234, 0xBBBB0100, 0xCCCC0000},
    };
    for (const Case& c : cases) {
        // Distinct patterns in the upper halves reveal a handler that writes more than the 16-bit
        // registers. Carry is set beforehand because it too must survive.
        R.EAX = 0xAAAA0000u | c.ax;
        R.EBX = 0xBBBB0100u;
        R.ECX = 0xCCCC0000u | c.cx;
        R.CF = 1;
        rt_int(0x2F);
        EXPECT_EQ(R.EAX, c.eax) << std::hex << c.ax;
        EXPECT_EQ(R.EBX, c.ebx) << std::hex << c.ax;
        EXPECT_EQ(R.ECX, c.ecx) << std::hex << c.ax;
        EXPECT_EQ(R.CF, 1);
    }
    EXPECT_TRUE(log.contains("int 2Fh AX=1234"));

    R.EAX = 0x150D;
    R.EBX = 0x200;
    rt_int(0x2F);
    // The drive list goes to ES:BX, 10000h + 200h, and holds the single drive number 3.
    EXPECT_EQ(rd8(0x10200), 0x03);

    // A request for another drive changes nothing, not even the status.
    wr16(kHeader + 3, 0x5A5A);
    // A play request, which would build the table of contents if drive 4 were accepted; g_toc_done
    // staying 0 shows that it was not carried out.
    wr8(kHeader + 2, 0x84);
    set_lo16(R.EAX, 0x1510);
    set_lo16(R.ECX, 4);
    set_lo16(R.EBX, 0x100);
    rt_int(0x2F);
    EXPECT_EQ(rd16(kHeader + 3), 0x5A5A);
    EXPECT_EQ(g_toc_done, 0);
}

// Fixture for a disc of five tracks damaged in different ways, followed by a sound one to show
// that the tracks after them still work.
class CdDamagedTracks : public CdAudio {
protected:
    static inline fs::path bad;
    static void SetUpTestSuite() {
        // Has to come first: the damaged files are made from the good tracks it encodes.
        CdAudio::SetUpTestSuite();
        bad = make_temp_dir("cd-bad");
        ASSERT_FALSE(bad.empty());
        {
            std::ofstream f(bad / "MOXEL1.OGG");
            for (int i = 0; i < 200; i++) f << "this is not an Ogg Vorbis file at all\n";
        }
        std::vector<char> good;
        {
            std::ifstream f(dir / "MOXEL1.OGG", std::ios::binary);
            good.assign(std::istreambuf_iterator<char>(f), {});
        }
        auto write = [](const fs::path& p, const std::vector<char>& bytes) {
            std::ofstream(p, std::ios::binary).write(bytes.data(), (long)bytes.size());
        };
        write(bad / "MOXEL2.OGG", std::vector<char>(good.begin(), good.begin() + (long)good.size() / 2));
        std::vector<char> flipped = good;
        // One changed bit leaves the file's length and page layout plausible, so only the page
        // checksum can tell.
        flipped[flipped.size() * 2 / 3] ^= 0x10;
        write(bad / "MOXEL3.OGG", flipped);
        // Enough for the first page, but not for all of the header pages.
        write(bad / "MOXEL4.OGG", std::vector<char>(good.begin(), good.begin() + 200));
        // Cut exactly before its last page: every page is sound, but the
        // stream never ends.
        std::string text(good.begin(), good.end());
        // The last page carries the end-of-stream mark, so the cut removes just that page. The
        // search is done in a std::string built from iterators, which keeps the zero bytes.
        write(bad / "MOXEL5.OGG", std::vector<char>(good.begin(), good.begin() + (long)text.rfind("OggS")));
        // A copy, so that a test can move it without touching the shared original.
        fs::copy_file(dir / "moxel2.ogg", bad / "MOXEL6.OGG");
    }
    static void TearDownTestSuite() {
        fs::remove_all(bad);
        CdAudio::TearDownTestSuite();
    }
    void SetUp() override {
        CdAudio::SetUp();
        // Replaces the folder of good tracks that the base set-up has just chosen.
        vfs_set_game_dir(bad.c_str());
    }
};

TEST_F(CdDamagedTracks, DamagedFilesAreSilentAndLoggedAndThePlayEnds) {
    LogCapture log(1);
    ioctl_in({0x0A});
    ASSERT_EQ(g_ntrk, 7);
    // In the order of MOXEL1 to MOXEL5. The third is only the start of the message, as the byte
    // position depends on the encoder.
    const char* reasons[] = {"not an Ogg file", "truncated", "damaged (bad checksum in the page at byte ",
                             "truncated", "truncated (the stream has no end)"};
    for (int k = 1; k <= 5; k++) {
        // A damaged file keeps its track number but has no length, so later tracks are not
        // renumbered.
        EXPECT_EQ(g_trk[k + 1].sectors, 0u) << "MOXEL" << k;
        std::string path = (bad / ("MOXEL" + std::to_string(k) + ".OGG")).string();
        EXPECT_TRUE(log.contains("CD: " + path + ": " + reasons[k - 1])) << log.text();
    }
    EXPECT_EQ(g_trk[7].sectors, 75u);

    // The whole disc plays through to the lead-out.
    play(0, 0xFFFFFFFFu);
    // The limit on calls makes a play that does not end fail the test and not hang it.
    for (int i = 0; i < 100 && g_cd.playing; i++) mix(2048);
    EXPECT_EQ(g_cd.playing, 0u);
    EXPECT_EQ(g_cd.position, (u64)g_leadout * 588);
}

// The bytes this process has read from files so far (Linux's count).
static u64 bytes_read_by_process() {
    std::ifstream io("/proc/self/io");
    std::string key;
    u64 value = 0;
    // The file holds pairs of a name with its colon and a number; the result is 0 if the wanted
    // name is not found.
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return 0;
}

// A huge file that is no Ogg file is refused after a look at its first page,
// not read whole first.
TEST_F(CdAudio, HugeFileThatIsNoOggIsRefusedAfterItsFirstPage) {
    TempDir tmp;
    const std::string track = tmp / "MOXEL1.OGG";
    {
        std::ofstream f(track, std::ios::binary);
        f << "RIFF\x24\0\0\0WAVEfmt ";
    }
    // Reading it whole would count 524,288,000 bytes, far above the limit of 1,048,576 checked
    // below. That limit leaves room for other small reads by the process, such as the one of the
    // counter itself.
    ASSERT_EQ(truncate(track.c_str(), 500ll << 20), 0);  // sparse: takes no room on the disk
    vfs_set_game_dir(tmp.path.c_str());
    LogCapture log(1);
    const u64 before = bytes_read_by_process();
    ioctl_in({0x0A});
    const u64 read = bytes_read_by_process() - before;
    EXPECT_TRUE(log.contains("CD: " + track + ": not an Ogg file")) << log.text();
    EXPECT_LT(read, 1u << 20);
    ASSERT_EQ(g_ntrk, 2);
    EXPECT_EQ(g_trk[2].sectors, 0u);  // silent
}

TEST_F(CdDamagedTracks, TrackThatVanishesAfterTheTableOfContentsPlaysAsSilence) {
    LogCapture log(1);
    ioctl_in({0x0A});
    fs::path copy = bad / "MOXEL6.OGG";
    fs::path aside = bad / "aside.ogg";
    fs::rename(copy, aside);
    play(g_trk[7].start, 75);
    // The track's 75 sectors from the table of contents still pass in silence. The extra frame
    // covers the one-frame output delay.
    EXPECT_EQ(mix(75 * 588 + 1), Frames(75 * 588 + 1));
    EXPECT_EQ(g_cd.playing, 0u);
    EXPECT_TRUE(log.contains("CD: " + copy.string() + ": cannot be opened"));
    // The other tests of this suite use the same folder and expect the file in it.
    fs::rename(aside, copy);
}

// The comment header's count of comments set to a value the packet cannot
// hold, with the page checksum set again (by libogg) so that the page itself
// is sound: the decoder must refuse the stream, not read past the packet.
static std::vector<char> with_comment_count(std::vector<char> ogg, u32 count) {
    u8* d = (u8*)ogg.data();
    // An Ogg page is a 27-byte header whose last byte is the segment count, a table of that many
    // segment lengths, and the body. The first page's size is therefore 27, plus the count, plus
    // the sum of the table.
    size_t first = 27 + d[26];
    for (size_t i = 0; i < d[26]; i++) first += d[27 + i];
    u8* page = d + first;  // the second page begins with the comment header
    size_t nseg = page[26], body = 0;
    for (size_t i = 0; i < nseg; i++) body += page[27 + i];
    u8* packet = page + 27 + nseg;
    EXPECT_EQ(memcmp(packet, "\x03vorbis", 7), 0);
    u32 vendor = packet[7] | packet[8] << 8 | packet[9] << 16 | (u32)packet[10] << 24;
    // The count follows the 7-byte packet mark, the 4-byte length of the vendor text and that
    // text, hence 11 + vendor.
    u8* at = packet + 11 + vendor;
    for (int i = 0; i < 4; i++) at[i] = (u8)(count >> (8 * i));
    // The page structure only points into the buffer, so libogg writes the new checksum straight
    // into the copy that is returned.
    ogg_page og;
    og.header = page;
    og.header_len = (long)(27 + nseg);
    og.body = packet;
    og.body_len = (long)body;
    ogg_page_checksum_set(&og);
    return ogg;
}

TEST_F(CdDamagedTracks, CommentCountsPastThePacketAreRefusedAndPlaySilence) {
    std::vector<char> good;
    {
        std::ifstream f(dir / "moxel2.ogg", std::ios::binary);
        good.assign(std::istreambuf_iterator<char>(f), {});
    }
    // One count that is just too high and one that is huge: 376,745,549.
    for (u32 count : {1u, 0x1674AE4Du}) {
        TempDir folder;
        fs::path track = fs::path(folder.path) / "MOXEL1.OGG";
        std::vector<char> bad = with_comment_count(good, count);
        // The temporary stream is closed at the end of the statement, so oggdec and the player see
        // the complete file.
        std::ofstream(track, std::ios::binary).write(bad.data(), (long)bad.size());
        // oggdec, the reference, refuses it too.
        EXPECT_FALSE(run_tool({"oggdec", "-Q", "-o", "/dev/null", track.string()})) << count;

        vfs_set_game_dir(folder.path.c_str());
        // Resets the CD state on each pass, so that the new folder's track is examined and not the
        // last one's result reused.
        cd_init();
        LogCapture log(1);
        ioctl_in({0x0A});
        EXPECT_EQ(g_ntrk, 2) << count;
        EXPECT_EQ(g_trk[2].sectors, 0u) << count;
        EXPECT_TRUE(log.contains("CD: " + track.string() + ": damaged Vorbis header")) << log.text();
        play(0, 0xFFFFFFFFu);
        EXPECT_EQ(mix(600), Frames(600));
        EXPECT_EQ(g_cd.playing, 0u);
    }
}
