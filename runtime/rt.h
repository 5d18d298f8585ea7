// The guest runtime: register file, guest memory, descriptor table, address
// tables, interrupts, ports, the poll scheduler and the process records.
// Translated code includes its program's header (game/mxls.h, player/play.h),
// which brings runtime/guest.h; services and devices include this header.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <string>
#include <vector>

#include "runtime/guest.h"

// ---------------------------------------------------------------------------
// Log level and diagnostics

// 1 start-up/exit, 2 traces, 3 sound ports and IRQs: the host's log level.
extern std::atomic<int>& rt_verbose;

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

struct DosSavedState;  // the DOS state a child program's run puts back

struct ProcessRecord {
    const ModuleDescriptor* module;
    u8* memory;
    RegisterFile saved_registers;
    u32 pm_vectors[256];  // protected-mode interrupt vectors, 0 = not set
    LdtEntry* saved_ldt;  // for a child: the parent's descriptor table
    DosSavedState* saved_dos;
    ProcessRecord* parent;
    // 1 when the program ends on one of its own error exits: it called the
    // run-time library's exit while its main routine still ran, or main
    // returned the result by which the program refuses its work.
    u8 error_exit;
    // What the program wrote to the DOS console (standard output and error,
    // the console functions), as written: the last RT_CONSOLE_KEEP bytes.
    std::string console;
    // The files the program opened or created, newest first, as the file
    // layer names them (a host path, or a member of the built-in game files
    // or the CD image): the last RT_OPENED_KEEP different ones.
    std::vector<std::string> opened;
};
extern ProcessRecord* g_proc;

// How the program that ended last ended: its exit code (DOS function 4Dh
// returns it), whether on one of its error exits, what it wrote to the
// console and the files it opened last.  The process runner sets them when a
// program ends.
extern int rt_exit_code;
extern int rt_exit_error;
extern std::string rt_exit_console;
extern std::vector<std::string> rt_exit_opened;

// Keeps bytes the running program writes to the DOS console.
constexpr size_t RT_CONSOLE_KEEP = 4096;
void rt_console_write(const char* bytes, size_t n);

// Notes a file the running program opened or created (its path in the file
// layer): it goes to the front of the program's list, a repeat moves there,
// and only the newest RT_OPENED_KEEP stay.
constexpr size_t RT_OPENED_KEEP = 3;
void rt_note_opened(const char* path);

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
//
// The same holds for the registries below (memory window, interrupt
// vectors, poll steps): the registrations are static initialisers of the
// devices' files, all linked into every program through the one object
// library; the tables are zero before any of them runs, so the order
// between files does not matter (poll steps are ordered by rank).

using PortIn = u8 (*)(u16 port);
using PortOut = void (*)(u16 port, u8 value);
using IrqSource = u32 (*)();
bool rt_ports_register(u16 first, u16 last, PortIn in, PortOut out);
bool rt_irq_source_register(IrqSource source);

// The memory window A0000h-BFFFFh: the display adapter registers the handlers
// every guest byte access there goes to (reads FFh, writes dropped without).
using WindowRead = u8 (*)(u32 addr);
using WindowWrite = void (*)(u32 addr, u8 value);
// write32 takes an aligned or unaligned four-byte store wholly inside the
// window as the four byte writes would land (null: byte by byte).
using WindowWrite32 = void (*)(u32 addr, u32 value);
// write_block takes n bytes wholly inside the window, from a host buffer, as
// the byte writes in ascending order would land (null: four or one at a time).
using WindowWriteBlock = void (*)(u32 addr, const u8* src, u32 n);
bool rt_window_register(WindowRead read, WindowWrite write, WindowWrite32 write32 = nullptr,
                        WindowWriteBlock write_block = nullptr);

// Software interrupt services: a device installs the handler of each vector
// it serves (int 10h, 16h, 21h...), run by rt_int before any guest handler
// and by a chain to the default handler.  Hardware interrupts (IRQ 0-15)
// have a default action of their own when the guest chains to it: null
// does nothing.  One handler per vector; a later registration replaces it.
using IntService = void (*)();
bool rt_int_register(u8 vector, IntService service);
bool rt_irq_default_register(u8 vector, IntService action);

