// The four-pixel layer compositor: its patch phase, its row phase and its
// frame on the guest stack.
#include "tests/game/07-compositors/compositor_fixture.h"

class FourPixelCompositor : public CompositorTest<48> {
protected:
    // Displacement slot of group k: layers 1 to 3 (l = 0..2) or the output (l = 3).
    static u32 slot(u32 l, u32 k) {
        const u32 base[4] = {0x43039A, 0x4303A9, 0x4303E5, 0x430418};
        return base[l] + 132 * k;
    }

    struct Args {
        u32 row[3] = {kLayer1, kLayer2, kLayer3};
        u32 dest = kDest;
        u32 width[3] = {324, 324, 324};
        u32 stride = 320;
        i32 rows = 1;
        u32 start[3] = {0, 0, 0};
    };

    // Pushes the arguments, calls the routine with distinct register
    // values, expects the registers, flags, ESP and the frame as the
    // routine leaves them, and leaves the arguments on the stack.
    void compose(const Args& a) {
        push_args({a.row[0], a.row[1], a.row[2], a.dest, a.width[0], a.width[1], a.width[2], a.stride, (u32)a.rows,
                   a.start[0], a.start[1], a.start[2]});
        set_registers(0xAAAA0001, 0xDDDD0002, 0xBBBB0003, 0xCCCC0004);
        RegisterSnapshot entry = RegisterSnapshot::take();
        call_guest(mxls_4302cc);
        EXPECT_EQ(RegisterSnapshot::take(), entry);
        EXPECT_EQ(R.ESP, kArgs);
        // push EBP, EBP = ESP, pushad: the caller's EBP, then its registers
        // with the frame's EBP in the ESP and EBP slots.
        EXPECT_EQ(rd32(kEntry - 4), entry.gpr[5]);
        RegisterSnapshot framed = entry;
        framed.gpr[5] = kEntry - 4;
        expect_pushad_block(kEntry - 4, framed, kEntry - 4);
    }
    // Layer bytes that name their offset: byte x of a row is x's low 7 bits
    // mixed with the row, all opaque unless the test says otherwise.
    void fill_layer(u32 base, u32 bytes, u8 tag) {
        fill(base, bytes, [tag](u32 i) { return (u8)((i * 5 + tag) & 0x7F); });
    }
};

TEST_F(FourPixelCompositor, PatchesTheWorkedExampleIntoItsCode) {
    Args a;
    a.row[0] = mxls::LandscapeMap;
    a.width[0] = 960;
    a.start[0] = 333;
    a.start[1] = 166;
    a.start[2] = 111;
    fill_layer(mxls::LandscapeMap, 960 * 2, 1);
    compose(a);

    EXPECT_EQ(rd32(slot(0, 0)), 333u);
    EXPECT_EQ(rd32(slot(1, 0)), 166u);
    EXPECT_EQ(rd32(slot(2, 0)), 111u);
    EXPECT_EQ(rd32(slot(3, 0)), 0u);
    EXPECT_EQ(rd32(0x432C56), 649u);
    EXPECT_EQ(rd32(0x432C65), 162u);
    EXPECT_EQ(rd32(0x432CA1), 107u);
    EXPECT_EQ(rd32(0x432CD4), 316u);
    for (u32 k = 0; k < 80; k++) EXPECT_EQ(rd32(slot(3, k)), 4 * k);

    EXPECT_EQ(arg(4), 960u);
    EXPECT_EQ(arg(5), 324u);
    EXPECT_EQ(arg(6), 324u);
    EXPECT_EQ(arg(8), 0u) << "the row count is counted down to 0";
    EXPECT_EQ(arg(9), 333u) << "the start columns are not written";
    EXPECT_EQ(arg(0), (u32)mxls::LandscapeMap) << "the row addresses are not written";
    EXPECT_EQ(polls(), 79);
    EXPECT_EQ(get_bytes(kDest, 320), get_bytes(mxls::LandscapeMap + 333, 320));
}

