// SHA-1 (FIPS 180-1), used to check that an executable is the exact build
// the translated functions were made from.
#include <cstdio>
#include <cstring>

#include "runtime/loader.h"

namespace {

// Computes the SHA-1 of a buffer in memory and writes it as lowercase hex. sha1_hex sets up five
// state words, passes the whole 64-byte blocks to block in order, then one or two padded tail
// blocks. Each call of block adds to the state the previous one left, so the order matters.
inline u32 rol(u32 x, int n) { return (x << n) | (x >> (32 - n)); }

void block(u32 h[5], const u8* p) {
    u32 w[80];
    for (int i = 0; i < 16; i++)
        w[i] = (u32)p[4 * i] << 24 | (u32)p[4 * i + 1] << 16 | (u32)p[4 * i + 2] << 8 | p[4 * i + 3];
    for (int i = 16; i < 80; i++) w[i] = rol(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
    u32 a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
    for (int i = 0; i < 80; i++) {
        u32 f, k;
        if (i < 20) {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        } else if (i < 40) {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        } else if (i < 60) {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        } else {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        u32 t = rol(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = rol(b, 30);
        b = a;
        a = t;
    }
    h[0] += a;
    h[1] += b;
    h[2] += c;
    h[3] += d;
    h[4] += e;
}

}  // namespace

void sha1_hex(const void* data, size_t length, char out[41]) {
    u32 h[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const u8* p = (const u8*)data;
    size_t full = length / 64;
    for (size_t i = 0; i < full; i++) block(h, p + 64 * i);

    // The tail: the remaining bytes, 80h, zeros and the bit length, in one
    // or two blocks.
    u8 tail[128] = {};
    size_t rest = length % 64;
    // With length 0 the data pointer may be null, which memcpy does not allow even for zero bytes.
    if (rest) memcpy(tail, p + 64 * full, rest);
    tail[rest] = 0x80;
    // The 80h byte and the 8-byte length need nine bytes: a rest of 55 just fills one block, 56
    // takes two.
    size_t tail_len = rest < 56 ? 64 : 128;
    u64 bits = (u64)length * 8;
    for (int i = 0; i < 8; i++) tail[tail_len - 1 - i] = (u8)(bits >> (8 * i));
    for (size_t off = 0; off < tail_len; off += 64) block(h, tail + off);

    // Each write ends in a null that the next one overwrites; the last lands in out[40].
    for (int i = 0; i < 5; i++) snprintf(out + 8 * i, 9, "%08x", h[i]);
}
