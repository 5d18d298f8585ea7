// The film codec's frame decoder: one frame of the quadtree block codec into
// the current picture buffer, then the buffer swap and the callbacks.
//
// A frame is its flags byte (coding type in bits 0-3, an inline palette
// behind it when bit 6 is set), the block edge, and the codes: one stream of
// data bytes and bit bytes, read in the order the decoder asks for them.
// Bits of a bit byte are used from bit 7 down; the byte after the one that
// gave the eighth bit becomes the next bit byte the moment that bit is used.
#include "player/play.h"

// The byte reader: AL = the next stream byte, the rest of EAX the old
// stream position's bits 8-31.
void play_400f20() {
    u32 pos = rd32(play::stream_pos);
    wr32(play::stream_pos, pos + 1);
    R.EAX = (pos & 0xFFFFFF00u) | frame_stream_byte(pos);
    RET();
}

// Starts the bit reader on the bit byte at EAX: its bit 7 becomes the
// current bit, bits 6-0 and a sentinel 1 stay in bit_shift.
void play_400f40() {
    wr32(play::stream_pos, R.EAX);
    call(0x400f40, play_400f20);
    wr8(play::current_bit, lo8(R.EAX) >> 7);
    set_lo8(R.EAX, (u8)(lo8(R.EAX) * 2 + 1));
    wr8(play::bit_shift, lo8(R.EAX));
    RET();
}

// Uses up the current bit: the next one of bit_shift becomes current; when
// only the sentinel has left, the next stream byte is the new bit byte.
void play_400f70() {
    u8 shift = rd8(play::bit_shift);
    set_hi8(R.EAX, shift >> 7);
    wr8(play::current_bit, hi8(R.EAX));
    shift = (u8)(shift << 1);
    wr8(play::bit_shift, shift);
    if (shift == 0) {
        R.EAX = rd32(play::stream_pos);
        call(0x400f70, play_400f40);
    }
    RET();
}

// Asks for a key frame: difference frames are dropped until one comes.
void play_403990() {
    wr32(play::wait_key_frame, 1);
    RET();
}

void play_4039a0() {
    wr32(play::palette_callback, R.EAX);
    RET();
}

void play_4039b0() {
    wr32(play::frame_callback, R.EAX);
    RET();
}

namespace {

// The cases of the two dispatch tables.
constexpr u32 FAST_TYPE1 = 0x403AF2;
constexpr u32 FAST_TYPE2 = 0x403B1A;
constexpr u32 FAST_TYPE3 = 0x403B42;
constexpr u32 FAST_TYPE4 = 0x403B6A;
constexpr u32 GENERIC_TYPE1 = 0x403BB2;
constexpr u32 GENERIC_TYPE2 = 0x403BD7;
constexpr u32 GENERIC_TYPE3 = 0x403BFC;
constexpr u32 GENERIC_TYPE4 = 0x403C54;

// Locals of the frame decoder, below EBP.
constexpr u32 LOCAL_WIDTH = 4;
constexpr u32 LOCAL_HEIGHT = 8;
constexpr u32 LOCAL_COLOURS = 12;
constexpr u32 LOCAL_PALETTE = 16;     // guest address of the inline palette, 0 = none
constexpr u32 LOCAL_BLOCK_SIZE = 20;
constexpr u32 LOCALS = 20;

// Block columns into EDX and block rows into EBX for blocks of `edge`
// pixels (height first, each truncated toward zero), cut to the blocks that
// lie wholly inside the picture buffers: a block row stays within its own
// picture rows, and the grid's last byte stays within the 64,000 bytes.
void block_counts(u32 edge) {
    R.EAX = local32(LOCAL_HEIGHT);
    cdq();
    idiv32(edge);
    R.EBX = R.EAX;
    R.EAX = local32(LOCAL_WIDTH);
    cdq();
    idiv32(edge);
    R.EDX = R.EAX;
    i32 columns = (i32)R.EDX, rows = (i32)R.EBX, e = (i32)edge, row = (i32)rd32(play::pitch);
    if (columns <= 0 || rows <= 0) return;
    if (row <= 0) {
        R.EBX = 0;
        return;
    }
    // divisor: e passed the IDIVs above, row > 0 (these clamps are the host's)
    columns = std::min(columns, row / e);
    i64 picture_rows = ((i64)PICTURE_BUFFER_BYTES - (i64)columns * e) / row + 1;  // divisor: row > 0
    rows = (i32)std::clamp<i64>(picture_rows / e, 0, rows);  // divisor: e is not 0, a 64-bit quotient
    R.EDX = (u32)columns;
    R.EBX = columns > 0 ? (u32)rows : 0;
}

bool blocks_of_8_at_pitch_320() { return local32(LOCAL_BLOCK_SIZE) == 8 && rd32(play::pitch) == 320; }

}  // namespace

