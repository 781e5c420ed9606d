// bc1_chain.h: the payload of a BC1 texture with its whole mip chain, as the
// texture saver packs it: every level of a natural-looking RGB picture (sky
// gradient, terrain-like noise, a hard-edged disc, painted stripes, grain)
// drawn at that level's size and encoded by our BC1 encoder, level after
// level, largest first.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "compressonator.h"

namespace lzham_bench
{

inline uint32_t mix(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    v ^= v >> 16;
    return v;
}

// Smooth value noise in 0..1 over a lattice of unit cells.
inline float value_noise(float x, float y, uint32_t seed)
{
    const float fx0 = std::floor(x), fy0 = std::floor(y);
    const int32_t xi = int32_t(fx0), yi = int32_t(fy0);
    const float fx = x - fx0, fy = y - fy0;
    auto at = [seed](int32_t a, int32_t b) { return float(mix(uint32_t(a) * 73856093u ^ uint32_t(b) * 19349663u ^ seed) & 0xFFFF) / 65535.0f; };
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float top = at(xi, yi) + (at(xi + 1, yi) - at(xi, yi)) * sx;
    const float bottom = at(xi, yi + 1) + (at(xi + 1, yi + 1) - at(xi, yi + 1)) * sx;
    return top + (bottom - top) * sy;
}

inline float fractal(float x, float y, uint32_t seed)
{
    float sum = 0, amplitude = 0.5f, frequency = 1.0f;
    for (uint32_t octave = 0; octave < 4; ++octave)
    {
        sum += amplitude * value_noise(x * frequency, y * frequency, seed + octave * 101u);
        amplitude *= 0.5f;
        frequency *= 2.0f;
    }
    return sum;
}

// One level, side x side pixels, three bytes each in the encoder's order
// (blue first, as the texture encoder hands them over).
inline std::vector<uint8_t> draw_level(uint32_t side)
{
    std::vector<uint8_t> px(size_t(side) * side * 3);
    for (uint32_t y = 0; y < side; ++y)
    {
        for (uint32_t x = 0; x < side; ++x)
        {
            const float u = (float(x) + 0.5f) / float(side), v = (float(y) + 0.5f) / float(side);
            float rgb[3];
            if (v < 0.3f + 0.05f * std::sin(u * 9.0f))
            {
                rgb[0] = 90 + 80 * v;
                rgb[1] = 140 + 70 * v;
                rgb[2] = 235 - 40 * v;
            }
            else
            {
                const float detail = fractal(u * 48.0f, v * 48.0f, 7);
                const float ridge = fractal(u * 6.0f + 3.0f, v * 6.0f, 11);
                rgb[0] = 70 + 120 * detail * ridge + 30 * u;
                rgb[1] = 90 + 110 * detail;
                rgb[2] = 40 + 60 * ridge;
            }
            const float dx = u - 0.7f, dy = v - 0.6f;
            if (dx * dx + dy * dy < 0.01f)
            {
                rgb[0] = 210 - 300 * (dx * dx + dy * dy);
                rgb[1] = 40;
                rgb[2] = 35;
            }
            if (u > 0.1f && u < 0.3f && v > 0.5f && uint32_t(v * 170.0f) % 4 == 0)
            {
                rgb[0] = rgb[1] = rgb[2] = 240;
            }
            const uint32_t h = mix(y * side + x);
            uint8_t* p = px.data() + (size_t(y) * side + x) * 3;
            for (uint32_t k = 0; k < 3; ++k)
            {
                const float grain = float(int32_t((h >> (8 * k)) & 7u) - 3);
                p[2 - k] = uint8_t(std::lround(std::fmin(255.0f, std::fmax(0.0f, rgb[k] + grain))));
            }
        }
    }
    return px;
}

// The BC1 blocks of every level from side x side down to 1 x 1, appended.
inline std::vector<uint8_t> bc1_chain(uint32_t side)
{
    std::vector<uint8_t> out;
    for (uint32_t s = side;; s /= 2)
    {
        std::vector<uint8_t> px = draw_level(s);
        CMP_Texture src{};
        src.dwSize = sizeof(src);
        src.dwWidth = s;
        src.dwHeight = s;
        src.dwPitch = s * 3;
        src.format = CMP_FORMAT_RGB_888;
        src.dwDataSize = CMP_CalculateBufferSize(&src);
        src.pData = px.data();
        CMP_Texture dst{};
        dst.dwSize = sizeof(dst);
        dst.dwWidth = s;
        dst.dwHeight = s;
        dst.format = CMP_FORMAT_BC1;
        dst.dwDataSize = CMP_CalculateBufferSize(&dst);
        const size_t at = out.size();
        out.resize(at + dst.dwDataSize);
        dst.pData = out.data() + at;
        CMP_CompressOptions options{};
        options.dwSize = sizeof(options);
        options.fquality = 1.0f;
        options.dwnumThreads = 1;
        options.bDisableMultiThreading = true;
        if (CMP_ConvertTexture(&src, &dst, &options, nullptr) != CMP_OK)
        {
            return {};
        }
        if (s == 1)
        {
            break;
        }
    }
    return out;
}

} // namespace lzham_bench
