// The landscape name entry: editing, keywords, the round started on Enter,
// random names and the regeneration loop.
#include <cmath>

#include "tests/game/05-main/scene_fixture.h"

using namespace mxls;

namespace {

// The keyword texts, each as long as its place in the table allows.
const char* const kKeywords[17] = {"ALPINE", "ROCK",    "FOREST", "ISLAND",    "SWAMP", "CANDY",
                                   "OCEAN",  "VOLCANO", "MOON",   "DUNES",     "ICE",   "RUINS",
                                   "JUNGLES", "CATHEDRAL", "MARS", "RND", "LABEL"};
constexpr u32 kThemes[15] = {0, 2, 1, 4, 3, 5, 6, 7, 8, 9, 3, 10, 11, 12, 13};

u32 name_hash(const std::string& s) {
    u32 h = 0;
    for (size_t i = 0; i < s.size() && i < 16; i++) h = ((h << 3) | (h >> 29)) ^ (u8)s[i];
    return h;
}

bool random_name(const std::string& s) {
    if (s.size() < 5 || s.size() > 10) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

class LandscapeEntry : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        u32 at = KeywordTable;
        for (const char* k : kKeywords) {
            put_string(at, k);
            at += (u32)strlen(k) + 1;
        }
        put_string(prompt_line, "Landscape name:           ?             ");
        prepare_round_setup();
        accept_after = 1 << 30;
        open_entry("");
    }
    // The entry as the round flow opens it, with `typed` already in it.
    void open_entry(const std::string& typed) {
        guest_fill(LandscapeName, ' ', 14);
        wr8(LandscapeName, '?');
        for (size_t i = 0; i < typed.size(); i++) wr8(LandscapeName + (u32)i, (u8)typed[i]);
        wr32(entry_cursor, (u32)typed.size());
        wr32(entry_active, 1);
        wr32(text_entry, 1);
    }
    // One tick with character c typed (0: none).
    void tick(u8 c = 0) {
        if (c) {
            R.EAX = c;
            call_guest(mxls_406379);
        }
        call_keeping(mxls_403216, true, true, true, true, true, true);
    }
    void type(const std::string& s) {
        for (char c : s) tick((u8)c);
    }
    std::string field() { return std::string((const char*)get_bytes(LandscapeName, 10).data(), 10); }
};

TEST_F(LandscapeEntry, EditingTheName) {
    struct Case {
        std::string keys, field;
        u32 cursor;
    };
    const Case cases[] = {
        {"AB1 z!", "AB1       ", 4},           // lower case and punctuation are ignored
        {"ABCDEFGHIJK", "ABCDEFGHIK", 10},     // an eleventh character overwrites column 9
        {"ABC\b", "AB        ", 2},
        {"\b", "?         ", 0},               // backspace at the start does nothing
        {"ABCDEFGHI\b", "ABCDEFGH  ", 8},      // column 9 blank: back by one
        {std::string("AB\x01", 3), "AB        ", 2},  // 1 only redraws
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        open_entry("");
        type(c.keys);
        EXPECT_EQ(field(), c.field);
        EXPECT_EQ(rd32(entry_cursor), c.cursor);
        EXPECT_EQ(rd32(entry_active), 1u);
        EXPECT_EQ(rd32(msg_scroll), 5120u);
        EXPECT_EQ(rd32(message_ticks), 100u);
        EXPECT_EQ(rd32(message_state), 1u);
    }
    // Cursor at 9 over a character in column 9: that column is blanked and
    // the cursor stays.
    open_entry("ABCDEFGHIX");
    wr32(entry_cursor, 9);
    tick('\b');
    EXPECT_EQ(field(), "ABCDEFGHI ");
    EXPECT_EQ(rd32(entry_cursor), 9u);

    // A closed entry leaves the typed character where it is.
    wr32(entry_active, 0);
    wr32(msg_scroll, 0);
    tick('Q');
    EXPECT_EQ(field(), "ABCDEFGHI ");
    EXPECT_EQ(rd32(msg_scroll), 0u);
    call_guest(mxls_40634e);
    EXPECT_EQ(lo8(R.EAX), 'Q');
}

TEST_F(LandscapeEntry, KeywordsForceAThemeWithoutStartingARound) {
    for (u32 k = 1; k <= 15; k++) {
        SCOPED_TRACE(kKeywords[k - 1]);
        S::trace.clear();
        open_entry(kKeywords[k - 1]);
        wr32(new_landscape_request, 0);
        wr32(theme_once, 0);
        guest_fill(LandscapeNameCopy, 'x', 14);
        wr32(replay_state, 2);
        wr32(undo_count, 3);
        tick('\n');
        EXPECT_EQ(rd32(forced_theme), kThemes[k - 1]);
        EXPECT_EQ(rd32(theme_once), k == 11 ? 1u : 0u);
        EXPECT_EQ(rd32(new_landscape_request), 1u);
        EXPECT_EQ(get_bytes(LandscapeNameCopy, 14), std::vector<u8>(14, ' '));
        EXPECT_EQ(rd32(landscape_hash), name_hash(kKeywords[k - 1]));
        EXPECT_EQ(rd32(replay_state), 0u);  // the world was reset: replay and undo log too
        EXPECT_EQ(rd32(undo_count), 0u);
        EXPECT_TRUE(seeds.empty());                 // no round start
        EXPECT_EQ(rd32(entry_active), 0u);
        EXPECT_EQ(rd32(text_entry), 0u);
        EXPECT_EQ(rd32(landscape_busy), 0u);
    }
    // With ten themes only, keywords 12 to 15 are plain names.
    wr32(GameOptions_ten_themes_only, 1);
    accept_after = 0;
    open_entry("RUINS");
    tick('\n');
    EXPECT_EQ(rd32(forced_theme), 0xFFFFFFFFu);
    EXPECT_EQ(seeds, std::vector<u32>{name_hash("RUINS")});
}

