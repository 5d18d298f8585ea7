// MXLS.EXE's own data in the generated executable: everything the game's
// translated code reads from its image rather than from the files.  The
// pieces live in game_data_*.cpp, one per group of subsystems.
#include "tools/demo-game/game_data.h"
#include "tools/demo-game/game_files_names.h"

namespace demo {

namespace game_data {

uint32_t Spare::take(uint32_t size) {
    for (Range& r : ranges_)
        if (size <= r.end - r.from) {
            const uint32_t at = r.from;
            r.from += size;
            return at;
        }
    fail("the spare room of MXLS.EXE's data is full");
}

uint32_t Spare::text(Image& image, std::string_view s, uint32_t room) {
    if (!room)
        if (auto it = texts_.find(s); it != texts_.end()) return it->second;
    const uint32_t size = room ? room : (uint32_t)s.size() + 1;
    const uint32_t at = take(size);
    image.put_string(at, s, size);
    if (!room) texts_.emplace(std::string(s), at);
    return at;
}

void put_words(Image& image, uint32_t at, const std::vector<uint32_t>& words) {
    for (size_t i = 0; i < words.size(); i++) image.put32(at + 4 * (uint32_t)i, words[i]);
}

void put_padded(Image& image, uint32_t at, std::string_view s, uint32_t width) {
    if (s.size() > width) fail("text \"" + std::string(s) + "\" is longer than its field");
    std::string padded(s);
    padded.resize(width, ' ');
    image.put_bytes(at, padded.data(), padded.size());
}

void put_line(Image& image, uint32_t at, std::string_view s) {
    put_padded(image, at, s, 40);
    image.put8(at + 40, 0);
}

std::string centred(std::string_view s, size_t width) {
    std::string line((width - s.size()) / 2, ' ');
    line += s;
    line.resize(width, ' ');
    return line;
}

}  // namespace game_data

void place_game_data(Image& mxls) {
    using namespace game_data;
    // No code names an address between the mouse message (450638h) and the
    // empty label (450B55h), between that label and the title screen's texts
    // (451514h), and from the last link-play text (451FE8h) to the pause
    // line (4540FAh); the tables' texts and line buffers go there.
    Spare spare({{0x452000, 0x4540F0}, {0x450660, 0x450B50}, {0x450B58, 0x451510}});
    place_code_tables(mxls);
    place_main(mxls, spare);
    place_world(mxls, spare);
    place_setup(mxls, spare);
    place_menus(mxls, spare);
    place_devices(mxls, spare);
    // The names of the game folder's files, with the patterns and formats
    // that build them, as the files are written.
    place_file_names(mxls);
}

}  // namespace demo
