// The game's PCX reader (256 colours, version 5, one 8-bit plane, run-length
// encoded, the palette appended after a marker byte 12) and the directory
// listing that fills the game's name table.
//
// The decoder reads a run byte above C0h as a count (byte - C0h) followed by
// the value; C0h itself is the pixel value 192.  Rows are not aligned: a run
// that crosses the end of a row goes on at the start of the next row's place.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kPixelData = 128;
constexpr u32 kPaletteBytes = 768;
constexpr u32 kPaletteMarker = 12;
constexpr u32 kFindRecord = 44;
constexpr u32 kFindName = 30;
constexpr u32 kNameSlots = 256;
constexpr u32 kSlotSize = 8;

}  // namespace

// Takes the palette of the picture at EAX (file length EBX) into the
// 256-entry palette at EDX as {0, red, green, blue}.  Without the marker
// byte before the last 768 bytes the palette stays as it was.  Unless
// pcx_palette_mode is set, entries 0-15 and 176-255 come from the base
// palette.  Keeps ECX, ESI, EDI, EBP; EAX, EBX, EDX are changed.
void mxls_406b3b() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    // A file too short to hold the marker and the palette has none.
    if (R.EBX > kPaletteBytes) {
        R.ESI = R.EAX + R.EBX;  // end of the file
        if (rd8(R.ESI - kPaletteBytes - 1) == kPaletteMarker) {
            R.ESI -= kPaletteBytes;
            R.EDI = R.EDX;
            for (R.ECX = 0; R.ECX < 256; R.ECX++) {
                poll_tick();
                wr8(R.EDI, 0);
                wr8(R.EDI + 1, rd8(R.ESI));
                wr8(R.EDI + 2, rd8(R.ESI + 1));
                wr8(R.EDI + 3, rd8(R.ESI + 2));
                R.ESI += 3;
                R.EDI += 4;
            }
            if (rd32(pcx_palette_mode) == 0) {
                for (R.ECX = 0; R.ECX < 16; R.ECX++) wr32(R.EDX + 4 * R.ECX, rd32(BasePalette + 4 * R.ECX));
                for (R.ECX = 176; R.ECX < 256; R.ECX++) wr32(R.EDX + 4 * R.ECX, rd32(BasePalette + 4 * R.ECX));
            }
        }
    }
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}

// Decodes the pixels of the picture at EAX into EDX: pcx_ymax + 1 rows of
// pcx_bytes_per_line bytes.  Keeps EBX, ECX, ESI, EDI, EBP; EAX and EDX are
// changed.
//
// Reading stops at the end of the file (its length from the decoder that
// called, else the end of the image's buffer), writing at the end of the
// picture's rows or of the destination's buffer, whichever comes first: a
// run that crosses the end of the last row is cut there.
void mxls_406bbf() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    push32(R.EBP);
    const u32 image_end = R.EAX + (hw_pcx_length ? hw_pcx_length : hw_buffer_room(R.EAX));
    hw_pcx_length = 0;
    const u64 area = (u64)rd32(pcx_bytes_per_line) * ((u64)rd32(pcx_ymax) + 1);
    const u32 room = hw_buffer_room(R.EDX);
    const u32 write_end = R.EDX + (u32)(area < room ? area : room);
    R.ESI = R.EAX + kPixelData;
    R.EDI = R.EDX;
    R.EBP = rd32(pcx_ymax) + 1;  // rows left
    while (R.EBP != 0) {
        poll_tick();
        R.ECX = 0;  // column
        while (R.ECX < rd32(pcx_bytes_per_line)) {
            poll_tick();
            if (R.ESI >= image_end || R.EDI >= write_end) goto done;
            R.EBX = rd8(R.ESI);
            if (R.EBX > 0xC0) {
                if (R.ESI + 1 >= image_end) goto done;
                R.EBX -= 0xC0;  // run length
                R.EAX = rd8(R.ESI + 1);
                R.ECX += R.EBX;
                R.ESI += 2;
                if (R.EBX > write_end - R.EDI) R.EBX = write_end - R.EDI;
                guest_fill(R.EDI, lo8(R.EAX), R.EBX);
                R.EDI += R.EBX;
            } else {
                wr8(R.EDI, lo8(R.EBX));
                R.EDI++;
                R.ECX++;
                R.ESI++;
            }
        }
        R.EBP--;
    }
done:
    R.EBP = pop32();
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

namespace {

// The two decoders: EAX = file image, EDX = pixels, EBX = palette, ECX =
// file length; EAX = 1 when the picture was decoded, 0 when its header was
// not accepted (nothing is written then).  `landscape` also asks for
// 960 x 400.
void decode_picture(u32 caller, bool landscape) {
    push32(R.ESI);
    push32(R.EDI);
    wr32(pcx_bytes_per_line, rd16(R.EAX + 66));
    wr32(pcx_ymax, rd16(R.EAX + 10));
    bool accepted = rd8(R.EAX) == 10 && rd8(R.EAX + 1) == 5;
    if (landscape) accepted = accepted && rd32(pcx_bytes_per_line) == 960 && rd32(pcx_ymax) == 399;
    if (accepted) {
        R.ESI = R.EAX;  // the image
        R.EDI = R.EDX;  // the pixels
        R.EDX = R.EBX;
        R.EBX = R.ECX;
        call(caller, mxls_406b3b);
        R.EAX = R.ESI;
        R.EDX = R.EDI;
        hw_pcx_length = R.ECX;
        call(caller, mxls_406bbf);
    }
    // A picture that was not decoded is reported, so that a caller does not
    // go on with whatever its buffers held before.
    R.EAX = accepted ? 1 : 0;
    R.EDI = pop32();
    R.ESI = pop32();
}

}  // namespace

// Decodes a 960 x 400 landscape picture; any other size is left alone and
// answers EAX = 0.  Keeps ECX, ESI, EDI, EBP; EBX and EDX are changed.
void mxls_406c1f() {
    decode_picture(0x406c1f, true);
    RET();
}

// Decodes a picture of any size; EAX = 0 when its header was not accepted.
// Keeps ECX, ESI, EDI, EBP; EBX and EDX are changed.
void mxls_406c8f() {
    decode_picture(0x406c8f, false);
    RET();
}

// Lists the files matching the pattern at EAX into dir_list_names (base
// names, at most 256, in the order DOS finds them) and dir_list_count.
// EAX = the result of _dos_findclose; keeps every other register.
void mxls_406cd4() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    R.ESP -= kFindRecord;
    R.ESI = R.EAX;  // the pattern
    guest_fill(dir_list_names, ' ', kNameSlots * kSlotSize);
    wr32(dir_list_count, 0);
    R.ECX = dir_list_names;  // slot
    R.EAX = R.ESI;
    R.EDX = 0;  // ordinary files
    R.EBX = R.ESP;
    call(0x406cd4, mxls_43b246);  // _dos_findfirst
    while (R.EAX == 0) {
        poll_tick();
        if (rd32(dir_list_count) == kNameSlots) break;
        wr32(dir_list_count, rd32(dir_list_count) + 1);
        for (R.EDX = 0; R.EDX < kSlotSize; R.EDX++) {
            u8 c = rd8(R.ESP + kFindName + R.EDX);
            if (c == 0 || c == '.') break;
            wr8(R.ECX + R.EDX, c);
        }
        R.ECX += kSlotSize;
        R.EAX = R.ESP;
        call(0x406cd4, mxls_43b263);  // _dos_findnext
    }
    R.EAX = R.ESP;
    call(0x406cd4, mxls_43b27f);  // _dos_findclose
    R.ESP += kFindRecord;
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}
