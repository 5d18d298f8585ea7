// The generated CD: its film player loads and plays the films to their end
// from the CD image through the launcher's command line, every frame shown
// one of the encoder's pictures; the films are AVI files ffprobe reads; the
// CD-audio tracks decode; a damaged copy of the image is named.
#include <algorithm>
#include <filesystem>

#include "host/host.h"
#include "app/launcher.h"
#include "app/loader.h"
#include "app/shell.h"
#include "pc/vga/vga.h"
#include "play_funcs.h"
#include "player/addresses.h"
#include "runtime/rt.h"
#include "tests/dos_test_util.h"
#include "tests/guest_fixture.h"
#include "tests/test_files.h"
#include "tests/tool_run.h"
#include "tools/demo-game/cd_parts.h"

namespace {

// The player with its frame callback watched: after the real callback has
// put a frame on the screen, the screen is kept.
struct WatchedPlayer {
    static inline std::vector<film::Picture> screens;
    static inline bool sound = false;  // the film's sound ran when the first frame came
    static inline std::vector<FuncEntry> table;
    static inline ModuleDescriptor module;

    static void frame_callback() {
        push32(0x400320);
        play_400320();
        std::vector<uint8_t> pixels(640 * 480);
        int w = 0, h = 0;
        u32 palette[256];
        vga_render(pixels.data(), &w, &h, palette);
        pixels.resize((size_t)w * h);
        if (screens.empty()) sound = rd32(play::audio_active) != 0;
        screens.push_back(pixels);
        RET();
    }
    static void install() {
        table.assign(play_module.table, play_module.table + play_module.count);
        for (FuncEntry& e : table)
            if (e.address == 0x400320) e.function = frame_callback;
        module = play_module;
        module.table = table.data();
        screens.clear();
        sound = false;
    }
    static int run(const ModuleDescriptor* m, const char* path, const char* tail) {
        return rt_run_module(m == &play_module ? &module : m, path, tail);
    }
};

class GeneratedCd : public ::testing::Test {
protected:
    void SetUp() override {
        saved_run_ = g_rt_hooks.run_module;
        g_rt_hooks.run_module = WatchedPlayer::run;
        SteppingClock::install();
        WatchedPlayer::install();
    }
    void TearDown() override {
        g_rt_hooks.run_module = saved_run_;
        VirtualClock::remove();
    }
    // Runs the launcher with this command in place of the films and the
    // game (none: the films, then the game), on the generated folder or
    // another; the launcher's result.
    int launch(const std::string& command, const std::string& dir = "") {
        HostOptions opt{};
        opt.game_dir = dir.empty() ? dir_.c_str() : dir.c_str();
        opt.user_dir = user_.path.c_str();
        opt.start_command = command.empty() ? nullptr : command.c_str();
        return game_main(&opt);
    }