TEST_F(FourPixelCompositor, RowCountsBelowOneWriteOnlyTheFrame) {
    for (u32 k = 0; k < 80; k++)
        for (u32 l = 0; l < 4; l++) wr32(slot(l, k), 0xA5A5A5A5);
    fill(kDest, 320 * 2, kUntouched);
    for (i32 rows : {0, -8}) {
        Args a;
        a.rows = rows;
        compose(a);
        EXPECT_EQ(arg(4), 324u);
        EXPECT_EQ(arg(8), (u32)rows);
        drop_args();
    }
    for (u32 k = 0; k < 80; k++)
        for (u32 l = 0; l < 4; l++) ASSERT_EQ(rd32(slot(l, k)), 0xA5A5A5A5u);
    EXPECT_EQ(get_bytes(kDest, 640), std::vector<u8>(640, kUntouched));
    EXPECT_EQ(polls(), 0);
}

TEST_F(FourPixelCompositor, PixelRuleOfTheThreeLayers) {
    struct Case {
        std::array<u8, 4> l1, l2, l3, want;
    };
    const Case cases[] = {
        {{0x44, 0x33, 0x22, 0x11}, {0x01, 0x01, 0x01, 0x01}, {0x02, 0x02, 0x02, 0x02}, {0x44, 0x33, 0x22, 0x11}},
        {{0x80, 0x80, 0x80, 0x80}, {0x08, 0x07, 0x06, 0x05}, {0x02, 0x02, 0x02, 0x02}, {0x08, 0x07, 0x06, 0x05}},
        {{0x80, 0x01, 0xFF, 0x80}, {0xC0, 0xB0, 0xA0, 0x90}, {0x10, 0x0F, 0x0E, 0x0D}, {0x10, 0x01, 0x0E, 0x0D}},
        {{0x81, 0xFF, 0x90, 0xA0}, {0x80, 0x21, 0x22, 0x80}, {0x91, 0x92, 0x93, 0x94}, {0x91, 0x21, 0x22, 0x94}},
        {{0x80, 0x80, 0x80, 0x80}, {0x80, 0x80, 0x80, 0x80}, {0x80, 0x80, 0x80, 0x80}, {0x80, 0x80, 0x80, 0x80}},
        {{0x00, 0x7F, 0x80, 0x80}, {0x80, 0x80, 0x80, 0x00}, {0xFE, 0x33, 0xFD, 0x44}, {0x00, 0x7F, 0xFD, 0x00}},
    };
    // Six rows; row r takes the cases from group r on, so every case meets
    // every position of a row.
    Args a;
    a.rows = 6;
    for (u32 r = 0; r < 6; r++)
        for (u32 k = 0; k < 81; k++)
            for (u32 i = 0; i < 4; i++) {
                const Case& c = cases[(k + r) % 6];
                wr8(kLayer1 + 324 * r + 4 * k + i, c.l1[i]);
                wr8(kLayer2 + 324 * r + 4 * k + i, c.l2[i]);
                wr8(kLayer3 + 324 * r + 4 * k + i, c.l3[i]);
            }
    fill(kDest, 320 * 7, kUntouched);
    compose(a);
    for (u32 r = 0; r < 6; r++)
        for (u32 k = 0; k < 80; k++)
            for (u32 i = 0; i < 4; i++)
                ASSERT_EQ(rd8(kDest + 320 * r + 4 * k + i), cases[(k + r) % 6].want[i]) << "row " << r << " group " << k;
    EXPECT_EQ(get_bytes(kDest + 320 * 6, 320), std::vector<u8>(320, kUntouched));
    EXPECT_EQ(polls(), 84);
}

