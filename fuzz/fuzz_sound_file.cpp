// Fuzz target for the sound library's file loaders: each input is a sound
// file that the chunk walk (play_40e820) hands to the music-module loader,
// the mixer's sample loader, the UltraSound's sample loader and the PC
// speaker's sample loader, as far as the devices that the input's first
// byte marks as up want them.  Afterwards nothing outside the sound pool
// may have changed around it, every table entry the loaders filled must
// point into the pool (or into the card memory the driver measured), and
// the card may not have been written past its memory.
//
// Input: byte 0 bit 0 = PC speaker up, bit 1 = UltraSound voices, bit 2 =
// UltraSound streaming the mixer, bit 3 = Sound Blaster through the mixer;
// bits 4 and 5 give the pool's size (1, 4, 16 or 64 KB); the rest is the file.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_fatal.h"
#include "fuzz/player_fuzz.h"
#include "host/host.h"
#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi.h"
#include "pc/pit/pit.h"
#include "pc/vfs/vfs.h"
#include "player/play.h"
#include "runtime/clib/clib.h"
#include "runtime/loader.h"
#include "runtime/rt.h"

extern const FuncEntry play_funcs[];
extern const uint32_t play_funcs_count;

namespace {

using namespace play;

using playfuzz::kHeap;
using playfuzz::kStackTop;
using playfuzz::put_string;
constexpr u32 kPool = 0x600000;
constexpr u32 kGuard = 1024;
constexpr u8 kGuardByte = 0xA5;
constexpr u32 kPath = 0x530000;
constexpr u16 kCardBase = 0x240;
constexpr u32 kCardMemory = 0x80000;  // two 256 KB banks, as the driver measured them
constexpr u32 kUploadBlock = 0x800;

u64 g_now = 1000000;
std::string g_user_dir;

u64 now() { return g_now += 10; }
void sleep_us(u32 us) { g_now += us; }

[[noreturn]] void finding(const char* what, u32 a, u32 b) {
    fprintf(stderr, "sound file fuzz: %s (%08x, %08x)\n", what, a, b);
    abort();
}

// The card's memory through its register select (base + 103h), data ports
// (104h low, 105h high) and memory data port (107h).  A byte written at or
// past the memory the driver works with is a finding.
struct Card {
    std::vector<u8> dram = std::vector<u8>(0x100000, 0);
    u8 reg = 0;
    u8 low = 0;
    u32 address = 0;

