// The two first-fit heaps of guest memory handed out through DOS and DPMI.
#include <cstring>

#include "pc/dpmi/dpmi.h"

// Hands out guest memory from two heaps, each a table of blocks sorted by address that covers its
// range without gaps. Allocation splits the first free block that is large enough, and freeing
// clears a block's marks and merges free neighbours. Block indexes shift with every insertion or
// removal, so callers look a block up by start address or handle right before using its index.
// dpmi_heap_reset must set up a heap before its first use.
MemHeap g_dos_heap;
MemHeap g_xms_heap;
u32 g_next_handle = 1;

void dpmi_heap_reset(MemHeap* heap, u32 base, u32 end) {
    memset(heap, 0, sizeof *heap);
    if (end < base) end = base;
    heap->base = base;
    heap->end = end;
    heap->granularity = 16;
    heap->count = 1;
    heap->blocks[0] = {base, end - base, 0, 0};
}

// Size rounded up to the granularity, in 64 bits so that nothing wraps.
static u64 round_size(const MemHeap* heap, u64 size) {
    u64 g = heap->granularity ? heap->granularity : 16;
    // With granularity 16, a size of 20 becomes 32, and FFFFFFFFh becomes 100000000h, which the
    // callers can then reject as too large.
    return (size + g - 1) / g * g;
}


// Callers check that count is below HEAP_MAX_BLOCKS first; a full table has no slot for the shift.
static void insert_block(MemHeap* heap, u32 at, const HeapBlock& b) {
    memmove(&heap->blocks[at + 1], &heap->blocks[at], (heap->count - at) * sizeof(HeapBlock));
    heap->blocks[at] = b;
    heap->count++;
}

static void remove_block(MemHeap* heap, u32 at) {
    memmove(&heap->blocks[at], &heap->blocks[at + 1], (heap->count - at - 1) * sizeof(HeapBlock));
    heap->count--;
    heap->blocks[heap->count] = {};
}

static void merge_free(MemHeap* heap) {
    u32 i = 0;
    while (i + 1 < heap->count) {
        HeapBlock& b = heap->blocks[i];
        const HeapBlock& n = heap->blocks[i + 1];
        if (!b.used && !n.used) {
            b.length += n.length;
            // The index stays put after a merge, so the grown block is compared with its next
            // neighbour too and a run of three free blocks becomes one.
            remove_block(heap, i + 1);
        } else {
            i++;
        }
    }
}

u32 dpmi_heap_alloc(MemHeap* heap, u32 size, u32* handle) {
    u64 need = round_size(heap, size);
    // A request for 0 bytes still takes one granule, so the block has a length and a start address
    // of its own.
    if (need == 0) need = heap->granularity;
    if (need > (u64)heap->end - heap->base) return 0;
    for (u32 i = 0; i < heap->count; i++) {
        HeapBlock& b = heap->blocks[i];
        if (b.used || b.length < need) continue;
        // The remainder becomes a new free block. With a full table it cannot be recorded, so the
        // whole block is handed out, longer than asked.
        if (heap->count < HEAP_MAX_BLOCKS && b.length > need) {
            HeapBlock rest{b.start + (u32)need, b.length - (u32)need, 0, 0};
            insert_block(heap, i + 1, rest);
            heap->blocks[i].length = (u32)need;
        }
        HeapBlock& t = heap->blocks[i];
        t.used = 1;
        t.handle = g_next_handle++;
        if (handle) *handle = t.handle;
        guest_fill(t.start, 0, need);
        return t.start;
    }
    return 0;
}

void dpmi_heap_free_idx(MemHeap* heap, u32 index) {
    if (index >= heap->count) return;
    heap->blocks[index].handle = 0;
    heap->blocks[index].used = 0;
    merge_free(heap);
}

