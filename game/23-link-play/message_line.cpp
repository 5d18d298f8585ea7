// The link message line: the player whose team is on turn holds T, picks a
// recipient (a digit for another machine's team, A for all) and types a
// line, which slides into the message area from below while the game gets
// no keys.  The sent message travels one byte per exchange in the records'
// typed characters, every byte with bit 7 set: a start byte F0h | recipient
// (twice), the sender's team name and the line, then the sender's slot as
// the end byte (three times).  Every machine assembles the bytes again and
// shows the text when it is meant for one of its teams or for all.
#include "game/mxls.h"

using namespace mxls;

namespace {

// Sender states.
constexpr u32 kIdle = 0, kPrompt = 10, kRecipient = 20, kPrepare = 30, kTyping = 40, kSend = 60, kCancel = 70,
              kLinger = 80;
constexpr u32 kAllTeams = 4;

// Scan codes and characters.
constexpr u32 kScanEsc = 0x01, kScanDigit1 = 0x02, kScanT = 0x14, kScanA = 0x1E, kScanLeftShift = 0x2A,
              kScanRightShift = 0x36;
constexpr u8 kBackspace = 8, kEnter = 10, kCancelChar = 1;

constexpr u32 kLineChars = 40;
constexpr u32 kNameChars = 8;
constexpr u32 kFirstTextPos = 9;
constexpr u32 kLastTypedPos = 38;
constexpr u32 kStripRow = 640;
constexpr u32 kStripBytes = 12800;
constexpr u32 kStripLine = LinkStrip + 10 * kStripRow;  // where the line is drawn and the slide stops
constexpr u32 kMessageBytes = 44;
constexpr u32 kAllowedChars = 53;
constexpr u32 kLingerTicks = 50;
constexpr u32 kPromptDigit = 22;
constexpr u32 kBarHidden = 2;  // the message bar's state once it is hidden again

bool held(u32 scan) { return rd8(KeySnapshot + scan) != 0; }

// The owner of team slot EDX in the master's record (EAX = the owner).
u32 slot_owner(u32 caller, u32 slot) {
    R.EAX = rd32(link_master_machine);
    R.EDX = slot;
    call(caller, mxls_42efc4);
    return R.EAX;
}

bool slot_is_mine(u32 caller, u32 slot) { return slot_owner(caller, slot) == rd32(link_player_number); }

void draw(u32 caller, u32 text) {
    R.EAX = text;
    call(caller, mxls_42f38f);
}

// What Shift makes of a character typed with it.
u8 shifted(u8 c) {
    switch (c) {
    case '0': return ')';
    case '1': return '!';
    case '5': return '%';
    case '8': return '*';
    case '9': return '(';
    case ';': return ':';
    default: return c;
    }
}

// The outgoing message from the line, the recipient and the sender's slot.
void build_message() {
    const u32 sender = (u32)((i32)rd32(current_unit) / 4);
    const u8 start = (u8)(0xF0 | rd32(message_recipient));
    wr8(message_out + 0, start);
    wr8(message_out + 1, start);
    for (u32 i = 0; i < kNameChars; i++) wr8(message_out + 2 + i, rd8(TeamNameTable + 16 * sender + i) | 0x80);
    for (u32 i = 0; i < 31; i++) wr8(message_out + 10 + i, rd8(message_line + 8 + i) | 0x80);
    for (u32 i = 41; i < kMessageBytes; i++) wr8(message_out + i, (u8)(sender | 0x80));
}

// One step of the typing state.
void typing_step() {
    R.EBX = rd32(message_cursor);
    wr8(message_line + R.EBX, ' ');  // the blink mark goes
    call(0x42f3e3, mxls_4063b7);     // next character, 0 = none
    u8 c = lo8(R.EAX);
    if (held(kScanLeftShift) || held(kScanRightShift)) c = shifted(c);
    R.EAX = c;
    call(0x42f3e3, mxls_42f201);
    if (R.EAX != 0 && R.EBX <= kLastTypedPos) {
        wr8(message_line + R.EBX, c);
        R.EBX++;
    }
    if (c == kBackspace && R.EBX >= kFirstTextPos + 1) {
        R.EBX--;
        wr8(message_line + R.EBX, ' ');
    }
    wr32(message_cursor, R.EBX);
    bool cancelled = false;
    if (c == kEnter) wr32(link_message_state, kSend);
    if (c == kCancelChar) {
        wr32(link_message_state, kCancel);
        cancelled = true;
    }
    if (!cancelled && held(kScanEsc)) wr32(link_message_state, kCancel);
    if (rd32(timer_ticks) & 0x10) wr8(message_line + R.EBX, '.');  // the blinking mark
    // Redrawn without restarting the slide.
    R.ESI = rd32(strip_pointer);
    draw(0x42f3e3, message_line);
    wr32(strip_pointer, R.ESI);
}

// Shows the received message, or the text that stands for it.
void show_received() {
    wr8(message_in + 39, ' ');
    wr8(message_in + 40, 0);
    u32 text;
    if (slot_is_mine(0x42f225, rd32(rx_sender)))
        text = message_own_line;
    else if (rd32(rx_recipient) == kAllTeams || slot_is_mine(0x42f225, rd32(rx_recipient)))
        text = message_in;
    else
        text = message_other_team_line;
    R.EAX = text;
    call(0x42f225, mxls_40a326);
    wr32(rx_shown, 1);
    wr32(rx_active, 0);
}

}  // namespace

