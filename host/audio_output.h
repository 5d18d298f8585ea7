// Audio output: the sample ring between the game thread's mixer and the
// output device's pull callback, and the SDL2 output device itself.
//
// The mixer pushes 44,100 Hz signed 16-bit stereo frames into a ring of
// 32,768 frames; the device's callback takes 1,024 frames at a time.  The
// callback starts playing only once 2,048 frames wait, skips ahead to the
// newest 2,048 when more than 6,144 wait, and plays silence (an underrun)
// when the game falls behind.  The ring has a lock of its own; the device's
// lock is never used for it.
#pragma once

#include <cstdint>

constexpr int AUDIO_RATE = 44100;
constexpr int AUDIO_BUFFER_FRAMES = 1024;
constexpr uint32_t AUDIO_RING_FRAMES = 32768;
constexpr uint32_t AUDIO_PRIME_FRAMES = 2048;
constexpr uint32_t AUDIO_SKIP_FRAMES = 6144;

int host_audio_rate();
// Appends count interleaved stereo frames (left, right) to the ring; the
// oldest unread frames beyond 32,768 are dropped.  Game thread.
void host_audio_push(const int16_t* frames, int count);
// The device's pull callback: fills len bytes of stereo frames from the
// ring, 1,024 frames at a time.  Runs on the device's own thread.
void aq_callback(void* userdata, uint8_t* stream, int len);
// Takes one buffer of `frames` frames from the ring with the prime, skip and
// underrun rules (the body of the callback).
void audio_fill(uint32_t* out, int frames);

// Opens and starts the output device (main thread, at start-up).  Without a
// device the failure is logged and the program runs silently.
void host_audio_start();
// Stops and closes the device (main thread, at termination).
void host_audio_stop();
int host_audio_device_open();  // 1 while the output device is open

// The ring as tests and statistics see it.  A frame is left then right,
// handled as one u32 (left in the low half).
struct AudioRingState {
    uint32_t written, read;  // free-running counters, wrap at 2^32
    uint8_t primed;          // the callback plays (enough frames waited)
    uint32_t underruns;
};
AudioRingState host_audio_ring_state();
uint32_t host_audio_ring_frame(uint32_t counter);  // the frame stored for a counter
// Empties the ring with both counters at `counter`, not primed, no underruns.
void host_audio_ring_reset(uint32_t counter);
void host_audio_ring_drop();  // forgets every unread frame
