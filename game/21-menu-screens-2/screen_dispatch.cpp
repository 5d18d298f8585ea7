// The two dispatchers of the menu panel's screens.  The input dispatcher
// runs while the panel stands in place: it keeps the hover highlight on the
// button under the pointer and runs the current screen's input handler,
// found through the game's own table of input cases.  The build dispatcher
// runs while the panel is out: it builds the screen that screen_id names
// (and opens screen 46 itself).
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kScreens = 46;
constexpr u32 kFirstCase = 0x416A9E;  // input case k at kFirstCase + 10 k
constexpr u32 kCaseStep = 10;
constexpr u32 kNoHandler = 0x416BA7;  // the table's exit: the screen takes no input

// The input handler of each case, in case order (screens 1-12, 14-16,
// 20-23, 30, 40-46): a translated handler is called directly, one still to
// come through the address table.
struct InputCase {
    GuestFn fn;
    u32 address;
};
const InputCase kInputCases[] = {
    {mxls_416783, 0x416783}, {mxls_416905, 0x416905}, {nullptr, 0x416423}, {mxls_414986, 0x414986},
    {nullptr, 0x4139DD},     {nullptr, 0x4123C2},     {nullptr, 0x412701}, {nullptr, 0x4136C3},
    {nullptr, 0x412B48},     {mxls_41145d, 0x41145D}, {nullptr, 0x415F6F}, {nullptr, 0x413099},
    {nullptr, 0x413212},     {nullptr, 0x411FB1},     {nullptr, 0x413607}, {mxls_414e5a, 0x414E5A},
    {mxls_415636, 0x415636}, {mxls_4157b7, 0x4157B7}, {mxls_415d4e, 0x415D4E}, {mxls_4150c5, 0x4150C5},
    {nullptr, 0x412D5E},     {nullptr, 0x413E51},     {nullptr, 0x4141D5}, {mxls_41456b, 0x41456B},
    {mxls_414750, 0x414750}, {mxls_414896, 0x414896}, {nullptr, 0x41602B},
};
constexpr u32 kCases = sizeof kInputCases / sizeof kInputCases[0];

// The build handler of each screen id that has one, in the order tested.
const InputCase kBuilds[] = {
    {mxls_410d73, 1},  {mxls_410f49, 2},  {nullptr, 3},      {mxls_41494c, 4},  {nullptr, 5},
    {nullptr, 6},      {nullptr, 7},      {nullptr, 8},      {nullptr, 9},      {mxls_4113e0, 10},
    {nullptr, 11},     {nullptr, 12},     {nullptr, 14},     {nullptr, 15},     {nullptr, 16},
    {mxls_415cb4, 23}, {nullptr, 40},     {nullptr, 41},     {nullptr, 42},     {mxls_4143ec, 43},
    {mxls_414711, 44}, {mxls_414808, 45},
};
// Build handlers still reached through the address table, by screen id.
u32 build_address(u32 id) {
    switch (id) {
    case 3: return 0x411EAD;
    case 5: return 0x413974;
    case 6: return 0x412366;
    case 7: return 0x412670;
    case 8: return 0x41364A;
    case 9: return 0x412B0E;
    case 11: return 0x415F35;
    case 12: return 0x412F06;
    case 14: return 0x4131B4;
    case 15: return 0x411F16;
    case 16: return 0x4135C8;
    case 40: return 0x412CF0;
    case 41: return 0x413DEB;
    default: return 0x414187;  // 42
    }
}

constexpr u32 kTeamEditor = 3, kTeamChoice = 10, kStartButton = 10, kTextScreen = 46;

void pop_four() {
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.EBX = pop32();
}

}  // namespace

// Input dispatch: nothing once the quit fade runs; else the hover highlight
// follows the pointer (but stays off the team editor's name lines, screen
// 10's team lines and its start button while it cannot start), and the
// screen's input case runs with EAX = id - 1, EBX = id, EDX = the button
// under the pointer.
void mxls_416a11() {
    push32(R.EBX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    if (rd32(fade_mode) == 0) {
        R.EAX = rd32(pointer_x);
        R.EDX = rd32(pointer_y);
        call(0x416a11, mxls_410b1c);
        const i32 hit = (i32)R.EAX;
        const i32 id = (i32)rd32(screen_id);
        const i32 chosen = (i32)rd32(selected_team_count);
        bool keep_hover = false;
        if (id == (i32)kTeamEditor && hit >= 1 && hit <= 5) keep_hover = true;
        if (id == (i32)kTeamChoice && hit >= 1 && hit <= 8) keep_hover = true;
        if (id == (i32)kTeamChoice && hit == (i32)kStartButton &&
            (chosen <= 0 || (chosen == 1 && rd32(mission_mode) == 0))) {
            keep_hover = true;
            R.ESI = kStartButton;
        }
        u32 index = (u32)(id - 1);
        if (!keep_hover) {
            R.ESI = (u32)id;
            R.EAX = (u32)hit;
            call(0x416a11, mxls_410cdd);
            index = rd32(screen_id) - 1;
        }
        if (index < kScreens) {
            const u32 entry = rd32(screen_input_table + 4 * index);
            R.EAX = index;
            R.EBX = index + 1;
            R.EDX = (u32)hit;
            if (entry != kNoHandler) {
                const u32 k = (entry - kFirstCase) / kCaseStep;
                if (entry >= kFirstCase && (entry - kFirstCase) % kCaseStep == 0 && k < kCases) {
                    const InputCase& c = kInputCases[k];
                    if (c.fn)
                        call(entry + 5, c.fn);
                    else
                        call_ind(entry + 5, c.address);
                } else {
                    // Not one of the table's cases: the saved registers
                    // back, and the entry runs in this routine's place.
                    pop_four();
                    R.EAX = index;
                    rt_call_ind(entry);
                    return;
                }
            }
        }
    }
    pop_four();
    RET();
}

// Build dispatch: the build handler of screen_id, read again before every
// test, so a handler that stores a later id of the list has that screen
// built in the same call; then screen 46, opened here.
void mxls_416bac() {
    for (const InputCase& b : kBuilds) {
        if (rd32(screen_id) != b.address) continue;
        if (b.fn)
            call(0x416bac, b.fn);
        else
            call_ind(0x416bac, build_address(b.address));
    }
    if (rd32(screen_id) == kTextScreen) {
        push_kept();
        push32(R.EBP);
        R.EBX = 156;
        R.ECX = kTextScreen;
        R.EDX = 160;
        R.EDI = 0xFFFFFF58u;  // -168
        R.EBP = 1;
        R.ESI = 168;
        wr32(pointer_x, 160);
        wr32(pointer_y, 156);
        call_ind(0x416bac, 0x415FA7);  // the text lines of screen 46
        R.EAX = rd32(tick);
        wr32(screen_id, kTextScreen);
        wr32(slide_height, 168);
        wr32(panel_y, 0xFFFFFF58u);
        wr32(panel_open, 1);
        wr32(slide_tick, R.EAX);
        R.EBP = pop32();
        pop_kept();
    }
    RET();
}
