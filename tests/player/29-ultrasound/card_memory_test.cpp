// UltraSound card memory on the card model: sizing, the bank-respecting
// allocator, sample chunks loaded from real files (plain and delta-coded)
// with their fades and guards, and the release.
#include "tests/player/29-ultrasound/ultrasound_fixture.h"
#include "tests/runtime/clib/clib_fixture.h"

namespace {

using namespace gus_test;

// Runs the guest routines that size the card's memory, hand out blocks and load sample files, and
// compares their results with the modelled card's bytes and the guest tables. The fixture connects
// the card and fills in the driver data, then its helpers pass arguments in EAX and EDX and return
// EAX. Sizing has to come first, because allocation and loading work from the size and next-block
// address it leaves. State builds up inside a test: sample entries follow load order and each
// block starts where the last one ended, so moving a load changes the addresses expected later.
constexpr u32 NAME = 0x1F0000;
constexpr u8 DELTA[16] = {0x20, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F,
                          0x80, 0xC1, 0xE1, 0xF1, 0xF9, 0xFD, 0xFF, 0x10};

std::string u32le(u32 v) { return std::string((const char*)&v, 4); }
// The size field counts the whole chunk: 4 tag, 4 size, 32 name, 4 loop and 4 length bytes make
// the 48 added to the data. `length` is passed apart from `data`, so a test can claim a length
// that the data does not have.
std::string chunk(const std::string& tag, const std::string& name, i32 loop, i32 length, const std::string& data) {
    std::string n = name;
    n.resize(32, '\0');
    return tag + u32le(48 + (u32)data.size()) + n + u32le((u32)loop) + u32le((u32)length) + data;
}

class GusMemory : public ClibTest {
protected:
    Card card;

