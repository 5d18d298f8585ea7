// The switch tables of MXLS.EXE's code object: each entry the address of a
// case label in the code of the function that jumps through the table, in
// the order the game's tables give them.  Shared by the placement and its
// test, which checks that every entry lands in the dispatching function.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "game/addresses.h"

namespace demo::game_data {

struct CaseTable {
    const uint32_t* entries;
    size_t size;
};

template <size_t N>
constexpr CaseTable table(const std::array<uint32_t, N>& a) {
    return {a.data(), N};
}

// Background-layer sets 0-5.
inline constexpr std::array<uint32_t, 6> kLayerSetCases = {0x400A59, 0x400A77, 0x400A92, 0x400AAD, 0x400AC8, 0x400AE3};
// The team energy bars' six positions: two teams left and right, four
// teams upper and lower left, upper and lower right.
inline constexpr std::array<uint32_t, 6> kBarPositionCases = {0x402067, 0x4020C8, 0x4020EC, 0x40211A, 0x402151, 0x402178};
// Scene kinds -1 (a level from files) and 0-13.
inline constexpr std::array<uint32_t, 15> kSceneCases = {0x400DD0, 0x400BD1, 0x400BFD, 0x400C18, 0x400C4A,
                                                         0x400C7C, 0x400C9A, 0x400CB8, 0x400CD6, 0x400CF4,
                                                         0x400D12, 0x400D3A, 0x400D62, 0x400D8A, 0x400DA8};
// Scenery of themes 0-13.
inline constexpr std::array<uint32_t, 14> kSceneryCases = {0x419B0D, 0x419B4B, 0x419B73, 0x419BA2, 0x419BC2,
                                                           0x419BE2, 0x419C07, 0x419C27, 0x419C59, 0x419C79,
                                                           0x419CAB, 0x419CDA, 0x419D02, 0x419D22};
// The sound screen's seven lines: value texts and clicks.
inline constexpr std::array<uint32_t, 7> kSoundValueCases = {0x412531, 0x41254E, 0x412561, 0x41258F,
                                                             0x4125BA, 0x412618, 0x4125D0};
inline constexpr std::array<uint32_t, 7> kSoundClickCases = {0x412784, 0x4127D6, 0x412837, 0x412886,
                                                             0x4128EE, 0x412934, 0x412957};
// The game options' eleven lines: rounds, round time, turn time,
// placement, start objects, replay, round clock, extra time, the
// statistics reset, big explosions, camera.
inline constexpr std::array<uint32_t, 11> kOptionValueCases = {0x41376C, 0x41378A, 0x4137A8, 0x4137C6,
                                                               0x413851, 0x41386D, 0x413899, 0x4138A4,
                                                               0x4138DD, 0x4138AD, 0x4138B6};
inline constexpr std::array<uint32_t, 11> kOptionClickCases = {0x413A70, 0x413AA9, 0x413AE0, 0x413B22,
                                                               0x413B2E, 0x413B5A, 0x413B63, 0x413B6C,
                                                               0x413B75, 0x413B89, 0x413B92};
// The level field writer: OFF, MIN, MED, MAX.
inline constexpr std::array<uint32_t, 4> kLevelFieldCases = {0x413C87, 0x413C9A, 0x413CAD, 0x413CC0};
// Option pages 2 and 3, and the fuse field.
inline constexpr std::array<uint32_t, 11> kPage2ValueCases = {0x413D16, 0x413D2B, 0x413D33, 0x413D3B,
                                                              0x413D50, 0x413D58, 0x413D60, 0x413D68,
                                                              0x413D70, 0x413D78, 0x413D80};
inline constexpr std::array<uint32_t, 11> kPage2ClickCases = {0x413ED3, 0x413EE7, 0x413EFB, 0x413F0C,
                                                              0x413F1D, 0x413F2E, 0x413F37, 0x413F48,
                                                              0x413F51, 0x413F5A, 0x413F63};
inline constexpr std::array<uint32_t, 5> kPage3ValueCases = {0x414028, 0x41403B, 0x41404B, 0x414107, 0x414114};
inline constexpr std::array<uint32_t, 5> kFuseFieldCases = {0x414062, 0x414083, 0x4140A4, 0x4140C5, 0x4140E6};
inline constexpr std::array<uint32_t, 5> kPage3ClickCases = {0x414259, 0x41426A, 0x414273, 0x4142A3, 0x4142AC};
// The four awards: name, figure and title cases.
inline constexpr std::array<uint32_t, 4> kAwardNameCases = {0x415A89, 0x415A9B, 0x415AA9, 0x415AB7};
inline constexpr std::array<uint32_t, 4> kAwardFigureCases = {0x415B0F, 0x415B20, 0x415B4D, 0x415B77};
inline constexpr std::array<uint32_t, 4> kAwardTitleCases = {0x415BC7, 0x415BCE, 0x415BD5, 0x415BDC};

// The menu screens' input cases: screen s (1-46) jumps to the k-th case
// (at 416A9Eh + 10 k) when it is the k-th screen with input, else to the
// dispatcher's exit.
inline constexpr std::array<uint32_t, 27> kScreensWithInput = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 14, 15,
                                                               16, 20, 21, 22, 23, 30, 40, 41, 42, 43, 44, 45, 46};
