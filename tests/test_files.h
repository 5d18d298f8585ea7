// Temporary folders and whole-file reads and writes for tests.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

// The folder for temporary files: $TMPDIR when it is set, else /tmp.
inline std::string temp_folder() {
    const char* dir = getenv("TMPDIR");
    return dir && *dir ? dir : "/tmp";
}

// Makes a new folder moxel-NAME-XXXXXX in the temporary folder (or in
// `base`) and returns its path; empty when it cannot be made.
inline std::string make_temp_dir(const std::string& name, const std::string& base = temp_folder()) {
    std::string tmpl = base + "/moxel-" + name + "-XXXXXX";
    return mkdtemp(tmpl.data()) ? tmpl : std::string();
}

// A temporary folder removed with everything in it at the end of its life.
struct TempDir {
    std::string path;
    explicit TempDir(const std::string& name = "test") : path(make_temp_dir(name)) {}
    TempDir(const std::string& name, const std::string& base) : path(make_temp_dir(name, base)) {}
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string operator/(const std::string& rel) const { return path + "/" + rel; }
};

// Writes the bytes to the file, making its folders.
inline void write_file(const std::string& path, const std::string& bytes) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) std::filesystem::create_directories(parent);
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), (std::streamsize)bytes.size());
}

inline std::string read_file(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A file of /proc, or nothing when its process or thread ended meanwhile:
// reading it then fails, and the stream library throws on a failed read.
inline std::string read_proc_file(const std::string& path) {
    try {
        return read_file(path);
    } catch (const std::ios_base::failure&) {
        return "";
    }
}

// The lines of a text, without their ends.
inline std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}