    const std::string dir_ = MOXEL64_BINARY_DIR "/demo-game";
    TempDir user_;
    int (*saved_run_)(const ModuleDescriptor*, const char*, const char*) = nullptr;
};

// Films as the launcher and the game start them: exit code 0, the sound on
// the Sound Blaster, and every frame shown at the centre of the screen (Mode
// X or mode 13h) the picture the encoder made of it, in order, up to the
// last.
TEST_F(GeneratedCd, FilmsPlayToTheirEndThroughThePlayer) {
    struct Case {
        std::string film, switches;
    };
    const Case cases[] = {
        {demo::kIntroFilms[0], "/modex"},                  // the launcher's first film
        {demo::kOpeningFilm, "/quiet /sb /modex"},         // the game's, in Mode X
        {demo::kInterludeFilms.back(), "/quiet /sb"},      // the game's, in mode 13h
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.film);
        WatchedPlayer::screens.clear();
        const demo::MadeFilm made = demo::make_film(c.film, demo::kFilmSeconds, true);
        ASSERT_EQ(made.pictures.size(), (size_t)(demo::kFilmSeconds * demo::kFilmRate));
        EXPECT_EQ(launch("D:\\FMV\\PLAY.EXE " + c.switches + " D:\\FMV\\" + c.film + ".AVI"), 0);
        EXPECT_TRUE(WatchedPlayer::sound);
        ASSERT_FALSE(WatchedPlayer::screens.empty());
        const int x0 = (320 - demo::kFilmWidth) / 2, y0 = (200 - demo::kFilmHeight) / 2;
        auto shows = [&](const film::Picture& screen, const film::Picture& picture) {
            if (screen.size() != 320 * 200) return false;
            for (int y = 0; y < demo::kFilmHeight; y++)
                if (!std::equal(picture.begin() + y * 320, picture.begin() + y * 320 + demo::kFilmWidth,
                                screen.begin() + (y0 + y) * 320 + x0))
                    return false;
            return true;
        };
        size_t k = 0;
        for (size_t s = 0; s < WatchedPlayer::screens.size(); s++) {
            while (k < made.pictures.size() && !shows(WatchedPlayer::screens[s], made.pictures[k])) k++;
            ASSERT_LT(k, made.pictures.size()) << "screen " << s << " is no frame of the film after the last one";
        }
        EXPECT_EQ(k, made.pictures.size() - 1) << "the last frame was not shown";
        EXPECT_GE(WatchedPlayer::screens.size(), made.pictures.size() * 3 / 4) << "too many frames skipped";
    }
}

std::string g_start_failure;

