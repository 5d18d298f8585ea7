// Interrupt calls, vectors and interrupt-handler support, directory search,
// clock, keyboard, the critical-error handler and program execution.
#include <algorithm>

#include "runtime/clib/clib.h"

#include "host/host.h"

namespace {

// Int386Regs: EAX, EBX, ECX, EDX, ESI, EDI, carry flag (u32 each).
void load_int386_block(u32 b) {
    R.EAX = rd32(b);
    R.EBX = rd32(b + 4);
    R.ECX = rd32(b + 8);
    R.EDX = rd32(b + 12);
    R.ESI = rd32(b + 16);
    R.EDI = rd32(b + 20);
}

void store_int386_block(u32 b) {
    wr32(b, R.EAX);
    wr32(b + 4, R.EBX);
    wr32(b + 8, R.ECX);
    wr32(b + 12, R.EDX);
    wr32(b + 16, R.ESI);
    wr32(b + 20, R.EDI);
    wr32(b + 24, R.CF ? 1 : 0);
}

}  // namespace

// int386: EAX = interrupt, EDX = input block, EBX = output block
// -> EAX = the EAX the interrupt left.  Runs with the caller's segments.
void clib_int386(const ClibProgram&) {
    ClibFrame f = clib_enter();
    u8 vector = (u8)R.EAX;
    u32 out = R.EBX;
    load_int386_block(R.EDX);
    R.CF = 0;
    clib_int(vector);
    u32 eax = R.EAX;
    store_int386_block(out);
    clib_leave(f, eax);
}

// int386x: as int386, with ECX = segment block (ES +0, CS +2, SS +4, DS +6,
// FS +8, GS +10): its ES and DS are loaded for the interrupt and written back
// afterwards.
void clib_int386x(const ClibProgram&) {
    ClibFrame f = clib_enter();
    u8 vector = (u8)R.EAX;
    u32 out = R.EBX, segs = R.ECX;
    load_int386_block(R.EDX);
    rt_load_seg(0, rd16(segs));
    rt_load_seg(3, rd16(segs + 6));
    R.CF = 0;
    clib_int(vector);
    u32 eax = R.EAX;
    store_int386_block(out);
    wr16(segs, R.ES);
    wr16(segs + 6, R.DS);
    clib_leave(f, eax);
}

// intr: EAX = interrupt, EDX = REGPACK (eax, ebx, ecx, edx, ebp, esi, edi as
// u32, then ds, es, fs, gs as u16, flags as u32): every register is loaded
// from the pack, and stored back with the flags after the interrupt.
void clib_intr(const ClibProgram&) {
    ClibFrame f = clib_enter();
    u32 eax = R.EAX;
    u8 vector = (u8)R.EAX;
    u32 pack = R.EDX;
    R.EAX = rd32(pack);
    R.EBX = rd32(pack + 4);
    R.ECX = rd32(pack + 8);
    R.EDX = rd32(pack + 12);
    R.EBP = rd32(pack + 16);
    R.ESI = rd32(pack + 20);
    R.EDI = rd32(pack + 24);
    rt_load_seg(3, rd16(pack + 28));
    rt_load_seg(0, rd16(pack + 30));
    rt_load_seg(4, rd16(pack + 32));
    rt_load_seg(5, rd16(pack + 34));
    R.CF = 0;
    clib_int(vector);
    wr32(pack, R.EAX);
    wr32(pack + 4, R.EBX);
    wr32(pack + 8, R.ECX);
    wr32(pack + 12, R.EDX);
    wr32(pack + 16, R.EBP);
    wr32(pack + 20, R.ESI);
    wr32(pack + 24, R.EDI);
    wr16(pack + 28, R.DS);
    wr16(pack + 30, R.ES);
    wr16(pack + 32, R.FS);
    wr16(pack + 34, R.GS);
    wr32(pack + 36, rt_get_eflags() & 0xFFFF);
    clib_leave(f, eax);
}

// segread: EAX = SREGS block <- ES, CS, SS, DS, FS, GS.
void clib_segread(const ClibProgram&) {
    ClibFrame f = clib_enter();
    u32 b = R.EAX;
    wr16(b, R.ES);
    wr16(b + 2, R.CS);
    wr16(b + 4, R.SS);
    wr16(b + 6, R.DS);
    wr16(b + 8, R.FS);
    wr16(b + 10, R.GS);
    clib_leave(f, R.EAX);
}

// _dos_getvect: EAX = vector -> EAX = handler offset, EDX = selector (DOS 35h).
void clib_dos_getvect(const ClibProgram&) {
    ClibFrame f = clib_enter();
    clib_dos(0x35);  // AL = the vector
    u32 offset = R.EBX;
    u16 selector = R.ES;
    clib_leave(f, offset);
    R.EDX = selector;
}

