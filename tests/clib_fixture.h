// Fixture for the run-time library: a running test program with library
// state, and a small fake of the DOS, DPMI and BIOS services the library
// issues (files in memory, a console, a clock, program execution), reached
// through the library's service hook.  Every request is recorded so tests can
// check the registers the library hands to a service.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "runtime/clib/clib.h"
#include "tests/guest_fixture.h"

struct FakeServices {
    struct Open {
        std::string name;
        u32 pos = 0;
        bool write = false;
    };
    struct Call {
        u8 vector;
        u32 eax, ebx, ecx, edx, esi, edi;
        u16 ds, es;
        u32 es_base;
    };
    std::map<std::string, std::vector<u8>> files;
    std::map<u16, Open> handles;
    std::vector<Call> calls;
    std::string console;  // what went to handle 1
    std::deque<u8> keys;
    u8 hour = 0, minute = 0, second = 0, hundredths = 0;
    u16 year = 1980;
    u8 month = 1, day = 1;
    // Program execution: the paths that run, the child's code, what ran.
    std::map<std::string, int> programs;
    std::vector<std::pair<std::string, std::string>> execs;  // path, tail
    int last_exit = 0;
    void (*child)() = nullptr;  // runs inside 4Bh when set
    // DPMI: the extended heap the start-up reserves from.
    u32 xms_base = 0x1000000, xms_free = 0x2000000;
    u32 read_limit = 0x7FFFFFFF;  // largest read DOS serves at once
    u64 delay_us = 0;

    std::string dos_string(u32 a) const { return clib_read_string(a, 299); }

    void dos() {
        u8 ah = hi8(R.EAX);
        switch (ah) {
        case 0x08: {
            u8 k = keys.empty() ? 0 : keys.front();
            if (!keys.empty()) keys.pop_front();
            set_lo8(R.EAX, k);
            return;
        }
        case 0x0B: set_lo8(R.EAX, keys.empty() ? 0 : 0xFF); return;
        case 0x1A: return;
        case 0x25: dpmi_set_pm_vector(lo8(R.EAX), R.EDX); return;
        case 0x2A:
            set_lo16(R.ECX, year);
            set_hi8(R.EDX, month);
            set_lo8(R.EDX, day);
            return;
        case 0x2C:
            set_hi8(R.ECX, hour);
            set_lo8(R.ECX, minute);
            set_hi8(R.EDX, second);
            set_lo8(R.EDX, hundredths);
            return;
        case 0x35:
            rt_load_seg(0, SEL_CODE);
            R.EBX = dpmi_pm_vector_get(lo8(R.EAX));
            return;
        case 0x3C: case 0x3D: {
            std::string name = dos_string(R.EDX);
            if (ah == 0x3C) files[name].clear();
            if (!files.count(name)) return fail(2);
            u16 h = 5;
            while (handles.count(h)) h++;
            handles[h] = Open{name, 0, ah == 0x3C || (R.EAX & 3) != 0};
            set_lo16(R.EAX, h);
            return;
        }
        case 0x3E:
            if (!handles.erase((u16)R.EBX) && (u16)R.EBX > 4) return fail(6);
            return;
        case 0x3F: {
            auto it = handles.find((u16)R.EBX);
            if (it == handles.end()) return fail(6);
            std::vector<u8>& f = files[it->second.name];
            u32 n = 0;
            while (n < R.ECX && n < read_limit && it->second.pos < f.size()) wr8(R.EDX + n++, f[it->second.pos++]);
            R.EAX = n;
            return;
        }
        case 0x40: {
            u16 h = (u16)R.EBX;
            if (h == 1) {
                for (u32 i = 0; i < R.ECX; i++) console.push_back((char)rd8(R.EDX + i));
                R.EAX = R.ECX;
                return;
            }
            auto it = handles.find(h);
            if (it == handles.end()) return fail(6);
            std::vector<u8>& f = files[it->second.name];
            for (u32 i = 0; i < R.ECX; i++) {
                if (it->second.pos >= f.size()) f.resize(it->second.pos + 1);
                f[it->second.pos++] = rd8(R.EDX + i);
            }
            R.EAX = R.ECX;
            return;
        }
        case 0x42: {
            auto it = handles.find((u16)R.EBX);
            if (it == handles.end()) return fail(6);
            i64 off = (i32)(((R.ECX & 0xFFFF) << 16) | (R.EDX & 0xFFFF));
            u8 al = lo8(R.EAX);
            i64 base = al == 0 ? 0 : al == 1 ? it->second.pos : (i64)files[it->second.name].size();
            if (base + off < 0) return fail(0x19);
            it->second.pos = (u32)(base + off);
            set_lo16(R.EAX, (u16)it->second.pos);
            set_lo16(R.EDX, (u16)(it->second.pos >> 16));
            return;
        }
        case 0x4B: {
            std::string path = dos_string(R.EDX);
            u32 tail = rt_sel_base(rd16(R.ES_base + R.EBX + 10)) + rd32(R.ES_base + R.EBX + 6);
            std::string t;
            for (u32 i = 0; i < rd8(tail); i++) t.push_back((char)rd8(tail + 1 + i));
            execs.push_back({path, t});
            auto it = programs.find(path);
            if (it == programs.end()) return fail(2);
            if (child) child();
            last_exit = it->second;
            return;
        }
        case 0x4C: rt_exit_process(lo8(R.EAX));
        case 0x4D: set_lo16(R.EAX, (u16)(last_exit & 0xFF)); return;
        case 0x4E: case 0x4F:
            if (files.empty()) return fail(0x12);
            return;
        default: fail(1);
        }
    }
    void fail(u16 code) {
        set_lo16(R.EAX, code);
        R.CF = 1;
    }
    void dpmi() {
        switch (lo16(R.EAX)) {
        case 0x0500:
            for (u32 i = 0; i < 48; i += 4) wr32(R.ES_base + R.EDI + i, 0xFFFFFFFFu);
            wr32(R.ES_base + R.EDI, xms_free);
            return;
        case 0x0501: {
            u32 size = ((R.EBX & 0xFFFF) << 16) | (R.ECX & 0xFFFF);
            if (size > xms_free) return fail(0x8013);
            set_lo16(R.EBX, (u16)(xms_base >> 16));
            set_lo16(R.ECX, (u16)xms_base);
            xms_base += size;
            xms_free -= size;
            return;
        }
        default: fail(0x8001);
        }
    }
    void serve(u8 v) {
        calls.push_back({v, R.EAX, R.EBX, R.ECX, R.EDX, R.ESI, R.EDI, R.DS, R.ES, R.ES_base});
        if (v == 0x21) return dos();
        if (v == 0x31) return dpmi();
        if (v == 0x15 && hi8(R.EAX) == 0x86) {
            delay_us += ((R.ECX & 0xFFFF) << 16) | (R.EDX & 0xFFFF);
            return;
        }
        rt_int(v);
    }
    // The calls of one vector and AH (AX for int 31h).
    std::vector<Call> of(u8 vector, u8 ah) const {
        std::vector<Call> v;
        for (const Call& c : calls)
            if (c.vector == vector && hi8(c.eax) == ah) v.push_back(c);
        return v;
    }

