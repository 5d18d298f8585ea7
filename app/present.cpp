// Frame presentation: the game thread converts each rendered 8-bit picture
// that differs from the last one it handed over into the shared 32-bit frame
// and asks the main thread, at most once per pending picture, to show the
// newest frame in the window: fitted with 4:3 correction or square pixels,
// centred on black, magnified by nearest neighbour or rendered through the
// CRT filter at the window's pixel size.  The window is drawn again, without
// a new picture, when it asks for it (exposed, as when a panel over it goes
// away, resized, a display toggle, the mouse captured or released), also
// while a panel is open.  Also the hand-off of work
// from other threads to the main thread.
#include <SDL.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <deque>
#include <math.h>
#include <mutex>
#include <semaphore>

#include "app/crt.h"
#include "host/host.h"
#include "app/shell.h"

SDL_Window* g_window = nullptr;
SDL_Renderer* g_renderer = nullptr;
int g_have_window = 0;
int g_headless = 0;
double g_view_w = 0, g_view_h = 0;
double g_backing_scale = 1.0;
int g_crt_on = 0, g_aspect43 = 1;
int g_full = 0, g_fs_transition = 0, g_minimized = 0, g_modal = 0, g_in_menu = 0;
int g_focus = 0;
char g_title[128] = "";
int g_show_frame_count = 0;

// The shared frame: 640 x 480 pixels 0x00RRGGBB, g_fw pixels to a row.
static uint32_t g_frame[640 * 480];
static int g_fw = 0, g_fh = 0;
static std::mutex g_frame_lock;
static std::atomic<int> g_present_pending{0};
static std::atomic<int> g_picture_new{0};  // the frame changed since the main thread last took it

// What the game thread last handed over (game thread only): the 8-bit
// picture with its size and palette, and the mouse driver's two states the
// capture follows (-1 before the first hand-off).
static uint8_t g_sent[640 * 480];
static uint32_t g_sent_pal[256];
static int g_sent_w = 0, g_sent_h = 0;
static int g_sent_used = -1, g_sent_rel = -1;

static int g_redraw = 0;  // the window asked to be drawn again (main thread)

static SDL_Texture* g_texture = nullptr;
static int g_tex_w = 0, g_tex_h = 0;
static CrtFilter* g_crt = nullptr;
static uint64_t g_show_us = 0, g_show_max = 0, g_show_from = 0;
static int g_show_n = 0, g_show_ow = 0, g_show_oh = 0;

// ---------------------------------------------------------------------------
// The main-thread hand-off

namespace {
struct MainTask {
    void (*fn)(void*);
    void* arg;
    std::binary_semaphore* done;
};
std::mutex g_task_lock;
std::deque<MainTask> g_tasks;
pthread_t g_main_thread;
std::atomic<bool> g_main_known{false};
}  // namespace

Uint32 g_wake_event = 0;  // SDL user event that wakes the main loop; 0 before the loop exists

void shell_mark_main_thread() {
    g_main_thread = pthread_self();
    g_main_known.store(true);
}

int shell_is_main_thread() { return g_main_known.load() && pthread_equal(pthread_self(), g_main_thread) ? 1 : 0; }

void shell_on_main(void (*fn)(void*), void* arg, int wait) {
    if (shell_is_main_thread()) {
        fn(arg);
        return;
    }
    std::binary_semaphore done(0);
    {
        std::lock_guard<std::mutex> l(g_task_lock);
        g_tasks.push_back({fn, arg, wait ? &done : nullptr});
    }
    if (g_wake_event) {
        SDL_Event e;
        memset(&e, 0, sizeof e);
        e.type = g_wake_event;
        SDL_PushEvent(&e);
    }
    if (wait) done.acquire();
}

int shell_run_main_tasks() {
    int n = 0;
    for (;;) {
        MainTask t;
        {
            std::lock_guard<std::mutex> l(g_task_lock);
            if (g_tasks.empty()) return n;
            t = g_tasks.front();
            g_tasks.pop_front();
        }
        t.fn(t.arg);
        if (t.done) t.done->release();
        n++;
    }
}

// ---------------------------------------------------------------------------
// Frames from the game thread

// A hand-off for a new picture shows it; one for a change of the mouse
// driver's state alone only runs the capture check (which asks for a redraw
// itself when the capture begins or ends).
static void present_task(void*) {
    g_present_pending.exchange(0);
    if (g_picture_new.exchange(0)) shell_show_frame();
    else check_game_mouse();
}

