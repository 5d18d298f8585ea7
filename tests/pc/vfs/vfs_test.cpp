// The file layer: packs, ISO 9660 images made by Debian's tools (cooked and
// raw sectors), crafted damaged images, and host folders with mixed case.
#include <algorithm>
#include <functional>

#include "dos_test_util.h"

using namespace dostest;

namespace {

class VfsTest : public ::testing::Test {
protected:
    void SetUp() override { vfs_reset(); }
    void TearDown() override {
        g_vfs_cd_read_hook = nullptr;
        vfs_reset();
    }
};

std::string entry_names(const std::vector<HostDirEntry>& v) {
    std::string s;
    for (const auto& e : v) s += std::string(e.name) + (e.is_dir ? "/ " : " ");
    return s;
}

// Every file the mounted CD image lists, by its path ("FMV/PLAY.EXE"), with
// its listing entry and the bytes it reads back.
struct ListedFile {
    HostDirEntry entry;
    std::string bytes;
};
std::map<std::string, ListedFile> cd_files(const std::string& vpath = "<cd>", const std::string& rel = "") {
    std::map<std::string, ListedFile> files;
    for (const auto& e : list(vpath)) {
        const std::string child = rel.empty() ? e.name : rel + "/" + e.name;
        if (e.is_dir) {
            files.merge(cd_files(vpath + "\\" + e.name, child));
            continue;
        }
        VfsFile* f = vfs_open((vpath + "\\" + e.name).c_str(), "rb");
        EXPECT_NE(f, nullptr) << child;
        files[child] = {e, f ? slurp(f) : ""};
        vfs_close(f);
    }
    return files;
}

// The folders of the mounted CD image, by their paths ("A\\B"), as listing
// them from the root finds them.
std::set<std::string> cd_folders(const std::string& rel = "") {
    std::set<std::string> folders;
    for (const auto& e : list("<cd>" + rel)) {
        if (!e.is_dir) continue;
        const std::string child = rel.empty() ? e.name : rel + "\\" + e.name;
        folders.insert(child);
        folders.merge(cd_folders(child));
    }
    return folders;
}

// The directory entry of the mounted image at `path` that is damaged, as
// the user is told; "" when it is not.
std::string damaged_dir_text(const std::string& path, const std::string& image) {
    static std::string wanted;
    wanted = path;
    VfsCdCut where;
    if (!vfs_cd_damaged_dir([](const char* p) { return wanted == p; }, &where)) return "";
    return vfs_cd_cut_text(where, image.c_str());
}

// How every message of a damaged CD image ends.
const std::string kRemake = ". Make the image again from the CD";

// What the user is told of the directory D:\`dir` (the root for "") of the
// image whose sector `sector` breaks the rule of its records: `at`, the
// byte and what is wrong there ("102 a record of ...").
std::string records_broken(const std::string& image, const std::string& dir, uint32_t sector, const std::string& at) {
    return (dir.empty() ? std::string("the root directory") : "the directory D:\\" + dir) + " in the CD image " +
           image + " is damaged: sector " + std::to_string(sector) + " holds at byte " + at + kRemake;
}

// The files of the mounted CD image (as cd_files lists them) and their bytes.
std::map<std::string, std::string> cd_file_bytes(const std::map<std::string, ListedFile>& files = cd_files()) {
    std::map<std::string, std::string> bytes;
    for (const auto& [path, file] : files) bytes[path] = file.bytes;
    return bytes;
}

// ---------------------------------------------------------------------------
// Pack

TEST_F(VfsTest, PackMembersReadListAndRefuseWrites) {
    const uint32_t stamp_exe = 0x1B216000u, stamp_dat = 0x1C000000u;
    static std::string pack = make_pack({{"BIN\\MXLS.EXE", "exe bytes", stamp_exe},
                                         {"BIN\\X.DAT", pattern_bytes(5000), stamp_dat},
                                         {"README.TXT", "hello", 0}});
    ASSERT_TRUE(vfs_set_pack(pack.data(), pack.size()));
    EXPECT_TRUE(vfs_have_pack());

    // Any case and either separator reach the member; folders do not open.
    for (const char* p : {"<built-in>BIN\\MXLS.EXE", "<built-in>/bin/mxls.exe", "<built-in>\\Bin\\Mxls.Exe\\"}) {
        VfsFile* f = vfs_open(p, "rb");
        ASSERT_NE(f, nullptr) << p;
        EXPECT_EQ(slurp(f), "exe bytes");
        vfs_close(f);
    }
    EXPECT_EQ(vfs_open("<built-in>BIN", "rb"), nullptr);
    EXPECT_EQ(vfs_open("<built-in>BIN\\MXLS.EXE", "r+b"), nullptr);
    EXPECT_EQ(vfs_open("<built-in>BIN\\MXLS.EXE", "wb"), nullptr);

    VfsFile* f = vfs_open("<built-in>BIN\\X.DAT", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vfs_size(f), 5000);
    EXPECT_EQ(vfs_write(f, "x", 1), 0u);
    EXPECT_EQ(vfs_seek(f, -10, 0), 0);
    EXPECT_EQ(vfs_getc(f), (u8)pattern_bytes(5000)[0]);
    EXPECT_EQ(vfs_seek(f, -1, 2), 4999);
    EXPECT_EQ(vfs_getc(f), (u8)pattern_bytes(5000)[4999]);
    EXPECT_EQ(vfs_getc(f), -1);
    EXPECT_EQ(vfs_seek(f, 100, 2), 5100);  // past the end is allowed; reads give nothing
    char c;
    EXPECT_EQ(vfs_read(f, &c, 1), 0u);
    vfs_close(f);

    // The root lists BIN once, as a folder with the time and date of its first file.
    auto root = list("<built-in>");
    ASSERT_EQ(entry_names(root), "BIN/ README.TXT ");
    EXPECT_EQ(root[0].size, 0u);
    EXPECT_EQ(root[0].dos_time, stamp_exe & 0xFFFF);
    EXPECT_EQ(root[0].dos_date, stamp_exe >> 16);
    EXPECT_EQ(entry_names(list("<built-in>bin")), "MXLS.EXE X.DAT ");
    EXPECT_EQ(list("<built-in>BIN\\X.DAT").size(), 0u);

    EXPECT_TRUE(vfs_is_dir("<built-in>"));
    EXPECT_TRUE(vfs_is_dir("<built-in>bin"));
    EXPECT_FALSE(vfs_is_dir("<built-in>BIN\\MXLS.EXE"));
    char name[16];
    ASSERT_TRUE(vfs_find_name("<built-in>", "bin", name, sizeof name));
    EXPECT_STREQ(name, "BIN");
    ASSERT_TRUE(vfs_find_name("<built-in>/BIN", "mxls.exe", name, sizeof name));
    EXPECT_STREQ(name, "MXLS.EXE");
    EXPECT_FALSE(vfs_find_name("<built-in>BIN", "NONE", name, sizeof name));
}

TEST_F(VfsTest, DamagedPacksAreRefusedWholeAndNamed) {
    static std::string good = make_pack({{"A.DAT", "abc"}});
    ASSERT_TRUE(vfs_set_pack(good.data(), good.size()));
    EXPECT_EQ(vfs_check_pack(good.data(), good.size()), nullptr);

    std::string empty = make_pack({});
    std::string past_end = make_pack({{"A.DAT", "abc"}, {"B.DAT", "xyz"}});
    past_end.pop_back();  // the last member's data ends one byte past the end
    std::string huge_count = "MXLPAK01";
    put_le(huge_count, 0xFFFFFFFFu, 4);
    std::string cut_entry = make_pack({{"LONGNAME.DAT", "abc"}}).substr(0, 30);
    struct Case {
        const char* what;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"too short", "MXLPAK0", "shorter than its header"},
        {"wrong magic", "MXLPAK02" + std::string(4, 0), "wrong magic"},
        {"count beyond the size", huge_count, "cannot fit"},
        {"entry cut off", cut_entry, "cut off"},
        {"data past the end", past_end, "outside the pack"},
    };
    for (const auto& c : cases) {
        LogCapture log;
        EXPECT_FALSE(vfs_set_pack(c.bytes.data(), c.bytes.size())) << c.what;
        EXPECT_TRUE(log.contains("built-in pack")) << c.what;
        EXPECT_TRUE(log.contains(c.reason)) << c.what << ": " << log.text();
        const char* why = vfs_check_pack(c.bytes.data(), c.bytes.size());
        EXPECT_TRUE(why && strstr(why, c.reason)) << c.what;
        // The previous pack stays mounted.
        VfsFile* f = vfs_open("<built-in>A.DAT", "rb");
        EXPECT_NE(f, nullptr) << c.what;
        vfs_close(f);
    }
    // A pack of just the header with count 0 mounts and holds nothing.
    static std::string keep_empty = empty;
    ASSERT_EQ(keep_empty.size(), 12u);
    EXPECT_TRUE(vfs_set_pack(keep_empty.data(), keep_empty.size()));
    EXPECT_EQ(vfs_open("<built-in>A.DAT", "rb"), nullptr);
    EXPECT_EQ(list("<built-in>").size(), 0u);
}

// ---------------------------------------------------------------------------
// CD images made by genisoimage and xorriso, cooked and raw

struct IsoParam {
    const char* tool;
    bool raw;
};
// How the test list names a case.
void PrintTo(const IsoParam& p, std::ostream* os) { *os << p.tool << (p.raw ? " raw" : " cooked"); }

class VfsIsoTest : public VfsTest, public ::testing::WithParamInterface<IsoParam> {
protected:
    TempDir dir_;
    std::string image_;
    std::map<std::string, std::string> files_ = {
        {"README.TXT", "read me\n"},
        {"DATA", pattern_bytes(3000, 2)},
        {"FMV/PLAY.EXE", pattern_bytes(70000, 3)},
        {"FMV/LOGO1.AVI", pattern_bytes(9000, 4)},
        {"SCENES/A/DEEP.PCX", pattern_bytes(2048, 5)},
        {"SCENES/EMPTY.DAT", ""},
    };

    void SetUp() override {
        VfsTest::SetUp();
        for (const auto& [name, data] : files_) {
            write_file(dir_ / ("src/" + name), data);
            set_mtime(dir_ / ("src/" + name), 2001, 2, 3, 4, 5, 6);
        }
        std::string cooked = dir_ / "cooked.iso";
        ASSERT_TRUE(make_iso(GetParam().tool, dir_ / "src", cooked)) << GetParam().tool;
        image_ = cooked;
        if (GetParam().raw) {
            image_ = dir_ / "raw.bin";
            cook_to_raw(cooked, image_);
        }
        ASSERT_TRUE(vfs_mount_cd(image_.c_str()));
    }

    // Where the tool put the parts of the image, read from its bytes.
    struct Layout {
        std::string bytes;
        uint64_t sector_size, header;
        uint32_t terminator;          // the descriptors' set terminator
        uint32_t l_table, m_table;    // the path tables, little- and big-endian
        uint32_t root, fmv, scenes;   // directories
        uint32_t scenes_a;            // SCENES\A, the directory laid out after SCENES
        uint32_t play, film;          // the data of FMV\PLAY.EXE and FMV\LOGO1.AVI
        uint64_t start(uint32_t sector) const { return sector * sector_size + header; }
        std::string sector(uint32_t s) const { return bytes.substr(start(s), 2048); }
    };
    Layout layout() {
        Layout l;
        l.bytes = read_file(image_);
        l.sector_size = GetParam().raw ? 2352 : 2048;
        l.header = GetParam().raw ? 16 : 0;
        l.terminator = 17;
        while (l.sector(l.terminator)[0] != '\xFF') l.terminator++;
        const std::string pvd = l.sector(16);
        l.l_table = iso_le32(pvd, 140);
        l.m_table = __builtin_bswap32(iso_le32(pvd, 148));  // the big-endian table's location
        l.root = iso_le32(pvd, 158);
        const std::string root = l.sector(l.root);
        auto dir = [&](const std::string& in, const std::string& id) {
            const uint32_t at = iso_extent(in, id);
            EXPECT_NE(at, 0u) << id;
            return at;
        };
        l.fmv = dir(root, "FMV");
        l.scenes = dir(root, "SCENES");
        l.scenes_a = dir(l.sector(l.scenes), "A");
        l.play = (uint32_t)(l.bytes.find(files_["FMV/PLAY.EXE"].substr(0, 2048)) / l.sector_size);
        l.film = (uint32_t)(l.bytes.find(files_["FMV/LOGO1.AVI"].substr(0, 2048)) / l.sector_size);
        return l;
    }
};

TEST_P(VfsIsoTest, ListingAndBytesMatchTheSourceFolder) {
    // Every file of the source folder is listed with its size and time, and
    // reads back byte for byte.
    const auto listed = cd_files();
    for (const auto& [path, file] : listed) {
        EXPECT_EQ(file.entry.size, file.bytes.size()) << path;
        EXPECT_EQ(file.entry.dos_date, (21 << 9) | (2 << 5) | 3) << path;
        EXPECT_EQ(file.entry.dos_time, (4 << 11) | (5 << 5) | 3) << path;
    }
    EXPECT_EQ(cd_file_bytes(listed), files_);

    for (const char* p : {"<cd>FMV/play.exe", "<cd>/FMV/PLAY.EXE", "<cd>\\FMV\\PLAY.EXE\\"}) {
        VfsFile* f = vfs_open(p, "rb");
        ASSERT_NE(f, nullptr) << p;
        EXPECT_EQ(vfs_size(f), 70000);
        vfs_close(f);
    }
    EXPECT_EQ(vfs_open("<cd>FMV", "rb"), nullptr);
    EXPECT_TRUE(vfs_is_dir("<cd>FMV"));
    char name[16];
    ASSERT_TRUE(vfs_find_name("<cd>", "fmv", name, sizeof name));
    EXPECT_STREQ(name, "FMV");
    int64_t sectors = vfs_cd_sectors();
    EXPECT_EQ(sectors, (int64_t)fs::file_size(image_) / (GetParam().raw ? 2352 : 2048));
}

std::vector<std::pair<uint64_t, size_t>> g_reads;
void record_read(uint64_t off, size_t len) { g_reads.push_back({off, len}); }

