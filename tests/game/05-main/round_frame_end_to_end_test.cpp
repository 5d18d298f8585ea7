// From program start to a frame on the screen: the start-up defaults, the
// world reset, the panel, the display set-up and one frame in mode 13h, then
// the switch to Mode X, which shows the same picture.
#include "game/05-main/world_fixture.h"

class RoundFrame : public WorldTest {};

TEST_F(RoundFrame, DefaultsResetAndFrameGiveTheSamePictureInBothModes) {
    frame_setup();
    world_state(0);
    for (u32 t = 0; t < 4; t++) wr32(mxls::team_start_energy + 4 * t, 200);
    wr32(mxls::team_count, 2);
    for (u32 i = 0; i < 320 * 32; i++) wr8(mxls::BottomPanelPicture + i, (u8)(0x20 + i % 29));  // the panel

    call_guest(mxls_400477);
    call_guest(mxls_403934);
    call_guest(mxls_402857);  // the panel picture into the back buffer
    call_guest(mxls_4029b6);  // the display in mode 13h
    call_guest(mxls_402904);  // the empty bars on the screen, as the round set-up draws them
    const std::vector<u8> world = world_picture();
    // Sparks, one under the units' sprites, and the swinging line into the
    // top strip.
    show_spark(0, 1, 1, 0x41);
    show_spark(1, 10, 10, 0x41);
    swinging_line(60, 12, 20);
    call_guest(mxls_4052d1);

    // Mode 13h: the turn clock is up (round time 0); the message strip is
    // blank after the reset, so the world shows through it.  The bars are
    // empty: the wind bar differs from the value it last drew after the
    // defaults and draws both halves empty (no wind); the power bar holds
    // the strength at rest it drew last and stays as the set-up drew it.
    // The menu is shut after the reset: its panel leaves nothing.
    std::vector<u8> back = world;
    for (u32 i = 320 * 168; i < 64000; i++) back.push_back((u8)(0x20 + (i - 320 * 168) % 29));
    back[320 * 1 + 1] = back[320 * 10 + 10] = 0x41;
    // The reset leaves the units in play at the map's corner: the unit
    // sprites show the visible corner (3 x 4) of their frames, facing left,
    // 16 x 16 from (-13, -12), in the sprite sheet's empty cell.
    paint_block(back, 0, 0, 3, 4, 0);
    paint_line(back, 60, 12, 20);
    paint_top_strip(back);
    paint_block(back, 44, 161, 20, 7, kIcon);
    EXPECT_EQ(get_bytes(mxls::BackBuffer, 64000), back);
    std::vector<u8> screen = back;
    paint_bars(screen, 0, 0);
    for (u32 i = 0; i < 64000; i++) ASSERT_EQ(rd8(0xA0000 + i), screen[i]) << "x " << i % 320 << " y " << i / 320;

    // Mode X after the toggle: the page on show holds the same picture.
    call_guest(mxls_406aa0);
    ASSERT_EQ(rd32(mxls::display_mode), 1u);
    u32 page = shown_page();
    EXPECT_EQ((page + 0x4000) & 0xFFFF, rd32(mxls::display_page));
    for (u32 y = 0; y < 200; y++)
        for (u32 x = 0; x < 320; x++) ASSERT_EQ(mode_x_pixel(page, x, y), screen[320 * y + x]) << "x " << x << " y " << y;
}
