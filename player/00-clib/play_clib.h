// The player's run-time library functions that translated code calls by
// name: they have no known guest address and are not in the address table.
#pragma once

struct ClibProgram;
extern const ClibProgram clib_player;  // what the player's copy of the library differs in

void play_strcmp();
void play_atoi();
void play_atof();
void play_malloc();
void play_fopen();
void play_fclose();
void play_fgetc();
void play_stat();
void play_kbhit();
void play_getch();
