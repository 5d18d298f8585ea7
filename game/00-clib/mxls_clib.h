// The game's run-time library functions that translated code calls by name:
// they have no known guest address and are not in the address table.
#pragma once

struct ClibProgram;
extern const ClibProgram clib_game;  // what the game's copy of the library differs in

void mxls_getenv();
void mxls_strupr();
void mxls_malloc();
void mxls_free();
void mxls_memset();
void mxls_delay();
void mxls_int386x();
void mxls_spawnl();
void mxls_harderr();
void mxls_time();
void mxls_strtol();
void mxls_strstr();
void mxls_kbhit();
void mxls_getch();
void mxls_fflush();
void mxls_intr();
void mxls_segread();
void mxls_dos_gettime();
