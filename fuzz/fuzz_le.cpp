// Fuzz target for the LE image loader.
//
// Each input is loaded twice: as a whole file, and spliced over a small
// well-formed executable after its LE signature, so that mutations reach the
// object, page and fixup tables early.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_fatal.h"
#include "runtime/loader.h"
#include "tests/le_writer.h"

namespace {

std::vector<uint8_t> make_template() {
    LeWriter w;
    w.page_size = 0x100;
    std::vector<uint8_t> page(0x100, 0x90);
    int code = w.add_object(0x10000, LeWriter::EXEC, 0x300, {page, {}, std::vector<uint8_t>(0x40, 0xC3)});
    int data = w.add_object(0x20000, LeWriter::DATA, 0x100, {page});
    w.fixups_of(1) = LeWriter::off32_list((uint8_t)data, 0x10, {0x10, 0x20, -2});
    LeWriter::append(w.fixups_of(1), LeWriter::sel16(0x30, (uint8_t)code));
    LeWriter::append(w.fixups_of(1), LeWriter::off16(0x40, (uint8_t)data, 0x1234));
    w.fixups_of(3) = LeWriter::off32_wide_obj(0x8, (uint16_t)code, 0x44);
    return w.build();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static u8* memory = (u8*)calloc(1, GUEST_MEM_ALLOC);
    static const std::vector<uint8_t> tmpl = make_template();
    M = memory;
    u32 top = 0;

    // The input as it is, in a buffer of exactly its size.
    std::vector<uint8_t> file(data, data + size);
    le_load(file.data(), file.size(), &top);

    // The input over the template's LE header and tables.
    std::vector<uint8_t> spliced(0x84 + size);
    memcpy(spliced.data(), tmpl.data(), 0x84);  // MZ stub and "LE\0\0"
    if (size) memcpy(spliced.data() + 0x84, data, size);
    if (spliced.size() < tmpl.size()) spliced.insert(spliced.end(), tmpl.begin() + spliced.size(), tmpl.end());
    le_load(spliced.data(), spliced.size(), &top);
    return 0;
}
