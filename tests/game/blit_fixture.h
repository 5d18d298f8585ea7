// Fixture of the blitter and compositor tests: a guest test with helpers to
// place and read pictures, count poll points, check the registers and the
// saved-register frame a routine leaves on the guest stack, and look at the
// VGA adapter through its ports.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <vector>

#include "game/addresses.h"
#include "mxls_funcs.h"
#include "pc/vga/vga.h"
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

// The VGA adapter as the game sets it up: mode 13h, and Mode X on top of
// it (the memory mode at 06h: chain-4 and odd/even addressing off), with
// its planes looked at directly.
struct VgaView {
    static void mode_13h() { vga_set_mode(0x13); }
    static void mode_x() {
        vga_set_mode(0x13);
        rt_out16(0x3C4, 0x0604);
    }
    // Every plane's byte at every offset.
    static void fill(u8 v) { std::memset(g_vram, v, sizeof g_vram); }
    static u8 plane_byte(int p, u32 offset) { return vga_plane(p, offset); }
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

    void fill(u32 addr, u32 n, u8 v) { guest_fill(addr, v, n); }
    void fill(u32 addr, u32 n, const std::function<u8(u32)>& byte_at) {
        for (u32 i = 0; i < n; i++) wr8(addr + i, byte_at(i));
    }
};
