// The film's AVI layer: the header walk and its stream numbering, the audio
// start, the refusals (each closing the file again), the seek and the close.
#include <filesystem>

#include "player/24-program/film_fixture.h"
#include "tool_run.h"

namespace {

using namespace film_test;

// The tests build films in memory, store them where the guest can open them, run the player's
// routines and read the outcome from the registers, the play:: variables and the recorded calls.
// The usual path is film_file and open_path, or open_film, and then play_407270, which closes the
// film so that the next case can open its own. The call log and the count of closes run on from
// case to case, so the tables clear the log first and compare closes with the count taken before.
class AviFile : public FilmTest {};

TEST_F(AviFile, FixtureFilmIsReadByFfprobe) {
    const char* ffprobe = "/usr/bin/ffprobe";
    ASSERT_TRUE(std::filesystem::exists(ffprobe)) << "ffmpeg is installed by tools/install-deps.sh";
    Film f = numbered_film_with_audio(4, 735);
    film_file(f);
    std::string path = host_of("C:\\FILM.AVI");
    std::string out = run_output(std::string(ffprobe) +
                                 " -v error -show_entries stream=codec_type,codec_tag_string,width,height,"
                                 "sample_rate,channels -of compact " + path + " 2>&1");
    EXPECT_NE(out.find("codec_type=video|codec_tag_string=MXVC|width=32|height=16"), std::string::npos) << out;
    EXPECT_NE(out.find("codec_type=audio"), std::string::npos) << out;
    EXPECT_NE(out.find("sample_rate=11025|channels=1"), std::string::npos) << out;
    // Leaving out the first letter matches both "Error" and "error"; the 2>&1 above brings
    // ffprobe's messages into the same text.
    EXPECT_EQ(out.find("rror"), std::string::npos) << out;
}

// Stream lists are numbered in file order, every list counting.
TEST_F(AviFile, OpenNumbersTheStreamsAndReadsFrameZero) {
    struct Case {
        const char* name;
        bool audio, audio_first, extra;
        i32 video, audio_number;
        // Bit 1 stands for video and bit 0 for audio: a slot filled from a film with both streams
        // is marked 3, one from a film without sound 2.
        u32 mark;
    } cases[] = {
        {"video only", false, false, false, 0, -1, 2},
        {"video, audio", true, false, false, 0, 1, 3},
        {"audio, video", true, true, false, 1, 0, 3},
        {"other, video, audio", true, false, true, 1, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Film f = c.audio ? numbered_film_with_audio(3, 100) : numbered_film(3);
        f.audio_first = c.audio_first;
        // The extra stream takes number 0 although it is neither video nor audio, which moves the
        // video to 1 and the audio to 2.
        f.extra_stream = c.extra;
        u32 movie = 0;
        film_file(f, &movie);
        calls.clear();
        EXPECT_EQ(open_path(), 1u);
        EXPECT_EQ((i32)rd32(play::video_stream), c.video);
        EXPECT_EQ((i32)rd32(play::audio_stream), c.audio_number);
        EXPECT_EQ(rd32(play::fill_mark), c.mark);
        EXPECT_EQ(rd32(play::audio_active), c.audio ? 1u : 0u);
        EXPECT_EQ(count(kAudioStart), c.audio ? 1u : 0u);
        EXPECT_EQ(rd32(play::movie_data_start), movie);
        EXPECT_EQ(rd32(play::main_header + play::AviMainHeader_total_frames), 3u);
        EXPECT_EQ(rd8(play::slot_marks), c.mark);
        // The open has already read record 0 into slot 0, so the next slot and the next record are
        // both 1, while next_frame is still 0.
        EXPECT_EQ(rd32(play::fill_index), 1u);
        EXPECT_EQ(rd32(play::next_record), 1u);
        EXPECT_EQ(rd32(play::next_frame), 0u);
        const u32 buffer = rd32(play::buffers);
        // The slot holds the record exactly as it lies in the file, its headers included.
        EXPECT_EQ(get_bytes(buffer, f.record_bytes()), Bytes(film_bytes_.begin() + movie, film_bytes_.begin() + movie + f.record_bytes()));
        call_guest(play_407270);
    }
}

TEST_F(AviFile, OpenKeepsEveryRegisterButEax) {
    film_file(numbered_film(2));
    call_guest(play_407ac0);
    R.EAX = kPath;
    call_keeping_all_but_eax(play_406d80);
    EXPECT_EQ(R.EAX, 1u);
    // A missing file leaves the routine by its failing path, which must restore the registers as
    // well.
    put_string(kPath, "C:\\NONE.AVI");
    R.EAX = kPath;
    call_keeping_all_but_eax(play_406d80);
    EXPECT_EQ(R.EAX, 0u);
}

TEST_F(AviFile, AudioStartGetsTheStreamsRateAndFormat) {
    Film f = numbered_film_with_audio(2, 100);
    f.audio_rate = 44100;
    f.audio_scale = 2;
    f.channels = 2;
    f.bits = 16;
    EXPECT_EQ(open_film(f), 1u);
    auto start = calls_to(kAudioStart);
    ASSERT_EQ(start.size(), 1u);
    // The rate handed over is rate divided by scale: 44100 / 2 = 22050.
    EXPECT_EQ(start[0].eax, 22050u);
    EXPECT_EQ(start[0].edx, 16u);
    EXPECT_EQ(start[0].ebx, 2u);
    EXPECT_EQ(start[0].ecx, 16u);
    EXPECT_EQ(rd32(play::audio_active), 1u);
}

// An audio stream that does not start is no refusal.
TEST_F(AviFile, AudioThatDoesNotStartLeavesTheFilmSilent) {
    // The stream is given up at three points: an unsupported format tag or a missing callback
    // means no start call at all, a refused start means one call that answers 0.
    struct Case {
        const char* name;
        u16 tag;
        u32 result;
        bool callbacks;
        u32 starts;
    } cases[] = {
        {"format tag 2", 2, 1, true, 0},
        {"start refused", 1, 0, true, 1},
        {"no start callback", 1, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Film f = numbered_film_with_audio(2, 100);
        f.audio_tag = c.tag;
        audio_start_result = c.result;
        calls.clear();
        EXPECT_EQ(open_film(f, c.callbacks), 1u);
        EXPECT_EQ(count(kAudioStart), c.starts);
        // The audio bit depends on the film having an audio stream, not on its playing; only
        // audio_active tells whether the start succeeded.
        EXPECT_EQ(rd32(play::fill_mark), 3u);
        EXPECT_EQ(rd32(play::audio_active), 0u);
        call_guest(play_407270);
    }
}

// Every refusal answers 0 and closes the file it opened.
TEST_F(AviFile, RefusedFilmsAreClosedAgain) {
    // The bytes are taken by value, so each patch works on a copy and base stays valid for the
    // next case.
    auto patch32 = [](Bytes b, size_t at, u32 v) {
        set32(b, at, v);
        return b;
    };
    Film plain = numbered_film(3);
    Bytes base = plain.bytes();
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // The number is "RIFF" read as a little-endian word; flipping bit 5 of its low byte turns the
    // first letter into a small r.
    cases.push_back({"not RIFF", patch32(base, 0, 0x46464952 ^ 0x20)});
    // The main header's data starts at byte 32 of the file, which puts its suggested buffer size
    // at 60, the width at 64 and the height at 68.
    cases.push_back({"record size 0", patch32(base, 60, 0)});
    cases.push_back({"picture 321 wide", patch32(base, 64, 321)});
    cases.push_back({"picture 201 high", patch32(base, 68, 201)});
    Film f = plain;
    f.strh_size = 64;
    cases.push_back({"64-byte stream header", f.bytes()});
    // Starting again from plain keeps the previous change out of this case, so that each film has
    // a single reason to be refused.
    f = plain;
    f.second_word = 1;
    cases.push_back({"codec second word 1", f.bytes()});
    f = plain;
    f.codec_flags = 1;
    cases.push_back({"codec flag bit 0", f.bytes()});
    f = plain;
    f.handler = "XVID";
    cases.push_back({"other handler", f.bytes()});
    f = plain;
    f.compression = "XVID";
    cases.push_back({"other compression", f.bytes()});
    f = plain;
    f.rate = 0;
    cases.push_back({"video rate 0", f.bytes()});
    f = plain;
    f.scale = 0;
    cases.push_back({"video scale 0", f.bytes()});
    f = plain;
    f.record_size = 0x10000;
    cases.push_back({"record size 65536", f.bytes()});
    f = numbered_film_with_audio(3, 100);
    f.audio_scale = 0;
    cases.push_back({"audio scale 0", f.bytes()});
    // A JUNK chunk inside the header list, in front of the stream lists.
    {
        Bytes b = base;
        Bytes junk;
        put_chunk(junk, "JUNK", Bytes(4, 0));
        b.insert(b.begin() + 88, junk.begin(), junk.end());
        // The list size at 16 has to grow with the inserted chunk, or the header list would end
        // before its last bytes and the film would differ in more than the junk.
        set32(b, 16, get32(b, 16) + (u32)junk.size());
        cases.push_back({"junk in the header list", b});
    }
    // A stream list whose size cannot hold its own type.
    cases.push_back({"stream list size 2", patch32(base, 92, 2)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        film_file(c.bytes);
        u32 before = closes();
        calls.clear();
        EXPECT_EQ(open_path(), 0u);
        EXPECT_EQ(closes(), before + 1);
        // The refusals come before the audio start, even for the bad audio scale, so there is no
        // sound to stop.
        EXPECT_EQ(count(kAudioStart), 0u);
    }
}

TEST_F(AviFile, NoFileNothingToClose) {
    put_string(kPath, "C:\\NONE.AVI");
    EXPECT_EQ(open_path(), 0u);
    EXPECT_EQ(closes(), 0u);
}

// The ring cannot be allocated after the audio started: the audio is stopped.
TEST_F(AviFile, NoReadBufferStopsTheAudioItStarted) {
    Film f = numbered_film_with_audio(3, 100);
    // One byte less than a record means that not even a single buffer fits the budget.
    wr32(play::read_budget, f.record_bytes() - 1);
    EXPECT_EQ(open_film(f), 0u);
    EXPECT_EQ(count(kAudioStart), 1u);
    EXPECT_EQ(count(kAudioStop), 1u);
    EXPECT_EQ(rd32(play::audio_active), 0u);
    EXPECT_EQ(closes(), 1u);
}

TEST_F(AviFile, SeekMovesFileAndRingToAFrame) {
    Film f = numbered_film(5);
    ASSERT_EQ(open_film(f), 1u);
    const u32 buffer = rd32(play::buffers);
    const size_t reads = tap_.of(0x31, 0x03).size();
    // These are -1 and the first number past the five frames 0 to 4; both must leave the file and
    // the ring untouched.
    for (u32 frame : {0xFFFFFFFFu, 5u}) {
        R.EAX = frame;
        call_guest(play_407b00);
        EXPECT_EQ(tap_.of(0x31, 0x03).size(), reads);
        EXPECT_EQ(rd32(play::next_frame), 0u);
    }
    // Leftovers of earlier playback, set by hand so that the checks below show the seek clearing
    // them.
    wr32(play::show_index, 7);
    wr8(play::slot_marks + 3, 2);
    R.EAX = 4;
    call_guest(play_407b00);
    EXPECT_EQ(rd32(play::next_frame), 4u);
    EXPECT_EQ(rd32(play::show_index), 0u);
    EXPECT_EQ(rd32(play::fill_index), 1u);
    // The seek has read record 4 into slot 0, so reading goes on with record 5 in slot 1, just as
    // after an open.
    EXPECT_EQ(rd32(play::next_record), 5u);
    EXPECT_EQ(rd8(play::slot_marks + 3), 0u);
    EXPECT_EQ(rd8(play::slot_marks), 2u);
    // Record 4 (frame colour 5) is in slot 0: its video chunk starts at +12.
    EXPECT_EQ(get_string(buffer + 12, 4), "00dc");
    // The chunk's 8-byte header follows at +12, so its data starts at +20.
    EXPECT_EQ(rd8(buffer + 20 + 3), 5u);
}

TEST_F(AviFile, CloseStopsPlayingAudioThroughItsCallbackWhenThereIsOne) {
    ASSERT_EQ(open_film(numbered_film_with_audio(2, 100)), 1u);
    // Without a stop callback the close must not call through the zero address, yet it still
    // clears audio_active and closes the file.
    wr32(play::audio_stop_callback, 0);
    call_guest(play_407270);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(count(kAudioStop), 0u);
    EXPECT_EQ(rd32(play::audio_active), 0u);
    EXPECT_EQ(closes(), 1u);
}

}  // namespace
