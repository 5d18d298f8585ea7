// Fuzz target for the sample-bank loaders: each input is a bank file that
// the bank load (mxls_42b6c0) or the resampling loader (mxls_42b1b7) reads
// into a bank slot, and nothing outside the slot may change.
//
// Input: byte 0 chooses the loader (bit 0) and, with bit 7, puts the
// packed-file magic before the file; bytes 1-4 give the resampler's two
// rates (1000 + a 16-bit value each); the rest is the file.
#include "fuzz/fuzz_fatal.h"
#include "fuzz/hardware_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hwfuzz;
    using namespace mxls;
    if (size < 5) return 0;
    start();
    begin_run();
    put_string(bank_path_prefix, "C:\\");
    put_string(bank_path_suffix, ".DAT");
    put_string(resample_read_mode, "rb");
    put_string(resample_open_message, "cannot read %s\n");
    put_string(tick_stack_overflow_message, "tick stack full\n");
    put_string(tick_stack_underflow_message, "tick stack empty\n");
    wr32(sb_present, 1);
    wr32(gus_memory_kb, 0);
    std::vector<uint8_t> file;
    if (data[0] & 0x80) file = {'M', 'x', 'P', 'k'};
    file.insert(file.end(), data + 5, data + size);
    write_input(file.data(), file.size());

    u32 room;
    u32 slot = heap_buffer(SampleBank_slot_size, &room);
    guard(slot, room);
    wr32(bank_buffer, slot);
    wr32(current_bank, slot);
    put_string(0x50000, "IN");
    put_string(0x50010, "C:\\IN.DAT");
    if (data[0] & 1) {
        R.EAX = 0x50010;
        R.EDX = 1000 + (data[1] | (u32)data[2] << 8);
        R.EBX = 1000 + (data[3] | (u32)data[4] << 8);
        run(mxls_42b1b7);
    } else {
        R.EAX = 0;
        R.EDX = 0x50000;
        run(mxls_42b6c0);
    }
    check_guard(slot, room, data[0] & 1 ? "mxls_42b1b7" : "mxls_42b6c0");
    return 0;
}
