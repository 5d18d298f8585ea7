// The replay's two logs: the landscape undo log and the input log.
#include "tests/game/05-main/games_fixture.h"

using namespace mxls;

class UndoLog : public GamesTest {
protected:
    void SetUp() override {
        GamesTest::SetUp();
        call_guest(mxls_41a58e);
        wr32(replay_armed, 1);
        wr32(replay_lost_count, 3);
    }
    // Logs a rectangle as a caller does: the target's row step pushed first.
    void log_rect(u32 image, u32 target, u32 row_bytes, u32 rows, u32 image_stride, u32 target_stride) {
        push32(target_stride);
        push32(image_stride);
        R.EAX = image;
        R.EDX = target;
        R.EBX = row_bytes;
        R.ECX = rows;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
        const u32 esp = R.ESP;
        call_guest(mxls_41a65c);
        EXPECT_EQ(R.ESP, esp + 8);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
    }
    static void paint(u32 target, u32 w, u32 h, u8 v) {
        for (u32 r = 0; r < h; r++) guest_fill(target + 960 * r, v, w);
    }
};

TEST_F(UndoLog, OverlappingRectanglesComeBackToTheFirstContent) {
    for (u32 i = 0; i < 960 * 40; i++) wr8(LandscapeMap + i, (u8)(i * 7));
    const auto before = get_bytes(LandscapeMap, 960 * 40);
    const u32 a = LandscapeMap + 960 * 5 + 100, b = LandscapeMap + 960 * 9 + 105;
    log_rect(0x64B5D0, a, 13, 12, 13, 960);
    EXPECT_EQ(rd32(undo_store_ptr), UndoStore + 156);  // 13 x 12 kept
    paint(a, 13, 12, 1);
    log_rect(0x64B5D0, b, 21, 7, 21, 960);
    paint(b, 21, 7, 2);
    EXPECT_EQ(rd32(undo_count), 2u);
    const auto rec = UndoTable + LandscapeUndoRecord_size;
    EXPECT_EQ(rd32(rec + LandscapeUndoRecord_image), 0x64B5D0u);
    EXPECT_EQ(rd32(rec + LandscapeUndoRecord_target), b);
    EXPECT_EQ(rd32(rec + LandscapeUndoRecord_row_bytes), 21u);
    EXPECT_EQ(rd32(rec + LandscapeUndoRecord_rows), 7u);
    EXPECT_EQ(rd32(rec + LandscapeUndoRecord_image_stride), 21u);
    EXPECT_EQ(rd32(rec + LandscapeUndoRecord_target_stride), 960u);

    const u32 ptr = rd32(undo_store_ptr);
    call_keeping_all_but_eax(mxls_41a5b3);
    EXPECT_EQ(get_bytes(LandscapeMap, 960 * 40), before);
    EXPECT_EQ(rd32(undo_logging), 0u);
    EXPECT_EQ(rd32(undo_count), 2u);
    EXPECT_EQ(rd32(undo_store_ptr), ptr);
}

TEST_F(UndoLog, The257thRectangleGivesTheReplayUp) {
    for (u32 i = 0; i < 256; i++) log_rect(0, LandscapeMap, 1, 1, 1, 960);
    EXPECT_EQ(rd32(undo_count), 256u);
    EXPECT_EQ(rd32(replay_armed), 1u);
    log_rect(0, LandscapeMap, 1, 1, 1, 960);
    EXPECT_EQ(rd32(undo_count), 256u);
    EXPECT_EQ(R.EDX, 0u);
    EXPECT_EQ(rd32(replay_armed), 0u);
    EXPECT_EQ(rd32(replay_lost_count), 0u);
    EXPECT_EQ(rd32(undo_logging), 0u);
}