    int in(u16 port) {
        switch (port - kCardBase) {
            case 0x107: return dram[address & 0xFFFFF];
            case 0x100:
            case 0x101:
            case 0x102:
            case 0x103:
            case 0x104:
            case 0x105:
            case 0x006: return 0;
            default: return -1;
        }
    }
    void out(u16 port, u8 v) {
        switch (port - kCardBase) {
            case 0x103: reg = v; break;
            case 0x104: low = v; break;
            case 0x105:
                if (reg == 0x43) address = (address & 0xFF0000) | (u32)(low | v << 8);
                if (reg == 0x44) address = (address & 0xFFFF) | (u32)v << 16;
                break;
            case 0x107:
                if (address >= kCardMemory) finding("card memory written past its end", address, v);
                dram[address & 0xFFFFF] = v;
                break;
            default: break;
        }
    }
} g_card;

int card_in(u16 port) { return g_card.in(port); }
void card_out(u16 port, u8 v) { g_card.out(port, v); }

ModuleDescriptor g_module{"PLAY.EXE", "", 0, kStackTop, nullptr, 0};
ProcessRecord g_process{};

void start() {
    static bool started = false;
    if (started) return;
    started = true;
    M = (u8*)calloc(1, GUEST_MEM_ALLOC);
    g_module.table = play_funcs;
    g_module.count = play_funcs_count;
    g_process.module = &g_module;
    g_process.memory = M;
    g_proc = &g_process;
    g_host_hooks.time = now;
    g_host_hooks.sleep = sleep_us;
    g_rt_hooks.port_in = card_in;
    g_rt_hooks.port_out = card_out;
    g_user_dir = playfuzz::open_folders("sound");
}

// A fresh machine with what PLAY.EXE holds for the loaders: tags, open
// mode, message, delta steps, the card's ports and upload block.
void begin_run(u8 devices, u32 pool_size) {
    playfuzz::reset_machine();
    pit_init();
    rt_irq_init();
    guest_fill(bss_start, 0, bss_size);
    put_string(sound_file_mode, "rb");
    put_string(module_chunk_tag, "MOD1");
    put_string(module_signature, "MOD1");
    put_string(sample_chunk_tag_a, "GSMP");
    put_string(sample_chunk_tag_b, "GSMD");
    put_string(plain_sample_tag, "GSMP");
    put_string(sample_tag_a, "GSMP");
    put_string(sample_tag_b, "GSMD");
    put_string(gus_sample_tag_a, "GSMP");
    put_string(gus_sample_tag_b, "GSMD");
    put_string(speaker_chunk_tag, "SPKR");
    put_string(speaker_tag, "SPKR");
    put_string(sample_pool_label, "sample");
    put_string(unknown_chunk_format, "%.0s");  // the tag read, nothing printed
    static const u8 delta[16] = {0x20, 0x01, 0x03, 0x07, 0x0F, 0x1F, 0x3F, 0x7F,
                                 0x80, 0xC1, 0xE1, 0xF1, 0xF9, 0xFD, 0xFF, 0x10};
    for (u32 i = 0; i < 16; i++) wr8(delta_table + i, delta[i]);
    wr32(speaker_table_fresh, 1);
    const u32 offsets[14] = {0, 0x101, 0x100, 0x102, 0x103, 0x104, 0x105, 6, 0x107, 0, 8, 9, 0x0B, 0x107};
    for (u32 i = 0; i < 14; i++) wr32(GusPortTable + 4 * i, kCardBase + offsets[i]);
    wr32(gus_upload_block, kUploadBlock);
    wr32(gus_voices, 14);
    wr32(dram_size, kCardMemory);
    wr32(dram_next, 0);
    wr32(active_mask, (devices & 1 ? 1u : 0) | (devices & 2 ? 2u : 0) | (devices & 4 ? 4u : 0) | (devices & 8 ? 16u : 0));
    guest_fill(kPool - kGuard, kGuardByte, kGuard);
    guest_fill(kPool, 0, pool_size);
    guest_fill(kPool + pool_size, kGuardByte, kGuard);
    wr32(pool_base, kPool);
    wr32(pool_next, kPool);
    wr32(play::pool_size, pool_size);
}

bool in_pool(u32 a, u32 size, u32 pool_size) { return a >= kPool && a <= kPool + pool_size && size <= kPool + pool_size - a; }

// What the loaders may leave behind.
void check(u32 pool_size) {
    for (u32 i = 0; i < kGuard; i++)
        if (rd8(kPool - kGuard + i) != kGuardByte || rd8(kPool + pool_size + i) != kGuardByte)
            finding("a write left the pool", kPool, pool_size);
    for (u32 i = 0; i < 384; i++) {
        const u32 block = rd32(MixerSampleTable + 4 * i);
        if (block != 0) {
            const u32 end = rd32(block + MixerSampleRecord_end);
            const u32 loop_end = rd32(block + MixerSampleRecord_loop_end);
            if (!in_pool(block, MixerSampleRecord_size, pool_size) ||
                !in_pool(block + MixerSampleRecord_size, end - (block + MixerSampleRecord_size) + 1024, pool_size) ||
                loop_end < rd32(block + MixerSampleRecord_loop_start) || loop_end > end + 1)
                finding("mixer sample outside its block", block, end);
        }
        const u32 speaker = speaker_sample_table + SpeakerSampleEntry_size * i;
        const u32 data = rd32(speaker + SpeakerSampleEntry_data);
        if (data != 0) {
            const u32 end = rd32(speaker + SpeakerSampleEntry_end);
            const u32 loop = rd32(speaker + SpeakerSampleEntry_loop);
            if (end <= data || !in_pool(data, end - data, pool_size) || loop < data || loop >= end)
                finding("speaker sample outside the pool", data, end);
        }
        const u32 gus = GusSampleTable + GusSampleEntry_size * i;
        const i32 start = (i32)rd32(gus + GusSampleEntry_dram_start);
        if (rd32(gus_sample_upload) != 0 && start >= 0) {
            const u32 end = rd32(gus + GusSampleEntry_dram_end);
            const u32 loop = rd32(gus + GusSampleEntry_dram_loop);
            if (end < (u32)start || end + 32 > kCardMemory || loop < (u32)start || loop > end)
                finding("card sample outside the card memory", (u32)start, end);
        }
    }
    for (u32 i = 0; i < 48; i++) {
        const u32 module = rd32(ModuleTable + 4 * i);
        if (module != 0 && !in_pool(module, 0x454, pool_size)) finding("module outside the pool", module, 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    start();
    const u32 pool_size = 0x400u << (2 * ((data[0] >> 4) & 3));
    begin_run(data[0], pool_size);
    std::string path = g_user_dir + "/IN.SND";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size > 1) fwrite(data + 1, 1, size - 1, f);
    fclose(f);
    put_string(kPath, "C:\\IN.SND");
    try {
        R.EAX = kPath;
        call(0xBEEF00, play_40e820);
    } catch (const RtProcessExit&) {
        abort();  // nothing in the loaders ends the program on a bad file
    }
    const i32 result = (i32)R.EAX;
    if (result != 0 && result != -3 && result != -4 && result != -5 && result != -6 && result != -7)
        finding("result outside the loaders' codes", (u32)result, 0);
    if (R.ESP != kStackTop) finding("stack not balanced", R.ESP, kStackTop);
    check(pool_size);
    // The library's stream records freed within the input, so that no leak
    // scan of the 64 MB guest memory runs after every input.
    clib_close_process();
    dos_close_all();
    return 0;
}
