// cmp_test_util.h: images, block decoding and error measures for the block
// compression tests. BC blocks are decoded by libsquish, ETC2 blocks by the
// library's decoder (itself checked against reference data).
#pragma once

#include "jx/cmp/cmp_blocks.h"
#include "jx/cmp/compressonator.h"
#include "test_sprite.h"

#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace cmptest {

struct Image {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t components = 0;
    std::vector<uint8_t> pixels;  // interleaved, rows top to bottom
    uint8_t at(uint32_t x, uint32_t y, uint32_t k) const { return pixels[(size_t(y) * width + x) * components + k]; }
};

inline uint32_t hash(uint32_t v)
{
    v ^= v >> 16;
    v *= 0x7feb352du;
    v ^= v >> 15;
    v *= 0x846ca68bu;
    v ^= v >> 16;
    return v;
}

// A natural-looking test image: smooth gradients, fine detail, hard-edged
// shapes and grain, a different mix in every component.
inline Image make_image(uint32_t width, uint32_t height, uint32_t components, uint32_t seed = 1)
{
    Image img{width, height, components, std::vector<uint8_t>(size_t(width) * height * components)};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const float u = float(x) / float(width), v = float(y) / float(height);
            const float dx = u - 0.6f, dy = v - 0.4f;
            const bool disc = dx * dx + dy * dy < 0.06f;
            const bool bar = (x / 8 + y / 16) % 5 == 0;
            for (uint32_t k = 0; k < components; ++k) {
                float value = 40.0f + 150.0f * (k % 2 ? u : v) + 30.0f * std::sin(float(x + 3 * k) * 0.35f) *
                                                                      std::cos(float(y) * (0.21f + 0.05f * k));
                if (disc)
                    value = 220.0f - 60.0f * float(k) + 20.0f * std::sin(float(x * y) * 0.01f);
                if (bar && k != 1)
                    value *= 0.35f;
                value += float(int(hash(seed * 7919u + (y * width + x) * 4 + k) % 13) - 6);
                img.pixels[(size_t(y) * width + x) * components + k] =
                    uint8_t(std::lround(std::fmin(255.0f, std::fmax(0.0f, value))));
            }
        }
    }
    return img;
}

// A sprite: the colours of make_image on the alpha of jxtest_sprite_alpha,
// transparent black (alpha 0, colour 0) around the figure.
inline Image make_sprite(uint32_t width, uint32_t height, uint32_t seed = 1)
{
    Image img = make_image(width, height, 4, seed);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* p = &img.pixels[(size_t(y) * width + x) * 4];
            p[3] = jxtest_sprite_alpha(x, y, width, height, seed);
            if (p[3] == 0)
                p[0] = p[1] = p[2] = 0;
        }
    return img;
}

// What the texture encoder does before compressing: three-component pixels
// get bytes 0 and 2 exchanged, two-component pixels their two bytes.
inline std::vector<uint8_t> swapped_for_compressor(const Image& img)
{
    std::vector<uint8_t> out = img.pixels;
    for (size_t i = 0; i + img.components <= out.size(); i += img.components) {
        if (img.components == 3)
            std::swap(out[i], out[i + 2]);
        else if (img.components == 2)
            std::swap(out[i], out[i + 1]);
    }
    return out;
}

// Compresses bytes laid out as src (tightly packed); result code in *result.
inline std::vector<uint8_t> convert(std::vector<uint8_t> bytes, uint32_t width, uint32_t height, uint32_t components,
                                    CMP_FORMAT src_format, CMP_FORMAT dst_format, CMP_ERROR* result = nullptr)
{
    CMP_Texture src;
    src.dwSize = sizeof(src);
    src.dwWidth = width;
    src.dwHeight = height;
    src.dwPitch = width * components;
    src.format = src_format;
    src.dwDataSize = CMP_CalculateBufferSize(&src);
    src.pData = bytes.data();
    CMP_Texture dst;
    dst.dwSize = sizeof(dst);
    dst.dwWidth = width;
    dst.dwHeight = height;
    dst.format = dst_format;
    dst.dwDataSize = CMP_CalculateBufferSize(&dst);
    std::vector<uint8_t> out(dst.dwDataSize);
    dst.pData = out.data();
    CMP_CompressOptions options;
    options.dwSize = sizeof(options);
    options.fquality = 1.0f;
    options.dwnumThreads = 1;
    options.bDisableMultiThreading = true;
    const CMP_ERROR r = CMP_ConvertTexture(&src, &dst, &options, nullptr);
    if (result != nullptr)
        *result = r;
    return out;
}

enum class Codec { bc1, bc3, bc4, bc5, etc2_rgb, etc2_rgba };

inline int block_bytes(Codec c) { return c == Codec::bc1 || c == Codec::bc4 || c == Codec::etc2_rgb ? 8 : 16; }

// Decodes one block into 16 RGBA pixels; BC4 gives its value in R, BC5 its
// two blocks in R and G.
inline void decode_block(Codec codec, const uint8_t* block, uint8_t rgba[64])
{
    uint8_t tmp[64];
    uint8_t wrap[16] = {};
    switch (codec) {
    case Codec::bc1:
        squish::Decompress(rgba, block, squish::kDxt1);
        break;
    case Codec::bc3:
        squish::Decompress(rgba, block, squish::kDxt5);
        break;
    case Codec::bc4:
    case Codec::bc5:
        // A BC4 block is a BC3 alpha block: decode it as one.
        for (int half = 0; half < (codec == Codec::bc5 ? 2 : 1); ++half) {
            std::copy(block + 8 * half, block + 8 * half + 8, wrap);
            squish::Decompress(tmp, wrap, squish::kDxt5);
            for (int i = 0; i < 16; ++i)
                rgba[4 * i + half] = tmp[4 * i + 3];
        }
        for (int i = 0; i < 16; ++i) {
            if (codec == Codec::bc4)
                rgba[4 * i + 1] = 0;
            rgba[4 * i + 2] = 0;
            rgba[4 * i + 3] = 255;
        }
        break;
    case Codec::etc2_rgb:
        cmp::decode_etc2_rgb_block(block, rgba);
        break;
    case Codec::etc2_rgba:
        cmp::decode_etc2_rgb_block(block + 8, rgba);
        cmp::decode_eac_alpha_block(block, rgba);
        break;
    }
}

