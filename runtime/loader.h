// Loading programs: the SHA-1 check of an executable, the LE image loader and
// the start registers of a program.  The process runner that uses them is the
// application's (app/loader.h).
#pragma once

#include <cstddef>

#include "runtime/rt.h"

// End of the highest object of the program loaded last; the extended memory
// heap starts above it.
extern u32 g_heap_top_hint;

// SHA-1 digest of the bytes as 40 lowercase hex digits and a NUL.
void sha1_hex(const void* data, size_t length, char out[41]);

// Failure codes of the LE loader.
enum : int {
    LE_BAD_HEADER = -1,    // too short, no "MZ", no LE header, too many objects, damaged tables
    LE_BAD_PAGE = -2,      // a page outside the file or outside guest memory
    LE_BAD_TARGET = -3,    // a fixup that is not an internal reference
    LE_BAD_FIXUP = -4,     // a fixup of an unknown kind, object or place
};

// Executables above this size are refused before they are read.
constexpr u64 LE_MAX_FILE = 16u * 1024 * 1024;
// Nor can one be shorter than its MZ header: le_load refuses such a file.
constexpr u64 LE_MIN_FILE = 64;

// Places the objects of the LE executable in `file` into guest memory M and
// applies its internal fixups.  Returns 0 and the end of the highest object
// through `top`, or one of the failure codes above.  Never reads outside the
// file or writes outside M.
int le_load(const u8* file, size_t size, u32* top);
// Why le_load refused `file` with `code`, in words: "the file is empty", "the
// file is cut short", "it is not an LE executable", or what is damaged.
const char* le_failure_reason(const u8* file, size_t size, int code);

// Where a program's PSP goes.
constexpr u32 RT_PSP_ADDR = 0x2000;

// The registers of a program at its start, for a harness that calls guest
// code without loading a program: everything cleared, the FPU initialised,
// the selectors reset, code, data and PSP selectors loaded (the PSP at
// 2000h), the stack pointer at `esp`, interrupts enabled.
void rt_reset_start_registers(u32 esp);
// The selectors, the PSP and the stack pointer of the start registers (the
// rest of R as it is).
void rt_set_start_registers(u32 esp);
