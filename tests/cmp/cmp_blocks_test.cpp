// The block encoders one block at a time: flat and two-colour blocks, the
// ETC2 modes, the BC1 palette choice, BC4's six-value palette and the EAC
// search against an exhaustive one.
#include "jx/cmp/cmp_blocks.h"
#include "cmp_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <set>
#include <vector>

namespace {

using Rgba = std::array<uint8_t, 64>;

Rgba flat(uint8_t r, uint8_t g, uint8_t b)
{
    Rgba px;
    for (int i = 0; i < 16; ++i) {
        px[4 * i] = r;
        px[4 * i + 1] = g;
        px[4 * i + 2] = b;
        px[4 * i + 3] = 255;
    }
    return px;
}

int max_colour_error(const Rgba& want, const uint8_t* got)
{
    int worst = 0;
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k)
            worst = std::max(worst, std::abs(int(want[4 * i + k]) - int(got[4 * i + k])));
    return worst;
}

int sum_squared_colour_error(const Rgba& want, const uint8_t* got)
{
    int sum = 0;
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 3; ++k)
            sum += (int(want[4 * i + k]) - int(got[4 * i + k])) * (int(want[4 * i + k]) - int(got[4 * i + k]));
    return sum;
}

// Every grey level and a spread of colours: flat blocks come back within a
// small error (BC1's end points are 5:6:5; ETC's bases 5 bits plus the
// smallest modifier).
TEST(CmpBlocks, flat_blocks_decode_close)
{
    std::vector<Rgba> blocks;
    for (int v = 0; v < 256; ++v)
        blocks.push_back(flat(uint8_t(v), uint8_t(v), uint8_t(v)));
    for (uint32_t i = 0; i < 200; ++i) {
        const uint32_t h = cmptest::hash(i + 17);
        blocks.push_back(flat(uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16)));
    }
    for (const Rgba& px : blocks) {
        SCOPED_TRACE(testing::Message() << int(px[0]) << "," << int(px[1]) << "," << int(px[2]));
        uint8_t block[16];
        uint8_t out[64];
        cmp::encode_bc1_block(px.data(), block, false);
        squish::Decompress(out, block, squish::kDxt1);
        EXPECT_LE(max_colour_error(px, out), 2);
        cmp::encode_bc1_block(px.data(), block + 8, true);
        squish::Decompress(out, block, squish::kDxt5);
        EXPECT_LE(max_colour_error(px, out), 2);
        cmp::encode_etc2_rgb_block(px.data(), block);
        cmp::decode_etc2_rgb_block(block, out);
        EXPECT_LE(max_colour_error(px, out), 4);
    }
}

// Two flat colours, split by halves, by columns or scattered: small errors.
TEST(CmpBlocks, two_colour_blocks_decode_close)
{
    const uint8_t kColours[][2][3] = {
        {{0, 0, 0}, {255, 255, 255}},
        {{200, 30, 40}, {20, 60, 220}},
        {{128, 128, 128}, {140, 120, 128}},
        {{10, 200, 10}, {250, 250, 0}},
    };
    for (const auto& pair : kColours) {
        for (int pattern = 0; pattern < 3; ++pattern) {
            SCOPED_TRACE(testing::Message() << int(pair[1][0]) << " pattern " << pattern);
            Rgba px;
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const int i = 4 * y + x;
                    const bool second = pattern == 0 ? x >= 2 : pattern == 1 ? y >= 2 : (cmptest::hash(i) & 1) != 0;
                    for (int k = 0; k < 3; ++k)
                        px[4 * i + k] = pair[second][k];
                    px[4 * i + 3] = 255;
                }
            uint8_t block[8];
            uint8_t out[64];
            cmp::encode_bc1_block(px.data(), block, false);
            squish::Decompress(out, block, squish::kDxt1);
            EXPECT_LE(max_colour_error(px, out), 4);
            cmp::encode_etc2_rgb_block(px.data(), block);
            cmp::decode_etc2_rgb_block(block, out);
            EXPECT_LE(max_colour_error(px, out), 12);
        }
    }
}

// BC1 may use the three-colour palette but never its black, transparent
// entry: libsquish decodes every pixel opaque.
TEST(CmpBlocks, bc1_never_selects_the_transparent_entry)
{
    const cmptest::Image img = cmptest::make_image(64, 64, 3, 9);
    const std::vector<uint8_t> blocks =
        cmptest::convert(cmptest::swapped_for_compressor(img), 64, 64, 3, CMP_FORMAT_BGR_888, CMP_FORMAT_DXT1);
    int three_colour = 0;
    for (size_t b = 0; b < blocks.size(); b += 8) {
        uint8_t out[64];
        squish::Decompress(out, blocks.data() + b, squish::kDxt1);
        for (int i = 0; i < 16; ++i)
            ASSERT_EQ(out[4 * i + 3], 255);
        const int c0 = blocks[b] | (blocks[b + 1] << 8), c1 = blocks[b + 2] | (blocks[b + 3] << 8);
        three_colour += c0 <= c1;
    }
    EXPECT_GT(three_colour, 0);  // the image does use that palette
}

