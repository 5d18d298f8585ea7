// The monochrome debug screen: 80 x 25 cells of character and attribute at
// B0000h, and the read-ahead and synchronisation statistics painted on it.
// Callers write here only while debug_flag is set; in the video modes the
// player uses, the adapter does not map B0000h and drops the writes.
#include "player/play.h"

using namespace play;

namespace {

constexpr u32 kScreen = 0xB0000;
constexpr u32 kScreenBytes = 4000;

// Address of the cell at EAX = column, EDX = row, left in EAX (ECX scratch).
void cell_address() {
    R.ECX = R.EDX * 80 + R.EAX;
    R.EAX = kScreen + R.ECX * 2;
}

// sprintf into stats_text with the format and values given, then the text at
// column 0 of the row.
template <int N>
void stats_line(u32 row, u32 format, const u32 (&values)[N]) {
    const u32 esp = R.ESP;
    for (int i = N; i-- > 0;) push32(values[i]);
    push32(format);
    push32(stats_text);
    call(0x4072a0, play_412dc6);  // sprintf
    R.ESP = esp;
    R.EAX = 0;
    R.EDX = row;
    R.EBX = stats_text;
    call(0x4072a0, play_407d00);
}

}  // namespace

// Writes BL with mono_attribute at EAX = column, EDX = row.  EAX = the
// attribute byte's address, DL = the attribute; keeps ECX.
void play_407d40() {
    push32(R.ECX);
    cell_address();
    wr8(R.EAX, lo8(R.EBX));
    R.EAX++;
    set_lo8(R.EDX, rd8(mono_attribute));
    wr8(R.EAX, lo8(R.EDX));
    R.ECX = pop32();
    RET();
}

// Writes the NUL-terminated string at EBX into consecutive cells from
// EAX = column, EDX = row, running on into the following rows.  EAX = the
// cell after the last one written, EBX = the string's NUL; keeps ECX.
void play_407d00() {
    push32(R.ECX);
    cell_address();
    while (rd8(R.EBX) != 0) {
        poll_tick();
        wr8(R.EAX, rd8(R.EBX));
        R.EBX++;
        R.EAX++;
        set_lo8(R.EDX, rd8(mono_attribute));
        wr8(R.EAX, lo8(R.EDX));
        R.EAX++;
    }
    R.ECX = pop32();
    RET();
}

// Clears every cell to 0, character and attribute.  EAX = 4000; keeps EDX.
void play_407ce0() {
    push32(R.EDX);
    for (R.EDX = 0; R.EDX < kScreenBytes; R.EDX++) wr8(kScreen + R.EDX, 0);
    R.EAX = kScreenBytes;
    R.EDX = pop32();
    RET();
}

// Paints the statistics for EAX = frame number, EDX = time in hundredths:
// one mark per ring slot on rows 0 (video pending) and 1 (audio pending), the
// drift and divisor on row 2, the sync offset on row 3, the time and frame on
// row 24.  Keeps EBX, ECX, ESI and EDI.
void play_4072a0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = R.EAX;  // frame
    R.EDI = R.EDX;  // time
    for (u32 i = 0; (i32)i < (i32)rd32(buffer_count); i++) {
        poll_tick();
        u8 mark = rd8(slot_marks + i);
        R.EAX = i;
        R.EDX = 0;
        R.EBX = (mark & 2) ? '*' : ' ';
        call(0x4072a0, play_407d40);
        R.EAX = i;
        R.EDX = 1;
        R.EBX = (mark & 1) ? '*' : ' ';
        call(0x4072a0, play_407d40);
    }
    stats_line(2, stats_drift_format, {rd32(last_drift), rd32(current_divisor)});
    stats_line(3, stats_sync_format, {rd32(sync_offset)});
    const i32 t = (i32)R.EDI;
    stats_line(24, stats_time_format, {(u32)(t / 6000), (u32)(t / 100 % 60), (u32)(t % 100), R.ESI});
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
