// Sound files: a walk over the file's chunks (4-byte tag, u32 size counted
// from the chunk's first byte) that hands each module, sample and PC-speaker
// sample to its loader, as far as the devices that play it are up.
#include "player/play.h"

namespace {

using namespace play;

constexpr u32 NO_FILE = (u32)-2;
constexpr u32 CUT_SHORT = (u32)-3;
constexpr u32 CHUNK_HEADER = 8;

// The two cells on the guest stack: the chunk's start and its size (first
// the tag's read count).
constexpr u32 CELL_POS = 0;
constexpr u32 CELL_SIZE = 4;

// strncmp of the tag buffer with the tag at EDX over 4 bytes: true when equal.
bool tag_is(u32 tag) {
    R.EAX = chunk_tag_buffer;
    R.EDX = tag;
    R.EBX = 4;
    call(0x40E820, play_412d33);
    return R.EAX == 0;
}

// Back to the chunk's start.
void seek_chunk(u32 file, u32 pos) {
    R.EAX = file;
    R.EDX = pos;
    R.EBX = 0;
    call(0x40E820, play_413542);
}

}  // namespace

// Loads the sound file named at EAX: stops the music, then walks its chunks.
// EAX = 0 when the file ended at a chunk boundary; -2 when it cannot be
// opened; -3 for a chunk header cut short or a chunk size below the header's
// 8 bytes (which would walk the same bytes again, for ever with a size of
// 0); otherwise the first negative code of a loader, the chunks before it
// staying loaded.  A chunk of no known kind is reported and skipped.  Keeps
// EBX, ECX, EDX, ESI, EDI, EBP.
void play_40e820() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    R.ESP -= 8;
    R.EBP = R.ESP;  // the two cells
    R.EDI = R.EAX;  // the name
    call(0x40E820, play_40eab0);
    R.EAX = R.EDI;
    R.EDX = sound_file_mode;
    call(0x40E820, play_fopen);
    if (R.EAX == 0) {
        R.EAX = NO_FILE;
        goto out;
    }
    R.ESI = R.EAX;  // the stream
    for (;;) {
        poll_tick();
        R.EAX = R.ESI;
        call(0x40E820, play_4134d0);  // ftell
        wr32(R.EBP + CELL_POS, R.EAX);
        R.EAX = chunk_tag_buffer;
        R.EDX = 1;
        R.EBX = 4;
        R.ECX = R.ESI;
        call(0x40E820, play_413281);  // fread
        wr32(R.EBP + CELL_SIZE, R.EAX);
        if (R.EAX != 4) {
            R.EDI = R.EAX == 0 ? 0 : CUT_SHORT;
            break;
        }
        R.EAX = R.EBP + CELL_SIZE;
        R.EDX = 4;
        R.EBX = 1;
        R.ECX = R.ESI;
        call(0x40E820, play_413281);
        if (R.EAX != 1 || (i32)rd32(R.EBP + CELL_SIZE) < (i32)CHUNK_HEADER) {
            R.EDI = CUT_SHORT;
            break;
        }
        const u32 pos = rd32(R.EBP + CELL_POS);
        seek_chunk(R.ESI, pos);
        R.EAX = 0;  // a chunk nobody loads counts as loaded
        if (tag_is(module_chunk_tag)) {
            R.EAX = R.ESI;
            call(0x40E820, play_4119a0);
        } else if (tag_is(sample_chunk_tag_a) || tag_is(sample_chunk_tag_b)) {
            R.EDI = tag_is(plain_sample_tag) ? 0 : 1;
            R.EAX = 0;
            if ((rd8(active_mask) & (4 | 16)) != 0) {
                seek_chunk(R.ESI, pos);
                R.EAX = R.ESI;
                R.EDX = R.EDI;
                call(0x40E820, play_40ab40);
            }
            if ((i32)R.EAX >= 0 && (rd8(active_mask) & 2) != 0) {
                seek_chunk(R.ESI, pos);
                R.EAX = R.ESI;
                R.EDX = R.EDI;
                call(0x40E820, play_40d290);
            }
        } else if (tag_is(speaker_chunk_tag)) {
            R.EAX = 0;
            if ((rd8(active_mask) & 1) != 0) {
                seek_chunk(R.ESI, pos);
                R.EAX = R.ESI;
                call(0x40E820, play_40dd50);
            }
        } else {
            push32(chunk_tag_buffer);
            push32(unknown_chunk_format);
            call(0x40E820, play_411c71);  // printf
            R.ESP += 8;
            R.EAX = 0;
        }
        if ((i32)R.EAX < 0) {
            R.EDI = R.EAX;
            break;
        }
        seek_chunk(R.ESI, rd32(R.EBP + CELL_POS) + rd32(R.EBP + CELL_SIZE));
    }
    R.EAX = R.ESI;
    call(0x40E820, play_fclose);
    R.EAX = R.EDI;
out:
    R.ESP += 8;
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
