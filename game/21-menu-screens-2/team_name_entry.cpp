// Typing the names on the team screen: a clicked name line takes the typed
// characters (space to 'Z') into its field, shows a cursor mark while it is
// redrawn, Backspace deletes (with Shift the whole field), Enter stores the
// names and goes on to the next line.  A name that another roster team
// already has is refused with the panel message and its line stays in
// editing.  The fields start at character 13 of the line texts.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kNameColumn = 13;
constexpr u32 kTeamNameLength = 8;
constexpr u32 kUnitNameLength = 16;
constexpr u8 kCursorMark = '_';
constexpr u8 kBackspace = 8;
constexpr u8 kEnter = 10;
constexpr u32 kLeftShift = 0x2A, kRightShift = 0x36;
constexpr u32 kScanF = 0x21, kScanM = 0x32;

// Draws line `line` with the cursor mark at the cursor; the cell gets its
// own byte back afterwards (past a full field it is the line's next byte).
void draw_with_cursor(u32 ret, u32 line, bool raise) {
    const u32 cell = rd32(edit_text) + rd32(text_cursor);
    const u8 kept = rd8(cell);
    wr8(cell, kCursorMark);
    if (raise) {
        R.EAX = line;
        R.EDX = 1;
        call(ret, mxls_410c75);
    }
    R.EAX = line;
    call(ret, mxls_410d09);
    wr8(cell, kept);
}

// Lowers the edited line's highlight and redraws it.
void lower_line(u32 ret) {
    R.EAX = rd32(edit_line);
    R.EDX = 0;
    call(ret, mxls_410c75);
    R.EAX = rd32(edit_line);
    call(ret, mxls_410d09);
}

// The duplicate test of the edited name; shows the message when taken.
bool name_taken(u32 ret) {
    R.EAX = rd32(edit_text);
    R.EDX = rd32(selected_team);
    R.EBX = rd32(edit_line) - 1;
    call(ret, mxls_41194a);
    if (R.EAX == 0) return false;
    call(ret, mxls_411be1);
    return true;
}

}  // namespace

// Begins editing line EAX (1-5; anything else ends the entry) with the
// cursor after its last character.  Keeps EBX, ECX, EDX and EBP.
void mxls_41605b() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.EBP);
    const u32 n = R.EAX;
    wr32(edit_line, n);
    wr32(edit_max_length, kUnitNameLength);
    if (n >= 1 && n <= 5) {
        wr32(edit_text, rd32(edit_lines + 4 * (n - 1)) + kNameColumn);
        if (n == 1) wr32(edit_max_length, kTeamNameLength);
        wr32(text_entry, 1);
        i32 cursor = (i32)rd32(edit_max_length) - 1;
        while (rd8(rd32(edit_text) + (u32)cursor) == ' ' && cursor >= 0) {
            poll_tick();
            cursor--;
        }
        wr32(text_cursor, (u32)(cursor + 1));
        draw_with_cursor(0x41605b, n, true);
    } else {
        wr32(edit_line, 0);
        wr32(text_entry, 0);
    }
    R.EBP = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Ends the entry: the names stored, the line's highlight lowered.  Keeps
// EBX and EDX.
void mxls_416189() {
    push32(R.EBX);
    push32(R.EDX);
    if (rd32(edit_line) != 0) {
        call(0x416189, mxls_411a9b);
        lower_line(0x416189);
        wr32(edit_line, 0);
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Commits the edited line and ends the entry: EAX = 1, or 0 when the name
// is taken and the line stays in editing.  Keeps EBX and EDX.
void mxls_4161ba() {
    push32(R.EBX);
    push32(R.EDX);
    u32 done = 1;
    if (rd32(edit_line) != 0) {
        if (name_taken(0x4161ba)) {
            done = 0;
        } else {
            call(0x4161ba, mxls_411c0d);
            call(0x4161ba, mxls_416189);
        }
    }
    R.EAX = done;
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Commits the edited line and begins the next; after line 5 the entry
// ends.  A taken name keeps its line in editing.  Keeps EBX and EDX.
void mxls_4161f9() {
    push32(R.EBX);
    push32(R.EDX);
    if (rd32(edit_line) != 0 && !name_taken(0x4161f9)) {
        call(0x4161f9, mxls_411a9b);
        lower_line(0x4161f9);
        wr32(edit_line, rd32(edit_line) + 1);
        R.EAX = rd32(edit_line);
        call(0x4161f9, mxls_41605b);
    }
    R.EDX = pop32();
    R.EBX = pop32();
    RET();
}

// Leaving the team-name line blank asks (screen 15) whether to clear the
// team: EAX = 1 when it switched there.  Keeps ECX and EDX.
void mxls_416141() {
    push32(R.ECX);
    push32(R.EDX);
    u32 asked = 0;
    if (rd32(edit_line) == 1) {
        R.EAX = rd32(edit_lines) + kNameColumn;
        R.EDX = kTeamNameLength;
        call(0x416141, mxls_411926);
        if (R.EAX != 0) {
            wr32(edit_line, 0);
            wr32(panel_open, 0);
            wr32(screen_id, 15);
            asked = 1;
        }
    }
    R.EAX = asked;
    R.EDX = pop32();
    R.ECX = pop32();
    RET();
}

// Once a tick on the team screen: takes at most one typed character into
// the edited name and redraws the line after a key.
void mxls_416256() {
    push_kept();
    push32(R.EBP);
    if (rd32(edit_line) != 0) {
        if (rd32(typing_delay) != 0) {
            wr32(typing_delay, rd32(typing_delay) - 1);
        } else {
            call(0x416256, mxls_40634e);
            const u8 ch = lo8(R.EAX);
            if (ch >= 32 && ch <= 90) {
                const u32 cursor = rd32(text_cursor);
                if ((i32)cursor < (i32)rd32(edit_max_length)) {
                    wr8(rd32(edit_text) + cursor, ch);
                    wr32(text_cursor, cursor + 1);
                    wr32(text_input_seen, 1);
                    call(0x416256, mxls_411c0d);
                }
            } else if (ch == kBackspace) {
                if (rd32(text_cursor) != 0) {
                    const bool shift = rd8(KeySnapshot + kLeftShift) != 0 || rd8(KeySnapshot + kRightShift) != 0;
                    do {
                        poll_tick();
                        wr32(text_cursor, rd32(text_cursor) - 1);
                        wr8(rd32(edit_text) + rd32(text_cursor), ' ');
                    } while (shift && rd32(text_cursor) != 0);
                    wr32(text_input_seen, 1);
                    call(0x416256, mxls_411c0d);
                }
            } else if (ch == kEnter) {
                wr32(text_entry, 1);
                call(0x416256, mxls_4161f9);
                wr32(text_input_seen, 1);
            }
            if (rd32(edit_line) != 0 && rd32(text_input_seen) == 1)
                draw_with_cursor(0x416256, rd32(edit_line), false);
        }
    }
    R.EBP = pop32();
    pop_kept();
    poll_tick();
    RET();
}

// While a name is typed in the open menu, the F and M keys do not reach
// the game: their snapshot bytes are cleared and AH = 0.
void mxls_41639c() {
    if (rd32(menu_active) != 0 && rd32(edit_line) != 0) {
        R.EAX &= 0xFFFF00FFu;
        wr8(KeySnapshot + kScanF, 0);
        wr8(KeySnapshot + kScanM, 0);
    }
    RET();
}