TEST_F(UndoLog, RoomForRowBytesPlusEightPerRow) {
    // 13 x 12 needs 252 bytes of room: it fits with exactly 252 left, not with 251.
    for (u32 left : {252u, 251u}) {
        call_guest(mxls_41a58e);
        wr32(replay_armed, 1);
        wr32(undo_store_ptr, UndoStore + 0x10000 - left);
        log_rect(0, LandscapeMap, 13, 12, 13, 960);
        EXPECT_EQ(rd32(undo_count), left == 252 ? 1u : 0u) << left;
        EXPECT_EQ(rd32(replay_armed), left == 252 ? 1u : 0u) << left;
    }
    // A rectangle whose 32-bit room would wrap round to a small number is
    // still refused, and nothing is written past the store.
    call_guest(mxls_41a58e);
    wr32(replay_armed, 1);
    const auto log_start = get_bytes(ReplayLog, 64);
    log_rect(0, LandscapeMap, 0x10000 - 8, 0x10000, 1, 960);
    EXPECT_EQ(rd32(undo_count), 0u);
    EXPECT_EQ(rd32(replay_armed), 0u);
    EXPECT_EQ(get_bytes(ReplayLog, 64), log_start);
}

class InputLog : public GamesTest {
protected:
    void SetUp() override {
        GamesTest::SetUp();
        for (u32 f = 0; f < 16; f += 4) wr32(ReplayLastInput + f, 0xFFFFFFFFu);
        wr32(mouse_x, 512);
        wr32(mouse_y, 512);
    }
    void record(u32 t) {
        wr32(tick, t);
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.EDX = 0xD0D0D0D0;
        R.EBP = 0xBBBBBBBB;
        call_guest(mxls_41aa78);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
    }
    void play(u32 t) {
        wr32(tick, t);
        call_guest(mxls_41ab9d);
    }
    static u32 word(u32 i) { return rd32(ReplayLog + 4 * i); }
};

TEST_F(InputLog, KeyTableValuesAndMaskRoundTrip) {
    const u8 scans[26] = {0x4B, 0x4D, 0x48, 0x50, 0x1C, 0x39, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41,
                          0x42, 0x43, 0x44, 0x57, 0x32, 0x38, 0x02, 0x03, 0x04, 0x05, 0x06, 0x0C, 0x0D};
    for (u32 b = 0; b < 26; b++) {
        guest_fill(KeySnapshot, 0, 256);
        wr8(KeySnapshot + scans[b], 0x80);
        call_guest(mxls_41a92b);
        EXPECT_EQ(R.EAX, 1u << b) << b;
        guest_fill(KeySnapshot, 0, 256);
        R.EAX = 1u << b;
        call_keeping_all_but_eax(mxls_41a7e6);
        EXPECT_EQ(rd8(KeySnapshot + scans[b]), b < 20 ? 1 : b - 18) << b;  // key 2 gives 2, = gives 7
    }
    // Clearing touches only the 26 game keys and leaves EAX but AH.
    guest_fill(KeySnapshot, 9, 256);
    R.EAX = 0x12345678;
    call_keeping_all_but_eax(mxls_41a747);
    EXPECT_EQ(R.EAX, 0x12340078u);
    for (u32 s = 0; s < 256; s++) {
        const bool game_key = std::find(std::begin(scans), std::end(scans), s) != std::end(scans);
        EXPECT_EQ(rd8(KeySnapshot + s), game_key ? 0 : 9) << s;
    }
}

