// MXLS.EXE's data as the generator places it: every switch-table entry and
// stored routine address lands where the translated code can follow it, the
// tables hold the values the game's worked examples give, and every message
// text stays within the 8 x 8 font.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/addresses.h"
#include "runtime/rt.h"
#include "tools/demo-game/demo_game.h"
#include "tools/demo-game/game_data_tables.h"

extern const FuncEntry mxls_funcs[];
extern const uint32_t mxls_funcs_count;

namespace {

using namespace mxls;

// The loaded image of the game's two objects, as the generator fills it.
demo::Image placed() {
    demo::Image image(0x400000, 0x280000);
    demo::place_game_data(image);
    return image;
}

bool is_function(uint32_t address) {
    for (uint32_t i = 0; i < mxls_funcs_count; i++)
        if (mxls_funcs[i].address == address) return true;
    return false;
}

// The translated function whose code holds `address`: the one with the
// highest start at or below it.
uint32_t function_holding(uint32_t address) {
    uint32_t best = 0;
    for (uint32_t i = 0; i < mxls_funcs_count; i++)
        if (mxls_funcs[i].address <= address && mxls_funcs[i].address > best) best = mxls_funcs[i].address;
    return best;
}

std::string text_at(const demo::Image& image, uint32_t at, size_t size) {
    std::string s;
    for (size_t i = 0; i < size; i++) s += (char)image.get8(at + (uint32_t)i);
    return s;
}

}  // namespace

TEST(GameData, EveryCaseTableEntryIsACaseOfItsDispatcher) {
    const demo::Image image = placed();
    for (const demo::game_data::PlacedTable& t : demo::game_data::kCaseTables) {
        SCOPED_TRACE(t.name);
        ASSERT_TRUE(is_function(t.dispatcher));
        for (size_t i = 0; i < t.table.size; i++) {
            const uint32_t entry = image.get32(t.at + 4 * (uint32_t)i);
            EXPECT_EQ(function_holding(entry), t.dispatcher) << "entry " << i << " = " << std::hex << entry;
            EXPECT_NE(entry, t.dispatcher) << "entry " << i << " is the dispatcher's own start";
        }
    }
    // The computer player's state machine: 30 states minus 1, descending,
    // then its handler table; every handler lies in the state machine, the
    // exit in the routine that restores the same registers.
    for (uint32_t i = 0; i < 30; i++)
        EXPECT_EQ(image.get8(0x428E14 + 2 * i) | image.get8(0x428E15 + 2 * i) << 8,
                  (int)demo::game_data::kAiStates[29 - i] - 1);
    EXPECT_EQ(function_holding(image.get32(0x428E50)), 0x4283EBu);
    for (uint32_t k = 1; k <= 30; k++) EXPECT_EQ(function_holding(image.get32(0x428E50 + 4 * k)), 0x428ECCu) << k;
}

TEST(GameData, StoredRoutineAddressesAreTranslatedFunctions) {
    const demo::Image image = placed();
    // The weapon panel's 30 cells call their selectors through the address
    // table; each cell names one of the 25 weapon name records.
    for (uint32_t c = 0; c < 30; c++) {
        const uint32_t cell = weapon_panel_grid + 20 * c;
        EXPECT_TRUE(is_function(image.get32(cell + WeaponPanelCell_select_fn))) << "cell " << c;
        const uint32_t name = image.get32(cell + WeaponPanelCell_name);
        EXPECT_TRUE(name >= WeaponNameTable && name < WeaponNameTable + 41 * 25 && (name - WeaponNameTable) % 41 == 0)
            << "cell " << c;
        // A cell serves the slot of its own number (the hand-over calls the
        // cell of a unit's saved slot).
        if (c < 22) {
            EXPECT_EQ(image.get32(cell + WeaponPanelCell_slot), c);
        }
    }
}

TEST(GameData, TablesHoldTheGamesWorkedValues) {
    const demo::Image image = placed();
    // Sines in 16.16: a quarter turn is 1.0 in each table; the swing angle
    // of sine 1 is a quarter of 4096 steps, of sine -1 minus that.
    EXPECT_EQ(image.get32(SineTableDegrees + 4 * 90), 65536u);
    EXPECT_EQ(image.get32(SineTable256 + 4 * 64), 65536u);
    EXPECT_EQ(image.get32(SwingSineTable + 4 * 1024), 65536u);
    EXPECT_EQ(image.get32(SwingAngleTable + 4 * 4096), 1024u);
    EXPECT_EQ(image.get32(SwingAngleTable), (uint32_t)-1024);
    EXPECT_EQ(image.get32(SwingAngleTable + 4 * 2048), 0u);
    // The computer player's skill tables: the direct shot's energy limits,
    // the strike's own-team radii and the relocation's radii.
    EXPECT_EQ(image.get32(DirectShotEnergyLimits), 17u);
    EXPECT_EQ(image.get32(DirectShotEnergyLimits + 4), 25u);
    EXPECT_EQ(image.get32(StrikeOwnTeamRadii + 8), 1024u);
    EXPECT_EQ(image.get32(RelocationUnitRadii), 65536u);
    EXPECT_EQ(image.get32(RelocationBombRadii + 4), 2304u);
    // The 17 landscape keywords, packed in exactly the room each is given.
    const uint32_t rooms[17] = {7, 5, 7, 7, 6, 6, 6, 8, 5, 6, 4, 6, 8, 10, 5, 4, 0};
    uint32_t at = KeywordTable;
    for (uint32_t k = 0; k < 16; k++) {
        const std::string word = text_at(image, at, rooms[k]);
        EXPECT_NE(word.find('\0'), std::string::npos) << "keyword " << k + 1;
        EXPECT_GE(word.find('\0'), 3u) << "keyword " << k + 1;
        at += rooms[k];
    }
    // Ten characters and a blank fill the landscape-name field's default.
    EXPECT_EQ(text_at(image, LevelParameterDefaults, 12).find('\0'), 11u);
}

