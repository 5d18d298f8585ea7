// Sound files on real files through the player's run-time library: the
// delta decoder and the periodic fill, the mixer's sample loader with its
// loop tails, and the chunk walk that hands modules, samples and PC-speaker
// samples to their loaders as far as their devices are up (the UltraSound's
// on the card model).
#include "player/play.h"
#include "tests/player/29-ultrasound/ultrasound_fixture.h"
#include "tests/runtime/clib/clib_fixture.h"

extern const FuncEntry play_funcs[];
extern const u32 play_funcs_count;

namespace {

using namespace play;

constexpr u32 FILE_POOL = 0x500000;
constexpr u32 POOL_SIZE = 0x10000;
constexpr u32 NAME = 0x1F0000;
constexpr u8 DELTA[16] = {0x20, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F,
                          0x80, 0xC1, 0xE1, 0xF1, 0xF9, 0xFD, 0xFF, 0x10};

std::string u32le(u32 v) { return std::string((const char*)&v, 4); }

// A sample chunk: tag, size (48 + data unless given), name, loop offset,
// length, then the data as given.
std::string sample_chunk(const std::string& tag, const std::string& name, i32 loop, i32 length, const std::string& data,
                   i64 size = -1) {
    std::string c = tag + u32le(size < 0 ? 48 + (u32)data.size() : (u32)size);
    std::string n = name;
    n.resize(32, '\0');
    return c + n + u32le((u32)loop) + u32le((u32)length) + data;
}
std::string chunk(const std::string& tag, const std::string& body) { return tag + u32le(8 + (u32)body.size()) + body; }

class SoundFiles : public ClibTest {
protected:
    void SetUp() override {
        ClibTest::SetUp();
        open(clib_player);
        table_.assign(play_funcs, play_funcs + play_funcs_count);
        module_.table = table_.data();
        module_.count = (u32)table_.size();
        put_string(sample_tag_a, "GSMP");
        put_string(sample_tag_b, "GSMD");
        put_string(sound_file_mode, "rb");
        put_string(module_chunk_tag, "MOD1");
        put_string(module_signature, "MOD1");
        put_string(sample_chunk_tag_a, "GSMP");
        put_string(sample_chunk_tag_b, "GSMD");
        put_string(plain_sample_tag, "GSMP");
        put_string(speaker_chunk_tag, "SPKR");
        put_string(speaker_tag, "SPKR");
        put_string(unknown_chunk_format, "unknown chunk %s\n");
        for (u32 i = 0; i < 16; i++) wr8(delta_table + i, DELTA[i]);
        wr32(pool_base, FILE_POOL);
        wr32(pool_next, FILE_POOL);
        wr32(pool_size, POOL_SIZE);
        wr32(speaker_table_fresh, 1);
        // An UltraSound whose memory was measured, its loader's data.
        gus_test::CardHooks::install(&card);
        gus_test::set_card_ports(card.base);
        put_string(gus_sample_tag_a, "GSMP");
        put_string(gus_sample_tag_b, "GSMD");
        wr32(gus_upload_block, 0x800);
        wr32(gus_voices, 14);
        wr32(dram_size, card.memory_size);
    }
    void TearDown() override {
        gus_test::CardHooks::remove();
        ClibTest::TearDown();
    }
    // The card bytes of a sample loaded into the card's memory, and of its guard.
    std::vector<u8> card_sample(u32 index, u32 guard = 0) const {
        const u32 e = GusSampleTable + GusSampleEntry_size * index;
        const u32 start = rd32(e + GusSampleEntry_dram_start);
        const u32 end = rd32(e + GusSampleEntry_dram_end) + guard;
        if ((i32)start < 0 || end > card.dram.size()) return {};
        return std::vector<u8>(card.dram.begin() + start, card.dram.begin() + end);
    }
    // Calls fn with the stream at the start of a file holding `bytes`.
    u32 load_from(GuestFn fn, const std::string& bytes, u32 packed) {
        add_file("ONE.SND", bytes);
        put_string(NAME, "C:\\ONE.SND");
        put_string(NAME + 0x40, "rb");
        R.EAX = NAME;
        R.EDX = NAME + 0x40;
        call_guest(play_fopen);
        const u32 stream = R.EAX;
        EXPECT_NE(stream, 0u);
        set_registers();
        R.EAX = stream;
        R.EDX = packed;
        call_guest(fn);
        const u32 result = R.EAX;
        check_registers(false);
        R.EAX = stream;
        call_guest(play_fclose);
        return result;
    }
    u32 load_sample(const std::string& bytes, u32 packed) { return load_from(play_40ab40, bytes, packed); }
    u32 load_file(const std::string& bytes) {
        add_file("SOUND.SND", bytes);
        put_string(NAME, "C:\\SOUND.SND");
        set_registers();
        R.EAX = NAME;
        call_guest(play_40e820);
        check_registers(true);
        return R.EAX;
    }
    static void set_registers() {
        R.EBX = 0xB0B0B0B0;
        R.ECX = 0xC0C0C0C0;
        R.EDX = 0xD0D0D0D0;
        R.ESI = 0x51515151;
        R.EDI = 0xD1D1D1D1;
        R.EBP = 0xBBBBBBBB;
    }
    static void check_registers(bool edx_kept) {
        EXPECT_EQ(R.EBX, 0xB0B0B0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0C0C0u);
        if (edx_kept) {
            EXPECT_EQ(R.EDX, 0xD0D0D0D0u);
        }
        EXPECT_EQ(R.ESI, 0x51515151u);
        EXPECT_EQ(R.EDI, 0xD1D1D1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBBBBBu);
    }
    static u32 block(u32 index) { return rd32(MixerSampleTable + 4 * index); }
    static u32 record(u32 index, u32 field) { return rd32(block(index) + field); }
    std::vector<u8> tail(u32 index) { return get_bytes(record(index, MixerSampleRecord_end), 1024); }

