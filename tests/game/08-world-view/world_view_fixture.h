// Fixture of the world view tests: a guest with the game's pictures filled
// with distinct test patterns, the sine table the game's data holds, and a
// model of what each playfield pixel shows, worked out from the pictures
// strip by strip.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/addresses.h"
#include "guest_fixture.h"
#include "mxls_funcs.h"

class WorldViewTest : public GuestTest {
protected:
    static constexpr u32 kWaterBlock = 19008, kWaterFrame = 2376, kWaterLower = 1056;

    void SetUp() override {
        GuestTest::SetUp();
        rt_poll_budget = 1 << 30;
        for (u32 i = 0; i < 256; i++) {
            double v = std::sin(i * 2 * 3.14159265358979323846 / 256) * 65536;
            wr32(mxls::SineTable256 + 4 * i, (u32)(i32)std::lround(v));
        }
    }

    // Every picture of the world view with a pattern of its own: the
    // landscape has see-through sky and caves over opaque ground, the layers
    // and the water mix opaque and see-through pixels, so that every one of
    // the three pictures of a strip shows somewhere.
    void fill_pictures() {
        for (u32 y = 0; y < 400; y++)
            for (u32 x = 0; x < 960; x++) {
                bool sky = y < 120 + (x * 7 % 90) || (x / 11 + y / 7) % 9 == 0;
                wr8(mxls::LandscapeMap + 960 * y + x, sky ? (u8)(0x80 | ((x + y) % 5)) : (u8)((x * 3 + y) & 0x7F));
            }
        for (u32 layer = 0; layer < 2; layer++) {
            u32 base = layer ? mxls::BackgroundLayerNear : mxls::BackgroundLayerFar;
            for (u32 y = 0; y < 256; y++)
                for (u32 x = 0; x < 324; x++) {
                    u32 c = x % 320;
                    bool clear = layer == 0 && (c / 13 + y / 3) % 4 == 0;
                    wr8(base + 324 * y + x, clear ? (u8)(0x80 | (y & 0x3F)) : (u8)((c + 7 * y + 40 * layer) & 0x7F));
                }
        }
        for (u32 f = 0; f < 40; f++)
            for (u32 row = 0; row < 18; row++)
                for (u32 x = 0; x < 132; x++) {
                    u32 c = x % 128;
                    bool clear = (c / 5 + row + f) % 3 == 0;
                    wr8(mxls::WaterFrames + kWaterFrame * f + 132 * row + x,
                        clear ? (u8)(0x80 | f) : (u8)((f * 3 + row * 11 + c) & 0x7F));
                }
    }

    // The code addresses of the team bar positions, as the game's table of
    // them holds them.
    void place_bar_positions() {
        const u32 cases[6] = {0x402067, 0x4020C8, 0x4020EC, 0x40211A, 0x402151, 0x402178};
        for (u32 i = 0; i < 6; i++) wr32(0x401FB0 + 4 * i, cases[i]);
    }

    // One picture of a strip: start row address, pitch, offset and wrap.
    struct Pic {
        u32 row, pitch, offset, wrap;
        u8 at(i32 r, i32 c, u32 scale) const {
            u32 rr = (u32)(((i64)r * scale) >> 16);
            u32 col = (offset + (u32)(((i64)c * scale) >> 16)) % wrap;
            return rd8(row + rr * pitch + col);
        }
    };
    struct Strip {
        i32 first, rows;
        Pic pic[3];
    };

    static Pic land(i32 y, u32 x) { return {mxls::LandscapeMap + 960u * (u32)y, 960, x, 960}; }
    static Pic middle_layer(i32 y, u32 x, u32 pitch = 324) {
        return {mxls::BackgroundLayerFar + 324u * (u32)y, pitch, x, 320};
    }
    static Pic back_layer(i32 y, u32 x) { return {mxls::BackgroundLayerNear + 324u * (u32)y, 324, x, 320}; }
    static u32 block(int b) { return b < 3 ? (u32)b : b < 5 ? 3u : 4u; }
    static Pic water(int b, u32 w, u32 x, bool lower, int offset_band) {
        u32 frame = (w + 2 * (u32)b) & 7;
        u32 off = (u32)(((i32)x * (184 + 24 * offset_band)) / 256) & 127;
        return {mxls::WaterFrames + block(b) * kWaterBlock + frame * kWaterFrame + (lower ? kWaterLower : 0), 132, off,
                128};
    }