// _dos_setvect: EAX = vector, EBX = handler offset, CX = its selector (DOS 25h).
void clib_dos_setvect(const ClibProgram&) {
    ClibFrame f = clib_enter();
    R.EDX = R.EBX;  // AL = the vector
    rt_load_seg(3, (u16)R.ECX);
    clib_dos(0x25);
    clib_leave(f, R.EAX);
}

// _chain_intr: EAX = target offset, DX = its selector; called inside an
// interrupt handler whose EBP points at its saved registers (GS, FS, ES, DS,
// then EDI, ESI, EBP, ESP, EBX, EDX, ECX, EAX as PUSHAD left them, then the
// interrupt frame).  Restores the interrupted registers and passes the
// interrupt on to the target, so that the target's IRET returns to the
// interrupted code.  Does not return.
void clib_chain_intr(const ClibProgram& p) {
    u32 target = R.EAX;
    u16 selector = (u16)R.EDX;
    u32 frame = R.EBP;
    rt_load_seg(5, rd16(frame));
    rt_load_seg(4, rd16(frame + 4));
    rt_load_seg(0, rd16(frame + 8));
    rt_load_seg(3, rd16(frame + 12));
    R.EDI = rd32(frame + 16);
    R.ESI = rd32(frame + 20);
    R.EBP = rd32(frame + 24);
    R.EBX = rd32(frame + 32);
    R.EDX = rd32(frame + 36);
    R.ECX = rd32(frame + 40);
    R.EAX = rd32(frame + 44);
    wr32(frame + 40, target);
    wr32(frame + 44, selector);
    R.ESP = frame + 40;
    // A default handler ends the interrupt inside rt_retf.
    rt_retf(0);
    // A translated handler runs on the interrupt frame and ends with IRET;
    // the chaining handler's remaining code is skipped as for a default one.
    if (g_int_depth <= 0) rt_fatal("%s: _chain_intr outside an interrupt", p.name);
    rt_call_ind(target);
    throw RtInterruptChain{g_int_depth - 1};
}

// __GETDS: loads DS with the program's data selector; keeps every register.
void clib_getds(const ClibProgram& p) {
    ClibFrame f = clib_enter();
    u16 data = rd16(p.getds_word);
    clib_leave(f, R.EAX);
    rt_load_seg(3, data);
}

// _dos_findfirst: EAX = pattern, EDX = attributes, EBX = find record
// -> EAX = 0 when an entry was found, else the DOS error code.
void clib_dos_findfirst(const ClibProgram&) {
    ClibFrame f = clib_enter();
    u32 pattern = R.EAX, attributes = R.EDX;
    R.EDX = R.EBX;
    clib_dos(0x1A);
    R.ECX = attributes & 0xFFFF;
    R.EDX = pattern;
    bool ok = clib_dos(0x4E);
    clib_leave(f, ok ? 0 : (R.EAX & 0xFFFF));
}

// _dos_findnext: EAX = find record -> EAX = 0 when a further entry was found.
void clib_dos_findnext(const ClibProgram&) {
    ClibFrame f = clib_enter();
    R.EDX = R.EAX;
    clib_dos(0x1A);
    bool ok = clib_dos(0x4F);
    clib_leave(f, ok ? 0 : (R.EAX & 0xFFFF));
}

// _dos_findclose: EAX = find record -> EAX = 0; DOS keeps nothing to close.
void clib_dos_findclose(const ClibProgram&) {
    ClibFrame f = clib_enter();
    clib_leave(f, 0);
}

// ---------------------------------------------------------------------------
// Clock and keyboard

namespace {

// Days from 1970-01-01 to the given date (proleptic Gregorian calendar).
i64 days_from_civil(i64 y, unsigned m, unsigned d) {
    y -= m <= 2;
    i64 era = (y >= 0 ? y : y - 399) / 400;
    unsigned yoe = (unsigned)(y - era * 400);
    unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + (i64)doe - 719468;
}

}  // namespace

// time: EAX = 0 or the address of a result -> EAX = seconds since
// 1970-01-01 00:00:00, from the DOS date (2Ah) and time (2Ch) taken as they are.
void clib_time(const ClibProgram&) {
    ClibFrame f = clib_enter();
    u32 result = R.EAX;
    clib_dos(0x2A);
    i64 year = R.ECX & 0xFFFF;
    unsigned month = hi8(R.EDX), day = lo8(R.EDX);
    clib_dos(0x2C);
    i64 secs = days_from_civil(year, month, day) * 86400 + hi8(R.ECX) * 3600 + lo8(R.ECX) * 60 + hi8(R.EDX);
    if (result) wr32(result, (u32)secs);
    clib_leave(f, (u32)secs);
}

