// Landscape objects: the drop and its schedule, the near tests, save-under
// and restore, the update from the wait to the landing and the stamp, what
// taking an object gives, and the draw.
#include <algorithm>

#include "objects_fixture.h"

namespace objects_test {
namespace {

// Addresses are fixed places in guest memory. The two content tables are interleaved: 24 messages
// of 4 bytes fill 96 bytes (0x462384 to 0x4623E4), then 24 kinds fill the next 96, so one set
// takes 192 bytes and the same stride serves both tables.
constexpr u32 kPicture = 0x4F36A0;
constexpr u32 kSchedule1 = 0x46230C, kSchedule2 = 0x462334, kSchedule3 = 0x46235C;
constexpr u32 kMessages = 0x462384, kKinds = 0x4623E4, kSetStride = 192;
constexpr u32 kAnnouncement = 0x454C34;

// A record is 36 bytes, and the tests use indices 0 to 4. A pos_x of zero marks a record as free,
// which is why the tests free one by clearing that single field.
u32 obj(u32 i) { return LandscapeObject + 36 * i; }

// Fixture for the object tests. SetUp gives the schedules, contents and pictures known values, and
// the helpers start a routine with its argument in EAX or read guest memory back in a form that
// can be compared. Positions and speeds are in 1/512 pixel, so 341 is about two thirds of a pixel
// a pass.
class LandscapeObjectTest : public ObjectsTest {
protected:
    void SetUp() override {
        ObjectsTest::SetUp();
        set(RandomGenerator_seed, 4321);
        set(RandomGenerator_addend, 77);
        set(crate_drops, 1);
        set(current_unit, 0);
        set(current_team, 0);
        // The schedules start at 10, 20 and 30 and rise by 10. The same entry therefore differs
        // between them by more than the random 1 to 5 turns added to it: entry 2 is 30, 40 or 50,
        // so a result shows which schedule was read.
        for (u32 n = 0; n < 10; n++) {
            set(kSchedule1 + 4 * n, 10 + 10 * (i32)n);
            set(kSchedule2 + 4 * n, 20 + 10 * (i32)n);
            set(kSchedule3 + 4 * n, 30 + 10 * (i32)n);
        }
        // Every content of every set gives ammunition of slot 5, unless a
        // test says otherwise; every message is its own template address.
        for (u32 set_index = 0; set_index < 4; set_index++)
            for (u32 c = 0; c < 24; c++) {
                wr32(kKinds + kSetStride * set_index + 4 * c, 5);
                wr32(kMessages + kSetStride * set_index + 4 * c, 0x470000 + 0x100 * set_index + c);
            }
        put_string(kAnnouncement, "AN OBJECT FALLS");
        // The picture: rows 0-22 of both, distinct bytes below 128.
        for (u32 r = 0; r < 23; r++)
            for (u32 c = 0; c < 13; c++) {
                // The values run from 1 to 100 and so never equal 128, the byte the tests fill the
                // empty map with. A stamped pixel can thus be told from an empty one.
                wr8(kPicture + 320 * r + c, (u8)((r * 13 + c) % 100 + 1));
                wr8(kEnergyPicture + 320 * r + c, (u8)((r * 13 + c) % 100 + 101 - 100));
            }
        set(gravity, 0);
        set(turn_length_ticks, 1500);
    }
    // Copies the guest's generator state so that a test can predict the draws. Take the copy
    // before calling the guest routine, because that call moves the state on, and then draw in the
    // same order as the routine does.
    static Lcg generator() { return Lcg{(u32)get(RandomGenerator_seed), (u32)get(RandomGenerator_addend)}; }
    void drop(i32 turn) {
        R.EAX = (u32)turn;
        call_keeping_all_but_eax(mxls_421c49);
    }
    void update() { call_keeping_all_but_eax(mxls_421f32); }
    // An object of content c in record i at pixel (x, y), falling at vy.
    static void falling(u32 i, i32 x, i32 y, i32 vy, u32 content = 0) {
        set(obj(i) + LandscapeObject_pos_x, x * 512);
        set(obj(i) + LandscapeObject_pos_y, y * 512);
        set(obj(i) + LandscapeObject_vel_x, 0);
        set(obj(i) + LandscapeObject_vel_y, vy);
        set(obj(i) + LandscapeObject_rest_count, 0);
        set(obj(i) + LandscapeObject_content, (i32)content);
        set(obj(i) + LandscapeObject_map_offset, 0);
        set(obj(i) + LandscapeObject_hold_timer, 0);
        set(obj(i) + LandscapeObject_descent_timer, 0);
    }
    // Map bytes of the 13 x 12 rectangle whose bottom-middle pixel is (x, y).
    static std::vector<u8> rect(i32 x, i32 y) {
        // Row by row from the top left, 13 bytes a row and 156 in all. The save-under buffer and
        // body() have the same order, so the three can be compared directly.
        std::vector<u8> v;
        for (i32 r = y - 11; r <= y; r++)
            for (i32 c = x - 6; c <= x + 6; c++) v.push_back(rd8(LandscapeMap + 960 * (u32)r + (u32)c));
        return v;
    }
    // The lower 12 rows of the picture, rows 11 to 22, which are what a landed object stamps into
    // the map. The 11 rows above them show only during the slow descent.
    static std::vector<u8> body(u32 picture) {
        std::vector<u8> v;
        for (u32 r = 11; r < 23; r++)
            for (u32 c = 0; c < 13; c++) v.push_back(rd8(picture + 320 * r + c));
        return v;
    }
    struct Queued {
        u32 text, first, second;
        bool operator==(const Queued&) const = default;
    };
    // Reads the queue as a ring of four 12-byte entries, oldest first. Once more than four have
    // been queued the early positions show newer entries, but back() is still the latest one.
    static std::vector<Queued> commentary() {
        std::vector<Queued> v;
        for (u32 i = 0; i < rd32(commentary_queued); i++) {
            const u32 e = CommentaryQueue + 12 * (i & 3);
            v.push_back({rd32(e), rd32(e + 4), rd32(e + 8)});
        }
        return v;
    }
};

// One complete drop with a free record and good ground. The fields that the drop must clear start
// out nonzero, so a reset that does not happen is noticed.
TEST_F(LandscapeObjectTest, DropPlacesAnnouncesAndPlansTheNextDrop) {
    ground(300);
    set(next_drop_turn, 3);
    set(drop_count, 0);
    set(weapon_uses, 4);
    set(follow_hold_ticks, 9);
    set(turn_input, 1);
    // Unit 9 plays next: the drop sound comes from team 2's bank.
    place_unit(0, 40 * 512, 100 * 512);
    place_unit(9, 40 * 512, 200 * 512);
    // The draws follow the routine's own order: column, content, then the extra turns until the
    // next drop. Swapping two of them would make the expected values wrong even though the ranges
    // stay right.
    Lcg lcg = generator();
    const i32 x = lcg.draw(64, 896);
    const i32 content = lcg.draw(0, 23);
    const i32 d = lcg.draw(1, 5);
    drop(3);
    EXPECT_EQ(get(obj(0) + LandscapeObject_pos_x), x * 512);
    // The object starts 128 rows above its spot: 301 - 128 = 173. The spot is one row below the
    // first solid row, 300.
    EXPECT_EQ(get(obj(0) + LandscapeObject_pos_y), 173 * 512);  // spot 301 at zoom 1.0
    EXPECT_EQ(get(obj(0) + LandscapeObject_vel_y), 341);
    EXPECT_EQ(get(obj(0) + LandscapeObject_content), content);
    // Both timers start together and run side by side. The object hangs for 100 passes and then
    // sinks at constant speed for the remaining 75, before gravity takes over.
    EXPECT_EQ(get(obj(0) + LandscapeObject_hold_timer), 100);
    EXPECT_EQ(get(obj(0) + LandscapeObject_descent_timer), 175);
    EXPECT_EQ(get(obj(0) + LandscapeObject_map_offset), 0);
    EXPECT_EQ(get(drop_point_x), x);
    EXPECT_EQ(get(drop_point_y), 301);
    EXPECT_EQ(get(weapon_uses), 0);
    EXPECT_EQ(get(settle_ticks), 50);
    EXPECT_EQ(get(turn_input), 0);
    EXPECT_EQ(get(follow_hold_ticks), 0);
    EXPECT_EQ(get(marker_hidden), 500);
    EXPECT_EQ(get(action_taken), 1);
    EXPECT_EQ(get(message_ticks), 200);  // the announcement is up
    const std::vector<Sound> played = sounds();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].sample, 66u);
    EXPECT_EQ(played[0].volume, 128u);
    EXPECT_EQ(played[0].team, 2u);
    // The camera jumps to the drop point.
    EXPECT_EQ(get(scroll_target_x), 4 * x - 640);
    // The target is four units to a map pixel, less 640 across and 448 down. For row 301 that is
    // 1204 - 448 = 756.
    EXPECT_EQ(get(scroll_target_y), 4 * 301 - 448);
    EXPECT_EQ(get(follow_mode), 1);
    // The drop count was 0, so entry 0 of schedule 1 applies: 10 plus the drawn 1 to 5 turns.
    EXPECT_EQ(get(next_drop_turn), 10 + d);
    EXPECT_EQ(get(drop_count), 1);
}