u32 dpmi_heap_resize_in_place(MemHeap* heap, u32 index, u32 new_size) {
    if (index >= heap->count) return 0;
    HeapBlock& b = heap->blocks[index];
    u64 size = round_size(heap, new_size);
    // Growth comes out of the free block right behind. A 32-byte block at 10000h resized to 40
    // rounds to 48, so the neighbour gives up 16 bytes and then starts at 10030h. The added bytes
    // are zeroed like a fresh allocation.
    if (size > b.length) {
        u64 extra = size - b.length;
        if (index + 1 >= heap->count) return 0;
        HeapBlock& n = heap->blocks[index + 1];
        if (n.used || n.length < extra) return 0;
        guest_fill(b.start + b.length, 0, extra);
        b.length = (u32)size;
        n.start += (u32)extra;
        n.length -= (u32)extra;
        if (n.length == 0) remove_block(heap, index + 1);
        return b.start;
    }
    if (size == b.length) return b.start;
    if (heap->count >= HEAP_MAX_BLOCKS) return b.start;  // no room to record the freed tail
    u32 start = b.start;
    HeapBlock tail{b.start + (u32)size, b.length - (u32)size, 0, 0};
    b.length = (u32)size;
    insert_block(heap, index + 1, tail);
    merge_free(heap);
    return start;
}

u32 dpmi_heap_resize(MemHeap* heap, u32 index, u32 new_size) {
    if (index >= heap->count) return 0;
    if (u32 start = dpmi_heap_resize_in_place(heap, index, new_size)) return start;

    // Move.  The allocation may split a block before the old one and shift
    // its index, so the old block is found again by its start address (and
    // its handle, which no other block has).
    HeapBlock old = heap->blocks[index];
    u32 new_handle = 0;
    u32 start = dpmi_heap_alloc(heap, new_size, &new_handle);
    // Old and new block exist side by side during a move, so it needs free room for the full new
    // size.
    if (!start) return 0;
    // Shrinking succeeds in place, so a move happens only for growth and the old length fits in
    // the new block.
    if (old.length && guest_span_plain(old.start, old.length) && guest_span_plain(start, old.length))
        memmove(guest_ptr(start), guest_ptr(old.start), old.length);
    for (u32 i = 0; i < heap->count; i++) {
        HeapBlock& b = heap->blocks[i];
        if (!b.used) continue;
        if (b.start == old.start && b.handle == old.handle) {
            b.used = 0;
            b.handle = 0;
        } else if (b.handle == new_handle) {
            // The moved block takes over the old handle, so the one the guest holds stays valid.
            b.handle = old.handle;
        }
    }
    merge_free(heap);
    return start;
}

int dpmi_heap_find_start(const MemHeap* heap, u32 start) {
    for (u32 i = 0; i < heap->count; i++)
        if (heap->blocks[i].used && heap->blocks[i].start == start) return (int)i;
    return -1;
}

int dpmi_heap_find_handle(const MemHeap* heap, u32 handle) {
    for (u32 i = 0; i < heap->count; i++)
        if (heap->blocks[i].used && heap->blocks[i].handle == handle) return (int)i;
    return -1;
}

u32 dpmi_heap_largest_free(const MemHeap* heap) {
    u32 best = 0;
    for (u32 i = 0; i < heap->count; i++)
        if (!heap->blocks[i].used && heap->blocks[i].length > best) best = heap->blocks[i].length;
    return best;
}

u32 dpmi_heap_free_total(const MemHeap* heap) {
    u64 sum = 0;
    for (u32 i = 0; i < heap->count; i++)
        if (!heap->blocks[i].used) sum += heap->blocks[i].length;
    return (u32)sum;
}

u16 dpmi_dos_alloc(u16 paragraphs, u16* largest) {
    u32 start = dpmi_heap_alloc(&g_dos_heap, (u32)paragraphs * 16, nullptr);
    // The DOS heap starts at 10000h and is cut in 16-byte steps, so the division is exact: 10000h
    // is segment 1000h. It ends at 9F000h, so the result fits in 16 bits.
    if (start) return (u16)(start / 16);
    if (largest) *largest = (u16)(dpmi_heap_largest_free(&g_dos_heap) / 16);
    return 0;
}
