// The generator's placement of MXLS.EXE's own data: the pieces split by
// subsystem, and what they share.  Everything placed here is of our own
// making; only the addresses and shapes are the game's.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "game/addresses.h"
#include "tools/demo-game/demo_game.h"

namespace demo::game_data {

// Room in the data object that no code of the game addresses by name: the
// texts and line buffers that the game's tables point to are laid out in
// it, one after the other.
class Spare {
public:
    struct Range {
        uint32_t from, end;
    };
    explicit Spare(std::vector<Range> ranges) : ranges_(std::move(ranges)) {}
    // `size` bytes, zero as the image starts.
    uint32_t take(uint32_t size);
    // The text and its NUL; `room` (NUL included) reserves more.  A text
    // without room of its own is only read, so equal texts share one copy.
    uint32_t text(Image& image, std::string_view s, uint32_t room = 0);

private:
    std::vector<Range> ranges_;
    std::map<std::string, uint32_t, std::less<>> texts_;
};

// A table of 32-bit words from `at`.
void put_words(Image& image, uint32_t at, const std::vector<uint32_t>& words);
// A text padded with blanks to exactly `width` characters (no NUL).
void put_padded(Image& image, uint32_t at, std::string_view s, uint32_t width);
// A 40-character message line of the 8 x 8 font (codes 32-91 only), padded
// with blanks, and its end byte.
void put_line(Image& image, uint32_t at, std::string_view s);
// The text centred in a line of `width` characters.
std::string centred(std::string_view s, size_t width = 40);

// The pieces, in the order place_game_data runs them.
void place_code_tables(Image& image);              // case tables and operands in the code object
void place_main(Image& image, Spare& spare);        // start-up, files, films, music, round flow, demo
void place_world(Image& image, Spare& spare);      // landscape, units, weapons, projectiles, objects
void place_setup(Image& image, Spare& spare);      // the default setup block and the missions
void place_menus(Image& image, Spare& spare);      // menu panel texts, labels and line buffers
void place_devices(Image& image, Spare& spare);    // sound, CD, link play, computer player

}  // namespace demo::game_data
