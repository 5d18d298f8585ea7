// Fuzz target for the game's PCX reader: each input is a picture file that
// the game's file loader reads into its 64 KB store and a decoder decodes
// into a pixel buffer; nothing outside the buffers may change.
//
// Input: byte 0 chooses the decoder (bit 0: the 960 x 400 landscape decoder
// into the landscape map, else the any-size decoder into a heap block of the
// size in bytes 1-2) and the palette mode (bit 1); the rest is the file.
#include "fuzz/fuzz_fatal.h"
#include "fuzz/hardware_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace hwfuzz;
    using namespace mxls;
    if (size < 3) return 0;
    start();
    begin_run();
    write_input(data + 3, size - 3);
    wr32(pcx_palette_mode, (data[0] >> 1) & 1);

    put_string(0x50000, "IN.DAT");
    guard(UndoStore, 65536);
    R.EAX = 0x50000;
    R.EDX = UndoStore;
    const bool loaded = run(mxls_40666b);  // a file it cannot read ends the program
    check_guard(UndoStore, 65536, "mxls_40666b");
    if (!loaded) return 0;

    bool landscape = data[0] & 1;
    u32 dest = LandscapeMap, room = 384000;
    if (!landscape) {
        dest = heap_buffer(1 + (data[1] | (u32)data[2] << 8), &room);
    }
    guard(dest, room);
    guard(ScenePalette, 1024);
    R.EAX = UndoStore;
    R.EDX = dest;
    R.EBX = ScenePalette;
    R.ECX = (u32)(size - 3);
    run(landscape ? mxls_406c1f : mxls_406c8f);
    check_guard(dest, room, landscape ? "mxls_406c1f" : "mxls_406c8f");
    check_guard(ScenePalette, 1024, "palette");
    return 0;
}
