// The landscape name entry of the round intro, and the names it leads to.
//
// While the entry is open, each logic tick takes one typed character into
// the 10-column name.  Enter hashes the name: a keyword forces a landscape
// theme (the round-flow routine then looks for a fitting landscape), two
// keywords act on the name itself, and any other name starts a round on
// its own landscape, or on the stored landscape file of that name.  A
// landscape that is not accepted is set up again from random names, at
// most 128 times.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 kSelf = 0x403216;
constexpr u32 kNameColumns = 10;
constexpr u32 kNameField = 14;
constexpr u32 kPromptRow = MessageStrip + 20 * 320;
constexpr u32 kTurnTimeAfterEntry = 549;
constexpr u32 kMessageShown = 5120;
constexpr u32 kMessageTicks = 100;
constexpr u32 kMaxAttempts = 128;
constexpr u32 kRandomNameAttempts = 64;

constexpr u8 kRedraw = 1;
constexpr u8 kBackspace = 8;
constexpr u8 kEnter = 10;

// The keywords are packed one after the other; their sizes (with the end
// byte) give their places.  Keywords 1 to 15 force the theme beside them;
// keyword 11 also asks for theme 0 after the regeneration.
constexpr u32 kKeywordBytes[17] = {7, 5, 7, 7, 6, 6, 6, 8, 5, 6, 4, 6, 8, 10, 5, 4, 0};
constexpr u32 kKeywordTheme[15] = {0, 2, 1, 4, 3, 5, 6, 7, 8, 9, 3, 10, 11, 12, 13};
constexpr u32 kOnceKeyword = 11;
constexpr u32 kFirstExtraKeyword = 12;  // 12 to 15 only with all fourteen themes
constexpr u32 kRandomNameKeyword = 16;
constexpr u32 kLabelKeyword = 17;

constexpr u32 keyword(u32 k) {
    u32 a = KeywordTable;
    for (u32 i = 1; i < k; i++) a += kKeywordBytes[i - 1];
    return a;
}

bool name_character(u8 c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == ' '; }


// strcmp of keyword k with the typed name: true when they are equal.
bool is_keyword(u32 ret, u32 k) {
    R.EAX = keyword(k);
    R.EDX = LandscapeName;
    call(ret, mxls_43a340);
    return R.EAX == 0;
}

void hash_name(u32 ret) {
    R.EAX = LandscapeName;
    call(ret, mxls_418055);
    wr32(landscape_hash, R.EAX);
}

}  // namespace