// Draws the 40 characters at EAX into the line of LinkStrip (a 0 as a
// space) and starts the slide from below.  EAX = the logic tick; keeps
// every other register.
void mxls_42f38f() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    R.ESI = R.EAX;
    for (R.ECX = 0; R.ECX < kLineChars; R.ECX++) {
        poll_tick();
        R.EBX = rd8(R.ESI + R.ECX);
        if (R.EBX == 0) R.EBX = ' ';
        R.EAX = Font8x8 + 8 * (R.EBX - ' ');
        R.EDX = kStripLine + 8 * R.ECX;
        call(0x42f38f, mxls_43a122);
    }
    wr32(strip_pointer, LinkStrip);
    R.EAX = rd32(tick);
    wr32(strip_time, R.EAX);
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// May AL be typed into a message?  EAX = 1 when it is one of the allowed
// characters (never 0), else 0.  Keeps every other register.
void mxls_42f201() {
    push32(R.EDX);
    const u8 c = lo8(R.EAX);
    R.EAX = 0;
    if (c != 0) {
        for (R.EDX = 0; R.EDX < kAllowedChars; R.EDX++) {
            poll_tick();
            if (rd8(message_chars + R.EDX) == c) {
                R.EAX = 1;
                break;
            }
        }
    }
    R.EDX = pop32();
    RET();
}

