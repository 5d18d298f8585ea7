// The setup file: the raw 4,824-byte image of the setup block (the team
// roster, control types, start energies, totals, styles, game options and
// mission ranking).  Here the file is tested, loaded over the defaults,
// saved from the live block or from the backup taken for a mission series,
// reset to the defaults, and the options that need more than being stored
// (CD music volume, output rate, display mode) are applied.  None of these
// routines takes arguments; each keeps every register but EAX.
#include "game/mxls.h"

using namespace mxls;

namespace {

constexpr u32 kBlockWords = GameSetupBlock_size / 4;  // 1,206
constexpr u32 kFullVolume = 255;
constexpr u32 kVolumeSteps = 10;

// The defaults over the block, one double word at a time, first to last.
void copy_defaults() {
    for (u32 i = 0; i < kBlockWords; i++) wr32(GameSetupBlock + 4 * i, rd32(setup_defaults + 4 * i));
}

// Saves `source` as the setup file, the live display mode first stored in
// the live block.  No name: nothing is written.
void save_block(u32 caller, u32 source) {
    push32(R.EBX);
    push32(R.EDX);
    wr32(saved_display_mode, rd32(display_mode));
    if (rd32(setup_file_name) != 0) {
        R.EAX = rd32(setup_file_name);
        R.EDX = source;
        R.EBX = GameSetupBlock_size;
        call(caller, mxls_4067a4);
    }
    R.EDX = pop32();
    R.EBX = pop32();
    R.EAX = 0;
}

}  // namespace

// File test: EAX = a file name.  EAX = 1 when it can be opened, else 0.
void mxls_412f40() {
    push32(R.EDX);
    R.EDX = setup_probe_mode;
    call(0x412f40, mxls_43aafa);  // fopen
    if (R.EAX != 0) {
        call(0x412f40, mxls_43acfe);  // fclose
        R.EAX = 1;
    }
    R.EDX = pop32();
    RET();
}

// Apply the options: CD music volume (with the game clock held), output
// rate, and a display mode other than the live one (fade out, set the mode
// up again, repaint, fade in).
void mxls_412f5b() {
    push32(R.EDX);
    call(0x412f5b, mxls_42d102);
    R.EAX = (u32)((i32)(rd32(music_volume) * kFullVolume) / (i32)kVolumeSteps);
    call(0x412f5b, mxls_42c425);
    call(0x412f5b, mxls_42d13e);
    R.EDX = rd32(sample_rate_index);
    R.EAX = R.EDX * 1000 + 5000;
    call(0x412f5b, mxls_42af91);
    if (rd32(saved_display_mode) != rd32(display_mode)) {
        wr8(display_mode, rd8(display_mode) ^ 1);
        call(0x412f5b, mxls_41074d);
        wr32(display_ready, 0);
        R.EAX = rd32(display_mode);
        call(0x412f5b, mxls_4029b6);
        call(0x412f5b, mxls_4107aa);
    }
    R.EDX = pop32();
    RET();
}

// Save the live block.  EAX = 0.
void mxls_412fdf() {
    save_block(0x412fdf, GameSetupBlock);
    RET();
}

// Save the backup taken before a mission series (the display mode in the
// file is the one the backup holds).  EAX = 0.
void mxls_41300b() {
    save_block(0x41300b, GameSetupBackup);
    RET();
}

// Load: with a name whose file exists, the defaults and then the file's
// bytes over the block (a packed file unpacked; nothing past the block's
// end), then the options applied.  Otherwise the block stays as it is.
// EAX = 0.
void mxls_413037() {
    push32(R.EDX);
    if (rd32(setup_file_name) != 0) {
        R.EAX = rd32(setup_file_name);
        call(0x413037, mxls_412f40);
        if (R.EAX != 0) {
            copy_defaults();
            R.EAX = rd32(setup_file_name);
            R.EDX = GameSetupBlock;
            call(0x413037, mxls_40666b);
            call(0x413037, mxls_412f5b);
        }
    }
    R.EAX = 0;
    R.EDX = pop32();
    RET();
}

// Reset: the defaults over the block, then applied.
void mxls_41307c() {
    copy_defaults();
    call(0x41307c, mxls_412f5b);
    RET();
}
