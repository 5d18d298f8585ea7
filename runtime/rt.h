// The guest runtime: register file, guest memory, descriptor table, address
// tables, interrupts, ports, the poll scheduler and the process records.
// Translated code includes its program's header (game/mxls.h, player/play.h),
// which brings runtime/guest.h; services and devices include this header.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "runtime/guest.h"

// ---------------------------------------------------------------------------
// Log level and diagnostics

extern int rt_verbose;  // 1 start-up/exit, 2 traces, 3 sound ports and IRQs

void rt_vlog(const char* fmt, va_list ap);
void rt_dump_guest(const char* label);

// ---------------------------------------------------------------------------
// Descriptor table

struct LdtEntry {
    u32 base;
    u32 limit;
    u8 in_use;
};
constexpr int LDT_ENTRIES = 8192;
extern LdtEntry g_ldt[LDT_ENTRIES];

constexpr u16 SEL_BIOS = 0x40, SEL_CODE = 0x170, SEL_DATA = 0x178, SEL_PSP = 0x180,
              SEL_ENV = 0x188, SEL_FLAT = 0x190;

void rt_sel_reset();
u16 rt_sel_alloc(u32 base, u32 limit);
void rt_sel_free(u16 sel);
u32 rt_sel_base(u16 sel);
u32 rt_sel_limit(u16 sel);
u8 rt_sel_valid(u16 sel);
void rt_sel_set_base(u16 sel, u32 base);
void rt_sel_set_limit(u16 sel, u32 limit);

// ---------------------------------------------------------------------------
// Address tables, module records, processes

struct FuncEntry {
    u32 address;
    GuestFn function;
};

struct ModuleDescriptor {
    const char* name;    // "MXLS.EXE"
    const char* sha1;    // expected digest, 40 lowercase hex digits; "" = none built in
    u32 entry;           // guest address of the program entry
    u32 initial_esp;
    const FuncEntry* table;
    u32 count;
};

extern const ModuleDescriptor mxls_module;
extern const ModuleDescriptor play_module;

struct ModuleMapping {
    const char* dos_path;
    const ModuleDescriptor* module;
};
extern const ModuleMapping MODULES[2];

struct DosSavedState;  // the DOS state a child program's run puts back

struct ProcessRecord {
    const ModuleDescriptor* module;
    u8* memory;
    RegisterFile saved_registers;
    u32 pm_vectors[256];  // protected-mode interrupt vectors, 0 = not set
    LdtEntry* saved_ldt;  // for a child: the parent's descriptor table
    DosSavedState* saved_dos;
    ProcessRecord* parent;
};
extern ProcessRecord* g_proc;
extern int rt_exit_code;

int cmp_func(u32 a, u32 b);
const FuncEntry* find_func(u32 address);

// Non-local exits are C++ exceptions, caught where execution resumes:
// the end of a program is caught by the process runner, a chain to a default
// handler by the guest interrupt call it ends.
struct RtProcessExit {
    int code;
};
struct RtInterruptChain {
    int depth;  // the guest interrupt call (depth index) that ends
};

[[noreturn]] void rt_exit_process(int code);

// ---------------------------------------------------------------------------
// Interrupts

constexpr u32 DEFAULT_HANDLER_BASE = 0xFFFFFE00u;
constexpr int MAX_INT_DEPTH = 32;
extern int g_int_depth;

int rt_int_service(u8 vector);
void rt_call_guest_interrupt(u32 handler);
void rt_default_action(u8 vector);
u32 rt_pm_vector(u8 vector);
void rt_set_pm_vector(u8 vector, u32 address);
u32 rt_pm_vector_get(u8 vector);

// ---------------------------------------------------------------------------
// I/O ports and interrupt request lines
//
// Each device answers its ports through one table: it registers them from
// its own file when the program starts, e.g.
//
//   [[maybe_unused]] const bool ports_registered = rt_ports_register(0x40, 0x43, pit_port_in, pit_port_out);
//
// A null handler leaves that direction to whoever registered it before (or
// unanswered).  Devices that raise interrupts register a source that reports
// the lines they request: bit n for IRQ n.  Both return true.

using PortIn = u8 (*)(u16 port);
using PortOut = void (*)(u16 port, u8 value);
using IrqSource = u32 (*)();
bool rt_ports_register(u16 first, u16 last, PortIn in, PortOut out);
bool rt_irq_source_register(IrqSource source);

// Interrupt controller

extern u8 g_pic_mask[2];
extern u8 g_pic_isr[2];
extern u8 g_pic_read_isr[2];
u8 pic_irr(int controller);

// ---------------------------------------------------------------------------
// Poll scheduler

extern int rt_in_irq;
extern volatile int g_paused;
extern u64 g_next_tick, g_next_bios, g_next_frame, g_last_poll;
extern int g_irq0_pending;
extern int g_polls_idle;
extern u8 g_frame[640 * 480];
extern u32 g_pal[256];

void rt_clock_wait(int n);
void rt_set_paused(int paused);
void rt_irq_init();

// ---------------------------------------------------------------------------
// Launcher: the body of the game thread

struct HostOptions;
extern int rt_fixed_clock;      // 1 = the BIOS clock runs from a fixed origin

int game_main(const HostOptions* options);
int run_command(const char* command_line);
const ModuleDescriptor* game_find_module(const char* dos_path);
int find_cd_image(const char* folder, char* out /* 1100 bytes */);
const char* game_cd_image();  // the CD image the launcher mounted, "" before
const char* game_check_dir(const char* folder);  // null when the folder holds the game

// ---------------------------------------------------------------------------
// Where tests reach into the runtime and the emulated PC

struct RtHooks {
    // How the launcher runs a program: the program loader (rt_run_module).
    int (*run_module)(const ModuleDescriptor* module, const char* dos_path, const char* tail);
    // When set, finds the module record of a canonical path for int 21h 4Bh
    // in place of the launcher's table, so tests can run programs of their own.
    const ModuleDescriptor* (*exec_module)(const char* canon);
    // When set, the run-time library's software interrupts go here in place
    // of rt_int (tests look at the requests and pass them on to rt_int).
    void (*clib_int)(u8 vector);
    // Test-only port taps; the product never sets them.  port_in sees every
    // byte IN before the device: a result of 0 to 255 answers the read, -1
    // passes it on.  port_out sees every byte OUT before the device takes it.
    int (*port_in)(u16 port);
    void (*port_out)(u16 port, u8 value);
    // Test-only real-mode service behind DPMI 0300h; the product never sets
    // it.  Asked for a vector that no emulated service answers, with R
    // loaded from the call structure and ES_base/DS_base at the structure's
    // real-mode ES and DS; returns true when it served the interrupt (its CF
    // then goes back as the service's carry).
    bool (*real_mode_int)(u8 vector);
};
extern RtHooks g_rt_hooks;
