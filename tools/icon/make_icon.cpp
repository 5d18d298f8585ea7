// Writes the program's icon as PNG files for the desktop:
//   moxel64_icon OUT_DIR SIZE...
// writes OUT_DIR/SIZE/moxel64.png for each size.  The PNG's image data is
// stored uncompressed (deflate's stored blocks), which every reader takes.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/icon.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Bitwise CRC-32, low bit first. The inversion on entry and exit cancels between calls, so passing
// an earlier result as `crc` continues it over more bytes.
uint32_t crc32(const uint8_t* p, size_t n, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < n; i++) {
        crc ^= p[i];
        // The subtraction turns the low bit into a mask of all ones or all zeros, so the
        // polynomial is applied only when a 1 is shifted out.
        for (int k = 0; k < 8; k++) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void put32be(Bytes& out, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back((uint8_t)(v >> s));
}

// The length counts `data` alone, while the CRC covers the type and the data; hence the joined
// `body`.
void chunk(Bytes& png, const char type[4], const Bytes& data) {
    put32be(png, (uint32_t)data.size());
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    png.insert(png.end(), body.begin(), body.end());
    put32be(png, crc32(body.data(), body.size()));
}

// A zlib stream of `raw` in stored blocks.
Bytes zlib_stored(const Bytes& raw) {
    Bytes z = {0x78, 0x01};
    size_t at = 0;
    // Runs at least once, so empty input still gets its final block.
    do {
        // A stored block's length has 16 bits. Size 256 gives 256 * 1025 = 262400 bytes: four full
        // blocks and one of 260.
        size_t n = raw.size() - at < 65535 ? raw.size() - at : 65535;
        z.push_back(at + n == raw.size() ? 1 : 0);
        z.push_back((uint8_t)n), z.push_back((uint8_t)(n >> 8));
        // The length's complement must follow it, low byte first too.
        z.push_back((uint8_t)~n), z.push_back((uint8_t)(~n >> 8));
        z.insert(z.end(), raw.begin() + (long)at, raw.begin() + (long)(at + n));
        at += n;
    } while (at < raw.size());
    // Adler-32 of the uncompressed bytes; `b` adds the `a` just updated, so the order matters.
    uint32_t a = 1, b = 0;
    for (uint8_t v : raw) a = (a + v) % 65521, b = (b + a) % 65521;
    put32be(z, b << 16 | a);
    return z;
}

// `pixels` must hold size * size * 4 bytes, top row first.
Bytes png_rgba(int size, const Bytes& pixels) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes header;
    put32be(header, (uint32_t)size);
    put32be(header, (uint32_t)size);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, no interlace
    chunk(png, "IHDR", header);
    Bytes raw;
    for (int y = 0; y < size; y++) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), pixels.begin() + (long)y * size * 4, pixels.begin() + (long)(y + 1) * size * 4);
    }
    chunk(png, "IDAT", zlib_stored(raw));
    chunk(png, "IEND", {});
    return png;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: moxel64_icon OUT_DIR SIZE...\n");
        return 2;
    }
    for (int i = 2; i < argc; i++) {
        int size = atoi(argv[i]);
        if (size < 16 || size > 1024) {
            fprintf(stderr, "moxel64_icon: %s is not an icon size from 16 to 1024\n", argv[i]);
            return 2;
        }
        std::string dir = std::string(argv[1]) + "/" + argv[i];
        // Results are ignored because the folders may exist already; a real failure shows at
        // fopen.
        mkdir(argv[1], 0755);
        mkdir(dir.c_str(), 0755);
        std::string path = dir + "/moxel64.png";
        Bytes png = png_rgba(size, app_icon_rgba(size));
        FILE* f = fopen(path.c_str(), "wb");
        // fclose is checked too, since buffered bytes may fail only when flushed.
        if (!f || fwrite(png.data(), 1, png.size(), f) != png.size() || fclose(f) != 0) {
            fprintf(stderr, "moxel64_icon: %s cannot be written\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
