// Audio output over SDL2: the sample ring and the pull callback.
#include "host/audio_output.h"

#include <SDL.h>
#include <string.h>

#include <mutex>

#include "host/host.h"

// A frame is left then right, handled as one u32.
static uint32_t g_ring[AUDIO_RING_FRAMES];
static uint32_t g_ring_w, g_ring_r;  // free-running counters, wrap at 2^32
static uint8_t g_aud_primed;
static uint32_t g_aud_underruns;
static uint64_t g_aud_t0;
static uint32_t g_aq;  // the SDL audio device, 0 when there is no output

// Guards the ring, its two counters and the primed flag.  Held only for the
// copying and the counter updates, never while logging.
static std::mutex g_aud_lock;

int host_audio_rate() { return AUDIO_RATE; }

void host_audio_push(const int16_t* frames, int count) {
    if (count <= 0) return;
    std::lock_guard<std::mutex> guard(g_aud_lock);
    uint32_t n = (uint32_t)count;
    // Frames that would be dropped at once are not copied at all.
    if (n > AUDIO_RING_FRAMES) {
        frames += 2 * (size_t)(n - AUDIO_RING_FRAMES);
        g_ring_w += n - AUDIO_RING_FRAMES;
        n = AUDIO_RING_FRAMES;
    }
    uint32_t pos = g_ring_w % AUDIO_RING_FRAMES;
    uint32_t first = AUDIO_RING_FRAMES - pos < n ? AUDIO_RING_FRAMES - pos : n;
    memcpy(&g_ring[pos], frames, first * 4);
    memcpy(&g_ring[0], frames + 2 * first, (n - first) * 4);
    g_ring_w += n;
    if (g_ring_w - g_ring_r > AUDIO_RING_FRAMES) g_ring_r = g_ring_w - AUDIO_RING_FRAMES;
}

void audio_fill(uint32_t* out, int frames) {
    if (g_host_hooks.audio) g_host_hooks.audio(HOST_AUDIO_FILL);
    uint32_t want = frames > 0 ? (uint32_t)frames : 0;
    bool underrun = false;
    {
        std::lock_guard<std::mutex> guard(g_aud_lock);
        uint32_t a = g_ring_w - g_ring_r;
        if (!g_aud_primed && a >= AUDIO_PRIME_FRAMES) g_aud_primed = 1;
        if (a > AUDIO_SKIP_FRAMES) g_ring_r = g_ring_w - AUDIO_PRIME_FRAMES;
        uint32_t k = g_aud_primed ? (a < want ? a : want) : 0;
        uint32_t pos = g_ring_r % AUDIO_RING_FRAMES;
        uint32_t first = AUDIO_RING_FRAMES - pos < k ? AUDIO_RING_FRAMES - pos : k;
        memcpy(out, &g_ring[pos], first * 4);
        memcpy(out + first, &g_ring[0], (k - first) * 4);
        memset(out + k, 0, (want - k) * 4);
        g_ring_r += k;
        if (g_aud_primed && k < want) {
            g_aud_underruns++;
            g_aud_primed = 0;
            underrun = true;
        }
    }
    if (underrun && host_log_level >= 2)
        host_logf("sound: underrun %.3f s after the start", (double)(host_time_us() - g_aud_t0) / 1e6);
}

void aq_callback(void*, uint8_t* stream, int len) {
    int frames = len / 4;
    uint32_t* out = (uint32_t*)stream;
    while (frames > 0) {
        int n = frames < AUDIO_BUFFER_FRAMES ? frames : AUDIO_BUFFER_FRAMES;
        audio_fill(out, n);
        out += n;
        frames -= n;
    }
    if (len % 4) memset(stream + (len & ~3), 0, (size_t)(len % 4));
}

void host_audio_start() {
    g_aud_t0 = host_time_us();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        host_logf("sound: no output device");
        host_logf("sound: %s", SDL_GetError());
        g_aq = 0;
        return;
    }
    SDL_AudioSpec want;
    SDL_zero(want);
    want.freq = AUDIO_RATE;
    want.format = AUDIO_S16LSB;
    want.channels = 2;
    want.samples = AUDIO_BUFFER_FRAMES;
    want.callback = aq_callback;
    want.userdata = nullptr;
    // No changes allowed: SDL converts to whatever the device plays, so the
    // callback always sees 44,100 Hz signed 16-bit stereo.
    g_aq = SDL_OpenAudioDevice(nullptr, 0, &want, nullptr, 0);
    if (g_aq == 0) {
        host_logf("sound: no output device");
        host_logf("sound: %s", SDL_GetError());
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    SDL_PauseAudioDevice(g_aq, 0);
    if (SDL_GetAudioDeviceStatus(g_aq) != SDL_AUDIO_PLAYING) host_logf("sound: the output did not start");
    if (g_host_hooks.audio) g_host_hooks.audio(HOST_AUDIO_STARTED);
}

void host_audio_stop() {
    if (g_host_hooks.audio) g_host_hooks.audio(HOST_AUDIO_STOPPING);
    if (g_aq) {
        SDL_CloseAudioDevice(g_aq);
        g_aq = 0;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    uint32_t underruns;
    {
        // Under the ring's lock, as every other access to the count.
        std::lock_guard<std::mutex> guard(g_aud_lock);
        underruns = g_aud_underruns;
    }
    if (host_log_level != 0) host_logf("sound: %u underruns", underruns);
}

int host_audio_device_open() { return g_aq != 0; }

AudioRingState host_audio_ring_state() {
    std::lock_guard<std::mutex> guard(g_aud_lock);
    return {g_ring_w, g_ring_r, g_aud_primed, g_aud_underruns};
}

uint32_t host_audio_ring_frame(uint32_t counter) {
    std::lock_guard<std::mutex> guard(g_aud_lock);
    return g_ring[counter % AUDIO_RING_FRAMES];
}

void host_audio_ring_reset(uint32_t counter) {
    std::lock_guard<std::mutex> guard(g_aud_lock);
    g_ring_w = g_ring_r = counter;
    g_aud_primed = 0;
    g_aud_underruns = 0;
}

void host_audio_ring_drop() {
    std::lock_guard<std::mutex> guard(g_aud_lock);
    g_ring_r = g_ring_w;
}
