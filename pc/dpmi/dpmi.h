// The DPMI host: the two first-fit memory heaps (DOS memory below 640 KB and
// extended memory above the loaded program) and the int 31h services.
#pragma once

#include "runtime/rt.h"

struct HeapBlock {
    u32 start;   // guest address
    u32 length;  // bytes
    u32 handle;  // memory block handle given at allocation, 0 when free
    u32 used;    // 1 when allocated
};

constexpr u32 HEAP_MAX_BLOCKS = 512;

// A table of blocks in address order that covers base..end without gaps.
struct MemHeap {
    HeapBlock blocks[HEAP_MAX_BLOCKS];
    u32 count;
    u32 base, end;
    u32 granularity;
};

constexpr u32 DOS_HEAP_BASE = 0x10000, DOS_HEAP_END = 0x9F000;
constexpr u32 XMS_HEAP_MIN_BASE = 0x200000;

extern MemHeap g_dos_heap;
extern MemHeap g_xms_heap;
extern u32 g_next_handle;       // next memory block handle; only ever counts up
extern u32 g_rm_vectors[256];   // real-mode vectors, segment * 65536 + offset
extern u32 g_exc_handlers[32];  // exception handler offsets

// Resets a heap to one free block covering base..end.
void dpmi_heap_reset(MemHeap* heap, u32 base, u32 end);
// First-fit allocation, zero-filled; returns the start address or 0.
u32 dpmi_heap_alloc(MemHeap* heap, u32 size, u32* handle);
// Frees block `index` and merges free neighbours.
void dpmi_heap_free_idx(MemHeap* heap, u32 index);
// Resizes block `index`, moving it when it cannot grow in place; returns its
// start afterwards, or 0 when there is no room (the block unchanged).
u32 dpmi_heap_resize(MemHeap* heap, u32 index, u32 new_size);
// Resizes block `index` only where it stands; 0 when it cannot grow there.
u32 dpmi_heap_resize_in_place(MemHeap* heap, u32 index, u32 new_size);
// Index of the used block that starts at `start` / has `handle`, or -1.
int dpmi_heap_find_start(const MemHeap* heap, u32 start);
int dpmi_heap_find_handle(const MemHeap* heap, u32 handle);
// Length of the largest free block and the sum of all free blocks.
u32 dpmi_heap_largest_free(const MemHeap* heap);
u32 dpmi_heap_free_total(const MemHeap* heap);

// DOS memory by paragraphs: the segment, or 0 with the largest free block in
// paragraphs stored through `largest`.
u16 dpmi_dos_alloc(u16 paragraphs, u16* largest);

// Resets the DPMI host for a program that starts: both heaps, the real-mode
// vectors and the exception handlers.
void dpmi_init();

// Serves one int 31h request from R.
void dpmi_int31();

// The DPMI host state of a program that runs a child, kept while the child
// runs and put back afterwards so that the parent's blocks stay recorded.
struct DpmiSavedState;
DpmiSavedState* dpmi_save_state();
void dpmi_restore_state(DpmiSavedState* saved);  // puts it back and frees it
