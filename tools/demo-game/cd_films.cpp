// The films of the CD: each shows its name as a caption over a backdrop of
// its own colours, with a square and a disc moving across it and a bar that
// grows to the end of the film, so a screenshot tells which film it is and
// how far it has played.  They are encoded with the project's film encoder
// in every coding type the player decodes, and may carry a tone as sound.
#include <cmath>
#include <random>

#include "tools/demo-game/cd_font.h"
#include "tools/demo-game/cd_parts.h"
#include "tools/film/avi_writer.h"

namespace demo {
namespace {

constexpr int kWidth = kFilmWidth, kHeight = kFilmHeight;  // centred on the player's 320 x 200 screen
constexpr int kPitch = 320;                                // the player's frame buffers
constexpr uint32_t kRate = kFilmRate;
constexpr uint32_t kSoundRate = 11025;      // 8-bit mono samples a second
constexpr int kColours = 16;                // pixel values 1 to 16 show palette entries 0 to 15

// Pixel values of the picture.
enum : uint8_t { kBackdrop = 1, kStripe = 2, kBorder = 3, kSquare = 4, kDisc = 5, kBar = 6, kShade = 7, kText = 16 };

uint32_t name_hash(const std::string& name) {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ (uint8_t)c) * 16777619u;
    return h;
}

// The film's palette: red, green, blue bytes of 16 entries.  The backdrop
// and the shapes take hues of the film's own; the text is white.
std::vector<uint8_t> palette_of(uint32_t hash) {
    auto hue = [](double h, double light) {
        std::vector<uint8_t> rgb(3);
        for (int i = 0; i < 3; i++) {
            double v = 0.5 + 0.5 * std::cos(2 * M_PI * (h - i / 3.0));
            rgb[i] = (uint8_t)std::lround(255 * light * (0.25 + 0.75 * v));
        }
        return rgb;
    };
    double h = (hash % 360) / 360.0;
    std::vector<std::vector<uint8_t>> entries = {
        hue(h, 0.35),        hue(h, 0.45),         hue(h + 0.5, 0.9),   hue(h + 0.33, 1.0), hue(h + 0.66, 1.0),
        hue(h + 0.15, 0.8),  hue(h, 0.15),
    };
    std::vector<uint8_t> p;
    for (const auto& e : entries) p.insert(p.end(), e.begin(), e.end());
    while (p.size() < 3 * (kColours - 1)) p.insert(p.end(), {128, 128, 128});
    p.insert(p.end(), {255, 255, 255});
    return p;
}

// Frame k of n.
film::Picture picture(const std::string& name, int k, int n) {
    film::Picture p(film::kPictureBytes, 0);
    auto plot = [&](int x, int y, uint8_t v) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) p[y * kPitch + x] = v;
    };
    for (int y = 0; y < kHeight; y++)
        for (int x = 0; x < kWidth; x++) plot(x, y, (y / 16) % 2 ? kStripe : kBackdrop);
    for (int i = 0; i < kWidth; i++) {
        for (int t = 0; t < 3; t++) {
            plot(i, t, kBorder);
            plot(i, kHeight - 1 - t, kBorder);
        }
    }
    for (int i = 0; i < kHeight; i++)
        for (int t = 0; t < 3; t++) {
            plot(t, i, kBorder);
            plot(kWidth - 1 - t, i, kBorder);
        }
    // The square runs to and fro along the top; the disc circles.
    const double phase = (double)k / std::max(n - 1, 1);
    int sx = 8 + (int)std::lround((kWidth - 48) * (0.5 - 0.5 * std::cos(2 * M_PI * phase)));
    for (int y = 24; y < 56; y++)
        for (int x = sx; x < sx + 32; x++) plot(x, y, kSquare);
    int cx = kWidth / 2 + (int)std::lround(80 * std::cos(4 * M_PI * phase));
    int cy = 72 + (int)std::lround(20 * std::sin(4 * M_PI * phase));
    for (int y = cy - 14; y <= cy + 14; y++)
        for (int x = cx - 14; x <= cx + 14; x++)
            if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= 13 * 14) plot(x, y, kDisc);
    // The caption: the film's name large, in a shaded box, and a note.
    const int scale = name.size() > 8 ? 3 : 4;
    const int tw = text_width(name.c_str(), scale), tx = (kWidth - tw) / 2, ty = 100;
    for (int y = ty - 4; y < ty + 7 * scale + 4; y++)
        for (int x = tx - 6; x < tx + tw + 6; x++) plot(x, y, kShade);
    draw_text(name.c_str(), tx, ty, scale, [&](int x, int y) { plot(x, y, kText); });
    const char note[] = "MOXEL64 TEST FILM";
    draw_text(note, (kWidth - text_width(note, 1)) / 2, 8, 1, [&](int x, int y) { plot(x, y, kText); });
    // The progress bar.
    const int bar = 6 + (kWidth - 12) * (k + 1) / n;
    for (int y = kHeight - 12; y < kHeight - 6; y++)
        for (int x = 6; x < bar; x++) plot(x, y, kBar);
    return p;
}

// The coding type of frame k: a key frame of type 1 first and every 15
// frames; a key frame with back-copies (type 3) halfway between them;
// between those, differences alternately with kept squares (type 2) and
// with moved ones (type 4).
int coding_type(int k) {
    if (k % 15 == 0) return 1;
    if (k % 15 == 7) return 3;
    return k % 2 ? 2 : 4;
}

// The sound of record k: a tone of the film's own pitch, on for the first
// two thirds of each second.
film::Bytes sound(uint32_t hash, int k) {
    const uint32_t per_frame = kSoundRate / kRate;
    const double hz = 330.0 + (hash % 7) * 55.0;
    film::Bytes b(per_frame);
    for (uint32_t i = 0; i < per_frame; i++) {
        const uint32_t t = k * per_frame + i;
        const bool on = (t % kSoundRate) < kSoundRate * 2 / 3;
        const double v = on ? 40.0 * std::sin(2 * M_PI * hz * t / kSoundRate) : 0.0;
        b[i] = (uint8_t)(128 + (int)std::lround(v));
    }
    return b;
}

}  // namespace

MadeFilm make_film(const std::string& name, int seconds, bool with_sound) {
    const uint32_t hash = name_hash(name);
    MadeFilm made;
    made.palette = palette_of(hash);
    std::mt19937 rng(hash);
    film::Film f;
    f.width = kWidth;
    f.height = kHeight;
    f.rate = kRate;
    f.scale = 1;
    f.codec_flags = 0x08;  // one frame buffer, inline palettes: no palette file needed
    f.colour_count = kColours;
    f.audio_rate = kSoundRate;
    const int n = seconds * (int)kRate;
    film::Picture shown(film::kPictureBytes, 0);
    for (int k = 0; k < n; k++) {
        film::EncodeOptions o;
        o.type = coding_type(k);
        o.width = kWidth;
        o.height = kHeight;
        o.pitch = kPitch;
        o.copies = film::CopyRule::RowUnit;  // 8 x 8 blocks at pitch 320: the fast routines
        o.leaf_percent = 100;
        film::Encoded e = film::encode(o, picture(name, k, n), shown, nullptr, rng);
        f.frames.push_back(film::frame_bytes(o.type, 8, e.codes, k == 0 ? made.palette : std::vector<uint8_t>{}));
        if (with_sound) f.audio.push_back(sound(hash, k));
        shown = std::move(e.picture);
        made.pictures.push_back(shown);
    }
    made.avi = f.bytes();
    return made;
}

}  // namespace demo
