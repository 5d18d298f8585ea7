// The guest programs' run-time library, written once and shared by both
// programs.
//
// Each library function of a guest program is a translated function of that
// program (game/00-clib, player/00-clib): a thin wrapper that calls the shared
// code below with the program's descriptor.  The shared code follows the
// guest register convention: arguments in EAX, EDX, EBX, ECX, then on the
// guest stack (variadic functions: all on the stack, removed by the caller);
// result in EAX; EBX, ECX, EDX, ESI, EDI, EBP and the segment registers are
// kept; DF is 0 on return; every function ends with the RET of its caller's
// CALL (ESP += 4).
//
// Library state (heap, streams, critical-error handler) belongs to one
// running program: the start-up creates it for g_proc and exit drops it, so a
// child program started by spawnl never touches its parent's state.  Every
// service goes through the runtime's software-interrupt path.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "runtime/rt.h"

// What differs between the two programs' copies of the library.
struct ClibProgram {
    const char* name;         // "MXLS.EXE"
    u32 entry;                // the start-up routine (program entry)
    u32 main;                 // the program's main routine
    u32 stdout_record;        // the standard output stream record
    u32 getds_word;           // where __GETDS finds the data selector; 0 = none
    u32 bss_start, bss_size;  // zero-initialised data the start-up clears
    u32 heap_size;            // the heap arena the start-up asks the DPMI host for
    // The result by which main refuses its work (the player's 1), an error
    // exit like a call of exit; 0 when main's result is no status (the
    // game's is the character count of its last printf).
    u32 main_failure;
};

// Each program's record is its own (clib_game in game/00-clib/mxls_clib.h,
// clib_player in player/00-clib/play_clib.h).

// ---------------------------------------------------------------------------
// Per-program state

// First-fit heap over one arena of guest memory; blocks are 16-byte aligned.
struct ClibHeap {
    u32 base = 0, end = 0;
    std::map<u32, u32> free_blocks;  // start -> length
    std::map<u32, u32> used_blocks;  // start -> length
};
void clib_heap_reset(ClibHeap& h, u32 base, u32 size);
u32 clib_heap_alloc(ClibHeap& h, u32 size);  // 0 when no block is large enough
bool clib_heap_free(ClibHeap& h, u32 addr);  // false when addr starts no live block

// An open stream.  The FILE record in guest memory holds only what inline
// guest code reads (buffer pointer +0, buffered count +4 = 0, flags +12), so
// every byte goes through the library.
struct ClibStream {
    u16 handle = 0;
    bool readable = false, writable = false, append = false, text = false;
    bool owned = false;  // opened by this program (closed by exit)
    bool eof = false, error = false;
    std::vector<u8> rbuf;  // bytes read ahead from DOS, not yet taken
    u32 rpos = 0;
};

struct ClibState {
    const ClibProgram* program = nullptr;
    ClibHeap heap;
    std::map<u32, ClibStream> streams;  // by FILE record address
    u32 psp = 0;                        // guest address of the PSP
    u16 data_selector = 0;              // the flat data selector (DS at entry)
    u32 harderr_offset = 0;             // critical-error handler (_harderr)
    u16 harderr_selector = 0;
};

// Creates fresh library state for the running program (dropping state left by
// programs that are no longer running) and returns it.  The start-up calls it;
// tests that call library functions without the start-up call it too.
ClibState& clib_open_process(const ClibProgram& p);
// The running program's state; fatal when its start-up has not run.
ClibState& clib_state(const ClibProgram& p);
// Drops the running program's state (exit does).
void clib_close_process();
// The running program's state or nullptr.
ClibState* clib_find_state();

// ---------------------------------------------------------------------------
// Helpers shared by the library's parts

// Issues software interrupt n with the registers in R (rt_int), or hands it to
// g_rt_hooks.clib_int when that is set.
void clib_int(u8 vector);
// Int 21h function AH with the other registers as the caller set them;
// false when DOS reports failure (CF).
bool clib_dos(u8 ah);

// The caller's registers at entry, put back on return.
struct ClibFrame {
    u32 esp, ebx, ecx, edx, esi, edi, ebp;
    u16 es, ds, fs, gs;
    u32 es_base, ds_base, fs_base, gs_base;
};
ClibFrame clib_enter();
// Restores the caller's registers, sets EAX = result and DF = 0, and does the
// RET (ESP = entry ESP + 4 + extra).
void clib_leave(const ClibFrame& f, u32 eax, u32 extra = 0);
// Reserves n bytes of guest stack below ESP as scratch for data handed to a
// service; returns its (16-byte aligned) address.  clib_leave releases it.
u32 clib_scratch(u32 n);

