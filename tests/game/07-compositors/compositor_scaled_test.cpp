// The two-pixel scaled layer compositor: its patch phase, the scaling of
// columns and rows, its poll points and its frame on the guest stack.
#include "tests/game/07-compositors/compositor_fixture.h"

class ScaledCompositor : public CompositorTest<52> {
protected:
    // Displacement slot of layer l (0..2) for the left or right pixel of pair k.
    static u32 left_slot(u32 l, u32 k) {
        const u32 base[3] = {0x432E36, 0x432E4B, 0x432E74};
        return base[l] + 102 * k;
    }
    static u32 right_slot(u32 l, u32 k) { return left_slot(l, k) + 6; }

    struct Args {
        u32 row[3] = {kLayer1, kLayer2, kLayer3};
        u32 dest = kDest;
        u32 width[3] = {324, 324, 324};
        u32 stride = 320;
        i32 rows = 1;
        u32 step = 0x10000;
        u32 start[3] = {0, 0, 0};
    };

    // Pushes the arguments, calls the routine with distinct register
    // values, expects the registers, flags other than CF, ESP and the frame
    // as the routine leaves them, and leaves the arguments on the stack.
    void compose(const Args& a) {
        push_args({a.row[0], a.row[1], a.row[2], a.dest, a.width[0], a.width[1], a.width[2], a.stride, (u32)a.rows,
                   a.step, a.start[0], a.start[1], a.start[2]});
        set_registers(0xAAAA0001, 0xDDDD0002, 0xBBBB0003, 0xCCCC0004);
        R.CF = 0;
        RegisterSnapshot entry = RegisterSnapshot::take();
        call_guest(mxls_432cf0);
        RegisterSnapshot after = RegisterSnapshot::take();
        after.flags[0] = entry.flags[0];
        EXPECT_EQ(after, entry);
        EXPECT_EQ(R.ESP, kArgs);
        // push EBP, EBP = ESP, a dword local (the row position), pushad.
        EXPECT_EQ(rd32(kEntry - 4), entry.gpr[5]);
        RegisterSnapshot framed = entry;
        framed.gpr[5] = kEntry - 4;
        expect_pushad_block(kEntry - 8, framed, kEntry - 8);
    }
    // Layers of mixed opaque and transparent bytes, as many of each as given.
    void fill_mixed_layers(u32 bytes1, u32 bytes2, u32 bytes3) {
        fill(kLayer1, bytes1, [](u32 i) { return (u8)(i % 5 == 0 ? 0x80 + i % 97 : i % 113); });
        fill(kLayer2, bytes2, [](u32 i) { return (u8)(i % 3 == 0 ? 0x90 : 0x10 + i % 91); });
        fill(kLayer3, bytes3, [](u32 i) { return (u8)(i % 127); });
    }
    // What a call leaves that the guest can see: the output rows, the code
    // with its displacement slots, the arguments, the frame, the registers
    // and flags, and the poll points it passed.
    struct CallState {
        std::vector<u8> out, code, args, frame;
        RegisterSnapshot regs;
        int polls;
    };
    CallState compose_with_budget(u32 step, const u32 (&width)[3], const u32 (&start)[3], i32 rows, int budget,
                                  u32 out_rows, u32 dest = kDest) {
        fill(dest, 320 * out_rows, kUntouched);
        rt_poll_budget = budget;
        Args a;
        a.dest = dest;
        a.step = step;
        a.rows = rows;
        std::copy(width, width + 3, a.width);
        std::copy(start, start + 3, a.start);
        compose(a);
        // The scheduler, where it ran, started a fresh budget of 4000.
        const int polls = rt_poll_budget > budget ? budget + 4000 - rt_poll_budget : budget - rt_poll_budget;
        CallState s{get_bytes(dest, 320 * out_rows), get_bytes(0x432E36, 102 * 160), get_bytes(kArgs, 52),
                    get_bytes(kEntry - 8, 36), RegisterSnapshot::take(), polls};
        drop_args();
        return s;
    }
    static void expect_same(const CallState& a, const CallState& b) {
        EXPECT_TRUE(a.out == b.out);
        EXPECT_TRUE(a.code == b.code);
        EXPECT_EQ(a.args, b.args);
        EXPECT_EQ(a.frame, b.frame);
        EXPECT_EQ(a.regs, b.regs);
        EXPECT_EQ(a.polls, b.polls);
    }
    // Layer 1 rows each filled with their own row number (its low 7 bits,
    // opaque): output row r shows which layer row it was built from.
    void number_rows(u32 rows, u32 width) {
        for (u32 r = 0; r < rows; r++) fill(kLayer1 + width * r, width, (u8)(r & 0x7F));
    }
};

