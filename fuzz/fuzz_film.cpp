// Fuzz target: the film player's engine on any file.  The input is the film
// C:\FILM.AVI; the player opens it, reads it ahead and plays it timed on a
// virtual clock with the emulated timer interrupt, its sound taken by a
// refill every third of a second, until the film ends or a pass limit (the
// abort check) stops it.  Then the film is closed.  The frames and palettes
// go through the main routine's own callbacks onto the emulated adapter in
// mode 13h, the picture placed as the main routine places it (centred by
// the film's size); its sound callbacks and abort check are stand-ins.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz/fuzz_fatal.h"
#include "fuzz/player_fuzz.h"
#include "host/host.h"
#include "pc/dos/dos.h"
#include "pc/dpmi/dpmi.h"
#include "pc/pit/pit.h"
#include "pc/vfs/vfs.h"
#include "pc/vga/vga.h"
#include "player/play.h"
#include "runtime/clib/clib.h"
#include "runtime/loader.h"
#include "runtime/rt.h"

extern const FuncEntry play_funcs[];
extern const uint32_t play_funcs_count;

namespace {

using playfuzz::kHeap;
using playfuzz::kStackTop;
using playfuzz::put_string;
constexpr u32 kPictureA = 0x500000, kPictureB = 0x510000, kHalf = 0x520000, kPath = 0x530000;
constexpr u32 kHalfBytes = 3675;
constexpr u32 kMaxPasses = 400;  // playback loop passes, a millisecond each

u64 g_now = 1000000;
u64 g_next_refill = 0;
u32 g_passes = 0;
std::string g_user_dir;

u64 now() { return g_now; }
void sleep_us(u32 us) { g_now += us; }

// The main routine's callbacks as stand-ins.
void audio_start() {
    R.EAX = R.EAX != 0 ? 1 : 0;
    RET();
}
void audio_stop() { RET(); }
// A millisecond passes per pass; the sound asks for a half on time.
void abort_check() {
    g_now += 1000;
    if (g_now >= g_next_refill) {
        g_next_refill = g_now + 333333;
        const u32 eax = R.EAX, edx = R.EDX;
        R.EAX = kHalf;
        R.EDX = kHalfBytes;
        call(0x400260, play_407850);
        R.EAX = eax;
        R.EDX = edx;
    }
    rt_poll();
    R.EAX = ++g_passes >= kMaxPasses ? 1 : 0;
    RET();
}

std::vector<FuncEntry> g_table;
ModuleDescriptor g_module{"PLAY.EXE", "", 0, kStackTop, nullptr, 0};
ProcessRecord g_process{};

void start() {
    static bool started = false;
    if (started) return;
    started = true;
    M = (u8*)calloc(1, GUEST_MEM_ALLOC);
    g_table.assign(play_funcs, play_funcs + play_funcs_count);
    const FuncEntry standins[] = {{0x4000B0, audio_stop},
                                  {0x4000C0, audio_start},
                                  {0x400260, abort_check}};
    for (const FuncEntry& s : standins)
        for (FuncEntry& e : g_table)
            if (e.address == s.address) e.function = s.function;
    std::sort(g_table.begin(), g_table.end(), [](const FuncEntry& a, const FuncEntry& b) { return a.address < b.address; });
    g_module.table = g_table.data();
    g_module.count = (u32)g_table.size();
    g_process.module = &g_module;
    g_process.memory = M;
    g_proc = &g_process;
    g_host_hooks.time = now;
    g_host_hooks.sleep = sleep_us;
    g_user_dir = playfuzz::open_folders("film");
    vga_init();
    vga_set_mode(0x13);
}

// The film's video parameters and its place on the screen, as the main
// routine sets them before it plays: centred when it fits, else from the
// top left corner off the screen.
void place_picture() {
    using namespace play;
    R.EAX = VideoInfo;
    call(0xBEEF00, play_407a80);
    const i32 x = wrap_sub(320, (i32)rd32(VideoInfo + VideoInfo_width)) / 2;
    const i32 y = wrap_sub(200, (i32)rd32(VideoInfo + VideoInfo_height)) / 2;
    const u32 address = 0xA0000u + (u32)y * 320 + (u32)x;
    wr32(modex_flag, 0);
    wr32(main_pitch, 320);
    wr32(VideoInfo + VideoInfo_draw_start, 0);
    wr32(VideoInfo + VideoInfo_shown_start, 0);
    wr32(VideoInfo + VideoInfo_draw_address, address);
    wr32(VideoInfo + VideoInfo_spare_address, address);
}

// What PLAY.EXE holds and a fresh machine for one input.
void begin_run() {
    playfuzz::reset_machine();
    guest_fill(play::bss_start, 0, play::bss_size);
    const char* tags[16] = {"RIFF", "AVI ", "LIST", "hdrl", "avih", "LIST", "strl", "strh",
                            "vids", "strf", "MXVC", "MXVC", "auds", "strf", "LIST", "movi"};
    for (u32 k = 0; k < 16; k++) put_string(play::avi_tag_literals + 5 * k, tags[k]);
    put_string(play::record_list_tag, "LIST");
    put_string(play::record_list_type, "rec ");
    wrf64(play::frame_time_constant, 100.0);
    wr32(play::read_budget, 0x10000);
    wr32(play::skip_enabled, 1);
    const u32 fast[4] = {0x403AF2, 0x403B1A, 0x403B42, 0x403B6A};
    const u32 generic[4] = {0x403BB2, 0x403BD7, 0x403BFC, 0x403C54};
    for (u32 i = 0; i < 4; i++) {
        wr32(play::fast_type_table + 4 * i, fast[i]);
        wr32(play::generic_type_table + 4 * i, generic[i]);
    }
    for (u32 b = 0; b < 256; b++) {
        const u32 copy = (u32)(-(i32)(b & 15) - 320 * (i32)(b >> 4));
        const u32 motion = (u32)(((i32)(b >> 4) - 8) * 320 + ((i32)(b & 15) - 8));
        wr32(play::CopyOffsetTable + 4 * b, copy);
        wr32(play::copy_offset_table + 4 * b, copy);
        wr32(play::MotionOffsetTable + 4 * b, motion);
        wr32(play::motion_offset_table + 4 * b, motion);
    }
    pit_init();
    g_now += 1000000;
    rt_irq_init();
    g_next_refill = 0;
    g_passes = 0;
}

void run(u32 eax, GuestFn fn) {
    R.EAX = eax;
    call(0xBEEF00, fn);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start();
    begin_run();
    std::string path = g_user_dir + "/FILM.AVI";
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size) fwrite(data, 1, size, f);
    fclose(f);
    put_string(kPath, "C:\\FILM.AVI");
    try {
        run(0, play_407ac0);
        R.EDX = 0x4000B0;
        run(0x4000C0, play_406cf0);
        run(kPath, play_406d80);
        if (R.EAX != 0) {
            place_picture();
            R.EDX = kPictureB;
            R.EBX = play::main_pitch;
            run(kPictureA, play_407a20);
            R.EDX = 0x4002C0;
            run(0x400320, play_407a30);
            run(256, play_407be0);
            run(0x400260, play_407c00);
            if (rd32(play::timer_start_count) != 0 || rt_pm_vector(8) != 0) abort();
            run(0, play_407270);
        }
    } catch (const RtProcessExit&) {
        abort();  // nothing in the engine ends the program on a bad film
    }
    return 0;
}