    static inline FakeServices* current = nullptr;
    static void hook(u8 v) { current->serve(v); }
};

class ClibTest : public GuestTest {
protected:
    static constexpr u32 kHeap = 0x1000000;
    static constexpr u32 kHeapSize = 0x100000;

    void SetUp() override {
        GuestTest::SetUp();
        FakeServices::current = &fake_;
        g_clib_int_hook = FakeServices::hook;
        make_psp("", "C:\\BIN\\MXLS.EXE");
    }
    void TearDown() override {
        g_clib_int_hook = nullptr;
        FakeServices::current = nullptr;
        GuestTest::TearDown();
    }

    // Library state of a program that has started (without running its
    // start-up): ES = the PSP, DS = the flat data selector, a heap arena.
    ClibState& open(const ClibProgram& p = clib_game) {
        ClibState& st = clib_open_process(p);
        clib_heap_reset(st.heap, kHeap, kHeapSize);
        return st;
    }

    // The PSP and environment as the loader builds them.
    void make_psp(const std::string& tail, const std::string& path) {
        const char* vars[] = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\", "DOS4G=QUIET", "BLASTER=A220 I7 D1 T4",
                              "MOXELCFG=C:\\MOXEL.CFG", "MOXELCD=D:"};
        u32 a = 0x1000;
        for (const char* v : vars) {
            put_string(a, v);
            a += (u32)strlen(v) + 1;
        }
        wr8(a, 0);
        wr16(a + 1, 1);
        put_string(a + 3, path);
        for (u32 i = 0; i < 256; i++) wr8(0x2000 + i, 0);
        wr16(0x2000, 0x20CD);
        wr16(0x202C, SEL_ENV);
        wr8(0x2080, (u8)tail.size());
        for (size_t i = 0; i < tail.size(); i++) wr8(0x2081 + (u32)i, (u8)tail[i]);
        wr8(0x2081 + (u32)tail.size(), 0x0D);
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
    void add_file(const std::string& name, const std::string& bytes) {
        fake_.files[name] = std::vector<u8>(bytes.begin(), bytes.end());
    }
    std::string file(const std::string& name) {
        const std::vector<u8>& f = fake_.files[name];
        return std::string(f.begin(), f.end());
    }

    FakeServices fake_;
};