inline constexpr uint32_t kFirstInputCase = 0x416A9E, kNoInputCase = 0x416BA7;
constexpr std::array<uint32_t, 46> screen_input_cases() {
    std::array<uint32_t, 46> t{};
    for (uint32_t& e : t) e = kNoInputCase;
    for (uint32_t k = 0; k < kScreensWithInput.size(); k++) t[kScreensWithInput[k] - 1] = kFirstInputCase + 10 * k;
    return t;
}
inline constexpr std::array<uint32_t, 46> kScreenInputCases = screen_input_cases();

// The computer player's state machine: its states in ascending order and
// the handler of each; a state not in the table goes to the exit.
inline constexpr uint32_t kAiStateTable = 0x428E14, kAiHandlerTable = 0x428E50, kAiNoState = 0x428449;
inline constexpr std::array<uint32_t, 30> kAiStates = {1,   2,   5,   7,   8,   9,   10,  11,  90,  91,
                                                       92,  100, 110, 200, 205, 210, 220, 230, 240, 400,
                                                       500, 700, 710, 800, 900, 905, 910, 950, 955, 960};
inline constexpr std::array<uint32_t, 30> kAiHandlers = {
    0x428F02, 0x428F2E, 0x428F5A, 0x428F74, 0x428F8E, 0x428FE7, 0x429051, 0x429078, 0x4290BE, 0x4290D3,
    0x4290E8, 0x4291CA, 0x4291DE, 0x4291F2, 0x42920E, 0x429237, 0x429251, 0x429265, 0x4292BA, 0x4292FC,
    0x429321, 0x429349, 0x429365, 0x42938A, 0x429399, 0x4293BF, 0x429402, 0x429420, 0x429446, 0x429489};
// Operands in the computer player's code: the start values of the
// nearest-record queries and of the danger distance.
inline constexpr std::array<uint32_t, 4> kAiQueryStarts = {0x42557C, 0x4255E0, 0x425644, 0x42577A};
inline constexpr uint32_t kAiDangerStart = 0x425923;

// Every switch table placed, with the function whose code holds its cases.
struct PlacedTable {
    const char* name;
    uint32_t at;
    CaseTable table;
    uint32_t dispatcher;
};
inline constexpr PlacedTable kCaseTables[] = {
    {"bar positions", 0x401FB0, table(kBarPositionCases), 0x401FC8},
    {"LayerSetCaseTable", mxls::LayerSetCaseTable, table(kLayerSetCases), 0x400A38},
    {"SceneCaseTable", mxls::SceneCaseTable, table(kSceneCases), 0x400B94},
    {"SceneryCaseTable", mxls::SceneryCaseTable, table(kSceneryCases), 0x419A13},
    {"sound_value_cases", mxls::sound_value_cases, table(kSoundValueCases), 0x412519},
    {"sound_click_cases", mxls::sound_click_cases, table(kSoundClickCases), 0x412701},
    {"option_value_cases", mxls::option_value_cases, table(kOptionValueCases), 0x413755},
    {"option_click_cases", mxls::option_click_cases, table(kOptionClickCases), 0x4139DD},
    {"level_field_cases", mxls::level_field_cases, table(kLevelFieldCases), 0x413C75},
    {"page2_value_cases", mxls::page2_value_cases, table(kPage2ValueCases), 0x413D01},
    {"page2_click_cases", mxls::page2_click_cases, table(kPage2ClickCases), 0x413E51},
    {"page3_value_cases", mxls::page3_value_cases, table(kPage3ValueCases), 0x414011},
    {"fuse_field_cases", mxls::fuse_field_cases, table(kFuseFieldCases), 0x414011},
    {"page3_click_cases", mxls::page3_click_cases, table(kPage3ClickCases), 0x4141D5},
    {"AwardNameCases", mxls::AwardNameCases, table(kAwardNameCases), 0x415821},
    {"AwardFigureCases", mxls::AwardFigureCases, table(kAwardFigureCases), 0x415821},
    {"AwardTitleCases", mxls::AwardTitleCases, table(kAwardTitleCases), 0x415821},
    {"screen_input_table", mxls::screen_input_table, table(kScreenInputCases), 0x416A11},
};

}  // namespace demo::game_data