TEST_F(LandscapeEntry, EnterStartsTheRoundOnTheNamesHash) {
    // An empty name: hash 0, the landscape of seed 0.
    accept_after = 0;
    wr32(turn_time_left, 3);
    wr32(start_delay, 9);
    tick('\n');
    EXPECT_EQ(seeds, std::vector<u32>{0});
    EXPECT_EQ(rd32(landscape_hash), 0u);
    EXPECT_EQ(rd8(LandscapeName), 0);
    EXPECT_EQ(rd8(LandscapeNameCopy), 0);
    EXPECT_EQ(rd32(forced_theme), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(turn_time_left), 549u);
    EXPECT_EQ(rd32(turn_hold), 1u);
    EXPECT_EQ(rd32(start_delay), 0u);
    EXPECT_EQ(rd32(landscape_busy), 0u);
    EXPECT_EQ(rd32(tick_stack_depth), 0u);

    // A name: its hash, and the display copy is the name.
    seeds.clear();
    accept_after = 0;
    open_entry("HILL 7");
    tick('\n');
    EXPECT_EQ(seeds, std::vector<u32>{name_hash("HILL 7")});
    EXPECT_EQ(get_bytes(LandscapeNameCopy, 14), get_bytes(LandscapeName, 14));
    EXPECT_EQ(get_string(LandscapeNameCopy), "HILL 7");

    // Keyword 16: a random name replaces the typed one.
    seeds.clear();
    accept_after = 0;
    open_entry("RND");
    tick('\n');
    ASSERT_EQ(names.size(), 3u);
    EXPECT_TRUE(random_name(names.back())) << names.back();
    EXPECT_EQ(seeds, std::vector<u32>{name_hash(names.back())});

    // Keyword 17: the name of the landscape in play comes back.
    seeds.clear();
    accept_after = 0;
    put_string(landscape_label, "OLD PLACE");
    open_entry("LABEL");
    tick('\n');
    EXPECT_EQ(read_name(), "OLD PLACE");
    EXPECT_EQ(get_string(LandscapeNameCopy), "OLD PLACE");
    EXPECT_EQ(seeds, std::vector<u32>{name_hash("OLD PLACE")});
}

TEST_F(LandscapeEntry, RefusedLandscapeIsRegeneratedFromRandomNames) {
    accept_after = 3;  // the typed name and two random names are refused
    open_entry("HILL");
    tick('\n');
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "HILL");
    for (u32 i = 1; i < 4; i++) {
        EXPECT_TRUE(random_name(names[i])) << names[i];
        EXPECT_EQ(seeds[i], name_hash(names[i]));
    }
    EXPECT_EQ(rd32(regen_attempts), 3u);
    EXPECT_EQ(rd32(landscape_regenerate), 0u);
    EXPECT_EQ(get_string(LandscapeNameCopy), names[3]);
    EXPECT_EQ(rd32(turn_time_left), 549u);
}

TEST_F(LandscapeEntry, RegenerationStopsAfter128AttemptsAndTurnsDigitsAfter64) {
    wr32(forced_theme, 99);  // never drawn: every landscape is refused at once
    wr32(theme_once, 1);
    put_string(LandscapeName, "TYPED");
    R.EBX = 0xB0B0B0B0;
    R.ESI = 0x51515151;
    R.EBP = 0xBBBBBBBB;
    call_keeping(mxls_403f98, false, true, true, false, true, false);
    EXPECT_EQ(rd32(regen_attempts), 128u);
    ASSERT_EQ(names.size(), 128u);
    for (u32 i = 0; i < 64; i++) EXPECT_TRUE(random_name(names[i])) << i << " " << names[i];
    for (u32 i = 64; i < 128; i++) {
        SCOPED_TRACE(i);
        const std::string &a = names[i - 1], &b = names[i];
        ASSERT_EQ(a.size(), b.size());
        EXPECT_EQ(b[0] - '0', (a[0] - '0' + 3) % 10);
        EXPECT_EQ(b[1] - '0', (a[1] - '0' + 7) % 10);
        EXPECT_EQ(b[2] - '0', (a[2] - '0' + 3) % 10);
        EXPECT_EQ(b.substr(3), a.substr(3));
    }
    for (u32 i = 0; i < 128; i++) EXPECT_EQ(seeds[i], name_hash(names[i]));
    // Keyword 11's theme 3 becomes theme 0 once the loop is over.
    EXPECT_EQ(rd32(forced_theme), 0u);
    EXPECT_EQ(rd32(theme_once), 0u);
}

TEST_F(LandscapeEntry, RandomNameAndBlankCopy) {
    for (int i = 0; i < 20; i++) {
        wr32(RandomGenerator_seed, 1000 + 77 * i);
        call_keeping(mxls_403137, true, true, true, true, false, false);
        const std::string n = read_name();
        EXPECT_TRUE(random_name(n)) << n;
        // Up to the end of the field: blanks after the end byte.
        for (u32 c = (u32)n.size() + 1; c < 10; c++) EXPECT_EQ(rd8(LandscapeName + c), ' ');
    }
    guest_fill(LandscapeNameCopy, 'x', 16);
    call_keeping(mxls_40319f, false, false, true, false, false, false);
    EXPECT_EQ(get_bytes(LandscapeNameCopy, 16), (std::vector<u8>{' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',
                                                                 ' ', ' ', ' ', ' ', 'x', 'x'}));
}
