// The video BIOS (int 10h): mode set, palette and DAC functions and the state
// queries of VGA detection code, over the VGA adapter.
#include "pc/bios/bios.h"
#include "pc/vga/vga.h"
#include "runtime/rt.h"

// Function 10h: palette registers and DAC.  The table is at ES:EDX.
static void palette_function() {
    u32 table = R.ES_base + R.EDX;
    u8 bl = lo8(R.EBX), bh = hi8(R.EBX);
    u16 cx = lo16(R.ECX);
    switch (lo8(R.EAX)) {
    case 0x00: vga_attr_set(bl & 0x1F, bh); break;
    case 0x01: vga_attr_set(0x11, bh); break;
    case 0x02:
        // The table has 17 bytes: 16 palette registers, then the border colour for register 11h.
        for (u8 i = 0; i < 16; i++) vga_attr_set(i, rd8(table + i));
        vga_attr_set(0x11, rd8(table + 16));
        break;
    case 0x10: vga_dac_set(bl, hi8(R.EDX), hi8(R.ECX), lo8(R.ECX)); break;
    case 0x12:
        // CX entries of three bytes, red first, go to the DAC from index BL up. The index wraps in
        // 8 bits: BL = 250 with i = 6 writes entry 0. CX = 0 writes nothing.
        for (u32 i = 0; i < cx; i++) {
            u32 t = table + 3 * i;
            vga_dac_set((u8)(bl + i), rd8(t), rd8(t + 1), rd8(t + 2));
        }
        break;
    case 0x15: {
        u8 r, g, b;
        vga_dac_get(bl, &r, &g, &b);
        set_hi8(R.EDX, r);
        set_hi8(R.ECX, g);
        set_lo8(R.ECX, b);
        break;
    }
    case 0x17:
        for (u32 i = 0; i < cx; i++) {
            u8 r, g, b;
            vga_dac_get((u8)(bl + i), &r, &g, &b);
            u32 t = table + 3 * i;
            wr8(t, r);
            wr8(t + 1, g);
            wr8(t + 2, b);
        }
        break;
    default: break;
    }
}

void bios_int10() {
    switch (hi8(R.EAX)) {
    case 0x00:
        rt_log("video mode %02x", lo8(R.EAX));
        vga_set_mode(lo8(R.EAX));
        break;
    // Accepted without effect; listing them here keeps them out of the trace below.
    case 0x01: case 0x02: case 0x05: case 0x06: case 0x07: case 0x09: case 0x0E: case 0x11:
        break;
    case 0x03:
        set_lo16(R.EDX, 0x0000);
        set_lo16(R.ECX, 0x0607);
        break;
    case 0x08: set_lo16(R.EAX, 0x0720); break;
    case 0x0F:
        set_lo8(R.EAX, (u8)vga_mode());
        // AH is the column count: 40 for mode 13h, 80 for the others.
        set_hi8(R.EAX, vga_mode() == 0x13 ? 0x28 : 0x50);
        set_hi8(R.EBX, 0);
        break;
    case 0x10: palette_function(); break;
    case 0x12:
        // BL = 10h asks for the EGA configuration: BH = 0 means colour, BL = 3 means 256 KB of
        // video memory.
        if (lo8(R.EBX) == 0x10) {
            set_lo16(R.EBX, 0x0003);
            set_lo16(R.ECX, 0x0000);
        } else {
            set_lo8(R.EAX, 0x12);
        }
        break;
    case 0x1A:
        set_lo8(R.EAX, 0x1A);
        // Display code 08h is a VGA with a colour analog monitor; BH = 0 means no second display.
        set_lo16(R.EBX, 0x0008);
        break;
    case 0x1B: set_lo8(R.EAX, 0x1B); break;
    // AL other than 4Fh tells the guest that there are no VESA functions.
    case 0x4F: set_lo16(R.EAX, 0x0100); break;
    default: rt_trace("int 10h AX=%04x", lo16(R.EAX)); break;
    }
}

[[maybe_unused]] static const bool services_registered = rt_int_register(0x10, bios_int10);