    gus_test::Card card;
    // Decodes count outputs of the packed bytes at src into dst with the cell.
    void decode(u32 dst, u32 src, i32 count, u32 cell) {
        R.EAX = dst;
        R.EDX = src;
        R.EBX = (u32)count;
        R.ECX = cell;
        R.ESI = 0x51515151;
        call_guest(play_409dc0);
        EXPECT_EQ(R.ECX, cell);
        EXPECT_EQ(R.ESI, 0x51515151u);
    }
};

TEST_F(SoundFiles, DeltaCodesAddUpLowNibbleFirst) {
    put_bytes(0x10000, {0x21, 0x03});
    guest_fill(0x11000, 0xEE, 8);
    decode(0x11000, 0x10000, 4, 0x12000);
    EXPECT_EQ(get_bytes(0x11000, 5), (std::vector<u8>{0x01, 0x04, 0x0B, 0x2B, 0xEE}));
    EXPECT_EQ(R.EAX, 4u);
    EXPECT_EQ(R.EDX, 0x10002u);
    EXPECT_EQ(rd8(0x12000), 0x2B);

    guest_fill(0x11000, 0xEE, 8);
    wr8(0x12000, 0);
    decode(0x11000, 0x10000, 3, 0x12000);
    EXPECT_EQ(get_bytes(0x11000, 4), (std::vector<u8>{0x01, 0x04, 0x0B, 0xEE}));
    EXPECT_EQ(R.EDX, 0x10001u) << "the third output's byte is not used up";

    for (i32 count : {0, -5}) {
        wr8(0x12000, 0x55);
        guest_fill(0x11000, 0xEE, 8);
        decode(0x11000, 0x10000, count, 0x12000);
        EXPECT_EQ(R.EAX, 0u);
        EXPECT_EQ(rd8(0x12000), 0x55);
        EXPECT_EQ(get_bytes(0x11000, 8), std::vector<u8>(8, 0xEE));
    }

    // Pieces of 4 and 6 outputs with one cell give the 10 outputs of one call.
    put_bytes(0x10000, {0x9A, 0x3C, 0xF1, 0x47, 0xE8});
    wr8(0x12000, 0x80);
    decode(0x13000, 0x10000, 10, 0x12000);
    wr8(0x12000, 0x80);
    decode(0x14000, 0x10000, 4, 0x12000);
    decode(0x14004, R.EDX, 6, 0x12000);
    EXPECT_EQ(get_bytes(0x14000, 10), get_bytes(0x13000, 10));
}

TEST_F(SoundFiles, PeriodicFillRepeatsItsPattern) {
    put_string(0x10000, "abcde");
    const std::tuple<u32, i32, std::string> cases[] = {{3, 7, "abcabca"}, {5, 3, "abc"}, {1, 4, "aaaa"}, {2, 0, ""}};
    for (auto [period, count, expect] : cases) {
        guest_fill(0x11000, '.', 8);
        R.EAX = 0x10000;
        R.EDX = 0x11000;
        R.EBX = period;
        R.ECX = (u32)count;
        R.ESI = 0x5151;
        call_guest(play_40ab00);
        EXPECT_EQ(get_string(0x11000).substr(0, expect.size() + 1), expect + ".");
        EXPECT_EQ(R.ESI, 0x5151u);
    }
}

TEST_F(SoundFiles, SamplesLoadWithTheirLoopTails) {
    // The whole sample loops: a, b, c, a, b, c, ...
    EXPECT_EQ(load_sample(sample_chunk("GSMP", "abc", 0, 3, "abc"), 0), 0u);
    const u32 b = block(0);
    EXPECT_EQ(b, FILE_POOL);
    EXPECT_EQ(record(0, MixerSampleRecord_start), b + 24);
    EXPECT_EQ(record(0, MixerSampleRecord_loop_start), b + 24);
    EXPECT_EQ(record(0, MixerSampleRecord_end), b + 27);
    EXPECT_EQ(record(0, MixerSampleRecord_loop_end), b + 27);
    std::vector<u8> t = tail(0);
    for (u32 i = 0; i < 1024; i++) ASSERT_EQ(t[i], "abc"[i % 3]) << i;
    EXPECT_EQ(rd32(pool_next), FILE_POOL + 1052) << "3 + 1048 rounded up";

    // No loop: a one-byte loop at the end and a tail of the first byte.
    EXPECT_EQ(load_sample(sample_chunk("GSMP", "once", 5, 5, "xyzuv"), 0), 0u);
    const u32 end = record(1, MixerSampleRecord_end);
    EXPECT_EQ(record(1, MixerSampleRecord_loop_start), end);
    EXPECT_EQ(record(1, MixerSampleRecord_loop_end), end + 1);
    EXPECT_EQ(tail(1), std::vector<u8>(1024, 'x'));

    // Packed, odd length 5: three bytes, the last high nibble unused.
    EXPECT_EQ(load_sample(sample_chunk("GSMD", "packed", 2, 5, "\x21\x03\xF1" "garbage"), 1), 0u);
    EXPECT_EQ(get_bytes(record(2, MixerSampleRecord_start), 5), (std::vector<u8>{0x01, 0x04, 0x0B, 0x2B, 0x2C}));
    EXPECT_EQ(get_bytes(record(2, MixerSampleRecord_end), 4), (std::vector<u8>{0x0B, 0x2B, 0x2C, 0x0B}));

    // A name loaded before is not read again, whatever the chunk holds.
    const u32 next = rd32(pool_next);
    EXPECT_EQ(load_sample(sample_chunk("GSMP", "abc", 0, 2, "zz"), 0), 0u);
    EXPECT_EQ(rd32(pool_next), next);
    EXPECT_EQ(get_bytes(record(0, MixerSampleRecord_start), 3), (std::vector<u8>{'a', 'b', 'c'}));
}

TEST_F(SoundFiles, BadSamplesAreRefused) {
    // Length 0 registers the name and takes its block before the empty read fails.
    EXPECT_EQ(load_sample(sample_chunk("GSMP", "empty", 0, 0, ""), 0), (u32)-3);
    EXPECT_EQ(rd32(sample_name_count), 1u);
    EXPECT_EQ(rd32(pool_next), FILE_POOL + 1048);
    EXPECT_EQ(block(0), 0u);

    struct Case {
        std::string chunk;
        u32 packed, result;
    } cases[] = {
        {sample_chunk("WAVE", "tag", 0, 2, "ab"), 0, (u32)-3},
        {sample_chunk("GSMP", "cut", 0, 8, "abcd"), 0, (u32)-3},
        {sample_chunk("GSMD", "cutpacked", 0, 8, "ab"), 1, (u32)-3},
        {sample_chunk("GSMP", "short", 0, 2, "ab").substr(0, 40), 0, (u32)-3},
        {sample_chunk("GSMP", "negative", -4, -4, "ab"), 0, (u32)-3},
        {sample_chunk("GSMP", "beyond", 3, 2, "ab"), 0, (u32)-3},
        {sample_chunk("GSMP", "before", -1, 2, "ab"), 0, (u32)-3},
        {sample_chunk("GSMP", "big", 0, (i32)POOL_SIZE, std::string(64, 'q')), 0, (u32)-4},
    };
    for (const Case& c : cases) EXPECT_EQ(load_sample(c.chunk, c.packed), c.result) << c.chunk.substr(8, 10);
    EXPECT_EQ(rd32(sample_name_count), 4u) << "the lengths and loops outside the sample register nothing";

    wr32(sample_name_count, 384);
    EXPECT_EQ(load_sample(sample_chunk("GSMP", "full", 0, 2, "ab"), 0), (u32)-6);
}

TEST_F(SoundFiles, ClearingForgetsExactlyTheTable) {
    for (u32 i = 0; i < 384; i++) wr32(MixerSampleTable + 4 * i, 0x1234);
    guest_fill(mixer_idle_buffer, 0x80, 1024);
    R.EBX = 0xB0B0;
    call_guest(play_40ad20);
    EXPECT_EQ(R.EBX, 0xB0B0u);
    EXPECT_EQ(get_bytes(MixerSampleTable, 4 * 384), std::vector<u8>(4 * 384, 0));
    EXPECT_EQ(get_bytes(mixer_idle_buffer, 1024), std::vector<u8>(1024, 0x80));
}

TEST_F(SoundFiles, ChunksGoToTheLoadersOfTheDevicesThatAreUp) {
    std::string module(0x454, '\0');
    module.replace(0, 4, "MOD1");
    module.replace(4, 4, u32le(0x454));
    module.replace(8, 4, "tune");
    const std::string file = sample_chunk("GSMP", "plain", 0, 2, "ab") + chunk("XYZW", "skipped") + module +
                             sample_chunk("GSMD", "packed", 0, 2, "\x21") + chunk("SPKR", "ignored");
    wr32(active_mask, 2 | 4);
    EXPECT_EQ(load_file(file), 0u);
    // Into the card, each read from its chunk's start: the plain form as
    // bytes, the other as delta codes; both loop whole, the guard repeats them.
    EXPECT_EQ(card_sample(0, 4), (std::vector<u8>{'a', 'b', 'a', 'b', 'a', 'b'}));
    EXPECT_EQ(card_sample(1, 4), (std::vector<u8>{0x01, 0x04, 0x01, 0x04, 0x01, 0x04}));
    EXPECT_NE(block(0), 0u) << "and loaded for the mixer first";
    EXPECT_EQ(get_bytes(record(1, MixerSampleRecord_start), 2), (std::vector<u8>{0x01, 0x04}));
    EXPECT_NE(rd32(ModuleTable), 0u);
    EXPECT_NE(tap_.console.find("unknown chunk XYZW"), std::string::npos);
    EXPECT_EQ(rd32(speaker_sample_table + SpeakerSampleEntry_data), 0u) << "no PC speaker";

    // Only the Sound Blaster's mixer up: once, for the mixer.
    wr32(active_mask, 16);
    wr32(sample_name_count, 0);
    wr32(MixerSampleTable, 0);
    const u32 card_next = rd32(dram_next);
    EXPECT_EQ(load_file(sample_chunk("GSMP", "sb", 0, 2, "ab")), 0u);
    EXPECT_NE(block(0), 0u);
    EXPECT_EQ(rd32(dram_next), card_next) << "nothing for the card";

    // Nothing up: no registry touched, no message.
    wr32(active_mask, 0);
    wr32(sample_name_count, 0);
    tap_.console.clear();
    EXPECT_EQ(load_file(sample_chunk("GSMP", "none", 0, 2, "ab") + chunk("SPKR", "x")), 0u);
    EXPECT_EQ(rd32(sample_name_count), 0u);
    EXPECT_TRUE(tap_.console.empty());
}

TEST_F(SoundFiles, WalkEndsAndFails) {
    wr32(active_mask, 16);
    const std::string two = sample_chunk("GSMP", "one", 0, 2, "ab") + sample_chunk("GSMP", "two", 0, 2, "cd");
    struct Case {
        std::string file;
        u32 result;
        u32 names;
    } cases[] = {
        {"", 0, 0},
        {two + "G", (u32)-3, 2},
        {two + "GSM", (u32)-3, 2},
        {two + "GSMP\x30", (u32)-3, 2},                                // a size cut short
        {two + "GSMP" + u32le(4) + "abcd", (u32)-3, 2},                // a size below its own header
        {two + "GSMP" + u32le(0) + "abcd", (u32)-3, 2},                // which would loop for ever
        {two + sample_chunk("GSMP", "last", 0, 2, "ef", 0x1000), 0, 3},      // past the end: loaded, then done
        {two + sample_chunk("WAVE", "x", 0, 2, "ef") + two, 0, 2},           // unknown: skipped by its size
        {two + sample_chunk("GSMP", "bad", 0, 9, "ef"), (u32)-3, 3},         // the loader's code
    };
    for (const Case& c : cases) {
        wr32(sample_name_count, 0);
        wr32(pool_next, FILE_POOL);
        for (u32 i = 0; i < 4; i++) wr32(MixerSampleTable + 4 * i, 0);
        EXPECT_EQ(load_file(c.file), c.result) << c.file.size();
        EXPECT_EQ(rd32(sample_name_count), c.names) << c.file.size();
        if (c.names >= 2) {
            EXPECT_NE(block(0), 0u);
            EXPECT_NE(block(1), 0u);
        }
    }
    EXPECT_EQ(tap_.of(0x21, 0x3D).size(), tap_.of(0x21, 0x3E).size()) << "every file opened is closed";

    put_string(NAME, "C:\\MISSING.SND");
    R.EAX = NAME;
    call_guest(play_40e820);
    EXPECT_EQ(R.EAX, (u32)-2);

    // A failing card load (no card memory) comes after the mixer's load of
    // the same chunk, and ends the walk.
    wr32(active_mask, 2 | 16);
    wr32(sample_name_count, 0);
    for (u32 i = 0; i < 4; i++) wr32(MixerSampleTable + 4 * i, 0);
    wr32(dram_size, 0);
    EXPECT_EQ(load_file(two), (u32)-5);
    EXPECT_EQ(rd32(sample_name_count), 1u);
    EXPECT_NE(block(0), 0u);
    EXPECT_EQ(rd32(GusSampleTable + GusSampleEntry_dram_start), 0xFFFFFFFFu);
}

}  // namespace
