// What the fuzz targets of the game hardware layer share: a running game
// program with its run-time library over the emulated DOS (game and user
// folders in the target's scratch folder), the game's strings in guest memory, and
// guard bytes around the buffers a loader is given.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/scratch_folder.h"
#include "game/shared.h"
#include "game/addresses.h"
#include "game/mxls.h"
#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi.h"
#include "pc/vfs/vfs.h"
#include "runtime/clib/clib.h"
#include "runtime/loader.h"
#include "runtime/rt.h"

namespace hwfuzz {

constexpr u32 kStackTop = 0x300000;
constexpr u32 kHeap = 0x1000000, kHeapSize = 0x100000;
constexpr u32 kGuard = 1024;  // clear of the tick stack after the setup block
constexpr u8 kGuardByte = 0xA5;

inline std::string& user_dir() {
    static std::string dir;
    return dir;
}

inline void put_string(u32 at, const char* s) {
    do wr8(at++, (u8)*s);
    while (*s++);
}

// Once per process: guest memory, the program record, DOS and the folders.
inline void start() {
    static bool started = false;
    if (started) return;
    started = true;
    M = (u8*)calloc(1, GUEST_MEM_ALLOC);
    static ModuleDescriptor module{"MXLS.EXE", "", 0, kStackTop, nullptr, 0};
    static ProcessRecord proc{};
    proc.module = &module;
    proc.memory = M;
    g_proc = &proc;
    const std::string& root = fuzzscratch::make("game");
    user_dir() = root + "/user";
    std::string game = root + "/game";
    mkdir(game.c_str(), 0700);
    vfs_reset();
    vfs_set_game_dir(game.c_str());
    vfs_set_user_dir(user_dir().c_str());
    dos_init();
    g_heap_top_hint = kHeap;
    dpmi_init();
    dos_set_psp(0x2000, "", "C:\\BIN\\MXLS.EXE");
}

// Before each input: fresh registers, library state and game strings.
inline void begin_run() {
    rt_reset_start_registers(kStackTop);
    rt_poll_budget = 1 << 30;
    dos_close_all();
    ClibState& st = clib_open_process(clib_game);
    clib_heap_reset(st.heap, kHeap, kHeapSize);
    using namespace mxls;
    wr16(getds_selector, SEL_DATA);
    put_string(read_mode, "rb");
    put_string(write_mode, "wb");
    put_string(packed_magic, "MxPk");
    put_string(unpack_checksum_message, "checksum %08x expected, %08x found\n");
    put_string(file_size_message, "cannot size %s\n");
    put_string(probe_open_message, "probe cannot open %s\n");
    put_string(load_open_message, "cannot open %s\n");
    put_string(load_too_large_message, "%s is too large\n");
    wr32(unpack_count_mask, 0x7FFFFFFF);
    wr32(tick_stack_depth, 0);
    hw_packed_length = 0;
}

// The input as the file C:\IN.DAT.
inline void write_input(const uint8_t* data, size_t size) {
    std::string path = user_dir() + "/IN.DAT";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
}

// Calls a translated function; false when it ended the program.
inline bool run(GuestFn fn) {
    try {
        call(0xBEEF00, fn);
    } catch (const RtProcessExit&) {
        return false;
    }
    return true;
}

// A heap block of `size` bytes between two guard blocks (the library puts
// its stream records in the heap too, after these); its room is the whole
// block, rounded up to 16 bytes.
inline u32 heap_buffer(u32 size, u32* room) {
    u32 block[3];
    const u32 sizes[3] = {kGuard, size, kGuard};
    for (int i = 0; i < 3; i++) {
        R.EAX = sizes[i];
        call(0xBEEF00, mxls_malloc);
        block[i] = R.EAX;
    }
    *room = (size + 15) & ~15u;
    if (!block[1] || block[0] + kGuard != block[1] || block[1] + *room != block[2]) abort();
    return block[1];
}

// Guard bytes before and after [start, start + size).
inline void guard(u32 start, u32 size) {
    guest_fill(start - kGuard, kGuardByte, kGuard);
    guest_fill(start + size, kGuardByte, kGuard);
}
inline void check_guard(u32 start, u32 size, const char* what) {
    for (u32 i = 0; i < kGuard; i++) {
        if (rd8(start - kGuard + i) != kGuardByte || rd8(start + size + i) != kGuardByte) {
            fprintf(stderr, "%s: a write left the buffer at %08x (%u bytes)\n", what, start, size);
            abort();
        }
    }
}

}  // namespace hwfuzz
