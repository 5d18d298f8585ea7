// Fixture of the main-program tests: a guest test with the flat data
// segment in ES (as the game runs), recording stand-ins for the routines of
// other areas, and stand-ins that behave as those routines are documented
// to (turn hand-over, random range, tick save stack, mouse, page flip,
// weapon-name marks, display set-up).
#pragma once

#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "game/addresses.h"
#include "guest_fixture.h"
#include "mxls_funcs.h"
#include "pc/vga/vga.h"

// One call of a stand-in, with the argument registers it saw.
struct StandInCall {
    u32 address;
    u32 eax, edx, ebx;
};

struct StandIns {
    static inline std::vector<StandInCall> calls;
    static inline std::map<u32, std::function<void()>> behaviour;
};

// The stand-in at address A: records the call, clobbers EAX, then runs the
// behaviour the test gave it (which may set a result in EAX).
template <u32 A>
void stand_in_at() {
    StandIns::calls.push_back({A, R.EAX, R.EDX, R.EBX});
    R.EAX = 0xDEADBEEF;
    auto it = StandIns::behaviour.find(A);
    if (it != StandIns::behaviour.end() && it->second) it->second();
    RET();
}

class WorldTest : public GuestTest {
protected:
    static constexpr u32 kTimerTicks = 0x6335E4;  // the game's tick count
    static constexpr u32 kStateBytes = 6990;

    void SetUp() override {
        GuestTest::SetUp();
        R.ES = R.DS;  // the game's start-up loads ES with the flat data selector
        R.ES_base = R.DS_base;
        rt_poll_budget = 1 << 30;
        StandIns::calls.clear();
        StandIns::behaviour.clear();
        tick_stack_.clear();
        vga_set_mode(0x13);
    }

    // Puts the stand-in of A into the address table (replacing any) with an
    // optional behaviour.
    template <u32 A>
    void stand_in(std::function<void()> behaviour = {}) {
        std::erase_if(table_, [](const FuncEntry& e) { return e.address == A; });
        add_function(A, stand_in_at<A>);
        StandIns::behaviour[A] = std::move(behaviour);
    }
    template <u32... A>
    void stand_ins() {
        (stand_in<A>(), ...);
    }

    // The addresses called so far, in order; and those of one address.
    static std::vector<u32> called() {
        std::vector<u32> v;
        for (const StandInCall& c : StandIns::calls) v.push_back(c.address);
        return v;
    }
    static std::vector<StandInCall> calls_of(u32 address) {
        std::vector<StandInCall> v;
        for (const StandInCall& c : StandIns::calls)
            if (c.address == address) v.push_back(c);
        return v;
    }

    // ---- documented behaviour of neighbouring routines ----

    // Random range [EAX, EDX]: answers low + pick, at most high.
    void random_range_picks(u32 pick) {
        stand_in<0x418021>([pick] {
            u32 low = StandIns::calls.back().eax, high = StandIns::calls.back().edx;
            R.EAX = std::min<i32>((i32)(low + pick), (i32)high);
        });
    }

    // Turn hand-over: from the team after the current one, the first unit in
    // play and not surrendered after its team's last-used place.
    void turn_hand_over() {
        stand_in<0x408AC6>([] {
            u32 team = rd32(mxls::current_team);
            for (u32 i = 1; i <= 4; i++) {
                u32 t = (team + i) & 3;
                u32 last = rd32(mxls::last_unit_slot + 4 * t);
                for (u32 j = 1; j <= 4; j++) {
                    u32 w = (last + j) & 3, unit = 4 * t + w;
                    u32 rec = mxls::UnitRecord + 172 * unit;
                    if (rd32(rec + 0x18) == 0 || rd32(rec + 0x7C) != 0) continue;
                    wr32(mxls::current_unit, unit);
                    wr32(mxls::current_team, t);
                    wr32(mxls::last_unit_slot + 4 * t, w);
                    return;
                }
            }
        });
    }

    // The tick save stack around slow work.
    void tick_save_stack() {
        stand_in<0x42D102>([this] {
            tick_stack_.push_back(rd32(kTimerTicks));
            R.EAX = tick_stack_.back();
        });
        stand_in<0x42D13E>([this] {
            wr32(kTimerTicks, tick_stack_.back());
            R.EAX = tick_stack_.back();
            tick_stack_.pop_back();
        });
    }

    // Mouse set-up and read; the read reports `x`, `y` and `buttons`.
    void mouse(u32 x, u32 y, u32 buttons) {
        stand_in<0x4069C7>([] {
            for (u32 a : {mxls::mouse_left_prev, mxls::mouse_right_prev, 0x6254DCu, 0x6254E0u}) wr32(a, 0);
            for (u32 a : {mxls::mouse_x, mxls::mouse_y, mxls::mouse_ref_x, mxls::mouse_ref_y}) wr32(a, 512);
        });
        stand_in<0x40686A>([x, y, buttons] {
            wr32(mxls::mouse_left_prev, rd32(0x6254E0));
            wr32(mxls::mouse_right_prev, rd32(0x6254DC));
            wr32(mxls::mouse_x, x);
            wr32(mxls::mouse_y, y);
            wr32(0x6254E0, buttons & 1);
            wr32(0x6254DC, buttons & 2);
            wr32(mxls::mouse_ref_x, 512);
            wr32(mxls::mouse_ref_y, 512);
        });
    }

