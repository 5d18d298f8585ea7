// Fixture of the game hardware layer's tests: a running test program with
// the run-time library over the emulated DOS, DPMI host and BIOS, the
// game's handlers in its address table, and in guest memory what only the
// game's executable holds (mode strings, messages, the packed-file magic,
// the unpacker's count mask, the character table, the base palette).  A
// test packer writes the game's packed-file format.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "game/shared.h"
#include "game/addresses.h"
#include "game/00-clib/mxls_clib.h"
#include "mxls_funcs.h"
#include "pc/pit/pit.h"
#include "tests/pcx_writer.h"
#include "tests/runtime/clib/clib_fixture.h"

namespace hw {

using namespace mxls;

// The game's strings as this fixture places them.
constexpr char kMagic[] = "MxPk";
constexpr char kFileSizeMessage[] = "cannot size %s\n";
constexpr char kProbeOpenMessage[] = "probe cannot open %s\n";
constexpr char kLoadOpenMessage[] = "cannot open %s\n";
constexpr char kTooLargeMessage[] = "%s is too large\n";
constexpr char kWriteOpenMessage[] = "cannot create %s\n";
constexpr char kChecksumMessage[] = "checksum %08x expected, %08x found\n";
constexpr char kNoMouseMessage[] = "no mouse\n";
constexpr char kOverflowMessage[] = "tick stack full\n";
constexpr char kUnderflowMessage[] = "tick stack empty\n";

// Checksum of the packed-file format.
inline u32 packed_checksum(const std::vector<u8>& data) {
    u32 h = 0;
    for (u8 b : data) h = ((h << 1) | (h >> 31)) ^ b;
    return h;
}

// The fields of the token stream: count (kind 0 literal run, 1 match) and
// distance, each big-endian in as few bytes as hold the value.
inline void put_count(std::vector<u8>& out, u32 kind, u32 count) {
    u32 v = count - 1;
    u32 n = v < (1u << 5) ? 0 : v < (1u << 13) ? 1 : v < (1u << 21) ? 2 : 3;
    out.push_back((u8)((kind << 7) | (n << 5) | (v >> (8 * n))));
    for (u32 i = n; i-- > 0;) out.push_back((u8)(v >> (8 * i)));
}
inline void put_distance(std::vector<u8>& out, u32 distance) {
    u32 v = distance - 1;
    u32 m = v < (1u << 6) ? 0 : v < (1u << 14) ? 1 : v < (1u << 22) ? 2 : 3;
    out.push_back((u8)((m << 6) | (v >> (8 * m))));
    for (u32 i = m; i-- > 0;) out.push_back((u8)(v >> (8 * i)));
}

// The 12-byte header followed by the tokens.
inline std::vector<u8> packed_file(u32 checksum, u32 size, const std::vector<u8>& tokens,
                                   const std::string& magic = kMagic) {
    std::vector<u8> f(magic.begin(), magic.end());
    for (u32 v : {checksum, size})
        for (int i = 0; i < 4; i++) f.push_back((u8)(v >> (8 * i)));
    f.insert(f.end(), tokens.begin(), tokens.end());
    return f;
}

// Packs data greedily: the longest earlier match of 3 bytes or more within a
// 4 KB window, else literal bytes.
inline std::vector<u8> pack(const std::vector<u8>& data) {
    std::vector<u8> tokens, literals;
    auto flush = [&] {
        if (literals.empty()) return;
        put_count(tokens, 0, (u32)literals.size());
        tokens.insert(tokens.end(), literals.begin(), literals.end());
        literals.clear();
    };
    size_t pos = 0;
    while (pos < data.size()) {
        size_t best_len = 0, best_dist = 0;
        for (size_t d = 1; d <= pos && d <= 4096; d++) {
            size_t len = 0;
            while (pos + len < data.size() && len < 60000 && data[pos + len] == data[pos + len - d]) len++;
            if (len > best_len) {
                best_len = len;
                best_dist = d;
            }
        }
        if (best_len >= 3) {
            flush();
            put_count(tokens, 1, (u32)best_len);
            put_distance(tokens, (u32)best_dist);
            pos += best_len;
        } else {
            literals.push_back(data[pos++]);
        }
    }
    flush();
    return packed_file(packed_checksum(data), (u32)data.size(), tokens);
}

inline std::string as_string(const std::vector<u8>& v) { return std::string(v.begin(), v.end()); }

// Bytes that do not repeat in short runs, for files that must not pack well.
inline std::vector<u8> noise(size_t n, u32 seed = 1) {
    std::vector<u8> v(n);
    for (auto& b : v) {
        seed = seed * 1103515245u + 12345u;
        b = (u8)(seed >> 16);
    }
    return v;
}

// A 768-byte palette whose entry i is (i, 255 - i, i / 2).
inline std::vector<u8> ramp_palette() {
    std::vector<u8> p;
    for (int i = 0; i < 256; i++) {
        p.push_back((u8)i);
        p.push_back((u8)(255 - i));
        p.push_back((u8)(i / 2));
    }
    return p;
}

// The 28-byte int386 register block.
struct Int386Block {
    static constexpr u32 EAX = 0, EBX = 4, ECX = 8, EDX = 12, CARRY = 24;
};

// US keyboard characters of scancodes 00h-59h, as the game's table holds them.
inline std::array<u8, 0x5A> us_characters() {
    std::array<u8, 0x5A> t{};
    const char* rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    const u8 starts[] = {0x02, 0x10, 0x1E, 0x2B};
    for (int r = 0; r < 4; r++)
        for (int i = 0; rows[r][i]; i++) t[starts[r] + i] = (u8)rows[r][i];
    t[0x01] = 27;
    t[0x0E] = 8;
    t[0x1C] = 13;
    t[0x39] = ' ';
    return t;
}

}  // namespace hw

