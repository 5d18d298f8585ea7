// The install rules and the Debian package, checked on the real build: the
// files land where the desktop and the program look for them, the desktop
// entry and the manual page pass their tools, and the installed program
// finds the built-in game files in PREFIX/share/moxel64/.
#include <gtest/gtest.h>

#include <ctype.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/dos_test_util.h"
#include "tests/tool_run.h"

namespace {

namespace fs = std::filesystem;

const std::string kBuild = MOXEL64_BINARY_DIR;
const std::string kCmake = MOXEL64_CMAKE_COMMAND;

class InstallTest : public testing::Test {
protected:
    // One install for the whole suite.
    static void SetUpTestSuite() {
        prefix_ = new TempDir;
        installed_ = dostest::run("'" + kCmake + "' --install '" + kBuild + "' --prefix '" + prefix_->path +
                                  "' >/dev/null 2>&1") == 0;
    }
    static void TearDownTestSuite() {
        delete prefix_;
        prefix_ = nullptr;
    }
    void SetUp() override { ASSERT_TRUE(installed_) << "cmake --install failed"; }
    static std::string at(const std::string& rel) { return prefix_->path + "/" + rel; }
    // The installed manual page as man shows it, in plain ASCII.
    static std::string manual_page_text(int width = 80) {
        return run_output("LC_ALL=C MANWIDTH=" + std::to_string(width) + " man -l '" + at("share/man/man6/moxel64.6") +
                          "' 2>/dev/null");
    }

    static TempDir* prefix_;
    static bool installed_;
};
TempDir* InstallTest::prefix_ = nullptr;
bool InstallTest::installed_ = false;

TEST_F(InstallTest, FilesLandWhereTheDesktopLooks) {
    for (const char* rel : {"bin/moxel64", "share/applications/moxel64.desktop", "share/man/man6/moxel64.6",
                            "share/icons/hicolor/48x48/apps/moxel64.png", "share/icons/hicolor/128x128/apps/moxel64.png",
                            "share/icons/hicolor/256x256/apps/moxel64.png"})
        EXPECT_TRUE(fs::is_regular_file(at(rel))) << rel;
    EXPECT_TRUE(fs::is_directory(at("share/moxel64")));
    // Nothing of the tests, benchmarks or tools.
    for (const auto& e : fs::recursive_directory_iterator(at("bin")))
        EXPECT_EQ(e.path().filename(), "moxel64") << e.path();
    // The icons are the size their folder names.
    for (const char* size : {"48", "128", "256"}) {
        std::string info = run_output("identify -format '%w %h %m' '" +
                                      at(std::string("share/icons/hicolor/") + size + "x" + size + "/apps/moxel64.png") +
                                      "'");
        EXPECT_EQ(info, std::string(size) + " " + size + " PNG");
    }
}

TEST_F(InstallTest, DesktopEntryAndManualPagePassTheirTools) {
    EXPECT_EQ(run_output("desktop-file-validate '" + at("share/applications/moxel64.desktop") + "' 2>&1"), "");
    std::string desktop = dostest::read_file(at("share/applications/moxel64.desktop"));
    for (const char* line : {"Exec=moxel64\n", "Icon=moxel64\n", "Terminal=false\n", "Categories=Game;"})
        EXPECT_NE(desktop.find(line), std::string::npos) << line;
    std::string page = at("share/man/man6/moxel64.6");
    EXPECT_EQ(run_output("MANWIDTH=80 man --warnings -l '" + page + "' 2>&1 >/dev/null"), "");
    std::string text = manual_page_text();
    for (const char* section : {"OPTIONS", "EXIT STATUS", "FILES", "KEYS", "ENVIRONMENT", "--game-dir"})
        EXPECT_NE(text.find(section), std::string::npos) << section;
}

// The same text in the README and in the manual page, but for their markup:
// backquotes, the case of the first letter (of a word that is no
// abbreviation), the stop or semicolon that ends it, line breaks and the
// spaces after a full stop.
std::string plain_text(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '`') continue;
        if (c == ' ' || c == '\n') {
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else {
            out += c;
        }
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '.' || out.back() == ';')) out.pop_back();
    if (out.size() > 1 && !isupper((unsigned char)out[1])) out[0] = (char)tolower((unsigned char)out[0]);
    return out;
}

