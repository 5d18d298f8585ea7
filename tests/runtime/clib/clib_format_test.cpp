// printf and sprintf over guest memory, sscanf, strtol, atoi and atof.
#include <cmath>

#include "game/00-clib/mxls_clib.h"
#include "player/00-clib/play_clib.h"
#include "pc/vga/vga.h"
#include "tests/runtime/clib/clib_fixture.h"

#include "mxls_funcs.h"
#include "play_funcs.h"

namespace {

constexpr u32 kFmt = 0x50000, kOut = 0x60000, kStr = 0x70000;

class ClibFormat : public ClibTest {
protected:
    void SetUp() override {
        ClibTest::SetUp();
        open();
    }
    // sprintf into kOut; returns the text and checks the count it returns.
    std::string format(const std::string& fmt, std::vector<u32> args) {
        put_string(kFmt, fmt);
        u32 esp = R.ESP;
        for (auto it = args.rbegin(); it != args.rend(); ++it) push32(*it);
        push32(kFmt);
        push32(kOut);
        call_guest(mxls_43a29d);
        EXPECT_EQ(R.ESP, esp - 8 - 4 * (u32)args.size());
        R.ESP = esp;
        std::string s = get_string(kOut);
        EXPECT_EQ(R.EAX, (u32)s.size()) << fmt;
        return s;
    }
};

TEST_F(ClibFormat, ConversionsFlagsWidthsAndPrecisions) {
    put_string(kStr, "abcdef");
    auto [dlo, dhi] = dbl(3.14159);
    auto [nlo, nhi] = dbl(-2.5e-7);
    auto [blo, bhi] = dbl(1234567.0);
    auto [ilo, ihi] = dbl(INFINITY);
    struct Case {
        const char* fmt;
        std::vector<u32> args;
        const char* want;
    };
    const Case cases[] = {
        {"plain text", {}, "plain text"},
        {"%d|%i|%u", {(u32)-42, 7, (u32)-1}, "-42|7|4294967295"},
        {"[%5d][%-5d][%05d][%+d][% d]", {42, 42, 42, 42, 42}, "[   42][42   ][00042][+42][ 42]"},
        {"[%.3d][%.0d][%8.3d][%-08d]", {7, 0, (u32)-7, 5}, "[007][][    -007][5       ]"},
        {"%x %X %#x %#X %#o %o %#x", {255, 255, 255, 255, 8, 8, 0}, "ff FF 0xff 0XFF 010 10 0"},
        {"%#.0o", {0}, "0"},
        {"%hd %hu %hhd %hhx", {0x12345, 0xFFFF8000, 0x1FF, 0x1FF}, "9029 32768 -1 ff"},
        {"%lld %llx %ld", {0, 0x80000000u, 0xFFFFFFFF, 0, 5}, "-9223372036854775808 ffffffff 5"},
        {"[%c%c][%3c][%-3c]", {'a', 'b', 'x', 'y'}, "[ab][  x][y  ]"},
        {"[%s][%.3s][%8.2s][%-7s]", {kStr, kStr, kStr, kStr}, "[abcdef][abc][      ab][abcdef ]"},
        {"[%s]", {0}, "[(null)]"},
        {"%p", {0x12AB}, "000012AB"},
        {"%*d|%-*d|%.*d", {4, 1, (u32)-4, 2, 3, 9}, "   1|2   |009"},
        {"100%% %y", {}, "100% y"},
        {"%f|%.2f|%10.3f|%-10.1f|%+.0f", {dlo, dhi, dlo, dhi, dlo, dhi, dlo, dhi, dlo, dhi},
         "3.141590|3.14|     3.142|3.1       |+3"},
        {"%e|%E|%.1e", {nlo, nhi, nlo, nhi, nlo, nhi}, "-2.500000e-07|-2.500000E-07|-2.5e-07"},
        {"%g|%G|%#g|%.3g", {blo, bhi, nlo, nhi, dlo, dhi, blo, bhi}, "1.23457e+06|-2.5E-07|3.14159|1.23e+06"},
        {"[%010.2f][%+08.1f][%-9.1f]", {dlo, dhi, nlo, nhi, dlo, dhi}, "[0000003.14][-00000.0][3.1      ]"},
        {"[%8f][%08f][%Lf]", {ilo, ihi, ilo, ihi, dlo, dhi}, "[     inf][     inf][3.141590]"},
    };
    for (const Case& c : cases) EXPECT_EQ(format(c.fmt, c.args), c.want) << c.fmt;
}

TEST_F(ClibFormat, PercentNStoresTheCountThroughTheMemoryRule) {
    EXPECT_EQ(format("abc%n%hn%hhnde", {0x9000, 0x9004, 0x9006}), "abcde");
    EXPECT_EQ(rd32(0x9000), 3u);
    EXPECT_EQ(rd16(0x9004), 3);
    EXPECT_EQ(rd8(0x9006), 3);
    EXPECT_EQ(rd8(0x9007), 0);
    // Into the VGA window: through the adapter, not into M.
    vga_set_mode(0x13);  // chain-4: bytes written in the window read back
    format("xy%n", {0xA0010});
    EXPECT_EQ(vga_read8(0xA0010), 2);
    EXPECT_EQ(M[0xA0010], 0);
}

TEST_F(ClibFormat, SprintfOverTheTailOfAFileName) {
    // A 3-character extension written over the end of a name keeps the
    // characters before it and ends with a new NUL.
    put_string(kStr, "LEVEL01.DAT");
    put_string(kFmt, "%s");
    put_string(0x71000, "PCX");
    call_va(mxls_43a29d, {kStr + 8, kFmt, 0x71000});
    EXPECT_EQ(R.EAX, 3u);
    EXPECT_EQ(get_string(kStr), "LEVEL01.PCX");
    // A format and no value copies the format.
    put_string(kFmt, "C:\\MOXEL.CFG");
    call_va(play_412dc6, {kOut, kFmt});
    EXPECT_EQ(get_string(kOut), "C:\\MOXEL.CFG");
}

TEST_F(ClibFormat, GuestTextEndsAtTheEndOfGuestMemory) {
    // A format without NUL at the very end of memory ends there; a sprintf
    // near the end never writes past it.
    const u32 top = GUEST_MEM_SIZE - 4;
    put_bytes(top, {'a', 'b', 'c', 'd'});
    M[GUEST_MEM_SIZE] = 'Z';  // the slack is not guest memory
    call_va(mxls_43a29d, {kOut, top});
    EXPECT_EQ(get_string(kOut), "abcd");
    put_string(kFmt, "%s%s");
    M[GUEST_MEM_SIZE] = 0x5A;
    call_va(mxls_43a29d, {GUEST_MEM_SIZE - 3, kFmt, kStr, kStr});
    EXPECT_EQ(M[GUEST_MEM_SIZE], 0x5A);
    EXPECT_EQ(rd8(0), 0);
}

TEST_F(ClibFormat, CountsBeyondAnIntFailWithoutHugeOutput) {
    // A width that would take the count past INT_MAX ends the call with -1
    // before any of its padding is produced.
    put_string(kStr, "ab");
    for (const char* fmt : {"%s%2147483647d", "%s%.2147483647d", "%s%2147483648d"}) {
        put_string(kFmt, fmt);
        tap_.console.clear();
        EXPECT_EQ(call_va(mxls_43a2e3, {kFmt, kStr, 1}), 0xFFFFFFFFu) << fmt;
        EXPECT_LE(tap_.console.size(), 2u) << fmt;
    }
    // A precision far beyond a double's digits: the digits come out exact,
    // then zeros.
    auto [lo, hi] = dbl(0.1);
    put_string(kFmt, "%.1500f|%#.1200e");
    call_va(mxls_43a29d, {kOut, kFmt, lo, hi, lo, hi});
    std::string s = get_string(kOut, 4000);
    char want[4000];
    snprintf(want, sizeof want, "%.1500f|%#.1200e", 0.1, 0.1);
    EXPECT_EQ(s, want);
}

TEST_F(ClibFormat, PrintfWritesToStandardOutputAndReturnsTheCount) {
    put_string(kFmt, "Display mode %d\n");
    auto [lo, hi] = dbl(1.5);
    R.EBX = 0x11;
    R.ECX = 0x22;
    R.EDX = 0x33;
    R.ESI = 0x44;
    R.EDI = 0x55;
    R.EBP = 0x66;
    EXPECT_EQ(call_va(mxls_43a2e3, {kFmt, 2}), 15u);
    EXPECT_EQ(tap_.console, "Display mode 2\n");
    EXPECT_EQ(R.EBX, 0x11u);
    EXPECT_EQ(R.ECX, 0x22u);
    EXPECT_EQ(R.EDX, 0x33u);
    EXPECT_EQ(R.ESI, 0x44u);
    EXPECT_EQ(R.EDI, 0x55u);
    EXPECT_EQ(R.EBP, 0x66u);
    // Every call goes out at once, through handle 1.
    put_string(kFmt, "gamma %.1f");
    tap_.console.clear();
    EXPECT_EQ(call_va(play_411c71, {kFmt, lo, hi}), 9u);
    EXPECT_EQ(tap_.console, "gamma 1.5");
    EXPECT_EQ(tap_.of(0x21, 0x40).back().ebx & 0xFFFF, 1u);
    // A long text goes out in pieces; the count is the whole.
    put_string(kFmt, "%5000d");
    tap_.console.clear();
    EXPECT_EQ(call_va(mxls_43a2e3, {kFmt, 7}), 5000u);
    EXPECT_EQ(tap_.console.size(), 5000u);
}

// ---------------------------------------------------------------------------

TEST_F(ClibFormat, StrtolReadsTheLeadingNumber) {
    struct Case {
        const char* text;
        u32 base;
        i32 value;
        u32 end;  // characters taken
    };
    const Case cases[] = {
        {"  -12x", 10, -12, 5},   {",5", 10, 0, 0},      {"0x1F", 16, 31, 4},     {"abc", 10, 0, 0},
        {"1F", 16, 31, 2},        {"0x", 16, 0, 1},      {"\t+7 ", 10, 7, 3},     {"077", 0, 63, 3},
        {"0x10", 0, 16, 4},       {"9,-4,7", 10, 9, 1},  {"99999999999", 10, INT32_MAX, 11},
        {"-2147483649", 10, INT32_MIN, 11}, {"z", 36, 35, 1}, {"5", 1, 0, 0},    {"0x1F", 10, 0, 1},
    };
    for (const Case& c : cases) {
        put_string(kStr, c.text);
        R.EAX = kStr;
        R.EDX = 0x9000;
        R.EBX = c.base;
        call_guest(mxls_strtol);
        EXPECT_EQ((i32)R.EAX, c.value) << c.text;
        EXPECT_EQ(rd32(0x9000), kStr + c.end) << c.text;
    }
    // Without an end pointer.
    put_string(kStr, "42");
    R.EAX = kStr;
    R.EDX = 0;
    R.EBX = 10;
    call_guest(mxls_strtol);
    EXPECT_EQ(R.EAX, 42u);
}

TEST_F(ClibFormat, AtoiAndAtof) {
    put_string(kStr, " 250abc");
    R.EAX = kStr;
    EXPECT_EQ(call_lib(play_atoi), 250u);
    put_string(kStr, "x1");
    R.EAX = kStr;
    EXPECT_EQ(call_lib(play_atoi), 0u);
    struct Case {
        const char* text;
        double value;
    };
    const Case cases[] = {{"1.8", 1.8}, {" -0.5e1x", -5.0}, {".25", 0.25}, {"3e", 3.0},
                          {"inf", 0.0}, {"0x10", 0.0},      {"", 0.0},     {"nan", 0.0}};
    for (const Case& c : cases) {
        put_string(kStr, c.text);
        R.EAX = kStr;
        u32 top = R.TOP;
        call_guest(play_atof);
        EXPECT_EQ(R.TOP, (top - 1) & 7) << c.text;
        EXPECT_EQ(st(0), c.value) << c.text;
        fpop();
    }
}

TEST_F(ClibFormat, SscanfConvertsAndCounts) {
    // The Sound Blaster tokens and the UltraSound value.
    struct Case {
        const char* text;
        const char* fmt;
        i32 result;
        std::vector<u32> cells;  // the i32 cells after the call (start 0xEEEEEEEE)
    };
    const Case cases[] = {
        {"A220", "A%x", 1, {0x220}},
        {"I7", "I%d", 1, {7}},
        {"Ix", "I%d", 0, {0xEEEEEEEE}},
        {"", "A%x", -1, {0xEEEEEEEE}},
        {"240,1,1,5,5", "%x,%d,%d,%d,%d", 5, {0x240, 1, 1, 5, 5}},
        {"240,1", "%x,%d,%d", 2, {0x240, 1, 0xEEEEEEEE}},
        {"  12 -3 0x1f 017", "%d%i%i%i", 4, {12, (u32)-3, 31, 15}},
        {"12345", "%2d%3d", 2, {12, 345}},
        {"7 8", "%*d %d", 1, {8}},
        {"5%", "%d%%", 1, {5}},
        {"abc", "%u", 0, {0xEEEEEEEE}},
    };
    for (const Case& c : cases) {
        put_string(kStr, c.text);
        put_string(kFmt, c.fmt);
        std::vector<u32> args{kStr, kFmt};
        for (size_t i = 0; i < c.cells.size(); i++) {
            wr32(0x9000 + 4 * (u32)i, 0xEEEEEEEE);
            args.push_back(0x9000 + 4 * (u32)i);
        }
        u32 esp = R.ESP;
        for (auto it = args.rbegin(); it != args.rend(); ++it) push32(*it);
        call_guest(play_4134af);
        R.ESP = esp;
        EXPECT_EQ((i32)R.EAX, c.result) << c.text << " / " << c.fmt;
        for (size_t i = 0; i < c.cells.size(); i++) EXPECT_EQ(rd32(0x9000 + 4 * (u32)i), c.cells[i]) << c.text;
    }
}

TEST_F(ClibFormat, SscanfStringsCharactersAndCounts) {
    put_string(kStr, "  name xy rest");
    put_string(kFmt, "%s %2c%n %3s");
    put_bytes(0x9100, std::vector<u8>(16, 0xEE));
    put_bytes(0x9200, std::vector<u8>(16, 0xEE));
    put_bytes(0x9300, std::vector<u8>(16, 0xEE));
    u32 esp = R.ESP;
    push_args({kStr, kFmt, 0x9100, 0x9200, 0x9000, 0x9300});
    call_guest(play_4134af);
    R.ESP = esp;
    EXPECT_EQ(R.EAX, 3u);  // %n is no conversion
    EXPECT_EQ(get_string(0x9100), "name");
    EXPECT_EQ(get_bytes(0x9200, 3), (std::vector<u8>{'x', 'y', 0xEE}));  // %c adds no NUL
    EXPECT_EQ(rd32(0x9000), 9u);
    EXPECT_EQ(get_string(0x9300), "res");  // bounded by the width
    // A destination at the end of guest memory takes what fits there.
    put_string(kStr, "abcdef");
    put_string(kFmt, "%s");
    M[GUEST_MEM_SIZE] = 0x5A;
    esp = R.ESP;
    push_args({kStr, kFmt, GUEST_MEM_SIZE - 2});
    call_guest(play_4134af);
    R.ESP = esp;
    EXPECT_EQ(R.EAX, 1u);
    EXPECT_EQ(get_bytes(GUEST_MEM_SIZE - 2, 2), (std::vector<u8>{'a', 'b'}));
    EXPECT_EQ(M[GUEST_MEM_SIZE], 0x5A);
    EXPECT_EQ(rd32(0), 0u);
}

}  // namespace