// Decodes a whole level into width x height RGBA pixels.
inline std::vector<uint8_t> decode(Codec codec, const std::vector<uint8_t>& blocks, uint32_t width, uint32_t height)
{
    std::vector<uint8_t> out(size_t(width) * height * 4);
    const uint32_t bw = (width + 3) / 4, bh = (height + 3) / 4;
    uint8_t rgba[64];
    for (uint32_t by = 0; by < bh; ++by)
        for (uint32_t bx = 0; bx < bw; ++bx) {
            decode_block(codec, blocks.data() + (size_t(by) * bw + bx) * block_bytes(codec), rgba);
            for (uint32_t y = 0; y < 4; ++y)
                for (uint32_t x = 0; x < 4; ++x) {
                    const uint32_t px = bx * 4 + x, py = by * 4 + y;
                    if (px < width && py < height)
                        for (int k = 0; k < 4; ++k)
                            out[(size_t(py) * width + px) * 4 + k] = rgba[4 * (4 * y + x) + k];
                }
        }
    return out;
}

// PSNR of decoded channel dk (of RGBA pixels) against image component ik.
inline double psnr_channel(const Image& img, uint32_t ik, const std::vector<uint8_t>& decoded, uint32_t dk)
{
    double sum = 0;
    const size_t n = size_t(img.width) * img.height;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(img.pixels[i * img.components + ik]) - double(decoded[i * 4 + dk]);
        sum += d * d;
    }
    const double mse = sum / double(n);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// PSNR over image components first..first+count-1 against decoded channels
// placed at the same positions.
inline double psnr(const Image& img, const std::vector<uint8_t>& decoded, uint32_t first, uint32_t count)
{
    double sum = 0;
    const size_t n = size_t(img.width) * img.height;
    for (size_t i = 0; i < n; ++i)
        for (uint32_t k = first; k < first + count; ++k) {
            const double d = double(img.pixels[i * img.components + k]) - double(decoded[i * 4 + k]);
            sum += d * d;
        }
    const double mse = sum / double(n * count);
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// PSNR of the colour (components 0 to 2) against decoded RGBA pixels, each
// pixel's error weighted by its alpha when the image has one (the colour
// under alpha 0 counts for nothing), as a viewer sees it.
inline double visible_colour_psnr(const Image& img, const std::vector<uint8_t>& decoded)
{
    double sum = 0, weight = 0;
    for (size_t i = 0; i < size_t(img.width) * img.height; ++i) {
        const double w = img.components == 4 ? img.pixels[4 * i + 3] / 255.0 : 1.0;
        for (size_t k = 0; k < 3; ++k) {
            const double d = double(img.pixels[i * img.components + k]) - double(decoded[4 * i + k]);
            sum += w * d * d;
        }
        weight += 3 * w;
    }
    return sum <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * weight / sum);
}

// The summed squared error of an EAC alpha block against 16 values.
inline int eac_error(const uint8_t values[16], const uint8_t block[8])
{
    uint8_t out[64];
    cmp::decode_eac_alpha_block(block, out);
    int sum = 0;
    for (int i = 0; i < 16; ++i)
        sum += (int(out[4 * i + 3]) - int(values[i])) * (int(out[4 * i + 3]) - int(values[i]));
    return sum;
}

// The lowest error any EAC base, multiplier and table can reach: every one
// tried.
inline int eac_optimum(const uint8_t values[16])
{
    static const int kMods[16][8] = {
        {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12},
        {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11},  {-3, -7, -9, -11, 2, 6, 8, 10},
        {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10},  {-2, -6, -8, -10, 1, 5, 7, 9},
        {-2, -5, -8, -10, 1, 4, 7, 9},  {-2, -4, -8, -10, 1, 3, 7, 9},   {-2, -5, -7, -10, 1, 4, 6, 9},
        {-3, -4, -7, -10, 2, 3, 6, 9},  {-1, -2, -3, -10, 0, 1, 2, 9},   {-4, -6, -8, -9, 3, 5, 7, 8},
        {-3, -5, -7, -9, 2, 4, 6, 8}};
    int best = 1 << 30;
    for (int t = 0; t < 16; ++t)
        for (int m = 1; m <= 15; ++m)
            for (int base = 0; base < 256; ++base) {
                int sum = 0;
                for (int i = 0; i < 16 && sum < best; ++i) {
                    int e = 1 << 30;
                    for (int k = 0; k < 8; ++k) {
                        const int v = std::clamp(base + m * kMods[t][k], 0, 255);
                        e = std::min(e, (v - values[i]) * (v - values[i]));
                    }
                    sum += e;
                }
                best = std::min(best, sum);
            }
    return best;
}

// The image expanded to RGBA (missing colour 0, missing alpha 255), as
// libsquish takes it.
inline std::vector<uint8_t> to_rgba(const Image& img)
{
    std::vector<uint8_t> out(size_t(img.width) * img.height * 4);
    for (size_t i = 0; i < size_t(img.width) * img.height; ++i)
        for (uint32_t k = 0; k < 4; ++k)
            out[i * 4 + k] = k < img.components ? img.pixels[i * img.components + k] : (k == 3 ? 255 : 0);
    return out;
}

}  // namespace cmptest
