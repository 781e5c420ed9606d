// texture_encoder_test_util.h: images that look like texture sources
// (gradients, detail, hard edges, grain), block decoding by type code with
// independent decoders (libsquish for BC1/BC3/BC4/BC5, the ETC2 reference
// decoder of libs/cmp), and PSNR.
#pragma once

#include <squish.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "jx/cmp/cmp_blocks.h"
#include "jx/scene/image.h"
#include "jx/scene/texture_value.h"

using namespace jx;

namespace encoder_test {

// A w x h 8-bit image of c components: smooth gradients, a ringed detail
// pattern, a hard-edged disc and a grid of lines, and a little grain; each
// channel different.
inline jximage natural_image(uint32_t w, uint32_t h, uint32_t c, uint32_t seed = 1)
{
    jximage image(w, h, c, 8, string8("natural"));
    uint32_t state = seed * 2654435761u + 1;
    uint8_t* p = image.pixels.Data();
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const float fx = float(x) / float(w), fy = float(y) / float(h);
            const float dx = fx - 0.6f, dy = fy - 0.4f;
            const bool disc = dx * dx + dy * dy < 0.04f;
            const bool line = (x % 37) < 2 || (y % 53) < 2;
            for (uint32_t k = 0; k < c; ++k) {
                state = state * 1664525u + 1013904223u;
                const float grain = float(int(state >> 28) - 8) * 0.8f;
                float v = 40.0f + 150.0f * (k % 2 == 0 ? fx : fy) + 30.0f * std::sin(float(k + 1) * 9.0f * fx * fy);
                v += 12.0f * std::sin(0.35f * float(x) + float(k)) * std::cos(0.21f * float(y));
                if (disc)
                    v = k == 0 ? 230.0f : 60.0f + 30.0f * float(k);
                if (line)
                    v *= 0.4f;
                if (k == 3)  // alpha: a soft ramp with a hard cut-out
                    v = (fx < 0.15f) ? 0.0f : 255.0f * std::min(1.0f, fy * 1.5f);
                v += grain;
                p[(uint64_t(y) * w + x) * c + k] = uint8_t(std::lround(std::fmin(255.0f, std::fmax(0.0f, v))));
            }
        }
    return image;
}

// RGBA of one decoded level of a block type (10, 12, 14, 15, 21, 22): BC4
// gives its value in R, BC5 its two values in R and G; missing channels 0.
inline std::vector<uint8_t> decode_level(uint32_t type, uint32_t w, uint32_t h, const uint8_t* blocks)
{
    std::vector<uint8_t> rgba(uint64_t(w) * h * 4, 0);
    const uint32_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    const uint32_t block_bytes = (type == 10 || type == 14 || type == 21) ? 8 : 16;
    for (uint32_t by = 0; by < bh; ++by)
        for (uint32_t bx = 0; bx < bw; ++bx) {
            const uint8_t* b = blocks + (uint64_t(by) * bw + bx) * block_bytes;
            uint8_t out[64] = {};
            switch (type) {
            case 10: squish::Decompress(out, b, squish::kDxt1); break;
            case 12: squish::Decompress(out, b, squish::kDxt5); break;
            case 14:
            case 15:
                // A BC4 block is the alpha block of BC3: libsquish decodes
                // it as one (its own BC4/BC5 decoding differs).
                for (uint32_t half = 0; half < (type == 15 ? 2u : 1u); ++half) {
                    uint8_t wrapped[16] = {}, tmp[64];
                    std::memcpy(wrapped, b + 8 * half, 8);
                    squish::Decompress(tmp, wrapped, squish::kDxt5);
                    for (int i = 0; i < 16; ++i)
                        out[4 * i + half] = tmp[4 * i + 3];
                }
                break;
            case 21: cmp::decode_etc2_rgb_block(b, out); break;
            case 22:
                cmp::decode_etc2_rgb_block(b + 8, out);
                cmp::decode_eac_alpha_block(b, out);
                break;
            default: break;
            }
            for (uint32_t py = 0; py < 4; ++py)
                for (uint32_t px = 0; px < 4; ++px) {
                    const uint32_t x = bx * 4 + px, y = by * 4 + py;
                    if (x < w && y < h)
                        std::memcpy(&rgba[(uint64_t(y) * w + x) * 4], out + (py * 4 + px) * 4, 4);
                }
        }
    return rgba;
}

// PSNR in dB of the first `channels` components of an image against the
// same channels of decoded RGBA (component k against RGBA channel k).
inline double psnr(const jximage& reference, const std::vector<uint8_t>& rgba, uint32_t channels)
{
    const uint64_t n = uint64_t(reference.width) * reference.height;
    double sum = 0.0;
    for (uint64_t i = 0; i < n; ++i)
        for (uint32_t k = 0; k < channels; ++k) {
            const double d = double(reference.pixels.Data()[i * reference.components + k]) - double(rgba[i * 4 + k]);
            sum += d * d;
        }
    const double mse = sum / double(n * channels);
    return mse == 0.0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace encoder_test
