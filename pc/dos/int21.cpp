// DOS state and the int 21h dispatcher: console, clock, drive, vector,
// memory and identity functions, the PSP and the environment block.
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "pc/dos/dos.h"
#include "pc/bios/bios.h"
#include "pc/kbd/kbd.h"
#include "pc/dpmi/dpmi.h"

// Answers the guest's int 21h requests: the function number comes in AH, results go straight into
// the register file R, and failures set CF with an error code in AX. Short requests are served
// inside the dispatcher, while file, find and exec requests go to functions of their own. They
// share g_dos, which holds the drive, the transfer address, the handle table and the program
// nesting level that decides which handles close when a program ends. dos_init must run before the
// first request.
DosState g_dos;

namespace {

constexpr u32 ENV_ADDR = 0x1000;

void fail(u16 code) {
    set_lo16(R.EAX, code);
    R.CF = 1;
}

void unhandled() {
    rt_log("int 21h: unhandled AH=%02x AL=%02x", hi8(R.EAX), lo8(R.EAX));
    fail(DOS_EINVAL_FUNC);
}

// Character input without echo: waits for a key, polling the scheduler.
void wait_key() {
    u16 w;
    while (!kbd_bios_peek(&w)) {
        rt_poll();
        host_sleep_us(1000);
    }
    w = kbd_bios_get();
    set_lo8(R.EAX, (u8)w);
    R.ZF = 0;
}

// The tick count of the last time query and how many queries in a row saw
// it: a guest spinning on the clock is slowed down (reset by dos_init).
u32 g_time_last_ticks = 0, g_time_repeats = 0;

void get_time() {
    u32 ticks = rd32(0x46C);
    if (ticks == g_time_last_ticks) {
        g_time_repeats++;
        rt_clock_wait((int)g_time_repeats);
        // The wait may have let the tick count advance, so it is read again; the old value would
        // report a time already past.
        ticks = rd32(0x46C);
    } else {
        g_time_repeats = 0;
    }
    g_time_last_ticks = ticks;
    // A tick is 65536 cycles of a 1193180 Hz clock, so 1000 ticks give 6553600000 / 1193180 = 5492
    // hundredths, returned as 0:00:54.92. That product already exceeds 32 bits, hence the u64.
    u64 c = (u64)ticks * 6553600u / 1193180u;  // hundredths since midnight
    set_hi8(R.ECX, (u8)(c / 360000));
    set_lo8(R.ECX, (u8)(c / 6000 % 60));
    set_hi8(R.EDX, (u8)(c / 100 % 60));
    set_lo8(R.EDX, (u8)(c % 100));
}

void get_date() {
    struct tm t;
    memset(&t, 0, sizeof t);
    bios_wall_time(&t);
    set_lo16(R.ECX, (u16)(t.tm_year + 1900));
    set_hi8(R.EDX, (u8)(t.tm_mon + 1));
    set_lo8(R.EDX, (u8)t.tm_mday);
    set_lo8(R.EAX, (u8)t.tm_wday);
}

void print_string() {
    char text[511];
    size_t n = 0;
    for (u32 a = R.EDX; n < sizeof text; a++) {
        u8 c = rd8(a);
        if (c == '$') break;
        text[n++] = (char)c;
    }
    dos_console_out("dos print", text, n);
}

void find_next() {
    // The first byte of the transfer area names the search slot. The guest can write there, so the
    // remainder keeps it within 0 to 7.
    int slot = rd8(g_dos.dta) % 8;
    if (dos_find_fill(slot)) {
        R.CF = 0;
    } else {
        fail(DOS_ENOMORE);
    }
}

}  // namespace

void dos_console_out(const char* label, const char* bytes, size_t n) {
    rt_console_write(bytes, n);
    if (!label) return;
    // The line ends the log line.
    size_t shown = n < 255 ? n : 255;
    while (shown > 0 && (bytes[shown - 1] == '\n' || bytes[shown - 1] == '\r')) shown--;
    rt_log("%s: %s", label, host_printable(bytes, shown, HOST_TEXT_DOS).c_str());
}

// Copies up to and including the terminator, so size counts the zero: with size 4, "abc" fits and
// "abcd" is refused. The size must be at least 1, as a refusal still writes out[0].
int dos_guest_string(u32 addr, char* out, size_t size) {
    for (size_t i = 0; i < size; i++) {
        u8 c = rd8(addr + (u32)i);
        out[i] = (char)c;
        if (!c) return 1;
    }
    out[0] = 0;  // not terminated in time: refused rather than cut
    return 0;
}

