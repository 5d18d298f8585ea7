// The film player's copy of the run-time library: the entry points at their
// guest addresses (in the address table like every translated function) and,
// under their library names, the functions called without a known address.
#include "player/play.h"
#include "runtime/clib/clib.h"

const ClibProgram clib_player = {
    "PLAY.EXE",
    0x4126F0,  // entry
    0x400690,  // main
    play::stdout_stream,
    0,  // no __GETDS
    play::bss_start, play::bss_size,
    0x100000,  // heap: two frame buffers of 64,000 bytes and small blocks
    1,         // main refuses a command line or a film with 1
};

void play_411c71() {
    clib_printf(clib_player);
}
void play_411c93() {
    clib_getenv(clib_player);
}
void play_411f4f() {
    clib_exit(clib_player);
}
void play_4125de() {
    clib_pow(clib_player);
}
void play_4125ee() {
    clib_chp(clib_player);
}
void play_4126f0() {
    clib_startup(clib_player);
}
void play_4129d2() {
    clib_open(clib_player);
}
void play_412c20() {
    clib_read(clib_player);
}
void play_412d33() {
    clib_strncmp(clib_player);
}
void play_412d5c() {
    clib_close(clib_player);
}
void play_412d61() {
    clib_tell(clib_player);
}
void play_412d72() {
    clib_lseek(clib_player);
}
void play_412dc6() {
    clib_sprintf(clib_player);
}
void play_412df6() {
    clib_int386x(clib_player);
}
void play_412e10() {
    clib_memset(clib_player);
}
void play_412e28() {
    clib_int386(clib_player);
}
void play_413281() {
    clib_fread(clib_player);
}
void play_41344b() {
    clib_fflush(clib_player);
}
void play_4134af() {
    clib_sscanf(clib_player);
}
void play_4134d0() {
    clib_ftell(clib_player);
}
void play_413542() {
    clib_fseek(clib_player);
}

void play_strcmp() {
    clib_strcmp(clib_player);
}
void play_atoi() {
    clib_atoi(clib_player);
}
void play_atof() {
    clib_atof(clib_player);
}
void play_malloc() {
    clib_malloc(clib_player);
}
void play_fopen() {
    clib_fopen(clib_player);
}
void play_fclose() {
    clib_fclose(clib_player);
}
void play_fgetc() {
    clib_fgetc(clib_player);
}
void play_stat() {
    clib_stat(clib_player);
}
void play_kbhit() {
    clib_kbhit(clib_player);
}
void play_getch() {
    clib_getch(clib_player);
}