// Interrupt controller

extern u8 g_pic_mask[2];
extern u8 g_pic_isr[2];
extern u8 g_pic_read_isr[2];
u8 pic_irr(int controller);

// ---------------------------------------------------------------------------
// Poll scheduler

extern int rt_in_irq;
// 1 while the game is paused (the main thread sets it through rt_set_paused;
// the game thread waits at its polls while it is 1).
extern std::atomic<int> g_paused;
extern u64 g_next_tick, g_next_bios, g_next_frame, g_last_poll;
extern int g_irq0_pending;
extern int g_polls_idle;
extern u8 g_frame[640 * 480];
extern u32 g_pal[256];

// Poll steps: what each device does when the scheduler polls, registered
// from the device's own file.  In a poll, in this order:
//  - the timer: IRQ0 is queued at the period the timer reports (54925 us
//    without one), the BIOS clock steps (POLL_BIOS_TICK) run once per
//    54925 us that passed;
//  - with interrupts enabled, the timer's interrupt, then the
//    POLL_INTERRUPT steps by rank: each delivers a pending interrupt of its
//    device and returns true when it did;
//  - the POLL_DEVICE steps by rank (the mixer);
//  - when a frame is due, the retrace: the frame source renders into
//    g_frame and the frame goes to host_present.
// Steps of equal rank run in the order they registered.
enum PollStage { POLL_BIOS_TICK, POLL_INTERRUPT, POLL_DEVICE, POLL_STAGES };
using PollStep = bool (*)();
using TimerPeriod = u64 (*)();
using FrameSource = bool (*)(u8* frame, int* width, int* height, u32* pal);
bool rt_poll_register(PollStage stage, int rank, PollStep step);
bool rt_timer_register(TimerPeriod irq0_period_us);
bool rt_frame_register(FrameSource render);

// Raised around every interrupt handler a poll step delivers; lowered
// however the handler ends.
struct RtInIrq {
    RtInIrq() { rt_in_irq++; }
    ~RtInIrq() { rt_in_irq--; }
};

// A guest that only waits.  When the running program's own code polls
// twice in a row in the same state (the same place in the code, the same
// registers and flags, the same top of the stack), nothing between the two
// polls reached outside its memory (a port or a host service) and nothing
// was delivered to it at the first, running it on changes nothing until an
// interrupt or the BIOS clock reaches it.  While it also has its own timer
// handler and takes interrupts, the poll then sleeps from event to event
// (timer interrupt, frame, BIOS tick, a device's own need, below), rendering
// the frames that fall due, until something reaches the guest.
//
// Counts every port access and every host service the guest calls.
extern u32 rt_guest_io;
// Raised while a host service runs: the polls of a service that waits are
// not the program's own.  A program's start (rt_irq_init) lowers it, as the
// new program's code runs from there.
extern int rt_in_service;
struct RtInService {
    int saved;
    RtInService() : saved(rt_in_service) { rt_in_service++; }
    ~RtInService() { rt_in_service = saved; }
};
// Devices that need a poll at a time of their own register when: the host
// time (us) by which the scheduler must poll again, or UINT64_MAX when there
// is none.  A guest that only waits sleeps no later than that.
using WakeSource = u64 (*)(u64 now);
bool rt_wake_register(WakeSource next_need);

void rt_clock_wait(int n);
void rt_set_paused(int paused);
void rt_irq_init();

extern int rt_fixed_clock;  // 1 = the BIOS clock runs from a fixed origin

// ---------------------------------------------------------------------------
// Where the application wires in the programs, and where tests reach into
// the runtime and the emulated PC

struct RtHooks {
    // How a program is run (by the launcher and by int 21h 4Bh): the
    // application's program loader (rt_run_module).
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
    // The module record of a canonical DOS path, or null: the application's
    // table of the programs there are (game_find_module).
    const ModuleDescriptor* (*find_module)(const char* canon);
};
extern RtHooks g_rt_hooks;
