// Sample banks: loading by name, the reload by name hash, and the refusal
// of a file that does not fit its slot.
#include "sound_effects_fixture.h"

using namespace mxls;

class SampleBankTest : public SoundEffectsTest {
protected:
    void SetUp() override {
        SoundEffectsTest::SetUp();
        wr32(sb_present, 1);
        for (u32 s = 0; s < 4; s++) {
            R.EAX = SampleBank_slot_size;
            call_guest(mxls_malloc);
            wr32(bank_buffer + 4 * s, R.EAX);
        }
    }
    u32 slot(u32 s) const { return rd32(bank_buffer + 4 * s); }
    // A bank file whose data begins with the byte `mark`.
    void bank(const std::string& name, u8 mark) { put_bank_file(name, sfx::bank_file({mark, mark, mark})); }
    u8 mark_of(u32 s) const { return rd8(slot(s) + SampleBank_data); }
    void reload() {
        mark_distinct_registers();
        call_guest(mxls_42b5d4);
        EXPECT_TRUE(kept({"ESP", "EBX", "EDX", "ESI", "EDI", "EBP"}));
        EXPECT_EQ(rd32(tick_stack_depth), 0u);
    }
};

TEST_F(SampleBankTest, ReloadByNameHash) {
    wr32(selected_team_count, 2);
    wr32(slot_team, 5);
    wr32(slot_team + 4, 7);
    set_bank_name(5, "abc");
    set_bank_name(7, "AB CD");  // ends at the space: the bank AB
    bank("ABC", 0x11);
    bank("AB", 0x22);
    bank("ABCDEFGH", 0x33);
    wr32(bank_name_hash, 582);  // "abc" is in slot 0 already
    guest_fill(slot(2), 0x77, 16);
    reload();
    EXPECT_EQ(mark_of(0), 0);  // not loaded again
    EXPECT_EQ(mark_of(1), 0x22);
    EXPECT_EQ(rd32(bank_name_hash + 4), 384u);
    EXPECT_EQ(rd8(slot(2)), 0x77);  // slots past the game's teams keep theirs

    // Equal hashes load nothing: AG in slot 1, the team's bank BA.
    set_bank_name(7, "BA");
    wr32(bank_name_hash + 4, 394);
    guest_fill(slot(1) + SampleBank_data, 0x44, 1);
    reload();
    EXPECT_EQ(mark_of(1), 0x44);

    // Ten characters use eight; a slot the options screen loaded itself
    // (hash 0) gets its team's bank back.
    set_bank_name(5, "ABCDEFGHIJ");
    wr8(TeamStyleRecord + 14 * 5 + 4 + 8, 'I');  // runs on into the next field
    reload();
    EXPECT_EQ(mark_of(0), 0x33);
    R.EAX = 0;
    put_string(0x50000, "AB");
    R.EDX = 0x50000;
    call_guest(mxls_42b6c0);
    EXPECT_EQ(mark_of(0), 0x22);
    wr32(bank_name_hash, 0);
    reload();
    EXPECT_EQ(mark_of(0), 0x33);
}

TEST_F(SampleBankTest, WithoutACardNothingLoads) {
    wr32(sb_present, 0);
    bank("AB", 0x22);
    put_string(0x50000, "AB");
    R.EAX = 0;
    R.EDX = 0x50000;
    call_guest(mxls_42b6c0);
    EXPECT_EQ(mark_of(0), 0);
    EXPECT_EQ(rd32(tick_stack_depth), 0u);
}

TEST_F(SampleBankTest, OversizedFileIsRefusedLikeAMissingOne) {
    bank("FITS", 0x55);
    put_bank_file("BIG", std::vector<u8>(SampleBank_slot_size + 1, 0x66));
    put_string(0x50000, "FITS");
    R.EAX = 3;
    R.EDX = 0x50000;
    call_guest(mxls_42b6c0);
    EXPECT_EQ(mark_of(3), 0x55);
    put_string(0x50000, "BIG");
    R.EAX = 3;
    R.EDX = 0x50000;
    EXPECT_EQ(run_until_exit(mxls_42b6c0), 1);
    EXPECT_NE(tap_.console.find("cannot open C:\\BANKS\\BIG.SMP"), std::string::npos);
    EXPECT_EQ(rd8(slot(3) + SampleBank_slot_size - 1), 0);  // nothing past the slot
}

TEST_F(SampleBankTest, NameCannotLeaveTheDrive) {
    // "..\..\XY" climbs past C:\ and stays at its root.
    std::filesystem::create_directories(game_dir_);
    FILE* outside = fopen((game_dir_ + "/../XY.SMP").c_str(), "wb");
    ASSERT_NE(outside, nullptr);
    fputc(0x99, outside);
    fclose(outside);
    FILE* inside = fopen((game_dir_ + "/XY.SMP").c_str(), "wb");
    ASSERT_NE(inside, nullptr);
    std::vector<u8> f = sfx::bank_file({0x12});
    fwrite(f.data(), 1, f.size(), inside);
    fclose(inside);
    put_string(0x50000, "..\\..\\XY");
    R.EAX = 2;
    R.EDX = 0x50000;
    call_guest(mxls_42b6c0);
    EXPECT_EQ(mark_of(2), 0x12);
}

TEST_F(SampleBankTest, ReleaseFreesTheSlots) {
    u32 first = slot(0);
    call_guest(mxls_42b94f);
    EXPECT_EQ(slot(0), first);
    R.EAX = SampleBank_slot_size;
    call_guest(mxls_malloc);
    EXPECT_EQ(R.EAX, first);
}