// Palette conversion of n pixels.  Processors with AVX-512 VBMI look up 64
// pixels at a time in byte planes of the palette held in registers; other
// processors one at a time (eight table loads in registers gathered with
// AVX2 were no faster than this).
static void convert_scalar(const uint8_t* in, uint32_t* out, size_t n, const uint32_t* pal) {
    // The top byte of a palette entry is not part of the colour.
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        out[i] = pal[in[i]] & 0xFFFFFF;
        out[i + 1] = pal[in[i + 1]] & 0xFFFFFF;
        out[i + 2] = pal[in[i + 2]] & 0xFFFFFF;
        out[i + 3] = pal[in[i + 3]] & 0xFFFFFF;
        out[i + 4] = pal[in[i + 4]] & 0xFFFFFF;
        out[i + 5] = pal[in[i + 5]] & 0xFFFFFF;
        out[i + 6] = pal[in[i + 6]] & 0xFFFFFF;
        out[i + 7] = pal[in[i + 7]] & 0xFFFFFF;
    }
    for (; i < n; i++) out[i] = pal[in[i]] & 0xFFFFFF;
}

#if defined(__x86_64__)
__attribute__((target("avx512f,avx512bw,avx512vbmi"))) static void convert_vbmi(const uint8_t* in, uint32_t* out,
                                                                                size_t n, const uint32_t* pal) {
    // Blue, green and red byte planes of the palette, kept while it stays the same.
    alignas(64) static uint8_t planes[3][256];
    static uint32_t planes_of[256];
    static bool planes_valid = false;
    if (!planes_valid || memcmp(planes_of, pal, sizeof planes_of) != 0) {
        for (int k = 0; k < 256; k++) {
            planes[0][k] = (uint8_t)pal[k];
            planes[1][k] = (uint8_t)(pal[k] >> 8);
            planes[2][k] = (uint8_t)(pal[k] >> 16);
        }
        memcpy(planes_of, pal, sizeof planes_of);
        planes_valid = true;
    }
    __m512i t[3][4];
    for (int c = 0; c < 3; c++)
        for (int q = 0; q < 4; q++) t[c][q] = _mm512_load_si512(planes[c] + 64 * q);
    // The byte unpacks below work inside 128-bit lanes: this order of the 64
    // indices makes their four results the pixels in memory order.
    alignas(64) static const uint8_t order[64] = {
        0,  1,  2,  3,  16, 17, 18, 19, 32, 33, 34, 35, 48, 49, 50, 51, 4,  5,  6,  7,  20, 21,
        22, 23, 36, 37, 38, 39, 52, 53, 54, 55, 8,  9,  10, 11, 24, 25, 26, 27, 40, 41, 42, 43,
        56, 57, 58, 59, 12, 13, 14, 15, 28, 29, 30, 31, 44, 45, 46, 47, 60, 61, 62, 63};
    const __m512i perm = _mm512_load_si512(order);
    const __m512i zero = _mm512_setzero_si512();
    size_t i = 0;
    for (; i + 64 <= n; i += 64) {
        // Every lane is selected; the zero-masking form has no undefined source.
        __m512i idx = _mm512_maskz_permutexvar_epi8(~(__mmask64)0, perm, _mm512_loadu_si512(in + i));
        __mmask64 upper = _mm512_movepi8_mask(idx);
        __m512i ch[3];
        for (int c = 0; c < 3; c++) {
            __m512i lo = _mm512_permutex2var_epi8(t[c][0], idx, t[c][1]);
            __m512i hi = _mm512_permutex2var_epi8(t[c][2], idx, t[c][3]);
            ch[c] = _mm512_mask_blend_epi8(upper, lo, hi);
        }
        __m512i bg_lo = _mm512_unpacklo_epi8(ch[0], ch[1]);
        __m512i bg_hi = _mm512_unpackhi_epi8(ch[0], ch[1]);
        __m512i r_lo = _mm512_unpacklo_epi8(ch[2], zero);
        __m512i r_hi = _mm512_unpackhi_epi8(ch[2], zero);
        _mm512_storeu_si512(out + i, _mm512_unpacklo_epi16(bg_lo, r_lo));
        _mm512_storeu_si512(out + i + 16, _mm512_unpackhi_epi16(bg_lo, r_lo));
        _mm512_storeu_si512(out + i + 32, _mm512_unpacklo_epi16(bg_hi, r_hi));
        _mm512_storeu_si512(out + i + 48, _mm512_unpackhi_epi16(bg_hi, r_hi));
    }
    convert_scalar(in + i, out + i, n - i, pal);
}
#endif

using ConvertFn = void (*)(const uint8_t*, uint32_t*, size_t, const uint32_t*);

