// The palette file of the player's command line: 1 to 255 entries of red,
// green and blue bytes, nothing else, kept as 6-bit DAC values in the palette
// area of VideoInfo.  A file that cannot be used ends the player with 1.
#include "player/play.h"

using namespace play;

namespace {

constexpr u32 kStatRecordBytes = 48;
constexpr u32 kStat_size = 20;  // the run-time library's stat record: file size
constexpr u32 kMaxEntries = 255;

// FILE record fields the inline byte read uses.
constexpr u32 kFile_next = 0;    // u32 address of the next buffered byte
constexpr u32 kFile_count = 4;   // i32 buffered bytes left
constexpr u32 kFile_flags = 12;  // bit 2: bytes need the library's translation

// Prints the message (unless quiet) and ends the player with 1: exit does not
// return.
void refuse(u32 message) {
    if (rd32(quiet_flag) == 0) {
        push32(message);
        call(0x4004c0, play_411c71);  // printf
        R.ESP += 4;
    }
    R.EAX = 1;
    call(0x4004c0, play_411f4f);  // exit
}

// The next byte of the stream in ESI: from its buffer when the library would
// give it unchanged, else through fgetc.  EAX = the byte or -1.
void next_byte() {
    const u32 count = rd32(R.ESI + kFile_count);
    const u32 at = rd32(R.ESI + kFile_next);
    if ((i32)count >= 1 && !(rd16(R.ESI + kFile_flags) & 4) && rd8(at) != 0x1A && rd8(at) != 0x0D) {
        R.EAX = rd8(at);
        wr32(R.ESI + kFile_count, count - 1);
        wr32(R.ESI + kFile_next, at + 1);
        return;
    }
    R.EAX = R.ESI;
    call(0x4004c0, play_fgetc);
}

}  // namespace

// Loads the palette file named at EAX into the palette area and its entry
// count.  Keeps EBX, ECX, EDX, ESI, EDI and EBP; does not return for a file
// that cannot be used.
void play_4004c0() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESP -= kStatRecordBytes;
    const u32 record = R.ESP;
    R.ECX = R.EAX;
    R.EDX = palette_file_mode;
    call(0x4004c0, play_fopen);
    if (R.EAX == 0) refuse(palette_open_message);
    R.ESI = R.EAX;
    R.EAX = R.ECX;
    R.EDX = record;
    call(0x4004c0, play_stat);
    if ((i32)R.EAX < 0) refuse(palette_stat_message);
    R.EAX = rd32(record + kStat_size);
    cdq();
    idiv32(3);
    wr32(VideoInfo + VideoInfo_palette_count, R.EAX);
    if (R.EDX != 0 || R.EAX - 1 >= kMaxEntries) refuse(palette_size_message);
    R.EBP = R.EAX;
    for (R.EDI = 0; R.EDI < R.EBP; R.EDI++) {
        poll_tick();
        for (u32 c = 0; c < 3; c++) {
            next_byte();
            wr8(VideoInfo + VideoInfo_palette + 3 * R.EDI + c, (u8)((i32)R.EAX >> 2));
        }
    }
    R.EAX = R.ESI;
    call(0x4004c0, play_fclose);
    R.ESP += kStatRecordBytes;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