TEST_F(FourPixelCompositor, EveryRowKernelFollowsTheGroupRule) {
    // Layer widths and start columns that cut the rows into runs of every
    // length from 4 bytes (a layer wrapping at 4) to the whole row, with
    // blocks where layer 1 is opaque, where it is see-through over an
    // opaque layer 2, and where both are see-through.
    struct Case {
        u32 width[3], start[3];
    };
    const Case cases[] = {
        {{324, 324, 324}, {0, 0, 0}},    {{960, 24, 40}, {333, 4, 20}},   {{324, 8, 132}, {166, 0, 100}},
        {{132, 132, 324}, {75, 7, 67}},  {{324, 52, 88}, {300, 48, 0}},   {{72, 324, 960}, {68, 318, 957}},
        {{20, 36, 68}, {2, 33, 64}},
    };
    // Layer 1 see-through in stretches everywhere, or from its third row of
    // 324 on, or in its first row only: rows of mixed pixels after opaque
    // ones and the other way round.
    const u32 see_through_from[] = {0, 648, 0};
    const u32 see_through_to[] = {4000, 4000, 324};
    fill(kLayer2, 4000, [](u32 i) { return (u8)((i / 56) % 3 == 0 || i % 13 == 0 ? 0x90 | i : (i * 3 + 2) & 0x7F); });
    fill(kLayer3, 4000, [](u32 i) { return (u8)(i * 7 + 3); });
    constexpr u32 kStride = 336;  // 16 bytes between the rows that stay untouched
    for (int kernel : {0, 1, 2}) {
        if (!four_pixel_use_kernel(kernel)) continue;
        for (u32 pattern = 0; pattern < 3; pattern++) {
            const u32 from = see_through_from[pattern], to = see_through_to[pattern];
            fill(kLayer1, 4000, [from, to](u32 i) {
                return (u8)(i >= from && i < to && (i / 40) % 2 == 0 ? 0x80 | i : (i * 5 + 1) & 0x7F);
            });
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << "kernel " << kernel << " pattern " << pattern << " widths "
                                                << c.width[0] << " " << c.width[1] << " " << c.width[2]);
                Args a;
                a.rows = 3;
                a.stride = kStride;
                for (u32 l = 0; l < 3; l++) {
                    a.width[l] = c.width[l];
                    a.start[l] = c.start[l];
                }
                fill(kDest, kStride * 4, kUntouched);
                compose(a);
                drop_args();
                std::vector<u8> want(kStride * 4, kUntouched);
                for (u32 r = 0; r < 3; r++) {
                    u32 offset[3] = {c.start[0], c.start[1], c.start[2]};
                    for (u32 k = 0; k < 80; k++) {
                        for (u32 i = 0; i < 4; i++) {
                            u8 pixel = 0x80;
                            for (u32 l = 0; l < 3 && (pixel & 0x80); l++)
                                pixel = rd8(a.row[l] + c.width[l] * r + offset[l] + i);
                            want[kStride * r + 4 * k + i] = pixel;
                        }
                        for (u32 l = 0; l < 3; l++) {
                            const u32 wrap = c.width[l] == 960 ? 960 : c.width[l] - 4;
                            offset[l] += 4;
                            if ((i32)offset[l] > (i32)wrap) offset[l] -= wrap;
                        }
                    }
                }
                ASSERT_EQ(get_bytes(kDest, kStride * 4), want);
            }
        }
    }
    four_pixel_use_kernel(-1);
}

TEST_F(FourPixelCompositor, QuietPatchWritesWhatTheSteppedOneWrites) {
    // With polls that stay quiet the slots are written from offsets worked
    // out a run at a time (or group by group where the widths or starts
    // are out of the plain range); with a budget that runs out in the
    // patch, step by step.  Slots, rows and arguments come out the same.
    struct Case {
        u32 width[3], start[3];
    };
    const Case cases[] = {
        {{960, 324, 324}, {333, 166, 111}},  {{324, 132, 132}, {700, 127, 128}},  {{8, 960, 12}, {0, 956, 9}},
        {{4, 324, 0}, {50, 0, 50}},          {{324, 324, 324}, {0x20000000, 1, 2}}, {{324, 0x20000004, 324}, {3, 5, 7}},
        {{324, 324, 324}, {0xFFFFFFF0, 320, 321}},
    };
    fill_layer(kLayer1, 4000, 1);
    fill_layer(kLayer2, 4000, 2);
    fill_layer(kLayer3, 4000, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "starts " << c.start[0] << " " << c.start[1] << " " << c.start[2]);
        Args a;
        a.rows = 2;
        for (u32 l = 0; l < 3; l++) {
            a.width[l] = c.width[l];
            a.start[l] = c.start[l];
        }
        std::vector<u8> slots[2], rows[2];
        for (int stepped = 0; stepped < 2; stepped++) {
            fill(kDest, 640, kUntouched);
            for (u32 k = 0; k < 80; k++)
                for (u32 l = 0; l < 4; l++) wr32(slot(l, k), 0xDEAD0000 + k);
            rt_poll_budget = stepped ? 40 : kBudget;
            compose(a);
            drop_args();
            for (u32 k = 0; k < 80; k++)
                for (u32 l = 0; l < 4; l++) {
                    const u32 v = rd32(slot(l, k));
                    for (int b = 0; b < 4; b++) slots[stepped].push_back((u8)(v >> (8 * b)));
                }
            rows[stepped] = get_bytes(kDest, 640);
        }
        EXPECT_EQ(slots[0], slots[1]);
        EXPECT_EQ(rows[0], rows[1]);
    }
}

