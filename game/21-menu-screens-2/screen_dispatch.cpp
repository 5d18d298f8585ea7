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
// 20-23, 30, 40-46).
const GuestFn kInputCases[] = {
    mxls_416783, mxls_416905, mxls_416423, mxls_414986, mxls_4139dd, mxls_4123c2, mxls_412701,
    mxls_4136c3, mxls_412b48, mxls_41145d, mxls_415f6f, mxls_413099, mxls_413212, mxls_411fb1,
    mxls_413607, mxls_414e5a, mxls_415636, mxls_4157b7, mxls_415d4e, mxls_4150c5, mxls_412d5e,
    mxls_413e51, mxls_4141d5, mxls_41456b, mxls_414750, mxls_414896, mxls_41602b,
};
constexpr u32 kCases = sizeof kInputCases / sizeof kInputCases[0];

// The build handler of each screen id that has one, in the order tested.
struct Build {
    GuestFn fn;
    u32 id;
};
const Build kBuilds[] = {
    {mxls_410d73, 1},  {mxls_410f49, 2},  {mxls_411ead, 3},  {mxls_41494c, 4},  {mxls_413974, 5},
    {mxls_412366, 6},  {mxls_412670, 7},  {mxls_41364a, 8},  {mxls_412b0e, 9},  {mxls_4113e0, 10},
    {mxls_415f35, 11}, {mxls_412f06, 12}, {mxls_4131b4, 14}, {mxls_411f16, 15}, {mxls_4135c8, 16},
    {mxls_415cb4, 23}, {mxls_412cf0, 40}, {mxls_413deb, 41}, {mxls_414187, 42}, {mxls_4143ec, 43},
    {mxls_414711, 44}, {mxls_414808, 45},
};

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
                    call(entry + 5, kInputCases[k]);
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
    for (const Build& b : kBuilds) {
        if (rd32(screen_id) != b.id) continue;
        call(0x416bac, b.fn);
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
        call(0x416bac, mxls_415fa7);  // the text lines of screen 46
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
