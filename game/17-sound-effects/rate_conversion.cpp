// Sample-rate conversion of whole sample banks: the decimator that makes
// the UltraSound's 10240 Hz bank from a 15360 Hz one, and a bank-file loader
// that resamples each chunk as it reads it, with its interpolating
// resampler.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kHeader = 0x800;         // the two offset tables
constexpr u32 kTableEntries = 512;
constexpr u32 kDataEnd = 0xBE000;      // the decimator clears the data up to here
constexpr u32 kChunk = 0x8000;
constexpr u32 kTail = 255;             // zero bytes after the loaded data

}  // namespace

// Decimator: EAX source bank, EDX destination bank, EBX the source's size
// with its header, ECX source rate; on the stack the target rate (removed
// here).  Tables scaled, each output byte the source byte at or before its
// position, the rest of the data cleared; every bank sample then plays at
// the target rate.  Changes EAX, EBX, ECX, EDX; keeps ESI, EDI, EBP.
void mxls_42b51e() {
    u32 source = R.EAX, destination = R.EDX;
    i32 size = (i32)R.EBX, rate_in = (i32)R.ECX;
    i32 rate_out = (i32)stack_arg(0);
    i32 ratio = idiv_quot((i32)((u32)rate_in << 8), rate_out);
    i32 n = (i32)((u32)idiv_quot(size - (i32)kHeader, rate_in) * (u32)rate_out);
    for (u32 i = 0; i < kTableEntries; i++) {
        poll_tick();
        wr32(destination + 4 * i, (u32)idiv_quot((i32)(rd32(source + 4 * i) << 8), ratio));
    }
    u32 pos = 0;
    for (i32 i = 0; i < n; i++) {
        poll_tick();
        wr8(destination + kHeader + (u32)i, rd8(source + kHeader + (pos >> 8)));
        pos += (u32)ratio;
    }
    for (i32 offset = n; offset < (i32)kDataEnd; offset += 4) {
        poll_tick();
        wr32(destination + kHeader + (u32)offset, 0);
    }
    wr32(bank_sample_rate, (u32)rate_out);
    R.EAX = (u32)n;
    RETN(4);
}

// Resampler: EAX source bytes, EDX destination, EBX number of source bytes,
// ECX source rate; on the stack the target rate (removed here).  Linear
// interpolation between signed neighbours in 22.10 steps; reads one byte
// past the source.  EAX = the bytes written.  Changes EBX, ECX, EDX.
void mxls_42b13f() {
    u32 source = R.EAX, destination = R.EDX;
    u32 m = R.EBX;
    i32 step_value = idiv_quot((i32)(R.ECX * 1024), (i32)stack_arg(0));
    u32 count = div_quot(m * 1024, (u32)step_value);
    u32 pos = 0;
    for (u32 i = 0; i < count; i++) {
        poll_tick();
        u32 k = pos >> 10, f = pos & 0x3FF;
        i32 a = (i8)rd8(source + k), b = (i8)rd8(source + k + 1);
        wr8(destination + i, (u8)(rd8(source + k) + (((b - a) * (i32)f) >> 10)));
        pos += (u32)step_value;
    }
    R.EAX = count;
    RETN(4);
}

// Resampling bank-file loader: EAX the file's name, EDX the rate of its
// samples, EBX the rate wanted.  Reads the tables and then the data in
// chunks of 8000h bytes into the current bank, each chunk resampled on its
// own; 255 zero bytes follow; the tables are rebuilt for the samples packed
// back to back at the new rate.  EAX = the bytes used from the bank's
// start.  Changes EBX, EDX.
//
// The data stops where the bank slot ends: a chunk whose resampled bytes
// (and the zeros after them) would pass the slot's end is not taken.
void mxls_42b1b7() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    u32 name = R.EAX;
    u32 rate_in = R.EDX, rate_out = R.EBX;
    call(0x42b1b7, mxls_4065c5);
    u32 size = R.EAX;
    R.EAX = name;
    R.EDX = resample_read_mode;
    call(0x42b1b7, mxls_43aafa);  // fopen
    R.EBP = R.EAX;  // the stream
    if (R.EBP == 0) {
        push32(name);
        push32(resample_open_message);
        call(0x42b1b7, mxls_43a2e3);  // printf
        R.ESP += 8;
        R.EAX = 1;
        call(0x42b1b7, mxls_43a306);  // exit
    }
    u32 bank = rd32(current_bank);
    R.EAX = bank;
    R.EDX = 1;
    R.EBX = kHeader;
    R.ECX = R.EBP;
    call(0x42b1b7, mxls_43ae40);  // fread
    R.EDI = bank + kHeader;  // d
    const u32 slot_end = bank + SampleBank_slot_size;
    i32 left = (i32)(size - kHeader);
    while (left > 0) {
        poll_tick();
        u32 chunk = left > (i32)kChunk ? kChunk : (u32)left;
        i32 step_value = idiv_quot((i32)(rate_in * 1024), (i32)rate_out);
        // divisor: step_value > 0, tested first
        if (step_value <= 0 || (u64)R.EDI + (chunk * 1024u) / (u32)step_value + kTail > slot_end) break;
        R.EAX = packed_scratch;
        R.EDX = 1;
        R.EBX = chunk;
        R.ECX = R.EBP;
        call(0x42b1b7, mxls_43ae40);  // fread
        push32(rate_out);
        R.EAX = packed_scratch;
        R.EDX = R.EDI;
        R.EBX = chunk;
        R.ECX = rate_in;
        call(0x42b1b7, mxls_42b13f);
        R.EDI += R.EAX;
        left -= (i32)chunk;
    }
    guest_fill(R.EDI, 0, kTail);
    R.EDI += kTail;
    R.EAX = R.EBP;
    call(0x42b1b7, mxls_43acfe);  // fclose
    u32 r3 = (u32)idiv_quot((i32)(rate_out * 3), (i32)rate_in);
    u32 cum = 0;
    for (u32 i = 0; i < 256; i++) {
        poll_tick();
        u32 start_at = bank + SampleBank_start + 4 * i, end_at = bank + SampleBank_end + 4 * i;
        u32 len = rd32(end_at) - rd32(start_at);
        wr32(start_at, r3 * cum / 3);
        cum += len;
        wr32(end_at, r3 * cum / 3);
    }
    R.EAX = R.EDI - bank;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}
