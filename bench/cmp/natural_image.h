// natural_image.h: the benchmark's natural-looking test image.
#pragma once

#include "cmp_test_util.h"

#include <cmath>

#include "../bench_landscape.h"

namespace cmpbench {

using cmptest::Image;

// Smooth sky-like gradients, fractal terrain-like detail, hard-edged shapes
// (discs, stripes, a horizon), and sensor grain.
inline Image make_natural(uint32_t size, uint32_t components)
{
    // Channels sit interleaved, components per pixel; rgb below holds four values, so a 1-, 2- or
    // 3-component image keeps only the first of them.
    Image img{size, size, components, std::vector<uint8_t>(size_t(size) * size * components)};
    for (uint32_t y = 0; y < size; ++y) {
        for (uint32_t x = 0; x < size; ++x) {
            const float u = float(x) / float(size), v = float(y) / float(size);
            // Six octaves sum to at most 0.5 + 0.25 + ... = 0.984, so detail and ridge stay within
            // 0..1.
            const float detail = jxbench::fractal(u * 24.0f, v * 24.0f, 7, 6);
            const float ridge = jxbench::fractal(u * 6.0f + 3.0f, v * 6.0f, 11, 6);
            float rgb[4];
            if (v < 0.35f + 0.05f * std::sin(u * 9.0f)) {  // sky: smooth gradient
                rgb[0] = 90 + 80 * v;
                rgb[1] = 140 + 70 * v;
                rgb[2] = 235 - 40 * v;
            } else {  // ground: detailed texture
                // The 30 * u term adds a left-to-right red ramp across the ground.
                rgb[0] = 70 + 120 * detail * ridge + 30 * u;
                rgb[1] = 90 + 110 * detail;
                rgb[2] = 40 + 60 * ridge;
            }
            const float dx = u - 0.7f, dy = v - 0.6f;
            // 0.01 is the radius squared, so the disc has radius 0.1 about (0.7, 0.6); red falls
            // from 210 at its centre to 207 at its rim.
            if (dx * dx + dy * dy < 0.01f) {  // a hard-edged red disc with shading
                rgb[0] = 210 - 300 * (dx * dx + dy * dy);
                rgb[1] = 40;
                rgb[2] = 35;
            }
            // (y / 6) % 4 == 0 paints six rows and skips eighteen, only in the lower half.
            if (u > 0.1f && u < 0.3f && (y / 6) % 4 == 0 && v > 0.5f) {  // painted stripes
                rgb[0] = rgb[1] = rgb[2] = 240;
            }
            // Alpha is 0 where the noise is below 0.1875 and 255 from 0.8125 up, ramping between.
            rgb[3] = 255 * std::fmin(1.0f, std::fmax(0.0f, 1.6f * jxbench::fractal(u * 8.0f, v * 8.0f, 29, 6) - 0.3f));
            const uint32_t h = cmptest::hash(y * size + x);
            for (uint32_t k = 0; k < components; ++k) {
                // Each colour channel takes three bits of its own byte of h, a grain of -3 to +4;
                // alpha gets none.
                const float grain = k < 3 ? float(int((h >> (8 * k)) & 7u) - 3) : 0.0f;
                img.pixels[(size_t(y) * size + x) * components + k] =
                    uint8_t(std::lround(std::fmin(255.0f, std::fmax(0.0f, rgb[k] + grain))));
            }
        }
    }
    return img;
}

}  // namespace cmpbench
