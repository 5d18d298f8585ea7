// The packed-file format: the worked example, the field readers, the
// checksum, damaged streams and the probe.
#include "game/04-hardware/hardware_fixture.h"

namespace {

using namespace mxls;

class PackedFiles : public HardwareTest {
protected:
    static constexpr u32 kImage = packed_scratch;
    static constexpr u32 kOut = 0x700000;  // no buffer of the game's: room to the end of memory

    // Unpacks the image placed at kImage into `out`; returns the exit code
    // (-1 when it returned).
    int unpack(const std::vector<u8>& image, u32 out = kOut) {
        put_bytes(kImage, image);
        set_registers(kImage, out);
        return run_until_exit(mxls_40614b);
    }
};

TEST_F(PackedFiles, WorkedExamplePacksAndUnpacks) {
    std::vector<u8> abc = {'a', 'b', 'c', 'a', 'b', 'c', 'a', 'b', 'c'};
    std::vector<u8> expected = {'M', 'x', 'P', 'k', 0xFB, 0x40, 0, 0, 9, 0, 0, 0, 0x02, 'a', 'b', 'c', 0x85, 0x02};
    EXPECT_EQ(hw::pack(abc), expected);
    EXPECT_EQ(hw::packed_checksum({'a', 'b', 'c'}), 0x123u);

    ASSERT_EQ(unpack(expected), -1);
    EXPECT_EQ(R.EAX, 9u);
    EXPECT_EQ(R.EDX, 0x40FBu);
    EXPECT_TRUE(kept({"EBX", "ECX", "ESI", "EDI", "EBP", "ESP"}));
    EXPECT_EQ(get_bytes(kOut, 9), abc);
    EXPECT_EQ(rd8(kOut + 9), 0);
    // Only the checksum's first byte is cleared in the image.
    expected[4] = 0;
    EXPECT_EQ(get_bytes(kImage, expected.size()), expected);
}

TEST_F(PackedFiles, FieldsReadTheirFirstBytePayloadAsTheHighBits) {
    struct Case {
        GuestFn reader;
        std::vector<u8> field;
        u32 result;
    };
    const Case cases[] = {
        {mxls_4060a9, {0x00}, 1},
        {mxls_4060a9, {0x1F}, 32},
        {mxls_4060a9, {0x9F}, 0x80000000u | 32},
        {mxls_4060a9, {0x21, 0x02}, 0x103},
        {mxls_4060a9, {0x41, 0x02, 0x03}, 0x10204},
        {mxls_4060a9, {0xFF, 0xFF, 0xFF, 0xFF}, 0x80000000u | 0x20000000},
        {mxls_4060ed, {0x3F}, 64},
        {mxls_4060ed, {0x41, 0x02}, 0x103},
        {mxls_4060ed, {0x81, 0x02, 0x03}, 0x10204},
        {mxls_4060ed, {0xFF, 0xFF, 0xFF, 0xFF}, 0x40000000},
    };
    for (const Case& c : cases) {
        put_bytes(0x60000, c.field);
        wr32(0x61000, 0x60000);
        set_registers(0x61000);
        call_guest(c.reader);
        EXPECT_EQ(R.EAX, c.result) << std::hex << (int)c.field[0];
        EXPECT_EQ(rd32(0x61000), 0x60000 + c.field.size());
        EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
    }
}

TEST_F(PackedFiles, ChecksumOfNothingIsZero) {
    put_bytes(0x60000, {'a', 'b', 'c'});
    for (auto [length, sum] : {std::pair<u32, u32>{3, 0x123}, {0, 0}}) {
        set_registers(0x60000, length);
        call_guest(mxls_406122);
        EXPECT_EQ(R.EAX, sum);
        EXPECT_EQ(R.EDX, sum);
        EXPECT_TRUE(kept({"EBX", "ECX", "ESI", "EDI", "EBP", "ESP"}));
    }
    set_registers(0xFFFFFFF0, 0x20);  // a range that wraps holds nothing
    call_guest(mxls_406122);
    EXPECT_EQ(R.EAX, 0u);
}

TEST_F(PackedFiles, ShortDistancesRepeatAndNothingUnpacksToNothing) {
    std::vector<u8> tokens = {0x00, 'x'};
    hw::put_count(tokens, 1, 5);
    hw::put_distance(tokens, 1);
    ASSERT_EQ(unpack(hw::packed_file(hw::packed_checksum({'x', 'x', 'x', 'x', 'x', 'x'}), 6, tokens)), -1);
    EXPECT_EQ(get_bytes(kOut, 7), (std::vector<u8>{'x', 'x', 'x', 'x', 'x', 'x', 0}));

    ASSERT_EQ(unpack(hw::packed_file(0, 0, {0x00, 'q'}), kOut + 0x100), -1);
    EXPECT_EQ(R.EAX, 0u);
    EXPECT_EQ(rd8(kOut + 0x100), 0);
}

TEST_F(PackedFiles, ChecksumMismatchEndsTheProgram) {
    std::vector<u8> image = hw::pack(hw::noise(100));
    image[5] ^= 1;
    u32 stored = image[4] | image[5] << 8 | image[6] << 16 | (u32)image[7] << 24;
    EXPECT_EQ(unpack(image), 1);
    char expected[80];
    snprintf(expected, sizeof expected, hw::kChecksumMessage, stored, stored ^ 0x100);
    EXPECT_EQ(tap_.console, expected);
    EXPECT_EQ(get_bytes(kOut, 100), hw::noise(100));
}

// The first token that would leave the packed bytes, the unpacked size or
// the output buffer, or copy from before the output, ends the program as a
// checksum mismatch, and nothing outside the buffer is written.
TEST_F(PackedFiles, DamagedStreamsStopAtTheFirstBadToken) {
    struct Case {
        const char* what;
        std::vector<u8> tokens;
        u32 size;
        u32 written;  // bytes the good tokens before the bad one produced
    };
    std::vector<u8> far_match = {0x01, 'a', 'b'};
    hw::put_count(far_match, 1, 4);
    hw::put_distance(far_match, 3);
    std::vector<u8> long_literal = {0x04, 'a', 'b', 'c', 'd'};
    std::vector<u8> past_size = {0x01, 'a', 'b', 0x83, 0x01};
    std::vector<u8> past_buffer;
    hw::put_count(past_buffer, 0, 1);
    past_buffer.push_back('z');
    hw::put_count(past_buffer, 1, 1100);
    hw::put_distance(past_buffer, 1);
    const Case cases[] = {
        {"match before the output's start", far_match, 6, 2},
        {"literal past the packed bytes", long_literal, 5, 0},
        {"count field past the packed bytes", {0x01, 'a', 'b', 0x60, 0x00}, 8, 2},
        {"token past the unpacked size", past_size, 4, 2},
        {"match past the output buffer", past_buffer, 1101, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tap_.console.clear();
        open();  // the library state again: each case ends the program
        // The output is a heap block of 1,024 bytes between two guards.
        R.EAX = 1024;
        u32 block = call_lib(mxls_malloc);
        ASSERT_NE(block, 0u);
        guest_fill(block, 0xEE, 1024);
        wr8(block - 1, 0x5A);
        wr8(block + 1024, 0x5A);
        std::vector<u8> image = hw::packed_file(0x1234, c.size, c.tokens);
        put_bytes(kImage + (u32)image.size(), std::vector<u8>(16, 0x60));  // stale bytes after the file
        hw_packed_length = (u32)image.size();  // as the file loader hands it over
        EXPECT_EQ(unpack(image, block), 1);
        EXPECT_EQ(tap_.console.substr(0, 9), "checksum ");
        EXPECT_EQ(get_bytes(block + c.written, 1024 - c.written), std::vector<u8>(1024 - c.written, 0xEE));
        if (c.written) {
            EXPECT_NE(rd8(block + c.written - 1), 0xEE);
        }
        EXPECT_EQ(rd8(block - 1), 0x5A);
        EXPECT_EQ(rd8(block + 1024), 0x5A);
    }
}

TEST_F(PackedFiles, ProbeAnswersTheDeclaredSizeOfPackedFiles) {
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        u32 size;
    };
    std::vector<u8> upper = hw::packed_file(0, 5000, {0x00});
    upper[1] = 'X';
    std::vector<u8> with_nul = hw::packed_file(0, 5000, {0x00}, std::string("Mx\0k", 4));
    const Case cases[] = {
        {"packed, other letter case", upper, 5000},
        {"a 0 byte in the first four", with_nul, 13},
        {"not packed", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, 14},
        {"shorter than the magic", {'M', 'x'}, 2},
        {"empty", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        file("PROBE.DAT", c.bytes);
        set_registers(name("PROBE.DAT"));
        call_guest(mxls_4065c5);
        EXPECT_EQ(R.EAX, c.size);
        EXPECT_TRUE(kept({"EBX", "ECX", "EDX", "ESI", "EDI", "EBP", "ESP"}));
    }
    set_registers(name("MISSING.DAT"));
    EXPECT_EQ(run_until_exit(mxls_4065c5), 1);
    EXPECT_EQ(tap_.console, "cannot size MISSING.DAT\n");
}

}  // namespace
