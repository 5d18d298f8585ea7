// What the fuzz targets of the film player share: the player's memory
// layout, its DOS folders in the target's scratch folder, and the reset of the
// machine and the run-time library before each input.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fuzz/scratch_folder.h"
#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi.h"
#include "pc/vfs/vfs.h"
#include "player/play.h"
#include "runtime/clib/clib.h"
#include "runtime/loader.h"
#include "runtime/rt.h"

namespace playfuzz {

constexpr u32 kStackTop = 0x300000;
constexpr u32 kHeap = 0x1000000, kHeapSize = 0x100000;

inline void put_string(u32 at, const char* s) {
    do wr8(at++, (u8)*s);
    while (*s++);
}

// Once per process: game and user folders in the scratch folder named
// after `name`, DOS, and PLAY.EXE's program segment.  Returns the user
// folder, where C:\ lives.
inline std::string open_folders(const char* name) {
    const std::string& root = fuzzscratch::make(name);
    std::string user = root + "/user";
    std::string game = root + "/game";
    mkdir(game.c_str(), 0700);
    vfs_reset();
    vfs_set_game_dir(game.c_str());
    vfs_set_user_dir(user.c_str());
    dos_init();
    g_heap_top_hint = kHeap;
    dos_set_psp(0x2000, "", "D:\\FMV\\PLAY.EXE");
    return user;
}

// Before each input: registers, selectors, FPU, open files, DPMI vectors
// and a fresh player heap, as the program finds them at its start.
inline void reset_machine() {
    rt_reset_start_registers(kStackTop);
    rt_poll_budget = 4000;
    g_int_depth = 0;
    rt_in_irq = 0;
    dos_close_all();
    dpmi_init();
    for (u32& v : g_proc->pm_vectors) v = 0;
    ClibState& st = clib_open_process(clib_player);
    clib_heap_reset(st.heap, kHeap, kHeapSize);
}

}  // namespace playfuzz
