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

// Device resets, in the order the launcher runs them
void dos_init();
void vga_init();
void pit_init();
void kbd_init();
void audio_init();
void cd_init();

// Program runs
int rt_run_module(const ModuleDescriptor* module, const char* dos_path, const char* tail);

// Keyboard controller and mouse driver (called on the main thread)
void rt_key_event(u32 key, int pressed);
void rt_mouse_move(int fx, int fy);
void rt_mouse_motion(int dx, int dy);
void rt_mouse_buttons(u32 buttons);
int rt_mouse_relative();
int rt_mouse_used();

// Audio output (main thread)
void host_audio_start();
void host_audio_stop();
