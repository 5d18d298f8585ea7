// The audio mixer: turns the emulated sound hardware into host audio at the
// host's output rate, driven by the host clock.
#pragma once

#include "runtime/guest.h"

constexpr int MIX_CHUNK = 2048;

extern u64 g_mix_start;  // host time (us) when mixing (re)started
extern u64 g_mix_done;   // frames produced or skipped since then
extern i16 g_mix[MIX_CHUNK][2];

// Runs at the end of every poll of the scheduler: mixes up to the host clock.
void audio_poll();

// Mixing starts again from now with nothing produced (part of sb_init).
void mixer_restart();