// Decodes one frame.  EAX = the frame (the body of its video chunk, whose
// size stands in front of it), EDX = picture width, EBX = picture height,
// ECX = colours of an inline palette.  Keeps ESI, EDI and EBP.
//
// Type 0 and, while a key frame is awaited, types 2 and 4 end after the
// flags and palette.  Every other frame clears the wait, is decoded into
// current_buffer (types 5-15 and a block edge of 0 decode no block), swaps
// the buffers and goes to the palette callback (when it had a palette) and
// the frame callback.
void play_403a00() {
    push32(R.ESI);
    push32(R.EDI);
    enter(LOCALS);
    set_local32(LOCAL_WIDTH, R.EDX);
    set_local32(LOCAL_HEIGHT, R.EBX);
    set_local32(LOCAL_COLOURS, R.ECX);
    set_local32(LOCAL_PALETTE, 0);
    if (rd32(play::current_buffer) != 0 && rd32(play::previous_buffer) != 0) {
        FrameStreamScope bound(R.EAX);
        wr32(play::stream_pos, R.EAX);
        call(0x403a00, play_400f20);
        R.ESI = lo8(R.EAX);  // flags
        if (R.ESI & 0x40) {
            set_local32(LOCAL_PALETTE, rd32(play::stream_pos));
            wr32(play::stream_pos, rd32(play::stream_pos) + local32(LOCAL_COLOURS) * 3);
        }
        R.ESI &= 0x0F;  // coding type
        if (R.ESI == 0) goto done;
        if ((R.ESI == 2 || R.ESI == 4) && rd32(play::wait_key_frame) != 0) goto done;
        wr32(play::wait_key_frame, 0);
        call(0x403a00, play_400f20);
        set_local32(LOCAL_BLOCK_SIZE, lo8(R.EAX));
        R.EAX = rd32(play::stream_pos);
        call(0x403a00, play_400f40);
        if (rd32(play::debug_flag) != 0) {
            R.EAX = 79;
            R.EDX = 0;
            R.EBX = 0x30 + R.ESI;
            call(0x403a00, play_407d40);
        }
        if (R.ESI >= 1 && R.ESI <= 4 && local32(LOCAL_BLOCK_SIZE) != 0) {
            u32 table = blocks_of_8_at_pitch_320() ? play::fast_type_table : play::generic_type_table;
            u32 entry = rd32(table + 4 * (R.ESI - 1));
            u32 edge = local32(LOCAL_BLOCK_SIZE);
            switch (entry) {
            case FAST_TYPE1:
                block_counts(8);
                R.EAX = R.ECX = rd32(play::current_buffer);
                call(0x403a00, play_403e30);
                break;
            case FAST_TYPE2:
                block_counts(8);
                R.EAX = R.ECX = rd32(play::current_buffer);
                call(0x403a00, play_40457f);
                break;
            case FAST_TYPE3:
                block_counts(8);
                R.EAX = R.ECX = rd32(play::current_buffer);
                call(0x403a00, play_404f01);
                break;
            case FAST_TYPE4:
                block_counts(8);
                R.ECX = R.EBX;
                R.EBX = R.EDX;
                R.EAX = R.ESI = rd32(play::current_buffer);
                R.EDX = rd32(play::previous_buffer);
                call(0x403a00, play_405c73);
                break;
            case GENERIC_TYPE1:
            case GENERIC_TYPE2:
                block_counts(edge);
                R.EAX = R.EDX;
                R.EDX = R.EBX;
                R.EBX = 1;  // bytes per pixel
                R.ECX = edge;
                call(0x403a00, entry == GENERIC_TYPE1 ? play_4010f0 : play_401290);
                break;
            case GENERIC_TYPE3:
                block_counts(edge);
                if (blocks_of_8_at_pitch_320()) {
                    R.EAX = R.ECX = rd32(play::current_buffer);
                    call(0x403a00, play_402900);
                } else {
                    R.EAX = R.EDX;
                    R.EDX = R.EBX;
                    R.EBX = R.ECX = edge;
                    call(0x403a00, play_4014d0);
                }
                break;
            case GENERIC_TYPE4:
                block_counts(edge);
                if (blocks_of_8_at_pitch_320()) {
                    R.ECX = R.ESI = R.EBX;
                    R.EBX = R.EDX;
                    R.EAX = rd32(play::current_buffer);
                    R.EDX = rd32(play::previous_buffer);
                    call(0x403a00, play_401740);
                } else {
                    R.EAX = R.EDX;
                    R.EDX = R.EBX;
                    R.EBX = R.ECX = edge;
                    call(0x403a00, play_4016f0);
                }
                break;
            default:
                call_ind(0x403a00, entry);
                break;
            }
        }
        R.EAX = rd32(play::current_buffer);
        wr32(play::current_buffer, rd32(play::previous_buffer));
        wr32(play::previous_buffer, R.EAX);
        if (local32(LOCAL_PALETTE) != 0 && rd32(play::palette_callback) != 0) {
            R.EAX = local32(LOCAL_PALETTE);
            call_ind(0x403a00, rd32(play::palette_callback));
        }
        if (rd32(play::frame_callback) != 0) {
            R.EAX = rd32(play::previous_buffer);
            call_ind(0x403a00, rd32(play::frame_callback));
        }
    }
done:
    leave();
    R.EDI = pop32();
    R.ESI = pop32();
    RET();
}
