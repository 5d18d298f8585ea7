// The LE loader on executables written by LeWriter: object placement, page
// table, every fixup kind, and refusal of malformed files.
#include <functional>

#include "tests/guest_fixture.h"
#include "tests/le_writer.h"
#include "runtime/loader.h"

namespace {

using Bytes = LeWriter::Bytes;

// Tests hand a built image to load() and then inspect guest memory through M, memory() or the rd
// helpers. Expected addresses are the linked ones plus 0x3F0000, so an object linked at 0x10000 is
// looked for at 0x400000 and one at 0x20000 at 0x410000.
class LeTest : public GuestTest {
protected:
    int load(const Bytes& file) {
        // Cleared first so that a value left by an earlier load cannot satisfy a check on top_.
        top_ = 0;
        return le_load(file.data(), file.size(), &top_);
    }
    // Copies n guest bytes out so they compare directly with a Bytes value; the range must lie
    // inside guest memory.
    Bytes memory(u32 addr, size_t n) const { return Bytes(M + addr, M + addr + n); }
    // Filled in by le_load: the address just past the highest object, 0x411000 for an object of
    // 0x1000 bytes at 0x410000.
    u32 top_ = 0;
};

// Why a file was refused, in words, for the messages that name it.
TEST_F(LeTest, FailureReasonsInWords) {
    LeWriter w;
    w.add_object(0x10000, LeWriter::EXEC, 0x10, {Bytes(0x10, 1)});
    const Bytes good = w.build();
    Bytes no_le = good;
    // Turns the LE signature into LX, a related format that has to be refused too.
    no_le[w.header_at + 1] = 'X';
    // Long enough for a DOS header, but the field at 0x3C that should lead to the LE header stays
    // zero.
    Bytes plain_dos(200, 0);
    plain_dos[0] = 'M';
    plain_dos[1] = 'Z';
    struct Case {
        Bytes file;
        const char* reason;
    } cases[] = {
        {{}, "the file is empty"},
        {{'M'}, "the file is cut short"},
        {{'M', 'Z', 0, 0}, "the file is cut short"},
        {Bytes(good.begin(), good.begin() + w.header_at + 0x40), "the file is cut short"},
        {{'P', 'K'}, "it is not an LE executable"},
        {Bytes(300, 'x'), "it is not an LE executable"},
        {plain_dos, "it is not an LE executable"},
        {no_le, "it is not an LE executable"},
        {Bytes(good.begin(), good.end() - 1), "a page of its image lies past the end of the file or outside memory"},
    };
    for (const Case& c : cases) {
        // A zero code has no reason to look up, so the assertion below ends the test at once.
        int code = load(c.file);
        ASSERT_NE(code, 0) << c.reason;
        // The file goes in along with the code because one code covers several reasons: both a
        // four-byte MZ file and a wrong LE signature give LE_BAD_HEADER, yet their texts differ.
        EXPECT_STREQ(le_failure_reason(c.file.data(), c.file.size(), code), c.reason) << c.file.size();
    }
}

TEST_F(LeTest, PlacesObjectsAndPagesAtBasePlusBias) {
    LeWriter w;
    w.header_at = 0x80;
    w.page_size = 0x100;
    Bytes p1 = le_pattern_page(0x100, 1), p3 = le_pattern_page(0x100, 3), d1 = le_pattern_page(0x40, 9);
    // Three pages of 0x100 cover only 0x300 of the 0x320 bytes, so the object also has a tail with
    // no page behind it.
    int code = w.add_object(0x10000, LeWriter::EXEC, 0x320, {p1, {}, p3});  // middle page not in the file
    int data = w.add_object(0x20000, LeWriter::DATA, 0x1000, {d1});          // short last page
    Bytes file = w.build();

    ASSERT_EQ(load(file), 0);
    EXPECT_EQ(memory(0x400000, 0x320), w.object_image(code));
    EXPECT_EQ(memory(0x400100, 0x100), Bytes(0x100, 0));
    EXPECT_EQ(memory(0x400200, 0x100), p3);
    EXPECT_EQ(memory(0x410000, 0x1000), w.object_image(data));
    EXPECT_EQ(M[0x410040], 0);  // nothing beyond the last page's bytes
    EXPECT_EQ(top_, 0x411000u);
}

TEST_F(LeTest, AppliesFixups) {
    LeWriter w;
    w.page_size = 0x100;
    // The fill bytes AA, BB and CC differ per page, so a fixup that writes too many bytes shows up
    // in the byte after it.
    int code = w.add_object(0x10000, LeWriter::EXEC, 0x200, {Bytes(0x100, 0xAA), Bytes(0x100, 0xBB)});
    int data = w.add_object(0x20000, LeWriter::DATA, 0x100, {Bytes(0x100, 0xCC)});
    // Page 1: a list of three places, a 16-bit offset, both selector kinds,
    // a 16-bit object number.
    w.fixups_of(1) = LeWriter::off32_list((u8)data, 0x44, {0x10, 0x20, 0x30});
    LeWriter::append(w.fixups_of(1), LeWriter::off16(0x40, (u8)data, 0x1234));
    LeWriter::append(w.fixups_of(1), LeWriter::sel16(0x50, (u8)data));
    LeWriter::append(w.fixups_of(1), LeWriter::sel16(0x54, (u8)code));
    LeWriter::append(w.fixups_of(1), LeWriter::off32_wide_obj(0x60, (u16)code, 0x8));
    // Page 2: a fixup that straddles the start of the page.
    w.fixups_of(2) = LeWriter::off32(-2, (u8)data, 0x11223344);
    // Page 3 (the data object): a fixup into it.
    w.fixups_of(3) = LeWriter::off32(0x0, (u8)code, 0);

    ASSERT_EQ(load(w.build()), 0);
    for (u32 at : {0x400010u, 0x400020u, 0x400030u}) EXPECT_EQ(rd32(at), 0x410044u) << std::hex << at;
    EXPECT_EQ(rd16(0x400040), 0x1234);  // low 16 bits of 410000h + 1234h
    EXPECT_EQ(rd8(0x400042), 0xAA);
    // Selectors follow object order in steps of 8: 0x170 for the first object, 0x178 for the
    // second.
    EXPECT_EQ(rd16(0x400050), 0x178);
    EXPECT_EQ(rd16(0x400054), 0x170);
    EXPECT_EQ(rd32(0x400060), 0x400008u);
    // Page 2 starts at 0x400100, so source offset -2 lands at 0x4000FE. Page 1 must already be in
    // place when this is written, or its copy would overwrite the first two bytes.
    EXPECT_EQ(rd32(0x4000FE), 0x410000u + 0x11223344u);  // last two bytes of page 1, first two of page 2
    EXPECT_EQ(rd8(0x400102), 0xBB);
    EXPECT_EQ(rd32(0x410000), 0x400000u);
    EXPECT_EQ(rd8(0x410004), 0xCC);
}

TEST_F(LeTest, RefusesMalformedFiles) {
    // Returns a fresh writer on each call, so damage done for one case cannot leak into another.
    // The module has two pages, both in the first object.
    auto good = [] {
        LeWriter w;
        w.page_size = 0x100;
        w.add_object(0x10000, LeWriter::EXEC, 0x200, {Bytes(0x100, 1), Bytes(0x80, 2)});
        w.add_object(0x20000, LeWriter::DATA, 0x100, {});
        return w;
    };
    // Takes the file by value and damages a finished image, leaving all other fields consistent.
    // Some values probe 32-bit wraparound: table offset 0xFFFFFFF0 plus header offset 0x80 would
    // wrap to 0x70, which looks like a place inside the file.
    auto patch32 = [](Bytes f, size_t at, u32 v) {
        LeWriter::put32(f, at, v);
        return f;
    };
    // The file is a function, so each image is built only when its case runs.
    struct Case {
        const char* what;
        std::function<Bytes()> file;
        int code;  // kAnyFailure: refused, the code depends on what the damage hits
    };
    // Positive, so it cannot be mistaken for a real failure code; the loop below expects those to
    // be negative.
    constexpr int kAnyFailure = 1;
    // Must match the default header_at of LeWriter, since the patches below address fields
    // relative to it.
    const u32 H = 0x80;  // header offset of the writer
    // For good(), the object table starts at H + 0xC4 with two entries of 24 bytes, where +4 is
    // the base address, +0x0C the first page index and +0x10 the page count. The page table
    // follows at +48 with two entries of 4 bytes, and the fixup page table at +48 + 8.
    const Case cases[] = {
        {"shorter than 64 bytes", [] { return Bytes{'M', 'Z', 0, 0}; }, LE_BAD_HEADER},
        {"no MZ", [&] { Bytes f = good().build(); f[0] = 'Z'; return f; }, LE_BAD_HEADER},
        {"no LE", [&] { Bytes f = good().build(); f[H + 1] = 'X'; return f; }, LE_BAD_HEADER},
        {"17 objects",
         [&] {
             LeWriter w;
             // The objects are small and 0x1000 apart, so they do not overlap and their number is
             // what gets the file refused.
             for (int i = 0; i < 17; i++) w.add_object(0x10000 + 0x1000 * i, LeWriter::DATA, 0x10, {});
             return w.build();
         },
         LE_BAD_HEADER},
        {"truncated page", [&] { Bytes f = good().build(); f.resize(f.size() - 1); return f; }, LE_BAD_PAGE},
        {"import by ordinal",
         [&] {
             LeWriter w = good();
             // This target is an import and not an object of the module, which has its own code,
             // LE_BAD_TARGET.
             w.fixups_of(1) = {0x07, 0x01, 0x10, 0x00, 0x01, 0x01, 0x00};
             return w.build();
         },
         LE_BAD_TARGET},
        {"kind 6",
         [&] {
             LeWriter w = good();
             w.fixups_of(1) = LeWriter::off32(0x10, 1, 0);
             // Only the kind byte changes; the rest of the record stays valid.
             w.fixups_of(1)[0] = 0x06;
             return w.build();
         },
         LE_BAD_FIXUP},
        {"object 0", [&] { LeWriter w = good(); w.fixups_of(1) = LeWriter::off32(0, 0, 0); return w.build(); },
         LE_BAD_FIXUP},
        {"object 3 of 2", [&] { LeWriter w = good(); w.fixups_of(2) = LeWriter::sel16(0, 3); return w.build(); },
         LE_BAD_FIXUP},
        // Damage the writer's own header fields.
        {"header cut short", [&] { Bytes f = good().build(); f.resize(H + 0x40); return f; }, LE_BAD_HEADER},
        {"object table outside the file", [&] { return patch32(good().build(), H + 0x40, 0x7FFFFFF0); },
         LE_BAD_HEADER},
        {"page table outside the file", [&] { return patch32(good().build(), H + 0x48, 0xFFFFFFF0); },
         LE_BAD_HEADER},
        {"page count beyond the page table",
         [&] { return patch32(good().build(), H + 0xC4 + 0x10, 0x40000000); }, kAnyFailure},
        {"first page index 0", [&] { return patch32(good().build(), H + 0xC4 + 0x0C, 0); }, LE_BAD_HEADER},
        {"fixup page table outside the file", [&] { return patch32(good().build(), H + 0x68, 0x7FFFFFF0); },
         LE_BAD_HEADER},
        {"module page count beyond the fixup page table",
         [&] { return patch32(good().build(), H + 0x14, 0x10000000); }, kAnyFailure},
        {"page number beyond the file",
         [&] {
             Bytes f = good().build();
             // The page number becomes at least 0x7F0000, which at 0x100 bytes a page points about
             // 0x7F000000 bytes into the file.
             f[H + 0xC4 + 48 + 0] = 0x7F;  // page table entry 1, high byte
             return f;
         },
         LE_BAD_PAGE},
        {"huge page size", [&] { return patch32(good().build(), H + 0x28, 0xFFFFFFFF); }, LE_BAD_PAGE},
        {"object beyond guest memory", [&] { return patch32(good().build(), H + 0xC4 + 4, 0x3F00000); },
         LE_BAD_HEADER},
        {"fixup record cut short",
         [&] {
             LeWriter w = good();
             w.fixups_of(1) = LeWriter::off32(0x10, 1, 0);
             // Removed before build(), so the page's records end in the middle of the target
             // offset.
             w.fixups_of(1).pop_back();
             return w.build();
         },
         LE_BAD_FIXUP},
        {"fixup list longer than its records",
         [&] {
             LeWriter w = good();
             w.fixups_of(1) = LeWriter::off32_list(1, 0, {1, 2});
             // The count byte now claims 200 places where the record holds two, so reading them
             // all would run past the page's records.
             w.fixups_of(1)[2] = 200;
             return w.build();
         },
         LE_BAD_FIXUP},
        {"fixup before the start of memory",
         [&] {
             LeWriter w;
             w.add_object(0x10000, LeWriter::DATA, 0x10, {});
             w.page_numbers.push_back(0);  // a module page of no object: its address is 0
             // Address 0 with source offset -4 falls below guest memory; in unsigned 32-bit
             // arithmetic it would become 0xFFFFFFFC.
             w.fixups_of(1) = LeWriter::off32(-4, 1, 0);
             return w.build();
         },
         LE_BAD_FIXUP},
        {"fixup beyond the end of memory",
         [&] {
             LeWriter w;
             w.page_size = 0x1000;
             w.add_object(0x3C0F000, LeWriter::DATA, 0x1000, {Bytes(0x10, 1)});
             // The object itself fits, from 0x3FFF000 up to 0x4000000. The fixup starts at
             // 0x3FFFFFE, so its four bytes would end at 0x4000002, two past the end.
             w.fixups_of(1) = LeWriter::off32(0x0FFE, 1, 0);
             return w.build();
         },
         LE_BAD_FIXUP},
        {"fixup records in reverse", [&] {
             LeWriter w = good();
             w.fixups_of(1) = LeWriter::off32(0x10, 1, 0);
             Bytes f = w.build();
             // The end offset covers a single short record and stays far below 0x100, so end minus
             // start would be negative, or huge if unsigned.
             LeWriter::put32(f, H + 0xC4 + 48 + 8, 0x100);  // page 1 records start after they end
             return f;
         },
         LE_BAD_HEADER},
    };
    for (const Case& c : cases) {
        // A refused load may already have written pages, so each case starts from blank memory.
        memset(M, 0, GUEST_MEM_SIZE);
        Bytes f = c.file();
        if (c.code == kAnyFailure) EXPECT_LT(load(f), 0) << c.what;
        else EXPECT_EQ(load(f), c.code) << c.what;
    }
    // The undamaged file must load, which shows that the refusals above come from the damage and
    // not from the base image.
    EXPECT_EQ(load(good().build()), 0);
}

}  // namespace
