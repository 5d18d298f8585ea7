// Fixture for the run-time library: a running test program with library
// state over the emulated DOS, DPMI host and BIOS, with a temporary user
// folder for its files and synthetic programs for spawnl.  A tap on the
// library's service calls records the registers of every request (and what
// went to standard output) before the service runs.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "game/00-clib/mxls_clib.h"
#include "pc/bios/bios.h"
#include "pc/kbd/kbd.h"
#include "runtime/clib/clib.h"
#include "tests/loader_fixture.h"

struct ServiceTap {
    struct Call {
        u8 vector;
        u32 eax, ebx, ecx, edx, esi, edi;
        u16 ds, es;
    };
    std::vector<Call> calls;
    std::string console;                 // what went to DOS handle 1
    std::vector<std::string> exec_paths;  // the programs int 21h 4Bh was asked to run

    void serve(u8 v) {
        calls.push_back({v, R.EAX, R.EBX, R.ECX, R.EDX, R.ESI, R.EDI, R.DS, R.ES});
        if (v == 0x21 && hi8(R.EAX) == 0x40 && lo16(R.EBX) == 1)
            for (u32 i = 0; i < R.ECX; i++) console.push_back((char)rd8(R.EDX + i));
        if (v == 0x21 && hi8(R.EAX) == 0x4B) exec_paths.push_back(clib_read_string(R.EDX, 299));
        rt_int(v);
    }
    // The requests of one vector and AH.
    std::vector<Call> of(u8 vector, u8 ah) const {
        std::vector<Call> v;
        for (const Call& c : calls)
            if (c.vector == vector && hi8(c.eax) == ah) v.push_back(c);
        return v;
    }
    static inline ServiceTap* current = nullptr;
    static void hook(u8 v) { current->serve(v); }
};

class ClibTest : public ProgramTest {
protected:
    static constexpr u32 kHeap = 0x1000000;
    static constexpr u32 kHeapSize = 0x100000;

    void SetUp() override {
        ProgramTest::SetUp();
        // The DPMI extended heap starts above everything the tests use.
        g_heap_top_hint = 0x1000000;
        dpmi_init();
        kbd_init();
        ServiceTap::current = &tap_;
        g_rt_hooks.clib_int = ServiceTap::hook;
        dos_set_psp(0x2000, "", "C:\\BIN\\MXLS.EXE");
    }
    void TearDown() override {
        g_rt_hooks.clib_int = nullptr;
        ServiceTap::current = nullptr;
        kbd_init();
        ProgramTest::TearDown();
    }

    // Library state of a program that has started (without running its
    // start-up): ES = the PSP, DS = the flat data selector, a heap arena.
    ClibState& open(const ClibProgram& p = clib_game) {
        ClibState& st = clib_open_process(p);
        clib_heap_reset(st.heap, kHeap, kHeapSize);
        return st;
    }

    // Calls a library function as a guest CALL; returns EAX.
    u32 call_lib(GuestFn fn) {
        call_guest(fn);
        return R.EAX;
    }
    // Variadic call: arguments pushed last to first, removed by the caller.
    u32 call_va(GuestFn fn, std::initializer_list<u32> args) {
        u32 esp = R.ESP;
        push_args(args);
        call_guest(fn);
        EXPECT_EQ(R.ESP, esp - 4 * (u32)args.size()) << "the callee must leave its arguments";
        R.ESP = esp;
        return R.EAX;
    }
    // A double on the stack as two dwords.
    static std::pair<u32, u32> dbl(double d) {
        u64 b;
        memcpy(&b, &d, 8);
        return {(u32)b, (u32)(b >> 32)};
    }
    // Files by DOS path; a name without drive lies in C:\.
    static std::string dos_path(const std::string& name) { return name.size() > 1 && name[1] == ':' ? name : "C:\\" + name; }
    void add_file(const std::string& name, const std::string& bytes) {
        write_file(dos_path(name), std::vector<u8>(bytes.begin(), bytes.end()));
    }
    std::string file(const std::string& name) {
        std::ifstream f(host_of(dos_path(name)), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    // A key pressed and released (set-1 make code).
    static void press(u32 code) {
        kbd_key_event(code, 1);
        kbd_key_event(code, 0);
    }

    ServiceTap tap_;
};