// Copies of the generated image with damage.  A damaged directory entry of
// the film player, of a film or of the folder FMV that holds them stops the
// start, naming the entry and the image: the player on the image's volume
// descriptor, a film's entry marked as a directory's, FMV on the system
// area, FMV shorter than its records; so does FMV running into a film's
// sector that reads as its records up to a byte 8 bytes before the end,
// FMV then named with that sector and byte; and a player too short to be
// an executable.  The same damage to a file the
// programs never read (a copy with one more file, made as the generator
// makes the image) is only logged, and the game starts, as it does when
// only the path table is wrong (the root's and FMV's sectors swapped in it)
// and when a folder no program reads has a length that runs into the films'
// data (while FMV's entry, given that folder's sectors, is named).  An intro
// film whose data the player cannot use is given up on: named on standard
// error, and the game starts.
TEST_F(GeneratedCd, DamageInACopyOfTheImageIsNamed) {
    TempDir copy;
    const std::string bytes = read_file(dir_ + "/MOXEL.QDX"), image = copy.path + "/MOXEL.QDX";
    auto damaged = [&](const char* id, size_t field, uint32_t value) {
        std::string d = bytes;
        EXPECT_TRUE(dostest::set_iso_record_field(d, id, field, value)) << id;
        return d;
    };
    std::string armup_dir = bytes;
    ASSERT_TRUE(dostest::set_iso_directory_flag(armup_dir, "ARMUP.AVI;1", true));
    // Every message of the damage ends with what a player can do: in the
    // log, and as the start's sentence.
    const std::string logged_remake = ". Make the image again from the CD", remake = logged_remake + ".",
                      descriptors =
                          ", but sectors 0 to 17 hold the image's system area and volume descriptors" + remake;
    // Where the generator's files lie: the player's size, ARMUP.AVI's
    // sector and size, FMV's sector and the bytes of its records.
    const size_t player = read_file(dir_ + ".cd/FMV/PLAY.EXE").size();
    const std::string armup = read_file(dir_ + ".cd/FMV/ARMUP.AVI");
    const uint32_t armup_sector = dostest::iso_extent(bytes, "ARMUP.AVI;1"), fmv = dostest::iso_extent(bytes, "FMV");
    const std::string entry = "The directory entry of D:\\FMV", in = " in the CD image " + image + " is damaged: ";
    // FMV given two sectors in its entry and its own record, the film data
    // after it turned into 60 records of 34 bytes and a byte after them:
    // no record can begin 8 bytes before the sector's end.  Or its first
    // byte a record length of 33, which no record has.
    std::string fmv_longer = damaged("FMV", 10, 4096);
    for (int i = 0; i < 4; i++)
        fmv_longer[fmv * 2048 + 10 + i] = fmv_longer[fmv * 2048 + 17 - i] = (char)(4096 >> (8 * i));
    std::string into_records = fmv_longer, into_a_short_length = fmv_longer;
    into_a_short_length[(fmv + 1) * 2048] = 33;
    std::string records;
    for (int i = 0; i < 60; i++) {
        std::string r(34, '\0');
        r[0] = 34;
        r[32] = 1;
        r[33] = 'A';
        records += r;
    }
    into_records.replace((fmv + 1) * 2048, records.size() + 1, records + "\x22");
    struct {
        const char* what;
        std::string image;
        std::string message;  // the start's
    } cases[] = {
        {"the player on the volume descriptor", damaged("PLAY.EXE;1", 2, 16),
         entry + "\\PLAY.EXE" + in + "it gives the file " + std::to_string(player) +
             " bytes from sector 16, up to byte " + std::to_string(16 * 2048 + player) + descriptors},
        {"a film marked as a directory", armup_dir,
         entry + "\\ARMUP.AVI" + in + "it gives the directory " + std::to_string(armup.size()) + " bytes from sector " +
             std::to_string(armup_sector) + ", up to byte " +
             std::to_string((armup_sector + (armup.size() + 2047) / 2048) * 2048) + ", but sector " +
             std::to_string(armup_sector) + " holds no directory" + remake},
        {"FMV on the system area", damaged("FMV", 2, 0),
         entry + in + "it gives the directory 2048 bytes from sector 0, up to byte 2048" + descriptors},
        {"FMV shorter than its records", damaged("FMV", 10, 100),
         entry + in + "it gives the directory 100 bytes from sector " + std::to_string(fmv) +
             ", but the directory's records take " + std::to_string(dostest::iso_records_end(bytes, fmv * 2048)) +
             " bytes" + remake},
        {"FMV running into a sector of records and a byte", into_records,
         "The directory D:\\FMV" + in + "sector " + std::to_string(fmv + 1) +
             " holds at byte 2040 a record of 34 bytes that runs past the sector's end" + remake},
        {"FMV running into a sector that begins with a record length of 33", into_a_short_length,
         "The directory D:\\FMV" + in + "sector " + std::to_string(fmv + 1) +
             " holds at byte 0 a record length of 33, but a record takes at least 34 bytes" + remake},
        {"a player of one byte", damaged("PLAY.EXE;1", 10, 1),
         "The film player D:\\FMV\\PLAY.EXE in the CD image " + image +
             " cannot be run: its directory entry gives it 1 byte, fewer than the 64 bytes of an executable's header. "
             "Make the image again from the CD."},
    };
    g_host_hooks.start_failed = [](const char* text) { g_start_failure = text; };
    g_rt_hooks.run_module = [](const ModuleDescriptor*, const char*, const char*) { return 0; };  // nothing runs
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write_file(image, c.image);
        g_start_failure.clear();
        EXPECT_EQ(launch("", copy.path), 1);
        EXPECT_EQ(g_start_failure, c.message);
    }
    g_host_hooks.start_failed = nullptr;

    // One more file, which no program reads, marked as a directory.
    TempDir folder;
    std::filesystem::copy(dir_ + ".cd", folder / "cd", std::filesystem::copy_options::recursive);
    write_file(folder / "cd/README.TXT", "read me\n");
    ASSERT_TRUE(dostest::make_iso("genisoimage", folder / "cd", folder / "readme.iso", "-V MOXEL"));
    std::string readme_dir = read_file(folder / "readme.iso");
    ASSERT_TRUE(dostest::set_iso_directory_flag(readme_dir, "README.TXT;1", true));
    write_file(image, readme_dir);
    static bool game_ran;
    game_ran = false;
    g_rt_hooks.run_module = [](const ModuleDescriptor* m, const char* path, const char* tail) {
        if (m != &mxls_module) return WatchedPlayer::run(m, path, tail);
        game_ran = true;
        return 0;
    };
    {
        LogCapture log;
        EXPECT_EQ(launch("C:\\BIN\\MXLS.EXE", copy.path), 0);
        EXPECT_TRUE(game_ran);
        EXPECT_TRUE(log.contains("the directory entry of D:\\README.TXT in the CD image " + image +
                                 " is damaged: it gives the directory 8 bytes from sector "))
            << log.text();
    }
    game_ran = false;

    // One more folder, DOCS, which no program reads and the generator's tool
    // lays out after FMV: its length given two sectors more runs into the
    // films' data.  DOCS is named, and the game starts.  FMV's and DOCS's
    // entries given each other's sectors leave FMV without the player: the
    // path table tells where FMV lies, and FMV's entry is named.
    TempDir docs;
    std::filesystem::copy(dir_ + ".cd", docs / "cd", std::filesystem::copy_options::recursive);
    write_file(docs / "cd/DOCS/MANUAL.TXT", "the manual\n");
    ASSERT_TRUE(dostest::make_iso("genisoimage", docs / "cd", docs / "docs.iso", "-V MOXEL"));
    const std::string with_docs = read_file(docs / "docs.iso");
    const uint32_t docs_sector = dostest::iso_extent(with_docs, "DOCS"),
                   docs_fmv = dostest::iso_extent(with_docs, "FMV");
    ASSERT_GT(docs_sector, docs_fmv);
    std::string docs_longer = with_docs;
    ASSERT_TRUE(dostest::set_iso_record_field(docs_longer, "DOCS", 10, 3 * 2048));
    write_file(image, docs_longer);
    {
        LogCapture log;
        EXPECT_EQ(launch("C:\\BIN\\MXLS.EXE", copy.path), 0);
        EXPECT_TRUE(game_ran);
        EXPECT_EQ(log.text(), "the directory entry of D:\\DOCS in the CD image " + image +
                                  " is damaged: it gives the directory 6144 bytes from sector " +
                                  std::to_string(docs_sector) + ", up to byte " +
                                  std::to_string((docs_sector + 3) * 2048) + ", but sector " +
                                  std::to_string(docs_sector + 1) + " holds none of its records" +
                                  logged_remake + "\n");
    }
    game_ran = false;
    std::string docs_swapped = with_docs;
    ASSERT_TRUE(dostest::set_iso_record_field(docs_swapped, "FMV", 2, docs_sector));
    ASSERT_TRUE(dostest::set_iso_record_field(docs_swapped, "DOCS", 2, docs_fmv));
    write_file(image, docs_swapped);
    g_host_hooks.start_failed = [](const char* text) { g_start_failure = text; };
    g_start_failure.clear();
    auto saved_run = g_rt_hooks.run_module;
    g_rt_hooks.run_module = [](const ModuleDescriptor*, const char*, const char*) {
        game_ran = true;  // any program
        return 0;
    };
    EXPECT_EQ(launch("", copy.path), 1);
    g_rt_hooks.run_module = saved_run;
    EXPECT_FALSE(game_ran);
    EXPECT_EQ(g_start_failure, entry + in + "it gives the directory 2048 bytes from sector " +
                                   std::to_string(docs_sector) + ", up to byte " +
                                   std::to_string((docs_sector + 1) * 2048) + ", but sector " +
                                   std::to_string(docs_sector) + " holds the directory D:\\DOCS" + remake);
    g_host_hooks.start_failed = nullptr;

    // The path table with the root's and FMV's sectors swapped.
    std::string swapped = bytes;
    const uint32_t table = dostest::iso_le32(bytes, 16 * 2048 + 140), root = dostest::iso_le32(bytes, 16 * 2048 + 158);
    ASSERT_TRUE(dostest::swap_iso_table_sectors(swapped, table * 2048, "FMV", ""));
    write_file(image, swapped);
    {
        LogCapture log;
        EXPECT_EQ(launch("C:\\BIN\\MXLS.EXE", copy.path), 0);
        EXPECT_TRUE(game_ran);
        EXPECT_EQ(log.text().find("CD image"), log.text().rfind("CD image")) << log.text();
        EXPECT_TRUE(log.contains("CD image " + image + ": its path table at sector " + std::to_string(table) +
                                 " does not match the directories and is not used: it places D:\\FMV at sector " +
                                 std::to_string(root) + ", which holds the root directory" +
                                 logged_remake + "\n"))
            << log.text();
    }
    game_ran = false;

    std::string damaged_film = bytes;
    const size_t film = damaged_film.find(read_file(dir_ + ".cd/FMV/LOGO1.AVI").substr(0, 2048));
    ASSERT_NE(film, std::string::npos);
    damaged_film.replace(film, 4, "XXXX");  // no RIFF file
    write_file(image, damaged_film);
    testing::internal::CaptureStderr();
    EXPECT_EQ(launch("", copy.path), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "moxel64: The film player gave up on the film D:\\FMV\\LOGO1.AVI (exit code 1); the game goes on "
              "without it.\n");
    EXPECT_TRUE(game_ran);
    vfs_reset();  // the image mounted is gone with its folder
}

