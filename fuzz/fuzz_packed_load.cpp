// Fuzz target for the game's whole-file loader and packed-file unpacker:
// each input is a file that mxls_40666b loads into a buffer, and nothing
// outside the buffer may change.
//
// Input: byte 0 chooses the buffer (bits 0-1: the setup block, the 64 KB
// store, or a heap block of the size in bytes 1-2) and, with bit 7, puts the
// packed-file magic before the rest, which is the file.
#include "fuzz/fuzz_fatal.h"
#include "fuzz/hardware_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hwfuzz;
    if (size < 3) return 0;
    start();
    begin_run();
    std::vector<uint8_t> file;
    if (data[0] & 0x80) file = {'M', 'x', 'P', 'k'};
    file.insert(file.end(), data + 3, data + size);
    write_input(file.data(), file.size());

    u32 dest, room;
    switch (data[0] & 3) {
    case 0:
        dest = 0x4609E0;  // the setup block
        room = 4824;
        break;
    case 1:
        dest = mxls::UndoStore;
        room = 65536;
        break;
    default:
        dest = heap_buffer(1 + (data[1] | (u32)data[2] << 8), &room);
        break;
    }
    guard(dest, room);
    put_string(0x50000, "IN.DAT");
    R.EAX = 0x50000;
    R.EDX = dest;
    run(mxls_40666b);
    check_guard(dest, room, "mxls_40666b");
    return 0;
}
