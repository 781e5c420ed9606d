// bench_landscape.h: the benchmarks' photo-like RGB picture: smooth
// gradients, fractal detail, hard edges and sensor grain, neither flat colour
// nor pure noise. Rows can be made in parallel; the picture is the same.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace jxbench {

inline uint32_t hash(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    return v ^ (v >> 16);
}

inline float value_noise(float x, float y, uint32_t seed)
{
    const int xi = int(std::floor(x)), yi = int(std::floor(y));
    const float fx = x - float(xi), fy = y - float(yi);
    auto lattice = [seed](int a, int b) {
        return float(hash(uint32_t(a) * 73856093u ^ uint32_t(b) * 19349663u ^ seed) & 0xFFFF) / 65535.0f;
    };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = lattice(xi, yi) + (lattice(xi + 1, yi) - lattice(xi, yi)) * sx;
    const float bottom = lattice(xi, yi + 1) + (lattice(xi + 1, yi + 1) - lattice(xi, yi + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Fractal value noise in 0..1: octaves of value_noise, each at twice the
// frequency and half the amplitude of the one before.
inline float fractal(float x, float y, uint32_t seed, int octaves = 5)
{
    float sum = 0, amplitude = 0.5f, frequency = 1.0f;
    for (int octave = 0; octave < octaves; ++octave) {
        sum += amplitude * value_noise(x * frequency, y * frequency, seed + uint32_t(octave) * 101u);
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    return sum;
}

// Rows first_row .. end_row - 1 of a side x side landscape-like RGB picture
// (a smooth sky, fractal ground detail, a hard-edged disc, painted stripes
// and sensor grain; seed moves the view), written to rgb one row after
// another.
inline void make_landscape_rows(uint32_t side, uint32_t seed, uint32_t first_row, uint32_t end_row, uint8_t* rgb)
{
    for (uint32_t y = first_row; y < end_row; ++y) {
        for (uint32_t x = 0; x < side; ++x) {
            const float u = float(x) / float(side) + 0.37f * float(seed), v = float(y) / float(side);
            const float detail = fractal(u * 24.0f, v * 24.0f, 7);
            const float ridge = fractal(u * 6.0f + 3.0f, v * 6.0f, 11);
            float c[3];
            if (v < 0.35f + 0.05f * std::sin(u * 9.0f)) {
                c[0] = 90 + 80 * v;
                c[1] = 140 + 70 * v;
                c[2] = 235 - 40 * v;
            } else {
                c[0] = 70 + 120 * detail * ridge + 30 * (u - std::floor(u));
                c[1] = 90 + 110 * detail;
                c[2] = 40 + 60 * ridge;
            }
            const float dx = float(x) / float(side) - 0.7f, dy = v - 0.6f;
            if (dx * dx + dy * dy < 0.01f) {
                c[0] = 210 - 300 * (dx * dx + dy * dy);
                c[1] = 40;
                c[2] = 35;
            }
            if (x > side / 10 && x < side * 3 / 10 && (y / 6) % 4 == 0 && v > 0.5f)
                c[0] = c[1] = c[2] = 240;
            const uint32_t h = hash(y * side + x + seed * 7919u);
            for (uint32_t k = 0; k < 3; ++k) {
                const float grain = float(int((h >> (8 * k)) & 7u) - 3);
                rgb[(size_t(y - first_row) * side + x) * 3 + k] = uint8_t(std::lround(std::fmin(255.0f, std::fmax(0.0f, c[k] + grain))));
            }
        }
    }
}

// The whole side x side picture, its rows made on all hardware threads.
inline std::vector<uint8_t> make_landscape(uint32_t side, uint32_t seed)
{
    std::vector<uint8_t> rgb(size_t(side) * side * 3);
    const uint32_t threads = std::max(1u, std::thread::hardware_concurrency());
    const uint32_t rows = (side + threads - 1) / threads;
    std::vector<std::thread> started;
    for (uint32_t first = 0; first < side; first += rows) {
        const uint32_t end = std::min(side, first + rows);
        started.emplace_back(make_landscape_rows, side, seed, first, end, rgb.data() + size_t(first) * side * 3);
    }
    for (std::thread& t : started)
        t.join();
    return rgb;
}

}  // namespace jxbench
