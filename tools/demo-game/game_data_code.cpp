// What MXLS.EXE's code object holds besides its instructions and the
// translated code reads: the switch tables (each entry the address of a case
// label the dispatching function knows) and the operands of instructions
// that the code reads as data.
#include "tools/demo-game/game_data.h"
#include "tools/demo-game/game_data_tables.h"

namespace demo::game_data {

using namespace mxls;

namespace {

void put_table(Image& image, uint32_t at, const CaseTable& table) {
    for (size_t i = 0; i < table.size; i++) image.put32(at + 4 * (uint32_t)i, table.entries[i]);
}

}  // namespace

void place_code_tables(Image& image) {
    for (const PlacedTable& t : kCaseTables) put_table(image, t.at, t.table);

    // The computer player's state machine: the states minus 1, descending,
    // as 16-bit words; the handler table follows them directly, so the scan
    // of 31 words ends on the low half of its first entry.
    for (size_t i = 0; i < kAiStates.size(); i++)
        image.put16(kAiStateTable + 2 * (uint32_t)i, (uint16_t)(kAiStates[kAiStates.size() - 1 - i] - 1));
    image.put32(kAiHandlerTable, kAiNoState);
    for (size_t i = 0; i < kAiStates.size(); i++) image.put32(kAiHandlerTable + 4 * (uint32_t)(i + 1), kAiHandlers[i]);

    // The unpacker's mask on a match's count: clears the kind bit 31.
    image.put32(unpack_count_mask, 0x7FFFFFFF);
    // The steered flight's mask on the float distance: any distance but
    // +0.0 and -0.0 steers.
    image.put32(steer_distance_mask, 0x7FFFFFFF);
    // The awards: the least-damage award starts at, and draws nothing for,
    // the largest i32.
    for (uint32_t a : {least_damage_start, least_damage_name_none, least_damage_figure_none}) image.put32(a, 0x7FFFFFFF);

    // The computer player's skill tables, by skill 0 (best) to 2.  The energy
    // limits of skills 0 and 1 and the three radius tables are the game's;
    // skill 2's energy limit (33) and the miss limits (squares of 4, 8 and 12
    // pixels) are chosen here, growing with the weaker skill.
    put_words(image, DirectShotEnergyLimits, {17, 25, 33});
    put_words(image, DirectShotMissLimits, {16, 64, 144});
    put_words(image, StrikeOwnTeamRadii, {16384, 4096, 1024});
    put_words(image, RelocationUnitRadii, {65536, 16384, 4096});
    put_words(image, RelocationBombRadii, {4096, 2304, 1024});
    // Start values of the searches (chosen: a shot that misses by up to 256
    // pixels is still taken, so a computer team always fires in the demo).
    image.put32(shot_search_start_score, 65536);
    image.put32(direct_shot_start_score, 65536);
    // Start values of the nearest-record queries: 1,000,000 (1,000 pixels,
    // beyond the map) when nothing is nearer; the danger distance is capped
    // at 100 pixels (10,000), so a place farther from every danger is not
    // preferred for that alone.  Both chosen here.
    for (uint32_t a : kAiQueryStarts) image.put32(a, 1000000);
    image.put32(kAiDangerStart, 10000);
}

}  // namespace demo::game_data
