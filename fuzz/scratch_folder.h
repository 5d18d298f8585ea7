// A fuzz target's folder for the files it hands to the code under test:
// made once per process in the temporary folder ($TMPDIR, else /tmp) as
// moxel-fuzz-NAME-XXXXXX, and removed with all it holds when the process
// ends by exit (libFuzzer's end of a run, the smoke run's end).  A crash
// ends without exit handlers and leaves it behind; fuzz/run-fuzz.sh keeps
// those inside its work folder.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace fuzzscratch {

inline std::string& folder() {
    static std::string* path = new std::string;  // still there for the exit handler
    return *path;
}

inline void remove_folder() {
    std::error_code ignored;
    std::filesystem::remove_all(folder(), ignored);
}

inline const std::string& make(const char* name) {
    std::string& path = folder();
    if (!path.empty()) return path;
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string tmpl = (base / ("moxel-fuzz-" + std::string(name) + "-XXXXXX")).string();
    if (!mkdtemp(tmpl.data())) {
        perror(tmpl.c_str());
        abort();
    }
    path = tmpl;
    atexit(remove_folder);
    return path;
}

}  // namespace fuzzscratch
