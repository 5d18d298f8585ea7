// Fixture of the blitter and compositor tests: a guest test with helpers to
// place and read pictures, count poll points, check the registers and the
// saved-register frame a routine leaves on the guest stack, and look at the
// VGA adapter through its ports.
#pragma once

#include <array>
#include <functional>
#include <vector>

#include "game/addresses.h"
#include "mxls_funcs.h"
#include "tests/guest_fixture.h"

// The eight general registers and the eight flag bytes.
struct RegisterSnapshot {
    std::array<u32, 8> gpr;  // EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI
    std::array<u8, 8> flags;  // CF, ZF, SF, OF, PF, AF, DF, IF

    static RegisterSnapshot take() {
        return {{R.EAX, R.ECX, R.EDX, R.EBX, R.ESP, R.EBP, R.ESI, R.EDI},
                {R.CF, R.ZF, R.SF, R.OF, R.PF, R.AF, R.DF, R.IF}};
    }
    bool operator==(const RegisterSnapshot&) const = default;
};

// The adapter as a program sees it: registers through the ports, memory
// through the window.  Until the emulated adapter is in, the flat stand-in
// ignores the ports and keeps one byte per window address, the last one
// written: for a Mode X copy that is plane 3's, so plane 3 is checked with
// either adapter and the other planes only where the adapter has planes.
struct VgaView {
    static void set(u16 index_port, u8 index, u8 value) {
        rt_out8(index_port, index);
        rt_out8((u16)(index_port + 1), value);
    }
    // Graphics mode, memory map A0000h-AFFFFh, write mode 0 without
    // set/reset, rotation or logical function, all bits and planes enabled.
    static void common(u8 memory_mode) {
        set(0x3C4, 4, memory_mode);
        set(0x3CE, 6, 0x05);
        set(0x3CE, 5, 0x40);
        set(0x3CE, 1, 0x00);
        set(0x3CE, 3, 0x00);
        set(0x3CE, 8, 0xFF);
        set(0x3C4, 2, 0x0F);
    }
    static void mode_x() { common(0x06); }
    static void mode_13h() { common(0x0E); }

    static u8 map_mask() {
        rt_out8(0x3C4, 2);
        return rt_in8(0x3C5);
    }
    static bool has_planes() {
        set(0x3C4, 2, 0x05);
        bool planes = rt_in8(0x3C5) == 0x05;
        set(0x3C4, 2, 0x0F);
        return planes;
    }
    static std::vector<int> visible_planes() {
        return has_planes() ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{3};
    }
    // Byte `offset` of plane p (Mode X: read map select p).
    static u8 plane_byte(int p, u32 offset) {
        set(0x3CE, 4, (u8)p);
        return vga_read8(VGA_WINDOW_START + offset);
    }
    // Every plane's byte at every offset of the 64 KB window (Mode X).
    static void fill(u8 v) {
        set(0x3C4, 2, 0x0F);
        for (u32 o = 0; o < 0x10000; o++) vga_write8(VGA_WINDOW_START + o, v);
    }
};

class BlitTest : public GuestTest {
protected:
    static constexpr u32 kEntryEsp = kStackTop - 4;  // ESP in the routine, after the call's push
    static constexpr int kBudget = 1000000;

    void SetUp() override {
        GuestTest::SetUp();
        rt_poll_budget = kBudget;
    }

    // Distinct register and flag values, so that a clobbered one shows.
    static void set_registers(u32 eax, u32 edx, u32 ebx, u32 ecx) {
        R.EAX = eax;
        R.EDX = edx;
        R.EBX = ebx;
        R.ECX = ecx;
        R.EBP = 0x0B0B0B0B;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.CF = 1;
        R.ZF = 0;
        R.SF = 1;
        R.OF = 0;
        R.PF = 1;
        R.AF = 0;
        R.DF = 0;
    }

    // Calls fn and expects every register and flag as before the call.
    void call_keeping_registers(GuestFn fn) {
        RegisterSnapshot before = RegisterSnapshot::take();
        call_guest(fn);
        EXPECT_EQ(RegisterSnapshot::take(), before);
    }

    // The same, and expects the PUSHAD frame of the entry registers below
    // the entry ESP, where the routine leaves it.
    void call_with_pushad_frame(GuestFn fn) {
        RegisterSnapshot entry = RegisterSnapshot::take();
        call_keeping_registers(fn);
        expect_pushad_block(kEntryEsp, entry, kEntryEsp);
    }

    // Poll points passed since SetUp (the budget never runs down to 1).
    static int polls() { return kBudget - rt_poll_budget; }

    // The PUSHAD block at `top` (EAX at top - 4 ... EDI at top - 32) holds
    // the registers of `at` with `esp` in the ESP slot.
    void expect_pushad_block(u32 top, const RegisterSnapshot& at, u32 esp) {
        const std::array<u32, 8> want = {at.gpr[0], at.gpr[1], at.gpr[2], at.gpr[3],
                                         esp,       at.gpr[5], at.gpr[6], at.gpr[7]};
        for (u32 i = 0; i < 8; i++) EXPECT_EQ(rd32(top - 4 - 4 * i), want[i]) << "pushad slot " << i;
    }

    void fill(u32 addr, u32 n, u8 v) {
        for (u32 i = 0; i < n; i++) wr8(addr + i, v);
    }
    void fill(u32 addr, u32 n, const std::function<u8(u32)>& byte_at) {
        for (u32 i = 0; i < n; i++) wr8(addr + i, byte_at(i));
    }
};