void dos_init() {
    // Has to come before the memset, which would wipe the handles while they still hold open
    // files.
    dos_close_all();
    dos_find_reset();
    memset(&g_dos, 0, sizeof g_dos);
    g_time_last_ticks = g_time_repeats = 0;
    g_dos.drive = 2;
    // Handles 0 to 4 stand for the DOS standard devices; the loops over files start at 5 and so
    // leave them alone.
    for (int i = 0; i < 5; i++) {
        g_dos.handles[i].in_use = 1;
        g_dos.handles[i].device = 1;
    }
}

// Takes the lowest free handle, or returns -1 when the table is full. The slot is stamped with the
// current program level, by which dos_program_end finds it.
int dos_alloc_handle(VfsFile* file) {
    for (int h = 5; h < DOS_HANDLES; h++) {
        DosHandle& d = g_dos.handles[h];
        if (d.in_use) continue;
        d.file = file;
        d.in_use = 1;
        d.device = 0;
        d.cow_path = nullptr;
        d.writing = nullptr;
        d.owner = g_dos.program;
        return h;
    }
    return -1;
}

void dos_close_all() {
    for (int h = 5; h < DOS_HANDLES; h++) {
        DosHandle& d = g_dos.handles[h];
        if (!d.in_use) continue;
        dos_release(d);
    }
}

void dos_program_begin() { g_dos.program++; }

// Closes what the ending program opened and steps back one level. With a parent at level 1 holding
// handle 5 and its child at level 2 holding handle 6, the child's end releases 6 and keeps 5.
void dos_program_end() {
    for (int h = 5; h < DOS_HANDLES; h++) {
        DosHandle& d = g_dos.handles[h];
        if (!d.in_use || d.owner != g_dos.program) continue;
        if (d.writing)
            rt_log("dos: %s (handle %d) was left open; closed at the program's end",
                   dos_shown(d.writing->dos_path.c_str()).c_str(), h);
        dos_release(d);
    }
    if (g_dos.program) g_dos.program--;
}

void dos_save_state(DosSavedState** out) {
    DosSavedState* s = (DosSavedState*)malloc(sizeof(DosSavedState));
    // dos_set_psp overwrites the transfer address, so the earlier one is kept here. If malloc
    // fails, *out is null and the restore changes nothing.
    if (s) s->dta = g_dos.dta;
    *out = s;
}

void dos_restore_state(DosSavedState* saved) {
    if (!saved) return;
    g_dos.dta = saved->dta;
    free(saved);
}

void dos_set_psp(uint32_t psp, const char* tail, const char* dos_path) {
    guest_fill(psp, 0, 256);
    wr8(psp, 0xCD);
    wr8(psp + 1, 0x20);
    wr16(psp + 2, 0xA000);
    wr16(psp + 0x2C, SEL_ENV);
    size_t n = tail ? strlen(tail) : 0;
    // The tail area is 128 bytes: a length byte, up to 126 characters and a carriage return, which
    // together end exactly where the 256-byte PSP does.
    if (n > 126) n = 126;
    wr8(psp + 0x80, (u8)n);
    guest_write_bytes(psp + 0x81, tail, n);
    wr8(psp + 0x81 + (u32)n, 0x0D);

    static const char* const vars[] = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\", "DOS4G=QUIET",
                                       "BLASTER=A220 I7 D1 T4", "MOXELCFG=C:\\MOXEL.CFG", "MOXELCD=D:"};
    u32 a = ENV_ADDR;
    for (const char* v : vars) {
        for (const char* c = v; *c; c++) wr8(a++, (u8)*c);
        wr8(a++, 0);
    }
    // An empty string closes the variable list; a word count of 1 and the program's path follow
    // it, as DOS lays them out.
    wr8(a++, 0);
    wr16(a, 1);
    a += 2;
    char canon[DOS_PATH_MAX];
    if (!dos_canon(dos_path ? dos_path : "", canon)) snprintf(canon, sizeof canon, "%s", dos_path ? dos_path : "");
    for (const char* c = canon; *c; c++) wr8(a++, (u8)*c);
    wr8(a, 0);
    // The default transfer area is the same 128 bytes as the command tail, so a program has to
    // read its tail before a find call overwrites it.
    g_dos.dta = psp + 0x80;
}

