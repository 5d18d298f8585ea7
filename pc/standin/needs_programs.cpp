// Stand-ins for the file layer, DOS, BIOS, mouse and launcher functions the
// program loader calls, until the real ones land.  Paths: C:\X\Y is the host
// file rt_user_dir/X/Y, D:\X\Y is rt_user_dir/CD/X/Y.
#include "pc/standin/needs_programs.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct VfsFile {
    FILE* f;
};
char rt_user_dir[1024];

VfsFile* vfs_open(const char* path, const char* mode) {
    FILE* f = fopen(path, mode);
    if (!f) return nullptr;
    return new VfsFile{f};
}
size_t vfs_read(VfsFile* f, void* buffer, size_t length) { return fread(buffer, 1, length, f->f); }
int64_t vfs_seek(VfsFile* f, int64_t offset, int whence) {
    fseeko(f->f, offset, whence == 0 ? SEEK_SET : whence == 1 ? SEEK_CUR : SEEK_END);
    return ftello(f->f);
}
void vfs_close(VfsFile* f) {
    if (!f) return;
    fclose(f->f);
    delete f;
}

int dos_canon(const char* path, char out[DOS_PATH_MAX]) {
    char tmp[DOS_PATH_MAX];
    if (path[0] && path[1] == ':') snprintf(tmp, sizeof tmp, "%s", path);
    else snprintf(tmp, sizeof tmp, "C:%s%s", path[0] == '\\' ? "" : "\\", path);
    for (char* p = tmp; *p; p++) *p = *p == '/' ? '\\' : (char)toupper((unsigned char)*p);
    snprintf(out, DOS_PATH_MAX, "%s", tmp);
    return 1;
}

int dos_resolve_read(const char* dos_path, char* out, size_t size) {
    char canon[DOS_PATH_MAX];
    dos_canon(dos_path, canon);
    snprintf(out, size, "%s/%s%s", rt_user_dir, canon[0] == 'D' ? "CD/" : "", canon + 3);
    for (char* p = out; *p; p++)
        if (*p == '\\') *p = '/';
    FILE* f = fopen(out, "rb");
    if (!f) return 0;
    fclose(f);
    return 1;
}

void dos_chdir_host(const char*) {}
void dos_set_psp(uint32_t psp, const char* tail, const char*) {
    size_t n = strlen(tail);
    if (n > 126) n = 126;
    wr8(psp + 0x80, (u8)n);
    for (size_t i = 0; i < n; i++) wr8(psp + 0x81 + (u32)i, (u8)tail[i]);
    wr8(psp + 0x81 + (u32)n, 0x0D);
}
void dos_save_state(DosSavedState** out) { *out = nullptr; }
void dos_restore_state(DosSavedState*) {}

void bios_init() {}
int mouse_used_swap(int) { return 0; }

const ModuleDescriptor* game_find_module(const char* path) {
    for (const ModuleMapping& m : MODULES)
        if (strcmp(path, m.dos_path) == 0) return m.module;
    return nullptr;
}
