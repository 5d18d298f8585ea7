// The audio mixer: OPL2 and DSP into mono, CD audio on top, into the ring.
#include "pc/audio/mixer.h"

#include <cmath>

#include "host/audio_output.h"
#include "host/host.h"
#include "pc/cd/cd.h"
#include "pc/opl/opl.h"
#include "pc/sb/sb.h"
#include "runtime/rt.h"

u64 g_mix_start;
u64 g_mix_done;
i16 g_mix[MIX_CHUNK][2];

void mixer_restart() {
    g_mix_start = host_time_us();
    g_mix_done = 0;
}

// n frames of OPL2 and DSP into g_mix.
static void mix_chunk(int n, double opl_step, double dsp_step) {
    OplState& o = g_opl;
    for (int i = 0; i < n; i++) {
        o.step_phase += opl_step;
        while (o.step_phase >= 1) {
            opl_sample();
            o.step_phase -= 1;
        }
        int opl = (int)(o.prev_sample + (o.cur_sample - o.prev_sample) * o.step_phase);
        int dsp = sb_play_step(dsp_step);
        int mix = (opl + (g_sb.speaker_on ? dsp : 0)) * 3 / 4;
        if (mix > 32767) mix = 32767;
        if (mix < -32768) mix = -32768;
        g_mix[i][0] = g_mix[i][1] = (i16)mix;
    }
}

void audio_poll() {
    int rate = host_audio_rate();
    if (!g_opl_tables_built) sb_init();
    if (rate <= 0) return;
    u64 now = host_time_us();
    if (now <= g_mix_start) return;
    u64 owed = (now - g_mix_start) * (u64)rate / 1000000u;
    if (owed <= g_mix_done) return;
    u64 most = (u64)rate / 5;
    // After a stall the sound resumes at the present instead of replaying
    // the gap: only the last 0.2 s are produced.
    if (owed - g_mix_done > most) g_mix_done = owed - most;
    double opl_step = (double)OPL_RATE / rate;
    double dsp_step = g_sb.rate > 0 ? g_sb.rate / rate : 0;
    while (g_mix_done < owed) {
        u64 left = owed - g_mix_done;
        int n = left < (u64)MIX_CHUNK ? (int)left : MIX_CHUNK;
        mix_chunk(n, opl_step, dsp_step);
        cd_mix(g_mix, n, (u32)rate);
        host_audio_push(&g_mix[0][0], n);
        g_mix_done += (u64)n;
        if (dsp_step == 0 && g_sb.rate > 0) dsp_step = g_sb.rate / rate;
    }
}

u64 mixer_next_need(u64 now) {
    if (g_sb.irq_pending) return now;
    int rate = host_audio_rate();
    if (rate <= 0) return UINT64_MAX;
    // The host time at which the mixer owes `frames` frames.
    auto owed_at = [rate](u64 frames) { return g_mix_start + (frames * 1000000u + (u64)rate - 1) / (u64)rate; };
    u64 need = UINT64_MAX;
    const SbState& s = g_sb;
    if (s.running && !s.paused && s.rate > 0 && !g_dma[SB_DMA].masked) {
        // The block's last byte is fetched with the k-th output frame from
        // here.  Should the mixer's sum of steps round the other way, the
        // interrupt is one frame early (and found pending then) or one frame
        // late (and the next need is that frame).
        double k = std::ceil((s.bytes_left - s.step_phase) / (s.rate / rate));
        need = owed_at(g_mix_done + (k > 1 ? (u64)k : 1));
    }
    AudioRingState ring = host_audio_ring_state();
    u32 unread = ring.written - ring.read;
    if (ring.primed && unread < MIX_RING_LOW) {
        u64 refill = owed_at(g_mix_done + (MIX_RING_LOW - unread));
        if (refill < need) need = refill;
    }
    return need;
}

// The mixer runs on every poll.
[[maybe_unused]] static const bool poll_registered = rt_poll_register(POLL_DEVICE, 10, [] {
    audio_poll();
    return false;
});
[[maybe_unused]] static const bool wake_registered = rt_wake_register(mixer_next_need);