void dos_int21() {
    u8 ah = hi8(R.EAX), al = lo8(R.EAX);
    rt_trace("int21 ah=%02x al=%02x ebx=%08x ecx=%08x edx=%08x", ah, al, R.EBX, R.ECX, R.EDX);
    u16 w;
    switch (ah) {
    case 0x02: {
        char c = (char)lo8(R.EDX);
        dos_console_out(nullptr, &c, 1);
        R.CF = 0;
        break;
    }
    case 0x06:
        if (lo8(R.EDX) == 0xFF) {
            if (kbd_bios_peek(&w)) {
                w = kbd_bios_get();
                set_lo8(R.EAX, (u8)w);
                R.ZF = 0;
            } else {
                R.ZF = 1;
            }
        }
        break;
    case 0x07:
    case 0x08:
        wait_key();
        break;
    case 0x09:
        print_string();
        break;
    case 0x0B:
        set_lo8(R.EAX, kbd_bios_peek(&w) ? 0xFF : 0x00);
        break;
    case 0x0C:
        while (kbd_bios_peek(&w)) kbd_bios_get();
        // Once the key buffer is empty, the input function named in AL runs through this same
        // dispatcher. The list leaves out 0Ch, so the recursion goes one level deep.
        if (al == 0x01 || al == 0x06 || al == 0x07 || al == 0x08) {
            set_hi8(R.EAX, al);
            dos_int21();
        }
        break;
    case 0x0E:
        g_dos.drive = lo8(R.EDX) % 26;
        set_lo8(R.EAX, 26);
        break;
    case 0x19:
        set_lo8(R.EAX, (u8)g_dos.drive);
        break;
    case 0x1A:
        g_dos.dta = R.EDX;
        break;
    case 0x25:
        rt_set_pm_vector(al, R.EDX);
        break;
    case 0x2A:
        get_date();
        break;
    case 0x2C:
        get_time();
        break;
    case 0x2F:
        rt_load_seg(0, SEL_DATA);
        R.EBX = g_dos.dta;
        break;
    case 0x30:
        set_lo16(R.EAX, 0x0005);
        set_lo16(R.EBX, 0xFF00);
        set_lo16(R.ECX, 0x0000);
        break;
    case 0x33:
        if (al == 0) set_lo8(R.EDX, 0);
        break;
    case 0x35:
        rt_load_seg(0, SEL_CODE);
        R.EBX = rt_pm_vector_get(al);
        break;
    case 0x36:
        // 64 sectors of 512 bytes make 32 KB clusters. 32767 free ones come to just under 1 GB and
        // 65535 in total to just under 2 GB, which stays positive in a signed 32-bit byte count.
        set_lo16(R.EAX, 0x0040);
        set_lo16(R.EBX, 0x7FFF);
        set_lo16(R.ECX, 0x0200);
        set_lo16(R.EDX, 0xFFFF);
        break;
    case 0x37:
        if (al == 0) set_lo8(R.EDX, '/');
        set_lo8(R.EAX, 0);
        break;
    case 0x39: case 0x3A: case 0x3B: case 0x3C: case 0x3D: case 0x3E: case 0x3F:
    case 0x40: case 0x41: case 0x42: case 0x43: case 0x44: case 0x45: case 0x47:
    case 0x56: case 0x57:
        dos_file_service(ah);
        break;
    case 0x48: {
        u16 largest = 0;
        u16 seg = dpmi_dos_alloc(lo16(R.EBX), &largest);
        if (seg) {
            set_lo16(R.EAX, seg);
            R.CF = 0;
        } else {
            set_lo16(R.EBX, largest);
            fail(DOS_ENOMEM);
        }
        break;
    }
    case 0x49:
    case 0x4A:
        R.CF = 0;
        break;
    case 0x4B:
        dos_exec();
        break;
    case 0x4C:
        rt_exit_process(al);
    case 0x4D:
        set_lo16(R.EAX, (u16)(rt_exit_code & 0xFF));
        R.CF = 0;
        break;
    case 0x4E:
        dos_findfirst();
        break;
    case 0x4F:
        find_next();
        break;
    case 0x59:
        set_lo16(R.EAX, DOS_ENOTFOUND);
        R.CF = 0;
        break;
    case 0x62:
        set_lo16(R.EBX, SEL_PSP);
        break;
    case 0xFF:
        if (al == 0 && lo16(R.EDX) == 0x0078) R.EAX = 0xFFFF3447u;
        else fail(DOS_EINVAL_FUNC);
        break;
    default:
        unhandled();
        break;
    }
}

[[maybe_unused]] static const bool services_registered = rt_int_register(0x21, dos_int21);