// ETC2: each of the five modes is chosen where it fits, and the whole set
// decodes with a small mean error.
TEST(CmpBlocks, etc2_uses_every_mode)
{
    std::vector<Rgba> blocks;
    // smooth gradients (planar)
    for (int i = 0; i < 8; ++i) {
        Rgba px;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int p = 4 * (4 * y + x);
                px[p] = uint8_t(20 + 30 * i + 9 * x + 3 * y);
                px[p + 1] = uint8_t(200 - 11 * y - 5 * i);
                px[p + 2] = uint8_t(60 + 7 * x + 8 * y);
                px[p + 3] = 255;
            }
        blocks.push_back(px);
    }
    // two unrelated colour groups scattered over the block (T, H)
    for (uint32_t i = 0; i < 64; ++i) {
        Rgba px;
        const uint32_t h = cmptest::hash(i * 3 + 1), h2 = cmptest::hash(i * 3 + 2);
        for (int j = 0; j < 16; ++j) {
            const bool second = (cmptest::hash(i * 64 + uint32_t(j)) & 3) == 0;
            const int jitter = int(cmptest::hash(i * 977 + uint32_t(j)) % 5) - 2;
            for (int k = 0; k < 3; ++k)
                px[4 * j + k] = uint8_t(std::clamp(int(((second ? h2 : h) >> (8 * k)) & 0xFF) + (second ? 0 : jitter), 0, 255));
            px[4 * j + 3] = 255;
        }
        blocks.push_back(px);
    }
    // halves of very different colours (individual) and of close ones (differential)
    blocks.push_back(flat(10, 200, 30));
    for (int i = 0; i < 16; ++i)
        if (i % 4 >= 2) {
            blocks.back()[4 * i] = 240;
            blocks.back()[4 * i + 1] = 20;
            blocks.back()[4 * i + 2] = 200;
        }
    blocks.push_back(flat(100, 100, 100));
    for (int i = 0; i < 16; ++i)
        if (i / 4 >= 2)
            blocks.back()[4 * i] = 116;

    std::set<cmp::Etc2Mode> modes;
    long long total = 0;
    for (const Rgba& px : blocks) {
        uint8_t block[8];
        uint8_t out[64];
        cmp::encode_etc2_rgb_block(px.data(), block);
        cmp::decode_etc2_rgb_block(block, out);
        modes.insert(cmp::etc2_block_mode(block));
        total += sum_squared_colour_error(px, out);
    }
    EXPECT_EQ(modes.size(), 5u);
    EXPECT_LT(double(total) / double(blocks.size() * 48), 30.0);  // mean squared error per sample
}

// BC4: a block holding 0, 255 and a narrow band between them is served by
// the six-value palette with its exact 0 and 255.
TEST(CmpBlocks, bc4_six_value_palette_for_extremes)
{
    const uint8_t values[16] = {0, 255, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 0, 255, 104};
    uint8_t block[16] = {};
    cmp::encode_bc4_block(values, block);
    EXPECT_LE(block[0], block[1]);  // six-value palette
    uint8_t out[64];
    squish::Decompress(out, block, squish::kDxt5);
    int worst = 0;
    for (int i = 0; i < 16; ++i)
        worst = std::max(worst, std::abs(int(out[4 * i + 3]) - int(values[i])));
    EXPECT_LE(worst, 1);
}

int eac_error(const uint8_t values[16], const uint8_t block[8])
{
    uint8_t out[64];
    cmp::decode_eac_alpha_block(block, out);
    int sum = 0;
    for (int i = 0; i < 16; ++i)
        sum += (int(out[4 * i + 3]) - int(values[i])) * (int(out[4 * i + 3]) - int(values[i]));
    return sum;
}

// The lowest error any base, multiplier and table can reach.
int eac_optimum(const uint8_t values[16])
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

TEST(CmpBlocks, eac_alpha_close_to_exhaustive_search)
{
    uint8_t block[8];
    for (int v : {0, 1, 128, 254, 255}) {
        uint8_t values[16];
        std::fill(values, values + 16, uint8_t(v));
        cmp::encode_eac_alpha_block(values, block);
        EXPECT_EQ(eac_error(values, block), 0) << v;
    }
    long long ours = 0, optimum = 0;
    for (uint32_t n = 0; n < 12; ++n) {
        uint8_t values[16];
        const int lo = int(cmptest::hash(n) % 200), span = 1 + int(cmptest::hash(n + 99) % (n < 6 ? 40 : 255 - lo));
        for (int i = 0; i < 16; ++i)
            values[i] = uint8_t(std::min(255, lo + int(cmptest::hash(n * 16 + uint32_t(i)) % uint32_t(span))));
        cmp::encode_eac_alpha_block(values, block);
        ours += eac_error(values, block);
        optimum += eac_optimum(values);
    }
    EXPECT_LE(double(ours), 1.25 * double(optimum) + 16.0);
}

}  // namespace
