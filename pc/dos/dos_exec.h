// Program execution: int 21h 4Bh and the translated programs it can run.
#pragma once

#include "runtime/rt.h"

// Serves int 21h 4Bh (execute program) from R.
void dos_exec();
// Runs the translated program for a DOS path with the given command tail:
// its exit code, or -1 when no translated program belongs to the path.
int exec_program(const char* path, const char* args);