TEST_F(ScaledCompositor, PatchesEveryPixelOfEveryLayer) {
    struct Case {
        u32 width[3], start[3], step;
        std::vector<std::array<u32, 7>> groups;  // k, then layer 1 left, right, layer 2 ..., layer 3 ...
        std::array<u32, 3> starts_after;
    };
    const Case cases[] = {
        {{324, 960, 324},
         {10, 500, 300},
         0x8000,
         {{0, 10, 10, 500, 500, 300, 300}, {1, 11, 11, 501, 501, 301, 301}, {159, 169, 169, 659, 659, 139, 139}},
         {170, 660, 140}},
        {{960, 324, 324},
         {100, 50, 33},
         0x20000,
         {{0, 100, 102, 50, 52, 33, 35},
          {67, 368, 370, 318, 320, 301, 303},
          {68, 372, 374, 2, 4, 305, 307},
          {159, 736, 738, 46, 48, 29, 31}},
         {740, 50, 33}},
        {{960, 324, 324},
         {100, 50, 33},
         0x8000,
         {{0, 100, 100, 50, 50, 33, 33}, {159, 259, 259, 209, 209, 192, 192}},
         {260, 210, 193}},
        {{324, 324, 324},
         {0, 0, 0},
         0x18000,
         {{0, 0, 1, 0, 1, 0, 1}, {1, 3, 4, 3, 4, 3, 4}, {2, 6, 7, 6, 7, 6, 7}},
         {160, 160, 160}},  // 480 brought back by the wrap width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        Args a;
        std::copy(c.width, c.width + 3, a.width);
        std::copy(c.start, c.start + 3, a.start);
        a.step = c.step;
        compose(a);
        for (const auto& g : c.groups)
            for (u32 l = 0; l < 3; l++) {
                EXPECT_EQ(rd32(left_slot(l, g[0])), g[1 + 2 * l]) << "pair " << g[0] << " layer " << l + 1;
                EXPECT_EQ(rd32(right_slot(l, g[0])), g[2 + 2 * l]) << "pair " << g[0] << " layer " << l + 1;
            }
        for (u32 l = 0; l < 3; l++) EXPECT_EQ(arg(10 + l), c.starts_after[l]) << "start column of layer " << l + 1;
        for (u32 l = 0; l < 3; l++) EXPECT_EQ(arg(4 + l), c.width[l]) << "the widths come back";
        EXPECT_EQ(arg(8), 0u);
        drop_args();
    }
}

TEST_F(ScaledCompositor, CarryOfTheLastColumnStepIsLeftInCf) {
    Args a;
    a.step = 0x8000;
    compose(a);
    EXPECT_EQ(R.CF, 1);
    drop_args();
    a.step = 0x10000;
    compose(a);
    EXPECT_EQ(R.CF, 0);
}

TEST_F(ScaledCompositor, RowCountsBelowOneStillPatch) {
    fill(kDest, 640, kUntouched);
    for (i32 rows : {0, -4}) {
        rt_poll_budget = kBudget;
        wr32(kEntry - 8, 0xFFFFFFFF);
        Args a;
        a.rows = rows;
        a.step = 0x8000;
        a.start[0] = 10;
        compose(a);
        EXPECT_EQ(rd32(right_slot(0, 159)), 169u);
        EXPECT_EQ(arg(10), 170u);
        EXPECT_EQ(arg(8), (u32)rows);
        EXPECT_EQ(rd32(kEntry - 8), 0u) << "the row position is set";
        EXPECT_EQ(polls(), 159);
        drop_args();
    }
    EXPECT_EQ(get_bytes(kDest, 640), std::vector<u8>(640, kUntouched));
}