TEST(GameData, MessageTextsUseOnlyTheSmallFontsGlyphs) {
    const demo::Image image = placed();
    // The 8 x 8 font has glyphs for codes 32-91; the message bar draws 40
    // characters of every text it shows, a 0 as a blank.
    std::vector<uint32_t> texts = {pause_line,        resume_line,          time_up_message, delayed_weapon_message,
                                   upgrade_on_message, upgrade_off_message, surrender_message, drop_announcement,
                                   intro_prompt_line, prompt_line,          0x45427E,        0x4542A7,
                                   0x4542D0};
    for (uint32_t i = 0; i < 16; i++) texts.push_back(image.get32(DemoTextTable + 4 * i));
    for (uint32_t i = 0; i < 24; i++) texts.push_back(image.get32(ObjectMessageTable + 4 * i));
    for (uint32_t r = 0; r < 25; r++) texts.push_back(WeaponNameTemplates + 41 * r);
    for (uint32_t t : texts)
        for (uint32_t k = 0; k < 40; k++) {
            const uint8_t c = image.get8(t + k);
            EXPECT_TRUE(c == 0 || (c >= 32 && c <= 91)) << std::hex << t << "+" << std::dec << k << ": " << (int)c;
        }
    // The round-start comments are centred by length: at most 40.
    for (uint32_t i = 0; i < 46; i++) {
        const std::string s = text_at(image, image.get32(CommentTable + 4 * i), 41);
        const size_t n = s.find('\0');
        EXPECT_LE(n, 40u) << "comment " << i;
        EXPECT_TRUE(std::all_of(s.begin(), s.begin() + (long)n, [](char c) { return c >= 32 && c <= 91; }));
    }
}

// The weapon-count screen, the alternative labels and the crates name each
// slot's weapon as the weapon panel does: a label begins the panel's name of
// its slot, a crate's message holds it.
TEST(GameData, WeaponTextsNameThePanelsWeapons) {
    const demo::Image image = placed();
    const auto trimmed = [](std::string s) {
        const size_t end = s.find_last_not_of(' ');
        return end == std::string::npos ? std::string() : s.substr(0, end + 1);
    };
    // The panel's name of slot s: the name record of cell s up to the gap
    // before its fuse field or its ammunition mark (column 20).
    const auto panel_name = [&](uint32_t slot) {
        const uint32_t record = image.get32(weapon_panel_grid + 20 * slot + WeaponPanelCell_name);
        const std::string text = text_at(image, record, 20);
        return trimmed(text.substr(0, text.find("  ")));
    };
    // A screen-6 label fills columns 0-10; the count follows at 11, so
    // column 10 stays blank.
    const auto check_label = [&](const std::string& label, uint32_t slot) {
        SCOPED_TRACE("slot " + std::to_string(slot) + " label '" + label + "'");
        EXPECT_EQ(label.size(), 11u);
        EXPECT_EQ(label[10], ' ');
        const std::string name = trimmed(label);
        EXPECT_FALSE(name.empty());
        EXPECT_EQ(panel_name(slot).rfind(name, 0), 0u) << panel_name(slot);
    };
    for (uint32_t s = 0; s < 18; s++) check_label(text_at(image, image.get32(ammo_lines + 4 * s), 11), s);
    // Lines 5, 3 and 9 with the switch on (slots 18, 20, 19), then off.
    const uint32_t alternative_slots[6] = {18, 5, 20, 3, 19, 9};
    for (uint32_t i = 0; i < 6; i++) check_label(text_at(image, alt_weapon_labels + 11 * i, 11), alternative_slots[i]);
    // Kinds 1-21 of a crate raise the count of that slot.
    for (uint32_t set = 0; set < 4; set++)
        for (uint32_t i = 0; i < 24; i++) {
            const uint32_t kind = image.get32(ObjectKindTable + 192 * set + 4 * i);
            if (kind < 1 || kind > 21) continue;
            const std::string message = text_at(image, image.get32(ObjectMessageTable + 192 * set + 4 * i), 40);
            EXPECT_NE(message.find(panel_name(kind)), std::string::npos) << "kind " << kind << ": " << message;
        }
}

TEST(GameData, TheDemosTeamsArePlayableComputerTeams) {
    const demo::Image image = placed();
    // The demo plays team records 16-19: each in use with four named units.
    for (uint32_t base : {setup_defaults, GameSetupBlock})
        for (uint32_t r = 16; r < 20; r++) {
            const uint32_t rec = base + TeamRosterRecord_size * r;
            for (uint32_t f = 0; f < 5; f++) {
                EXPECT_EQ(image.get32(rec + TeamRosterRecord_in_use + 4 * f), 1u) << r << " " << f;
                EXPECT_NE(image.get8(rec + 18 * f), ' ') << r << " " << f;
            }
            EXPECT_LE(image.get32(base - GameSetupBlock + control_type + 4 * r), 2u);
            EXPECT_GT(image.get32(base - GameSetupBlock + start_energy + 4 * r), 0u);
        }
}