static ConvertFn convert_path(int path) {
    switch (path) {
    case CONVERT_PLAIN:
        return convert_scalar;
#if defined(__x86_64__)
    case CONVERT_VBMI:
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                       __builtin_cpu_supports("avx512vbmi")
                   ? convert_vbmi
                   : nullptr;
#endif
    default:
        return nullptr;
    }
}

static ConvertFn pick_convert() {
    if (ConvertFn fn = convert_path(CONVERT_VBMI)) return fn;
    return convert_scalar;
}

void shell_convert_frame(const uint8_t* in, uint32_t* out, size_t n, const uint32_t* pal) {
    static const ConvertFn fn = pick_convert();
    fn(in, out, n, pal);
}

bool shell_convert_frame_on(int path, const uint8_t* in, uint32_t* out, size_t n, const uint32_t* pal) {
    ConvertFn fn = convert_path(path);
    if (!fn) return false;
    fn(in, out, n, pal);
    return true;
}

void shell_present(const uint8_t* frame, int width, int height, const uint32_t* pal) {
    if (width < 1 || width > 640 || height < 1 || height > 480) return;
    const size_t n = (size_t)width * (size_t)height;
    // A picture equal to the last one handed over is in the shared frame
    // already: it is on screen, or the pending request shows it.  Most frame
    // times of a menu or a film bring no change.
    const bool same = width == g_sent_w && height == g_sent_h && memcmp(frame, g_sent, n) == 0 &&
                      memcmp(pal, g_sent_pal, sizeof g_sent_pal) == 0;
    // The capture follows the mouse driver's state, which the main thread
    // reads when it runs a hand-off: a change of it is handed over at the
    // frame time it is seen, with a still picture too.
    const int used = g_sink.mouse_used() ? 1 : 0, rel = g_sink.mouse_relative() ? 1 : 0;
    if (same && used == g_sent_used && rel == g_sent_rel) return;
    g_sent_used = used;
    g_sent_rel = rel;
    if (!same) {
        memcpy(g_sent, frame, n);
        memcpy(g_sent_pal, pal, sizeof g_sent_pal);
        g_sent_w = width;
        g_sent_h = height;
        {
            std::lock_guard<std::mutex> l(g_frame_lock);
            shell_convert_frame(frame, g_frame, n, pal);
            g_fw = width;
            g_fh = height;
        }
        g_picture_new.store(1);
    }
    if (g_present_pending.exchange(1) == 0) shell_on_main(present_task, nullptr, 0);
}

int shell_frame_copy(uint32_t* out, int* w, int* h) {
    std::lock_guard<std::mutex> l(g_frame_lock);
    *w = g_fw;
    *h = g_fh;
    if (g_fw > 0) memcpy(out, g_frame, (size_t)g_fw * g_fh * 4);
    return g_fw > 0;
}

// ---------------------------------------------------------------------------
// Fitting

PictureRect picture_rect_for(double W, double H, int aspect43, int fw, int fh, double scale) {
    double a, b;
    if (aspect43) {
        a = 4;
        b = 3;
    } else {
        a = fw > 0 ? fw : 320;
        b = fh > 0 ? fh : 200;
    }
    double w, h;
    if (b * W < H * a) {
        w = W;
        h = b * W / a;
    } else {
        h = H;
        w = H * a / b;
    }
    double x = (W - w) / 2, y = (H - h) / 2;
    if (scale <= 0) scale = 1;
    // Every edge on its nearest device pixel.
    double x0 = round(x * scale) / scale, x1 = round((x + w) * scale) / scale;
    double y0 = round(y * scale) / scale, y1 = round((y + h) * scale) / scale;
    return {x0, y0, x1 - x0, y1 - y0};
}

PictureRect picture_rect() {
    int fw, fh;
    {
        // The game thread changes the frame size under the frame lock.
        std::lock_guard<std::mutex> l(g_frame_lock);
        fw = g_fw;
        fh = g_fh;
    }
    return picture_rect_for(g_view_w, g_view_h, g_aspect43, fw, fh, g_backing_scale);
}

void shell_log_renderer() {
    SDL_RendererInfo info;
    if (!g_opt.verbose || !g_renderer || SDL_GetRendererInfo(g_renderer, &info) != 0) return;
    // An OpenGL renderer's context is current on this thread: the GL
    // implementation names itself (Mesa's software renderer, a GPU's).
    const char* gl = nullptr;
    if (SDL_GL_GetCurrentContext()) {
        using GetString = const unsigned char* (*)(unsigned name);
        if (auto get = (GetString)SDL_GL_GetProcAddress("glGetString")) gl = (const char*)get(0x1F01 /* GL_RENDERER */);
    }
    host_logf("renderer: %s%s%s", info.name, gl ? ", OpenGL renderer " : "", gl ? gl : "");
}

