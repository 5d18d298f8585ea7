// Fuzz target for the game's setup file: each input is a setup file that
// mxls_413037 loads over the defaults and applies (CD volume, output rate,
// display mode); then the roster's names of the four team slots and the
// mission ranking's lines are made from what it loaded.  Nothing outside
// the setup block may change by the load.
//
// Input: byte 0 puts the packed-file magic before the file with bit 7, and
// its bits 0-4 and byte 1 choose the roster records of the four slots (each
// 2 bits + an offset, one slot unused); the rest is the file.
#include "fuzz/fuzz_fatal.h"
#include "fuzz/hardware_fuzz.h"
#include "pc/vga/vga.h"

namespace {

constexpr u32 kName = 0x50000;
constexpr u32 kLines = 0x60000;
constexpr u32 kAfterGuard = 256;  // PanelState after the block, clear of the file name

u64 g_now = 1000000;
u64 stepping_time() { return g_now += 200; }
void stepping_sleep(u32 us) { g_now += us; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hwfuzz;
    using namespace mxls;
    if (size < 2) return 0;
    start();
    static bool video = false;
    if (!video) {
        video = true;
        vga_init();
        vga_set_mode(0x13);
        g_host_hooks.time = stepping_time;
        g_host_hooks.sleep = stepping_sleep;
    }
    begin_run();
    R.ES = R.DS;
    R.ES_base = R.DS_base;
    std::vector<uint8_t> file;
    if (data[0] & 0x80) file = {'M', 'x', 'P', 'k'};
    file.insert(file.end(), data + 2, data + size);
    write_input(file.data(), file.size());

    put_string(setup_probe_mode, "rb");
    for (u32 i = 0; i < GameSetupBlock_size; i++) wr8(setup_defaults + i, (u8)(i * 7 + 3));
    guest_fill(GameSetupBlock - kGuard, kGuardByte, kGuard);
    guest_fill(GameSetupBlock + GameSetupBlock_size, kGuardByte, kAfterGuard);
    put_string(kName, "IN.DAT");
    wr32(setup_file_name, kName);
    wr32(display_mode, 0);
    wr32(display_ready, 1);
    wr32(cd_blocks_ready, 0);
    wr32(sb_present, 0);
    const bool loaded = run(mxls_413037);  // a file it cannot read ends the program
    for (u32 i = 0; i < kGuard; i++)
        if (rd8(GameSetupBlock - kGuard + i) != kGuardByte) abort();
    for (u32 i = 0; i < kAfterGuard; i++)
        if (rd8(GameSetupBlock + GameSetupBlock_size + i) != kGuardByte) abort();
    if (!loaded) return 0;

    // The slots' names from the loaded roster: records 0-19 or unused.
    const u32 choice = (u32)(data[0] & 0x1F) | (u32)data[1] << 5;
    for (u32 s = 0; s < 4; s++) {
        const u32 c = (choice >> (3 * s)) & 7;
        wr32(slot_team + 4 * s, c == 7 ? 0xFFFFFFFFu : c * 3 % 20);
    }
    run(mxls_41174c);
    for (u32 i = 0; i < 10; i++) {
        wr32(RankingLines + 4 * i, kLines + 40 * i);
        guest_fill(kLines + 40 * i, '#', 24);
    }
    run(mxls_41460d);
    return 0;
}
