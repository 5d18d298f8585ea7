// Program start-up, exit and the environment.
#include <algorithm>

#include "runtime/clib/clib.h"

namespace {

// Guest return address of the start-up's call of main (inside the start-up
// routine; nothing reads it).
constexpr u32 kMainReturnOffset = 0x45;

// Reserves the heap arena: one block of the DPMI extended heap (the program's
// arena size, or the largest free block when that is smaller), taken once so
// that malloc never needs the DPMI host again.  A child program's DPMI set-up
// therefore never affects it.
void reserve_heap(ClibState& st) {
    u32 esp = R.ESP;
    u32 info = clib_scratch(48);
    R.EDI = info;
    set_lo16(R.EAX, 0x0500);
    R.CF = 0;
    clib_int(0x31);
    u32 largest = R.CF ? 0 : rd32(info);
    u32 size = std::min(largest, st.program->heap_size) & ~0xFFFu;
    bool ok = false;
    if (size) {
        R.EBX = size >> 16;
        R.ECX = size & 0xFFFF;
        set_lo16(R.EAX, 0x0501);
        R.CF = 0;
        clib_int(0x31);
        if (!R.CF) {
            clib_heap_reset(st.heap, ((R.EBX & 0xFFFF) << 16) | (R.ECX & 0xFFFF), size);
            ok = true;
        }
    }
    if (!ok) rt_log("%s: no memory for the heap", st.program->name);
    R.ESP = esp;
}

// The environment block: its address and the end of its segment.
void environment(const ClibState& st, u32* start, u64* end) {
    u16 sel = rd16(st.psp + 0x2C);
    *start = rt_sel_base(sel);
    *end = std::min<u64>((u64)*start + std::min<u32>(rt_sel_limit(sel), 0xFFFF) + 1, clib_block_end(*start));
}

// argv[0]: the program's path at the end of the environment (after the empty
// string and the word count); the program's name when it cannot be found.
std::string program_path(const ClibState& st) {
    u32 pos;
    u64 end;
    environment(st, &pos, &end);
    while (pos < end && rd8(pos) != 0) {
        while (pos < end && rd8(pos) != 0) pos++;
        pos++;
    }
    pos += 3;  // the empty string's NUL and the word count
    if (pos >= end) return st.program->name;
    std::string path = clib_read_string(pos, (size_t)std::min<u64>(end - pos, 299));
    return path.empty() ? std::string(st.program->name) : path;
}

// Builds argc and argv from the program path and the command tail in the PSP
// (split at blanks and tabs, no quoting), on the guest stack below ESP.
void build_arguments(const ClibState& st) {
    std::vector<std::string> args{program_path(st)};
    u32 n = std::min<u32>(rd8(st.psp + 0x80), 127);  // the tail area holds 127 bytes
    std::string tail;
    for (u32 i = 0; i < n; i++) {
        u8 c = rd8(st.psp + 0x81 + i);
        if (c == 0x0D || c == 0) break;
        tail.push_back((char)c);
    }
    std::string word;
    for (size_t i = 0; i <= tail.size(); i++) {
        char c = i < tail.size() ? tail[i] : ' ';
        if (c != ' ' && c != '\t') {
            word.push_back(c);
            continue;
        }
        if (!word.empty() && args.size() < CLIB_ARGV_MAX_ARGS) args.push_back(word);
        word.clear();
    }
    u32 bytes = 0;
    for (const std::string& a : args) bytes += (u32)a.size() + 1;
    u32 strings = clib_scratch(bytes);
    u32 argv = clib_scratch(4 * ((u32)args.size() + 1));
    u32 at = strings;
    for (size_t i = 0; i < args.size(); i++) {
        clib_write_bytes(at, args[i].c_str(), (u32)args[i].size() + 1);
        wr32(argv + 4 * (u32)i, at);
        at += (u32)args[i].size() + 1;
    }
    wr32(argv + 4 * (u32)args.size(), 0);
    R.EAX = (u32)args.size();
    R.EDX = argv;
}

}  // namespace

// The program entry.  Sets up the library state, stores the data selector for
// __GETDS, clears the zero-initialised data, loads DS = ES = the flat data
// selector, reserves the heap, builds argc/argv and calls main with
// EAX = argc, EDX = argv; main's result goes to exit (main's failure result
// marks the end as an error exit).
void clib_startup(const ClibProgram& p) {
    ClibState& st = clib_open_process(p);
    u16 data = st.data_selector;
    if (p.getds_word) wr16(p.getds_word, data);
    if (p.bss_size) clib_fill(p.bss_start, 0, p.bss_size);
    rt_load_seg(3, data);
    rt_load_seg(0, data);
    R.DF = 0;
    reserve_heap(st);
    build_arguments(st);
    // main is reached through the address table: it is a translated function
    // of the program like any other.
    call_ind(p.entry + kMainReturnOffset, p.main);
    if (p.main_failure && R.EAX == p.main_failure && g_proc) g_proc->error_exit = 1;
    clib_exit_process((int)R.EAX);
}

void clib_exit_process(int code) {
    if (ClibState* st = clib_find_state()) {
        clib_close_streams(*st);
        clib_close_process();
    }
    set_lo8(R.EAX, (u8)code);
    clib_dos(0x4C);
    // DOS always ends the program; should it not, end it here all the same.
    rt_exit_process(code & 0xFF);
}

// exit: EAX = exit code; closes the streams this program opened and ends it
// through DOS function 4Ch.  Does not return.  Called by the program itself,
// while its main routine runs, it is one of the program's error exits (a
// missing file, no mouse...): the end of main goes to clib_exit_process.
void clib_exit(const ClibProgram&) {
    if (g_proc) g_proc->error_exit = 1;
    clib_exit_process((int)R.EAX);
}

// getenv: EAX = variable name -> EAX = address of its value in the
// environment block, 0 when it is not set.  Names compare without regard to
// case (DOS keeps them in upper case).
void clib_getenv(const ClibProgram& p) {
    ClibFrame f = clib_enter();
    const ClibState& st = clib_state(p);
    std::string name = clib_read_string(R.EAX, 256);
    u32 found = 0;
    u32 pos;
    u64 end;
    environment(st, &pos, &end);
    auto same = [](const std::string& a, const std::string& b) {
        for (size_t i = 0; i < a.size(); i++) {
            char x = a[i], y = b[i];
            if (x >= 'a' && x <= 'z') x = (char)(x - 32);
            if (y >= 'a' && y <= 'z') y = (char)(y - 32);
            if (x != y) return false;
        }
        return true;
    };
    while (!name.empty() && pos < end) {
        std::string entry = clib_read_string(pos, (size_t)(end - pos));
        if (entry.empty()) break;
        if (entry.size() > name.size() && entry[name.size()] == '=' && same(name, entry)) {
            found = pos + (u32)name.size() + 1;
            break;
        }
        pos += (u32)entry.size() + 1;
    }
    clib_leave(f, found);
}
