// Functions the program loader and program execution call that other parts
// of the emulated PC build (the file layer, DOS, BIOS, mouse, launcher).
// Minimal stand-ins live in needs_programs.cpp until the real ones land.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/rt.h"

// File layer.
struct VfsFile;
VfsFile* vfs_open(const char* path, const char* mode);
size_t vfs_read(VfsFile* f, void* buffer, size_t length);
int64_t vfs_seek(VfsFile* f, int64_t offset, int whence);  // 0 set, 1 cur, else end
void vfs_close(VfsFile* f);
extern char rt_user_dir[1024];

// DOS drives, state and PSP.
constexpr int DOS_PATH_MAX = 300;
constexpr int DOS_HOST_PATH = 1024;
struct DosSavedState {
    uint32_t dta;
};
int dos_canon(const char* path, char out[DOS_PATH_MAX]);
int dos_resolve_read(const char* dos_path, char* out, size_t size);
void dos_chdir_host(const char* canon);
void dos_set_psp(uint32_t psp, const char* tail, const char* dos_path);
void dos_save_state(DosSavedState** out);
void dos_restore_state(DosSavedState* saved);

// BIOS data area and the mouse driver's use flag.
void bios_init();
int mouse_used_swap(int used);

// The module record of a canonical DOS path, or null.
const ModuleDescriptor* game_find_module(const char* path);