// Checks when a drop is due, which spots are accepted and at which row the object starts. Spots 17
// to 366 are good. At zoom 1.0 the start is the spot less 128 but at least row 8, so spot 101
// gives 8 and spot 366 gives 238.
TEST_F(LandscapeObjectTest, DropScheduleAndSpotRules) {
    struct Case {
        const char* name;
        i32 drops, turn, ground_top, zoom;
        bool event;
        i32 start_row;  // 0 = no object
    };
    const Case cases[] = {
        {"no drops", 0, 50, 200, 0x10000, false, 0},
        {"one turn early", 1, 6, 200, 0x10000, false, 0},
        {"first solid row 15: spot 16 is rejected", 1, 7, 15, 0x10000, true, 0},
        {"first solid row 16: spot 17", 1, 7, 16, 0x10000, true, 8},
        {"first solid row 100: spot 101 starts at row 8", 2, 7, 100, 0x10000, true, 8},
        {"first solid row 365: spot 366", 3, 7, 365, 0x10000, true, 238},
        {"no ground down to row 365", 1, 7, 366, 0x10000, true, 0},
        {"another zoom starts at row 8", 1, 7, 300, 0x18000, true, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ground of the case before would otherwise stay in the map and give a higher first
        // solid row than this case asks for.
        guest_fill(LandscapeMap, 128, 960 * 400);
        ground(c.ground_top);
        set(obj(0) + LandscapeObject_pos_x, 0);
        set(crate_drops, c.drops);
        set(view_scale, c.zoom);
        set(next_drop_turn, 7);
        set(drop_count, 2);
        Lcg lcg = generator();
        // The draws before d: x and the content, or the x of 16 failed tries
        // (the seed goes on alike whatever the range).
        for (int i = 0; i < (c.start_row != 0 ? 2 : 16); i++) lcg.draw(0, 1);
        // With three drops the extra wait is 1 to 3 turns, otherwise 1 to 5. The range matters to
        // the expected number, although it does not change how the seed advances.
        const i32 range = c.drops == 3 ? 3 : 5;
        const i32 d = lcg.draw(1, range);
        drop(c.turn);
        const u32 base = c.drops == 1 ? kSchedule1 : c.drops == 2 ? kSchedule2 : kSchedule3;
        // A due drop counts and plans the next one even if no spot was found. The count was 2, so
        // entry 2, at byte 8, is the one read: with schedule 1 the next turn is 30 + d.
        if (c.event) {
            EXPECT_EQ(get(drop_count), 3);
            EXPECT_EQ(get(next_drop_turn), get(base + 8) + d);
        } else {
            EXPECT_EQ(get(drop_count), 2);
            EXPECT_EQ(get(next_drop_turn), 7);
        }
        // A nonzero pos_x is a sure sign of a placed object, because the column is drawn from 64
        // up.
        EXPECT_EQ(get(obj(0) + LandscapeObject_pos_x) != 0, c.start_row != 0);
        if (c.start_row != 0) {
            EXPECT_EQ(get(obj(0) + LandscapeObject_pos_y), c.start_row * 512);
        }
    }
}

// The number of objects allowed at once depends on the setting. With three records in use,
// settings 1, 2 and 4 add none, while setting 3 fills record 3 and leaves record 4 free. The next
// drop is planned in either case.
TEST_F(LandscapeObjectTest, DropWithAllAllowedRecordsInUseOnlyPlansTheNextDrop) {
    ground(200);
    for (i32 drops : {1, 2, 4, 3}) {
        SCOPED_TRACE(drops);
        set(crate_drops, drops);
        // Records 0 to 2 are taken at columns 500, 600 and 700, and records 3 and 4 are freed
        // again, so that what one setting placed does not count for the next.
        for (u32 i = 0; i < 5; i++) set(obj(i) + LandscapeObject_pos_x, i < 3 ? (500 + 100 * (i32)i) * 512 : 0);
        for (u32 i = 0; i < 3; i++) set(obj(i) + LandscapeObject_pos_y, 10 * 512);
        set(next_drop_turn, 1);
        set(drop_count, 40);
        set(message_ticks, 0);
        clear_sounds();
        drop(1);
        EXPECT_EQ(get(obj(3) + LandscapeObject_pos_x) != 0, drops == 3);
        EXPECT_EQ(get(obj(4) + LandscapeObject_pos_x), 0);
        // Without a new object there is neither a drop sound nor an announcement, so sound and
        // message go with the placing and not with the schedule.
        EXPECT_EQ(sounds().empty(), drops != 3);
        EXPECT_EQ(get(message_ticks) == 200, drops == 3);
        EXPECT_EQ(get(drop_count), 40);  // stays at 40, reading entry 40
        // Setting 4 shares the third schedule and its 1 to 3 extra turns with setting 3, but keeps
        // the limit of three objects that settings 1 and 2 have.
        const u32 base = drops == 1 ? kSchedule1 : drops == 2 ? kSchedule2 : kSchedule3;
        // Byte 160 is entry 40, past the ten entries SetUp writes, so the value comes from the
        // content tables that follow. For schedule 3 the address is 0x4623FC, kind 6 of the first
        // set, which holds 5: the next drop is then on turn 6 to 8. Changing those tables in SetUp
        // changes this expectation too.
        EXPECT_GE(get(next_drop_turn), get(base + 160) + 1);
        EXPECT_LE(get(next_drop_turn), get(base + 160) + (drops == 1 || drops == 2 ? 5 : 3));
    }
}

// The same cases run against the bombs and then against the objects. The reach is a square and not
// a circle: 23 pixels off on both axes still counts as near, 24 on one axis alone does not.
TEST_F(LandscapeObjectTest, NearTestsReachTwentyThreePixels) {
    struct Case {
        i32 dx, dy;
        u32 near;
    };
    for (Case c : {Case{23, 23, 1}, Case{-23, -23, 1}, Case{24, 0, 0}, Case{0, -24, 0}}) {
        SCOPED_TRACE(c.dx * 100 + c.dy);
        set(bomb(17) + 0, (400 + c.dx) * 512 + 511);
        set(bomb(17) + 4, (200 + c.dy) * 512);
        R.EAX = 400;
        R.EDX = 200;
        // Marker values that must survive the call, as EAX is the only one of these registers that
        // brings back a result. The bomb's extra 511 is the largest fraction of a pixel and must
        // not change its column.
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        call_guest(mxls_421b8c);
        EXPECT_EQ(R.EAX, c.near);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        set(bomb(17), 0);
        set(obj(4) + 0, (400 + c.dx) * 512);
        set(obj(4) + 4, (200 + c.dy) * 512);
        // Both arguments are loaded again, because the first call has put its answer into EAX.
        R.EAX = 400;
        R.EDX = 200;
        call_guest(mxls_421bed);
        EXPECT_EQ(R.EAX, c.near);
        set(obj(4), 0);
    }
    // A free record stands for x 0 with its old y.
    set(bomb(3) + 4, 100 * 512);
    // The test does not skip free records, so a query within 23 pixels of column 0 can match one
    // by its old row. Drops draw their column from 64 up and stay out of that reach.
    R.EAX = 23;
    R.EDX = 100;
    call_guest(mxls_421b8c);
    EXPECT_EQ(R.EAX, 1u);
}

// Saves and restores one record's rectangle, first wholly inside the map and then partly above it.
// The routines find the rectangle by the record's map_offset alone, so the position fields are not
// needed here.
TEST_F(LandscapeObjectTest, SaveUnderAndRestoreLogAndSkipRowsOutsideTheMap) {
    // The pattern repeats every 97 bytes, which does not divide the row length of 960.
    // Neighbouring rows therefore differ, and a copy with a wrong row step would be seen.
    for (u32 b = 0; b < 960 * 20; b++) wr8(LandscapeMap + b, (u8)(b % 97));
    // Record 2 at rows 5 to 16, columns 100 to 112.
    set(obj(2) + LandscapeObject_map_offset, 5 * 960 + 100);
    R.EAX = 2;
    call_keeping_all_but_eax(mxls_421aa2);
    std::vector<u8> saved = get_bytes(ObjectSaveUnder + 156 * 2, 156);
    for (u32 r = 0; r < 12; r++)
        EXPECT_EQ(std::vector<u8>(saved.begin() + 13 * r, saved.begin() + 13 * r + 13),
                  get_bytes(LandscapeMap + 960 * (5 + r) + 100, 13));
    // Wiping the map first makes sure that the bytes found after the restore come from the
    // save-under buffer.
    guest_fill(LandscapeMap, 128, 960 * 20);
    set(undo_logging, 1);
    set(undo_store_ptr, UndoStore);
    set(undo_count, 0);
    R.EAX = 2;
    call_keeping_all_but_eax(mxls_421b10);
    for (u32 r = 0; r < 12; r++)
        EXPECT_EQ(get_bytes(LandscapeMap + 960 * (5 + r) + 100, 13),
                  std::vector<u8>(saved.begin() + 13 * r, saved.begin() + 13 * r + 13));
    // The whole rectangle makes one undo record of 12 rows, not one record for each row.
    EXPECT_EQ(get(undo_count), 1);
    EXPECT_EQ(rd32(UndoTable + LandscapeUndoRecord_target), LandscapeMap + 5 * 960 + 100);
    EXPECT_EQ(rd32(UndoTable + LandscapeUndoRecord_rows), 12u);

    // Three rows above the map: those rows are neither saved nor written back.
    const i32 offset = -3 * 960 + 200;
    set(obj(1) + LandscapeObject_map_offset, offset);
    // The fill bytes on both sides show what is left alone: 0xEE in the buffer for rows not saved,
    // 0x77 in front of the map for rows not written.
    guest_fill(ObjectSaveUnder + 156, 0xEE, 156);
    guest_fill(LandscapeMap - 3 * 960, 0x77, 3 * 960);
    R.EAX = 1;
    call_guest(mxls_421aa2);
    // Three skipped rows of 13 bytes are 39 bytes. Their place in the buffer stays reserved, so
    // map row 0 goes to byte 39 and not to the start, and the restore relies on the same layout.
    EXPECT_EQ(get_bytes(ObjectSaveUnder + 156, 39), std::vector<u8>(39, 0xEE));
    EXPECT_EQ(get_bytes(ObjectSaveUnder + 156 + 39, 13), get_bytes(LandscapeMap + 200, 13));
    guest_fill(ObjectSaveUnder + 156, 0x42, 156);
    R.EAX = 1;
    call_guest(mxls_421b10);
    EXPECT_EQ(get_bytes(LandscapeMap - 3 * 960, 3 * 960), std::vector<u8>(3 * 960, 0x77));
    EXPECT_EQ(get_bytes(LandscapeMap + 8 * 960 + 200, 13), std::vector<u8>(13, 0x42));
    // The second undo record, 24 bytes on, covers only the rows inside the map: it starts at row
    // 0, column 200, and has 12 - 3 = 9 rows.
    EXPECT_EQ(rd32(UndoTable + 24 + LandscapeUndoRecord_target), LandscapeMap + 200);
    EXPECT_EQ(rd32(UndoTable + 24 + LandscapeUndoRecord_rows), 9u);
}

// Records 0 and 2 are in use and stamped, 1 and 4 are free, and 3 is in use but has map_offset 0,
// which means no stamp. Each save-under buffer has its own fill value, so a restore from the wrong
// buffer would show.
TEST_F(LandscapeObjectTest, RestoreAllSkipsFreeAndUnstampedRecords) {
    for (u32 i = 0; i < 5; i++) {
        set(obj(i) + LandscapeObject_map_offset, 100 * 960 + 100 * (i32)i);
        guest_fill(ObjectSaveUnder + 156 * i, (u8)(10 + i), 156);
    }
    set(obj(0) + LandscapeObject_pos_x, 512);
    set(obj(2) + LandscapeObject_pos_x, 512);
    set(obj(3) + LandscapeObject_pos_x, 512);
    set(obj(3) + LandscapeObject_map_offset, 0);
    call_keeping_all_but_eax(mxls_421f07);
    for (u32 i = 0; i < 5; i++)
        EXPECT_EQ(rd8(LandscapeMap + 100 * 960 + 100 * i), i == 0 || i == 2 ? 10 + i : 128) << i;
    // Restoring the map does not free the object; its position stays in the record.
    EXPECT_EQ(get(obj(2) + LandscapeObject_pos_x), 512);
    EXPECT_EQ(get(obj(3) + LandscapeObject_map_offset), 0);
}

// Follows one object through its timers in open air. It is still at row 20 after pass 100, moves
// first in pass 101 and keeps its speed up to pass 175. Pass 176 adds gravity: 341 + 30 = 371. By
// then it has sunk only about 50 rows.
TEST_F(LandscapeObjectTest, WaitSlowDescentThenGravity) {
    set(gravity, 30);
    falling(0, 500, 20, 341);
    set(obj(0) + LandscapeObject_hold_timer, 100);
    set(obj(0) + LandscapeObject_descent_timer, 175);
    set(drop_point_x, 500);
    set(drop_point_y, 250);
    for (int pass = 1; pass <= 176; pass++) {
        set(turn_time_left, 3);
        // Every pass has the camera jump to the drop point.
        set(scroll_target_x, -1);
        set(scroll_target_y, -1);
        set(follow_mode, 0);
        // The clock and the camera fields were spoiled just before, so each pass has to set them
        // again itself; a value left from an earlier pass cannot satisfy the checks.
        update();
        EXPECT_EQ(get(scroll_target_x), 4 * 500 - 640) << pass;
        EXPECT_EQ(get(scroll_target_y), 4 * 250 - 448) << pass;
        EXPECT_EQ(get(follow_mode), 1) << pass;
        if (pass == 100) {
            EXPECT_EQ(get(obj(0) + LandscapeObject_pos_y), 20 * 512);
        }
        if (pass == 101) {
            EXPECT_EQ(get(obj(0) + LandscapeObject_pos_y), 20 * 512 + 341);
        }
        if (pass == 175) {
            EXPECT_EQ(get(obj(0) + LandscapeObject_vel_y), 341);
        }
        EXPECT_EQ(get(turn_time_left), 1500);  // held while it moves
    }
    EXPECT_EQ(get(obj(0) + LandscapeObject_vel_y), 371);  // the first gravity
    EXPECT_EQ(get(box_current_unit_only), 0);
}

// The limit between rest and rebound is 1024, two pixels a pass. Below it the object stops and is
// stamped; from it on the speed is reversed and quartered, so 1024 becomes -256 and 4000 becomes
// -1000.
TEST_F(LandscapeObjectTest, LandingRestsOrRebounds) {
    ground(200);
    struct Case {
        i32 vy, after;
    };
    for (Case c : {Case{1023, 0}, Case{1024, -256}, Case{4000, -1000}}) {
        SCOPED_TRACE(c.vy);
        // Clears the rows above the ground, because the case that comes to rest leaves its stamp
        // there and the next object would meet it.
        guest_fill(LandscapeMap, 128, 960 * 200);
        falling(1, 300, 199, c.vy);
        set(settle_ticks, 0);
        update();
        EXPECT_EQ(get(obj(1) + LandscapeObject_vel_y), c.after);
        // The object stays on row 199, the last empty one, whether it rests or rebounds.
        EXPECT_EQ(get(obj(1) + LandscapeObject_pos_y), 199 * 512);
        EXPECT_EQ(get(obj(1) + LandscapeObject_rest_count), c.after == 0 ? 8 : 0);
        // The offset is that of the rectangle's top left pixel: row 199 - 11 = 188, column 300 - 6
        // = 294. A rebound stamps nothing and leaves it at 0.
        EXPECT_EQ(get(obj(1) + LandscapeObject_map_offset), c.after == 0 ? 188 * 960 + 294 : 0);
        EXPECT_EQ(rd8(LandscapeMap + 960 * 199 + 300) != 128, c.after == 0);
    }
}

// An object lands on flat ground over a patterned patch, rests 62 passes
// before it lets the turn flow go on, and the current unit that walks in
// takes it: the map under it is as before the landing, byte for byte.
TEST_F(LandscapeObjectTest, RestStampAndTakeRestoreTheMap) {
    ground(200);
    // The pattern's bytes are 226 to 249, so none looks empty. Column 300, the object's own, is
    // left out so that it comes down on the flat ground at row 200.
    for (i32 r = 188; r < 200; r++)
        for (i32 col = 294; col <= 306; col++)
            if (col != 300) pixel(col, r, (u8)(r + col));
    const std::vector<u8> before = rect(300, 199);
    set(undo_logging, 1);
    set(undo_store_ptr, UndoStore);
    // A speed of 1000 is below the rebound limit, so the first update already lands and stamps it.
    falling(0, 300, 199, 1000, 7);
    update();
    EXPECT_EQ(rect(300, 199), body(kPicture));
    // The map has to be saved before the picture is written over it; in the other order the buffer
    // would hold the object itself and taking it would leave its picture behind.
    EXPECT_EQ(get_bytes(ObjectSaveUnder, 156), before);
    EXPECT_EQ(get(undo_count), 1);
    int passes = 0;
    set(settle_ticks, 30);
    // The bound of 100 passes ends the loop with a failed check, instead of hanging, if
    // settle_ticks is never released.
    while (get(settle_ticks) != 0 && passes < 100) {
        update();
        passes++;
    }
    EXPECT_EQ(passes, 62);
    // The landing pass leaves the count at 8, so 62 passes for the remaining 248 come to 4 a pass.
    EXPECT_EQ(get(obj(0) + LandscapeObject_rest_count), 256);
    // A crater through the stamp, then the current unit walks in.
    pixel(300, 195, 128);
    place_unit(0, 310 * 512, 199 * 512);
    set(TeamInventory + 4 * 5, 2);
    update();
    EXPECT_EQ(get(obj(0) + LandscapeObject_pos_x), 0);
    EXPECT_EQ(rect(300, 199), before);
    EXPECT_EQ(get(TeamInventory + 4 * 5), 3);
    // Taking the object writes to the map as well, so it adds a second undo record after that of
    // the stamp.
    EXPECT_EQ(get(undo_count), 2);
    EXPECT_EQ(commentary(), (std::vector<Queued>{{0x470200 + 7, 0, 50}}));  // set C, content 7
    EXPECT_EQ(get(weapon_line_ticks), 75);
    const std::vector<Sound> played = sounds();
    // Only the pickup is heard; neither the landing nor the passes at rest add a sound.
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].sample, 68u);
    EXPECT_EQ(played[0].volume, 255u);
}