TEST_F(ScaledCompositor, RowsFollowTheStepAndPollPerSourceRow) {
    struct Case {
        u32 step;
        std::vector<u8> source_rows;  // the layer row each output row shows
        int polls;
    };
    const Case cases[] = {
        {0x18000, {0, 1, 3, 4}, 159 + 6 + 3},
        {0x10000, {0, 1, 2}, 164},
        {0x28000, {0, 2}, 165},
        {0x8000, {0, 0, 1, 1, 2, 2}, 167},
        {0xC000, {0, 0, 1, 2, 3, 3, 4, 5, 6}, 173},
        {0, {0, 0, 0}, 161},
        {0x8000, {0}, 159},
        {0x10000, {0}, 160},
        {0x28000, {0}, 161},
    };
    number_rows(40, 324);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        rt_poll_budget = kBudget;
        fill(kDest, 320 * 12, kUntouched);
        Args a;
        a.step = c.step;
        a.rows = (i32)c.source_rows.size();
        compose(a);
        drop_args();
        for (u32 r = 0; r < c.source_rows.size(); r++)
            EXPECT_EQ(get_bytes(kDest + 320 * r, 320), std::vector<u8>(320, c.source_rows[r])) << "row " << r;
        EXPECT_EQ(rd8(kDest + 320 * c.source_rows.size()), kUntouched);
        EXPECT_EQ(polls(), c.polls);
    }
}

TEST_F(ScaledCompositor, WholeStepsBeyondTenBitsMoveRowsNotColumns) {
    // High 16 bits 401h: the column increment is 1 (401h AND 3FFh), while
    // every output row moves the layers on by 401h rows.
    Args a;
    a.width[0] = 4;
    a.step = 0x4010000;
    a.rows = 2;
    fill(kLayer1, 4 * 0x402, [](u32 i) { return (u8)(i / 4 % 0x40); });
    put_bytes(kLayer1 + 4 * 0x401, {0x0F, 0x10});
    compose(a);
    EXPECT_EQ(rd32(right_slot(0, 0)), 1u);
    EXPECT_EQ(rd8(kDest + 320), 0x0F) << "row 1 reads layer row 401h";
    EXPECT_EQ(rd8(kDest + 321), 0x10);
    EXPECT_EQ(polls(), 159 + 2 * 0x401 + 1);
}

TEST_F(ScaledCompositor, StartColumnsAtAndAboveTheWrapWidth) {
    struct Case {
        u32 width, start, step;
        std::array<u32, 4> pixels;  // the offsets pixels 0 to 3 read
    };
    const Case cases[] = {
        {324, 320, 0x10000, {320, 1, 2, 3}},    // the first margin byte, then wrapped
        {960, 960, 0x10000, {960, 1, 2, 3}},    // the next row's first byte
        {324, 350, 0x20000, {350, 32, 34, 36}},  // above the wrap width: reduced once a step
        {0, 50, 0x20000, {50, 56, 62, 68}},     // row width 0 wraps at -4
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        Args a;
        a.width[0] = c.width;
        a.start[0] = c.start;
        a.step = c.step;
        a.rows = 2;
        fill(kLayer1, 2000, [](u32 i) { return (u8)(i % 127); });
        compose(a);
        drop_args();
        for (u32 j = 0; j < 4; j++) {
            u32 slot = j % 2 ? right_slot(0, j / 2) : left_slot(0, j / 2);
            EXPECT_EQ(rd32(slot), c.pixels[j]) << "pixel " << j;
            EXPECT_EQ(rd8(kDest + j), rd8(kLayer1 + c.pixels[j])) << "pixel " << j;
            EXPECT_EQ(rd8(kDest + 320 + j), rd8(kLayer1 + (c.step >> 16) * c.width + c.pixels[j]))
                << "pixel " << j << " of row 1";
        }
    }
}