void shell_set_title(const char* title) {
    snprintf(g_title, sizeof g_title, "%s", title);
    if (!g_window) return;
    SDL_SetWindowTitle(g_window, g_title);
    window_server_title(g_window, g_title);
}

// ---------------------------------------------------------------------------
// Showing the newest frame (main thread)

static void draw_image(const uint32_t* pixels, int w, int h, const PictureRect& r) {
    if (!g_renderer) return;
    if (!g_texture || g_tex_w != w || g_tex_h != h) {
        if (g_texture) SDL_DestroyTexture(g_texture);
        g_texture = SDL_CreateTexture(g_renderer, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, w, h);
        g_tex_w = g_texture ? w : 0;
        g_tex_h = g_texture ? h : 0;
        if (g_texture) SDL_SetTextureScaleMode(g_texture, SDL_ScaleModeNearest);
    }
    SDL_SetRenderDrawColor(g_renderer, 0, 0, 0, 255);
    SDL_RenderClear(g_renderer);
    if (g_texture) {
        SDL_UpdateTexture(g_texture, nullptr, pixels, w * 4);
        SDL_Rect dst;
        dst.x = (int)lround(r.x * g_backing_scale);
        dst.y = (int)lround(r.y * g_backing_scale);
        dst.w = (int)lround((r.x + r.w) * g_backing_scale) - dst.x;
        dst.h = (int)lround((r.y + r.h) * g_backing_scale) - dst.y;
        SDL_RenderCopy(g_renderer, g_texture, nullptr, &dst);
    }
    SDL_RenderPresent(g_renderer);
}

// At log level 2, a line every 5 s on the frames shown in that time; the
// main loop ends a period too, so that a last frame before a still picture
// is told about.
static void video_statistics(uint64_t now) {
    if (g_opt.verbose < 2 || !g_show_n || now - g_show_from < 5000000) return;
    char line[160];
    double secs = (now - g_show_from) / 1e6;
    snprintf(line, sizeof line, "video: %d frames in %.1f s, %.2f ms each (at most %.2f), %dx%d px, crt %d", g_show_n,
             secs, g_show_us / 1000.0 / g_show_n, g_show_max / 1000.0, g_show_ow, g_show_oh, g_crt_on);
    host_log(line);
    g_show_us = g_show_max = 0;
    g_show_n = 0;
    g_show_from = now;
}

void shell_show_frame() {
    uint64_t t0 = host_time_us();
    check_game_mouse();
    g_redraw = 0;  // drawn now, whatever the capture check asked for
    PictureRect r = picture_rect();
    int ow = (int)(r.w * g_backing_scale + 0.5);
    int oh = (int)(fabs(r.h) * g_backing_scale + 0.5);

    uint32_t* copy;
    int fw, fh;
    {
        std::lock_guard<std::mutex> l(g_frame_lock);
        if (g_fw <= 0) return;
        fw = g_fw;
        fh = g_fh;
        copy = (uint32_t*)malloc((size_t)fw * fh * 4);
        if (!copy) return;
        memcpy(copy, g_frame, (size_t)fw * fh * 4);
    }
    uint32_t* image = copy;
    int iw = fw, ih = fh;
    if (g_crt_on && ow > 0 && oh > 0) {
        if (!g_crt) g_crt = crt_create();
        if (g_crt && crt_prepare(g_crt, copy, fw, fh, ow, oh)) {
            uint32_t* out = (uint32_t*)malloc((size_t)ow * oh * 4);
            if (out) {
                crt_render_parallel(g_crt, out);
                free(copy);
                image = out;
                iw = ow;
                ih = oh;
            }
        }
    }
    draw_image(image, iw, ih, r);
    free(image);
    g_show_frame_count++;

    if (g_opt.verbose >= 2) {
        uint64_t now = host_time_us();
        uint64_t spent = now - t0;
        g_show_us += spent;
        if (spent > g_show_max) g_show_max = spent;
        g_show_n++;
        g_show_ow = ow;
        g_show_oh = oh;
        if (!g_show_from) g_show_from = now;
        video_statistics(now);
    }
}

void shell_redraw() { g_redraw = 1; }

void shell_view_pass(uint64_t now) {
    if (g_redraw) shell_show_frame();
    video_statistics(now);
}

// The window takes the frames the host hands off.
[[maybe_unused]] static const bool present_installed = [] {
    g_host_hooks.present = shell_present;
    return true;
}();
