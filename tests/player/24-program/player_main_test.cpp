// The player's main routine: its command line, the film checks, and whole
// films played from the launcher's command line in Mode X, to their end or
// stopped with Esc.
#include "pc/dpmi/dpmi.h"
#include "pc/kbd/kbd.h"
#include "pc/vga/vga.h"
#include "player/24-program/film_fixture.h"

namespace {

using namespace film_test;
using codec_test::Picture;

constexpr u32 kArgv = 0x61000;

class PlayerMain : public FilmTest {
protected:
    static inline std::vector<Picture> screens;  // the screen after each frame
    static inline size_t esc_after = 0;          // Esc goes down after so many frames, 0 never
    void SetUp() override {
        FilmTest::SetUp();
        vga_init();
        screens.clear();
        esc_after = 0;
        R.EAX = 3;
        call_guest(play_408694);  // text mode, as the launcher leaves it
        // The main flow's passes take a millisecond each; each frame shown
        // is taken from the screen.
        use_player_table({{kAbortCheck,
                           [] {
                               VirtualClock::now += 1000;
                               if (esc_after && screens.size() == esc_after) kbd_key_event(0x01, 1);
                               rt_poll();
                               play_400260();
                           }},
                          {kFrameCallback, [] {
                               push32(0x400320);
                               play_400320();
                               screens.push_back(screen());
                               RET();
                           }}});
    }
    void TearDown() override {
        vga_init();
        FilmTest::TearDown();
    }
    static Picture screen() {
        std::vector<u8> pixels(640 * 480);
        int w = 0, h = 0;
        u32 pal[256];
        vga_render(pixels.data(), &w, &h, pal);
        pixels.resize((size_t)w * h);
        return pixels;
    }
    // Runs main with these arguments; its exit code.
    int run_main(std::vector<std::string> args) {
        args.insert(args.begin(), "D:\\FMV\\PLAY.EXE");
        u32 text = kArgv + 0x100;
        for (size_t i = 0; i < args.size(); i++) {
            wr32(kArgv + 4 * (u32)i, text);
            put_string(text, args[i]);
            text += (u32)args[i].size() + 1;
        }
        wr32(kArgv + 4 * (u32)args.size(), 0);
        tap_.console.clear();
        dpmi_init();  // one film per run: the DPMI host starts afresh
        R.EAX = (u32)args.size();
        R.EDX = kArgv;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        const u32 esp = R.ESP;
        int code = run_until_exit(play_400690);
        if (code >= 0) return code;
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
        EXPECT_EQ(R.ESP, esp);
        return (int)R.EAX;
    }
    // A small film the player can show: codec flag bit 3 (no palette file
    // needed), n numbered frames.
    static Film small_film(u32 n) {
        Film f = numbered_film(n);
        f.codec_flags = 0x08;
        return f;
    }
};

TEST_F(PlayerMain, BadCommandLinesPrintTheUsage) {
    const std::vector<std::vector<std::string>> lines = {
        {}, {"/modex"}, {"/modex", "a", "b"}, {"file", "/modex"}, {"-preload", "12"}, {"/quiet", "/modex"}};
    for (const auto& line : lines) {
        EXPECT_EQ(run_main(line), 1);
        EXPECT_NE(tap_.console.find("usage:\nu1\n\nu3\ngamma 1.00\npreload "), std::string::npos) << tap_.console;
    }
    EXPECT_NE(tap_.console.find("preload 256\n"), std::string::npos);
}

TEST_F(PlayerMain, SwitchesWithoutTheirValuesOrOfNoKnownNameFail) {
    struct Case {
        std::vector<std::string> line;
        std::string message;
    } cases[] = {
        {{"/MODEX", "f"}, "unknown /MODEX\n"},
        {{"-", "f"}, "unknown -\n"},
        {{"-preload", "0", "f"}, "-preload not 1..256\n"},
        {{"/preload", "257", "f"}, "/preload not 1..256\n"},
        {{"/preload", "x", "f"}, "/preload not 1..256\n"},
        {{"/preload"}, "/preload needs a count\n"},
        {{"/pos", "1"}, "/pos needs x and y\n"},
        {{"/pal"}, "/pal needs a file\n"},
        {{"/gamma"}, "/gamma needs a value\n"},
        {{"/gamma", "4.01", "f"}, "/gamma out of range\n"},
        {{"/gamma", "0.2", "f"}, "/gamma out of range\n"},
        {{"/MODEX", "/quiet", "f"}, "unknown /MODEX\n"},
        {{"/quiet", "/MODEX", "f"}, ""},
        {{"/quiet", "C:\\NONE.AVI"}, ""},
        {{"C:\\NONE.AVI"}, "film cannot be played\n"},
    };
    for (const Case& c : cases) {
        wr32(play::quiet_flag, 0);
        EXPECT_EQ(run_main(c.line), 1) << c.line[0];
        EXPECT_EQ(tap_.console, c.message) << c.line[0];
    }
}

// Colour counts up to 255 (127 with codec flag bit 4) pass; a film that
// needs a palette file without one is refused; refused films are closed.
TEST_F(PlayerMain, FilmChecks) {
    struct Case {
        u16 flags, colours;
        std::string message;
    } cases[] = {
        {0x08, 256, "too many colours\n"}, {0x18, 128, "too many colours\n"},
        {0x00, 16, "no palette\n"},       {0x08, 255, ""},
        {0x10, 127, ""},
    };
    for (const Case& c : cases) {
        Film f = small_film(2);
        f.codec_flags = c.flags;
        f.colour_count = c.colours;
        film_file(f);
        const u32 closed = closes();
        const int code = run_main({"C:\\FILM.AVI"});
        EXPECT_EQ(code, c.message.empty() ? 0 : 1) << c.flags << " " << c.colours;
        EXPECT_EQ(tap_.console, c.message);
        EXPECT_EQ(closes(), closed + 1);
        EXPECT_EQ(rd8(0x449), 3u);  // text mode
    }
}

// The launcher's command line: every frame's Mode X picture is the encoder's,
// centred, the film ends with exit code 0 and text mode back.
TEST_F(PlayerMain, LauncherLinePlaysAFilmInModeX) {
    std::mt19937 rng(7);
    Film f;
    f.width = 64;
    f.height = 40;
    f.codec_flags = 0x08;
    std::vector<Picture> expected;
    Picture shown(codec_test::kBytes, 0);
    for (int k = 0; k < 5; k++) {
        codec_test::EncodeOptions o;
        o.type = k == 0 ? 1 : 2;
        o.width = 64;
        o.height = 40;
        Picture target = k == 0 ? codec_test::key_picture(rng, 64, 40, 320)
                                : codec_test::changed_picture(rng, shown, 64, 40, 320);
        codec_test::Encoded e = codec_test::encode(o, target, shown, nullptr, rng);
        f.frames.push_back(codec_test::frame_bytes(o.type, 8, e.codes));
        shown = e.picture;
        expected.push_back(shown);
    }
    film_file(f);
    EXPECT_EQ(run_main({"/modex", "C:\\FILM.AVI"}), 0);
    ASSERT_EQ(screens.size(), 5u);
    for (size_t k = 0; k < 5; k++) {
        for (u32 y = 0; y < 40; y++)
            for (u32 x = 0; x < 64; x++)
                ASSERT_EQ(screens[k][(80 + y) * 320 + 128 + x], expected[k][y * 320 + x]) << k << " " << x << "," << y;
        EXPECT_EQ(screens[k][0], 0u);
    }
    EXPECT_EQ(rd8(0x449), 3u);
    EXPECT_EQ(rt_pm_vector(8), 0u);
    EXPECT_EQ(rt_pm_vector(9), 0u);
    EXPECT_EQ(rd8(play::DacLevelTable + 128), 31u);  // trunc(128 / 255 x 63) at gamma 1
}

TEST_F(PlayerMain, EscStopsTheFilmWithTwo) {
    film_file(small_film(40));
    esc_after = 3;
    EXPECT_EQ(run_main({"/modex", "/noskip", "C:\\FILM.AVI"}), 2);
    EXPECT_GE(screens.size(), 3u);
    EXPECT_LT(screens.size(), 6u);
    EXPECT_EQ(rd32(play::skip_enabled), 0u);
    EXPECT_EQ(rd8(0x449), 3u);
    EXPECT_EQ(rt_pm_vector(9), 0u);
}

// The position switch places the picture; width 319 centres at x = 0.
TEST_F(PlayerMain, PagesFollowThePicturePosition) {
    Film f = small_film(2);
    film_file(f);
    EXPECT_EQ(run_main({"/pos", "8", "20", "/modex", "C:\\FILM.AVI"}), 0);
    EXPECT_EQ(rd32(play::VideoInfo + play::VideoInfo_draw_address), 0xA0000u + 20 * 80 + 2);
    EXPECT_EQ(rd32(play::VideoInfo + play::VideoInfo_spare_address), 0xA8000u + 20 * 80 + 2);
    EXPECT_EQ(rd32(play::VideoInfo + play::VideoInfo_draw_start), 0u);
    f.width = 319;
    f.height = 200;
    f.frames = {fill_frame(320, 200, 1), fill_frame(320, 200, 2)};
    film_file(f);
    wr32(play::modex_flag, 0);
    EXPECT_EQ(run_main({"C:\\FILM.AVI"}), 0);
    EXPECT_EQ(rd32(play::VideoInfo + play::VideoInfo_draw_address), 0xA0000u);
}

}  // namespace
