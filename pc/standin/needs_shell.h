// Services the application shell and the launcher use that other parts of
// the system provide; until they exist, needs_shell.cpp stands in for them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/rt.h"

// File layer
struct VfsFile;
int vfs_set_pack(const void* pack, size_t size);
int vfs_mount_cd(const char* path);
VfsFile* vfs_open(const char* path, const char* mode);
void vfs_close(VfsFile* file);
int vfs_find_name(const char* folder, const char* name, char* out, size_t size);

// Device resets not built yet
void dos_init();
void audio_init();
void cd_init();

// Program runs
int rt_run_module(const ModuleDescriptor* module, const char* dos_path, const char* tail);

// Audio output (main thread)
void host_audio_start();
void host_audio_stop();
