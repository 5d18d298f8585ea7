// What the layer compositors check before they build a row through host
// pointers instead of the memory rule.
#pragma once

#include "runtime/guest.h"

// The guest bytes [begin, end) that one layer or the output of a row
// reaches, computed without 32-bit wrap-around.
struct RowSpan {
    i64 begin, end;
};

// True when every byte of the span is plain guest memory: no wrap-around,
// inside the 64 MB, outside the VGA window.
inline bool row_span_plain(RowSpan s) {
    return s.begin >= 0 && s.end <= (i64)GUEST_MEM_SIZE && guest_span_plain((u32)s.begin, (u64)(s.end - s.begin));
}

inline bool row_spans_overlap(RowSpan a, RowSpan b) { return a.begin < b.end && b.begin < a.end; }
