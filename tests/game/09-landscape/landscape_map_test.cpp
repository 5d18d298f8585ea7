// The landscape map's primitives: clear, pixels, bottom rows, the surface
// scan, the masked stamp and the logged copy.
#include "landscape_fixture.h"

using namespace landscape_test;

// Checks the routines that read and write the 960 x 400 landscape map, in which 128 marks an empty
// pixel. Each test prepares the map or a source sheet in guest memory, sets registers and stack
// arguments, runs one routine and reads the bytes back. The two derived fixtures wrap the copy
// routines, which take their arguments partly in registers and partly on the stack and remove the
// stack part themselves. The masked stamp fills only empty pixels, whereas the logged copy
// overwrites ground and can first save the old bytes.
class LandscapeMapTest : public LandscapeTest {};

TEST_F(LandscapeMapTest, PutAndGetStayInsideTheMap) {
    struct Case { i32 x, y; bool inside; };
    const Case cases[] = {{0, 0, true},     {959, 399, true}, {960, 0, false}, {-1, 0, false},
                          {0, 400, false},  {0, -1, false},   {500, 200, true}};
    for (const Case& c : cases) {
        clear_map();
        R.EAX = (u32)c.x;
        R.EDX = (u32)c.y;
        R.EBX = 0xFFFFFF05;  // BL is the value
        run(mxls_4186bc);
        if (c.inside) {
            // A successful write leaves the row's offset in EAX, for example 399 * 960 = 383040
            // for the last row.
            EXPECT_EQ(R.EAX, (u32)c.y * 960) << c.x << "," << c.y;
            EXPECT_EQ(px((u32)c.x, (u32)c.y), 5);
        } else {
            EXPECT_EQ(R.EAX, (u32)c.x) << "EAX unchanged";
            // The whole map is searched, since an unchecked write at (960, 0) would land on the
            // valid pixel (0, 1).
            auto bytes = map_bytes();
            EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 5), 0) << c.x << "," << c.y;
        }
        EXPECT_EQ(R.EDX, (u32)c.y);
        EXPECT_EQ(R.EBX, 0xFFFFFF05u);

        R.EAX = (u32)c.x;
        R.EDX = (u32)c.y;
        run(mxls_4186e9);
        EXPECT_EQ(R.EAX, c.inside ? 5u : 0u) << "outside reads as 0, which counts as solid";
    }
    // The (959, 399) case left a 5 in this byte, so the later clears must have reached the very
    // end of the map.
    EXPECT_EQ(rd8(LandscapeMap + 384000 - 1), 128);
}

TEST_F(LandscapeMapTest, ClearBottomRowsAndSurfaceScan) {
    guest_fill(LandscapeMap, 9, 960 * 400);
    run(mxls_4186a7);
    EXPECT_EQ(R.EAX, 384000u);
    auto bytes = map_bytes();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 128), 384000);

    guest_fill(LandscapeMap, 9, 960 * 400);
    run(mxls_419401);
    EXPECT_EQ(R.EAX, 384000u);
    // Rows 384 to 399 are emptied; row 383 is the last one that keeps its ground.
    EXPECT_EQ(px(959, 383), 9);
    EXPECT_EQ(px(0, 384), 128);
    EXPECT_EQ(px(959, 399), 128);

    // Column 0 stays empty and yields 0, the same height as column 1 with ground in row 0, so a
    // height of 0 alone does not tell the two apart. In column 3 the upper pixel, row 150, wins
    // over row 200.
    clear_map();
    set_px(1, 0, 3);    // solid at row 0
    set_px(2, 399, 3);  // only the last row
    set_px(3, 150, 3);
    set_px(3, 200, 3);
    // The old value 77 shows that the scan writes 0 for empty columns too and does not skip them.
    for (u32 x = 0; x < 960; x++) set_surface(x, 77);
    R.EBX = 0x11;
    R.EDX = 0x22;
    run(mxls_419419);
    EXPECT_EQ(R.EBX, 0x11u);
    EXPECT_EQ(R.EDX, 0x22u);
    EXPECT_EQ(surface(0), 0);
    EXPECT_EQ(surface(1), 0);
    EXPECT_EQ(surface(2), 399);
    EXPECT_EQ(surface(3), 150);
    EXPECT_EQ(surface(959), 0);
}

class MaskedStampTest : public LandscapeMapTest {
protected:
    static constexpr u32 kSheet = 0x100000;
    // Stamps from the sheet (320-byte rows) into the map.
    void stamp(i32 sx, u32 sy, u32 w, u32 h, u32 dx, u32 dy, u32 mirror) {
        push_args({h, LandscapeMap, dx, dy, 320, 960, 400, mirror});
        R.EAX = kSheet;
        R.EDX = (u32)sx;
        R.EBX = sy;
        R.ECX = w;
        R.ESI = 0x51;
        R.EDI = 0xD1;
        R.EBP = 0xB9;
        // Taken after the arguments are pushed, so the callee's removal of 8 * 4 bytes shows as a
        // rise of 32.
        const u32 esp = R.ESP;
        call_guest(mxls_41808b);
        EXPECT_EQ(R.ESP, esp + 32) << "the callee removes its 8 arguments";
        // Sets the expected stack pointer even when the check above failed, so that a later stamp
        // in the same test starts from a sound stack.
        R.ESP = esp + 32;
        EXPECT_EQ(R.ESI, 0x51u);
        EXPECT_EQ(R.EDI, 0xD1u);
        EXPECT_EQ(R.EBP, 0xB9u);
    }
};