TEST_F(FourPixelCompositor, ColumnOffsetsWrapOncePerGroup) {
    struct Case {
        u32 width, start;
        std::array<u32, 4> offsets;  // groups 0 to 3
    };
    const Case cases[] = {
        {324, 320, {320, 4, 8, 12}},  // the wrap margin, then the row's start
        {324, 700, {700, 384, 68, 72}},  // above the wrap width: reduced once per group
        {960, 956, {956, 960, 4, 8}},  // 960 is used unwrapped: the next row's first bytes
        {0, 50, {50, 58, 66, 74}},  // row width 0 wraps at -4: every group moves 8 on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        Args a;
        a.width[0] = c.width;
        a.start[0] = c.start;
        fill_layer(kLayer1, 2000, 3);
        compose(a);
        drop_args();
        for (u32 k = 0; k < 4; k++) {
            EXPECT_EQ(rd32(slot(0, k)), c.offsets[k]) << "group " << k;
            EXPECT_EQ(rd32(kDest + 4 * k), rd32(kLayer1 + c.offsets[k])) << "group " << k;
        }
    }
}

TEST_F(FourPixelCompositor, NegativeStrideBuildsUpwards) {
    Args a;
    a.rows = 3;
    a.stride = (u32)-320;
    a.dest = kDest + 640;
    a.width[0] = 16;  // layer 1 moves 16 bytes a row, wrapping at 12
    fill_layer(kLayer1, 2000, 7);
    fill(kDest - 320, 320 * 5, kUntouched);
    compose(a);
    for (u32 r = 0; r < 3; r++)
        for (u32 x = 0; x < 320; x++) {
            u32 wrapped_group = (4 * (x / 4) - 1) % 12 + 1;  // 4g brought back into 1..12
            u32 offset = x < 4 ? x : wrapped_group + x % 4;
            ASSERT_EQ(rd8(kDest + 640 - 320 * r + x), rd8(kLayer1 + 16 * r + offset)) << "row " << r << " x " << x;
        }
    EXPECT_EQ(get_bytes(kDest - 320, 320), std::vector<u8>(320, kUntouched));
    EXPECT_EQ(get_bytes(kDest + 960, 320), std::vector<u8>(320, kUntouched));
}

TEST_F(FourPixelCompositor, RowsBuiltOverTheirOwnLayerFollowTheGroupOrder) {
    // The output one group to the right of layer 1's row: each group reads
    // the four bytes the group before it has just written.
    fill(kLayer1, 400, [](u32 i) { return (u8)(0x10 + i % 60); });
    Args a;
    a.dest = kLayer1 + 4;
    a.width[0] = 960;
    compose(a);
    for (u32 x = 0; x < 324; x++) ASSERT_EQ(rd8(kLayer1 + x), 0x10 + x % 4) << x;
}

TEST_F(FourPixelCompositor, WindowBytesGoThroughTheAdapter) {
    // The same three layers composited into plain memory, and into a row
    // that runs into the VGA window from below with layer 3 inside it.
    VgaView::mode_13h();
    fill(kLayer1, 324 * 2, [](u32 i) { return (u8)(i % 7 < 3 ? 0x80 : i); });
    fill(kLayer2, 324 * 2, [](u32 i) { return (u8)(i % 5 < 2 ? 0x90 : i * 3); });
    for (u32 i = 0; i < 324 * 2; i++) vga_write8(0xA8000 + i, (u8)(i * 11));
    fill(0x2E0000, 324 * 2, [](u32 i) { return (u8)(i * 11); });

    Args plain;
    plain.row[2] = 0x2E0000;
    plain.rows = 2;
    compose(plain);
    drop_args();
    const std::vector<u8> want = get_bytes(kDest, 640);

    Args window = plain;
    window.row[2] = 0xA8000;
    window.dest = 0xA0000 - 200;
    compose(window);
    EXPECT_EQ(get_bytes(0xA0000 - 200, 640), want);
    EXPECT_EQ(polls(), 2 * 80);
}
