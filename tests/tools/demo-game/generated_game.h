// The generated game for the tests: the executable's data as the generator
// places it and the files it writes, made once, and the files copied into a
// test's drive C: under the names the executable's strings give.
#pragma once

#include <string>

#include "tools/demo-game/demo_game.h"

namespace generated {

// MXLS.EXE's loaded image with the generator's data in it.
inline const demo::Image& executable() {
    static const demo::Image image = [] {
        demo::Image i(0x400000, 0x300000);
        demo::place_game_data(i);
        return i;
    }();
    return image;
}

// The files of the game folder.
inline const demo::Folder& folder() {
    static const demo::Folder f = [] {
        demo::Folder g;
        demo::write_game_files(g);
        return g;
    }();
    return f;
}

// The NUL-terminated text at `at` of the executable.
inline std::string text(uint32_t at) {
    std::string s;
    while (char c = (char)executable().get8(at++)) s += c;
    return s;
}

// The folder's path of a DOS name relative to C:\ ("A\B.DAT" -> "A/B.DAT").
inline std::string path(std::string dos) {
    for (char& c : dos)
        if (c == '\\') c = '/';
    return dos;
}

// The file the executable's text at `at` names, or null.
inline const demo::Bytes* named_file(uint32_t at) {
    auto it = folder().files.find(path(text(at)));
    return it == folder().files.end() ? nullptr : &it->second;
}

}  // namespace generated
