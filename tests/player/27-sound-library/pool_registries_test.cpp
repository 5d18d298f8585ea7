// The sound pool's blocks and fit test, the two name registries (repeats,
// case, full registries, long names) and the music table's one-time set-up.
#include "sound_library_fixture.h"

namespace sound_test {
namespace {

class PoolRegistriesTest : public SoundLibraryTest {
protected:
    u32 take(u32 size) {
        R.EAX = 0x420B36;  // a label the pool does not read
        R.EDX = size;
        R.EBX = 0xB0B0B0B0;
        call_guest(play_40df50);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        return R.EAX;
    }
    u32 name_number(GuestFn fn, const std::string& name) {
        put_string(0x1F0000, name);
        R.EAX = 0x1F0000;
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.EDX = 0xD0D0D0D0;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        call_guest(fn);
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.ESP, kStackTop);
        return R.EAX;
    }
    void empty_pool(u32 base, u32 size) {
        wr32(pool_base, base);
        wr32(pool_size, size);
        call_guest(play_40df90);
        EXPECT_EQ(R.EAX, base);
    }
};

TEST_F(PoolRegistriesTest, PoolHandsOutAlignedBlocksUntilItIsFull) {
    empty_pool(0x10000, 0x100);
    EXPECT_EQ(take(1), 0x10000u);
    EXPECT_EQ(take(3), 0x10004u);
    EXPECT_EQ(take(4), 0x10008u);
    EXPECT_EQ(take(0), 0x1000Cu);
    EXPECT_EQ(rd32(pool_next), 0x1000Cu);

    empty_pool(0x10000, 0x100);
    EXPECT_EQ(take(0x100), 0x10000u);  // ends exactly at the pool end
    EXPECT_EQ(take(4), 0u);
    EXPECT_EQ(rd32(pool_next), 0x10104u);  // the failed request still moved it
    EXPECT_EQ(take(0), 0u);

    // No pool: every request fails while pool_next moves on.
    empty_pool(0, 0);
    EXPECT_EQ(take(8), 0u);
    EXPECT_EQ(rd32(pool_next), 8u);
}

TEST_F(PoolRegistriesTest, HugeRequestsCannotWrapPastThePoolEnd) {
    for (u32 size : {0xFFFFFFFFu, 0xFFFFFFFEu, 0xFFFF0000u, 0x80000000u}) {
        empty_pool(0x10000, 0x100);
        EXPECT_EQ(take(size), 0u) << std::hex << size;
    }
    // A block after pool_next has wrapped past the end does not fit either.
    empty_pool(0x10000, 0x100);
    take(0xFFFFFFF0u);
    EXPECT_EQ(take(4), 0u);
}

TEST_F(PoolRegistriesTest, RegistriesNumberNamesInOrderOfFirstRegistration) {
    EXPECT_EQ(name_number(play_40f070, "drum"), 0u);
    EXPECT_EQ(name_number(play_40f070, "bass"), 1u);
    EXPECT_EQ(name_number(play_40f070, "drum"), 0u);
    EXPECT_EQ(name_number(play_40f070, "Drum"), 2u);  // case matters
    EXPECT_EQ(rd32(sample_name_count), 3u);
    EXPECT_EQ(get_string(sample_names + 32), "bass");
    EXPECT_EQ(name_number(play_40f150, "tune"), 0u);  // the module registry is its own
    EXPECT_EQ(rd32(module_name_count), 1u);

    // After a release (counts set to 0) numbering starts again.
    wr32(sample_name_count, 0);
    EXPECT_EQ(name_number(play_40f070, "bass"), 0u);
}

TEST_F(PoolRegistriesTest, FullRegistriesStillFindKnownNames) {
    struct Case {
        GuestFn fn;
        u32 limit, count_at, full;
    } cases[] = {{play_40f070, 384, sample_name_count, (u32)-6}, {play_40f150, 48, module_name_count, (u32)-7}};
    for (const Case& c : cases) {
        for (u32 i = 0; i < c.limit; i++) ASSERT_EQ(name_number(c.fn, "n" + std::to_string(i)), i);
        EXPECT_EQ(name_number(c.fn, "n17"), 17u);
        EXPECT_EQ(name_number(c.fn, "n" + std::to_string(c.limit - 1)), c.limit - 1);
        EXPECT_EQ(name_number(c.fn, "new"), c.full);
        EXPECT_EQ(rd32(c.count_at), c.limit);
    }
}

TEST_F(PoolRegistriesTest, LongNamesCountByTheirFirst31Characters) {
    const std::string first31(31, 'x');
    wr32(module_name_count, 47);
    EXPECT_EQ(name_number(play_40f150, first31 + "abcdef"), 47u);
    EXPECT_EQ(rd32(module_name_count), 48u);  // the count word behind entry 47 is intact
    EXPECT_EQ(get_string(module_names + 47 * 32), first31);
    EXPECT_EQ(name_number(play_40f150, first31 + "zzz"), 47u);
    EXPECT_EQ(name_number(play_40f150, first31), 47u);
}

TEST_F(PoolRegistriesTest, MusicTableIsSetUpOnce) {
    R.EBX = 0xB0B0B0B0;
    R.ECX = 0xC0C0C0C0;
    call_guest(play_40dfa0);
    EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
    EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
    EXPECT_EQ(rd32(music_table_fresh), 0u);
    for (u32 i = 0; i < 64; i++) {
        EXPECT_EQ(rd32(MusicChannelTable + 8 * i), 0u);
        EXPECT_EQ(rd32(MusicChannelTable + 8 * i + 4), 0xFFFFFFFFu);
    }
    wr32(MusicChannelTable + 4, 5);
    call_guest(play_40dfa0);
    EXPECT_EQ(rd32(MusicChannelTable + 4), 5u);
}

}  // namespace
}  // namespace sound_test
