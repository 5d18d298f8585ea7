// Temporary folders and whole-file reads and writes for tests.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Whether a user who owns none of its folders may reach `folder` (every
// folder on its way lets others through).
inline bool others_reach(const std::string& folder) {
    std::string at;
    for (size_t i = 0;;) {
        const size_t slash = folder.find('/', i + 1);
        at = folder.substr(0, slash);
        struct stat st;
        if (stat(at.empty() ? "/" : at.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
        if (slash == std::string::npos) return true;
        i = slash;
    }
}

// The folder the tests make their folders in: the temporary folder, unless
// the tests run as root and other users cannot reach it (a private
// temporary folder, 0700), as the tests that become the user nobody need
// them to: then the first of /tmp, /var/tmp and /dev/shm that they can.
inline std::string tests_folder() {
    static const std::string folder = [] {
        const std::string temp = temp_folder();
        if (geteuid() != 0 || others_reach(temp)) return temp;
        for (const char* other : {"/tmp", "/var/tmp", "/dev/shm"})
            if (others_reach(other)) return std::string(other);
        return temp;
    }();
    return folder;
}

// Makes a new folder moxel-NAME-XXXXXX in the tests' folder (or in `base`)
// and returns its path; empty when it cannot be made.
inline std::string make_temp_dir(const std::string& name, const std::string& base = tests_folder()) {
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
