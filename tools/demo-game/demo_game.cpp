// The generated game folder: the image and folder helpers, the LE writer of
// the two executables and the writing of the folder tree.
//
// The folder receives BIN/MXLS.EXE, the files the game reads, the CD-audio tracks
// and the CD image MOXEL.QDX; the CD's files are laid out first in <folder>.cd
// beside it.  A file whose bytes did not change is left alone, and files the
// generator no longer makes are removed, so the folder always holds exactly
// what the generator writes.  The CD image is made again only when a file on
// the CD changed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "app/launcher.h"
#include "runtime/rt.h"
#include "tests/le_writer.h"
#include "tests/tool_run.h"
#include "tools/demo-game/demo_game.h"

namespace demo {

namespace fs = std::filesystem;

void fail(const std::string& message) {
    fprintf(stderr, "moxel_demo_game: %s\n", message.c_str());
    exit(1);
}

static std::string hex(uint32_t v) {
    char text[16];
    snprintf(text, sizeof text, "%Xh", v);
    return text;
}

uint8_t* Image::span(uint32_t at, size_t size) {
    if (at < base_ || size > bytes_.size() || at - base_ > bytes_.size() - size)
        fail(std::to_string(size) + " bytes at " + hex(at) + " lie outside the image " + hex(base_) + " to " +
             hex(end()));
    return bytes_.data() + (at - base_);
}

void Image::put16(uint32_t at, uint16_t v) {
    uint8_t* p = span(at, 2);
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

void Image::put32(uint32_t at, uint32_t v) {
    uint8_t* p = span(at, 4);
    for (int i = 0; i < 4; i++) p[i] = (uint8_t)(v >> (8 * i));
}

void Image::put32s(uint32_t at, std::initializer_list<uint32_t> values) {
    for (uint32_t v : values) {
        put32(at, v);
        at += 4;
    }
}

void Image::put_bytes(uint32_t at, const void* data, size_t size) {
    if (size) memcpy(span(at, size), data, size);
}

void Image::put_string(uint32_t at, std::string_view text, size_t room) {
    if (room && text.size() + 1 > room)
        fail("the text \"" + std::string(text) + "\" at " + hex(at) + " needs " + std::to_string(text.size() + 1) +
             " bytes, the executable gives it " + std::to_string(room));
    uint8_t* p = span(at, text.size() + 1);
    memcpy(p, text.data(), text.size());
    p[text.size()] = 0;
}

uint8_t Image::get8(uint32_t at) const { return const_cast<Image*>(this)->span(at, 1)[0]; }

uint32_t Image::get32(uint32_t at) const {
    const uint8_t* p = const_cast<Image*>(this)->span(at, 4);
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void Folder::add(const std::string& path, Bytes bytes) {
    // Relative names only: no empty, "." or ".." part, nothing outside the root.
    bool ok = !path.empty() && path.front() != '/' && path.back() != '/' && path.find('\\') == std::string::npos;
    for (size_t start = 0; ok && start <= path.size();) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        std::string part = path.substr(start, slash - start);
        ok = !part.empty() && part != "." && part != "..";
        start = slash + 1;
    }
    if (!ok) fail("the file name \"" + path + "\" is not a relative path of folder and file names");
    if (!files.emplace(path, std::move(bytes)).second) fail(path + " is written twice");
}

// The loader places an object based at 10000h at 400000h.
constexpr uint32_t kLoadBias = 0x3F0000;
constexpr uint32_t kPageSize = 0x1000;

Bytes le_executable(const Image& image, uint32_t split, uint32_t entry, uint32_t stack) {
    if (image.base() % kPageSize || split % kPageSize || image.base() < kLoadBias + kPageSize)
        fail("the objects of an executable must start on page boundaries above " + hex(kLoadBias));
    if (split <= image.base() || split >= image.end())
        fail("the split " + hex(split) + " does not lie inside the image " + hex(image.base()) + " to " +
             hex(image.end()));
    if (entry < image.base() || entry >= split) fail("the entry " + hex(entry) + " lies outside the code object");
    if (stack <= split || stack > image.end()) fail("the stack " + hex(stack) + " lies outside the data object");

    LeWriter w;
    w.page_size = kPageSize;
    // Pages of zeros are left out of the file: the loader starts from zeroed
    // memory.
    auto pages = [&](uint32_t from, uint32_t to) {
        std::vector<Bytes> list;
        for (uint32_t at = from; at < to; at += kPageSize) {
            uint32_t n = std::min(kPageSize, to - at);
            auto first = image.bytes().begin() + (at - image.base());
            Bytes page(first, first + n);
            page.resize(kPageSize, 0);
            bool zero = std::all_of(page.begin(), page.end(), [](uint8_t b) { return b == 0; });
            list.push_back(zero ? Bytes{} : page);
        }
        return list;
    };
    int code = w.add_object(image.base() - kLoadBias, LeWriter::EXEC, split - image.base(), pages(image.base(), split));
    int data = w.add_object(split - kLoadBias, LeWriter::DATA, image.end() - split, pages(split, image.end()));
    w.eip_object = (uint32_t)code;
    w.eip = entry - image.base();
    w.esp_object = (uint32_t)data;
    w.esp = stack - split;
    return w.build();
}

namespace {

Bytes read_whole(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return {};
    return Bytes(std::istreambuf_iterator<char>(f), {});
}

// Writes the folder's files under `root` and removes the files there that
// the folder does not hold (`keep` names files of the root left alone).
// Returns whether anything changed.
bool write_tree(const Folder& folder, const fs::path& root, const std::set<std::string>& keep = {}) {
    bool changed = false;
    std::error_code ec;
    fs::create_directories(root, ec);
    if (ec) fail("cannot create " + root.string() + ": " + ec.message());
    for (const auto& [name, bytes] : folder.files) {
        fs::path path = root / name;
        if (fs::is_regular_file(path) && fs::file_size(path) == bytes.size() && read_whole(path) == bytes) continue;
        fs::create_directories(path.parent_path(), ec);
        if (ec) fail("cannot create " + path.parent_path().string() + ": " + ec.message());
        std::ofstream f(path, std::ios::binary | std::ios::trunc);
        f.write((const char*)bytes.data(), (std::streamsize)bytes.size());
        f.close();
        if (!f) fail("cannot write " + path.string());
        changed = true;
    }
    // What is left over from an earlier run goes, deepest first.
    std::vector<fs::path> stale;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        std::string rel = fs::relative(it->path(), root).generic_string();
        if (it->is_directory()) continue;
        if (!folder.files.count(rel) && !keep.count(rel)) stale.push_back(it->path());
    }
    for (const fs::path& p : stale) {
        fs::remove(p, ec);
        changed = true;
    }
    std::vector<fs::path> dirs;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        if (it->is_directory()) dirs.push_back(it->path());
    for (auto d = dirs.rbegin(); d != dirs.rend(); ++d)
        if (fs::is_empty(*d)) fs::remove(*d, ec);
    return changed;
}

// Makes the ISO 9660 image of the CD folder with genisoimage, or xorriso
// when genisoimage is not there.
void make_cd_image(const fs::path& folder, const fs::path& image) {
    fs::path part = image;
    part += ".part";
    if (!run_tool({"genisoimage", "-quiet", "-V", "MOXEL", "-o", part.string(), folder.string()}, true) &&
        !run_tool({"xorriso", "-as", "mkisofs", "-quiet", "-V", "MOXEL", "-o", part.string(), folder.string()}, true))
        fail("cannot make the CD image " + image.string() + " (genisoimage or xorriso is needed)");
    std::error_code ec;
    fs::rename(part, image, ec);
    if (ec) fail("cannot write " + image.string() + ": " + ec.message());
}

const char kCdImage[] = "MOXEL.QDX";

}  // namespace

GameFolder make_game_folder() {
    GameFolder f;
    Image mxls(kGameBase, kGameEnd - kGameBase);
    place_game_data(mxls);
    f.game.add("BIN/MXLS.EXE", le_executable(mxls, kGameSplit, mxls_module.entry, mxls_module.initial_esp));
    write_game_files(f.game);
    write_cd_tracks(f.game);
    write_cd_files(f.cd);
    return f;
}

void write_game_folder(const GameFolder& f, const std::string& out) {
    fs::path root = out;
    fs::path cd_root = root;
    cd_root += ".cd";
    write_tree(f.game, root, {kCdImage});
    bool cd_changed = write_tree(f.cd, cd_root);
    if (cd_changed || !fs::exists(root / kCdImage)) make_cd_image(cd_root, root / kCdImage);
}

}  // namespace demo
