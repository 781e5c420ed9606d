// etc2_fixtures.h: small pictures of the kinds ETC2 blocks find hard, shared
// by the ETC2 tests and the quality benchmark: pixel-art voxel textures of a
// few colours with hard edges (RGB, and RGBA cut-outs whose transparent
// pixels hold unrelated colours), dithered noise, a photo-like picture,
// gradients and a sprite with soft edges.
#pragma once

#include "cmp_test_util.h"
#include "jx/cmp/cmp_blocks.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace cmptest {

// The picture's blocks one by one with the given search (a picture of four
// components as ETC2 RGBA, its colour fitted by alpha; else ETC2 RGB).
inline std::vector<uint8_t> etc2_blocks(const Image& img, cmp::Etc2Search search)
{
    const uint32_t bw = img.width / 4, bytes = img.components == 4 ? 16 : 8;
    std::vector<uint8_t> out(size_t(bw) * (img.height / 4) * bytes);
    for (uint32_t b = 0; b < bw * (img.height / 4); ++b) {
        uint8_t rgba[64], alpha[16];
        for (uint32_t i = 0; i < 16; ++i) {
            for (uint32_t k = 0; k < 4; ++k)
                rgba[4 * i + k] = k < img.components ? img.at((b % bw) * 4 + i % 4, (b / bw) * 4 + i / 4, k) : 255;
            alpha[i] = rgba[4 * i + 3];
        }
        uint8_t* o = out.data() + size_t(b) * bytes;
        if (img.components == 4) {
            cmp::encode_eac_alpha_block(alpha, o, search);
            cmp::encode_etc2_rgb_block_weighted(rgba, alpha, o + 8, search);
        } else {
            cmp::encode_etc2_rgb_block(rgba, o, search);
        }
    }
    return out;
}

struct Fixture {
    std::string name;
    Image image;
};

namespace fixture_detail {

struct Rgb {
    int r, g, b;
};

inline uint32_t pick(uint32_t seed, uint32_t x, uint32_t y, uint32_t salt = 0)
{
    return hash(seed * 0x9E3779B9u + (y * 4099u + x) * 31u + salt);
}

inline void put(Image& img, uint32_t x, uint32_t y, Rgb c, int alpha = 255)
{
    uint8_t* p = &img.pixels[(size_t(y) * img.width + x) * img.components];
    const int v[4] = {c.r, c.g, c.b, alpha};
    for (uint32_t k = 0; k < img.components; ++k)
        p[k] = uint8_t(std::min(255, std::max(0, v[k])));
}

// Wooden planks four pixels high with dark seams, the grain a random shade
// of a brown palette per pixel, and an iron latch in the middle.
inline Image planks(uint32_t seed)
{
    static const Rgb kWood[] = {{84, 62, 37}, {110, 80, 46}, {138, 102, 58}, {160, 120, 70}, {124, 92, 52}};
    Image img{16, 16, 3, std::vector<uint8_t>(16 * 16 * 3)};
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            Rgb c = kWood[pick(seed, x / 3 + (y / 4) * 7, y) % 5];
            if (y % 4 == 3 || (x + 5 * (y / 4)) % 16 == 0)
                c = {58, 42, 24};
            if (x >= 6 && x < 10 && y >= 5 && y < 10)
                c = (x == 6 || x == 9 || y == 5 || y == 9) ? Rgb{40, 40, 44} : Rgb{200, 200, 196};
            put(img, x, y, c);
        }
    return img;
}

// Noise of a small palette: every pixel one of the colours at random.
inline Image palette_noise(uint32_t size, const std::vector<Rgb>& palette, uint32_t seed)
{
    Image img{size, size, 3, std::vector<uint8_t>(size_t(size) * size * 3)};
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
            put(img, x, y, palette[pick(seed, x, y) % palette.size()]);
    return img;
}

// Stone with ore specks: grey noise, clusters of a bright colour with a
// dark rim.
inline Image ore(uint32_t seed)
{
    Image img = palette_noise(16, {{116, 116, 116}, {127, 127, 127}, {104, 104, 104}, {143, 143, 143}}, seed);
    for (uint32_t n = 0; n < 5; ++n) {
        const uint32_t cx = 2 + pick(seed, n, 99) % 12, cy = 2 + pick(seed, n, 98) % 12;
        for (uint32_t y = cy - 1; y <= cy + 1; ++y)
            for (uint32_t x = cx - 1; x <= cx + 1; ++x)
                if (pick(seed, x, y, 5) % 3 != 0)
                    put(img, x, y, (x == cx && y == cy) ? Rgb{252, 238, 75} : Rgb{218, 168, 30});
    }
    return img;
}

// A grass side: dirt below, green with a jagged lower edge on top; with
// alpha, the dirt is transparent (the overlay kind) and some of the green
// edge half transparent.
inline Image grass_side(uint32_t components, uint32_t seed)
{
    static const Rgb kDirt[] = {{134, 96, 67}, {150, 108, 74}, {121, 85, 58}, {185, 133, 92}, {108, 76, 52}};
    static const Rgb kGrass[] = {{89, 145, 53}, {104, 164, 62}, {76, 125, 44}, {119, 182, 72}};
    Image img{16, 16, components, std::vector<uint8_t>(16 * 16 * components)};
    for (uint32_t x = 0; x < 16; ++x) {
        const uint32_t edge = 3 + pick(seed, x, 0, 1) % 4;
        for (uint32_t y = 0; y < 16; ++y) {
            if (y < edge)
                put(img, x, y, kGrass[pick(seed, x, y) % 4]);
            else if (y == edge && components == 4)
                put(img, x, y, kGrass[pick(seed, x, y) % 4], 64 + int(pick(seed, x, y, 2) % 3) * 64);
            else if (components == 4)
                put(img, x, y, kDirt[pick(seed, x, y) % 5], 0);
            else
                put(img, x, y, kDirt[pick(seed, x, y) % 5]);
        }
    }
    return img;
}