// The end (exclusive) of the 64 MB block of guest addresses that holds a: a
// guest string or copy that reaches it ends there.
inline u64 clib_block_end(u32 a) { return ((u64)(a >> 26) + 1) << 26; }
// Reads a NUL-terminated guest string (at most max bytes).
std::string clib_read_string(u32 a, size_t max = (size_t)-1);
// Copies host bytes into guest memory, never past the end of the block.
void clib_write_bytes(u32 dst, const void* src, u32 n);
// Fills n guest bytes, never past the end of the block.
void clib_fill(u32 dst, u8 value, u32 n);

// Output sink of the formatter.
struct ClibOut {
    virtual ~ClibOut() = default;
    virtual void put(const char* s, size_t n) = 0;
};
// Formats the guest format string at fmt with the arguments on the guest
// stack from ap (advanced past what was read).  Returns the number of
// characters produced, or -1 when the count would not fit an int.
i64 clib_format(u32 fmt, u32& ap, ClibOut& out);
// Reads the guest text with the guest format at fmt, storing through the
// pointers on the guest stack from ap.  Returns the number of conversions
// stored, or -1 when the text ended before the first conversion.
i32 clib_scan(u32 text, u32 fmt, u32 ap);

// Number parsing on host copies of guest text.
struct ClibNumber {
    bool ok = false;       // at least one digit
    bool negative = false;
    bool overflow = false; // magnitude above 64 bits
    u64 magnitude = 0;
    size_t used = 0;       // characters taken, 0 when !ok
};
ClibNumber clib_parse_integer(const char* s, size_t n, int base);
// The longest decimal floating-point prefix; used = 0 when there is none.
double clib_parse_double(const char* s, size_t n, size_t* used);

// Writes host bytes to a DOS handle (int 21h 40h) through guest scratch.
// Returns the bytes written, or -1 on a DOS error.
i64 clib_dos_write(u16 handle, const u8* data, size_t n);

// Closes every stream the running program opened (exit does).
void clib_close_streams(ClibState& st);

// Ends the running program with the code (does not return).
[[noreturn]] void clib_exit_process(int code);

// ---------------------------------------------------------------------------
// The library functions (guest register convention, see above)

void clib_startup(const ClibProgram& p);
void clib_exit(const ClibProgram& p);

void clib_printf(const ClibProgram& p);
void clib_sprintf(const ClibProgram& p);
void clib_sscanf(const ClibProgram& p);

void clib_fopen(const ClibProgram& p);
void clib_fclose(const ClibProgram& p);
void clib_fread(const ClibProgram& p);
void clib_fwrite(const ClibProgram& p);
void clib_fseek(const ClibProgram& p);
void clib_ftell(const ClibProgram& p);
void clib_fgetc(const ClibProgram& p);
void clib_fflush(const ClibProgram& p);
void clib_open(const ClibProgram& p);
void clib_read(const ClibProgram& p);
void clib_tell(const ClibProgram& p);
void clib_lseek(const ClibProgram& p);
void clib_close(const ClibProgram& p);
void clib_stat(const ClibProgram& p);

void clib_malloc(const ClibProgram& p);
void clib_free(const ClibProgram& p);

void clib_memset(const ClibProgram& p);
void clib_stosb(const ClibProgram& p);
void clib_strcmp(const ClibProgram& p);
void clib_stricmp(const ClibProgram& p);
void clib_strncmp(const ClibProgram& p);
void clib_strstr(const ClibProgram& p);
void clib_strupr(const ClibProgram& p);
void clib_strtol(const ClibProgram& p);
void clib_atoi(const ClibProgram& p);
void clib_atof(const ClibProgram& p);
void clib_pow(const ClibProgram& p);
void clib_chp(const ClibProgram& p);

void clib_getenv(const ClibProgram& p);
void clib_time(const ClibProgram& p);
void clib_dos_gettime(const ClibProgram& p);
void clib_delay(const ClibProgram& p);
void clib_kbhit(const ClibProgram& p);
void clib_getch(const ClibProgram& p);
void clib_harderr(const ClibProgram& p);
void clib_spawnl(const ClibProgram& p);

void clib_int386(const ClibProgram& p);
void clib_int386x(const ClibProgram& p);
void clib_intr(const ClibProgram& p);
void clib_segread(const ClibProgram& p);
void clib_dos_getvect(const ClibProgram& p);
void clib_dos_setvect(const ClibProgram& p);
void clib_chain_intr(const ClibProgram& p);
void clib_getds(const ClibProgram& p);
void clib_dos_findfirst(const ClibProgram& p);
void clib_dos_findnext(const ClibProgram& p);
void clib_dos_findclose(const ClibProgram& p);

// Layout of the record that stat fills (size field at +20, 36 bytes).
constexpr u32 CLIB_STAT_MODE = 6, CLIB_STAT_NLINK = 8, CLIB_STAT_SIZE = 20, CLIB_STAT_RECORD = 36;
// Guest stack bytes the start-up may use for the argument vector.
constexpr u32 CLIB_ARGV_MAX_ARGS = 64;
