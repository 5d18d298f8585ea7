// The message bar: a 40-character line printed with the 8 x 8 font into
// the text line of the message strip (glyph rows on every other strip row),
// which rises out of the bottom of the playfield, stays for its display time
// and slides out again; and the four-slot commentary queue whose messages
// hold the turn flow while they are on screen.
//
// Bar state: 0 sliding in, 1 shown, 2 hidden; the slide position runs
// 0..5120 in steps of 256; a display time of -1 keeps the message up.
#include "game/mxls.h"

namespace {

constexpr u32 TEXT_LINE = 0x4B6A50;  // strip row 20
constexpr u32 TEXT_CHARS = 40;
constexpr u32 FONT_FIRST = 32, FONT_LAST = 91;
constexpr i32 SLIDE_STEP = 256, SLIDE_END = 5120;
constexpr u32 ENTRY_SIZE = 12;

// The texts built from a unit's or a team's name (mxls::turn_message: the
// phrase, then the name; mxls::unit_named_message: the name, a blank, then
// the phrase; mxls::team_out_message: the team name, then the phrase), and
// their phrases.
constexpr u32 PHRASE_UNIT_TURN = 0x45427E, PHRASE_UNIT_NAMED = 0x4542A7, PHRASE_TEAM_NAMED = 0x4542D0;

void print_line(u32 ret, u32 text) {
    R.EAX = text;
    R.EDX = TEXT_LINE;
    call(ret, mxls_401915);
}

void copy_text(u32 dest, u32 src, i32 n) {
    for (i32 i = 0; i < n; i++) wr8(dest + (u32)i, rd8(src + (u32)i));
}

// Rebuilds one of the composed texts for its subject, centred in the 40
// columns.  Name lengths are kept to their fields (16 characters for a
// unit, 8 for a team), so every byte written lies inside the text.
void compose(u32 text, i32 subject) {
    const u32 unit = (u32)subject & 15;
    guest_fill(text, ' ', TEXT_CHARS);
    if (text == mxls::turn_message || text == mxls::unit_named_message) {
        i32 length = (i32)rd32(mxls::UnitRecord + 172 * unit + mxls::UnitRecord_name_length);
        if (length < 0) length = 0;
        if (length > 16) length = 16;
        const u32 name = mxls::UnitNameTable + 16 * unit;
        if (text == mxls::turn_message) {
            const i32 c = (32 - length) / 2;
            copy_text(text + (u32)c, PHRASE_UNIT_TURN, 9);
            copy_text(text + (u32)c + 8, name, length);
        } else {
            const i32 c = (26 - length) / 2;
            copy_text(text + (u32)c, name, length);
            copy_text(text + (u32)(c + length + 1), PHRASE_UNIT_NAMED, 14);
        }
    } else {
        const u32 team = unit / 4;
        i32 length = (i32)rd32(mxls::team_name_width + 4 * team) / 5;
        if (length < 0) length = 0;
        if (length > 8) length = 8;
        const i32 c = (18 - length) / 2;
        copy_text(text + (u32)c, mxls::TeamNameTable + 16 * team, length);
        copy_text(text + (u32)(c + length), PHRASE_TEAM_NAMED, 22);
    }
}

}  // namespace

// Prints a line: EAX the 40-byte text, EDX the text line.  Every character
// is an opaque 8 x 8 glyph (a 0 and codes without a glyph draw the blank);
// the bar then slides in from the start, for 50 ticks (25 in a replay).
// Returns EDX = 0 and EAX = the glyph address of the last character; keeps
// EBX, ECX, ESI, EDI and EBP.
void mxls_401915() {
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = R.EAX;
    R.EDI = R.EDX;
    for (u32 k = 0; k < TEXT_CHARS; k++) {
        u32 c = rd8(R.ESI + k);
        if (c < FONT_FIRST || c > FONT_LAST) c = FONT_FIRST;
        R.EAX = mxls::Font8x8 - 8 * FONT_FIRST + 8 * c;
        R.EDX = R.EDI + 8 * k;
        call(0x401915, mxls_43a122);
    }
    wr32(mxls::msg_scroll, 0);
    wr32(mxls::message_state, 0);
    wr32(mxls::message_ticks, rd32(mxls::replay_playing) != 0 ? 25 : 50);
    R.EDX = 0;
    R.EDI = pop32();
    R.ESI = pop32();
    RET();
}

