// Option pages 2 and 3 (screens 41 and 42) and the two text pages (screens
// 11 and 46).
#include "game/20-menu-screens/team_screens_fixture.h"

using namespace mxls;

using OptionPages = TeamScreens;

// mxls_413deb builds page 2 and mxls_413e51 is its input step. Button n changes option n - 1, and
// buttons 12 and 13 leave the page. The text from column 27 of a label is the value shown.
TEST_F(OptionPages, PageTwoStepsAndFields) {
    call_keeping_all_but_eax(mxls_413deb);
    EXPECT_EQ(rd32(screen_id), 41u);
    EXPECT_EQ(rd32(button_count), 13u);
    EXPECT_EQ(rd32(pointer_x), 105u);
    EXPECT_EQ(rd32(pointer_y), 161u);
    EXPECT_EQ(label(option_lines_2, 0).substr(27), "OFF");
    // The step is 1 for the left button and -1 for the right one.
    struct Case {
        u32 option;
        i32 before, step, after;
        const char* shown;
    } cases[] = {
        {0, 0, -1, 3, "  3"}, {0, 3, 1, 0, "OFF"}, {3, 0, -1, 3, "MAX"}, {4, 1, 1, 2, "MED"},
        {4, 0, 1, 1, "MIN"},  {6, 1, 1, 2, "  2"}, {5, 2, 1, 3, " ON"},  {10, 256, -1, 257, " ON"},
        {9, 1, 1, 0, "OFF"},
    };
    for (const Case& c : cases) {
        // The options are u32 values in a row from weapon_delay_22, so the option number alone
        // gives the address.
        wr32(weapon_delay_22 + 4 * c.option, (u32)c.before);
        click(mxls_413e51, c.option + 1, c.step);
        EXPECT_EQ(value(weapon_delay_22 + 4 * c.option), c.after) << c.option;
        EXPECT_EQ(label(option_lines_2, c.option).substr(27), c.shown) << c.option;
    }
    // Both buttons step forward; the leave buttons act inside the guard.
    wr32(crate_drops, 1);
    point_at(4);
    wr32(mouse_left, 1);
    wr32(mouse_right, 2);
    // Far enough past the last click for the repeat guard to let this one through.
    wr32(tick, rd32(tick) + 100);
    call_guest(mxls_413e51);
    EXPECT_EQ(rd32(crate_drops), 2u);
    point_at(12);
    // One tick later, with both buttons still held, an option would not step again, but button 12
    // leaves the page.
    wr32(tick, rd32(tick) + 1);
    call_guest(mxls_413e51);
    EXPECT_EQ(rd32(screen_id), 4u);
    point_at(13);
    call_guest(mxls_413e51);
    EXPECT_EQ(rd32(screen_id), 42u);
    // A level out of range leaves its field; an index past the table does
    // nothing.
    wr32(crate_drops, 9);
    R.EAX = 3;
    call_keeping_all_but_eax(mxls_413d01);
    EXPECT_EQ(label(option_lines_2, 3).substr(27), "MED");
    // The options end at index 10, so 11 is the first one past the table.
    R.EAX = 11;
    call_keeping_all_but_eax(mxls_413d01);
}

TEST_F(OptionPages, PageThreeFuseCycle) {
    call_keeping_all_but_eax(mxls_414187);
    EXPECT_EQ(rd32(screen_id), 42u);
    EXPECT_EQ(rd32(button_count), 6u);
    EXPECT_EQ(rd32(pointer_y), 151u);
    teams::Reference ref;
    ref.text(160, 0, "OPTIONS 3");
    for (u32 i = 0; i < 5; i++) ref.text(160, 51 + 12 * i, label(option_lines_3, i));
    ref.text(160, 147, "BACK");
    EXPECT_EQ(panel_bytes(), ref.px);
    // The fuse goes through 0 to 4. The first click brings it from 0 to 1, so the texts start with
    // 1, and the fifth click wraps to 0, shown as OFF.
    const char* left[] = {"  1", "  2", "  3", "  R", "OFF"};
    for (u32 i = 0; i < 5; i++) {
        click(mxls_4141d5, 3);
        EXPECT_EQ(rd32(bomb_fuse_time), (i + 1) % 5);
        EXPECT_EQ(label(option_lines_3, 2).substr(27), left[i]);
    }
    click(mxls_4141d5, 3, -1);
    EXPECT_EQ(rd32(bomb_fuse_time), 4u);
    // Value 7 has no text, so the label keeps the R of value 4. The click then gives (7 + 1) % 5 =
    // 3.
    wr32(bomb_fuse_time, 7);  // off the cycle: the field stays, a click brings it back
    R.EAX = 2;
    call_guest(mxls_414011);
    EXPECT_EQ(label(option_lines_3, 2).substr(27), "  R");
    click(mxls_4141d5, 3);
    EXPECT_EQ(rd32(bomb_fuse_time), 3u);
    click(mxls_4141d5, 1, -1);
    EXPECT_EQ(rd32(object_effect_level), 3u);
    EXPECT_EQ(label(option_lines_3, 0).substr(27), "MAX");
    click(mxls_4141d5, 2);
    EXPECT_EQ(rd32(GameOptions_mixed_start_objects), 1u);
    click(mxls_4141d5, 6);
    EXPECT_EQ(rd32(screen_id), 4u);
}

