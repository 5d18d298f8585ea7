// The game's copy of the run-time library: the entry points at their guest
// addresses (in the address table like every translated function) and, under
// their library names, the functions called without a known address.
#include "game/mxls.h"
#include "runtime/clib/clib.h"

const ClibProgram clib_game = {
    "MXLS.EXE",
    0x43A564,  // entry
    0x405E1E,  // main
    mxls::stdout_stream,
    mxls::getds_selector,
    0, 0,  // the zero-initialised data is not cleared (memory starts zeroed)
    0x800000,  // heap: the four sample-bank slots of C0000h and small blocks
    0,         // main's result is the character count of its last printf
};

void mxls_43a29d() {
    clib_sprintf(clib_game);
}
void mxls_43a2e3() {
    clib_printf(clib_game);
}
void mxls_43a306() {
    clib_exit(clib_game);
}
void mxls_43a340() {
    clib_strcmp(clib_game);
}
void mxls_43a3e2() {
    clib_chp(clib_game);
}
void mxls_43a564() {
    clib_startup(clib_game);
}
void mxls_43a830() {
    clib_getds(clib_game);
}
void mxls_43a846() {
    clib_chain_intr(clib_game);
}
void mxls_43a85f() {
    clib_dos_getvect(clib_game);
}
void mxls_43a893() {
    clib_dos_setvect(clib_game);
}
void mxls_43a8c0() {
    clib_stosb(clib_game);
}
void mxls_43aafa() {
    clib_fopen(clib_game);
}
void mxls_43abd2() {
    clib_fseek(clib_game);
}
void mxls_43acce() {
    clib_ftell(clib_game);
}
void mxls_43acfe() {
    clib_fclose(clib_game);
}
void mxls_43ae40() {
    clib_fread(clib_game);
}
void mxls_43b00a() {
    clib_stricmp(clib_game);
}
void mxls_43b043() {
    clib_fwrite(clib_game);
}
void mxls_43b22a() {
    clib_int386(clib_game);
}
void mxls_43b246() {
    clib_dos_findfirst(clib_game);
}
void mxls_43b263() {
    clib_dos_findnext(clib_game);
}
void mxls_43b27f() {
    clib_dos_findclose(clib_game);
}

void mxls_getenv() {
    clib_getenv(clib_game);
}
void mxls_strupr() {
    clib_strupr(clib_game);
}
void mxls_malloc() {
    clib_malloc(clib_game);
}
void mxls_free() {
    clib_free(clib_game);
}
void mxls_memset() {
    clib_memset(clib_game);
}
void mxls_delay() {
    clib_delay(clib_game);
}
void mxls_int386x() {
    clib_int386x(clib_game);
}
void mxls_spawnl() {
    clib_spawnl(clib_game);
}
void mxls_harderr() {
    clib_harderr(clib_game);
}
void mxls_time() {
    clib_time(clib_game);
}
void mxls_strtol() {
    clib_strtol(clib_game);
}
void mxls_strstr() {
    clib_strstr(clib_game);
}
void mxls_kbhit() {
    clib_kbhit(clib_game);
}
void mxls_getch() {
    clib_getch(clib_game);
}
void mxls_fflush() {
    clib_fflush(clib_game);
}
void mxls_intr() {
    clib_intr(clib_game);
}
void mxls_segread() {
    clib_segread(clib_game);
}
void mxls_dos_gettime() {
    clib_dos_gettime(clib_game);
}