// Adds a commentary message: EAX text, EBX subject, ECX display time.  The
// next slot is overwritten whether or not its message has been shown.
// Returns EBX = 4, EDX = the new write index, EAX = (old index + 1) / 4.
void mxls_401989() {
    const u32 i = rd32(mxls::commentary_write_index);
    const u32 entry = mxls::CommentaryQueue + ENTRY_SIZE * (i & 3);
    wr32(entry + 0, R.EAX);
    wr32(entry + 4, R.EBX);
    wr32(entry + 8, R.ECX);
    R.EAX = i + 1;
    R.EBX = 4;
    cdq();
    idiv32(R.EBX);
    wr32(mxls::commentary_write_index, R.EDX);
    wr32(mxls::commentary_queued, rd32(mxls::commentary_queued) + 1);
    RET();
}

// Takes the next commentary message, composes it when it is built from a
// name, and shows it for its display time; returns that time in EAX and
// keeps every other register.
void mxls_4019dd() {
    push32(R.EDX);
    const u32 r = rd32(mxls::commentary_read_index);
    const u32 entry = mxls::CommentaryQueue + ENTRY_SIZE * (r & 3);
    const u32 text = rd32(entry + 0);
    const i32 subject = (i32)rd32(entry + 4);
    const u32 time = rd32(entry + 8);
    wr32(mxls::commentary_read_index, (r + 1) & 3);
    wr32(mxls::commentary_shown, rd32(mxls::commentary_shown) + 1);
    if (text == mxls::turn_message || text == mxls::unit_named_message || text == mxls::team_out_message) compose(text, subject);
    print_line(0x4019dd, text);
    wr32(mxls::message_ticks, time);
    R.EAX = time;
    R.EDX = pop32();
    RET();
}

// One tick of the bar: starts waiting commentary (or, in demo mode, the next
// demo text once the bar is hidden), counts the display time down, slides
// the bar in and out, and holds the turn flow while commentary shows.
// Keeps all registers but EAX.
void mxls_401c5c() {
    push32(R.EDX);
    if ((i32)rd32(mxls::commentary_queued) > (i32)rd32(mxls::commentary_shown)) {
        if ((i32)rd32(mxls::message_state) == 2 || (i32)rd32(mxls::commentary_active) == 0) {
            wr32(mxls::commentary_active, 1);
            call(0x401c5c, mxls_4019dd);
        }
    } else if ((i32)rd32(mxls::message_state) == 2) {
        wr32(mxls::commentary_active, 0);
        if ((i32)rd32(mxls::demo_mode) != 0) {
            const u32 i = (u32)((i32)rd32(mxls::msg_demo_index) % 16) & 15;
            print_line(0x401c5c, rd32(mxls::DemoTextTable + 4 * i));
            wr32(mxls::msg_demo_index, i + 1);
            wr32(mxls::message_ticks, 100);
        }
    }

    i32 time = (i32)rd32(mxls::message_ticks);
    if (time == -1) {
        wr32(mxls::commentary_active, 0);
    } else {
        if ((i32)rd32(mxls::commentary_active) != 0) wr32(mxls::settle_ticks, 50);
        if ((i32)rd32(mxls::message_state) == 1 && time > 0) wr32(mxls::message_ticks, (u32)--time);
        if (time == 0) {
            if ((i32)rd32(mxls::message_state) != 0) {
                i32 scroll = (i32)rd32(mxls::msg_scroll) - SLIDE_STEP;
                if (scroll < 0) {
                    scroll = 0;
                    wr32(mxls::message_state, 2);
                }
                wr32(mxls::msg_scroll, (u32)scroll);
            }
            R.EDX = pop32();
            RET();
        }
    }
    if ((i32)rd32(mxls::message_state) == 0) {
        i32 scroll = (i32)rd32(mxls::msg_scroll) + SLIDE_STEP;
        if (scroll > SLIDE_END) {
            scroll = SLIDE_END;
            wr32(mxls::message_state, 1);
        }
        wr32(mxls::msg_scroll, (u32)scroll);
    }
    R.EDX = pop32();
    RET();
}
