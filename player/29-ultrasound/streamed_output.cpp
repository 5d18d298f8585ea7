// UltraSound streamed output: an endless stream of 8-bit unsigned samples
// played by one voice from a double buffer in card memory (32-byte lead-in,
// two blocks), refilled block by block from the voice's wave interrupt: the
// fill routine writes the upload buffer and DMA carries it into the block
// just played, the top bit inverted so the card gets signed samples.
#include "player/play.h"

namespace {

using namespace play;

constexpr u32 CALLBACK = 0x40D620;
constexpr u32 LEAD_IN = 32;
constexpr u32 NO_BUFFER = (u32)-4;
constexpr u32 NO_CARD_MEMORY = (u32)-5;
constexpr u8 INVERT_TOP_BIT = 0x80;

u16 port_of(u32 field) { return (u16)rd32(GusPortTable + field); }
void write8(u8 reg, u8 v) {
    rt_out8(port_of(GusPort_register_select), reg);
    rt_out8(port_of(GusPort_data8), v);
}
void write16(u8 reg, u16 v) {
    rt_out8(port_of(GusPort_register_select), reg);
    rt_out16(port_of(GusPort_data16), v);
}

// Arms the voice to run from the loop byte to end: the rollover bit of the
// ramp control set or cleared, start and end addresses, the voice control.
void arm(u32 voice, u32 loop, u32 end, bool rollover, u8 control) {
    const u32 flags = rt_get_eflags();
    rt_cli();
    rt_out8(port_of(GusPort_voice_select), (u8)voice);
    rt_out8(port_of(GusPort_register_select), 0x8D);
    u8 rc = rt_in8(port_of(GusPort_data8));
    rc = rollover ? (u8)(rc | 0x04) : (u8)(rc & 0xFB);
    rt_out8(port_of(GusPort_register_select), 0x0D);
    rt_out8(port_of(GusPort_data8), rc);
    call(CALLBACK, play_40b3b0);
    rt_out8(port_of(GusPort_data8), rc);
    write16(0x02, (u16)((loop >> 7) & 0x1FFF));
    write16(0x03, (u16)(loop << 9));
    write16(0x04, (u16)((end >> 7) & 0x1FFF));
    write16(0x05, (u16)(end << 9));
    rt_out8(port_of(GusPort_voice_select), (u8)voice);
    write8(0x00, control);
    rt_set_eflags(flags);
}

// The fill routine into the upload buffer, or silence without one.
void fill(u32 buffer, u32 block) {
    const u32 routine = rd32(stream_fill);
    R.EAX = buffer;
    R.EDX = block;
    if (routine != 0) {
        call_ind(CALLBACK, routine);
    } else {
        R.EDX = 0x80;
        R.EBX = block;
        call(CALLBACK, play_412e10);  // memset
    }
}

// DMA of the upload buffer into the block at card address to, not waited for.
void upload(u32 buffer, u32 to, u32 block) {
    push32(0);
    R.EAX = buffer;
    R.EDX = INVERT_TOP_BIT;
    R.EBX = to;
    R.ECX = block;
    call(CALLBACK, play_40d110);
}

}  // namespace

// EAX = the card byte address voice EAX plays at (16-bit voices converted
// back from the word form).  Keeps every other register.
void play_40d580() {
    const u32 flags = rt_get_eflags();
    rt_cli();
    rt_out8(port_of(GusPort_voice_select), (u8)R.EAX);
    rt_out8(port_of(GusPort_register_select), 0x8A);
    const u16 h = rt_in16(port_of(GusPort_data16));
    rt_out8(port_of(GusPort_register_select), 0x8B);
    const u16 l = rt_in16(port_of(GusPort_data16));
    rt_out8(port_of(GusPort_register_select), 0x80);
    const u8 c = rt_in8(port_of(GusPort_data8));
    rt_set_eflags(flags);
    u32 a = ((u32)h << 7) | ((u32)(l >> 9) & 0x7F);
    if (c & 0x04) a = (a & 0xC0000) | ((a & 0x1FFFF) << 1);
    R.EAX = a & 0xFFFFF;
    RET();
}

