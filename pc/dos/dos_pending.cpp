// Temporary bodies while the DOS services are being written.
#include "pc/dos/dos.h"

// Holds the shared DOS state and answers service requests with fixed results: int 21h fails with
// carry set, and path lookups return 0 with an empty output.
DosState g_dos;
// Drive 2 is C:, and the zeroed cwd entries mean each drive starts at its root. Handles 0-4 are
// taken as devices, which leaves 5 as the first free one.
void dos_init() { memset(&g_dos, 0, sizeof g_dos); g_dos.drive = 2; for (int i = 0; i < 5; i++) g_dos.handles[i].in_use = g_dos.handles[i].device = 1; }
void dos_int21() { set_lo16(R.EAX, 1); R.CF = 1; }
void dos_set_psp(uint32_t, const char*, const char*) {}
void dos_save_state(DosSavedState** out) { *out = nullptr; }
void dos_restore_state(DosSavedState*) {}
void dos_close_all() {}
int alloc_handle(VfsFile*) { return -1; }
// 0 with an empty output means refused; exec_program then returns -1 before it looks up a module.
int dos_canon(const char*, char out[DOS_PATH_MAX]) { out[0] = 0; return 0; }
const char* drive_roots(const char*, char r[DOS_HOST_PATH], char w[DOS_HOST_PATH]) { r[0] = w[0] = 0; return ""; }
int host_path(const char*, const char*, char* out, size_t) { out[0] = 0; return 0; }
int dos_resolve_read(const char*, char* out, size_t) { out[0] = 0; return 0; }
int dos_resolve_write(const char*, char* out, size_t) { out[0] = 0; return 0; }
void dos_chdir_host(const char*) {}
void dos_get_cwd(char* out, size_t) { out[0] = 0; }
void op_open(int, int) {}
void op_findfirst() {}
int find_fill(int) { return 0; }
int cow_copy(DosHandle*) { return 1; }
void dos_file_service(uint8_t) {}
