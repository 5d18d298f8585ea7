// CRT filter: renders a small 0x00RRGGBB picture at the full output size the
// way a cathode-ray tube shows it: Gaussian scanline beams that widen with
// brightness, sharp column resampling, linear light, and an aperture mask
// when the magnification allows.  Integer, table-driven work per pixel.
#pragma once

#include <cstdint>

struct CrtRgb {
    uint16_t r, g, b;
};

struct CrtFilter {
    uint16_t lin[256];       // linear light 0..4095 of an 8-bit channel
    uint8_t enc[4096];       // 8-bit value of a linear light value
    uint16_t beam[65][64];   // beam weight by distance k/64 and brightness level
    uint16_t mask[3][3];     // column x mod 3 -> red, green, blue weight
    int32_t src_w, src_h;
    int32_t out_w, out_h;
    uint32_t mask_on;
    int32_t* col_index;      // per output column: left source column
    uint16_t* col_weight;    // per output column: weight 0..256 of the right one
    CrtRgb* rows;            // src_h rows of out_w entries, linear light
    uint64_t rows_capacity;
    uint32_t col_capacity;
};

CrtFilter* crt_create();
void crt_destroy(CrtFilter* f);
int crt_prepare(CrtFilter* f, const uint32_t* src, int src_w, int src_h, int out_w, int out_h);
void crt_render_rows(const CrtFilter* f, uint32_t* out_row_first, int stride, int first, int end);

// Renders all out_h rows of the prepared frame into out (stride out_w) in
// chunks of 32 rows on the worker pool and returns when all are done.
void crt_render_parallel(const CrtFilter* f, uint32_t* out);
// Threads that render the rows (the caller and the workers): one per CPU the
// process may run on, at most 8.  The pool takes this size when it starts.
int crt_pool_threads();