    void SetUp() override {
        ClibTest::SetUp();
        open(clib_player);
        CardHooks::install(&card);
        set_card_ports(card.base);
        place_driver_data();
        wr32(gus_voices, 14);
        put_string(gus_sample_tag_a, "GSMP");
        put_string(gus_sample_tag_b, "GSMD");
        for (u32 i = 0; i < 16; i++) wr8(delta_table + i, DELTA[i]);
        wr32(gus_upload_block, 0x400);
        // `table_` has to be filled before its address is taken below, because a later assignment
        // could move the storage that `module_.table` points to.
        std::vector<FuncEntry> t(play_funcs, play_funcs + play_funcs_count);
        table_ = t;
        module_.table = table_.data();
        module_.count = (u32)table_.size();
    }
    void TearDown() override {
        // The hooks were given a pointer to `card`, a member of this fixture, so they go before
        // the fixture does.
        CardHooks::remove();
        ClibTest::TearDown();
    }
    u32 run(GuestFn fn, u32 eax = 0, u32 edx = 0) {
        R.EAX = eax;
        R.EDX = edx;
        call_guest(fn);
        return R.EAX;
    }
    u32 size_and_reset() { return run(play_40b1e0); }
    u32 allocate(u32 size) { return run(play_40c5c0, size); }
    // Loads the chunk from the start of a file.
    u32 load(const std::string& bytes, u32 packed) {
        add_file("GUS.SND", bytes);
        put_string(NAME, "C:\\GUS.SND");
        put_string(NAME + 0x40, "rb");
        R.EAX = NAME;
        R.EDX = NAME + 0x40;
        call_guest(play_fopen);
        const u32 stream = R.EAX;
        // Marker values are set only after the open call, which may use these registers itself.
        // EAX and EDX carry the arguments and are therefore not checked.
        R.EBX = 0xB0B0;
        R.ECX = 0xC0C0;
        R.ESI = 0x5151;
        R.EDI = 0xD1D1;
        R.EBP = 0xBBBB;
        const u32 result = run(play_40d290, stream, packed);
        EXPECT_EQ(R.EBX, 0xB0B0u);
        EXPECT_EQ(R.ECX, 0xC0C0u);
        EXPECT_EQ(R.ESI, 0x5151u);
        EXPECT_EQ(R.EDI, 0xD1D1u);
        EXPECT_EQ(R.EBP, 0xBBBBu);
        R.EAX = stream;
        call_guest(play_fclose);
        return result;
    }
    // `field` is a byte offset inside the entry, and `i` counts from 0 in the order of loading.
    static u32 entry(u32 i, u32 field) { return rd32(GusSampleTable + GusSampleEntry_size * i + field); }
    std::vector<u8> card_bytes(u32 from, u32 n) const {
        return std::vector<u8>(card.dram.begin() + from, card.dram.begin() + from + n);
    }
};

TEST_F(GusMemory, SizingFindsTheMemoryThatKeepsItsBytes) {
    struct Case {
        u32 memory;
        bool mirrored;
        u32 size;
    } cases[] = {{0, true, 0}, {0x40000, false, 0x40000}, {0x40000, true, 0x100000}, {0x100000, false, 0x100000}};
    for (const Case& c : cases) {
        card.memory_size = c.memory;
        card.mirrored = c.mirrored;
        std::fill(card.dram.begin(), card.dram.end(), 0x11);
        EXPECT_EQ(size_and_reset(), c.size) << c.memory;
        EXPECT_EQ(rd32(dram_size), c.size);
        if (c.memory != 0) {
            EXPECT_EQ(card.dram[0], 0x11) << "address 0 gets its byte back";
            EXPECT_EQ(card.dram[0x400], 0x11);
        }
    }
    card.memory_size = 0;
    size_and_reset();
    EXPECT_EQ(allocate(1), (u32)-5);
}

TEST_F(GusMemory, BlocksStayInsideTheirBank) {
    size_and_reset();
    // Blocks are rounded up to 256 bytes: the request for 1 byte at 0x100 moves the next block to
    // 0x200.
    EXPECT_EQ(allocate(0x100), 0u);
    EXPECT_EQ(allocate(1), 0x100u);
    EXPECT_EQ(allocate(0x100), 0x200u);
    // The bank check uses start plus size before rounding. 0x3FF00 + 0xFF = 0x3FFFF stays in the
    // first bank, while 0x3FF00 + 0x100 = 0x40000 counts as the next one, so that block moves
    // although its last byte would have fitted.
    const std::tuple<u32, u32, u32> cases[] = {{0xFF, 0x3FF00, 0x40000}, {0x100, 0x40000, 0x40100}, {0x200, 0x40000, 0x40200}};
    for (auto [size, block, next] : cases) {
        wr32(dram_next, 0x3FF00);
        EXPECT_EQ(allocate(size), block) << size;
        EXPECT_EQ(rd32(dram_next), next);
    }
    // This end of memory lies in the middle of a bank, so the size limit alone decides the results
    // here.
    wr32(dram_size, 0x50000);
    wr32(dram_next, 0x4FF00);
    EXPECT_EQ(allocate(0x100), 0x4FF00u) << "ends exactly at the memory's end";
    wr32(dram_next, 0x4FF00);
    EXPECT_EQ(allocate(0x101), (u32)-5);
    EXPECT_EQ(allocate(1), (u32)-5) << "until the next reset";
    // Sizes near 2 and 4 GB do not wrap the allocation back into the card.
    for (u32 size : {0x7FFFFF10u, 0xFFFFFF10u}) {
        // Plain 32-bit addition would turn 0x100 + 0xFFFFFF10 into 0x10, a low address that seems
        // to fit. The next address is pinned at 0x7FFFFFFF instead, which also refuses the 1-byte
        // request that follows.
        wr32(dram_next, 0x100);
        EXPECT_EQ(allocate(size), (u32)-5) << size;
        EXPECT_EQ(rd32(dram_next), 0x7FFFFFFFu);
        EXPECT_EQ(allocate(1), (u32)-5);
    }

    // The form for 16-bit samples keeps the bank bits and halves the offset in the bank: 0x40003
    // is bank 0x40000 plus 3, giving 0x40000 + 1.
    EXPECT_EQ(run(play_40da20, 0x40003), 0x40001u);
    EXPECT_EQ(run(play_40da20, 0x3FFFE), 0x1FFFFu);
}

TEST_F(GusMemory, FadesScaleTowardTheEdge) {
    card.dram[0x10] = card.dram[0x11] = card.dram[0x12] = 60;
    // The end address is exclusive and byte i of n becomes value * i / n, so 60 gives 0, 20 and
    // 40. The fade-out below uses the same steps mirrored.
    run(play_40d1f0, 0x10, 0x13);
    EXPECT_EQ(card_bytes(0x10, 3), (std::vector<u8>{0, 20, 40}));
    card.dram[0x10] = card.dram[0x11] = card.dram[0x12] = 60;
    run(play_40d240, 0x10, 0x13);
    EXPECT_EQ(card_bytes(0x10, 3), (std::vector<u8>{40, 20, 0}));
    // Samples are signed: -60 / 3 is -20, whereas the same byte read as 196 would give 65.
    card.dram[0x10] = card.dram[0x11] = card.dram[0x12] = (u8)-60;
    run(play_40d1f0, 0x10, 0x13);
    EXPECT_EQ(card_bytes(0x10, 3), (std::vector<u8>{0, (u8)-20, (u8)-40}));
    // Over 200 bytes only the first 128 change.
    std::fill(card.dram.begin() + 0x100, card.dram.begin() + 0x100 + 200, 100);
    run(play_40d1f0, 0x100, 0x100 + 200);
    // The divisor is the shortened length: 100 * 127 / 128 = 99, where dividing by 200 would give
    // 63.
    EXPECT_EQ(card.dram[0x100 + 127], (u8)(100 * 127 / 128));
    EXPECT_EQ(card.dram[0x100 + 128], 100);
}

TEST_F(GusMemory, SamplesLoadWithEdgesAndGuards) {
    size_and_reset();
    std::string plain(300, '\0');
    // The data runs from 1 to 7 and holds no 0, so a zero found on the card comes from a fade or
    // the guard.
    for (u32 i = 0; i < 300; i++) plain[i] = (char)(i % 7 + 1);
    // No loop: flags 0, faded at both ends, 32 zero guard bytes.
    EXPECT_EQ(load(chunk("GSMP", "once", 300, 300, plain), 0), 1u);
    EXPECT_EQ(entry(0, GusSampleEntry_dram_start), 0u);
    EXPECT_EQ(entry(0, GusSampleEntry_dram_end), 300u);
    EXPECT_EQ(entry(0, GusSampleEntry_flags) & 0xFF, 0u);
    EXPECT_EQ(card.dram[0], 0);
    // Byte 150 is more than 128 bytes from either end, beyond the reach of a fade.
    EXPECT_EQ(card.dram[150], plain[150]);
    EXPECT_EQ(card.dram[299], 0);
    EXPECT_EQ(card_bytes(300, 32), std::vector<u8>(32, 0));
    EXPECT_EQ(load(chunk("GSMP", "once", 300, 300, plain), 0), 0u) << "on the card already";
    // 300 bytes plus the 32 guard bytes are 0x14C, rounded up to 0x200.
    EXPECT_EQ(rd32(dram_next), 0x200u) << "allocated once";

    // A loop of 5 from offset 0: no fade, the guard repeats the loop.
    EXPECT_EQ(load(chunk("GSMP", "loop", 0, 5, "\x05\x06\x07\x08\x09"), 0), 1u);
    const u32 a = entry(1, GusSampleEntry_dram_start);
    EXPECT_EQ(a, 0x200u);
    EXPECT_EQ(entry(1, GusSampleEntry_flags) & 0xFF, 8u);
    std::vector<u8> guard;
    for (u32 i = 0; i < 32; i++) guard.push_back((u8)(5 + i % 5));
    EXPECT_EQ(card_bytes(a, 5), (std::vector<u8>{5, 6, 7, 8, 9}));
    EXPECT_EQ(card_bytes(a + 5, 32), guard);

    // Delta codes in pieces of 4: the running byte carries over.
    wr32(gus_upload_block, 4);
    // Codes are taken low half first: 1, 2, 3, 0, 1 add 01, 03, 07, 20, 01 and give 01, 04, 0B,
    // 2B, 2C. The fifth byte opens the second piece and still builds on 2B. The fade over the two
    // bytes before the loop then turns 01, 04 into 00, 02.
    EXPECT_EQ(load(chunk("GSMD", "packed", 2, 5, "\x21\x03\xF1" "rest"), 1), 1u);
    const u32 p = entry(2, GusSampleEntry_dram_start);
    EXPECT_EQ(entry(2, GusSampleEntry_dram_loop), p + 2);
    EXPECT_EQ(card_bytes(p, 5), (std::vector<u8>{0x00, 0x04 / 2, 0x0B, 0x2B, 0x2C})) << "faded in before the loop";

    // Length 0: one 256-byte unit, the guard copies its own first byte.
    card.dram[0x400] = 0x33;
    EXPECT_EQ(load(chunk("GSMP", "empty", 0, 0, ""), 0), 1u);
    EXPECT_EQ(entry(3, GusSampleEntry_dram_start), 0x400u);
    EXPECT_EQ(card_bytes(0x400, 32), std::vector<u8>(32, 0x33));
    EXPECT_EQ(rd32(dram_next), 0x500u);
}

TEST_F(GusMemory, BadChunksAndTheRelease) {
    size_and_reset();
    EXPECT_EQ(load(chunk("WAVE", "tag", 0, 2, "ab"), 0), (u32)-3);
    // 30 bytes end inside the 48-byte header.
    EXPECT_EQ(load(chunk("GSMP", "cut", 0, 2, "ab").substr(0, 30), 0), (u32)-3);
    EXPECT_EQ(load(chunk("GSMP", "negative", 0, -2, "ab"), 0), (u32)-3);
    // A loop offset may equal the length but not exceed it.
    EXPECT_EQ(load(chunk("GSMP", "beyond", 3, 2, "ab"), 0), (u32)-3);
    EXPECT_EQ(rd32(sample_name_count), 0u);
    card.writes.clear();
    EXPECT_EQ(load(chunk("GSMP", "huge", 0, 0x7FFFFFF0, "ab"), 0), (u32)-5);
    // Unlike the refusals above, a failed allocation comes after the name is registered, so the
    // count has to be cleared by hand before going on.
    EXPECT_EQ(rd32(sample_name_count), 1u);
    EXPECT_TRUE(card.writes_of(0x44).empty()) << "no card byte written";
    wr32(sample_name_count, 0);
    size_and_reset();
    for (u32 i = 0; i < 384; i++) ASSERT_EQ(entry(i, GusSampleEntry_dram_start), 0xFFFFFFFFu);

    wr32(dram_next, 0xFFF00);
    EXPECT_EQ(load(chunk("GSMP", "full", 0, 0x200, std::string(0x200, 'x')), 0), (u32)-5);
    EXPECT_EQ(entry(0, GusSampleEntry_dram_start), 0xFFFFFFFFu);
    // The flags are already filled in when the allocation fails; only the start address of
    // 0xFFFFFFFF shows that the sample is not on the card.
    EXPECT_EQ(entry(0, GusSampleEntry_flags) & 0xFF, 8u);
    // The table has 384 entries, so the next new name is refused with its own code.
    wr32(sample_name_count, 384);
    EXPECT_EQ(load(chunk("GSMP", "more", 0, 2, "ab"), 0), (u32)-6);

    // The release silences channels 0 to 6, forgets every sample and empties
    // the card.
    wr32(sample_name_count, 0);
    size_and_reset();
    EXPECT_EQ(load(chunk("GSMP", "kept", 0, 2, "ab"), 0), 1u);
    R.EBX = 0xB0B0;
    R.ECX = 0xC0C0;
    R.EDX = 0xD0D0;
    R.ESI = 0x5151;
    R.EDI = 0xD1D1;
    call_guest(play_40d4a0);
    EXPECT_EQ(R.EAX, 0x100000u);
    EXPECT_EQ(R.EBX, 0xB0B0u);
    EXPECT_EQ(R.ECX, 0xC0C0u);
    EXPECT_EQ(R.EDX, 0xD0D0u);
    EXPECT_EQ(R.ESI, 0x5151u);
    EXPECT_EQ(R.EDI, 0xD1D1u);
    EXPECT_EQ(entry(0, GusSampleEntry_dram_start), 0xFFFFFFFFu);
    EXPECT_EQ(rd32(dram_next), 0u);
    // Silencing a channel also changes over to its other voice, which moves the selector from 0 to
    // 1. Channel 7 keeps 0, as 14 voices make only seven channels.
    for (u32 c = 0; c < 7; c++) EXPECT_EQ(rd32(GusChannelTable + GusChannel_size * c + GusChannel_pair_select), 1u);
    EXPECT_EQ(rd32(GusChannelTable + GusChannel_size * 7 + GusChannel_pair_select), 0u);
}

}  // namespace