// Varies one condition at a time around a taker 5 pixels to the side. A unit must be the current
// one and not moving, the object must be at rest and hold_ticks zero. The walking object takes it
// in spite of the hold and the fall.
TEST_F(LandscapeObjectTest, WhoTakesTheObject) {
    struct Case {
        const char* name;
        i32 vy;
        u32 taker;
        i32 unit_hold, moving;
        bool walker, taken;
    };
    const Case cases[] = {
        {"the current unit, at rest", 0, 0, 0, 0, false, true},
        {"not while the object moves", 300, 0, 0, 0, false, false},
        {"another unit passes through", 0, 2, 0, 0, false, false},
        {"not during the unit hold", 0, 0, 75, 0, false, false},
        {"the walking object also during the hold and the fall", 300, 0, 75, 0, true, true},
        {"a moving taker takes nothing", 0, 0, 0, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Moves the 16 units far away, so that only the taker placed below can be near the object.
        for (u32 u = 0; u < 16; u++) place_unit(u, 0, 0);
        set(WalkingObject + WalkingObject_pos_x, 0);
        falling(0, 300, 100, c.vy, 3);
        set(obj(0) + LandscapeObject_descent_timer, 10);  // no gravity, no landing in the air
        set(hold_ticks, c.unit_hold);
        set(unit(0) + UnitRecord_moving, c.moving);
        // The taker's row includes the object's speed, so it stands where the object will be after
        // this pass. In the walker case no unit is near, yet the current team's count goes up.
        if (c.walker) {
            set(WalkingObject + WalkingObject_pos_x, 305 * 512);
            set(WalkingObject + WalkingObject_pos_y, (i32)(100 * 512 + c.vy));
        } else {
            place_unit(c.taker, 305 * 512, 100 * 512 + c.vy);
        }
        set(TeamInventory + 4 * 5, 0);
        update();
        EXPECT_EQ(get(obj(0) + LandscapeObject_pos_x) == 0, c.taken);
        EXPECT_EQ(get(TeamInventory + 4 * 5), c.taken ? 1 : 0);
        EXPECT_EQ(get(box_current_unit_only), 0);
    }
}

// Lists for each kind of content the memory before and after the pickup. The current unit is 5, so
// its team is units 4 to 7, and units 4 and 7 show whether an upgrade reaches the whole team.
TEST_F(LandscapeObjectTest, WhatTheContentGives) {
    set(current_unit, 5);  // team 1
    set(current_team, 1);
    struct Case {
        const char* name;
        u32 kind;
        i32 content_set;
        std::vector<std::pair<u32, i32>> before, after;  // address and value
        std::vector<u32> cells;  // weapon-panel cells derived anew
        bool sample;
        u32 trap_damage;  // 0 = no explosion
    };
    // A team has 22 counts of 4 bytes, 88 bytes in all. Kind 23 is therefore not a slot of team 1:
    // byte 92 is 88 + 4, slot 1 of team 2.
    const u32 cnt = TeamInventory + 88;  // team 1's counts
    const u32 u5 = unit(5), u4 = unit(4), u7 = unit(7);
    const Case cases[] = {
        {"energy 25", 30, 0, {{u5 + UnitRecord_energy, 90}}, {{u5 + UnitRecord_energy, 115}}, {}, true, 0},
        {"energy 50", 31, 0, {{u5 + UnitRecord_energy, 90}}, {{u5 + UnitRecord_energy, 140}}, {}, true, 0},
        {"trap, set 0", 0, 0, {}, {}, {}, false, 25},
        {"trap, set 1", 0, 1, {}, {}, {}, false, 5},
        {"trap, set 2", 0, 2, {}, {}, {}, false, 15},
        {"trap, set 3", 0, 3, {}, {}, {}, false, 25},
        {"bonus 0", 32, 0, {}, {{TeamBonusFlags + 12, 1}, {TeamBonusFlags + 16, 0}}, {}, true, 0},
        {"bonus 1", 33, 0, {}, {{TeamBonusFlags + 16, 1}}, {}, true, 0},
        {"ammunition", 7, 0, {{cnt + 28, 4}}, {{cnt + 28, 5}}, {}, true, 0},
        {"unlimited stays", 7, 0, {{cnt + 28, -1}}, {{cnt + 28, -1}}, {}, true, 0},
        {"kind 18 with the upgrade: slot 18 unlimited", 18, 0, {{cnt + 72, 2}},
         {{cnt + 72, -1}, {u4 + UnitRecord_upgrade_cell5, 1}, {u7 + UnitRecord_upgrade_cell5, 1}}, {5}, true, 0},
        {"kind 18 upgraded already: only the count", 18, 0, {{cnt + 72, 2}, {u5 + UnitRecord_upgrade_cell5, 1}},
         {{cnt + 72, 3}, {u4 + UnitRecord_upgrade_cell5, 0}}, {}, true, 0},
        {"kind 20: cell 3, the count stays limited", 20, 0, {{cnt + 80, 2}},
         {{cnt + 80, 3}, {u4 + UnitRecord_upgrade_cell3, 1}}, {3}, true, 0},
        {"kind 34: bonus 2 and everything of kind 19", 34, 0, {{cnt + 76, 0}},
         {{TeamBonusFlags + 20, 1}, {cnt + 76, 1}, {u7 + UnitRecord_upgrade_cell9, 1}}, {9}, true, 0},
        {"kind 23 reaches into the next team's counts", 23, 0, {{cnt + 92, 6}}, {{cnt + 92, 7}}, {}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_explosions();
        // Leftover sounds would spoil the counts below, since each case expects exactly its own.
        clear_sounds();
        // Spare cells 24-29 named after their number; cells 3, 5 and 9 blank.
        for (u32 k = 0; k < 30; k++) wr32(weapon_panel_grid + 20 * k, k >= 24 ? 0x1000 + k : 0);
        for (u32 u = 4; u < 8; u++)
            for (u32 f : {UnitRecord_upgrade_cell5, UnitRecord_upgrade_cell3, UnitRecord_upgrade_cell9})
                set(unit(u) + f, 0);
        // Four teams with three flags of 4 bytes each. Team 1's flags start at byte 12, which is
        // why the cases name 12, 16 and 20 for bonus 0, 1 and 2.
        guest_fill(TeamBonusFlags, 0, 48);
        for (const auto& [address, value] : c.before) set(address, value);
        set(object_effect_level, c.content_set);
        // Only the table that should be read gets the kind: the fourth set with a nonzero option,
        // the third with option 0. The others still give slot 5, so a wrong choice of set shows as
        // a wrong effect.
        wr32(kKinds + kSetStride * (c.content_set != 0 ? 3 : 2) + 4 * 9, c.kind);
        falling(0, 300, 100, 0, 9);
        set(obj(0) + LandscapeObject_pos_x, 300 * 512 + 40);
        place_unit(5, 300 * 512, 100 * 512);
        update();
        EXPECT_EQ(get(obj(0) + LandscapeObject_pos_x), 0);
        for (const auto& [address, value] : c.after) EXPECT_EQ(get(address), value) << std::hex << address;
        // An upgrade derives its cell from the upgraded spare cell (5 from 25,
        // 3 from 24, 9 from 26).
        for (auto [k, spare] : std::vector<std::pair<u32, u32>>{{5, 25}, {3, 24}, {9, 26}}) {
            const bool derived = std::find(c.cells.begin(), c.cells.end(), k) != c.cells.end();
            // Cells that the case does not name must stay 0, which catches an upgrade that derives
            // too many.
            EXPECT_EQ(rd32(weapon_panel_grid + 20 * k), derived ? 0x1000 + spare : 0u) << k;
        }
        // The pickup's sample; a trap's big explosion is heard twice more
        // (sample 55, left and right).
        const std::vector<Sound> heard = sounds();
        EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](const Sound& h) { return h.sample != 55; }),
                  c.sample ? 1 : 0);
        EXPECT_EQ(std::count_if(heard.begin(), heard.end(), [](const Sound& h) { return h.sample == 55; }),
                  c.trap_damage != 0 ? 2 : 0);
        if (c.trap_damage != 0) {
            // The explosion is placed 24 pixels (12288 / 512) left of and above the object. The
            // odd 40 in the object's x shows that its exact position is used and not the unit's or
            // a whole pixel. The damage follows the option: 25, 5, 15 and 25.
            EXPECT_EQ(slot_explosions(), (std::vector<Explosion>{{300 * 512 + 40 - 12288, 100 * 512 - 12288, 45,
                                                                   c.trap_damage, 0}}));
        } else {
            EXPECT_TRUE(slot_explosions().empty());
        }
    }
}

