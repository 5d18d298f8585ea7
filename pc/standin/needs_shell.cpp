// Stand-ins for the services the shell and the launcher need from parts not
// built yet: host files without archives, devices that ignore their resets,
// no program runs and no sound.
#include "pc/standin/needs_shell.h"

#include <stdio.h>
#include <stdlib.h>

#include "host/host.h"

// The launcher's folders belong to the file layer.
char rt_game_dir[1024];
char rt_user_dir[1024];

struct VfsFile {
    FILE* file;
};

int vfs_set_pack(const void*, size_t) { return 0; }

int vfs_mount_cd(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return 0;
    fclose(f);
    return 1;
}

VfsFile* vfs_open(const char* path, const char* mode) {
    FILE* f = fopen(path, mode);
    if (!f) return nullptr;
    VfsFile* v = (VfsFile*)calloc(1, sizeof(VfsFile));
    if (!v) {
        fclose(f);
        return nullptr;
    }
    v->file = f;
    return v;
}

void vfs_close(VfsFile* v) {
    if (!v) return;
    if (v->file) fclose(v->file);
    free(v);
}

int vfs_find_name(const char* folder, const char* name, char* out, size_t size) {
    return host_find_name(folder, name, out, size);
}

void dos_init() {}
void audio_init() {}
void cd_init() {}

int rt_run_module(const ModuleDescriptor* module, const char* dos_path, const char*) {
    rt_log("%s: program runs are not built yet (%s)", module ? module->name : "?", dos_path);
    return 1;
}

void host_audio_start() {}
void host_audio_stop() {}