// _dos_gettime: EAX = record <- hour, minute, second, hundredths (DOS 2Ch).
void clib_dos_gettime(const ClibProgram&) {
    ClibFrame f = clib_enter();
    u32 record = R.EAX;
    clib_dos(0x2C);
    wr8(record, hi8(R.ECX));
    wr8(record + 1, lo8(R.ECX));
    wr8(record + 2, hi8(R.EDX));
    wr8(record + 3, lo8(R.EDX));
    clib_leave(f, R.EAX);
}

// delay: EAX = milliseconds; waits through the BIOS (int 15h 86h, CX:DX in
// microseconds), which keeps the emulated machine running.
void clib_delay(const ClibProgram&) {
    ClibFrame f = clib_enter();
    u64 us = (u64)R.EAX * 1000;
    while (us > 0) {
        u32 part = (u32)std::min<u64>(us, 0xFFFFFFFFu);
        set_hi8(R.EAX, 0x86);
        R.ECX = part >> 16;
        R.EDX = part & 0xFFFF;
        clib_int(0x15);
        us -= part;
    }
    clib_leave(f, R.EAX);
}

// kbhit: -> EAX = 1 when a key is waiting, else 0 (DOS 0Bh).
void clib_kbhit(const ClibProgram&) {
    ClibFrame f = clib_enter();
    clib_dos(0x0B);
    clib_leave(f, lo8(R.EAX) == 0xFF ? 1 : 0);
}

// getch: -> EAX = the character of the next key, waiting for one (DOS 08h).
void clib_getch(const ClibProgram&) {
    ClibFrame f = clib_enter();
    clib_dos(0x08);
    clib_leave(f, lo8(R.EAX));
}

// _harderr: EAX = handler offset, EDX = its selector.  The handler is kept
// for the critical-error stub; the emulated DOS never raises a critical error.
void clib_harderr(const ClibProgram& p) {
    ClibFrame f = clib_enter();
    ClibState& st = clib_state(p);
    st.harderr_offset = R.EAX;
    st.harderr_selector = (u16)R.EDX;
    clib_leave(f, R.EAX);
}

// ---------------------------------------------------------------------------
// spawnl: mode, path, arg0, arg1, ..., 0 on the stack (removed by the caller)
// -> EAX = the child's exit code, -1 when nothing ran.
//
// Only mode 0 (wait for the child) exists.  The command tail is arg1..argn,
// each after one blank.  A program name without an extension is tried with
// ".COM", then ".EXE", as DOS's command search does.
void clib_spawnl(const ClibProgram& p) {
    ClibFrame f = clib_enter();
    ClibState& st = clib_state(p);
    u32 mode = rd32(f.esp + 4);
    std::string path = clib_read_string(rd32(f.esp + 8), 300);
    if (mode != 0) {
        rt_log("%s: spawnl mode %u is not supported", p.name, mode);
        return clib_leave(f, 0xFFFFFFFFu);
    }
    std::string tail;
    bool ended = false;
    for (u32 i = 0, at = f.esp + 16; i < CLIB_ARGV_MAX_ARGS && tail.size() <= 126; i++, at += 4) {
        u32 arg = rd32(at);
        if (!arg) {
            ended = true;
            break;
        }
        tail += ' ';
        tail += clib_read_string(arg, 127);
    }
    if (!ended || tail.size() > 126) {
        rt_log("%s: spawnl command line too long for %s", p.name,
               host_printable(path.data(), path.size(), HOST_TEXT_DOS).c_str());
        return clib_leave(f, 0xFFFFFFFFu);
    }
    std::vector<std::string> names;
    size_t slash = path.find_last_of("\\/:");
    std::string last = path.substr(slash == std::string::npos ? 0 : slash + 1);
    if (last.find('.') == std::string::npos) {
        names.push_back(path + ".COM");
        names.push_back(path + ".EXE");
    } else {
        names.push_back(path);
    }
    // Scratch: the tail (length byte, characters, 0Dh), the parameter block
    // and the path.
    u32 area = clib_scratch(512);
    u32 tail_at = area, block = area + 144, path_at = area + 160;
    wr8(tail_at, (u8)tail.size());
    clib_write_bytes(tail_at + 1, tail.data(), (u32)tail.size());
    wr8(tail_at + 1 + (u32)tail.size(), 0x0D);
    u16 data = st.data_selector ? st.data_selector : SEL_DATA;
    u32 result = 0xFFFFFFFFu;
    for (const std::string& name : names) {
        if (name.size() > 299) continue;
        clib_fill(block, 0, 14);
        wr32(block + 6, tail_at);
        wr16(block + 10, data);
        clib_write_bytes(path_at, name.c_str(), (u32)name.size() + 1);
        set_lo8(R.EAX, 0);
        R.EDX = path_at;
        R.EBX = block;
        rt_load_seg(0, data);
        if (!clib_dos(0x4B)) continue;
        clib_dos(0x4D);
        result = R.EAX & 0xFFFF;
        break;
    }
    clib_leave(f, result);
}