class HardwareTest : public ClibTest {
protected:
    void SetUp() override {
        ClibTest::SetUp();
        open();
        set_table({{0x406210, mxls_406210}, {0x406420, mxls_406420}});
        wr16(mxls::getds_selector, SEL_DATA);
        put_string(mxls::read_mode, "rb");
        put_string(mxls::write_mode, "wb");
        put_string(mxls::packed_magic, hw::kMagic);
        put_string(mxls::unpack_checksum_message, hw::kChecksumMessage);
        put_string(mxls::file_size_message, hw::kFileSizeMessage);
        put_string(mxls::probe_open_message, hw::kProbeOpenMessage);
        put_string(mxls::load_open_message, hw::kLoadOpenMessage);
        put_string(mxls::load_too_large_message, hw::kTooLargeMessage);
        put_string(mxls::write_open_message, hw::kWriteOpenMessage);
        put_string(mxls::no_mouse_message, hw::kNoMouseMessage);
        put_string(mxls::tick_stack_overflow_message, hw::kOverflowMessage);
        put_string(mxls::tick_stack_underflow_message, hw::kUnderflowMessage);
        wr32(mxls::unpack_count_mask, 0x7FFFFFFF);
        auto chars = hw::us_characters();
        put_bytes(mxls::scancode_to_ascii, std::vector<u8>(chars.begin(), chars.end()));
        for (u32 i = 0; i < 1024; i++) wr8(mxls::BasePalette + i, (u8)(i % 4 ? 0x30 + i / 4 % 16 : 0));
        pit_init();
    }

    // Sets the four argument registers and distinct values in the others,
    // and marks them all for kept().
    void set_registers(u32 eax, u32 edx = kMarkEDX, u32 ebx = kMarkEBX, u32 ecx = kMarkECX) {
        distinct_registers();
        R.EAX = eax;
        R.EDX = edx;
        R.EBX = ebx;
        R.ECX = ecx;
        mark_registers();
    }

    u32 ticks() const { return rd32(mxls::timer_ticks); }
    u32 depth() const { return rd32(mxls::tick_stack_depth); }

    // Runs a guest interrupt through the handler the program set on vector v.
    void interrupt(u8 v) {
        u32 h = rt_pm_vector(v);
        ASSERT_NE(h, 0u);
        rt_call_guest_interrupt(h);
    }

    // Files in C:\ by name.
    using ClibTest::file;
    void file(const std::string& name, const std::vector<u8>& bytes) { add_file(name, hw::as_string(bytes)); }
    u32 name(const std::string& n, u32 at = 0x50000) {
        put_string(at, n);
        return at;
    }

};
