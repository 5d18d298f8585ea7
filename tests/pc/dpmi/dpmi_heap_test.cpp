// The first-fit heaps: allocation, freeing with merging, resizing in place
// and by moving, the full table, and sizes that do not fit.
#include "pc/dpmi/dpmi.h"
#include "runtime/loader.h"
#include "tests/guest_fixture.h"

namespace {

class HeapTest : public GuestTest {
protected:
    void SetUp() override {
        GuestTest::SetUp();
        g_heap_top_hint = 0;
        dpmi_init();
    }
    // The table as (start, length, used) triples.
    static std::vector<std::array<u32, 3>> layout(const MemHeap& h) {
        std::vector<std::array<u32, 3>> v;
        for (u32 i = 0; i < h.count; i++) v.push_back({h.blocks[i].start, h.blocks[i].length, h.blocks[i].used});
        return v;
    }
    using L = std::vector<std::array<u32, 3>>;
};

TEST_F(HeapTest, DosAllocationByParagraphs) {
    u16 largest = 0xFFFF;
    EXPECT_EQ(dpmi_dos_alloc(1, &largest), 0x1000);
    EXPECT_EQ(dpmi_dos_alloc(0, &largest), 0x1001);  // one 16-byte granule
    EXPECT_EQ(dpmi_dos_alloc(1, &largest), 0x1002);

    dpmi_init();
    EXPECT_EQ(dpmi_dos_alloc(0x8F00, &largest), 0x1000);  // the whole heap
    EXPECT_EQ(g_dos_heap.count, 1u);
    EXPECT_EQ(dpmi_dos_alloc(1, &largest), 0);
    EXPECT_EQ(largest, 0);

    dpmi_init();
    ASSERT_EQ(dpmi_dos_alloc(0x100, &largest), 0x1000);
    EXPECT_EQ(dpmi_dos_alloc(0x9000, &largest), 0);
    EXPECT_EQ(largest, 0x8E00);
}

TEST_F(HeapTest, NewBlocksAreZeroedAndFreesMerge) {
    MemHeap& h = g_dos_heap;
    u32 a = dpmi_heap_alloc(&h, 0x20, nullptr), b = dpmi_heap_alloc(&h, 0x20, nullptr), c = dpmi_heap_alloc(&h, 0x20, nullptr);
    memset(M + b, 0x5A, 0x20);
    dpmi_heap_free_idx(&h, 1);  // the middle one
    EXPECT_EQ(layout(h), (L{{a, 0x20, 1}, {b, 0x20, 0}, {c, 0x20, 1}, {c + 0x20, DOS_HEAP_END - c - 0x20, 0}}));
    dpmi_heap_free_idx(&h, 0);  // then the first: one free block over both
    EXPECT_EQ(layout(h), (L{{a, 0x40, 0}, {c, 0x20, 1}, {c + 0x20, DOS_HEAP_END - c - 0x20, 0}}));
    EXPECT_EQ(dpmi_heap_alloc(&h, 0x30, nullptr), a);
    EXPECT_EQ(M[b], 0);  // the reused bytes are zero again
    dpmi_heap_free_idx(&h, 0);
    dpmi_heap_free_idx(&h, 1);
    EXPECT_EQ(layout(h), (L{{DOS_HEAP_BASE, DOS_HEAP_END - DOS_HEAP_BASE, 0}}));
}

TEST_F(HeapTest, ResizeInPlace) {
    MemHeap& h = g_xms_heap;
    u32 a = dpmi_heap_alloc(&h, 0x100, nullptr);
    u32 b = dpmi_heap_alloc(&h, 0x100, nullptr);
    dpmi_heap_alloc(&h, 0x100, nullptr);
    dpmi_heap_free_idx(&h, 1);
    memset(M + b, 0x77, 0x100);
    // Growing into a free next block that is exactly large enough removes it.
    EXPECT_EQ(dpmi_heap_resize(&h, 0, 0x200), a);
    EXPECT_EQ(h.count, 3u);
    EXPECT_EQ(h.blocks[0].length, 0x200u);
    EXPECT_EQ(M[b], 0);  // the added bytes are zeroed
    // Shrinking gives the tail back as a free block; the same size changes nothing.
    EXPECT_EQ(dpmi_heap_resize(&h, 0, 0x1F1), a);
    EXPECT_EQ(h.blocks[0].length, 0x200u);
    EXPECT_EQ(dpmi_heap_resize(&h, 0, 0x80), a);
    EXPECT_EQ(layout(h)[0], (std::array<u32, 3>{a, 0x80, 1}));
    EXPECT_EQ(layout(h)[1], (std::array<u32, 3>{a + 0x80, 0x180, 0}));
    // A new size of 0 keeps the block, with length 0.
    EXPECT_EQ(dpmi_heap_resize(&h, 0, 0), a);
    EXPECT_EQ(layout(h)[0], (std::array<u32, 3>{a, 0, 1}));
    EXPECT_EQ(layout(h)[1], (std::array<u32, 3>{a, 0x200, 0}));
}

TEST_F(HeapTest, ResizeMovesAndFreesTheOldBlockByItsStart) {
    MemHeap& h = g_xms_heap;
    u32 handles[4];
    u32 a = dpmi_heap_alloc(&h, 0x10, &handles[0]);
    u32 gap = dpmi_heap_alloc(&h, 0x40, &handles[1]);
    u32 b = dpmi_heap_alloc(&h, 0x10, &handles[2]);
    u32 c = dpmi_heap_alloc(&h, 0x10, &handles[3]);
    dpmi_heap_free_idx(&h, 1);  // a free gap before b
    for (u32 i = 0; i < 0x10; i++) M[b + i] = (u8)(i + 1);

    // b (index 2) grows to 20h: its neighbour is used, so it moves into the
    // gap, whose split shifts b's index to 3.
    EXPECT_EQ(dpmi_heap_resize(&h, 2, 0x20), gap);
    EXPECT_EQ(layout(h), (L{{a, 0x10, 1}, {gap, 0x20, 1}, {gap + 0x20, 0x20 + 0x10, 0}, {c, 0x10, 1},
                            {c + 0x10, GUEST_MEM_SIZE - c - 0x10, 0}}));
    EXPECT_EQ(h.blocks[1].handle, handles[2]);  // the handle stays with the data
    EXPECT_EQ(h.blocks[3].handle, handles[3]);
    for (u32 i = 0; i < 0x10; i++) EXPECT_EQ(M[gap + i], i + 1);
    EXPECT_EQ(M[gap + 0x10], 0);

    // No room anywhere: nothing changes.
    L before = layout(h);
    EXPECT_EQ(dpmi_heap_resize(&h, 1, 0x4000000), 0u);
    EXPECT_EQ(layout(h), before);
}

TEST_F(HeapTest, SizesBeyondTheHeapFailInsteadOfWrapping) {
    MemHeap& h = g_xms_heap;
    u32 handle = 0;
    for (u32 size : {0xFFFFFFFFu, 0xFFFFFFF1u, GUEST_MEM_SIZE}) EXPECT_EQ(dpmi_heap_alloc(&h, size, &handle), 0u);
    EXPECT_EQ(handle, 0u);
    u32 a = dpmi_heap_alloc(&h, 0x10, nullptr);
    EXPECT_EQ(dpmi_heap_resize(&h, 0, 0xFFFFFFF8u), 0u);
    EXPECT_EQ(layout(h)[0], (std::array<u32, 3>{a, 0x10, 1}));
}

TEST_F(HeapTest, FullTableStopsSplitting) {
    MemHeap& h = g_dos_heap;
    for (u32 i = 0; i < HEAP_MAX_BLOCKS - 1; i++) ASSERT_NE(dpmi_heap_alloc(&h, 0x10, nullptr), 0u);
    ASSERT_EQ(h.count, HEAP_MAX_BLOCKS);
    u32 last_start = h.blocks[HEAP_MAX_BLOCKS - 1].start;
    // The last free block is handed out whole.
    EXPECT_EQ(dpmi_heap_alloc(&h, 0x10, nullptr), last_start);
    EXPECT_EQ(h.blocks[HEAP_MAX_BLOCKS - 1].length, DOS_HEAP_END - last_start);
    // Shrinking cannot record the freed tail: nothing changes.
    EXPECT_EQ(dpmi_heap_resize(&h, HEAP_MAX_BLOCKS - 1, 0x10), last_start);
    EXPECT_EQ(h.blocks[HEAP_MAX_BLOCKS - 1].length, DOS_HEAP_END - last_start);
    EXPECT_EQ(h.count, HEAP_MAX_BLOCKS);
}

TEST_F(HeapTest, HandlesKeepCountingAcrossPrograms) {
    u32 first = 0, second = 0;
    dpmi_heap_alloc(&g_xms_heap, 0x10, &first);
    dpmi_init();  // the next program
    dpmi_heap_alloc(&g_xms_heap, 0x10, &second);
    EXPECT_GT(second, first);
}

TEST_F(HeapTest, ExtendedHeapStartsAboveTheProgram) {
    for (auto [hint, base] : std::vector<std::pair<u32, u32>>{
             {0, 0x200000}, {0x1FFFFF, 0x200000}, {0x200001, 0x210000}, {0x4A0000, 0x4A0000}}) {
        g_heap_top_hint = hint;
        dpmi_init();
        EXPECT_EQ(g_xms_heap.base, base) << std::hex << hint;
        EXPECT_EQ(g_xms_heap.end, GUEST_MEM_SIZE);
    }
}

}  // namespace
