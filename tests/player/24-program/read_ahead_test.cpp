// The read-ahead ring: its allocation within read_budget and conventional
// memory, and the read-ahead step's reads, checks and marks.
#include "player/24-program/film_fixture.h"

namespace {

using namespace film_test;

class ReadAhead : public FilmTest {
protected:
    // DPMI 0100h answered by the test: refusals after `grant` blocks, or
    // segment `segment` for every block; other requests go to the host.
    static inline int grant = 1 << 30;
    static inline u16 segment = 0;
    static inline std::vector<u32> paragraphs;
    static void dos_memory(u8 v) {
        // Requests answered here never reach ServiceTap::hook. For function 0100h, BX holds the
        // wanted size in paragraphs, and success is reported with carry clear and the segment in
        // AX.
        if (v == 0x31 && lo16(R.EAX) == 0x0100) {
            paragraphs.push_back(lo16(R.EBX));
            // Checked before the grant count, so a test that wants refusals must leave segment at
            // 0.
            if (segment) {
                set_lo16(R.EAX, segment);
                R.CF = 0;
                return;
            }
            if (grant-- <= 0) {
                set_lo16(R.EAX, 8);
                R.CF = 1;
                return;
            }
        }
        ServiceTap::hook(v);
    }
    void SetUp() override {
        FilmTest::SetUp();
        grant = 1 << 30;
        segment = 0;
        paragraphs.clear();
        // Set after the base set-up so that a hook installed there cannot replace this one.
        g_rt_hooks.clib_int = dos_memory;
    }
    // Counts the logged DPMI 03xx calls, the route by which file reads reach DOS. Opening a film
    // may add to it, so tests compare the count before and after a step.
    u32 reads() const { return (u32)tap_.of(0x31, 0x03).size(); }
    u32 step() {
        call_guest(play_4073c0);
        return R.EAX;
    }
};

// The ring holds budget / record buffers, at most 256: 30000 / 100 = 300 is cut to 256, and 99 /
// 100 = 0 fails. Running out of memory after 10 blocks still succeeds with a ring of 10; only an
// empty ring is a failure.
TEST_F(ReadAhead, RingTakesWhatBudgetAndMemoryAllow) {
    struct Case {
        const char* name;
        u32 budget, record;
        int grant;
        u32 result, count;
    } cases[] = {
        {"300 records of budget", 30000, 100, 1 << 30, 1, 256},
        {"budget below one record", 99, 100, 1 << 30, 0, 0},
        {"memory for 10 buffers", 30000, 100, 10, 1, 10},
        {"no memory", 30000, 100, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts the DPMI host afresh, so blocks taken by one case do not reduce the memory left
        // for the next.
        dpmi_init();
        grant = c.grant;
        wr32(play::read_budget, c.budget);
        wr32(play::main_header + play::AviMainHeader_suggested_buffer_size, c.record);
        // A non-zero filling, so that a zero found after the last buffer must have been written by
        // the allocation.
        for (u32 i = 0; i < 256; i++) wr32(play::buffers + 4 * i, 0xAAAAAAAA);
        call_keeping_all_but_eax(play_406d00);
        EXPECT_EQ(R.EAX, c.result);
        EXPECT_EQ(rd32(play::buffer_count), c.count);
        for (u32 i = 0; i < c.count; i++) {
            u32 b = rd32(play::buffers + 4 * i);
            // Buffers must be paragraph-aligned and lie below 0xA0000, because DOS reads into them
            // by real-mode segment.
            EXPECT_TRUE(b % 16 == 0 && b >= 0x10000 && b + c.record <= 0xA0000) << std::hex << b;
            if (i) {
                EXPECT_GE(b, rd32(play::buffers + 4 * (i - 1)) + c.record);
            }
        }
        // The refused request leaves a zero entry behind the last buffer. A full ring has no entry
        // left for it, and a budget below one record is not checked for one.
        if (c.count < 256 && c.budget >= c.record) {
            EXPECT_EQ(rd32(play::buffers + 4 * c.count), 0u);
        }
    }
}

TEST_F(ReadAhead, ConventionalMemoryIsAskedInParagraphs) {
    // The returned segment becomes a linear address by multiplying by 16: 0x1234 gives 0x12340.
    // Sizes round up to paragraphs, so 16 bytes ask for 1 and 17 for 2. A refusal comes back as
    // address 0.
    segment = 0x1234;
    R.EAX = 16;
    call_guest(play_4089a0);
    EXPECT_EQ(R.EAX, 0x12340u);
    R.EAX = 17;
    call_guest(play_4089a0);
    EXPECT_EQ(paragraphs, (std::vector<u32>{1, 2}));
    segment = 0;
    grant = 0;
    R.EAX = 16;
    call_guest(play_4089a0);
    EXPECT_EQ(R.EAX, 0u);
}

// The read goes to the buffer's segment and offset through DPMI 0300h.
TEST_F(ReadAhead, StepReadsTheNextRecordIntoTheNextFreeSlot) {
    segment = 0;
    Film f = numbered_film_with_audio(4, 100);
    ASSERT_EQ(open_film(f), 1u);
    // Opening the film has already put record 0 into slot 0, so the first step fills slot 1.
    const u32 buffer1 = rd32(play::buffers + 4);
    EXPECT_EQ(step(), 1u);
    EXPECT_EQ(rd8(play::slot_marks + 1), 3u);
    EXPECT_EQ(rd32(play::fill_index), 2u);
    EXPECT_EQ(rd32(play::next_record), 2u);
    EXPECT_EQ(rd16(play::RealModeCallRegs + play::RealModeCallRegs_ds), buffer1 >> 4);
    EXPECT_EQ(rd32(play::RealModeCallRegs + play::RealModeCallRegs_ecx), f.record_bytes());
    EXPECT_EQ(lo16(rd32(play::RealModeCallRegs + play::RealModeCallRegs_ebx)), rd32(play::file_handle));
    EXPECT_EQ(rd8(buffer1 + 20 + 3), 2u);  // frame 1's colour
}

TEST_F(ReadAhead, StepDoesNotReadIntoAMarkedSlotOrPastTheFilm) {
    ASSERT_EQ(open_film(numbered_film(3)), 1u);
    const u32 count = rd32(play::buffer_count);
    // The fill index runs on without wrapping and is reduced by the buffer count to find the slot,
    // so index count means slot 0. Either mark alone must block the read.
    for (u8 mark : {1, 2}) {
        wr32(play::fill_index, count);  // slot 0 again
        wr8(play::slot_marks, mark);
        u32 before = reads();
        EXPECT_EQ(step(), 0u);
        EXPECT_EQ(reads(), before);
    }
    // Slot 1 is free, which leaves the end of the film, record 3 of 3, as the sole reason to
    // refuse.
    wr32(play::fill_index, 1);
    wr32(play::next_record, 3);
    u32 before = reads();
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(reads(), before);
}

// A record that does not check is dropped: the next one takes its slot.
TEST_F(ReadAhead, BadRecordIsDroppedAndTheNextTakesItsSlot) {
    Film f = numbered_film(4);
    u32 movie = 0;
    Bytes b = f.bytes(&movie);
    // Makes the size field of record 1 six bytes too small, so the record fails its check although
    // all its bytes can be read.
    set32(b, movie + f.record_bytes() + 4, f.record_bytes() - 6);
    film_file(b);
    ASSERT_EQ(open_path(), 1u);
    EXPECT_EQ(step(), 0u);
    EXPECT_EQ(rd32(play::fill_index), 1u);
    EXPECT_EQ(rd8(play::slot_marks + 1), 0u);
    EXPECT_EQ(step(), 1u);
    // Two steps moved this from 1 to 2: the dropped record is not counted, though the file
    // position has gone past it. A step result of 0 therefore does not by itself mean the film has
    // ended.
    EXPECT_EQ(rd32(play::next_record), 2u);
    EXPECT_EQ(rd8(rd32(play::buffers + 4) + 20 + 3), 3u);  // frame 2 in slot 1
}

TEST_F(ReadAhead, FileEndingInsideARecordGivesNoMoreRecords) {
    Film f = numbered_film(3);
    Bytes b = f.bytes();
    u32 movie = 0;
    f.bytes(&movie);
    // Cuts the file 10 bytes into the third record. Further steps must keep returning 0 and leave
    // the slot unmarked, so a partial record is never taken for a frame.
    b.resize(movie + 2 * f.record_bytes() + 10);
    film_file(b);
    ASSERT_EQ(open_path(), 1u);
    EXPECT_EQ(step(), 1u);
    for (int i = 0; i < 3; i++) EXPECT_EQ(step(), 0u);
    EXPECT_EQ(rd32(play::fill_index), 2u);
    EXPECT_EQ(rd8(play::slot_marks + 2), 0u);
}

TEST_F(ReadAhead, InitClearsTheRealModeCallStructureAndMarksClear) {
    for (u32 i = 0; i < 50; i++) wr8(play::RealModeCallRegs + i, 0xEE);
    call_guest(play_407ac0);
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(get_bytes(play::RealModeCallRegs, 50), Bytes(50, 0));
    EXPECT_EQ(rd8(play::RealModeCallRegs + 50), 0u);
    // Starts from marked slots, since a mark left from an earlier film would stop the ring from
    // being filled.
    for (u32 i = 0; i < 256; i++) wr8(play::slot_marks + i, 3);
    call_guest(play_407a50);
    EXPECT_EQ(R.EAX, 256u);
    EXPECT_EQ(get_bytes(play::slot_marks, 256), Bytes(256, 0));
}

}  // namespace