// Link play gives set A here and link mode set B. Without either, option 0 gives set C and a
// nonzero option set D.
TEST_F(LandscapeObjectTest, ContentSetByLinkGameAndOption) {
    struct Case {
        i32 link_play_value, link_mode_value, content_set;
        u32 set_index;
    };
    // Kinds 30, 31, 32, 33 in sets A to D tell which set gave.
    for (Case c : {Case{1, 0, 0, 0}, Case{0, 1, 5, 1}, Case{0, 0, 0, 2}, Case{0, 0, 4, 3}}) {
        SCOPED_TRACE(c.set_index);
        for (u32 s = 0; s < 4; s++) wr32(kKinds + kSetStride * s + 4 * 2, 30 + s);
        set(link_play, c.link_play_value);
        set(link_mode, c.link_mode_value);
        set(object_effect_level, c.content_set);
        set(unit(0) + UnitRecord_energy, 100);
        guest_fill(TeamBonusFlags, 0, 48);
        falling(0, 300, 100, 0, 2);
        place_unit(0, 300 * 512, 100 * 512);
        update();
        // Works out from the effect which set was read: energy 100 becomes 125 for A or 150 for B,
        // bonus flag 0 means C and flag 1 means D. The 9 stands for no effect at all and matches
        // no case.
        const i32 energy = get(unit(0) + UnitRecord_energy);
        const u32 gave = energy == 125 ? 0 : energy == 150 ? 1 : get(TeamBonusFlags) ? 2 : get(TeamBonusFlags + 4) ? 3 : 9;
        EXPECT_EQ(gave, c.set_index);
        // The queue is not emptied between cases, so only its latest entry belongs to this pickup.
        // Its address has to name the same set as the effect, for example 0x470302 for set D.
        EXPECT_EQ(commentary().back().text, 0x470000 + 0x100 * c.set_index + 2);
    }
}