    // Page flip: the page just drawn is shown, display_page moves on.
    void page_flip() {
        stand_in<0x4069A1>([] {
            u32 page = rd32(mxls::display_page);
            rt_out16(0x3D4, (u16)(page + 0x0C));
            wr32(mxls::display_page, (page + 0x4000) & 0xFFFF);
            R.EAX = rd32(mxls::display_page);
        });
    }

    // Display set-up: sets the mode for display_mode when display_ready is
    // 0, then copies the whole back buffer to the screen (every Mode X page).
    void display_set_up() {
        stand_in<0x4029B6>([] {
            bool mode_x = rd32(mxls::display_mode) != 0;
            if (rd32(mxls::display_ready) == 0) {
                if (mode_x) rt_out16(0x3C4, 0x0604);  // chain 4 off
                else vga_set_mode(0x13);
                wr32(mxls::display_ready, 1);
            }
            u32 ebx = R.EBX, ecx = R.ECX, edx = R.EDX, esi = R.ESI, edi = R.EDI;
            if (mode_x) {
                for (u32 page = 0; page < 0x10000; page += 0x4000) {
                    R.EAX = mxls::BackBuffer;
                    R.EDX = 0xA0000 + page;
                    call(0x4029B6, mxls_43744a);
                }
            } else {
                for (u32 i = 0; i < 64000; i++) wr8(0xA0000 + i, rd8(mxls::BackBuffer + i));
            }
            R.EBX = ebx, R.ECX = ecx, R.EDX = edx, R.ESI = esi, R.EDI = edi;
        });
    }

    // ---- stand-ins that draw a frame ----

    // What the drawing stand-ins put into the back buffer: the world view a
    // pattern over the playfield (bit 7 clear), each other routine one
    // pixel of its own colour; the particles and the sprites share a pixel,
    // and the menu panel covers a pixel of the message strip.
    struct Mark {
        u32 address;
        u32 x, y;
        u8 colour;
    };
    static constexpr Mark kMarks[] = {
        {0x41E692, 10, 10, 0x41},  {0x4080C2, 10, 10, 0x42},  {0x40118A, 20, 5, 0x43},   {0x401FC8, 30, 5, 0x44},
        {0x404A32, 40, 5, 0x45},   {0x404C24, 50, 5, 0x46},   {0x423793, 60, 5, 0x47},   {0x4026F3, 70, 5, 0x48},
        {0x4050FC, 80, 5, 0x49},   {0x403F55, 90, 5, 0x4A},   {0x4051C1, 100, 5, 0x4B},  {0x417F59, 100, 160, 0x4C},
        {0x40115C, 44, 161, 0x4D}, {0x403C99, 120, 5, 0x4E},
    };
    static constexpr u8 kWindBar = 0x50, kPowerBar = 0x51;
    static inline u8 world_shade = 0;  // added to the world view's pattern

    static u8 world_pixel(u32 x, u32 y) { return (u8)((x * 3 + y * 5 + world_shade) & 0x7F); }

    template <u32 A>
    void mark_stand_in() {
        stand_in<A>([] {
            for (const Mark& m : kMarks)
                if (m.address == A) wr8(mxls::BackBuffer + 320 * m.y + m.x, m.colour);
        });
    }

    // Every routine a frame calls that is not a blitter.
    void frame_stand_ins() {
        stand_in<0x407DE8>([] {
            for (u32 y = 0; y < 168; y++)
                for (u32 x = 0; x < 320; x++) wr8(mxls::BackBuffer + 320 * y + x, world_pixel(x, y));
        });
        stand_ins<0x40524C, 0x410593>();
        [this]<size_t... I>(std::index_sequence<I...>) {
            (mark_stand_in<kMarks[I].address>(), ...);
        }(std::make_index_sequence<std::size(kMarks)>{});
        // The bars: 6 rows of 6 pixels at row 176, x 100 (wind) and row 187, x 165 (power) of the screen at EDX.
        stand_in<0x4025A1>([] {
            u32 at = StandIns::calls.back().edx + 320 * 176 + 100;
            for (u32 r = 0; r < 6; r++)
                for (u32 x = 0; x < 6; x++) wr8(at + 320 * r + x, kWindBar);
        });
        stand_in<0x401DC5>([] {
            u32 at = StandIns::calls.back().edx + 60005;
            for (u32 r = 0; r < 6; r++)
                for (u32 x = 0; x < 6; x++) wr8(at + 320 * r + x, kPowerBar);
        });
        page_flip();
    }

    // The CRT controller's start address high: the Mode X page on show.
    static u32 shown_page() {
        rt_out8(0x3D4, 0x0C);
        return (u32)rt_in8(0x3D5) << 8;
    }

    // Pixel (x, y) of the Mode X page at `page`.
    static u8 mode_x_pixel(u32 page, u32 x, u32 y) { return vga_plane((int)(x & 3), page + 80 * y + x / 4); }

    std::vector<u32> tick_stack_;
};