TEST_F(ScaledCompositor, PixelRuleOfTheThreeLayers) {
    struct Case {
        std::array<u8, 2> l1, l2, l3, want;
    };
    const Case cases[] = {
        {{0x44, 0x33}, {0x01, 0x01}, {0x02, 0x02}, {0x44, 0x33}},
        {{0x80, 0x80}, {0x08, 0x07}, {0x02, 0x02}, {0x08, 0x07}},
        {{0x80, 0x01}, {0xC0, 0xB0}, {0x10, 0x0F}, {0x10, 0x01}},
        {{0xFF, 0x81}, {0x05, 0x90}, {0x0E, 0x0D}, {0x05, 0x0D}},
        {{0x85, 0x90}, {0x11, 0x22}, {0x02, 0x02}, {0x11, 0x22}},
        {{0xFF, 0x80}, {0x90, 0x12}, {0x81, 0x22}, {0x81, 0x12}},
        {{0x80, 0x80}, {0x80, 0x80}, {0x80, 0x80}, {0x80, 0x80}},
    };
    Args a;
    a.rows = 7;
    for (u32 r = 0; r < 7; r++)
        for (u32 k = 0; k < 162; k++)
            for (u32 i = 0; i < 2; i++) {
                const Case& c = cases[(k + r) % 7];
                wr8(kLayer1 + 324 * r + 2 * k + i, c.l1[i]);
                wr8(kLayer2 + 324 * r + 2 * k + i, c.l2[i]);
                wr8(kLayer3 + 324 * r + 2 * k + i, c.l3[i]);
            }
    // Once through host memory, once with the output in the VGA window.
    VgaView::mode_13h();
    for (u32 dest : {kDest, 0xA0000u + 0x1000}) {
        a.dest = dest;
        compose(a);
        drop_args();
        for (u32 r = 0; r < 7; r++)
            for (u32 k = 0; k < 160; k++)
                for (u32 i = 0; i < 2; i++)
                    ASSERT_EQ(rd8(dest + 320 * r + 2 * k + i), cases[(k + r) % 7].want[i])
                        << "row " << r << " pair " << k;
    }
}

TEST_F(ScaledCompositor, PairsAcrossTheWindowEdgeAreSplit) {
    VgaView::mode_13h();
    fill(kLayer1, 324, [](u32 i) { return (u8)(0x20 + i % 90); });
    Args a;
    a.dest = 0xA0000 - 319;  // pair 159: left byte at 9FFFFh, right byte at A0000h
    compose(a);
    EXPECT_EQ(get_bytes(0xA0000 - 319, 320), get_bytes(kLayer1, 320));
    EXPECT_EQ(M[0xA0000], 0);
}

TEST_F(ScaledCompositor, OutputRowsMoveOneStrideEach) {
    number_rows(300, 324);
    fill(kDest - 320, 320 * 170, kUntouched);
    for (u32 step : {0x9000u, 0x1C000u}) {
        rt_poll_budget = kBudget;
        Args a;
        a.step = step;
        a.rows = 168;
        compose(a);
        drop_args();
        for (u32 r = 0; r < 168; r++)
            ASSERT_EQ(get_bytes(kDest + 320 * r, 320), std::vector<u8>(320, (u8)(((u64)r * step >> 16) & 0x7F)))
                << "row " << r;
        EXPECT_EQ(get_bytes(kDest - 320, 320), std::vector<u8>(320, kUntouched));
        EXPECT_EQ(get_bytes(kDest + 320 * 168, 320), std::vector<u8>(320, kUntouched));
        EXPECT_EQ(polls(), (int)(159 + 167 + (168 * step >> 16)));
    }
}

TEST_F(ScaledCompositor, RowsBuiltOverTheirOwnLayerFollowThePairOrder) {
    fill(kLayer1, 400, [](u32 i) { return (u8)(0x10 + i % 60); });
    Args a;
    a.dest = kLayer1 + 2;
    a.width[0] = 960;
    compose(a);
    for (u32 x = 0; x < 322; x++) ASSERT_EQ(rd8(kLayer1 + x), 0x10 + x % 2) << x;
}