// The films as a Debian tool reads them, from the CD's files.
TEST_F(GeneratedCd, FilmsAreAviFilesFfprobeReads) {
    ASSERT_TRUE(std::filesystem::exists("/usr/bin/ffprobe")) << "ffmpeg is installed by tools/install-deps.sh";
    std::vector<std::string> films = demo::kIntroFilms;
    films.push_back(demo::kOpeningFilm);
    films.insert(films.end(), demo::kInterludeFilms.begin(), demo::kInterludeFilms.end());
    for (const std::string& name : films) {
        const std::string path = dir_ + ".cd/FMV/" + name + ".AVI";
        const std::string out = run_output("/usr/bin/ffprobe -v error -show_entries stream=codec_type,codec_tag_string,"
                                           "width,height,nb_frames,sample_rate,channels -of compact '" +
                                           path + "' 2>&1");
        EXPECT_NE(out.find("codec_type=video|codec_tag_string=MXVC|width=256|height=160"), std::string::npos)
            << name << ": " << out;
        EXPECT_NE(out.find("nb_frames=45"), std::string::npos) << name << ": " << out;
        EXPECT_NE(out.find("codec_type=audio"), std::string::npos) << name << ": " << out;
        EXPECT_NE(out.find("sample_rate=11025|channels=1"), std::string::npos) << name << ": " << out;
        EXPECT_EQ(out.find("rror"), std::string::npos) << name << ": " << out;
    }
}

