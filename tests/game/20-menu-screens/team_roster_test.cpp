// The roster's names in play and the team screens' text helpers.
#include "setup_fixture.h"

using namespace mxls;

namespace {

// Tests write roster records in the setup block, point slots at them through slot_team, run fill()
// and read the slot tables back. Slot s owns team name s and unit names 4 * s to 4 * s + 3, so
// unit_name(11) is the last unit of slot 2.
class TeamRosterTest : public SetupTest {
protected:
    static u32 record(u32 r) { return GameSetupBlock + TeamRosterRecord_size * r; }
    // Roster record r with a team name (8 characters then 8 more bytes) and
    // four unit names of 16.
    void names(u32 r, const std::string& team, const std::string& unit_stem) {
        put_string(record(r), team);
        for (u32 u = 0; u < 4; u++) {
            std::string n = unit_stem + std::to_string(u);
            n.resize(16, ' ');
            // Name fields lie 18 bytes apart with the team name first, so the units start at 18,
            // 36, 54 and 72. The padding matters: the 16 bytes are compared exactly.
            put_bytes(record(r) + 18 * (u + 1), std::vector<u8>(n.begin(), n.end()));
        }
    }
    std::string team_name(u32 s) const { return get_string(TeamNameTable + 16 * s, 16).substr(0, 16); }
    std::string unit_name(u32 i) const {
        std::vector<u8> b = get_bytes(UnitNameTable + 16 * i, 16);
        return std::string(b.begin(), b.end());
    }
    void fill() {
        call_keeping_all_but_eax(mxls_41174c);
    }
    std::string field_after_copy(const std::string& name) {
        put_string(0x700600, name);
        // Filled with marks so that a position the copy fails to write shows up as '#'.
        put_string(0x700620, "########");
        R.EAX = 0x700600;
        R.EDX = 0x700620;
        call_keeping(mxls_411c51, true, true, false, true, true, true);
        return get_string(0x700620, 8).substr(0, 8);
    }
};

}  // namespace

TEST_F(TeamRosterTest, SlotsTakeTheirRosterRecordsAndUnusedSlotsGoBlank) {
    names(4, "ALPHA   XXXXXXXX", "ALPHA UNIT ");
    names(7, "B       ", "B UNIT ");
    wr32(control_type + 4 * 4, 1);
    wr32(control_type + 4 * 7, 3);
    wr32(start_energy + 4 * 4, 150);
    wr32(start_energy + 4 * 7, 80);
    // Two used slots with an unused one after each; -1 means no team. Records 4 and 7 differ from
    // slots 0 and 2, so mixing up the two indexes would show.
    const i32 teams[4] = {4, -1, 7, -1};
    for (u32 s = 0; s < 4; s++) {
        wr32(slot_team + 4 * s, (u32)teams[s]);
        // 999 and the 0 below are marks: an unused slot must keep the first but have the second
        // replaced by 3.
        wr32(slot_start_energy + 4 * s, 999);
        wr32(slot_control_type + 4 * s, 0);
    }
    fill();
    EXPECT_EQ(team_name(0), "ALPHA           ");  // positions 8-15 always spaces
    EXPECT_EQ(unit_name(2), "ALPHA UNIT 2    ");
    EXPECT_EQ(team_name(2), "B               ");
    EXPECT_EQ(unit_name(11), "B UNIT 3        ");
    EXPECT_EQ(rd32(slot_control_type + 0), 1u);
    EXPECT_EQ(rd32(slot_control_type + 8), 3u);
    EXPECT_EQ(rd32(slot_start_energy + 0), 150u);
    EXPECT_EQ(rd32(slot_start_energy + 8), 80u);
    // Five units of width per character: ALPHA gives 25, B gives 5.
    EXPECT_EQ(rd32(team_name_width + 0), 25u);
    EXPECT_EQ(rd32(team_name_width + 8), 5u);
    // Unused slots: blank names, human, width 5, start energy kept.
    EXPECT_EQ(team_name(1), std::string(16, ' '));
    for (u32 i = 4; i < 8; i++) EXPECT_EQ(unit_name(i), std::string(16, ' '));
    EXPECT_EQ(rd32(slot_control_type + 4), 3u);
    EXPECT_EQ(rd32(team_name_width + 4), 5u);
    EXPECT_EQ(rd32(slot_start_energy + 4), 999u);
}