// The tagged entries of a section of the manual page as man shows it with
// lines too wide to be broken: groff sets a tag at column 7 and its text at
// column 14, on the tag's line when the tag is shorter than 7 columns, else
// on the next line.  Other paragraphs are passed over.
std::vector<std::pair<std::string, std::string>> manual_page_entries(const std::string& section) {
    std::vector<std::string> lines;
    std::istringstream in(section);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    auto indented = [](const std::string& line, size_t n) {
        return line.size() > n && line.find_first_not_of(' ') == n;
    };
    std::vector<std::pair<std::string, std::string>> entries;
    for (size_t i = 0; i < lines.size(); i++) {
        const std::string& line = lines[i];
        if (!indented(line, 7)) continue;
        if (i + 1 < lines.size() && indented(lines[i + 1], 14)) {
            entries.push_back({line.substr(7), plain_text(lines[++i].substr(14))});
        } else if (line.size() > 14 && line[13] == ' ' && line[14] != ' ') {
            const std::string tag = line.substr(7, 7);
            entries.push_back({tag.substr(0, tag.find_last_not_of(' ') + 1), plain_text(line.substr(14))});
        }
    }
    return entries;
}

// What the README tells of the command line and the keys: the usage block
// (its lines starting "    usage: moxel64" and the indented ones after it),
// the options, the exit statuses and the key tables, each entry a tag and
// its text without markup.
struct ReadmeLists {
    std::string usage;
    std::vector<std::pair<std::string, std::string>> options, statuses, keys;
};

ReadmeLists readme_lists() {
    ReadmeLists r;
    std::istringstream readme(dostest::read_file(MOXEL64_SOURCE_DIR "/README.md"));
    bool in_usage = false;
    bool in_key_table = false;
    // The list the last item went into: its text may go on on the next line.
    std::vector<std::pair<std::string, std::string>>* in_list = nullptr;
    for (std::string line; std::getline(readme, line);) {
        if (line.rfind("    usage: moxel64 ", 0) == 0) in_usage = true;
        else if (line.rfind("       ", 0) != 0) in_usage = false;
        if (in_usage) r.usage += line.substr(4) + "\n";
        if (line == "| keys | what |") {
            in_key_table = true;
        } else if (in_key_table && line.rfind("| ", 0) == 0) {
            const size_t bar = line.find(" | ");
            r.keys.push_back({line.substr(2, bar - 2), plain_text(line.substr(bar + 3, line.rfind(" |") - bar - 3))});
        } else if (line.rfind("|---", 0) != 0) {
            in_key_table = false;
        }
        std::smatch m;
        if (std::regex_match(line, m, std::regex("- ([0-9]+): (.*)"))) {
            in_list = &r.statuses;
        } else if (std::regex_match(line, m, std::regex("- (`-[^`]*`(?:, `-[^`]*`)?): (.*)"))) {
            in_list = &r.options;
        } else if (in_list && line.rfind("  ", 0) == 0) {
            in_list->back().second += "\n" + line;
            continue;
        } else {
            in_list = nullptr;
            continue;
        }
        in_list->push_back({plain_text(m[1]), m[2]});
    }
    for (auto* list : {&r.options, &r.statuses})
        for (auto& [tag, text] : *list) text = plain_text(text);
    return r;
}

// The manual page tells the same options, keys and exit statuses as the
// README: each option and each key with what it does, and each exit status
// with the cases it covers, in the same order, and no other.  A status its
// OPTIONS section gives for an option is the one whose cases name that
// option.
TEST_F(InstallTest, ManualPageHasTheOptionsKeysAndExitStatusesOfTheReadme) {
    const ReadmeLists readme = readme_lists();
    ASSERT_FALSE(readme.options.empty());
    ASSERT_FALSE(readme.keys.empty());
    ASSERT_FALSE(readme.statuses.empty());

    // A section of the page as man shows it, from its heading to the next.
    const std::string text = manual_page_text(1000);
    auto section = [&](const std::string& heading) {
        const size_t at = text.find("\n" + heading + "\n");
        if (at == std::string::npos) return std::string();
        const std::string rest = text.substr(at + 1);
        std::smatch next;
        return std::regex_search(rest, next, std::regex("\n[^ \n]")) ? rest.substr(0, next.position(0)) : rest;
    };
    // One line an entry, so that a failure shows the lines that differ.
    auto lines = [](const auto& entries) {
        std::string out;
        for (const auto& [tag, what] : entries) out += tag + ": " + what + "\n";
        return out;
    };
    const auto page_options = manual_page_entries(section("OPTIONS"));
    EXPECT_EQ(lines(page_options), lines(readme.options));
    EXPECT_EQ(lines(manual_page_entries(section("KEYS"))), lines(readme.keys));
    const auto listed = manual_page_entries(section("EXIT STATUS"));
    EXPECT_EQ(lines(listed), lines(readme.statuses));

    // The options that end the program with a status of their own (--log,
    // for one), each named by that status's cases.
    const std::map<std::string, std::string> cases(listed.begin(), listed.end());
    int given = 0;
    for (const auto& [tag, what] : page_options) {
        std::smatch m;
        if (!std::regex_search(what, m, std::regex("with status ([0-9]+)"))) continue;
        given++;
        const std::string option = tag.substr(0, tag.find_first_of(" ,"));
        const auto status = cases.find(m[1]);
        ASSERT_NE(status, cases.end()) << tag << ": " << what;
        EXPECT_NE(status->second.find(option), std::string::npos) << tag << ": " << what << "\n" << lines(listed);
    }
    EXPECT_GT(given, 0) << lines(page_options);
}