// The tracks the game plays are Ogg Vorbis files beside the image, track t
// in MOXEL<t - 1>.OGG; oggdec decodes each whole to four seconds of CD
// audio's rate.
TEST_F(GeneratedCd, TracksDecode) {
    TempDir out;
    for (int track = demo::kFirstMusicTrack; track <= demo::kLastMusicTrack + 1; track++) {
        const std::string path = dir_ + "/MOXEL" + std::to_string(track - 1) + ".OGG";
        SCOPED_TRACE(path);
        if (track > demo::kLastMusicTrack) {
            EXPECT_FALSE(std::filesystem::exists(path));
            continue;
        }
        ASSERT_TRUE(run_tool({"oggdec", "-Q", "-o", out / "track.wav", path}));
        const std::string wav = read_file(out / "track.wav");
        ASSERT_GE(wav.size(), 44u);
        auto le32 = [&](size_t at) { return (uint32_t)(uint8_t)wav[at] | (uint8_t)wav[at + 1] << 8 |
                                            (uint8_t)wav[at + 2] << 16 | (uint32_t)(uint8_t)wav[at + 3] << 24; };
        EXPECT_EQ(le32(24), 44100u);                       // samples a second
        EXPECT_EQ(le32(40), 4u * 44100 * 2 * wav[22]);     // four seconds of 16-bit samples
    }
}

}  // namespace
