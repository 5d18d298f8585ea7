// The audio mixer: turns the emulated sound hardware into host audio at the
// host's output rate, driven by the host clock.
#pragma once

#include "host/audio_output.h"
#include "runtime/guest.h"

constexpr int MIX_CHUNK = 2048;

extern u64 g_mix_start;  // host time (us) when mixing (re)started
extern u64 g_mix_done;   // frames produced or skipped since then
extern i16 g_mix[MIX_CHUNK][2];

// Runs at the end of every poll of the scheduler: mixes up to the host clock.
void audio_poll();

// Mixing starts again from now with nothing produced (part of sb_init).
void mixer_restart();

// The host's ring runs low below this many unread frames: the two buffers
// the output may take next, as many as it waits for before it plays.
constexpr u32 MIX_RING_LOW = AUDIO_PRIME_FRAMES;

// The host time by which the mixer needs a poll while the guest only waits
// (UINT64_MAX for none): at once while the card's interrupt waits to be
// delivered; when the output frame that fetches the last byte of the card's
// block is owed, so that its interrupt falls due when it would with the
// guest polling; and, while the output plays, when enough frames are owed to
// bring a ring that runs low back to MIX_RING_LOW (the output is primed only
// while it plays).
u64 mixer_next_need(u64 now);
