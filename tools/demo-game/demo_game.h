// The generated game folder: an executable, the files it reads, a CD image
// and CD-audio tracks, all of our own making, in the shapes the program
// reads.  It is test data for running the whole program on this machine; it
// holds nothing of the game.
//
// The generator is split by what it writes; each part is a function below,
// defined in files of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace demo {

using Bytes = std::vector<uint8_t>;

// Stops the generator with a message naming what is wrong.
[[noreturn]] void fail(const std::string& message);

// A stretch of guest memory being filled: the loaded image of an
// executable's objects, from `base` for `size` bytes, zero-filled.
class Image {
public:
    Image(uint32_t base, uint32_t size) : base_(base), bytes_(size) {}
    uint32_t base() const { return base_; }
    uint32_t end() const { return base_ + (uint32_t)bytes_.size(); }
    const Bytes& bytes() const { return bytes_; }

    void put8(uint32_t at, uint8_t v) { *span(at, 1) = v; }
    void put16(uint32_t at, uint16_t v);
    void put32(uint32_t at, uint32_t v);
    void put32s(uint32_t at, std::initializer_list<uint32_t> values);
    void put_bytes(uint32_t at, const void* data, size_t size);
    void put_bytes(uint32_t at, const Bytes& data) { put_bytes(at, data.data(), data.size()); }
    // The text and its terminating NUL.  `room` (NUL included) is the space
    // the executable gives the text; a longer text stops the generator.
    void put_string(uint32_t at, std::string_view text, size_t room = 0);
    uint8_t get8(uint32_t at) const;
    uint32_t get32(uint32_t at) const;

private:
    // Where `size` bytes at guest address `at` live; outside the image the
    // generator stops.
    uint8_t* span(uint32_t at, size_t size);

    uint32_t base_;
    Bytes bytes_;
};

// A folder tree being written: paths relative to its root with '/' between
// the names, as the program's DOS names give them ("BIN/MXLS.EXE").
struct Folder {
    std::map<std::string, Bytes> files;
    // A second file under one path stops the generator.
    void add(const std::string& path, Bytes bytes);
};

// Where the two programs' objects lie in guest memory: the code object from
// the base up to the split, the data object from there to the end.
constexpr uint32_t kGameBase = 0x400000, kGameSplit = 0x440000, kGameEnd = 0x680000;
constexpr uint32_t kPlayerBase = 0x400000, kPlayerSplit = 0x420000, kPlayerEnd = 0x440000;

// One LE executable of the loaded image: `split` is where the code object
// ends and the data object begins; `entry` and `stack` its start registers.
Bytes le_executable(const Image& image, uint32_t split, uint32_t entry, uint32_t stack);

// The whole folder: the files of the game folder (drive C:) and of the CD.
struct GameFolder {
    Folder game;
    Folder cd;
};
GameFolder make_game_folder();
// Writes the game's files under `out`, the CD's files under `out`.cd and
// the CD image made of them as `out`/MOXEL.QDX.  Files whose bytes did not
// change are left alone; files the generator no longer makes are removed.
void write_game_folder(const GameFolder& folder, const std::string& out);

// The parts of the generator.
void place_game_data(Image& mxls);    // MXLS.EXE: case tables, callbacks, texts, tables, first values
void write_game_files(Folder& game);  // the files the game reads from its folder (drive C:)
void write_cd_files(Folder& cd);      // the CD: FMV/PLAY.EXE, the films and the other files on D:
void write_cd_tracks(Folder& game);   // MOXEL1.OGG...: the CD-audio tracks beside the image

}  // namespace demo