// One logic tick of the name entry.  Keeps EBX, ECX, EDX, ESI, EDI, EBP.
void mxls_403216() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    if (rd32(entry_active) != 0) {
        R.EBX = 0;
        call(kSelf, mxls_40634e);
        const u8 c = lo8(R.EAX);
        bool redraw = false;
        if (name_character(c)) {
            u32 p = rd32(entry_cursor);
            if ((i32)p >= (i32)kNameColumns) {
                p = kNameColumns - 1;
                wr32(entry_cursor, p);
            }
            wr8(LandscapeName + p, c);
            if ((i32)p <= (i32)kNameColumns - 1) wr32(entry_cursor, p + 1);
            redraw = true;
        } else if (c == kRedraw) {
            redraw = true;
        } else if (c == kBackspace) {
            const u32 p = rd32(entry_cursor);
            if (p != 0) {
                if (p == kNameColumns - 1 && rd8(LandscapeName + p) != ' ') {
                    wr8(LandscapeName + p, ' ');
                } else {
                    wr32(entry_cursor, p - 1);
                    wr8(LandscapeName + p - 1, ' ');
                }
                redraw = true;
            }
        }
        if (redraw) {
            R.EAX = prompt_line;
            R.EDX = kPromptRow;
            call(kSelf, mxls_401915);
        }

        if (c == kEnter) {
            R.EBX = (u32)-1;
            R.ESI = 1;
            wr32(text_entry, 0);
            wr32(forced_theme, (u32)-1);
            wr32(entry_active, 0);
            R.EDX = 0;
            wr32(landscape_busy, 1);
            const u32 end = rd32(entry_cursor);
            wr8(LandscapeName + end, 0);
            wr8(LandscapeNameCopy + end, 0);
            call(kSelf, mxls_403934);
            hash_name(kSelf);

            for (u32 k = 1; k < kRandomNameKeyword; k++) {
                if (k == kFirstExtraKeyword && rd32(GameOptions_ten_themes_only) != 0) break;
                if (is_keyword(kSelf, k)) {
                    wr32(forced_theme, kKeywordTheme[k - 1]);
                    if (k == kOnceKeyword) wr32(theme_once, 1);
                    call(kSelf, mxls_40319f);
                    break;
                }
            }
            if (is_keyword(kSelf, kRandomNameKeyword)) {
                wr32(forced_theme, (u32)-1);
                call(kSelf, mxls_403137);
                hash_name(kSelf);
            } else if (is_keyword(kSelf, kLabelKeyword)) {
                guest_copy(LandscapeName, landscape_label, kNameField);
                guest_copy(LandscapeNameCopy, landscape_label, kNameField);
                hash_name(kSelf);
            } else if (rd32(GameOptions_ten_themes_only) == 0) {
                R.EAX = LandscapeName;
                call(kSelf, mxls_4031b2);
            }

            if (rd32(forced_theme) != (u32)-1) {
                wr32(new_landscape_request, 1);
            } else {
                guest_fill(LandscapeNameCopy, ' ', kNameField);
                guest_copy(LandscapeNameCopy, LandscapeName, kNameField);
                R.EAX = rd32(landscape_hash);
                call(kSelf, mxls_402e3c);
                if (rd32(landscape_regenerate) != 0) call(kSelf, mxls_403f98);
                R.EBP = kTurnTimeAfterEntry;
                R.EAX = 1;
                R.EDX = 0;
                wr32(turn_time_left, kTurnTimeAfterEntry);
                wr32(turn_hold, 1);
                wr32(start_delay, 0);
            }
            R.EBX = 0;
            wr32(landscape_busy, 0);
        }
        // The message bar stays up while the entry is open.
        wr32(msg_scroll, kMessageShown);
        wr32(message_ticks, kMessageTicks);
        wr32(message_state, 1);
    }
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// A random name: 5 to 10 random digits.  Keeps EBX, ECX, EDX, ESI.
void mxls_403137() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    guest_fill(LandscapeName, ' ', kNameField);
    for (u32 col = 0; col < kNameColumns; col++) {
        R.EAX = 0;
        R.EDX = 9;
        call(0x403137, mxls_418021);
        wr8(LandscapeName + col, (u8)('0' + R.EAX));
    }
    R.EAX = 0;
    R.EDX = 5;
    call(0x403137, mxls_418021);
    const u32 end = kNameColumns - R.EAX;
    for (u32 col = end; col < kNameColumns; col++) wr8(LandscapeName + col, ' ');
    wr8(LandscapeName + end, 0);
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Blanks the display copy of the name.  Keeps EDX.
void mxls_40319f() {
    push32(R.EDX);
    guest_fill(LandscapeNameCopy, ' ', kNameField);
    R.EDX = pop32();
    RET();
}

// Sets the round up again from other names until the landscape generator
// accepts one, at most 128 times: random names first, then the first three
// digits turned.  Keeps ECX, EDX, EDI.
void mxls_403f98() {
    push32(R.ECX);
    push32(R.EDX);
    push32(R.EDI);
    R.EDX = 1;
    wr32(landscape_regenerate, 1);
    wr32(regen_attempts, 0);
    R.ECX = 10;
    while (rd32(landscape_regenerate) != 0 && (i32)rd32(regen_attempts) < (i32)kMaxAttempts) {
        poll_tick();
        if ((i32)rd32(regen_attempts) < (i32)kRandomNameAttempts) {
            call(0x403F98, mxls_403137);
        } else {
            constexpr u32 kTurn[3] = {45, 41, 45};
            for (u32 col = 0; col < 3; col++) {
                R.EAX = (u32)rd8(LandscapeName + col) - kTurn[col];
                cdq();
                idiv32(R.ECX);
                wr8(LandscapeName + col, (u8)('0' + R.EDX));
            }
        }
        R.EAX = LandscapeName;
        call(0x403F98, mxls_418055);
        wr32(landscape_hash, R.EAX);
        guest_copy(LandscapeNameCopy, LandscapeName, kNameField);
        R.EAX = rd32(landscape_hash);
        call(0x403F98, mxls_402e3c);
        wr32(regen_attempts, rd32(regen_attempts) + 1);
    }
    if (rd32(theme_once) != 0) {
        R.EAX = 0;
        wr32(forced_theme, 0);
        wr32(theme_once, 0);
    }
    R.EDI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    RET();
}
