// The PC-speaker sample loader on real files through the player's run-time
// library: entries in the pool, repeated names, the first load's clearing,
// wrong tags, a full registry or pool, and chunks whose item count or loop
// item playback could not use.
#include "player/play.h"
#include "tests/runtime/clib/clib_fixture.h"

namespace {

using namespace play;

constexpr u32 POOL = 0x500000;
constexpr u32 NAME = 0x1F0000;

std::string chunk(const std::string& tag, const std::string& name, i32 count, i32 loop, u32 first_item = 0x10000) {
    std::string c(52, '\0');
    std::memcpy(&c[0], tag.data(), 4);
    const i32 length = 52 + 4 * std::max(count, 0);
    std::memcpy(&c[4], &length, 4);
    std::memcpy(&c[8], name.data(), name.size());
    const i32 step = 0x18000;
    std::memcpy(&c[40], &step, 4);
    std::memcpy(&c[44], &count, 4);
    std::memcpy(&c[48], &loop, 4);
    for (i32 i = 0; i < count; i++) {
        const u32 item = first_item + (u32)i;
        c.append((const char*)&item, 4);
    }
    return c;
}

class SpeakerLoaderTest : public ClibTest {
protected:
    void SetUp() override {
        ClibTest::SetUp();
        open(clib_player);
        put_string(speaker_tag, "SPKR");
        wr32(speaker_table_fresh, 1);
        wr32(pool_base, POOL);
        wr32(pool_next, POOL);
        wr32(pool_size, 0x1000);
    }
    // Opens the file and loads its chunks one after the other.
    std::vector<u32> load(const std::string& bytes, int chunks) {
        add_file("SPK.SND", bytes);
        put_string(NAME, "C:\\SPK.SND");
        put_string(NAME + 0x100, "rb");
        R.EAX = NAME;
        R.EDX = NAME + 0x100;
        call_guest(play_fopen);
        const u32 stream = R.EAX;
        EXPECT_NE(stream, 0u);
        std::vector<u32> results;
        for (int i = 0; i < chunks; i++) {
            R.EAX = stream;
            R.EBX = 0xB0B0B0B0;
            R.ECX = 0xC0C0C0C0;
            R.EDX = 0xD0D0D0D0;
            R.ESI = 0x51515151;
            R.EDI = 0xD1D1D1D1;
            R.EBP = 0xBBBBBBBB;
            call_guest(play_40dd50);
            results.push_back(R.EAX);
            EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
            EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
            EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
            EXPECT_EQ(R.ESI, 0x51515151u);
            EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
            EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
        }
        R.EAX = stream;
        call_guest(play_fclose);
        return results;
    }
    static u32 entry(u32 i) { return speaker_sample_table + SpeakerSampleEntry_size * i; }
};

TEST_F(SpeakerLoaderTest, LoadsItemsIntoThePoolOncePerName) {
    wr32(entry(10), 0x1234);  // emptied by the first load
    // One chunk per file: the sound-file loader seeks to every chunk itself.
    EXPECT_EQ(load(chunk("SPKR", "beep", 5, 2), 1), std::vector<u32>{0});
    EXPECT_EQ(load(chunk("SPKR", "beep", 3, 0, 0x90000), 1), std::vector<u32>{0});
    EXPECT_EQ(load(chunk("SPKR", "buzz", 2, 1), 1), std::vector<u32>{0});
    EXPECT_EQ(rd32(speaker_table_fresh), 0u);
    EXPECT_EQ(rd32(entry(10)), 0u);
    EXPECT_EQ(rd32(entry(0) + SpeakerSampleEntry_data), POOL);
    EXPECT_EQ(rd32(entry(0) + SpeakerSampleEntry_loop), POOL + 8);
    EXPECT_EQ(rd32(entry(0) + SpeakerSampleEntry_end), POOL + 20);
    EXPECT_EQ(rd32(entry(0) + SpeakerSampleEntry_step), 0x18000u);
    for (u32 i = 0; i < 5; i++) EXPECT_EQ(rd32(POOL + 4 * i), 0x10000 + i);
    // The second "beep" was skipped: "buzz" lies right behind the first.
    EXPECT_EQ(rd32(entry(1) + SpeakerSampleEntry_data), POOL + 20);
    EXPECT_EQ(rd32(pool_next), POOL + 28);
}

TEST_F(SpeakerLoaderTest, RefusesWhatPlaybackCannotUse) {
    struct Case {
        std::string bytes;
        u32 result;
    } cases[] = {
        {chunk("SPKX", "beep", 5, 2), (u32)-3},
        {chunk("SPKR", "beep", 5, 2).substr(0, 40), (u32)-3},
        {chunk("SPKR", "none", 0, 0), (u32)-3},
        {chunk("SPKR", "back", 5, -1), (u32)-3},
        {chunk("SPKR", "over", 5, 5), (u32)-3},
        {chunk("SPKR", "huge", 3, 0).replace(44, 4, std::string("\0\0\0\x40", 4)), (u32)-3},  // 4 x count wraps to 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load(c.bytes, 1), std::vector<u32>{c.result});
        EXPECT_EQ(rd32(sample_name_count), 0u);
        EXPECT_EQ(rd32(pool_next), POOL);
    }
}

TEST_F(SpeakerLoaderTest, FullPoolLoadsNothingAndFullRegistryAnswersMinusSix) {
    wr32(pool_size, 8);
    EXPECT_EQ(load(chunk("SPKR", "beep", 5, 2), 1), std::vector<u32>{0});
    EXPECT_EQ(rd32(entry(0) + SpeakerSampleEntry_data), 0u);
    EXPECT_EQ(rd32(sample_name_count), 1u);  // the name stays registered

    wr32(sample_name_count, 384);
    EXPECT_EQ(load(chunk("SPKR", "more", 1, 0), 1), std::vector<u32>{(u32)-6});
}

}  // namespace