// The wave interrupt of the streamed voice: the block the voice has left
// is armed anew, refilled and uploaded.  Other voices are ignored.  Only EAX
// changes.
void play_40d620() {
    if (R.EAX != rd32(gus_stream_voice)) RET();
    pushad();
    const u32 voice = R.EAX;
    wr32(gus_wave_slot, 0);
    u32 p;
    for (;;) {
        R.EAX = voice;
        call(CALLBACK, play_40d580);
        p = R.EAX;
        R.EAX = voice;
        call(CALLBACK, play_40d580);
        if (R.EAX == p) break;
        poll_tick();
    }
    const u32 o = rd32(stream_dram);
    const u32 t = rd32(stream_block);
    const u32 buffer = rd32(stream_upload);
    wr32(stream_half, (i32)p >= (i32)(o + t) ? 1 : 0);
    if ((i32)p < (i32)(o + t)) {
        arm(voice, o + 31, o + t + 31, true, 0x20);
        fill(buffer, t);
        R.EAX = o + 31;
        R.EDX = (u8)(rd8(buffer + t - 1) + 0x80);
        call(CALLBACK, play_40b3d0);
        upload(buffer, o + t + LEAD_IN, t);
    } else {
        arm(voice, o + 31, o + 2 * t + 31, false, 0x28);
        fill(buffer, t);
        upload(buffer, o + LEAD_IN, t);
    }
    wr8(stream_half, rd8(stream_half) ^ 1);
    wr32(gus_wave_slot, CALLBACK);
    popad();
    RET();
}

// The stream's fill routine: stream_fill = EAX.
void play_40d920() {
    wr32(stream_fill, R.EAX);
    RET();
}

// Starts the stream on voice EAX at EDX Hz with EBX blocks per second:
// block = rate / blocks rounded up to 32 bytes (at most the upload buffer),
// card memory for the lead-in and two blocks, all silent, the voice running
// with its wave interrupt on the callback.  EAX = the rate; -4 when the
// upload buffer cannot be had, -5 when the card memory cannot hold the
// stream (which would otherwise play and upload at a negative address).
void play_40d930() {
    push32(R.ECX);
    push32(R.ESI);
    push32(R.EDI);
    const u32 voice = R.EAX;
    const u32 rate = R.EDX;
    const u32 blocks = R.EBX;
    u32 o, t;
    if (rd32(stream_upload) == 0) {
        R.EAX = rd32(gus_stream_limit);
        R.EDX = 0x100;
        call(0x40D930, play_410c30);
        wr32(stream_upload, R.EAX);
        if (R.EAX == 0) {
            R.EAX = NO_BUFFER;
            goto out;
        }
    }
    R.EAX = rate;
    R.EDX = (i32)rate < 0 ? 0xFFFFFFFF : 0;
    idiv32(blocks);
    t = (R.EAX + 31) & 0xFFFFFFE0;
    if ((i32)t > (i32)rd32(gus_stream_limit)) t = rd32(gus_stream_limit);
    R.EAX = voice;
    call(0x40D930, play_40c010);
    R.EAX = 2 * t + LEAD_IN;
    call(0x40D930, play_40c5c0);
    if ((i32)R.EAX < 0) {
        R.EAX = NO_CARD_MEMORY;
        goto out;
    }
    o = R.EAX;
    wr32(stream_dram, o);
    wr32(stream_block, t);
    wr32(stream_half, 1);
    wr32(stream_fill, 0);
    wr32(gus_stream_voice, voice);
    for (u32 a = o; a < o + 2 * t + LEAD_IN; a++) {
        poll_tick();
        R.EAX = a;
        R.EDX = 0;
        call(0x40D930, play_40b3d0);
    }
    R.EAX = voice;
    R.EDX = rate;
    call(0x40D930, play_40bb90);
    wr32(gus_wave_slot, CALLBACK);
    R.EAX = 0;
    call(0x40D930, play_40c520);
    push32(0x21);
    R.EAX = voice;
    R.EDX = o;
    R.EBX = o + 31;
    R.ECX = o + t + 31;
    call(0x40D930, play_40c0d0);
    R.EAX = rate;
out:
    R.EDI = pop32();
    R.ESI = pop32();
    R.ECX = pop32();
    RET();
}
