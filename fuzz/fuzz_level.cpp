// Fuzz target for the level set-up from files: each input is a level
// picture, a parameter text and a few option bits, set up as a round's
// landscape with the game's file helpers, picture decoder and the other
// neighbours stood in by their contracts.
//
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DMOXEL64_FUZZ=ON -DMOXEL64_TESTS=OFF -DMOXEL64_BENCH=OFF
//   cmake --build build-fuzz --target fuzz_level && build-fuzz/fuzz_level -max_total_time=600 -timeout=10
//
// Input: byte 0 option bits (random placement, mixed bombs, keep landscape,
// the level's own backgrounds, two bits of team count - 2), byte 1 the
// start-object count (signed), bytes 2-3 the parameter text's length, the
// text, then the picture file.  A picture that starts with "R" is the pixel
// data of a well-formed header and gets an empty palette.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/addresses.h"
#include "mxls_funcs.h"
#include "runtime/rt.h"
#include "tests/game/09-landscape/level_pictures.h"

namespace {

using namespace mxls;

constexpr u32 kStackTop = 0x300000;
constexpr u32 kChangeLogSize = 65536;

std::string g_picture, g_parameters;
bool g_own_backgrounds = false;

bool ends_with(u32 name, const char* ext) {
    u32 n = 0;
    while (rd8(name + n) && n < 4096) n++;
    return n >= 3 && rd8(name + n - 3) == (u8)ext[0] && rd8(name + n - 2) == (u8)ext[1] && rd8(name + n - 1) == (u8)ext[2];
}

// mxls_40650a: EAX = name -> EAX = size; only the picture exists here.
void file_size() {
    if (!ends_with(R.EAX, "PCX")) {
        fprintf(stderr, "size asked of another file\n");
        abort();
    }
    R.EAX = (u32)g_picture.size();
    R.ESP += 4;
}
// mxls_40666b: the whole picture into EDX; it must fit the change log store.
void load_file() {
    if (R.EDX == UndoStore && g_picture.size() > kChangeLogSize) {
        fprintf(stderr, "a %zu-byte picture loaded over what follows the change log store\n", g_picture.size());
        abort();
    }
    guest_write_bytes(R.EDX, g_picture.data(), g_picture.size());
    R.ESP += 4;
}
// mxls_406752: the parameter text, up to EBX bytes into EDX.
void read_block() {
    u32 result = 0;
    if (ends_with(R.EAX, "TXT") && !g_parameters.empty()) {
        size_t n = std::min<size_t>(R.EBX, g_parameters.size());
        guest_write_bytes(R.EDX, g_parameters.data(), n);
        result = n == R.EBX;
    }
    R.EAX = result;
    R.ESP += 4;
}
void load_backgrounds() {
    wr32(layer_set_loaded, 0xFFFFFFFFu);
    wr32(level_layer_set, g_own_backgrounds ? 0x8888 : 0);
    R.ESP += 4;
}
void plain_return() { R.ESP += 4; }
void bomb_near() {
    const i32 x = (i32)R.EAX, y = (i32)R.EDX;
    u32 result = 0;
    for (u32 i = 0; i < 24; i++) {
        i32 bx = (i32)rd32(ProximityBombRecord + 40 * i) / 512;
        i32 by = (i32)rd32(ProximityBombRecord + 40 * i + 4) / 512;
        if (std::abs(bx - x) < 24 && std::abs(by - y) < 24) result = 1;
    }
    R.EAX = result;
    R.ESP += 4;
}
void second_random() {
    u32 seed = (rd32(0x4626E0) * 25173u + rd32(0x4626E4) + 13849u) & 0xFFFF;
    wr32(0x4626E0, seed);
    R.EDX = (u32)((i32)((R.EDX - R.EAX + 1) * seed) >> 16);
    R.EAX += R.EDX;
    R.ESP += 4;
}

void put_string(u32 at, const char* s) { guest_write_bytes(at, s, strlen(s) + 1); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static u8* memory = (u8*)calloc(1, GUEST_MEM_ALLOC);
    static std::vector<FuncEntry> table = {
        {0x400B94, plain_return},         {0x40650A, file_size},   {0x40666B, load_file},
        {0x406752, read_block},           {0x406C1F, level_test::decode_level_picture},
        {0x419574, plain_return},         {0x4195A1, load_backgrounds}, {0x421B8C, bomb_near},
        {0x425992, second_random},
    };
    static ModuleDescriptor mod{"FUZZ.EXE", "", 0, kStackTop, table.data(), (u32)table.size()};
    static ProcessRecord proc{};
    if (size < 4) return 0;
    M = memory;
    proc.module = &mod;
    proc.memory = memory;
    g_proc = &proc;
    R = RegisterFile{};
    R.ESP = kStackTop;
    rt_poll_budget = 1 << 30;
    std::memset(M + 0x450000, 0, 0x680000 - 0x450000);

    const u8 options = data[0];
    const i32 start_objects = (i8)data[1];
    size_t text_length = std::min<size_t>(data[2] | (size_t)data[3] << 8, size - 4);
    g_parameters.assign((const char*)data + 4, text_length);
    g_picture.assign((const char*)data + 4 + text_length, size - 4 - text_length);
    if (!g_picture.empty() && g_picture[0] == 'R') {
        std::vector<u8> blank(960 * 400, 128);
        std::string header = level_test::make_pcx(blank).substr(0, 128);
        g_picture = header + g_picture.substr(1) + std::string(769, '\0');
    }
    g_own_backgrounds = options & 8;

    wr32(GameOptions_random_placement, options & 1);
    wr32(GameOptions_mixed_start_objects, options & 2);
    wr32(GameOptions_keep_landscape, options & 4);
    wr32(team_count, 2 + ((options >> 4) & 3) % 3);
    wr32(GameOptions_start_objects, (u32)start_objects);
    wr32(stored_landscape, 1);
    wr32(landscape_reuse_state, 1);
    for (u32 i = 0; i < 3; i++) wr32(GravityTable + 4 * i, 40 + i);
    for (u32 i = 0; i < 3; i++) wr32(SlideFactorTable + 4 * i, 230 + i);
    for (u32 i = 0; i < 4; i++) wr32(WindLimitTable + 4 * i, 5 * i);
    for (u32 i = 0; i < 14; i++) wr32(TrackIntervalTable + 4 * i, 100 + i);
    put_string(LevelParameterExtFormat, "TXT");
    put_string(LevelParameterDefaults, "1,1,1,0,0,0");
    put_string(stored_landscape_name, "C:\\LEVELS\\LEVEL.PCX");
    wr32(0x4626E0, options * 77u);

    call(0x402E3C, mxls_419753);

    if (R.ESP != kStackTop || rd32(stored_landscape) != 0) {
        fprintf(stderr, "stack or stored-landscape flag not back\n");
        abort();
    }
    const u32 track = rd32(level_music_track);
    if (rd32(landscape_regenerate) == 0 && (track < 3 || track > 13)) abort();
    g_proc = nullptr;
    return 0;
}
