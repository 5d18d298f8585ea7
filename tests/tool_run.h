// Running Debian tools from tests and benchmarks that make or check their
// fixtures with real tools.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <stdio.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

// Runs a tool with its arguments (no shell), its output discarded (its
// error output too unless `keep_errors`); true on exit status 0.
inline bool run_tool(std::vector<std::string> args, bool keep_errors = false) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (!keep_errors) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs a shell command line and returns what it wrote to standard output;
// its exit status goes to `status` when given (-1 when it did not end
// normally or could not be started).
inline std::string run_output(const std::string& cmd, int* status = nullptr) {
    std::string out;
    if (status) *status = -1;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    const int st = pclose(p);
    if (status && st != -1 && WIFEXITED(st)) *status = WEXITSTATUS(st);
    return out;
}
