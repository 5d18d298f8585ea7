// Weapon names with the ammunition marks of the current team, and the
// three ways the team inventories are filled from the options.
#include "game/05-main/world_fixture.h"

namespace {

constexpr u32 kNameSize = 41;
constexpr u32 kUnlimited = 0xFFFFFFFF;
// The name record of each weapon-panel slot.
constexpr u32 kSlotRecord[22] = {0, 16, 1, 10, 2, 14, 7, 9, 3, 18, 13, 6, 4, 5, 20, 19, 15, 8, 17, 24, 11, 12};

u32 name(u32 record) { return mxls::WeaponNameTable + kNameSize * record; }
u32 name_template(u32 record) { return mxls::WeaponNameTemplates + kNameSize * record; }
u32 count(u32 team, u32 slot) { return mxls::TeamInventory + 88 * team + 4 * slot; }
u32 option(u32 slot) { return slot < 21 ? mxls::ammo + 4 * slot : mxls::ammo_21; }
u8 template_byte(u32 record, u32 i) { return (u8)('A' + (record * 7 + i) % 26); }
u32 column(u32 slot) { return 3 + slot; }

}  // namespace

// The marks are the game's own mark routine's: three characters at the
// slot's column of the name for the current team's count of the slot.
class WeaponTable : public WorldTest {
protected:
    void expect_every_team(u32 slot, u32 want) {
        for (u32 t = 0; t < 4; t++) EXPECT_EQ(rd32(count(t, slot)), want) << "team " << t << " slot " << slot;
    }
};

TEST_F(WeaponTable, RebuildCopiesTheTemplatesAndMarksEachSlotForTheCurrentTeam) {
    for (u32 r = 0; r < 25; r++) {
        for (u32 i = 0; i < 40; i++) {
            wr8(name_template(r) + i, template_byte(r, i));
            wr8(name(r) + i, '#');
        }
        wr8(name_template(r) + 40, 0x99);
        wr8(name(r) + 40, (u8)(0xC0 + r));  // the image's own end byte
    }
    for (u32 s = 0; s < 22; s++) {
        wr32(mxls::AmmoMarkColumnTable + 4 * s, column(s));
        for (u32 t = 0; t < 4; t++) wr32(count(t, s), t == 2 ? s % 10 : 7);
    }
    wr32(count(2, 3), kUnlimited);
    wr32(count(2, 5), 12);
    wr32(mxls::current_team, 2);
    wr32(mxls::selected_slot, 9);
    R.EDX = 0x5EED;

    call_guest(mxls_402a5e);

    EXPECT_EQ(R.EDX, 0x5EEDu);
    EXPECT_EQ(R.ESP, kStackTop);
    EXPECT_EQ(rd32(mxls::selected_slot), 0u);
    // Each slot's mark (its own column and count) in its own record's name:
    // every slot was selected while its name was marked.
    std::map<u32, u32> slot_of_record;
    for (u32 s = 0; s < 22; s++) slot_of_record[kSlotRecord[s]] = s;
    for (u32 r = 0; r < 25; r++) {
        std::string want;
        for (u32 i = 0; i < 40; i++) want.push_back((char)template_byte(r, i));
        if (slot_of_record.count(r)) {
            u32 s = slot_of_record[r];
            std::string mark = s == 3 ? "   " : s == 5 ? "(+)" : std::string("(") + (char)('0' + s % 10) + ")";
            want.replace(column(s), 3, mark);
        }
        std::vector<u8> got = get_bytes(name(r), 40);
        EXPECT_EQ(std::string(got.begin(), got.end()), want) << "record " << r;
        EXPECT_EQ(rd8(name(r) + 40), 0xC0 + r) << "record " << r;
    }
}

TEST_F(WeaponTable, MarkingOneNameSelectsItsSlotAndReturnsThroughTheMarkRoutine) {
    put_string(name(16), "NAME OF SLOT ONE     ");
    wr32(mxls::AmmoMarkColumnTable + 4 * 1, column(1));
    wr32(mxls::current_team, 3);
    wr32(count(3, 1), 6);
    R.EAX = name(16);
    R.EDX = 1;
    call_guest(mxls_402a53);
    EXPECT_EQ(rd32(mxls::selected_slot), 1u);
    // The mark routine wrote team 3's count of slot 1 into that name.
    EXPECT_EQ(get_string(name(16), 16), "NAME(6) SLOT ONE");
    EXPECT_EQ(R.ESP, kStackTop);
}

TEST_F(WeaponTable, FillsKeepUnlimitedSlotsAndAddOptionsToLimitedOnes) {
    // Slot 0 unlimited, slot 21 limited (its option lies apart), the others
    // their own small counts.
    for (u32 s = 0; s < 22; s++) wr32(option(s), s == 0 ? kUnlimited : s % 4);
    wr32(option(21), 2);
    for (u32 i = 0; i < 88; i++) wr32(mxls::TeamInventory + 4 * i, 0x40 + i);

    // New teams: unlimited stays -1, every other count starts at 0.
    R.EDX = 0x1111;
    call_guest(mxls_40383f);
    EXPECT_EQ(R.EDX, 0x1111u);
    expect_every_team(0, kUnlimited);
    for (u32 s = 1; s < 22; s++) expect_every_team(s, 0);

    // One addition from the reset gives exactly the option; another adds it again.
    R.EAX = 0xA, R.EBX = 0xB, R.ECX = 0xC, R.ESI = 0x5, R.EDI = 0xD, R.EBP = 0xE;
    call_guest(mxls_403896);
    EXPECT_EQ(R.EAX, 0xAu);
    EXPECT_EQ(R.EBX, 0xBu);
    EXPECT_EQ(R.ECX, 0xCu);
    EXPECT_EQ(R.EDX, 0x1111u);
    EXPECT_EQ(R.ESI, 0x5u);
    EXPECT_EQ(R.EDI, 0xDu);
    EXPECT_EQ(R.EBP, 0xEu);
    expect_every_team(0, kUnlimited);
    for (u32 s = 1; s < 21; s++) expect_every_team(s, s % 4);
    expect_every_team(21, 2);
    call_guest(mxls_403896);
    expect_every_team(0, kUnlimited);
    for (u32 s = 1; s < 21; s++) expect_every_team(s, 2 * (s % 4));
    expect_every_team(21, 4);

    // The addition is a plain 32-bit sum.
    wr32(count(3, 1), 0x7FFFFFFF);
    call_guest(mxls_403896);
    EXPECT_EQ(rd32(count(3, 1)), 0x80000000u);

    // The counts are set from the options again.
    call_guest(mxls_4037fb);
    EXPECT_EQ(R.EDX, 0x1111u);
    for (u32 s = 0; s < 22; s++) expect_every_team(s, rd32(option(s)));
    EXPECT_EQ(R.ESP, kStackTop);
}