// The input step runs on every tick from 2000 to 2036 with the button held. It acts at 2000 and
// again at 2036, 36 ticks later, so the option ends at 2 and not at 37.
TEST_F(OptionPages, HeldButtonRepeatsEveryThirtySixTicks) {
    call_guest(mxls_413deb);
    wr32(tick, 2000);
    point_at(1);
    held(1);
    for (u32 t = 2000; t <= 2036; t++) {
        wr32(tick, t);
        call_guest(mxls_413e51);
    }
    EXPECT_EQ(rd32(weapon_delay_22), 2u);
    // Letting go clears the click time, so a new click acts at once.
    release();
    call_guest(mxls_413e51);
    EXPECT_EQ(rd32(last_click_tick), 0u);
}

// Screen 11 leads on to screen 46, which leads back to screen 1. The eleven lines of the first
// page are 12 rows apart from row 18, so the last is at 138, above the button text at 150.
TEST_F(OptionPages, TextPages) {
    call_keeping_all_but_eax(mxls_415f35);
    EXPECT_EQ(rd32(screen_id), 11u);
    EXPECT_EQ(rd32(pointer_y), 156u);
    teams::Reference ref;
    ref.text(160, 0, "HELP 1");
    for (u32 k = 0; k < 11; k++) ref.text(160, 18 + 12 * k, label(text_page1_lines, k));
    ref.text(160, 150, "NEXT");
    EXPECT_EQ(panel_bytes(), ref.px);
    click(mxls_415f6f, 1, -1);  // the left button only
    EXPECT_EQ(rd32(panel_open), 1u);
    click(mxls_415f6f, 1);
    EXPECT_EQ(rd32(screen_id), 46u);
    call_keeping_all_but_eax(mxls_415fa7);
    EXPECT_EQ(rd32(button_count), 1u);
    click(mxls_41602b, 1);
    EXPECT_EQ(rd32(screen_id), 1u);
    EXPECT_EQ(rd32(panel_open), 0u);
}

TEST_F(OptionPages, TextChangeInPlace) {
    put_string(teams::kPage1Lines, "AB");
    put_string(teams::kPage1Lines + 40, std::string(39, 'A'));
    put_bytes(teams::kPage1Lines + 80, {0x41, 0xFE, 0x42, 0});
    struct Case {
        u32 k, line;
        std::vector<u8> after;
    } cases[] = {
        {0, 0, {'B', 'C', 0}},
        {2, 80, {0x44, 0x01, 0x45, 0}},
    };
    for (const Case& c : cases) {
        R.EAX = c.k;
        call_keeping(mxls_415e33, true, true, true, true, true, true);
        EXPECT_EQ(get_bytes(teams::kPage1Lines + c.line, c.after.size()), c.after) << c.k;
    }
    R.EAX = 1;
    call_guest(mxls_415e33);
    // At most 32 bytes of a line are changed: of the 39 letters the first 32 go up by 2 to C and
    // the last 7 stay A.
    EXPECT_EQ(get_string(teams::kPage1Lines + 40), std::string(32, 'C') + std::string(7, 'A'));
    const auto before = get_bytes(teams::kPage1Lines, 0x200);
    // The page has eleven lines, so 11 is the first index past the end, and 0xFFFFFFFF is -1 read
    // as unsigned. Neither may touch the text.
    for (u32 k : {11u, 0xFFFFFFFFu}) {
        R.EAX = k;
        call_guest(mxls_415e33);
    }
    EXPECT_EQ(get_bytes(teams::kPage1Lines, 0x200), before);
}
