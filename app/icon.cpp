// The icon: a rounded square of night sky over a green hill, a yellow unit
// on the hill and the dotted arc of a shot ending in a burst.  Every pixel
// is the average of 4 x 4 samples, so edges stay smooth at small sizes.
#include "app/icon.h"

#include <cmath>

namespace {

struct Colour {
    double r, g, b, a;
};

// Blends `top` over `under` with the top colour's coverage.
Colour over(Colour under, Colour top) {
    double a = top.a + under.a * (1 - top.a);
    if (a <= 0) return {0, 0, 0, 0};
    auto mix = [&](double t, double u) { return (t * top.a + u * under.a * (1 - top.a)) / a; };
    return {mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), a};
}

// The height of the hill's top at x (all in units of the icon's side, 0..1).
double hill(double x) { return 0.70 - 0.16 * std::exp(-(x - 0.36) * (x - 0.36) * 9) + 0.03 * std::sin(x * 19); }

// The colour at one sample point (x, y in 0..1).
Colour sample(double x, double y) {
    // Rounded square with corner radius 0.18 and a margin of 0.03.
    const double m = 0.03, r = 0.18;
    double cx = std::fmin(std::fmax(x, m + r), 1 - m - r), cy = std::fmin(std::fmax(y, m + r), 1 - m - r);
    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > r * r) return {0, 0, 0, 0};

    // Night sky: deep blue at the top, violet near the horizon.
    Colour c{0.05 + 0.30 * y, 0.06 + 0.08 * y, 0.28 + 0.25 * y, 1};

    // The arc of a shot: a parabola from the unit to the burst, drawn dotted.
    const double ux = 0.34, uy = hill(ux) - 0.075;
    const double bx = 0.80, by = hill(bx) - 0.02;
    double t = (x - ux) / (bx - ux);
    if (t > 0.08 && t < 0.92) {
        double ay = uy + (by - uy) * t - 0.55 * t * (1 - t);
        double phase = std::fmod(t * 9, 1.0);
        if (std::fabs(y - ay) < 0.018 && phase < 0.55) c = over(c, {1, 1, 1, 0.9});
    }

    // The hill: grass on top of brown earth.
    double h = hill(x);
    if (y > h) c = y < h + 0.045 ? Colour{0.25, 0.78, 0.22, 1} : Colour{0.45, 0.28, 0.14, 1};

    // The burst where the shot lands: orange with a yellow heart.
    double d = std::hypot(x - bx, y - by);
    double spikes = 0.10 + 0.035 * std::cos(std::atan2(y - by, x - bx) * 8);
    if (d < spikes) c = over(c, d < 0.055 ? Colour{1, 0.92, 0.3, 1} : Colour{1, 0.45, 0.1, 0.95});

    // The unit: a yellow ball with a dark eye, standing on the hill.
    double e = std::hypot(x - ux, y - uy);
    if (e < 0.075) c = std::hypot(x - ux - 0.025, y - uy + 0.015) < 0.018 ? Colour{0.1, 0.1, 0.1, 1}
                                                                          : Colour{1, 0.85, 0.15, 1};
    return c;
}

}  // namespace

std::vector<uint8_t> app_icon_rgba(int size) {
    std::vector<uint8_t> out((size_t)size * size * 4);
    const int n = 4;  // samples per pixel side
    for (int py = 0; py < size; py++) {
        for (int px = 0; px < size; px++) {
            double r = 0, g = 0, b = 0, a = 0;
            for (int sy = 0; sy < n; sy++) {
                for (int sx = 0; sx < n; sx++) {
                    Colour c = sample((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size);
                    r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
                }
            }
            uint8_t* p = &out[((size_t)py * size + px) * 4];
            auto byte = [](double v) { return (uint8_t)std::lround(std::fmin(std::fmax(v, 0.0), 1.0) * 255); };
            p[0] = a > 0 ? byte(r / a) : 0;
            p[1] = a > 0 ? byte(g / a) : 0;
            p[2] = a > 0 ? byte(b / a) : 0;
            p[3] = byte(a / (n * n));
        }
    }
    return out;
}