// A dye or gem item: an outlined blob of shaded colour amid transparent
// pixels whose colour is unrelated (here a leftover green and white).
inline Image item(Rgb light, Rgb mid, Rgb dark, uint32_t seed)
{
    Image img{16, 16, 4, std::vector<uint8_t>(16 * 16 * 4)};
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            const float u = float(x) - 7.5f, v = float(y) - 8.0f;
            const float r = std::sqrt(u * u * 1.2f + v * v) + 0.8f * std::sin(float(seed + x * 3 + y));
            if (r < 4.0f)
                put(img, x, y, (u + v < -2.0f) ? light : mid);
            else if (r < 6.0f)
                put(img, x, y, (pick(seed, x, y) % 4 == 0) ? mid : dark);
            else
                put(img, x, y, (pick(seed, x, y) % 2) ? Rgb{40, 200, 60} : Rgb{255, 255, 255}, 0);
        }
    return img;
}

// Leaves: green palette noise with holes of alpha 0 whose colour is
// unrelated.
inline Image leaves(uint32_t seed)
{
    static const Rgb kLeaf[] = {{58, 95, 34}, {72, 115, 40}, {45, 78, 27}, {88, 132, 52}};
    Image img{16, 16, 4, std::vector<uint8_t>(16 * 16 * 4)};
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; ++x) {
            if (pick(seed, x, y, 3) % 4 == 0)
                put(img, x, y, Rgb{int(pick(seed, x, y, 4) % 256), 0, 255}, 0);
            else
                put(img, x, y, kLeaf[pick(seed, x, y) % 4]);
        }
    return img;
}

// Panels of flat colour with one-pixel outlines and a few accent pixels,
// as the inside of a chest or a user interface is drawn: mostly flat blocks
// and blocks of two or three colours.
inline Image panels(uint32_t size, uint32_t seed)
{
    static const Rgb kFill[] = {{43, 30, 18}, {61, 44, 27}, {102, 76, 45}, {35, 35, 38}};
    Image img{size, size, 3, std::vector<uint8_t>(size_t(size) * size * 3)};
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const uint32_t px = (x + 3) / 7, py = (y + 2) / 6;
            Rgb c = kFill[pick(seed, px, py) % 4];
            if ((x + 3) % 7 == 0 || (y + 2) % 6 == 0)
                c = {150, 112, 66};
            if ((x + 3) % 7 == 1 && (y + 2) % 6 == 1)
                c = {196, 152, 90};
            if (pick(seed, x, y, 6) % 29 == 0)
                c = {218, 218, 208};
            put(img, x, y, c);
        }
    return img;
}

// Smooth ramps: diagonal in red, radial in green, a slow wave in blue.
inline Image gradients(uint32_t size)
{
    Image img{size, size, 3, std::vector<uint8_t>(size_t(size) * size * 3)};
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x) {
            const float u = float(x) / float(size), v = float(y) / float(size);
            const float d = std::sqrt((u - 0.3f) * (u - 0.3f) + (v - 0.6f) * (v - 0.6f));
            put(img, x, y,
                {int(std::lround(30 + 200 * (u + v) / 2)), int(std::lround(230 - 260 * d)),
                 int(std::lround(128 + 90 * std::sin(5.0f * u + 2.0f * v)))});
        }
    return img;
}

}  // namespace fixture_detail

// The fixtures: voxel textures (16x16), dithered noise, photo-like and
// gradient pictures, and cut-outs with alpha.
inline std::vector<Fixture> etc2_fixtures()
{
    using namespace fixture_detail;
    std::vector<Fixture> f;
    f.push_back({"panels", panels(16, 14)});
    f.push_back({"planks", planks(1)});
    f.push_back({"stone", palette_noise(16, {{116, 116, 116}, {127, 127, 127}, {104, 104, 104}, {143, 143, 143}, {90, 90, 90}}, 2)});
    f.push_back({"ore", ore(3)});
    f.push_back({"grass_side_rgb", grass_side(3, 4)});
    f.push_back({"sand", palette_noise(16, {{219, 207, 163}, {206, 192, 145}, {231, 221, 182}, {196, 180, 130}}, 5)});
    f.push_back({"dither_2", palette_noise(32, {{200, 40, 160}, {30, 180, 90}}, 6)});
    f.push_back({"dither_4", palette_noise(32, {{230, 60, 40}, {40, 90, 220}, {250, 230, 80}, {20, 20, 30}}, 7)});
    f.push_back({"photo", make_image(32, 32, 3, 8)});
    f.push_back({"gradients", gradients(32)});
    f.push_back({"grass_side", grass_side(4, 9)});
    f.push_back({"dye_violet", item({150, 70, 210}, {110, 30, 170}, {72, 6, 128}, 10)});
    f.push_back({"gem_red", item({255, 120, 120}, {210, 30, 40}, {120, 10, 20}, 11)});
    f.push_back({"leaves", leaves(12)});
    f.push_back({"sprite", make_sprite(32, 32, 13)});
    return f;
}

}  // namespace cmptest