TEST_P(VfsIsoTest, MemberReadsComeInPiecesWithinSectors) {
    VfsFile* f = vfs_open("<cd>FMV\\PLAY.EXE", "rb");
    ASSERT_NE(f, nullptr);
    std::string want = files_["FMV/PLAY.EXE"].substr(2000, 5000);
    EXPECT_EQ(vfs_seek(f, 2000, 0), 2000);
    std::string got(5000, 0);
    g_reads.clear();
    g_vfs_cd_read_hook = record_read;
    ASSERT_EQ(vfs_read(f, got.data(), 5000), 5000u);
    g_vfs_cd_read_hook = nullptr;
    EXPECT_EQ(got, want);
    EXPECT_EQ(vfs_seek(f, 0, 1), 7000);
    vfs_close(f);

    if (GetParam().raw) {
        // Raw sectors: pieces of 48, 2048, 2048 and 856 bytes at the user data
        // of four consecutive sectors.
        ASSERT_EQ(g_reads.size(), 4u);
        uint64_t s0 = (g_reads[0].first - 16 - 2000) / 2352;
        std::vector<std::pair<uint64_t, size_t>> want_reads = {
            {s0 * 2352 + 16 + 2000, 48},
            {(s0 + 1) * 2352 + 16, 2048},
            {(s0 + 2) * 2352 + 16, 2048},
            {(s0 + 3) * 2352 + 16, 856},
        };
        EXPECT_EQ(g_reads, want_reads);
    } else {
        // Cooked sectors lie one after the other: the pieces make one read.
        ASSERT_EQ(g_reads.size(), 1u);
        EXPECT_EQ(g_reads[0].second, 5000u);
        EXPECT_EQ(g_reads[0].first % 2048, 2000u);
    }
}

// An image cut short in the middle of a file still mounts, with a log line
// that says so; a read that runs into the cut names the image and the
// reason.  Reads that stay before the cut are whole.  The files past the
// cut can be asked for, among those a caller cares about.
TEST_P(VfsIsoTest, AnImageCutShortNamesItselfAndTheReason) {
    const std::string bytes = read_file(image_);
    const std::string& play = files_["FMV/PLAY.EXE"];
    size_t at = bytes.find(play.substr(0, 2048));
    ASSERT_NE(at, std::string::npos);
    const size_t cut = at + 30000;
    write_file(image_, bytes.substr(0, cut));
    LogCapture log;
    ASSERT_TRUE(vfs_mount_cd(image_.c_str()));
    EXPECT_TRUE(log.contains("CD image " + image_ + " is cut short: it ends at byte " + std::to_string(cut)))
        << log.text();

    VfsFile* f = vfs_open("<cd>FMV\\PLAY.EXE", "rb");
    ASSERT_NE(f, nullptr);
    std::string got(play.size(), 0);
    EXPECT_EQ(vfs_read(f, got.data(), 20000), 20000u);
    EXPECT_STREQ(vfs_read_error(), "");
    size_t n = vfs_read(f, got.data() + 20000, play.size() - 20000);
    EXPECT_LT(n, play.size() - 20000);
    EXPECT_EQ(got.substr(0, 20000 + n), play.substr(0, 20000 + n));
    EXPECT_EQ(std::string(vfs_read_error()).rfind("the CD image " + image_ + " is cut short: it ends at byte " +
                                                     std::to_string(cut) + ", but the file needs bytes up to ",
                                                 0),
              0u)
        << vfs_read_error();
    vfs_close(f);

    VfsCdCut where;
    ASSERT_TRUE(vfs_cd_cut_file([](const char* path) { return strcmp(path, "FMV\\PLAY.EXE") == 0; }, &where));
    // PLAY.EXE's 70000 bytes fill 34 sectors (69632 bytes) and 368 bytes of
    // a 35th.  Cooked, they lie one after the other: its end is 70000 bytes
    // after its first byte.  Raw, each sector of 2352 bytes holds 2048 of
    // them: 34 * 2352 + 368 = 80336 bytes.
    EXPECT_EQ(where.file, "FMV\\PLAY.EXE");
    EXPECT_EQ(where.image_size, (int64_t)cut);
    EXPECT_EQ(where.needs, at + (GetParam().raw ? 80336 : 70000));
    EXPECT_FALSE(vfs_cd_cut_file([](const char*) { return false; }, &where));
}

// A file whose directory entry places it past the end of the image's volume
// is no cut: a whole copy would not hold it either.  The image mounts, and
// the log, the check of the files a caller cares about and a read that runs
// past the end all name the entry as damaged, whether the image holds its
// whole volume or not.
TEST_P(VfsIsoTest, AnEntryPastTheVolumeIsDamagedNotCutShort) {
    const std::string bytes = read_file(image_);
    const std::string& play = files_["FMV/PLAY.EXE"];
    const size_t at = bytes.find(play.substr(0, 2048));
    ASSERT_NE(at, std::string::npos);
    const bool raw = GetParam().raw;
    const uint64_t sector_size = raw ? 2352 : 2048;
    const uint32_t volume = (uint32_t)(bytes.size() / sector_size), extent = (uint32_t)(at / sector_size);
    // Where the file's data would end: from its first byte (found above by
    // its bytes; ten sectors past the volume's end, the 16 bytes of a raw
    // sector's header on), 100,000,000 bytes in 48,828 whole sectors and
    // 256 bytes of another take 100,000,000 bytes cooked and 48,828 * 2352
    // + 256 = 114,843,712 raw; 70,000 bytes in 34 sectors and 368 bytes,
    // 70,000 and 34 * 2352 + 368 = 80,336.
    const uint64_t ten_past = bytes.size() + (raw ? 23536 : 20480);
    struct {
        const char* what;
        uint32_t extent, length;
        size_t image_size;
        uint64_t needs;
    } cases[] = {
        {"a whole image, the size past the end", extent, 100000000, bytes.size(),
         at + (raw ? 114843712 : 100000000)},
        {"a whole image, the extent past the end", volume + 10, (uint32_t)play.size(), bytes.size(),
         ten_past + (raw ? 80336 : 70000)},
        {"an image cut short, the size past its volume", extent, 100000000, at + 30000,
         at + (raw ? 114843712 : 100000000)},
    };
    for (const auto& c : cases) {
        vfs_reset();
        std::string damaged = bytes;
        ASSERT_TRUE(set_iso_record_field(damaged, "PLAY.EXE;1", 2, c.extent));
        ASSERT_TRUE(set_iso_record_field(damaged, "PLAY.EXE;1", 10, c.length));
        write_file(image_, damaged.substr(0, c.image_size));
        const uint64_t needs = c.needs;
        const std::string why = "in the CD image " + image_ + " is damaged: it gives the file " +
                                std::to_string(c.length) + " bytes from sector " + std::to_string(c.extent) +
                                ", up to byte " + std::to_string(needs) + ", but the image's volume ends at byte " +
                                std::to_string(volume * sector_size) + kRemake;
        LogCapture log;
        ASSERT_TRUE(vfs_mount_cd(image_.c_str())) << c.what;
        EXPECT_TRUE(log.contains("the directory entry of D:\\FMV\\PLAY.EXE " + why)) << c.what << ": " << log.text();
        EXPECT_FALSE(log.contains("cut short")) << c.what << ": " << log.text();

        VfsCdCut where;
        ASSERT_TRUE(vfs_cd_cut_file([](const char* path) { return strcmp(path, "FMV\\PLAY.EXE") == 0; }, &where))
            << c.what;
        EXPECT_FALSE(where.cut_short()) << c.what;
        EXPECT_EQ(where.needs, needs) << c.what;

        VfsFile* f = vfs_open("<cd>FMV\\PLAY.EXE", "rb");
        ASSERT_NE(f, nullptr) << c.what;
        char end[10];
        vfs_seek(f, c.length - sizeof end, 0);
        EXPECT_EQ(vfs_read(f, end, sizeof end), 0u) << c.what;
        EXPECT_EQ(std::string(vfs_read_error()), "its directory entry " + why) << c.what;
        vfs_close(f);
    }
}

// A file whose directory entry places its data on the image's own sectors
// (its system area and volume descriptors, a path table, a directory) is
// damaged as well: no valid image keeps a file there.  The image mounts, and
// the log and the check of the files a caller cares about name the entry,
// what it gives and what lies there, also in an image cut short.  An empty
// file may point anywhere, and files may share their data.
TEST_P(VfsIsoTest, AnEntryOnTheImagesOwnSectorsIsDamaged) {
    const Layout l = layout();
    const std::string& bytes = l.bytes;
    const bool raw = GetParam().raw;
    const uint64_t sector_size = l.sector_size;
    const uint32_t terminator = l.terminator, path_table = l.l_table, root = l.root, fmv = l.fmv, play_at = l.play;
    // Where a file's data ends, from the start of its first sector: 70,000
    // bytes in 34 whole sectors and 368 bytes take 70,000 bytes cooked, 34
    // * 2352 + 368 = 80,336 raw; 9,000 bytes in 4 sectors and 808 bytes,
    // 9,000 and 4 * 2352 + 808 = 10,216.
    const uint64_t play_span = raw ? 80336 : 70000, film_span = raw ? 10216 : 9000;

    const std::string descriptors = "sectors 0 to " + std::to_string(terminator) +
                                    " hold the image's system area and volume descriptors";
    struct {
        const char* what;
        const char* id;  // the entry changed
        std::string file;
        uint32_t extent, length;
        std::string lies_on;  // "" = not damaged
        size_t image_size = 0;  // 0 = the whole image
        uint64_t needs = 0;     // where the file's data would end
    } cases[] = {
        {"the player on the system area", "PLAY.EXE;1", "FMV\\PLAY.EXE", 0, 70000, descriptors, 0,
         raw ? 16 + 80336u : 70000u},
        {"the same in an image cut short", "PLAY.EXE;1", "FMV\\PLAY.EXE", 0, 70000, descriptors,
         play_at * sector_size + 30000, raw ? 16 + 80336u : 70000u},
        {"a film on the volume descriptor", "LOGO1.AVI;1", "FMV\\LOGO1.AVI", 16, 9000, descriptors, 0,
         raw ? 16 * 2352 + 16 + 10216u : 16 * 2048 + 9000u},
        {"the player on the path table", "PLAY.EXE;1", "FMV\\PLAY.EXE", path_table, 70000,
         "sector " + std::to_string(path_table) + " holds its path table", 0, l.start(path_table) + play_span},
        {"a film on the big-endian path table", "LOGO1.AVI;1", "FMV\\LOGO1.AVI", l.m_table, 9000,
         "sector " + std::to_string(l.m_table) + " holds its path table", 0, l.start(l.m_table) + film_span},
        {"the player on the root directory", "PLAY.EXE;1", "FMV\\PLAY.EXE", root, 70000,
         "sector " + std::to_string(root) + " holds its root directory", 0, l.start(root) + play_span},
        {"a film on its own directory", "LOGO1.AVI;1", "FMV\\LOGO1.AVI", fmv, 9000,
         "sector " + std::to_string(fmv) + " holds the directory D:\\FMV", 0, l.start(fmv) + film_span},
        {"an empty file on the system area", "EMPTY.DAT;1", "SCENES\\EMPTY.DAT", 0, 0, ""},
        {"a film sharing the player's data", "LOGO1.AVI;1", "FMV\\LOGO1.AVI", play_at, 9000, ""},
    };
    for (const auto& c : cases) {
        vfs_reset();
        std::string damaged = bytes;
        ASSERT_TRUE(set_iso_record_field(damaged, c.id, 2, c.extent)) << c.what;
        write_file(image_, damaged.substr(0, c.image_size ? c.image_size : damaged.size()));
        LogCapture log;
        ASSERT_TRUE(vfs_mount_cd(image_.c_str())) << c.what;
        VfsCdCut where;
        if (c.lies_on.empty()) {
            EXPECT_FALSE(vfs_cd_misplaced_file([](const char*) { return true; }, &where)) << c.what;
            EXPECT_FALSE(log.contains("damaged")) << c.what << ": " << log.text();
            continue;
        }
        const uint64_t needs = c.needs;
        const std::string why = "the directory entry of D:\\" + c.file + " in the CD image " + image_ +
                                " is damaged: it gives the file " + std::to_string(c.length) + " bytes from sector " +
                                std::to_string(c.extent) + ", up to byte " + std::to_string(needs) + ", but " +
                                c.lies_on + kRemake;
        EXPECT_TRUE(log.contains(why + "\n")) << c.what << ": " << log.text();
        static std::string wanted;
        wanted = c.file;
        ASSERT_TRUE(vfs_cd_misplaced_file([](const char* path) { return wanted == path; }, &where)) << c.what;
        EXPECT_FALSE(where.cut_short()) << c.what;
        EXPECT_EQ(vfs_cd_cut_text(where, image_.c_str()), why) << c.what;
        EXPECT_FALSE(vfs_cd_misplaced_file([](const char* path) { return wanted != path; }, &where)) << c.what;
    }
}