// An object whose row passes 400 without meeting ground goes, so the turn
// is not held for ever.
TEST_F(LandscapeObjectTest, AnObjectFallingBelowTheMapIsFreed) {
    // The speed of 1200 is about 2.3 rows a pass: the first update reaches row 400, which is still
    // allowed, and the second row 402, where the record is freed.
    falling(0, 300, 398, 1200);
    set(obj(0) + LandscapeObject_map_offset, 5);  // left from an earlier life: not restored
    // A byte that differs from the save-under buffer's would be overwritten if freeing the record
    // went by its stale map_offset; it has to stay 9.
    wr8(LandscapeMap + 5, 9);
    update();
    EXPECT_NE(get(obj(0) + LandscapeObject_pos_x), 0);  // row 400: still falling
    update();
    EXPECT_EQ(get(obj(0) + LandscapeObject_pos_x), 0);
    EXPECT_EQ(rd8(LandscapeMap + 5), 9);
}

// The picture is drawn only while it is not part of the map. During the slow descent all 23 rows
// are queued, later only the lower 12; a waiting object, and one at rest with its descent over,
// queue nothing.
TEST_F(LandscapeObjectTest, DrawShowsOnlyObjectsInTheAir) {
    struct Case {
        const char* name;
        i32 hold, descent, vy;
        u32 kind;
        std::vector<Sprite> queued;
    };
    // The sprite's corner is 6 columns left of the object and its last row is the object's own:
    // 200 - 22 = 178 for 23 rows, 200 - 11 = 189 for 12. The shorter one starts 11 picture rows
    // down, at 11 * 320 = 3520. Kinds 30 and 31 use the energy picture.
    const Case cases[] = {
        {"waiting", 50, 120, 341, 5, {}},
        {"slow descent", 0, 60, 341, 5, {{kPicture, 94, 178, 13, 23}}},
        {"slow descent, energy", 0, 60, 341, 30, {{kEnergyPicture, 94, 178, 13, 23}}},
        {"resting during the descent", 0, 60, 0, 31, {{kEnergyPicture, 94, 178, 13, 23}}},
        {"falling", 0, 0, 700, 5, {{kPicture + 3520, 94, 189, 13, 12}}},
        {"resting", 0, 0, 0, 5, {}},
    };
    set(link_play, 0);  // sets A and B serve the draw in any game
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(draw_count, 0);
        wr32(kKinds + 4 * 6, c.kind);
        falling(3, 100, 200, c.vy, 6);
        set(obj(3) + LandscapeObject_hold_timer, c.hold);
        set(obj(3) + LandscapeObject_descent_timer, c.descent);
        call_keeping_all_but_eax(mxls_422537);
        EXPECT_EQ(sprites(), c.queued);
    }
    // A nonzero content option takes set B's kinds.
    set(draw_count, 0);
    set(object_effect_level, 1);
    set(obj(3) + LandscapeObject_vel_y, 700);
    // The two sets get different kinds for the same content, so the picture address tells which
    // one was read.
    wr32(kKinds + kSetStride + 4 * 6, 30);
    wr32(kKinds + 4 * 6, 5);
    call_keeping_all_but_eax(mxls_422537);
    EXPECT_EQ(sprites(), (std::vector<Sprite>{{kEnergyPicture + 3520, 94, 189, 13, 12}}));
}

}  // namespace
}  // namespace objects_test
