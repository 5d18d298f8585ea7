// The built-in game pack and the folder of the executable.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "host/host.h"

const char* g_app_dir_override = nullptr;

std::string host_app_dir() {
    if (g_app_dir_override) return g_app_dir_override;
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0 || n >= (ssize_t)sizeof exe - 1) return ".";
    exe[n] = 0;
    char* slash = strrchr(exe, '/');
    if (!slash) return ".";
    if (slash == exe) return "/";
    *slash = 0;
    return exe;
}

std::string host_path_join(const std::string& dir, const char* name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

// The built-in game files: "moxelgame.pak" beside the executable or in
// ../share/moxel64/, mapped read-only for the life of the process.  The
// first of the two that exists is taken; one that is no regular file (or is
// empty) is not mapped, and why is kept for the start-up message.
static std::string g_pack_path;
static std::string g_pack_problem;

const uint8_t* host_game_pack(size_t* size) {
    static bool looked = false;
    static const uint8_t* map = nullptr;
    static size_t map_size = 0;
    if (!looked) {
        looked = true;
        std::string dir = host_app_dir();
        const std::string candidates[] = {host_path_join(dir, "moxelgame.pak"),
                                          host_path_join(dir, "../share/moxel64/moxelgame.pak")};
        for (const std::string& path : candidates) {
            // Without waiting: a named pipe of that name would block open().
            int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
            if (fd < 0 && errno == ENOENT) continue;
            g_pack_path = path;
            struct stat st;
            if (fd < 0) {
                g_pack_problem = strerror(errno);
            } else if (fstat(fd, &st) != 0) {
                g_pack_problem = strerror(errno);
            } else if (S_ISDIR(st.st_mode)) {
                g_pack_problem = "a folder, not a file";
            } else if (!S_ISREG(st.st_mode)) {
                g_pack_problem = "not a regular file";
            } else if (st.st_size == 0) {
                g_pack_problem = "the file is empty";
            } else {
                void* p = mmap(nullptr, (size_t)st.st_size, PROT_READ, MAP_PRIVATE, fd, 0);
                if (p != MAP_FAILED) {
                    map = (const uint8_t*)p;
                    map_size = (size_t)st.st_size;
                } else {
                    g_pack_problem = strerror(errno);
                }
            }
            if (fd >= 0) close(fd);
            break;
        }
    }
    *size = map ? map_size : 0;
    return map;
}

const char* host_game_pack_path() {
    size_t size;
    host_game_pack(&size);
    return g_pack_path.c_str();
}

const char* host_game_pack_problem() {
    size_t size;
    host_game_pack(&size);
    return g_pack_problem.empty() ? nullptr : g_pack_problem.c_str();
}