TEST_F(MaskedStampTest, OnlyEmptyPixelsTakeSolidSourcePixels) {
    // Source row 2 from column 10: 1 2 128 4.
    put_bytes(kSheet + 2 * 320 + 10, {1, 2, 128, 4});
    set_px(101, 50, 9);  // ground under the second source pixel
    stamp(10, 2, 4, 1, 100, 50, 0);
    EXPECT_EQ(px(100, 50), 1);
    EXPECT_EQ(px(101, 50), 9) << "ground is never replaced";
    EXPECT_EQ(px(102, 50), 128) << "a source 128 is transparent";
    EXPECT_EQ(px(103, 50), 4);

    clear_map();
    stamp(10, 2, 4, 1, 100, 50, 1);  // mirrored: 4 128 2 1
    EXPECT_EQ(get_bytes(at(100, 50), 4), (std::vector<u8>{4, 128, 2, 1}));

    clear_map();
    stamp(-10, 2, 4, 1, 100, 50, 1);  // a negative source x is never mirrored
    EXPECT_EQ(get_bytes(at(100, 50), 4), (std::vector<u8>{1, 2, 128, 4}));
}

TEST_F(MaskedStampTest, AtMostFourHundredRowsAndNineHundredSixtyColumns) {
    // A drawn row of up to 1000 pixels reads beyond one 320-byte sheet row, so the fill covers far
    // more than the first row.
    guest_fill(kSheet, 6, 320 * 600);
    // Source stride 320 but drawn as 1000 x 500: only 960 x 400 are drawn.
    push_args({500, LandscapeMap, 0, 0, 0, 960, 400, 0});  // source stride 0: one row again and again
    R.EAX = kSheet;
    R.EDX = 0;
    R.EBX = 0;
    R.ECX = 1000;
    call_guest(mxls_41808b);
    auto bytes = map_bytes();
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 6), 960 * 400);
    EXPECT_EQ(rd8(LandscapeMap + 384000), 0) << "nothing past the map's last byte";
}

class LoggedCopyTest : public LandscapeMapTest {
protected:
    static constexpr u32 kSheet = 0x100000;
    // Takes the same arguments as the masked stamp except for the mirror flag, which leaves seven
    // on the stack.
    void copy(u32 w, u32 h, u32 dx, u32 dy) {
        push_args({h, LandscapeMap, dx, dy, 320, 960, 400});
        R.EAX = kSheet;
        R.EDX = 0;
        R.EBX = 0;
        R.ECX = w;
        const u32 esp = R.ESP;
        call_guest(mxls_418183);
        EXPECT_EQ(R.ESP, esp + 28) << "the callee removes its 7 arguments";
        R.ESP = esp + 28;
    }
};

TEST_F(LoggedCopyTest, RowAndColumnZeroAreNeverWrittenAndEmptyIsCopied) {
    put_bytes(kSheet, {128, 5, 6});
    put_bytes(kSheet + 320, {7, 8, 9});
    // Filled with 1 and not 128, so that untouched pixels can be told from copied empty ones.
    guest_fill(LandscapeMap, 1, 960 * 400);
    // The source row 128 5 6 falls on row 0 and is dropped whole. Of 7 8 9 only the 7 falls on
    // column 0, so 8 and 9 arrive.
    copy(3, 2, 0, 0);
    EXPECT_EQ(get_bytes(at(0, 0), 3), (std::vector<u8>{1, 1, 1})) << "row 0 untouched";
    EXPECT_EQ(get_bytes(at(0, 1), 3), (std::vector<u8>{1, 8, 9})) << "column 0 untouched";

    copy(3, 1, 10, 399);
    EXPECT_EQ(get_bytes(at(10, 399), 3), (std::vector<u8>{128, 5, 6})) << "a source 128 empties the pixel";
    EXPECT_EQ(rd32(undo_count), 0u) << "no record while logging is off";

    copy(3, 1, 10, 400);  // past the clip height: nothing (and nothing past the map)
    EXPECT_EQ(rd8(LandscapeMap + 384000 + 10), 0);
}

TEST_F(LoggedCopyTest, LoggingRecordsTheUnclippedRectangleBeforeTheCopy) {
    wr32(undo_logging, 1);
    wr32(undo_count, 0);
    // The old bytes are saved where this pointer stands, and the pointer then moves past them.
    wr32(undo_store_ptr, UndoStore);
    put_bytes(kSheet + 320 * 0, {5, 5, 5, 5});
    set_px(958, 20, 42);
    // Columns 958 and 959 are drawn and two more are clipped, yet the record keeps the requested 4
    // x 3 and the store pointer advances by the full 12 bytes.
    copy(4, 3, 958, 20);  // reaches past the right edge
    ASSERT_EQ(rd32(undo_count), 1u);
    std::vector<u32> rec;
    for (u32 f : {LandscapeUndoRecord_image, LandscapeUndoRecord_target, LandscapeUndoRecord_row_bytes,
                  LandscapeUndoRecord_rows, LandscapeUndoRecord_image_stride, LandscapeUndoRecord_target_stride})
        rec.push_back(rd32(UndoTable + f));
    EXPECT_EQ(rec, (std::vector<u32>{kSheet, at(958, 20), 4, 3, 320, 960}));
    EXPECT_EQ(rd8(UndoStore), 42) << "logged before any byte changed";
    EXPECT_EQ(rd32(undo_store_ptr), UndoStore + 4 * 3);
    EXPECT_EQ(px(958, 20), 5);
    EXPECT_EQ(px(959, 20), 5);
    // An unclipped column 960 of row 20 would be this byte.
    EXPECT_EQ(px(0, 21), 128) << "columns past 959 are clipped";
}