    // The strips of a view at scale 1.0 (scale 10000h) or scaled.
    std::vector<Strip> strips(u32 x, i32 y, u32 s, u32 ticks) {
        std::vector<Strip> out;
        const i32 bs0 = 0, bs1 = 0;
        const bool unit = s == 0x10000;
        const u32 w = unit ? (u32)((i32)ticks / 3) & 7 : (ticks >> 2) & 7;
        i32 upper = unit ? 352 - y : (i32)(((i64)(352 - y) << 16) / (i64)s);
        if (upper > 168) upper = 168;
        const i32 t = y / 9, a = 200 - t;
        const bool cut = !unit && t + (i32)(((i64)upper * s) >> 16) > 199;
        const i32 n = unit ? 8 : (i32)(0x80000 / s);
        if (cut) {
            i32 r1 = (i32)(((i64)a << 16) / s);
            out.push_back({0, r1, {land(y, x), middle_layer(y / 4 + bs0, x >> 1), back_layer(y / 12 + bs1, x / 3)}});
            out.push_back({r1, upper - r1, {land(y + a, x), middle_layer(y / 4 + bs0 + a, x >> 1, 0), back_layer(y / 12 + bs1, x / 3)}});
        } else {
            out.push_back({0, upper, {land(y, x), middle_layer(y / 4 + bs0, x >> 1), back_layer(y / 12 + bs1, x / 3)}});
        }
        i32 remaining = 168 - upper, p = upper;
        for (int b = 0; b <= 4 || remaining > 0; b++) {
            i32 rows = remaining >= n ? n : remaining;
            Pic l = land(352 + 8 * b, x);
            Strip st{p, rows, {}};
            if (b == 0) {
                Pic behind = unit ? middle_layer(y / 4 + bs0 + upper, x >> 1)
                                  : cut ? middle_layer(y / 4 + bs0 + a, x >> 1, 0)
                                        : middle_layer(y / 4 + bs0 + 352 - y, x >> 1);
                st.pic[0] = l, st.pic[1] = water(0, w, x, false, 0), st.pic[2] = behind;
            } else if (b <= 2) {
                st.pic[0] = l, st.pic[1] = water(b, w, x, false, b), st.pic[2] = water(b - 1, w, x, true, b - 1);
            } else if (b == 3) {
                st.pic[0] = water(3, w, x, false, 3), st.pic[1] = l, st.pic[2] = water(2, w, x, true, 2);
            } else if (b == 4) {
                st.pic[0] = water(4, w, x, false, unit ? 4 : 3), st.pic[1] = water(3, w, x, true, 3), st.pic[2] = l;
            } else {
                int prev = unit ? b - 1 : (b == 5 ? 3 : b - 1);
                st.pic[0] = water(b, w, x, false, b), st.pic[1] = water(b - 1, w, x, true, prev), st.pic[2] = l;
            }
            if (rows > 0) out.push_back(st);
            p += rows;
            remaining -= n;
        }
        return out;
    }

    // The playfield the model predicts; landscape rows from 400 on read as
    // empty (128).
    std::vector<u8> predict(u32 x, i32 y, u32 s, u32 ticks) {
        std::vector<u8> screen(320 * 168, 0xEE);
        const u32 step = s == 0x10000 ? 0x10000 : s;
        for (const Strip& st : strips(x, y, s, ticks))
            for (i32 r = 0; r < st.rows; r++)
                for (i32 c = 0; c < 320; c++) {
                    u8 px[3];
                    for (int k = 0; k < 3; k++) {
                        const Pic& p = st.pic[k];
                        u32 world_row = (p.row - mxls::LandscapeMap) / 960 + (u32)(((i64)r * step) >> 16);
                        bool past_map = p.pitch == 960 && world_row >= 400;
                        px[k] = past_map ? 0x80 : p.at(r, c, p.pitch ? step : 0);
                        // A picture held on one row (pitch 0) has a wrap width of
                        // -4 in the compositor: every column step moves its offset
                        // 4 further on.
                        if (p.pitch == 0) px[k] = rd8(p.row + p.offset + (u32)(((i64)c * step) >> 16) + 4 * (u32)c);
                    }
                    screen[320 * (size_t)(st.first + r) + c] = px[0] < 0x80 ? px[0] : px[1] < 0x80 ? px[1] : px[2];
                }
        return screen;
    }

    // Draws a view through the dispatcher into a back buffer full of a value
    // no picture holds, so that a row left unwritten shows; checks the
    // registers the dispatcher keeps (all but EAX) and returns the whole back buffer.
    std::vector<u8> draw(u32 x, i32 y, u32 scale, u32 ticks) {
        guest_fill(mxls::BackBuffer, 0xEE, 320 * 200);
        wr32(mxls::view_left, x);
        wr32(mxls::view_top, (u32)y);
        wr32(mxls::view_scale, scale);
        wr32(mxls::timer_ticks, ticks);
        call_keeping_all_but_eax(mxls_407de8);
        return get_bytes(mxls::BackBuffer, 320 * 200);
    }

    // The first differing playfield pixel, as "row r column c", or "".
    static std::string first_difference(const std::vector<u8>& got, const std::vector<u8>& want) {
        for (size_t i = 0; i < want.size(); i++)
            if (got[i] != want[i])
                return "row " + std::to_string(i / 320) + " column " + std::to_string(i % 320) + ": got " +
                       std::to_string(got[i]) + ", want " + std::to_string(want[i]);
        return "";
    }
};
