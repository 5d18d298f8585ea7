// Fixture of the setup file and the roster's names in play: the menu
// fixture (a running game program, recording stand-ins, the emulated VGA,
// a test font and panel background) with the file routines' texts, a
// default setup block of recognisable bytes whose options are at rest (the
// live display mode, volume 0), a setup file name, and the CD library's
// request blocks placed so that a volume request reaches the emulated CD.
#pragma once

#include <string>
#include <vector>

#include "tests/game/19-menu-core/menu_fixture.h"

namespace setup {

constexpr u32 kFileName = 0x700400;  // the setup file's name text
constexpr u32 kBlockSize = mxls::GameSetupBlock_size;

// Byte i of the default block; the options a load applies are set apart.
inline u8 default_byte(u32 i) { return (u8)(i * 7 + 3); }

}  // namespace setup

class SetupTest : public MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        run_display();
        put_string(mxls::read_mode, "rb");
        put_string(mxls::write_mode, "wb");
        put_string(mxls::setup_probe_mode, "rb");
        put_string(mxls::packed_magic, "PKD1");
        put_string(mxls::load_open_message, "cannot open %s\n");
        put_string(mxls::write_open_message, "cannot create %s\n");
        for (u32 i = 0; i < setup::kBlockSize; i++) wr8(mxls::setup_defaults + i, setup::default_byte(i));
        wr32(mxls::setup_defaults + (mxls::music_volume - mxls::GameSetupBlock), 0);
        wr32(mxls::setup_defaults + (mxls::sample_rate_index - mxls::GameSetupBlock), 7);
        wr32(mxls::setup_defaults + (mxls::saved_display_mode - mxls::GameSetupBlock), 0);
        put_string(setup::kFileName, "MOXEL.CFG");
        wr32(mxls::setup_file_name, setup::kFileName);
        wr32(mxls::display_mode, 0);
        // The CD library initialised on the emulated drive (a disc without
        // audio tracks), so that the volume and the music's stops go out to
        // the drive.
        start_cd(0);
    }

    // The setup block's bytes.
    std::vector<u8> block() const { return get_bytes(mxls::GameSetupBlock, setup::kBlockSize); }
    std::vector<u8> defaults() const { return get_bytes(mxls::setup_defaults, setup::kBlockSize); }
    // A setup file of the given bytes.
    void setup_file(const std::vector<u8>& bytes) { add_file("MOXEL.CFG", std::string(bytes.begin(), bytes.end())); }
    static void option(u32 field, u32 value, u32 base = mxls::GameSetupBlock) {
        wr32(base + (field - mxls::GameSetupBlock), value);
    }
};