// The installed program's --help prints the usage the README shows, and
// the usage names the long options the README describes, in their order.
TEST_F(InstallTest, InstalledProgramPrintsTheUsageOfTheReadme) {
    const std::string out = run_output("'" + at("bin/moxel64") + "' --help 2>&1");
    const std::string usage = out.substr(0, out.find("\n\n") + 1);
    const ReadmeLists readme = readme_lists();
    EXPECT_EQ(usage, readme.usage);
    auto names = [](const std::string& text) {
        std::string out;
        const std::regex option("(^|[ [])(--[a-z-]+)");
        for (std::sregex_iterator i(text.begin(), text.end(), option), end; i != end; ++i) out += (*i)[2].str() + " ";
        return out;
    };
    std::string described;
    for (const auto& [tag, what] : readme.options) described += tag + " ";
    EXPECT_EQ(names(usage), names(described)) << usage;
}

// A small pack in PREFIX/share/moxel64/ is found by the program started from
// PREFIX/bin: its game files are used (the program in it is no executable,
// so the start ends there, naming it).
TEST_F(InstallTest, BuiltInGameFilesAreFoundInTheSharedFolder) {
    TempDir work;
    fs::create_directories(work / "cd");
    ASSERT_TRUE(dostest::make_iso("genisoimage", work / "cd", work / "moxel.iso"));
    std::string pak = at("share/moxel64/moxelgame.pak");
    dostest::write_file(pak, dostest::make_pack({{"BIN\\MXLS.EXE", "x", 0x21u << 16},
                                                 {"MOXEL.QDX", dostest::read_file(work / "moxel.iso"), 0x21u << 16}}));
    std::string cmd = "cd '" + work.path + "' && env -u DISPLAY -u WAYLAND_DISPLAY SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy HOME='" +
                      work.path + "' XDG_DATA_HOME='" + work.path + "/xdg' '" + at("bin/moxel64") +
                      "' --no-intro --user-dir '" + work.path + "/user' --log '" + work.path +
                      "/log.txt' --verbose 1 >/dev/null 2>&1; echo $?";
    std::string status = run_output(cmd);
    fs::remove(pak);
    fs::remove(at("bin/Moxel64.ini"));
    std::string log = dostest::read_file(work / "log.txt");
    EXPECT_NE(log.find("game files: built in"), std::string::npos) << log;
    EXPECT_NE(status, "0\n");
}

// Installing after building only the program works: a fresh build folder
// asked for what building the program runs names the icons' drawing too.
TEST(InstallRules, BuildingTheProgramDrawsTheIcons) {
    if (run_output("command -v ninja").empty()) GTEST_SKIP() << "ninja is not installed";
    TempDir build;
    ASSERT_EQ(dostest::run("'" + kCmake + "' -S '" MOXEL64_SOURCE_DIR "' -B '" + build.path +
                           "' -G Ninja -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF >/dev/null 2>&1"),
              0);
    const std::string commands = run_output("ninja -C '" + build.path + "' -t commands moxel64 2>&1");
    EXPECT_NE(commands.find("/icons 48 128 256"), std::string::npos) << commands;
}

// The Debian package holds the same files and declares the libraries the
// program links against.
TEST_F(InstallTest, DebianPackageDeclaresItsLibraries) {
    TempDir out;
    ASSERT_EQ(dostest::run("cd '" + kBuild + "' && cpack -G DEB -B '" + out.path + "' >/dev/null 2>&1"), 0);
    std::string deb;
    for (const auto& e : fs::directory_iterator(out.path))
        if (e.path().extension() == ".deb") deb = e.path();
    ASSERT_FALSE(deb.empty());
    std::string depends = run_output("dpkg-deb -f '" + deb + "' Depends");
    EXPECT_NE(depends.find("libsdl2-2.0-0"), std::string::npos) << depends;
    EXPECT_NE(depends.find("libvorbisfile3"), std::string::npos) << depends;
    std::string files = run_output("dpkg-deb -c '" + deb + "'");
    for (const char* rel : {"./usr/bin/moxel64", "./usr/share/applications/moxel64.desktop",
                            "./usr/share/man/man6/moxel64.6", "./usr/share/icons/hicolor/256x256/apps/moxel64.png",
                            "./usr/share/moxel64/"})
        EXPECT_NE(files.find(rel), std::string::npos) << rel;
}

}  // namespace