// The sender, once per pass of the main loop: the slide of the line, then
// one step of its states; while the line is in use the game sees no key,
// and while it is idle the bytes of the last message go out one per pass
// through the key-character ring.  Keeps every register but EAX.
void mxls_42f3e3() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);

    // The slide: one row per logic tick until the line stands in the area.
    R.EBX = rd32(strip_pointer);
    if (R.EBX != 0 && R.EBX != kStripLine) {
        R.ECX = rd32(tick) - rd32(strip_time);
        wr32(strip_time, rd32(tick));
        if (R.EBX > kStripLine - 1) {
            R.EBX = kStripLine;
        } else {
            R.EBX += kStripRow * R.ECX;
            if (R.EBX > kStripLine) R.EBX = kStripLine;
        }
        wr32(strip_pointer, R.EBX);
    }

    if (rd32(menu_active) != 0 || rd32(round_intro_ticks) != 0 || rd32(turn_time_left) == 0 || rd32(turn_input) == 0) {
        wr32(strip_pointer, 0);
        wr32(link_message_state, kIdle);
    } else {
        switch (rd32(link_message_state)) {
        case kIdle:
            if (slot_is_mine(0x42f3e3, (u32)((i32)rd32(current_unit) / 4) & 3) && held(kScanT)) {
                guest_fill(LinkStrip, 0x80, kStripBytes);
                wr32(link_message_state, kPrompt);
            }
            break;
        case kPrompt:
            wr8(message_prompt_line + kPromptDigit, (u8)('0' + lo8(rd32(selected_team_count))));
            draw(0x42f3e3, message_prompt_line);
            wr32(link_message_state, kRecipient);
            break;
        case kRecipient:
            if (held(kScanEsc)) {
                wr32(link_message_state, kCancel);
                break;
            }
            for (R.ECX = 0; (i32)R.ECX < (i32)rd32(selected_team_count); R.ECX++) {
                poll_tick();
                if (!slot_is_mine(0x42f3e3, R.ECX) && held(kScanDigit1 + R.ECX)) {
                    wr32(message_recipient, R.ECX);
                    wr32(link_message_state, kPrepare);
                }
            }
            if (held(kScanA)) {
                wr32(message_recipient, kAllTeams);
                wr32(link_message_state, kPrepare);
            }
            break;
        case kPrepare:
            wr32(message_cursor, kFirstTextPos);
            guest_fill(message_line + kFirstTextPos, ' ', kLineChars - kFirstTextPos);
            if (rd32(message_recipient) <= 3) {
                for (u32 i = 0; i < kNameChars; i++)
                    wr8(message_line + i, rd8(TeamNameTable + 16 * rd32(message_recipient) + i));
            } else {
                const char all[kNameChars + 1] = "ALL     ";
                guest_write_bytes(message_line, all, kNameChars);
            }
            draw(0x42f3e3, message_line);
            wr32(link_message_state, kTyping);
            break;
        case kTyping: typing_step(); break;
        case kSend:
            call(0x42f3e3, mxls_42d337);
            if (R.EAX == 0) {  // every key and button released
                wr8(message_line + rd32(message_cursor), ' ');
                build_message();
                wr32(message_send_index, 0);
                draw(0x42f3e3, message_sent_line);
                wr32(link_message_state, kLinger);
            }
            break;
        case kCancel:
            call(0x42f3e3, mxls_42d337);
            if (R.EAX == 0) {
                draw(0x42f3e3, message_cancelled_line);
                wr32(link_message_state, kLinger);
            }
            break;
        case kLinger:
            if (rd32(tick) >= rd32(strip_time) + kLingerTicks) wr32(link_message_state, kIdle);
            break;
        default: wr32(link_message_state, kIdle); break;
        }

        if (rd32(link_message_state) != kIdle) {
            call(0x42f3e3, mxls_42d17a);  // the game sees no key
        } else {
            R.EBX = rd32(message_send_index);
            if ((i32)R.EBX <= (i32)kMessageBytes - 1) {
                R.EAX = rd8(message_out + R.EBX);
                call(0x42f3e3, mxls_4063e2);
                wr32(message_send_index, R.EBX + 1);
            }
            wr32(strip_pointer, 0);
        }
    }

    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// The receiver, before every logic tick: one typed character of the
// master's record; bytes with bit 7 build the message, which is shown when
// its end byte arrives (or when it outgrows the line).  Once the shown
// message has gone, the current weapon's line is queued again.  Keeps
// every register but EAX.
void mxls_42f225() {
    if (rd32(menu_active) != 0 || rd32(round_intro_ticks) != 0) RET();
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    call(0x42f225, mxls_40634e);
    const u8 c = lo8(R.EAX);
    if (c & 0x80) {
        if ((c & 0xF0) == 0xF0) {
            wr32(rx_length, 0);
            wr32(rx_recipient, c & 0x0F);
            wr32(rx_active, 1);
        } else if (rd32(rx_active) == 1) {
            if ((c & 0x7F) < 5) {
                wr32(rx_sender, c & 3);
                for (R.ECX = rd32(rx_length); (i32)R.ECX < (i32)kLineChars; R.ECX++) wr8(message_in + R.ECX, ' ');
                show_received();
            } else if ((i32)rd32(rx_length) > 39) {
                show_received();
            } else {
                wr8(message_in + rd32(rx_length), c & 0x7F);
                wr32(rx_length, rd32(rx_length) + 1);
            }
        }
    }
    if (rd32(rx_shown) == 1 && rd32(message_state) == kBarHidden) {
        R.EAX = rd32(weapon_name_ptr);
        R.EDX = 0;
        R.EBX = 0xFFFFFFFF;
        call(0x42f225, mxls_40a30c);
        wr32(rx_shown, 0);
    }
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
