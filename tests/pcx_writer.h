// Writes 256-colour PCX files for the tests and fuzz targets: the 128-byte
// header (manufacturer 10, version 5, run-length encoding, 8 bits, one
// plane), the rows encoded as ZSoft encoders do (runs of up to 63; a byte of
// C0h or more always as a run), then the marker 12 and the 768-byte palette.
//
//   pcx_file(320, 199, pixels, palette)             a 320 x 200 picture
//   pcx_file(320, 399, pixels, palette, {960, 960})  960-pixel rows under a
//                                                    header that says 320
#pragma once

#include <cstdint>
#include <vector>

// What the header and the encoded rows may say apart from the bytes per line.
struct PcxShape {
    uint16_t width = 0;       // the header's width (xmax + 1); 0: the bytes per line
    uint32_t row_length = 0;  // bytes of each encoded row; 0: the bytes per line
};

// The header with its bytes per line and last row (ymax), then every
// complete row of `pixels` (rows of the shape's row length, each encoded on
// its own), then the palette after its marker; no marker without a palette.
inline std::vector<uint8_t> pcx_file(uint16_t bytes_per_line, uint16_t last_row, const std::vector<uint8_t>& pixels,
                                     const std::vector<uint8_t>& palette, PcxShape shape = {}) {
    const uint16_t xmax = (uint16_t)((shape.width ? shape.width : bytes_per_line) - 1);
    const size_t row_length = shape.row_length ? shape.row_length : bytes_per_line;
    std::vector<uint8_t> f(128, 0);
    f[0] = 10;
    f[1] = 5;
    f[2] = 1;
    f[3] = 8;
    f[8] = (uint8_t)xmax;
    f[9] = (uint8_t)(xmax >> 8);
    f[10] = (uint8_t)last_row;
    f[11] = (uint8_t)(last_row >> 8);
    f[65] = 1;
    f[66] = (uint8_t)bytes_per_line;
    f[67] = (uint8_t)(bytes_per_line >> 8);
    for (size_t row = 0; row_length && row + row_length <= pixels.size(); row += row_length) {
        for (size_t x = 0; x < row_length;) {
            const uint8_t v = pixels[row + x];
            size_t n = 1;
            while (x + n < row_length && n < 63 && pixels[row + x + n] == v) n++;
            if (n > 1 || v >= 0xC0) f.push_back((uint8_t)(0xC0 + n));
            f.push_back(v);
            x += n;
        }
    }
    if (!palette.empty()) {
        f.push_back(12);
        f.insert(f.end(), palette.begin(), palette.end());
    }
    return f;
}
