// The link message line: starting it, the prompt and the slide, choosing
// the recipient, typing with Shift, backspace and the full line, sending
// and cancelling with the keys released, the bytes going out one per pass,
// and the receiver's assembly and choice of the text it shows.
#include "link_game_fixture.h"

namespace {

using namespace linktest;

constexpr u32 kMessageBar = 0x4B6A50;  // the message bar's text line
constexpr u32 kLine = LinkStrip + 10 * 640;
constexpr u32 kEsc = 0x01, kDigit1 = 0x02, kT = 0x14, kA = 0x1E, kShift = 0x2A, kEnter = 0x1C;

class MessageLine : public LinkGameTest {
protected:
    void SetUp() override {
        LinkGameTest::SetUp();
        // A font whose every glyph is filled with its own code.
        for (u32 c = 32; c <= 91; c++)
            for (u32 r = 0; r < 8; r++)
                for (u32 x = 0; x < 8; x++) wr8(Font8x8 + 8 * (c - 32) + 480 * r + x, (u8)c);
        put_string(message_chars, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,!?()*%:;-+'/=\"");
        put_bytes(message_prompt_line, std::vector<u8>(40, 'P'));
        put_bytes(message_sent_line, std::vector<u8>(40, 'S'));
        put_bytes(message_cancelled_line, std::vector<u8>(40, 'C'));
        put_bytes(message_other_team_line, std::vector<u8>(40, 'O'));
        put_bytes(message_own_line, std::vector<u8>(40, 'W'));
        wr8(message_line + 8, ':');
        const char* names[4] = {"ALPHA   ", "BRAVO   ", "CHARLIE ", "DELTA   "};
        for (u32 t = 0; t < 4; t++) put_string(TeamNameTable + 16 * t, names[t]);
        // This machine is link player 0 and owns slot 0; slots 1 and 2 are
        // link player 1's.
        wr32(link_master_machine, 0);
        wr32(link_player_number, 0);
        wr16(link_records + LinkInputRecord_slot_owner, 0x0110);
        wr32(selected_team_count, 3);
        wr32(current_unit, 1);
        wr32(turn_time_left, 500);
        wr32(turn_input, 1);
        wr32(message_send_index, 44);
        wr32(tick, 100);
    }
    void step(std::initializer_list<u32> held = {}) {
        for (u32 k : held) wr8(KeySnapshot + k, 1);
        call_keeping_all_but_eax(mxls_42f3e3);
    }
    u32 state() const { return rd32(link_message_state); }
    // The characters of the line drawn into the strip (each glyph's first byte).
    std::string strip_text() const {
        std::string s;
        for (u32 k = 0; k < 40; k++) s.push_back((char)rd8(kLine + 8 * k));
        return s;
    }
    void type(u8 c) {
        R.EAX = c;
        call_guest(mxls_4063e2);
    }
    std::string line() const { return get_string(message_line, 40); }
};

TEST_F(MessageLine, StartPromptAndSlide) {
    wr32(current_unit, 5);  // slot 1: another machine's team is on turn
    step({kT});
    EXPECT_EQ(state(), 0u);

    wr32(current_unit, 1);
    step({kT});
    EXPECT_EQ(state(), 10u);
    EXPECT_EQ(get_bytes(LinkStrip, 12800), std::vector<u8>(12800, 0x80));
    EXPECT_EQ(rd8(KeySnapshot + kT), 0);  // the game sees no key

    step();
    EXPECT_EQ(state(), 20u);
    EXPECT_EQ(strip_text(), std::string(22, 'P') + "3" + std::string(17, 'P'));
    for (u32 r = 0; r < 8; r++) EXPECT_EQ(rd8(kLine + 640 * r + 8 * 22 + 7), '3');
    EXPECT_EQ(rd32(strip_pointer), LinkStrip);

    wr32(tick, 104);
    step();
    EXPECT_EQ(rd32(strip_pointer), LinkStrip + 4 * 640);
    wr32(tick, 110);
    step();
    EXPECT_EQ(rd32(strip_pointer), kLine);
    wr32(tick, 130);
    step();
    EXPECT_EQ(rd32(strip_pointer), kLine);  // stands
    EXPECT_EQ(rd32(strip_time), 110u);
}

TEST_F(MessageLine, ChoosingTheRecipient) {
    struct Case {
        std::initializer_list<u32> keys;
        u32 state, recipient;
    };
    const Case cases[] = {
        {{}, 20, 9},
        {{kDigit1}, 20, 9},            // slot 0 is this machine's own
        {{kDigit1 + 1}, 30, 1},
        {{kDigit1 + 1, kDigit1 + 2}, 30, 2},  // the highest
        {{kDigit1 + 3}, 20, 9},        // only three teams play
        {{kDigit1 + 1, kA}, 30, 4},    // A wins
        {{kEsc, kA}, 70, 9},
    };
    for (const Case& c : cases) {
        wr32(link_message_state, 20);
        wr32(message_recipient, 9);
        step(c.keys);
        EXPECT_EQ(state(), c.state);
        EXPECT_EQ(rd32(message_recipient), c.recipient);
    }
}

TEST_F(MessageLine, TypingAndSending) {
    wr32(link_message_state, 30);
    wr32(message_recipient, 4);
    step();
    EXPECT_EQ(line(), "ALL     :" + std::string(31, ' '));
    EXPECT_EQ(rd32(message_cursor), 9u);
    EXPECT_EQ(state(), 40u);

    type(8);  // backspace at the start: nothing
    step();
    EXPECT_EQ(rd32(message_cursor), 9u);
    for (u8 c : {'H', 'I', 'x'}) {  // x is not allowed
        type(c);
        step();
    }
    type('1');
    step({kShift});
    type('2');
    step({kShift});
    EXPECT_EQ(line().substr(9, 5), "HI!2 ");
    type(8);
    step();
    EXPECT_EQ(line().substr(9, 5), "HI!  ");
    EXPECT_EQ(rd32(message_cursor), 12u);

    // The blinking mark shows at the cursor while bit 4 of the clock is set.
    wr32(timer_ticks, 16);
    step();
    EXPECT_EQ(line()[12], '.');
    EXPECT_EQ(strip_text().substr(9, 4), "HI!.");
    wr32(timer_ticks, 0);

    // Enter: sent once every key is released.
    type(10);
    step();
    EXPECT_EQ(state(), 60u);
    step({kEnter});
    EXPECT_EQ(state(), 60u);
    step();
    EXPECT_EQ(state(), 80u);
    EXPECT_EQ(strip_text(), std::string(40, 'S'));
    EXPECT_EQ(rd32(message_send_index), 0u);
    // Start (all teams) twice, the sender's name, the separator and the 30
    // typed positions, the sender's slot three times; bit 7 set throughout.
    std::vector<u8> want = {0xF4, 0xF4};
    for (char c : "ALPHA   :HI!" + std::string(27, ' ')) want.push_back((u8)c | 0x80);
    want.insert(want.end(), {0x80, 0x80, 0x80});
    EXPECT_EQ(get_bytes(message_out, 44), want);

    // The confirmation goes 50 ticks after it has slid in; then one byte of
    // the message leaves per pass through the key-character ring.
    wr32(tick, 110);
    step();
    wr32(tick, 159);
    step();
    EXPECT_EQ(state(), 80u);
    wr32(tick, 160);
    step();
    EXPECT_EQ(state(), 0u);
    std::vector<u8> sent;
    for (int pass = 0; pass < 45; pass++) {
        if (pass > 0) step();
        R.EAX = 0;
        call_guest(mxls_4063b7);
        sent.push_back(lo8(R.EAX));
    }
    want.push_back(0);  // nothing after the last byte
    EXPECT_EQ(sent, want);
    EXPECT_EQ(rd32(strip_pointer), 0u);
}

TEST_F(MessageLine, LineFullEnterWithEscAndTheMenu) {
    wr32(link_message_state, 30);
    wr32(message_recipient, 1);
    step();
    EXPECT_EQ(line().substr(0, 9), "BRAVO   :");
    for (int i = 0; i < 31; i++) {
        type('A');
        step();
    }
    EXPECT_EQ(rd32(message_cursor), 39u);  // 30 characters, no more
    EXPECT_EQ(line().substr(9), std::string(30, 'A') + " ");

    type(10);
    step({kEsc});  // Esc in the same pass cancels
    EXPECT_EQ(state(), 70u);
    step({kEsc});
    EXPECT_EQ(state(), 70u);  // until released
    step();
    EXPECT_EQ(state(), 80u);
    EXPECT_EQ(strip_text(), std::string(40, 'C'));
    EXPECT_EQ(rd32(message_send_index), 44u);  // nothing to send

    wr32(link_message_state, 40);
    wr32(menu_active, 1);
    step();
    EXPECT_EQ(state(), 0u);
    EXPECT_EQ(rd32(strip_pointer), 0u);
}

class MessageReceiver : public MessageLine {
protected:
    void receive(const std::vector<u8>& bytes) {
        for (u8 b : bytes) {
            R.EAX = b;
            call_guest(mxls_406379);
            call_keeping_all_but_eax(mxls_42f225);
        }
    }
    static std::vector<u8> message(u8 recipient, u8 sender, const std::string& text) {
        std::vector<u8> m = {(u8)(0xF0 | recipient), (u8)(0xF0 | recipient)};
        const char* names[4] = {"ALPHA   ", "BRAVO   ", "CHARLIE ", "DELTA   "};
        for (char c : std::string(names[sender]) + ":" + text) m.push_back((u8)c | 0x80);
        for (int i = 0; i < 3; i++) m.push_back(0x80 | sender);
        return m;
    }
    std::string shown() const {
        std::string s;
        for (u32 k = 0; k < 40; k++) s.push_back((char)rd8(kMessageBar + 8 * k));
        return s;
    }
};

TEST_F(MessageReceiver, WhatIsShown) {
    const std::string for_us = "BRAVO   :HELLO" + std::string(26, ' ');
    struct Case {
        std::vector<u8> bytes;
        std::string shown;
    };
    std::vector<u8> restarted = message(2, 1, "LOST");
    restarted.resize(8);
    std::vector<u8> again = message(4, 1, "HELLO");
    restarted.insert(restarted.end(), again.begin(), again.end());
    const Case cases[] = {
        {message(4, 1, "HELLO"), for_us},                  // all teams
        {message(0, 1, "HELLO"), for_us},                  // this machine's team
        {message(2, 1, "HELLO"), std::string(40, 'O')},    // another machine's team
        {message(1, 0, "HELLO"), std::string(40, 'W')},    // this machine's own, back
        {restarted, for_us},                               // a second start restarts
    };
    for (const Case& c : cases) {
        guest_fill(kMessageBar, 0, 8 * 40);
        wr32(rx_shown, 0);
        std::vector<u8> bytes = {'x'};  // a stray byte without bit 7
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        receive(bytes);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(rd32(rx_shown), 1u);
        EXPECT_EQ(rd32(rx_active), 0u);
        EXPECT_EQ(rd8(message_in + 40), 0);
    }
    // Once the bar is hidden again the weapon's line is queued.
    wr32(weapon_name_ptr, 0x480000);
    wr32(message_state, 2);
    const u32 slot = CommentaryQueue + 12 * (rd32(commentary_write_index) & 3);
    call_guest(mxls_42f225);
    EXPECT_EQ(rd32(slot), 0x480000u);
    EXPECT_EQ(rd32(rx_shown), 0u);
}

}  // namespace