TEST_F(InputLog, RecordsChangesOnlyAndPlaysTheHeldKeyBack) {
    record(500);  // the first tick writes a full group even with nothing pressed
    EXPECT_EQ(rd32(replay_index), 5u);
    EXPECT_EQ(word(0), 500u);
    EXPECT_EQ(word(1), 0x10000200u);
    EXPECT_EQ(word(2), 0x20000200u);
    EXPECT_EQ(word(3), 0x30000000u);
    EXPECT_EQ(word(4), 0x40000000u);
    record(501);
    EXPECT_EQ(rd32(replay_index), 5u);
    wr8(KeySnapshot + 0x4B, 1);  // cursor left for 100 ticks
    record(502);
    wr32(mouse_x, 600);  // a mouse movement is recorded too
    for (u32 t = 503; t < 602; t++) record(t);
    wr8(KeySnapshot + 0x4B, 0);
    record(602);
    EXPECT_EQ(rd32(replay_index), 5u + 2 + 2 + 2);
    EXPECT_EQ(word(5), 502u);
    EXPECT_EQ(word(6), 0x40000001u);
    EXPECT_EQ(word(7), 503u);
    EXPECT_EQ(word(8), 0x10000258u);
    EXPECT_EQ(word(9), 602u);
    EXPECT_EQ(word(10), 0x40000000u);

    wr32(replay_length, rd32(replay_index));
    wr32(replay_index, 0);
    for (u32 f = 0; f < 16; f += 4) wr32(ReplayLastInput + f, 0xFFFFFFFFu);
    wr32(mouse_x, 512);
    wr8(KeySnapshot + 0x1E, 5);  // not a game key: passes through
    u32 held = 0;
    for (u32 t = 500; t < 700; t++) {
        wr8(KeySnapshot + 0x4B, 1);  // the live keyboard is ignored
        play(t);
        if (rd8(KeySnapshot + 0x4B)) {
            EXPECT_GE(t, 502u);
            EXPECT_LT(t, 602u);
            held++;
        }
        EXPECT_EQ(rd8(KeySnapshot + 0x1E), 5);
        EXPECT_EQ(rd32(mouse_x), 512u);  // recorded positions are not applied
    }
    EXPECT_EQ(held, 100u);
    EXPECT_EQ(rd32(ReplayLastInput + ReplayLastInput_mouse_x), 0x258u);
}

TEST_F(InputLog, PlaybackEndsAtTheLengthAndWaitsForItsTick) {
    // Groups at ticks 10 and 20; the length cuts after the first tick word.
    const u32 words[] = {10, 0x30000001, 0x40000020, 20, 0x40000001};
    for (u32 i = 0; i < 5; i++) wr32(ReplayLog + 4 * i, words[i]);
    for (u32 f = 0; f < 16; f += 4) wr32(ReplayLastInput + f, 0xFFFFFFFFu);
    wr32(replay_length, 1);
    wr32(mouse_left, 0);
    play(9);  // not its tick yet: the group waits, the last values apply
    EXPECT_EQ(rd32(replay_index), 0u);
    play(10);  // a group starting below the cut is read whole
    EXPECT_EQ(rd32(replay_index), 3u);
    EXPECT_EQ(rd32(mouse_left), 1u);
    EXPECT_EQ(rd8(KeySnapshot + 0x39), 1);  // Space
    wr32(mouse_left, 0);
    play(20);  // past the length: keys clear, the button left alone
    EXPECT_EQ(rd32(replay_index), 3u);
    EXPECT_EQ(rd8(KeySnapshot + 0x39), 0);
    EXPECT_EQ(rd32(mouse_left), 0u);
}

TEST_F(InputLog, AFullLogStartsNoGroupThatWouldNotFit) {
    wr32(ReplayLog + 4 * 16384, 0xA5A5A5A5);  // the occupancy mask's first word
    wr32(replay_index, 16380);
    record(7);  // five words do not fit in the four left
    EXPECT_EQ(rd32(replay_index), 16380u);
    wr32(ReplayLastInput + ReplayLastInput_mouse_x, 512);
    wr32(ReplayLastInput + ReplayLastInput_mouse_y, 512);
    wr32(ReplayLastInput + ReplayLastInput_left_button, 0);
    record(8);  // the key mask and the tick: two words fit
    EXPECT_EQ(rd32(replay_index), 16382u);
    wr32(replay_index, 16384);
    wr8(KeySnapshot + 0x39, 1);
    record(9);
    EXPECT_EQ(rd32(replay_index), 16384u);
    EXPECT_EQ(rd32(ReplayLog + 4 * 16384), 0xA5A5A5A5u);
}