// A directory's entry that is damaged is named like a file's: with the
// image and the directory's path on drive D:, in the log and by the check of
// the entries a caller cares about.  Its directory is left out (the files
// below it are not listed) and the image mounts with the rest: an entry that
// gives the directory no bytes, that places it on the image's own sectors
// (another directory's too, whichever of the two the walk meets first, and
// the start of the directory laid out after it, whose own entry is sound) or
// past the volume, whose sectors hold no directory, as when a file's entry
// is marked as a directory, or that gives it fewer bytes than its records
// take.  A directory's entry that lost its mark is a file on the
// directory's own sectors.
TEST_P(VfsIsoTest, ADamagedDirectoryEntryIsNamedAndItsDirectoryLeftOut) {
    const Layout l = layout();
    const bool raw = GetParam().raw;
    const uint32_t volume = (uint32_t)(l.bytes.size() / l.sector_size);
    const uint32_t readme = (uint32_t)(l.bytes.find("read me\n") / l.sector_size);
    auto from = [&](uint32_t sector) { return " bytes from sector " + std::to_string(sector); };
    // A directory is read in whole sectors: the directories' 2048 bytes (as
    // the tools make them) and README.TXT's 8 end with their sector;
    // LOGO1.AVI's 9,000 bytes take 5 sectors, whose data ends 5 * 2048 =
    // 10,240 bytes after the first's start cooked, 4 * 2352 + 2048 = 11,456
    // raw.
    auto dir_upto = [&](uint32_t sector) {
        return "2048" + from(sector) + ", up to byte " + std::to_string(l.start(sector) + 2048) + ", but ";
    };
    const std::string descriptors = "sectors 0 to " + std::to_string(l.terminator) +
                                    " hold the image's system area and volume descriptors";
    // Both tools lay a directory's subdirectories out right after it.
    ASSERT_EQ(l.scenes_a, l.scenes + 1);
    auto into_scenes_a = [&](const std::string& length) {
        return "directory " + length + from(l.scenes) + ", up to byte " + std::to_string(l.start(l.scenes_a) + 2048) +
               ", but sector " + std::to_string(l.scenes_a) + " holds the directory D:\\SCENES\\A";
    };
    struct {
        const char* what;
        const char* id;  // the record changed: its extent, its length, its directory flag
        int64_t extent = -1, length = -1;
        int directory = -1;
        std::string path;  // the damaged entry's
        std::string gives;  // what the text says it gives and why that is damage
        bool file = false;  // the entry is a file's (on a directory's sectors)
    } cases[] = {
        {"FMV on the system area", "FMV", 0, -1, -1, "FMV", "directory " + dir_upto(0) + descriptors},
        {"FMV on the volume descriptor", "FMV", 16, -1, -1, "FMV", "directory " + dir_upto(16) + descriptors},
        {"FMV on the path table", "FMV", l.l_table, -1, -1, "FMV",
         "directory " + dir_upto(l.l_table) + "sector " + std::to_string(l.l_table) + " holds its path table"},
        {"FMV on the big-endian path table", "FMV", l.m_table, -1, -1, "FMV",
         "directory " + dir_upto(l.m_table) + "sector " + std::to_string(l.m_table) + " holds its path table"},
        {"FMV on the root directory", "FMV", l.root, -1, -1, "FMV",
         "directory " + dir_upto(l.root) + "sector " + std::to_string(l.root) + " holds its root directory"},
        {"FMV on a directory walked after it", "FMV", l.scenes, -1, -1, "FMV",
         "directory " + dir_upto(l.scenes) + "sector " + std::to_string(l.scenes) + " holds the directory D:\\SCENES"},
        {"SCENES on a directory walked before it", "SCENES", l.fmv, -1, -1, "SCENES",
         "directory " + dir_upto(l.fmv) + "sector " + std::to_string(l.fmv) + " holds the directory D:\\FMV"},
        {"FMV past the volume", "FMV", volume + 10, -1, -1, "FMV",
         "directory " + dir_upto(volume + 10) + "the image's volume ends at byte " +
             std::to_string(volume * l.sector_size)},
        {"FMV empty", "FMV", -1, 0, -1, "FMV",
         "directory 0" + from(l.fmv) + ", but a directory holds at least the entries of itself and its parent"},
        {"FMV on the player's data", "FMV", l.play, -1, -1, "FMV",
         "directory " + dir_upto(l.play) + "sector " + std::to_string(l.play) + " holds no directory"},
        {"a film marked as a directory", "LOGO1.AVI;1", -1, -1, 1, "FMV\\LOGO1.AVI",
         "directory 9000" + from(l.film) + ", up to byte " + std::to_string(l.start(l.film) + (raw ? 11456 : 10240)) +
             ", but sector " + std::to_string(l.film) + " holds no directory"},
        {"a file no program reads marked as a directory", "README.TXT;1", -1, -1, 1, "README.TXT",
         "directory 8" + from(readme) + ", up to byte " + std::to_string(l.start(readme) + 2048) + ", but sector " +
             std::to_string(readme) + " holds no directory"},
        {"FMV no longer marked as a directory", "FMV", -1, -1, 0, "FMV",
         "file " + dir_upto(l.fmv) + "sector " + std::to_string(l.fmv) + " holds the directory D:\\FMV", true},
        {"FMV shorter than its records", "FMV", -1, 100, -1, "FMV",
         "directory 100" + from(l.fmv) + ", but the directory's records take " +
             std::to_string(iso_records_end(l.bytes, l.start(l.fmv))) + " bytes"},
        {"SCENES running into the directory after it", "SCENES", -1, 4096, -1, "SCENES", into_scenes_a("4096")},
        {"SCENES a byte into the directory after it", "SCENES", -1, 2049, -1, "SCENES", into_scenes_a("2049")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vfs_reset();
        std::string damaged = l.bytes;
        ASSERT_TRUE(c.extent < 0 || set_iso_record_field(damaged, c.id, 2, (uint32_t)c.extent));
        ASSERT_TRUE(c.length < 0 || set_iso_record_field(damaged, c.id, 10, (uint32_t)c.length));
        ASSERT_TRUE(c.directory < 0 || set_iso_directory_flag(damaged, c.id, c.directory == 1));
        write_file(image_, damaged);
        LogCapture log;
        ASSERT_TRUE(vfs_mount_cd(image_.c_str()));
        const std::string why = "the directory entry of D:\\" + c.path + " in the CD image " + image_ +
                                " is damaged: it gives the " + c.gives + kRemake;
        EXPECT_TRUE(log.contains(why + "\n")) << log.text();
        static std::string wanted;
        wanted = c.path;
        VfsCdCut where;
        bool (*named)(bool (*)(const char*), VfsCdCut*) = c.file ? vfs_cd_misplaced_file : vfs_cd_damaged_dir;
        ASSERT_TRUE(named([](const char* path) { return wanted == path; }, &where));
        EXPECT_EQ(vfs_cd_cut_text(where, image_.c_str()), why);
        EXPECT_FALSE(where.cut_short());
        EXPECT_FALSE(vfs_cd_damaged_dir([](const char* path) { return wanted != path; }, &where)) << where.file;
        EXPECT_FALSE(vfs_cd_misplaced_file([](const char* path) { return wanted != path; }, &where)) << where.file;
        // What lies below the damaged entry is not listed; the rest is read
        // as it was.
        for (const auto& [name, data] : files_) {
            std::string member = "<cd>" + name;
            VfsFile* f = vfs_open(member.c_str(), "rb");
            std::string dos = name;
            std::replace(dos.begin(), dos.end(), '/', '\\');
            const bool lost = dos == c.path || dos.starts_with(c.path + "\\");
            EXPECT_EQ(f == nullptr, lost) << name;
            if (f) {
                EXPECT_EQ(slurp(f), data) << name;
                vfs_close(f);
            }
        }
    }
}

// A directory whose entry gives it a length that runs past its records
// into the data laid out after it (the directory laid out last, given two
// sectors more) is the damaged one: of the directory and the data, it is the
// one whose records stop making sense.  It is named and left out (its entry,
// or itself where the data begins with a record length no record has), and
// the files whose data it runs into are whole and named nowhere.  So too when
// its own record gives it that length as well.  xorriso lays its path
// tables out after the directories: there the directory laid out last is
// moved to the free sector before the files' data (its records and the path
// tables telling so), so that data follows it.
TEST_P(VfsIsoTest, ALengthRunningIntoFileDataIsTheDirectorysDamage) {
    Layout l = layout();
    struct Dir {
        const char* path;
        uint32_t sector, parent;  // the sector of the directory that holds its record
        const char* id;
    } dirs[] = {{"FMV", l.fmv, l.root, "FMV"}, {"SCENES", l.scenes, l.root, "SCENES"},
                {"SCENES\\A", l.scenes_a, l.scenes, "A"}};
    Dir last = *std::max_element(std::begin(dirs), std::end(dirs),
                                 [](const Dir& a, const Dir& b) { return a.sector < b.sector; });
    ASSERT_GT(last.sector, l.root);
    auto both_endian = [](std::string& image, size_t at, uint32_t value) {
        for (int i = 0; i < 4; i++) image[at + i] = image[at + 7 - i] = (char)(value >> (8 * i));
    };
    const size_t in_parent = iso_record_at(l.sector(last.parent), last.id);
    if (l.l_table == last.sector + 1 || l.m_table == last.sector + 1) {
        ASSERT_STREQ(last.path, "SCENES\\A");  // which holds no directory: no ".." record names it
        uint32_t to = std::max(l.l_table, l.m_table) + 1;
        while (l.sector(to + 1) == std::string(2048, '\0')) to++;
        ASSERT_EQ(l.sector(to), std::string(2048, '\0'));
        l.bytes.replace(l.start(to), 2048, l.sector(last.sector));
        l.bytes.replace(l.start(last.sector), 2048, std::string(2048, '\0'));
        both_endian(l.bytes, l.start(last.parent) + in_parent + 2, to);
        both_endian(l.bytes, l.start(to) + 2, to);
        for (uint32_t table : {l.l_table, l.m_table}) {
            const size_t at = iso_table_record_at(l.bytes, l.start(table), last.id);
            ASSERT_NE(at, std::string::npos) << table;
            for (int i = 0; i < 4; i++)
                l.bytes[at + 2 + i] = (char)(to >> (table == l.l_table ? 8 * i : 24 - 8 * i));
        }
        last.sector = to;
    }
    // Data, not a directory, follows it.
    for (uint32_t s = last.sector + 1; s <= last.sector + 2; s++)
        ASSERT_NE(l.sector(s), std::string(2048, '\0')) << s;
    auto with_length = [&](std::string image, uint32_t in, size_t at_in_sector) {
        both_endian(image, l.start(in) + at_in_sector + 10, 6144);
        return image;
    };
    // The file whose data follows: its first byte a letter, as an
    // executable's ("MZ") or a film's ("RIFF") is; or a byte from 1 to 33,
    // which reads as a record length that no record has, at byte 0 of a
    // sector the entry gives the directory: the directory is then named as
    // damaged itself, at that byte, as where a sector of its holds records
    // and then breaks their rule.
    std::string follows;
    for (const auto& [name, data] : files_)
        if (!data.empty() && l.sector(last.sector + 1).compare(0, std::min<size_t>(data.size(), 2048), data, 0,
                                                                 2048) == 0)
            follows = name;
    ASSERT_FALSE(follows.empty());
    const std::string entry = "the directory entry of D:\\" + std::string(last.path) + " in the CD image " + image_ +
                              " is damaged: it gives the directory 6144 bytes from sector " +
                              std::to_string(last.sector) + ", up to byte " +
                              std::to_string(l.start(last.sector + 2) + 2048) + ", but sector " +
                              std::to_string(last.sector + 1) + " holds none of its records" + kRemake,
                      itself = "the directory D:\\" + std::string(last.path) + " in the CD image " + image_ +
                               " is damaged: sector " + std::to_string(last.sector + 1) +
                               " holds at byte 0 a record length of 13, but a record takes at least 34 bytes" + kRemake;
    for (const char first : {'R', '\x0d'}) {
        SCOPED_TRACE(follows + " begins with " + std::to_string(first));
        std::map<std::string, std::string> kept;
        for (const auto& [name, data] : files_) {
            std::string dos = name;
            std::replace(dos.begin(), dos.end(), '/', '\\');
            if (!dos.starts_with(std::string(last.path) + "\\")) kept[name] = data;
        }
        kept[follows][0] = first;
        std::string parent_record = with_length(l.bytes, last.parent, in_parent);
        parent_record[l.start(last.sector + 1)] = first;
        const std::string& text = first == 'R' ? entry : itself;
        for (const std::string& image : {parent_record, with_length(parent_record, last.sector, 0)}) {
            vfs_reset();
            write_file(image_, image);
            LogCapture log;
            ASSERT_TRUE(vfs_mount_cd(image_.c_str()));
            EXPECT_EQ(log.text(), text + "\n");
            EXPECT_EQ(damaged_dir_text(last.path, image_), text);
            VfsCdCut where;
            EXPECT_FALSE(vfs_cd_misplaced_file([](const char*) { return true; }, &where)) << where.file;
            EXPECT_EQ(cd_file_bytes(), kept);
        }
    }
}

// The directory tree decides what the image holds.  A path table that does
// not match it (only the little-endian table changed: two directories'
// sectors swapped, a directory's record on the root's sector) is left
// unused: the log says so once, naming the image and the first directory
// that does not match, and no entry is damaged.  A directory whose length is
// not a whole number of sectors is read in whole sectors.
TEST_P(VfsIsoTest, WhatTheDirectoryTreeHoldsIsReadWhole) {
    const Layout l = layout();
    const size_t table = l.start(l.l_table);
    auto swapped = [&](const std::string& a, const std::string& b) {
        std::string image = l.bytes;
        EXPECT_TRUE(swap_iso_table_sectors(image, table, a, b)) << a << ", " << b;
        return image;
    };
    std::string on_root = l.bytes;
    ASSERT_TRUE(set_iso_table_sector(on_root, table, "SCENES", l.root));
    std::string fmv_2047 = l.bytes;
    ASSERT_TRUE(set_iso_record_field(fmv_2047, "FMV", 10, 2047));
    const std::string head = "CD image " + image_ + ": its path table at sector " + std::to_string(l.l_table) + " ",
                      unmatched = head + "does not match the directories and is not used: it places ";
    const uint32_t first = std::min(l.fmv, l.scenes), second = std::max(l.fmv, l.scenes);
    auto dir_at = [&](uint32_t sector) { return std::string(sector == l.fmv ? "D:\\FMV" : "D:\\SCENES"); };
    struct {
        const char* what;
        std::string image;
        std::string logged;  // the whole log
    } cases[] = {
        {"FMV's and the root's sectors swapped", swapped("FMV", ""),
         unmatched + "D:\\FMV at sector " + std::to_string(l.root) + ", which holds the root directory" + kRemake +
             "\n"},
        {"FMV's and SCENES's sectors swapped", swapped("FMV", "SCENES"),
         unmatched + dir_at(second) + " at sector " + std::to_string(first) + ", which holds " + dir_at(first) +
             kRemake + "\n"},
        {"SCENES's record on the root's sector", on_root,
         head + "does not hold together and is not used" + kRemake + "\n"},
        {"FMV of 2047 bytes", fmv_2047, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vfs_reset();
        write_file(image_, c.image);
        LogCapture log;
        ASSERT_TRUE(vfs_mount_cd(image_.c_str()));
        EXPECT_EQ(cd_file_bytes(), files_);
        VfsCdCut where;
        EXPECT_FALSE(vfs_cd_damaged_dir([](const char*) { return true; }, &where)) << where.file;
        EXPECT_FALSE(vfs_cd_misplaced_file([](const char*) { return true; }, &where)) << where.file;
        EXPECT_EQ(log.text(), c.logged);
    }
}

INSTANTIATE_TEST_SUITE_P(Tools, VfsIsoTest,
                         ::testing::Values(IsoParam{"genisoimage", false}, IsoParam{"genisoimage", true},
                                           IsoParam{"xorriso", false}, IsoParam{"xorriso", true}),
                         [](const auto& info) {
                             return std::string(info.param.tool) + (info.param.raw ? "_raw" : "_cooked");
                         });

// Images as the tools make them, with empty files (which they point at the
// data of other files, or at no data), equal files and a hard link (whose
// two names share their data), nested folders (deeper than ISO 9660 allows,
// which Rock Ridge moves elsewhere), an empty folder, a folder of several
// sectors, a symbolic link, Rock Ridge and Joliet: no entry is taken for
// damaged, a directory's no more than a file's, and the files and folders
// listed are those isoinfo lists, empty folders among them.  Only the
// folders more than 8 levels below the root that an image keeps are left
// out, each named in the log.
TEST_F(VfsTest, ImagesTheToolsMakeHoldNoMisplacedFile) {
    TempDir dir;
    const std::string same = pattern_bytes(5000, 7);
    for (const char* name : {"EMPTY.DAT", "A/EMPTY.DAT", "A/B/C/EMPTY.DAT", "FMV/EMPTY.AVI"})
        write_file(dir / ("src/" + std::string(name)), "");
    for (const char* name : {"FMV/LOGO1.AVI", "FMV/LOGO2.AVI", "A/B/SAME.DAT", "D/SAME.DAT"})
        write_file(dir / ("src/" + std::string(name)), same);
    write_file(dir / "src/FMV/PLAY.EXE", pattern_bytes(70000, 8));
    write_file(dir / "src/A/B/C/X.TXT", "x\n");
    ASSERT_EQ(symlink("X.TXT", (dir / "src/A/B/C/LINK").c_str()), 0);
    ASSERT_EQ(link((dir / "src/FMV/LOGO1.AVI").c_str(), (dir / "src/FMV/LOGO3.AVI").c_str()), 0);
    ASSERT_EQ(mkdir((dir / "src/EMPTYDIR").c_str(), 0755), 0);
    for (int i = 0; i < 100; i++) write_file(dir / ("src/MANY/FILE" + std::to_string(i) + ".DAT"), "");
    // Folders eight and ten deep: genisoimage moves the deepest elsewhere
    // with Rock Ridge (leaving a file's entry in their place) and leaves them
    // out without; xorriso, and genisoimage with -D, keep them.
    write_file(dir / "src/A/B/C/D/E/F/G/H/DEEP.TXT", "deep\n");
    write_file(dir / "src/A/B/C/D/E/F/G/H/I/J/DEEPER.TXT", "deeper\n");
    for (const char* tool : {"genisoimage", "xorriso"}) {
        for (const char* options : {"", "-R -J", "-r -J -cache-inodes", "-D"}) {
            SCOPED_TRACE(std::string(tool) + " " + options);
            vfs_reset();
            const std::string image = dir / "t.iso";
            ASSERT_TRUE(make_iso(tool, dir / "src", image, options));
            LogCapture log;
            ASSERT_TRUE(vfs_mount_cd(image.c_str()));
            VfsCdCut where;
            EXPECT_FALSE(vfs_cd_misplaced_file([](const char*) { return true; }, &where)) << where.file;
            EXPECT_FALSE(vfs_cd_cut_file([](const char*) { return true; }, &where)) << where.file;
            EXPECT_FALSE(vfs_cd_damaged_dir([](const char*) { return true; }, &where)) << where.file;
            const IsoListing listed = isoinfo_listing(image);
            ASSERT_FALSE(listed.files.empty());
            std::set<std::string> kept, read, kept_dirs;
            for (const std::string& file : listed.files)
                if (std::count(file.begin(), file.end(), '\\') <= 8) kept.insert(file);
            for (const std::string& folder : listed.dirs)
                if (std::count(folder.begin(), folder.end(), '\\') < 8) kept_dirs.insert(folder);
            for (const auto& [path, file] : cd_files()) {
                std::string dos = path;
                std::replace(dos.begin(), dos.end(), '/', '\\');
                read.insert(dos);
            }
            EXPECT_EQ(read, kept);
            EXPECT_EQ(cd_folders(), kept_dirs);
            EXPECT_EQ(kept_dirs.count("EMPTYDIR"), 1u);
            std::string left_out;
            for (const std::string& folder : listed.dirs)
                if (std::count(folder.begin(), folder.end(), '\\') == 8)
                    left_out += "CD image " + image + ": the directory D:\\" + folder +
                                " is left out: it lies more than 8 levels below the root\n";
            EXPECT_EQ(log.text(), left_out);
            EXPECT_TRUE(vfs_is_dir("<cd>MANY"));
            VfsFile* last = vfs_open("<cd>MANY\\FILE99.DAT", "rb");
            EXPECT_NE(last, nullptr);
            vfs_close(last);
            VfsFile* one = vfs_open("<cd>FMV\\LOGO1.AVI", "rb");
            VfsFile* other = vfs_open("<cd>FMV\\LOGO3.AVI", "rb");
            ASSERT_TRUE(one && other);
            EXPECT_EQ(one->start_sector, other->start_sector);  // the data is shared
            EXPECT_EQ(slurp(other), same);
            vfs_close(one);
            vfs_close(other);
        }
    }
}

// What the log says of a file or directory named with dots only in the
// directory `dir` ("" = the root) of the image, by its identifier.
std::string dots_left_out(const std::string& image, const std::string& dir, const std::string& id, bool folder) {
    const std::string kind = folder ? "directory" : "file";
    return "CD image " + image + ": the " + kind + " \"" + id + "\" in D:\\" + dir + " is left out" +
           (folder ? " with what it holds" : "") + ": DOS can name no " + kind + " whose name is only dots\n";
}

// Images the tools make of files and a directory named with dots only,
// which their options for names as they are and for ISO 9660:1999 keep
// ("...", or "....;1" with the dot of an empty extension): the image
// mounts, nothing is damaged, each of those isoinfo lists is left out and
// logged (a directory with what it holds), and every other file and folder
// isoinfo lists is listed, names that only begin with dots among them.
TEST_F(VfsTest, ImagesTheToolsMakeWithNamesOfDotsLeaveThemOut) {
    TempDir dir;
    for (const char* name : {"...", "...../IN.DAT", "FMV/...", "FMV/PLAY.EXE", "FMV/LOGO1.AVI", "OTHER/....",
                             "OTHER/A.DAT", "OTHER/..x"})
        write_file(dir / ("src/" + std::string(name)), name);
    const struct {
        const char* tool;
        const char* options;
    } makes[] = {{"genisoimage", "-untranslated-filenames"},
                 {"genisoimage", "-iso-level 4"},
                 {"xorriso", "-untranslated-filenames"},
                 {"xorriso", "-iso-level 3 -allow-leading-dots -relaxed-filenames"}};
    for (const auto& m : makes) {
        SCOPED_TRACE(std::string(m.tool) + " " + m.options);
        vfs_reset();
        const std::string image = dir / "t.iso";
        ASSERT_TRUE(make_iso(m.tool, dir / "src", image, m.options));
        LogCapture log;
        ASSERT_TRUE(vfs_mount_cd(image.c_str()));
        VfsCdCut where;
        EXPECT_FALSE(vfs_cd_damaged_dir([](const char*) { return true; }, &where)) << where.file;
        const IsoListing listed = isoinfo_listing(image);
        ASSERT_EQ(listed.dotted.size(), 4u);
        std::set<std::string> logged, kept, read;
        for (const auto& d : listed.dotted) logged.insert(dots_left_out(image, d.dir, d.id, d.is_dir));
        std::set<std::string> lines;
        for (std::string text = log.text(); !text.empty(); text.erase(0, text.find('\n') + 1))
            lines.insert(text.substr(0, text.find('\n') + 1));
        EXPECT_EQ(lines, logged);
        // Listed: what has a name in every part of its path.
        auto named = [](std::string path) {
            for (char& c : path) c = (char)toupper((unsigned char)c);
            for (size_t at = 0; at <= path.size();) {
                const size_t end = std::min(path.find('\\', at), path.size());
                const std::string part = path.substr(at, end - at);
                if (part.find_first_not_of('.') == std::string::npos) return std::string();
                at = end + 1;
            }
            return path;
        };
        for (const std::string& file : listed.files)
            if (!named(file).empty()) kept.insert(named(file));
        for (const auto& [path, file] : cd_files()) {
            std::string dos = path;
            std::replace(dos.begin(), dos.end(), '/', '\\');
            read.insert(dos);
        }
        EXPECT_EQ(read, kept);
        EXPECT_EQ(kept, (std::set<std::string>{"FMV\\PLAY.EXE", "FMV\\LOGO1.AVI", "OTHER\\A.DAT", "OTHER\\..X"}));
        EXPECT_EQ(cd_folders(), (std::set<std::string>{"FMV", "OTHER"}));
    }
}

TEST_F(VfsTest, ImageInsideThePackMounts) {
    TempDir dir;
    write_file(dir / "src/FMV/LOGO2.AVI", "film");
    ASSERT_TRUE(make_iso("genisoimage", dir / "src", dir / "img.iso"));
    static std::string pack;
    pack = make_pack({{"MOXEL.QDX", read_file(dir / "img.iso")}});
    ASSERT_TRUE(vfs_set_pack(pack.data(), pack.size()));
    ASSERT_TRUE(vfs_mount_cd("<built-in>moxel.qdx"));
    VfsFile* f = vfs_open("<cd>FMV\\LOGO2.AVI", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(slurp(f), "film");
    vfs_close(f);
}

// Paths as a user is shown them: a member by its path inside the archive (a
// CD member by its path on drive D:) and the host file that holds the
// archive, an image in the pack by both.
TEST_F(VfsTest, ArchiveMembersAreShownWithTheFileThatHoldsThem) {
    TempDir dir;
    write_file(dir / "src/FMV/LOGO2.AVI", "film");
    ASSERT_TRUE(make_iso("genisoimage", dir / "src", dir / "img.iso"));
    static std::string pack;
    pack = make_pack({{"MOXEL.QDX", read_file(dir / "img.iso")}, {"GFX\\SPRITES.DAT", "s"}});
    ASSERT_TRUE(vfs_set_pack(pack.data(), pack.size(), "/opt/moxel/moxelgame.pak"));
    EXPECT_FALSE(vfs_in_archive("<cd>fmv/logo2.avi"));  // no image mounted yet: a host path
    ASSERT_TRUE(vfs_mount_cd("<built-in>moxel.qdx"));
    struct {
        const char* path;
        bool in_archive;
        std::string shown;
    } cases[] = {
        {"/games/moxel/GFX/SPRITES.DAT", false, "/games/moxel/GFX/SPRITES.DAT"},
        {"<built-in>/gfx/sprites.dat", true, "GFX\\SPRITES.DAT in the built-in game files /opt/moxel/moxelgame.pak"},
        {"<cd>fmv/logo2.avi", true,
         "D:\\FMV\\LOGO2.AVI in the CD image MOXEL.QDX in the built-in game files /opt/moxel/moxelgame.pak"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(vfs_in_archive(c.path), c.in_archive) << c.path;
        EXPECT_EQ(vfs_shown_path(c.path), c.shown);
    }
}

// ---------------------------------------------------------------------------
// Crafted images: identifiers, loops, depth and damage

std::string dir_record(const std::string& id, uint32_t extent, uint32_t length, bool dir, int idlen = -1) {
    std::string r;
    size_t n = id.size();
    size_t len = 33 + n + ((33 + n) % 2);
    r.push_back((char)len);
    r.push_back(0);
    put_le(r, extent, 4);
    r.append(4, 0);
    put_le(r, length, 4);
    r.append(4, 0);
    r += std::string("\x5F\x06\x0F\x0C\x1E\x14\x00", 7);  // 1995-06-15 12:30:20
    r.push_back(dir ? 2 : 0);
    r.append(2, 0);
    put_le(r, 1, 4);
    r.push_back((char)(idlen < 0 ? n : idlen));
    r += id;
    r.resize(len, 0);
    return r;
}

// An image of 2048-byte sectors: the volume descriptor in sector 16, the
// root directory in sector 18, further sectors as given.
struct CraftedIso {
    std::vector<std::string> sectors = std::vector<std::string>(19, std::string(2048, 0));
    uint32_t volume = 0;  // the sectors its descriptor gives the volume; 0 = those it holds
    CraftedIso() {
        std::string& pvd = sectors[16];
        pvd[0] = 1;
        pvd.replace(1, 5, "CD001");
        pvd[6] = 1;
    }
    void set_root(uint32_t length, uint32_t extent = 18) {
        sectors[16].replace(156, 34, dir_record(std::string(1, '\0'), extent, length, true));
    }
    // The records are a copy: they may be one of the sectors, which move as
    // they grow.
    void put(uint32_t sector, std::string records) {
        if (sectors.size() <= sector) sectors.resize(sector + 1, std::string(2048, 0));
        sectors[sector] = std::move(records);
        sectors[sector].resize(2048, 0);
    }
    // Bytes of several sectors from `sector` on.
    void put_sectors(uint32_t sector, const std::string& bytes) {
        for (size_t at = 0; at < bytes.size(); at += 2048) put(sector + (uint32_t)(at / 2048), bytes.substr(at, 2048));
    }
    // The little-endian path table, at `sector`.
    void set_path_table(uint32_t sector, const std::string& table) {
        put(sector, table);
        for (int i = 0; i < 4; i++) {
            sectors[16][132 + i] = sectors[16][139 - i] = (char)(table.size() >> (8 * i));
            sectors[16][140 + i] = (char)(sector >> (8 * i));
        }
    }
    std::string bytes() const {
        std::string s;
        for (const auto& x : sectors) s += x;
        const uint32_t n = volume ? volume : (uint32_t)sectors.size();
        for (int i = 0; i < 4; i++) s[16 * 2048 + 80 + i] = s[16 * 2048 + 87 - i] = (char)(n >> (8 * i));
        return s;
    }
};

std::string self_and_parent(uint32_t self, uint32_t parent) {
    return dir_record(std::string(1, '\0'), self, 2048, true) + dir_record(std::string(1, '\1'), parent, 2048, true);
}

// The directory at `self` in the directory at `parent` that holds
// `records`, in whole sectors as the tools lay them out: no record crosses
// a sector's end, and its own record gives its length.
std::string directory(uint32_t self, uint32_t parent, const std::vector<std::string>& records) {
    std::string d = self_and_parent(self, parent);
    for (const std::string& r : records) {
        if (d.size() % 2048 + r.size() > 2048) d.resize((d.size() / 2048 + 1) * 2048, 0);
        d += r;
    }
    d.resize((d.size() + 2047) / 2048 * 2048, 0);
    d.replace(0, 34, dir_record(std::string(1, '\0'), self, (uint32_t)d.size(), true));
    return d;
}

// A little-endian path table of directories given as {identifier ("" for
// the root), first sector, the number of the parent's record (the root's
// is 1)}, the root first.
struct TableDir {
    std::string id;
    uint32_t sector;
    uint16_t parent;
};
std::string path_table(const std::vector<TableDir>& dirs) {
    std::string t;
    for (const TableDir& d : dirs) {
        const std::string id = d.id.empty() ? std::string(1, '\0') : d.id;
        t.push_back((char)id.size());
        t.push_back(0);
        put_le(t, d.sector, 4);
        put_le(t, d.parent, 2);
        t += id;
        if (id.size() & 1) t.push_back(0);
    }
    return t;
}

// Writes a crafted image of `volume` sectors: its own sectors, then the
// sectors of `far` (by the first sector of each) where they lie, and a hole
// for the rest (a sparse file).
void write_sparse_iso(const std::string& path, CraftedIso iso, uint32_t volume,
                      const std::map<uint32_t, std::string>& far) {
    iso.volume = volume;
    write_file(path, iso.bytes());
    FILE* f = fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr) << path;
    for (const auto& [at, bytes] : far) {
        ASSERT_EQ(fseeko(f, (off_t)at * 2048, SEEK_SET), 0);
        ASSERT_EQ(fwrite(bytes.data(), 1, bytes.size(), f), bytes.size());
    }
    ASSERT_EQ(ftruncate(fileno(f), (off_t)volume * 2048), 0);
    fclose(f);
}

TEST_F(VfsTest, CraftedIdentifiersAndLoops) {
    CraftedIso iso;
    iso.set_root(2048);
    std::string long_id(70, 'L');
    std::string root = self_and_parent(18, 18) + dir_record("README.TXT;1", 30, 5, false) +
                       dir_record("DATA.", 30, 5, false) + dir_record(long_id + ";1", 30, 5, false) +
                       dir_record("LOOP", 18, 2048, true) +     // the root again: skipped
                       dir_record("SUB", 19, 2048, true) + dir_record("AGAIN", 19, 2048, true);  // walked once
    iso.put(18, root);
    iso.put(19, self_and_parent(19, 18) + dir_record("IN.DAT", 30, 5, false));
    iso.put(30, "12345");
    TempDir dir;
    write_file(dir / "c.iso", iso.bytes());
    ASSERT_TRUE(vfs_mount_cd((dir / "c.iso").c_str()));
    auto names = entry_names(list("<cd>"));
    EXPECT_NE(names.find("README.TXT "), std::string::npos) << names;
    EXPECT_NE(names.find("DATA "), std::string::npos) << names;
    EXPECT_NE(names.find(std::string(63, 'L') + " "), std::string::npos) << names;
    EXPECT_NE(names.find("SUB/"), std::string::npos) << names;
    EXPECT_EQ(names.find("LOOP"), std::string::npos) << names;
    EXPECT_EQ(names.find("AGAIN"), std::string::npos) << names;
    EXPECT_EQ(entry_names(list("<cd>SUB")), "IN.DAT ");
    VfsFile* f = vfs_open("<cd>SUB\\IN.DAT", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(slurp(f), "12345");
    vfs_close(f);
    auto root_list = list("<cd>");
    EXPECT_EQ(root_list[0].dos_date, (15 << 9) | (6 << 5) | 15);
    EXPECT_EQ(root_list[0].dos_time, (12 << 11) | (30 << 5) | 10);
}

// What the mounted image's own structures are that a file's entry places
// its data on, as the user is told ("sector 22 holds its path table"); ""
// when the entry is not damaged so.
std::string misplaced_file_lies_on(const char* file, const std::string& image) {
    static const char* wanted;
    wanted = file;
    VfsCdCut where;
    if (!vfs_cd_misplaced_file([](const char* path) { return strcmp(path, wanted) == 0; }, &where)) return "";
    const std::string text = vfs_cd_cut_text(where, image.c_str());
    const size_t but = text.find(", but ") + 6;
    return text.ends_with(kRemake) ? text.substr(but, text.size() - but - kRemake.size()) : text;
}

// Which sectors hold the image's own structures, in a crafted image: the
// system area and the one volume descriptor (sectors 0 to 16), the root
// directory (18), a directory of two sectors (19 and 20, each holding its
// records) and the path tables: the little-endian one of exactly one sector
// (22, and not 23 after it) and the big-endian one in the volume's last
// sector (24; the big-endian location read as such).  Their optional copies
// lie in the descriptors or past the volume, no place for a table: a copy in
// the descriptors takes no sector after them, however long the table.  A
// file that begins before such a sector and reaches into it is damaged too;
// the first file on them is logged.  A path table whose size the volume
// cannot hold is no table: no file is blamed for it.
TEST_F(VfsTest, CraftedEntriesOnTheImagesOwnSectors) {
    CraftedIso iso;
    iso.set_root(2048);
    auto set_table_size = [&](uint32_t size) {
        std::string& pvd = iso.sectors[16];
        for (int i = 0; i < 4; i++) {
            pvd[132 + i] = pvd[139 - i] = (char)(size >> (8 * i));
            pvd[140 + i] = (char)(22 >> (8 * i));   // where the little-endian path table lies
            pvd[144 + i] = (char)(5 >> (8 * i));    // an optional copy in the descriptors
            pvd[151 - i] = (char)(24 >> (8 * i));   // the big-endian one
            pvd[155 - i] = (char)(900 >> (8 * i));  // and its copy past the volume
        }
    };
    set_table_size(2048);
    iso.put(18, self_and_parent(18, 18) + dir_record("GAP.DAT", 17, 2048, false) +
                    dir_record("INTO.DAT", 17, 2049, false) + dir_record("SUB", 19, 4096, true) +
                    dir_record("PT.DAT", 22, 1, false) + dir_record("AFTER.DAT", 21, 2048, false) +
                    dir_record("PAST.DAT", 23, 2048, false) + dir_record("MT.DAT", 24, 1, false) +
                    dir_record("DESC.DAT", 16, 1, false) + dir_record("ZERO.DAT", 16, 0, false));
    iso.put(19, self_and_parent(19, 18) + dir_record("TAIL.DAT", 20, 10, false));
    iso.put(20, dir_record("MORE.DAT", 0, 0, false));
    iso.put(24, "");
    TempDir dir;
    const std::string image = dir / "c.iso";
    write_file(image, iso.bytes());
    LogCapture log;
    ASSERT_TRUE(vfs_mount_cd(image.c_str()));
    const std::string descriptors = "the directory entry of D:\\DESC.DAT in the CD image " + image +
                                    " is damaged: it gives the file 1 bytes from sector 16, up to byte 32769, but "
                                    "sectors 0 to 16 hold the image's system area and volume descriptors" + kRemake;
    EXPECT_TRUE(log.contains(descriptors + "\n")) << log.text();
    EXPECT_FALSE(log.contains("INTO.DAT")) << log.text();
    struct {
        const char* file;
        std::string lies_on;  // "" = not damaged
    } cases[] = {
        {"GAP.DAT", ""},
        {"INTO.DAT", "sector 18 holds its root directory"},
        {"SUB\\TAIL.DAT", "sectors 19 to 20 hold the directory D:\\SUB"},
        {"PT.DAT", "sector 22 holds its path table"},
        {"AFTER.DAT", ""},
        {"PAST.DAT", ""},
        {"MT.DAT", "sector 24 holds its path table"},
        {"DESC.DAT", "sectors 0 to 16 hold the image's system area and volume descriptors"},
        {"ZERO.DAT", ""},
    };
    auto lies_on = [&](const char* file) { return misplaced_file_lies_on(file, image); };
    for (const auto& c : cases) EXPECT_EQ(lies_on(c.file), c.lies_on) << c.file;

    set_table_size(0x7FFFFFFF);
    write_file(image, iso.bytes());
    vfs_reset();
    ASSERT_TRUE(vfs_mount_cd(image.c_str()));
    EXPECT_EQ(lies_on("PT.DAT"), "");
    EXPECT_EQ(lies_on("AFTER.DAT"), "");
    EXPECT_EQ(lies_on("MT.DAT"), "");
    EXPECT_EQ(lies_on("INTO.DAT"), "sector 18 holds its root directory");

    // Tables of two sectors, the little-endian copy in the volume
    // descriptor: it takes no sector after the descriptors.
    set_table_size(4096);
    for (int i = 0; i < 4; i++) iso.sectors[16][144 + i] = (char)(16 >> (8 * i));
    write_file(image, iso.bytes());
    vfs_reset();
    ASSERT_TRUE(vfs_mount_cd(image.c_str()));
    EXPECT_EQ(lies_on("GAP.DAT"), "");
    EXPECT_EQ(lies_on("PAST.DAT"), "sectors 22 to 23 hold its path table");
}

// The volume descriptors end at their set's terminator: a file just after
// it whose data begins as a descriptor does (a copy of one) is no
// descriptor, and may lie there.
TEST_F(VfsTest, CraftedDescriptorsEndAtTheirTerminator) {
    CraftedIso iso;
    iso.sectors[17][0] = '\xFF';
    iso.sectors[17].replace(1, 6, "CD001\x01");
    iso.set_root(2048, 19);
    std::string copy = iso.sectors[16];
    copy[0] = 2;  // as a supplementary descriptor
    iso.put(18, copy);
    iso.put(19, self_and_parent(19, 19) + dir_record("COPY.DSC", 18, 2048, false) +
                    dir_record("END.DSC", 17, 2048, false));
    TempDir dir;
    const std::string image = dir / "c.iso";
    write_file(image, iso.bytes());
    ASSERT_TRUE(vfs_mount_cd(image.c_str()));
    auto lies_on = [&](const char* file) { return misplaced_file_lies_on(file, image); };
    EXPECT_EQ(lies_on("COPY.DSC"), "");
    EXPECT_EQ(lies_on("END.DSC"), "sectors 0 to 17 hold the image's system area and volume descriptors");
}

// Damaged directory entries in a crafted image: the root and a directory
// already walked given again (a loop, a second name), a directory that
// reaches into the root, a file of 9 MiB marked as a directory (whose size
// alone would refuse the image if its bytes were walked as one), a file
// holding a copy of a directory marked as a directory, and a record in SUB
// that gives the directory of LATER, met before LATER's own (whose ".."
// record names the root) are each named and left out; the rest is listed.
// The log names the first ten and counts the others.
TEST_F(VfsTest, CraftedDirectoryEntriesThatAreDamaged) {
    CraftedIso iso;
    iso.set_root(2048);
    const uint32_t copy = 22 + (9 << 20) / 2048;  // the sector after BIG.AVI's
    std::string root = self_and_parent(18, 18) + dir_record("SUB", 19, 2048, true) +
                       dir_record("LATER", 21, 2048, true) + dir_record("COPY", copy, 2048, true) +
                       dir_record("LOOP", 18, 2048, true) + dir_record("AGAIN", 19, 2048, true) +
                       dir_record("REACH", 17, 4096, true) + dir_record("BIG.AVI;1", 22, 9 << 20, true);
    for (int i = 0; i < 8; i++) root += dir_record("E" + std::to_string(i), 30 + i, 0, true);
    iso.put(18, root);
    iso.put(19, self_and_parent(19, 18) + dir_record("IN.DAT", 20, 5, false) + dir_record("X", 21, 2048, true));
    iso.put(20, "12345");
    iso.put(21, self_and_parent(21, 18) + dir_record("LATER.DAT", 20, 5, false));
    iso.put(copy, iso.sectors[19]);
    TempDir dir;
    const std::string image = dir / "c.iso";
    write_file(image, iso.bytes());
    LogCapture log;
    ASSERT_TRUE(vfs_mount_cd(image.c_str())) << log.text();
    EXPECT_EQ(entry_names(list("<cd>")), "SUB/ LATER/ ");
    const std::map<std::string, std::string> files = {{"SUB/IN.DAT", "12345"}, {"LATER/LATER.DAT", "12345"}};
    EXPECT_EQ(cd_file_bytes(), files);
    const std::string head = " in the CD image " + image + " is damaged: it gives the directory ";
    struct {
        const char* path;
        std::string why;
    } cases[] = {
        {"SUB\\X", "2048 bytes from sector 21, up to byte 45056, but sector 21 holds the directory D:\\LATER"},
        {"COPY", "2048 bytes from sector " + std::to_string(copy) + ", up to byte " +
                     std::to_string((copy + 1) * 2048) + ", but sector " + std::to_string(copy) + " holds no directory"},
        {"LOOP", "2048 bytes from sector 18, up to byte 38912, but sector 18 holds its root directory"},
        {"AGAIN", "2048 bytes from sector 19, up to byte 40960, but sector 19 holds the directory D:\\SUB"},
        {"REACH", "4096 bytes from sector 17, up to byte 38912, but sector 18 holds its root directory"},
        {"BIG.AVI", "9437184 bytes from sector 22, up to byte 9482240, but sector 22 holds no directory"},
        {"E0", "0 bytes from sector 30, but a directory holds at least the entries of itself and its parent"},
        {"E7", "0 bytes from sector 37, but a directory holds at least the entries of itself and its parent"},
    };
    static const char* wanted;
    for (const auto& c : cases) {
        wanted = c.path;
        VfsCdCut where;
        ASSERT_TRUE(vfs_cd_damaged_dir([](const char* path) { return strcmp(path, wanted) == 0; }, &where))
            << c.path;
        const std::string text = "the directory entry of D:\\" + std::string(c.path) + head + c.why + kRemake;
        EXPECT_EQ(vfs_cd_cut_text(where, image.c_str()), text);
        EXPECT_EQ(log.contains(text + "\n"), c.path != std::string("E7")) << log.text();
    }
    EXPECT_TRUE(log.contains("CD image " + image + ": 4 more damaged directory entries\n")) << log.text();
    VfsCdCut sub;
    EXPECT_FALSE(vfs_cd_damaged_dir([](const char* path) { return strcmp(path, "SUB") == 0; }, &sub));
}

// A directory's sectors after its first are its own only while they hold
// its records: records one after the other, each ending inside the sector
// with its identifier inside it and a recording time that is one, none of
// them a directory's own or its parent's, then zeros to the sector's end;
// or zeros only, where no file's data lies.  SUB, given two sectors (19 and
// 20), is listed with what sector 20 holds when it is its own.  Else, where
// sector 20 holds some of SUB's records before what breaks their rule, or
// begins with a record length that no record has, SUB is named as damaged
// itself, with that byte of sector 20, as a directory whose first sector
// breaks it is; where it holds none of them, SUB's entry is named as
// running into what is not its own (and a file whose data lies there named
// nowhere).  A record's length byte 8 bytes before the sector's
// end (after 60 records of 34 bytes) begins no record: the record would end
// past the sector.  Nor is a directory's record read from a damaged sector
// (FAKE, in a third sector given, beginning a directory).
TEST_F(VfsTest, CraftedSectorsAfterADirectorysFirstHoldItsRecords) {
    auto records = [](int count, const std::string& id = "A") {
        std::string r;
        for (int i = 0; i < count; i++) r += dir_record(id, 0, 0, false);
        return r;
    };
    auto with_time = [](size_t field, char value) {
        std::string r = dir_record("T", 0, 0, false);
        r[field] = value;
        return r;
    };
    // 55 records of 36 bytes and one of 68 fill the sector exactly.
    std::string full;
    for (int i = 0; i < 55; i++) full += dir_record({(char)('A' + i / 10), (char)('0' + i % 10)}, 0, 0, false);
    full += dir_record(std::string(34, 'X'), 0, 0, false);
    const std::string sixty_and_a_length = records(60) + "\x22",
                      zero_then_byte = records(3) + std::string(20, 0) + "\x07";
    const std::string stray_byte = " a byte 7 after its last record, where only zeros belong",
                      short_record = ", but a record takes at least 34 bytes";
    struct {
        const char* what;
        std::string sector;  // sector 20
        std::string listed;  // SUB's listing; "" = SUB is named
        // SUB named as damaged itself: after "sector 20 holds at byte "; ""
        // = its entry named, sector 20 holding none of its records.
        std::string broken = "";
        uint32_t length = 4096;
        bool file_on_it = false;  // a file of the root lies on sector 20
    } cases[] = {
        {"records, then zeros", records(1, "B") + dir_record("C.DAT", 0, 0, false), "IN.DAT B C.DAT "},
        {"records to its very end", full, "57 entries"},
        {"zeros only", "", "IN.DAT "},
        {"zeros only where a file's data lies", "", "", "", 4096, true},
        {"60 records, then a record's length", sixty_and_a_length, "",
         "2040 a record of 34 bytes that runs past the sector's end"},
        {"records, zeros and a byte after them", zero_then_byte, "", "122" + stray_byte},
        {"a record, then one whose identifier reaches past it", records(1) + dir_record("A", 0, 0, false, 2), "",
         "34 a record of 34 bytes whose identifier of 2 bytes runs past its end"},
        {"a record length of 1 at its first byte", "\x01", "", "0 a record length of 1" + short_record},
        {"a record length of 33 at its first byte", "\x21" + records(1), "", "0 a record length of 33" + short_record},
        {"a record length of 33 at its first byte, where a file's data lies", "\x21", "",
         "0 a record length of 33" + short_record, 4096, true},
        {"an identifier reaching past its record", dir_record("A", 0, 0, false, 2), ""},
        {"zeros, then a byte", std::string(20, 0) + "\x07", ""},
        {"a month that is none", with_time(19, 13), ""},
        {"a second that is none", with_time(23, 60), ""},
        {"a directory's own record", dir_record(std::string(1, '\0'), 20, 2048, true), ""},
        {"a parent's record", dir_record(std::string(1, '\1'), 18, 2048, true), ""},
        {"a directory's record, then a byte", dir_record("FAKE", 21, 2048, true) + std::string(20, 0) + "\x07", "",
         "58" + stray_byte, 6144},
    };
    TempDir dir;
    const std::string image = dir / "c.iso";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vfs_reset();
        CraftedIso iso;
        iso.set_root(2048);
        iso.put(18, self_and_parent(18, 18) + dir_record("SUB", 19, c.length, true) +
                        (c.file_on_it ? dir_record("FILE.DAT", 20, 2048, false) : ""));
        iso.put(19, self_and_parent(19, 18) + dir_record("IN.DAT", 0, 0, false));
        iso.put(20, c.sector);
        iso.put(21, self_and_parent(21, 19));
        iso.put(22, "");
        write_file(image, iso.bytes());
        LogCapture log;
        ASSERT_TRUE(vfs_mount_cd(image.c_str()));
        const std::string named =
            !c.listed.empty() ? ""
            : c.broken.empty()
                ? "the directory entry of D:\\SUB in the CD image " + image + " is damaged: it gives the directory " +
                      std::to_string(c.length) + " bytes from sector 19, up to byte " +
                      std::to_string(19 * 2048 + c.length) + ", but sector 20 holds none of its records" + kRemake
                : records_broken(image, "SUB", 20, c.broken);
        EXPECT_EQ(damaged_dir_text("SUB", image), named);
        EXPECT_EQ(log.text(), named.empty() ? "" : named + "\n");
        const auto sub = list("<cd>SUB");
        EXPECT_EQ(c.listed.ends_with(" entries") ? std::to_string(sub.size()) + " entries" : entry_names(sub),
                  c.listed);
    }
}

// A directory's first sector keeps, after its own record and its parent's,
// the rule of every sector of a directory: records whole inside the sector,
// each named, then zeros.  Changed one way at a time, SUB (sector 19) is
// named with the sector, the byte and what is wrong there, and left out;
// the root (sector 18) so changed refuses the image, named.  No file with
// an empty or cut name is ever listed.
TEST_F(VfsTest, CraftedFirstSectorsKeepTheRuleOfTheirRecords) {
    const std::string short_record = ", but a record takes at least 34 bytes";
    std::string no_time = dir_record("T.DAT", 30, 5, false);
    no_time[19] = 13;
    TempDir dir;
    const std::string image = dir / "c.iso";
    for (const bool root : {false, true}) {
        // Each directory ends in a record whose identifier is longer than a byte.
        const std::string last_record = dir_record(root ? "KEEP.DAT;1" : "B.DAT;1", 30, 5, false),
                          first = (root ? self_and_parent(18, 18) + dir_record("SUB", 19, 2048, true)
                                        : self_and_parent(19, 18) + dir_record("A.DAT", 30, 5, false)) +
                                  last_record;
        const size_t end = first.size(), last = end - last_record.size();
        const std::string last_id = std::to_string((uint8_t)last_record[32]);
        // Records of 34 bytes after the last, then at `reach` a record's
        // length that takes it one byte past the sector's end.
        std::string fill;
        while (end + fill.size() < 1794) fill += dir_record("F", 30, 5, false);
        const size_t reach = end + fill.size();
        fill.push_back((char)(2049 - reach));
        const struct {
            const char* what;
            size_t at;        // the byte of the sector changed
            std::string put;  // the bytes put there
            size_t named;     // the byte named
            std::string why;  // after "sector N holds at byte B "
        } changes[] = {
            {"a record length of 1", last, "\x01", last, "a record length of 1" + short_record},
            {"a record length of 33", last, "\x21", last, "a record length of 33" + short_record},
            {"the parent's record length of 1", 34, "\x01", 34, "a record length of 1" + short_record},
            {"the parent's record length of 33", 34, "\x21", 34, "a record length of 33" + short_record},
            {"a record one byte past the sector", end, fill, reach,
             "a record of " + std::to_string(2049 - reach) + " bytes that runs past the sector's end"},
            {"a record cut in its identifier", last, "\x22", last,
             "a record of 34 bytes whose identifier of " + last_id + " bytes runs past its end"},
            {"a stray length byte after the last record", end, "\x28", end,
             "a record of 40 bytes without an identifier"},
            {"a byte after the zeros", 300, "\x07", 300, "a byte 7 after its last record, where only zeros belong"},
            {"a record whose identifier gives no name", end, dir_record(";1", 30, 5, false), end,
             "a record of 36 bytes whose identifier gives no name"},
            {"a month that is none", end, no_time, end,
             "a record of 38 bytes whose recording time is no time of day on a day of the year"},
            {"the directory's own record once more", end, dir_record(std::string(1, '\0'), 19, 2048, true), end,
             "a record of 34 bytes that gives the directory itself or its parent once more"},
        };
        for (const auto& c : changes) {
            SCOPED_TRACE(std::string(root ? "the root: " : "SUB: ") + c.what);
            std::string sector = first;
            sector.resize(2048, 0);
            sector.replace(c.at, c.put.size(), c.put);
            vfs_reset();
            CraftedIso iso;
            iso.set_root(2048);
            iso.put(18, root ? sector : self_and_parent(18, 18) + dir_record("SUB", 19, 2048, true) + last_record);
            iso.put(19, root ? self_and_parent(19, 18) + dir_record("A.DAT", 30, 5, false) : sector);
            iso.put(30, "12345");
            write_file(image, iso.bytes());
            LogCapture log;
            const std::string named =
                records_broken(image, root ? "" : "SUB", root ? 18 : 19, std::to_string(c.named) + " " + c.why);
            EXPECT_EQ(vfs_mount_cd(image.c_str()), root ? 0 : 1);
            EXPECT_EQ(log.text(), named + "\n");
            VfsCdCut where;
            ASSERT_EQ(vfs_cd_refused_cut(&where), root);
            if (root) {
                EXPECT_FALSE(where.cut_short());
                EXPECT_EQ(vfs_cd_cut_text(where, image.c_str()), named);
                continue;
            }
            EXPECT_EQ(damaged_dir_text("SUB", image), named);
            EXPECT_EQ(cd_file_bytes(), (std::map<std::string, std::string>{{"B.DAT", "12345"}}));
        }
    }
    // A damaged directory's records lead nowhere: the directory that SUB's
    // record X and the root's record OTHER both give, whose ".." record
    // names SUB, is OTHER's; so also when SUB's second sector holds a record
    // and then a stray length byte, or begins with a record length of 33.
    const std::string stray = "\x28";
    const struct {
        const char* what;
        std::string first_end, second;  // after X in sector 19; sector 20 ("" = SUB has one sector)
        std::string broken;             // after "sector N holds at byte "
    } damages[] = {
        {"in SUB's first sector", stray, "", "102 a record of 40 bytes without an identifier"},
        {"in SUB's second sector", "", dir_record("B.DAT", 30, 5, false) + stray,
         "38 a record of 40 bytes without an identifier"},
        {"at the first byte of SUB's second sector", "", "\x21",
         "0 a record length of 33, but a record takes at least 34 bytes"},
    };
    for (const auto& c : damages) {
        SCOPED_TRACE(c.what);
        const bool second = !c.second.empty();
        vfs_reset();
        CraftedIso iso;
        iso.set_root(2048);
        iso.put(18, self_and_parent(18, 18) + dir_record("SUB", 19, second ? 4096 : 2048, true) +
                        dir_record("OTHER", 21, 2048, true));
        iso.put(19, self_and_parent(19, 18) + dir_record("X", 21, 2048, true) + c.first_end);
        iso.put(20, c.second);
        iso.put(21, self_and_parent(21, 19) + dir_record("IN.DAT", 30, 5, false));
        iso.put(30, "12345");
        write_file(image, iso.bytes());
        LogCapture log;
        ASSERT_TRUE(vfs_mount_cd(image.c_str()));
        EXPECT_EQ(log.text(), records_broken(image, "SUB", second ? 20 : 19, c.broken) + "\n");
        EXPECT_EQ(cd_file_bytes(), (std::map<std::string, std::string>{{"OTHER/IN.DAT", "12345"}}));
    }
}

// An identifier of dots only is a name, though DOS can name no such file or
// directory: between A.DAT and B.DAT in SUB or in the root, it is left out
// (a directory with what it holds) and logged, and its neighbours are
// listed; the log names ten at most.  A zero byte ends a name as its
// version does.  Only an identifier that gives nothing before its end but
// the dot of an empty extension is still damage, as one that gives nothing
// at all is.
TEST_F(VfsTest, CraftedNamesOfDotsAreLeftOutAndLogged) {
    const struct {
        const char* what;
        std::string id;
        bool folder;
        std::string damage;  // after "sector N holds at byte 106 "; "" = left out
        const char* shown = nullptr;  // the identifier as the log shows it, if not as it is
    } cases[] = {
        {"two dots", "..", false, ""},
        {"three dots", "...", false, ""},
        {"two dots and a version", "..;1", false, ""},
        {"four dots and a version", "....;1", false, ""},
        {"two dots and a zero byte", std::string("..\0", 3), false, "", "..\\x00"},
        {"a directory of three dots", "...", true, ""},
        {"one dot", ".", false, "a record of 34 bytes whose identifier gives no name"},
        {"one dot and a version", ".;1", false, "a record of 36 bytes whose identifier gives no name"},
        {"one dot and a zero byte", std::string(".\0", 2), false, "a record of 36 bytes whose identifier gives no name"},
    };
    TempDir dir;
    const std::string image = dir / "c.iso";
    for (const bool root : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(root ? "the root: " : "SUB: ") + c.what);
            const uint32_t holder = root ? 18 : 19;
            const std::string records = self_and_parent(holder, 18) + dir_record("A.DAT", 30, 5, false) +
                                        dir_record(c.id, c.folder ? 21 : 30, c.folder ? 2048 : 5, c.folder) +
                                        dir_record("B.DAT", 30, 5, false);
            vfs_reset();
            CraftedIso iso;
            iso.set_root(2048);
            iso.put(18, root ? records : self_and_parent(18, 18) + dir_record("SUB", 19, 2048, true));
            iso.put(19, root ? "" : records);
            iso.put(21, self_and_parent(21, holder) + dir_record("IN.DAT", 30, 5, false));
            iso.put(30, "12345");
            write_file(image, iso.bytes());
            LogCapture log;
            EXPECT_EQ(vfs_mount_cd(image.c_str()), root && !c.damage.empty() ? 0 : 1);
            const std::string in = root ? "" : "SUB/";
            if (c.damage.empty()) {
                EXPECT_EQ(log.text(), dots_left_out(image, root ? "" : "SUB", c.shown ? c.shown : c.id, c.folder));
                EXPECT_EQ(cd_file_bytes(),
                          (std::map<std::string, std::string>{{in + "A.DAT", "12345"}, {in + "B.DAT", "12345"}}));
                continue;
            }
            EXPECT_EQ(log.text(), records_broken(image, root ? "" : "SUB", holder, "106 " + c.damage) + "\n");
            EXPECT_TRUE(root ? !vfs_have_cd() : cd_file_bytes().empty());
        }
    // Of twelve, the log names the first ten and counts the other two.
    vfs_reset();
    CraftedIso iso;
    iso.set_root(2048);
    std::string root = self_and_parent(18, 18), logged;
    for (int i = 2; i < 14; i++) {
        root += dir_record(std::string(i, '.'), 30, 5, false);
        if (i < 12) logged += dots_left_out(image, "", std::string(i, '.'), false);
    }
    iso.put(18, root + dir_record("A.DAT", 30, 5, false));
    iso.put(30, "12345");
    write_file(image, iso.bytes());
    LogCapture log;
    ASSERT_TRUE(vfs_mount_cd(image.c_str()));
    EXPECT_EQ(log.text(),
              logged + "CD image " + image + ": 2 more files and directories whose names are only dots are left out\n");
    EXPECT_EQ(cd_file_bytes(), (std::map<std::string, std::string>{{"A.DAT", "12345"}}));
}

// A record's recording time is a time of day on a day of the year: each of
// its month, day, hour, minute and second at its largest keeps SUB listed,
// one more names SUB as damaged with the record.  (Any year since 1900 up
// to 2155 is one, and the time zone is not read.)
TEST_F(VfsTest, CraftedRecordingTimesAreCheckedAtTheirBounds) {
    const struct {
        const char* field;
        size_t at;  // the byte of the record
        uint8_t largest;
    } fields[] = {{"month", 19, 12}, {"day", 20, 31}, {"hour", 21, 23}, {"minute", 22, 59}, {"second", 23, 59}};
    TempDir dir;
    const std::string image = dir / "c.iso";
    for (const auto& f : fields)
        for (const uint8_t value : {f.largest, (uint8_t)(f.largest + 1)}) {
            SCOPED_TRACE(std::string(f.field) + " " + std::to_string(value));
            std::string timed = dir_record("T.DAT", 30, 5, false);
            timed[f.at] = (char)value;
            vfs_reset();
            CraftedIso iso;
            iso.set_root(2048);
            iso.put(18, self_and_parent(18, 18) + dir_record("SUB", 19, 2048, true));
            iso.put(19, self_and_parent(19, 18) + timed);
            iso.put(30, "12345");
            write_file(image, iso.bytes());
            LogCapture log;
            ASSERT_TRUE(vfs_mount_cd(image.c_str()));
            const std::string named =
                value == f.largest ? ""
                                   : records_broken(image, "SUB", 19,
                                                    "68 a record of 38 bytes whose recording time is no time of day "
                                                    "on a day of the year");
            EXPECT_EQ(log.text(), named.empty() ? "" : named + "\n");
            EXPECT_EQ(cd_file_bytes().size(), named.empty() ? 1u : 0u);
        }
}

// A directory first met through a record that gives it fewer bytes than
// its own is read once, and its sectors count once towards the limit of all
// directories together: five directories of 8 MiB (40 MiB in all), each
// given first by a record in SUB 2 KiB short, mount.  The image is sparse.
TEST_F(VfsTest, CraftedDirectoriesMetTwiceCountOnce) {
    constexpr uint32_t dirs = 5, length = 8 << 20, first = 20, volume = first + dirs * (length / 2048);
    CraftedIso iso;
    iso.set_root(2048);
    std::string root = self_and_parent(18, 18) + dir_record("SUB", 19, 2048, true), sub = self_and_parent(19, 18);
    std::string names = "SUB/ ";
    for (uint32_t i = 0; i < dirs; i++) {
        const std::string name = "D" + std::to_string(i);
        sub += dir_record(name, first + i * (length / 2048), length - 2048, true);
        root += dir_record(name, first + i * (length / 2048), length, true);
        names += name + "/ ";
    }
    iso.put(18, root);
    iso.put(19, sub);
    std::map<uint32_t, std::string> far;
    for (uint32_t i = 0; i < dirs; i++) {
        const uint32_t at = first + i * (length / 2048);
        far[at] = directory(at, 18, {dir_record("IN.DAT", 0, 0, false)});
    }
    TempDir dir;
    const std::string image = dir / "c.iso";
    ASSERT_NO_FATAL_FAILURE(write_sparse_iso(image, iso, volume, far));
    LogCapture log;
    ASSERT_TRUE(vfs_mount_cd(image.c_str())) << log.text();
    EXPECT_EQ(entry_names(list("<cd>")), names);
    EXPECT_EQ(entry_names(list("<cd>D4")), "IN.DAT ");
    EXPECT_TRUE(log.contains("the directory entry of D:\\SUB\\D4 in the CD image " + image +
                             " is damaged: it gives the directory 8386560 bytes from sector " +
                             std::to_string(first + 4 * (length / 2048)) + ", up to byte " +
                             std::to_string((uint64_t)volume * 2048 - 2048) + ", but sectors " +
                             std::to_string(first + 4 * (length / 2048)) + " to " + std::to_string(volume - 1) +
                             " hold the directory D:\\D4" + kRemake + "\n"))
        << log.text();
}

// A directory that would take the image over a limit is no damage but over
// the limit: named with the limit and left out, the rest listed.  A length
// of 20 MiB inside an image of 33 MiB; directories of 64 MiB in all mount,
// and with one sector more the one whose sectors go over is left out;
// 262,144 files mount, and with one more the directory that holds it is left
// out.  Past the first ten directories left out, the log counts those over a
// limit apart from the damaged ones.  The images of 64 MiB and more are
// sparse.
TEST_F(VfsTest, CraftedDirectoriesOverALimitAreNamedAndLeftOut) {
    TempDir dir;
    const std::string image = dir / "c.iso";
    // Over a limit, not damaged: no advice to make the image again.
    auto entry = [&](const std::string& path, uint32_t length, uint32_t sector) {
        return "the directory D:\\" + path + " in the CD image " + image + " is over a limit and is left out: its " +
               "entry gives it " + std::to_string(length) + " bytes from sector " + std::to_string(sector) + ", but ";
    };
    // SUB, and BIG of 20 MiB after it.
    auto big = [&] {
        CraftedIso iso;
        iso.set_root(2048);
        iso.put(18, self_and_parent(18, 18) + dir_record("SUB", 19, 2048, true) +
                        dir_record("BIG", 20, 20 << 20, true));
        iso.put(19, directory(19, 18, {dir_record("IN.DAT", 0, 0, false)}));
        iso.put(20, directory(20, 18, {dir_record("IN.DAT", 0, 0, false)}));
        write_sparse_iso(image, iso, 33 << 9, {});
    };
    // Eight directories of 8 MiB after the root, the last one `short_by`
    // sectors shorter: 64 MiB in all with the root's sector when it is 1.
    constexpr uint32_t dir_sectors = 4096;
    auto eight = [&](uint32_t short_by) {
        CraftedIso iso;
        iso.set_root(2048);
        std::string root = self_and_parent(18, 18);
        std::map<uint32_t, std::string> far;
        for (uint32_t i = 0; i < 8; i++) {
            const uint32_t at = 19 + i * dir_sectors, sectors = dir_sectors - (i == 7 ? short_by : 0);
            root += dir_record("D" + std::to_string(i), at, sectors * 2048, true);
            far[at] = directory(at, 18, {dir_record("IN.DAT", 0, 0, false)});
        }
        iso.put(18, root);
        write_sparse_iso(image, iso, 19 + 8 * dir_sectors, far);
    };
    // A and B with 262,144 empty files between them, C after them with
    // `more`.
    auto of = [](int count) {
        std::vector<std::string> records;
        for (int i = 0; i < count; i++) {
            char name[16];
            snprintf(name, sizeof name, "F%06d", i);
            records.push_back(dir_record(name, 0, 0, false));
        }
        return records;
    };
    const std::string a = directory(19, 18, of(200000));
    const uint32_t b_at = 19 + (uint32_t)(a.size() / 2048);
    const std::string b = directory(b_at, 18, of(62144));
    const uint32_t c_at = b_at + (uint32_t)(b.size() / 2048);
    ASSERT_LE(a.size(), 8u << 20);
    auto files = [&](int more) {
        CraftedIso iso;
        iso.set_root(2048);
        iso.put(18, self_and_parent(18, 18) + dir_record("A", 19, (uint32_t)a.size(), true) +
                        dir_record("B", b_at, (uint32_t)b.size(), true) + dir_record("C", c_at, 2048, true));
        iso.put_sectors(19, a);
        iso.put_sectors(b_at, b);
        iso.put(c_at, directory(c_at, 18, of(more)));
        write_file(image, iso.bytes());
    };
    struct {
        const char* what;
        std::function<void()> make;
        std::string listed;  // the root's listing
        std::string path;    // the directory named, "" for none
        std::string why;     // what the user is told of it
    } cases[] = {
        {"a directory of 20 MiB", big, "SUB/ ", "BIG", entry("BIG", 20 << 20, 20) + "a directory may take at most 8 MiB"},
        {"directories of 64 MiB in all", [&] { eight(1); }, "D0/ D1/ D2/ D3/ D4/ D5/ D6/ D7/ ", "", ""},
        {"directories of 64 MiB and a sector in all", [&] { eight(0); }, "D0/ D1/ D2/ D3/ D4/ D5/ D6/ ", "D7",
         entry("D7", 8 << 20, 19 + 7 * dir_sectors) + "with it the image's directories take more than 64 MiB in all"},
        {"262,144 files", [&] { files(0); }, "A/ B/ C/ ", "", ""},
        {"262,145 files", [&] { files(1); }, "A/ B/ ", "C",
         entry("C", 2048, c_at) + "with its files the image holds more than 262144 files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vfs_reset();
        ASSERT_NO_FATAL_FAILURE(c.make());
        LogCapture log;
        ASSERT_TRUE(vfs_mount_cd(image.c_str())) << log.text();
        EXPECT_EQ(entry_names(list("<cd>")), c.listed);
        EXPECT_EQ(log.text(), c.why.empty() ? "" : c.why + "\n");
        VfsCdCut where;
        EXPECT_EQ(vfs_cd_damaged_dir([](const char*) { return true; }, &where), !c.path.empty()) << where.file;
        if (!c.path.empty()) {
            EXPECT_EQ(damaged_dir_text(c.path, image), c.why);
        }
    }
    // What the directories over the file limit leave is listed whole.
    EXPECT_EQ(list("<cd>A").size(), 200000u);
    EXPECT_EQ(list("<cd>B").size(), 62144u);

    // Twelve directories of 9 MiB, then two damaged entries.
    vfs_reset();
    CraftedIso iso;
    iso.set_root(2048);
    std::string root = self_and_parent(18, 18), logged;
    std::map<uint32_t, std::string> far;
    for (uint32_t i = 0; i < 12; i++) {
        const uint32_t at = 19 + i * (9 << 9);
        root += dir_record("D" + std::to_string(i), at, 9 << 20, true);
        far[at] = self_and_parent(at, 18);
        if (i < 10) logged += entry("D" + std::to_string(i), 9 << 20, at) + "a directory may take at most 8 MiB\n";
    }
    iso.put(18, root + dir_record("E0", 40, 0, true) + dir_record("E1", 41, 0, true));
    ASSERT_NO_FATAL_FAILURE(write_sparse_iso(image, iso, 19 + 12 * (9 << 9), far));
    LogCapture log;
    ASSERT_TRUE(vfs_mount_cd(image.c_str()));
    EXPECT_EQ(log.text(), logged + "CD image " + image + ": 2 more damaged directory entries\nCD image " + image +
                              ": 2 more directories over a limit are left out\n");
}

// Folders more than 8 levels below the root are left out: the log names the
// first ten and counts the others.  The folders above them, which hold no
// file, are folders still, listed with their own time, looked up and
// opened for listing as an empty folder is, never opened as files.
TEST_F(VfsTest, CraftedFoldersTooDeepAreLeftOutTheFoldersAboveKept) {
    CraftedIso iso;
    iso.set_root(2048);
    iso.put(18, self_and_parent(18, 18) + dir_record("D1", 19, 2048, true) + dir_record("EMPTY", 40, 2048, true));
    std::string path = "D1";
    for (uint32_t level = 1; level < 8; level++) {
        iso.put(18 + level, directory(18 + level, 17 + level, {dir_record("D" + std::to_string(level + 1), 19 + level,
                                                                           2048, true)}));
        path += "\\D" + std::to_string(level + 1);
    }
    std::vector<std::string> deep;
    for (uint32_t i = 0; i < 12; i++) deep.push_back(dir_record("X" + std::to_string(i), 50 + i, 2048, true));
    iso.put(26, directory(26, 25, deep));
    iso.put(40, self_and_parent(40, 18));
    TempDir dir;
    const std::string image = dir / "c.iso";
    write_file(image, iso.bytes());
    LogCapture log;
    ASSERT_TRUE(vfs_mount_cd(image.c_str()));
    std::string left_out;
    for (int i = 0; i < 10; i++)
        left_out += "CD image " + image + ": the directory D:\\" + path + "\\X" + std::to_string(i) +
                    " is left out: it lies more than 8 levels below the root\n";
    EXPECT_EQ(log.text(), left_out + "CD image " + image +
                              ": 2 more directories more than 8 levels below the root are left out\n");

    const auto root = list("<cd>");
    ASSERT_EQ(entry_names(root), "D1/ EMPTY/ ");
    EXPECT_EQ(root[0].dos_date, (15 << 9) | (6 << 5) | 15);  // D1's own record's
    EXPECT_EQ(root[0].dos_time, (12 << 11) | (30 << 5) | 10);
    std::string folder = "<cd>";
    for (int level = 1; level < 8; level++) {
        folder += "\\D" + std::to_string(level);
        EXPECT_EQ(entry_names(list(folder)), "D" + std::to_string(level + 1) + "/ ") << folder;
    }
    char name[16];
    for (const std::string& empty : {"<cd>" + path, std::string("<cd>EMPTY")}) {
        SCOPED_TRACE(empty);
        EXPECT_TRUE(vfs_is_dir(empty.c_str()));
        VfsDir* d = vfs_dir_open(empty.c_str());
        ASSERT_NE(d, nullptr);
        HostDirEntry e;
        EXPECT_FALSE(vfs_dir_next(d, &e)) << e.name;
        vfs_dir_close(d);
        EXPECT_EQ(vfs_open(empty.c_str(), "rb"), nullptr);
        EXPECT_STREQ(vfs_open_error(), "a folder, not a file");
    }
    ASSERT_TRUE(vfs_find_name("<cd>", "empty", name, sizeof name));
    EXPECT_STREQ(name, "EMPTY");
    ASSERT_TRUE(vfs_find_name(("<cd>" + path.substr(0, path.rfind('\\'))).c_str(), "d8", name, sizeof name));
    EXPECT_STREQ(name, "D8");
    EXPECT_FALSE(vfs_is_dir(("<cd>" + path + "\\X0").c_str()));
    EXPECT_FALSE(vfs_find_name(("<cd>" + path).c_str(), "X0", name, sizeof name));
}

// A path table that matches the directory tree tells which of two records
// that give one directory alike is its own (A and B in the root, the table
// listing B), and where a directory lies that a damaged record leaves out
// (E, whose record gives a file's data): a file there is on the image's own
// sectors.  One that does not match (it places C elsewhere) decides
// neither: the first record met is the directory's own, and the file lies
// where no directory is known.  It only notes that it places C elsewhere,
// and not even that when it places the root elsewhere too: such a table
// tells nothing of where a directory lies.
TEST_F(VfsTest, CraftedPathTableDecidesOnlyWhereItMatchesTheTree) {
    CraftedIso iso;
    iso.set_root(2048);
    iso.put(18, self_and_parent(18, 18) + dir_record("A", 19, 2048, true) + dir_record("B", 19, 2048, true) +
                    dir_record("C", 20, 2048, true) + dir_record("E", 22, 2048, true) +
                    dir_record("F.DAT", 21, 5, false) + dir_record("G.DAT", 22, 5, false));
    iso.put(19, self_and_parent(19, 18) + dir_record("IN.DAT", 22, 5, false));
    iso.put(20, self_and_parent(20, 18));
    iso.put(21, self_and_parent(21, 18));
    iso.put(22, "12345");
    TempDir dir;
    const std::string image = dir / "c.iso";
    auto entry = [&](const std::string& path, uint32_t sector) {
        return "the directory entry of D:\\" + path + " in the CD image " + image +
               " is damaged: it gives the directory 2048 bytes from sector " + std::to_string(sector) +
               ", up to byte " + std::to_string((sector + 1) * 2048) + ", but ";
    };
    const std::string e_damaged = entry("E", 22) + "sector 22 holds no directory" + kRemake,
                      f_on_e = "the directory entry of D:\\F.DAT in the CD image " + image +
                               " is damaged: it gives the file 5 bytes from sector 21, up to byte 43013, but sector 21 "
                               "holds the directory D:\\E" + kRemake;
    const std::string unmatched =
        "CD image " + image + ": its path table at sector 17 does not match the directories and is not used: it ";
    struct {
        const char* what;
        uint32_t root_listed;  // where the table lists the root
        uint32_t c_listed;     // where the table lists C
        std::string listed;    // the root's listing
        std::string tied;      // the damaged one of A and B, and what the user is told of it
        std::string tie;
        std::string logged;    // the whole log
        std::string disputed;  // C's entry, as whoever needs C would name it; "" = none
    } cases[] = {
        {"a table that matches", 18, 20, "B/ C/ F.DAT G.DAT ", "A",
         entry("A", 19) + "sector 19 holds the directory D:\\B" + kRemake,
         entry("A", 19) + "sector 19 holds the directory D:\\B" + kRemake + "\n" + e_damaged + "\n" + f_on_e + "\n",
         ""},
        {"a table that does not match", 18, 24, "A/ C/ F.DAT G.DAT ", "B",
         entry("B", 19) + "sector 19 holds the directory D:\\A" + kRemake,
         unmatched + "lists no directory at sector 20, which holds D:\\C" + kRemake + "\n" + entry("B", 19) +
             "sector 19 holds the directory D:\\A" + kRemake + "\n" + e_damaged + "\n",
         entry("C", 20) + "its path table places the directory at sector 24" + kRemake},
        {"a table that places the root elsewhere", 30, 24, "A/ C/ F.DAT G.DAT ", "B",
         entry("B", 19) + "sector 19 holds the directory D:\\A" + kRemake,
         unmatched + "lists no directory at sector 18, which holds the root directory" + kRemake + "\n" +
             entry("B", 19) + "sector 19 holds the directory D:\\A" + kRemake + "\n" + e_damaged + "\n",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        vfs_reset();
        iso.set_path_table(17, path_table({{"", c.root_listed, 1}, {"B", 19, 1}, {"C", c.c_listed, 1}, {"E", 21, 1}}));
        write_file(image, iso.bytes());
        LogCapture log;
        ASSERT_TRUE(vfs_mount_cd(image.c_str()));
        EXPECT_EQ(entry_names(list("<cd>")), c.listed);
        EXPECT_EQ(damaged_dir_text(c.tied, image), c.tie);
        EXPECT_EQ(damaged_dir_text("E", image), e_damaged);
        EXPECT_EQ(log.text(), c.logged);
        VfsCdCut where;
        EXPECT_EQ(vfs_cd_disputed_dir([](const char* p) { return strcmp(p, "C") == 0; }, &where),
                  !c.disputed.empty());
        if (!c.disputed.empty()) {
            EXPECT_EQ(vfs_cd_cut_text(where, image.c_str()), c.disputed);
        }
    }
}

// A damaged image's messages name its path whole, however long: an image
// in folders of 1,600 bytes that are no UTF-8 (each byte shown escaped, in
// four characters), cut short in a file.  The log line, the reason a read
// that runs into the cut gives, and the text of the cut file for a path
// escaped as a caller shows it each end with what a player can do.
TEST_F(VfsTest, MessagesNameALongImagePathWhole) {
    TempDir dir;
    std::string image = dir.path;
    for (int i = 0; i < 8; i++) image += "/" + std::string(200, '\xE9');
    image += "/c.iso";
    CraftedIso iso;
    iso.set_root(2048);
    iso.put(18, self_and_parent(18, 18) + dir_record("FILE.DAT", 19, 5000, false));
    iso.put_sectors(19, pattern_bytes(3 * 2048));
    write_file(image, iso.bytes().substr(0, 19 * 2048 + 3000));
    const std::string cut = " is cut short: it ends at byte 41912, but ", needs = " needs bytes up to 43912" + kRemake;
    LogCapture log;
    ASSERT_TRUE(vfs_mount_cd(image.c_str()));
    EXPECT_EQ(log.text(), host_printable(("the CD image " + image + cut + "D:\\FILE.DAT" + needs).c_str()) + "\n");
    VfsFile* f = vfs_open("<cd>FILE.DAT", "rb");
    ASSERT_NE(f, nullptr);
    std::string got(5000, 0);
    EXPECT_EQ(vfs_read(f, got.data(), got.size()), 2048u);
    vfs_close(f);
    EXPECT_EQ(vfs_read_error(), "the CD image " + image + cut + "the file" + needs);
    VfsCdCut where;
    ASSERT_TRUE(vfs_cd_cut_file([](const char*) { return true; }, &where));
    const std::string shown = host_printable(image.c_str());
    ASSERT_GT(shown.size(), 6400u);
    EXPECT_EQ(vfs_cd_cut_text(where, shown.c_str()), "the CD image " + shown + cut + "D:\\FILE.DAT" + needs);
}

TEST_F(VfsTest, DamagedImagesAreRefusedWithTheReason) {
    TempDir dir;
    // Roots whose entries are damaged or over a limit: nothing of these images
    // can be listed.
    CraftedIso huge;  // a directory of 8 MiB and a byte, all of it in the image
    huge.set_root(0x800001);
    huge.put(18, self_and_parent(18, 18));
    huge.put(18 + 4096, "");
    CraftedIso root_on_descriptor;
    root_on_descriptor.set_root(2048, 16);
    CraftedIso past_cut_on_descriptor;  // the same, reaching past the end of an image cut short
    past_cut_on_descriptor.set_root(4 * 2048, 16);
    past_cut_on_descriptor.volume = 25;
    CraftedIso into_next;  // the root's second sector begins the directory it lists
    into_next.set_root(4096);
    into_next.put(18, self_and_parent(18, 18) + dir_record("SUB", 19, 2048, true));
    into_next.put(19, self_and_parent(19, 18));
    CraftedIso empty_root;
    empty_root.set_root(0);
    CraftedIso no_root;  // sector 18 holds no directory
    no_root.set_root(2048);
    CraftedIso cut;
    cut.set_root(4096);  // the root's second sector lies past the end, inside the volume
    cut.volume = 20;
    CraftedIso past;
    past.set_root(4096);  // the same, past the volume's end as well
    CraftedIso not_iso;
    not_iso.sectors[16][1] = 'X';
    const std::string image = dir / "bad.iso", cut_short = "the CD image " + image + " is cut short: it ends at byte ";
    const std::string root_entry =
        "the entry of the root directory in the CD image " + image + " is damaged: it gives the directory ";
    const std::string raw_start("\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00", 12);
    struct Case {
        const char* what;
        std::string bytes;
        std::string logged;  // the whole log
        bool cut;  // refused as cut short, with where (else as damaged, or not at all)
        int64_t image_size;
        uint64_t needs;
    } cases[] = {
        {"directory over 8 MiB", huge.bytes(),
         "the root directory in the CD image " + image + " is over a limit: its entry gives it 8388609 bytes from "
         "sector 18, but a directory may take at most 8 MiB",
         false, 8427520, 8427520},
        {"cut in a directory", cut.bytes(),
         cut_short + "38912, but its root directory needs bytes up to 40960" + kRemake, true, 38912, 40960},
        {"a directory past the volume", past.bytes(),
         root_entry + "4096 bytes from sector 18, up to byte 40960, but the image's volume ends at byte 38912" +
             kRemake,
         false, 38912, 40960},
        {"the root on the volume descriptor", root_on_descriptor.bytes(),
         root_entry +
             "2048 bytes from sector 16, up to byte 34816, but sectors 0 to 16 hold the image's system area and "
             "volume descriptors" + kRemake,
         false, 38912, 34816},
        {"the root on the volume descriptor, past the end of an image cut short", past_cut_on_descriptor.bytes(),
         root_entry +
             "8192 bytes from sector 16, up to byte 40960, but sectors 0 to 16 hold the image's system area and "
             "volume descriptors" + kRemake,
         false, 38912, 40960},
        {"a root that runs into the next directory", into_next.bytes(),
         root_entry + "4096 bytes from sector 18, up to byte 40960, but sector 19 holds the directory D:\\SUB" +
             kRemake,
         false, 40960, 40960},
        {"an empty root", empty_root.bytes(),
         root_entry + "0 bytes from sector 18, but a directory holds at least the entries of itself and its parent" +
             kRemake,
         false, 38912, 36864},
        {"a root that holds no directory", no_root.bytes(),
         root_entry + "2048 bytes from sector 18, up to byte 38912, but sector 18 holds no directory" + kRemake,
         false, 38912, 38912},
        {"no volume descriptor", not_iso.bytes(),
         "CD image " + image + ": no ISO 9660 primary volume descriptor" + kRemake, false, 0, 0},
        {"tiny", "CD001", cut_short + "5, but its volume descriptor needs bytes up to 34816" + kRemake, true, 5, 34816},
        {"cut before its volume descriptor", std::string(32768, 0),
         cut_short + "32768, but its volume descriptor needs bytes up to 34816" + kRemake, true, 32768, 34816},
        {"raw, cut in its volume descriptor", raw_start + std::string(39000, 0),
         cut_short + "39012, but its volume descriptor needs bytes up to 39696" + kRemake, true, 39012,
         16 * 2352 + 16 + 2048},
    };
    // A good image stays usable until a refused one replaces it.
    for (const auto& c : cases) {
        write_file(image, c.bytes);
        LogCapture log;
        EXPECT_FALSE(vfs_mount_cd(image.c_str())) << c.what;
        EXPECT_EQ(log.text(), c.logged + "\n") << c.what;
        EXPECT_FALSE(vfs_have_cd());
        EXPECT_EQ(vfs_cd_sectors(), 0);
        // Only the image that ends before its descriptor or a directory
        // tells where.
        VfsCdCut where;
        ASSERT_EQ(vfs_cd_refused_cut(&where), c.needs != 0) << c.what;
        if (c.needs) {
            EXPECT_EQ(where.cut_short(), c.cut) << c.what;
            EXPECT_EQ(where.image_size, c.image_size) << c.what;
            EXPECT_EQ(where.needs, c.needs) << c.what;
            EXPECT_EQ(where.file, "") << c.what;
        }
    }
    LogCapture log;
    EXPECT_FALSE(vfs_mount_cd((dir / "missing.iso").c_str()));
    EXPECT_TRUE(log.contains("cannot be opened"));
}

// ---------------------------------------------------------------------------
// Host folders

TEST_F(VfsTest, HostNamesMatchWithoutRegardToCase) {
    TempDir dir;
    write_file(dir / "Bin/Mxls.EXE", "abcdef");
    write_file(dir / "bin2/x", "");
    char name[64];
    ASSERT_TRUE(vfs_find_name(dir.path.c_str(), "BIN", name, sizeof name));
    EXPECT_STREQ(name, "Bin");
    ASSERT_TRUE(vfs_find_name((dir / "Bin").c_str(), "mxls.exe", name, sizeof name));
    EXPECT_STREQ(name, "Mxls.EXE");
    EXPECT_FALSE(vfs_find_name(dir.path.c_str(), "B*", name, sizeof name));
    EXPECT_TRUE(vfs_is_dir((dir / "Bin").c_str()));
    EXPECT_FALSE(vfs_is_dir((dir / "Bin/Mxls.EXE").c_str()));

    VfsFile* f = vfs_open((dir / "Bin/Mxls.EXE").c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vfs_seek(f, 2, 0), 2);
    EXPECT_EQ(vfs_size(f), 6);
    EXPECT_EQ(vfs_getc(f), 'c');  // the size left the position alone
    EXPECT_EQ(vfs_write(f, "XY", 2), 2u);
    EXPECT_EQ(vfs_getc(f), 'f');  // a read after a write continues after it
    vfs_close(f);
    EXPECT_EQ(read_file(dir / "Bin/Mxls.EXE"), "abcXYf");
    EXPECT_EQ(entry_names(list(dir.path)), "./ ../ Bin/ bin2/ ");
    EXPECT_EQ(vfs_open((dir / "nope").c_str(), "rb"), nullptr);
}

// Only regular files open: anything else is refused at once (a named pipe
// without a writer would block the open, or every read, for good) and the
// reason says what it is.  Writing modes still create and truncate files.
TEST_F(VfsTest, HostPathsOpenOnlyRegularFiles) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0644), 0);
    mkdir((dir / "folder").c_str(), 0755);
    symlink((dir / "pipe").c_str(), (dir / "link-to-pipe").c_str());
    symlink((dir / "loop").c_str(), (dir / "loop").c_str());
    struct Case {
        const char* name;
        const char* mode;
        const char* reason;
    } refused[] = {
        {"pipe", "rb", "not a regular file (a named pipe)"},
        {"pipe", "wb", "not a regular file (a named pipe)"},
        {"pipe", "ab", "not a regular file (a named pipe)"},
        {"link-to-pipe", "r+b", "not a regular file (a named pipe)"},
        {"folder", "rb", "a folder, not a file"},
        {"folder", "wb", "a folder, not a file"},
        {"loop", "rb", strerror(ELOOP)},
        {"missing", "rb", strerror(ENOENT)},
    };
    for (const Case& c : refused) {
        EXPECT_EQ(vfs_open((dir / c.name).c_str(), c.mode), nullptr) << c.name << " " << c.mode;
        EXPECT_STREQ(vfs_open_error(), c.reason) << c.name << " " << c.mode;
    }
    EXPECT_EQ(vfs_open("/dev/null", "rb"), nullptr);
    EXPECT_STREQ(vfs_open_error(), "not a regular file (a device)");

    write_file(dir / "f", "old text");
    VfsFile* f = vfs_open((dir / "f").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vfs_write(f, "new", 3), 3u);
    vfs_close(f);
    EXPECT_EQ(read_file(dir / "f"), "new");
    f = vfs_open((dir / "f").c_str(), "ab");
    ASSERT_NE(f, nullptr);
    vfs_seek(f, 0, 0);
    EXPECT_EQ(vfs_write(f, "+", 1), 1u);
    vfs_close(f);
    EXPECT_EQ(read_file(dir / "f"), "new+");
    f = vfs_open((dir / "created").c_str(), "w+b");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(vfs_write(f, "ab", 2), 2u);
    EXPECT_EQ(vfs_seek(f, 0, 0), 0);
    EXPECT_EQ(vfs_getc(f), 'a');
    vfs_close(f);
    // An archive member gives its reason the same way.
    static std::string pack = make_pack({{"BIN\\MXLS.EXE", "x"}});
    ASSERT_TRUE(vfs_set_pack(pack.data(), pack.size()));
    EXPECT_EQ(vfs_open("<built-in>BIN", "rb"), nullptr);
    EXPECT_STREQ(vfs_open_error(), "a folder, not a file");
}

}  // namespace