TEST_F(TeamRosterTest, DemoTeamsAreComputerPlayersOfSkillZero) {
    names(16, "DEMO    ", "D");
    // The record says 3, the value unused slots get as human; demo mode must override it with 0,
    // while the start energy still comes from the record.
    wr32(control_type + 4 * 16, 3);
    wr32(start_energy + 4 * 16, 120);
    wr32(slot_team, 16);
    wr32(demo_mode, 1);
    fill();
    EXPECT_EQ(rd32(slot_control_type), 0u);
    EXPECT_EQ(rd32(slot_start_energy), 120u);
}

// The width is 5 times the position just after the last non-space character, so leading and inner
// spaces count: " AB C   " ends at index 4 and gives 25. A blank name still gets 5.
TEST_F(TeamRosterTest, TeamLabelWidthFromTheLastLetterOfTheName) {
    const std::pair<const char*, u32> cases[] = {
        {"        ", 5}, {"A       ", 5}, {" AB C   ", 25}, {"   D    ", 20}, {"ABCDEFGH", 40}};
    for (auto [name, width] : cases) {
        put_string(record(2), name);
        wr32(slot_team, 2);
        fill();
        EXPECT_EQ(rd32(team_name_width), width) << '"' << name << '"';
    }
}

TEST_F(TeamRosterTest, FixedLengthCompareAndBlankTest) {
    put_string(0x700600, "ABCDxF");
    put_string(0x700610, "ABCDyF");
    put_string(0x700620, "   x");
    struct Case {
        GuestFn fn;
        u32 a, b_or_length, length;
        u32 result, count;
    };
    // The compare takes two addresses and a length in EAX, EDX and EBX; the blank test takes an
    // address and a length in EAX and EDX. Both answer 1 or 0 in EAX, and length 0 answers 1.
    const Case cases[] = {
        {mxls_411904, 0x700600, 0x700610, 4, 1, 4},  // equal over 4
        {mxls_411904, 0x700600, 0x700610, 6, 0, 4},  // differs at 4
        {mxls_411904, 0x700600, 0x700610, 0, 1, 0},  // length 0: equal
        {mxls_411926, 0x700620, 3, 0, 1, 3},         // three spaces
        {mxls_411926, 0x700620, 4, 0, 0, 3},         // a letter at 3
        {mxls_411926, 0x700620, 0, 0, 1, 0},         // length 0: blank
    };
    for (const Case& c : cases) {
        R.EAX = c.a;
        R.EDX = c.b_or_length;
        R.EBX = c.length;
        // Marks in two registers that both routines must hand back unchanged.
        R.ECX = 0xC0C0C0C0;
        R.ESI = 0x51515151;
        call_guest(c.fn);
        EXPECT_EQ(R.EAX, c.result);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        // The leftover registers are checked too. The compare leaves the number of equal
        // characters in EBX and EDX advanced by it: a difference at 4 leaves 4 and 700614h. The
        // blank test leaves the number of leading spaces in EDX.
        if (c.fn == mxls_411904) {
            EXPECT_EQ(R.EBX, c.count);
            EXPECT_EQ(R.EDX, c.b_or_length + c.count);
        } else {
            EXPECT_EQ(R.EDX, c.count);
        }
    }
}

// Copying ends at the first space or after eight characters, and what was taken is pushed to the
// right. A leading space therefore gives an all-blank field, "AB CD" keeps only AB behind six
// spaces, and a ten-letter name loses its last two.
TEST_F(TeamRosterTest, NameCopiedRightAlignedIntoEightCharacters) {
    EXPECT_EQ(field_after_copy(" ABC"), "        ");
    EXPECT_EQ(field_after_copy("AB CD"), "      AB");
    EXPECT_EQ(field_after_copy("ABCDEFGHIJ"), "ABCDEFGH");
}