TEST_F(ScaledCompositor, QuietAndSteppedPatchLeaveTheSameGuestState) {
    // With a poll budget above the 159 patch steps the patch is made in
    // host values; at 159 or below it goes step by step through the memory
    // rule and the scheduler runs at the poll point where the budget ends.
    // Both must leave every guest-visible byte, register and flag alike.
    fill_mixed_layers(324 * 64, 960 * 64, 324 * 64);
    struct Case {
        u32 step;
        u32 width[3], start[3];
        i32 rows;
    } cases[] = {
        {0x8000, {324, 960, 324}, {10, 500, 300}, 40},
        {0x14000, {324, 960, 0}, {319, 959, 50}, 30},
        {0x1FFFF, {960, 324, 324}, {700, 330, 3}, 20},
        {0xC000, {324, 960, 324}, {0, 0, 0}, 0},
        {0x1008000, {132, 324, 68}, {200, 700, 64}, 1},  // steps of 256 or 257 columns, more than a wrap width
    };
    auto run = [&](const Case& c, int budget) {
        fill(0x432E36, 102 * 160, 0xA5);
        return compose_with_budget(c.step, c.width, c.start, c.rows, budget, 41);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.step);
        const CallState quiet = run(c, kBudget);
        for (int budget : {1, 100, 159, 160, 161}) {
            SCOPED_TRACE(budget);
            expect_same(run(c, budget), quiet);
        }
    }
}

TEST_F(ScaledCompositor, KeptPlansLeaveTheSameGuestStateAsTheSteppedPatch) {
    // A run of calls as a frame of the world view makes them: layers seen
    // for the first time, layers an earlier call had too, a call repeated
    // after the guest overwrote some of its slots, and a call repeated
    // after 36 other layers came in between.  Made once with the quiet
    // patch and once step by step (a poll budget of 100, where no patch is
    // kept), every call must leave the same guest state.
    fill_mixed_layers(960 * 16, 960 * 16, 960 * 16);
    struct Call {
        u32 step;
        u32 width[3], start[3];
        i32 rows;
        bool overwrite_slots;  // before the call
    };
    std::vector<Call> calls = {
        {0x20000, {960, 324, 324}, {151, 77, 51}, 6, false},
        {0x20000, {960, 0, 324}, {151, 77, 51}, 4, false},  // layers 1 and 3 as before
        {0x20000, {960, 324, 324}, {151, 77, 51}, 6, true},
        {0x1A000, {960, 324, 132}, {151, 77, 51}, 5, false},  // the same columns at another step
    };
    for (u32 k = 0; k < 12; k++) calls.push_back({0x20000, {324, 324, 324}, {7 * k + 3, 7 * k + 200, 7 * k + 100}, 1, false});
    calls.push_back(calls[0]);
    calls.push_back(calls[2]);

    auto run = [&](int budget) {
        fill(0x432E36, 102 * 160, 0xA5);
        std::vector<CallState> states;
        for (const Call& c : calls) {
            if (c.overwrite_slots) {
                wr32(left_slot(1, 7), 0x12345678);
                wr32(right_slot(0, 159), 0);
                wr8(left_slot(2, 40) + 3, 0x77);
            }
            states.push_back(compose_with_budget(c.step, c.width, c.start, c.rows, budget, 7));
        }
        return states;
    };
    const std::vector<CallState> quiet = run(kBudget), stepped = run(100);
    for (size_t i = 0; i < calls.size(); i++) {
        SCOPED_TRACE(i);
        expect_same(stepped[i], quiet[i]);
    }
    EXPECT_EQ(rd32(left_slot(1, 7)), 77u + 2 * 14) << "the overwritten slot holds its offset again";
}

