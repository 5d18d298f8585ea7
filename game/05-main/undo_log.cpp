// The landscape undo log of the instant replay.
//
// While a shot is recorded every routine that overwrites a rectangle of the
// landscape first hands the rectangle here; its place, size and the bytes
// about to be lost are kept.  The restore writes the saved bytes back,
// newest first, which returns the landscape to its state when the recording
// began.  256 rectangles and 64 KB of bytes fit; when either runs out the
// replay of the shot is given up.
#include "game/mxls.h"

namespace {

using namespace mxls;

constexpr u32 MAX_RECORDS = 256;
constexpr u32 STORE_END = UndoStore + 0x10000;  // the ReplayLog follows
constexpr u32 ROW_SLACK = 8;  // room kept per row: a row's last 4-byte unit may reach past it

}  // namespace

// Append a rectangle: EAX = image, EDX = target (the rectangle's first
// byte), EBX = bytes per row, ECX = rows; on the stack the image's row step,
// then the target's.  Removes both.  Keeps ESI, EDI and EBP.  A full log
// stops the logging and disarms the replay; EDX = 0 then.
void mxls_41a65c() {
    push32(R.ESI);
    push32(R.EDI);
    const u32 image_stride = esp32(12);
    const u32 target_stride = esp32(16);

    // The room test in 64 bits: a huge rectangle cannot wrap the product
    // into a small one.
    const u64 need = (u64)(R.EBX + ROW_SLACK) * (u64)R.ECX;
    const u32 ptr = rd32(undo_store_ptr);
    const bool full = (i32)rd32(undo_count) > (i32)(MAX_RECORDS - 1) || ptr > STORE_END ||
                      need > (u64)(STORE_END - ptr);
    if (full) {
        wr32(replay_lost_count, 0);
        wr32(replay_armed, 0);
        wr32(undo_logging, 0);
        R.EDX = 0;
    } else {
        const u32 rec = UndoTable + LandscapeUndoRecord_size * rd32(undo_count);
        wr32(rec + LandscapeUndoRecord_image, R.EAX);
        wr32(rec + LandscapeUndoRecord_target, R.EDX);
        wr32(rec + LandscapeUndoRecord_row_bytes, R.EBX);
        wr32(rec + LandscapeUndoRecord_rows, R.ECX);
        wr32(rec + LandscapeUndoRecord_image_stride, image_stride);
        wr32(rec + LandscapeUndoRecord_target_stride, target_stride);
        wr32(undo_count, rd32(undo_count) + 1);
        const u32 units = (R.EBX + 3) / 4;
        for (i32 r = 0; r < (i32)R.ECX; r++) {
            poll_tick();
            R.ESI = R.EDX + (u32)r * target_stride;
            R.EDI = rd32(undo_store_ptr);
            for (u32 k = 0; k < units; k++) wr32(R.EDI + 4 * k, rd32(R.ESI + 4 * k));
            wr32(undo_store_ptr, R.EDI + R.EBX);
        }
    }
    R.EDI = pop32();
    R.ESI = pop32();
    RETN(8);
}

// Restore: the logged rectangles back, newest first, each row last byte
// first; logging off.  The count and the store pointer are kept.  Keeps
// EBX, ECX, EDX, ESI, EDI and EBP.
void mxls_41a5b3() {
    push32(R.EBX);
    push32(R.ECX);
    push32(R.EDX);
    push32(R.ESI);
    push32(R.EDI);
    R.ESI = rd32(undo_store_ptr);
    for (i32 n = (i32)rd32(undo_count) - 1; n >= 0; n--) {
        const u32 rec = UndoTable + LandscapeUndoRecord_size * (u32)n;
        const u32 target = rd32(rec + LandscapeUndoRecord_target);
        const u32 row_bytes = rd32(rec + LandscapeUndoRecord_row_bytes);
        const u32 stride = rd32(rec + LandscapeUndoRecord_target_stride);
        for (i32 r = (i32)rd32(rec + LandscapeUndoRecord_rows) - 1; r >= 0; r--) {
            poll_tick();
            R.ESI -= row_bytes;
            R.EDI = target + (u32)r * stride;
            for (i32 b = (i32)row_bytes - 1; b >= 0; b--) wr8(R.EDI + (u32)b, rd8(R.ESI + (u32)b));
        }
    }
    wr32(undo_logging, 0);
    R.EDI = pop32();
    R.ESI = pop32();
    R.EDX = pop32();
    R.ECX = pop32();
    R.EBX = pop32();
    RET();
}

// Reset and switch on: the log empty, logging on.  Keeps every register.
void mxls_41a58e() {
    wr32(undo_count, 0);
    wr32(undo_store_ptr, UndoStore);
    wr32(undo_logging, 1);
    RET();
}