TEST_F(ScaledCompositor, LayerReadFromTheFrameSeesTheRowCountOfEachRow) {
    // Layer 1 is the row count argument itself, held on its row (a step
    // below 1.0, or a row width of 0): each output row shows the count the
    // row phase has left there by the time the row is made, 5 for row 0,
    // then 4, 3, 2, 1; so the frame's stores are never taken as done late
    // or the layer's bytes as unchanged.
    fill_mixed_layers(0, 324 * 8, 324 * 8);
    struct Case {
        u32 step, width;
        u32 pixels;  // the pixels that read the count's low byte
    } cases[] = {
        {0x100, 960, 256},  // the column moves on once, at pixel 256
        {0x10000, 0, 1},    // offsets 0, 5, 10, ...
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        rt_poll_budget = kBudget;
        fill(kDest, 320 * 6, kUntouched);
        Args a;
        a.row[0] = kArgs + 32;
        a.width[0] = c.width;
        a.step = c.step;
        a.rows = 5;
        compose(a);
        drop_args();
        for (u32 r = 0; r < 5; r++)
            EXPECT_EQ(get_bytes(kDest + 320 * r, c.pixels), std::vector<u8>(c.pixels, (u8)(5 - r))) << "row " << r;
        EXPECT_EQ(rd8(kDest + 320 * 5), kUntouched);
    }
}

TEST_F(ScaledCompositor, RowsThroughHostPointersMatchThePairByPairRows) {
    // The same calls with the output in host memory (rows made through host
    // pointers) and in the VGA window (pair by pair through the memory rule):
    // the same bytes, arguments, frame, registers and poll points.  Layer
    // 1 has stretches that are all opaque, all see-through and mixed, cut
    // differently on every row; the layers behind wrap at 320 (alike after
    // 160 pixels at a step of 2.0), at 128 (after 64), or are held on one
    // row, so that both, one or neither of them repeat; below a step of 1.0
    // every layer stays on its row for a few rows.
    for (u32 i = 0; i < 960 * 40; i++) {
        const u32 c = i % 960, kind = (c / 64 + i / 960) % 4;
        wr8(kLayer1 + i, (u8)(kind == 0 ? (c % 5 == 0 ? 0x85 : c % 113) : kind == 1 ? 0x80 : 0x10 + c % 100));
    }
    fill_mixed_layers(0, 324 * 40, 324 * 40);
    struct Case {
        u32 step;
        u32 width[3], start[3];
    } cases[] = {
        {0x20000, {960, 324, 324}, {151, 77, 51}},
        {0x20000, {960, 324, 324}, {0, 0, 320}},  // pixel 160 reads offset 320 of layer 2, pixel 0 offset 0
        {0x20000, {960, 324, 132}, {151, 77, 51}},
        {0x20000, {960, 0, 324}, {151, 77, 51}},
        {0x20000, {960, 132, 0}, {151, 77, 51}},  // the middle layer alike after 160 pixels, the back one not
        {0x20000, {132, 132, 132}, {100, 77, 51}},  // every layer alike after 64 pixels (water)
        {0x18000, {960, 324, 324}, {100, 10, 300}},
        {0xC000, {960, 324, 324}, {151, 77, 51}},  // every layer held while it stays on its row
    };
    VgaView::mode_13h();
    // Through host pointers by every row kernel the processor can run (byte
    // by byte, SSE4.1, AVX2, AVX-512).
    for (int kernel : {0, 1, 2, 3}) {
        if (!scaled_use_kernel(kernel)) continue;
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kernel " << kernel << " " << std::hex << c.step << " "
                                            << c.width[1] << " " << c.width[2] << " " << c.start[0]);
            CallState state[2];
            const u32 dest[2] = {kDest, 0xA0000 + 0x1000};
            for (u32 v = 0; v < 2; v++) {
                state[v] = compose_with_budget(c.step, c.width, c.start, 12, kBudget, 12, dest[v]);
                // The output row argument, the one that differs, in the
                // arguments and in the frame that reaches over them.
                std::fill_n(state[v].args.begin() + 12, 4, 0);
                std::fill_n(state[v].frame.begin() + (kArgs + 12 - (kEntry - 8)), 4, 0);
            }
            expect_same(state[0], state[1]);
        }
    }
    scaled_use_kernel(-1);
}
