// The block encoders one block at a time: flat and two-colour blocks, the
// ETC2 modes, the BC1 palette choice, the BC1 fit weighted by alpha, BC4's
// six-value palette and the EAC search against an exhaustive one.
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

// Blocks that mix transparent and visible pixels, from a sprite: its
// colours, its alpha patterns.
std::vector<Rgba> mixed_blocks()
{
    const cmptest::Image img = cmptest::make_sprite(64, 64, 3);
    std::vector<Rgba> blocks;
    for (uint32_t by = 0; by < 16; ++by)
        for (uint32_t bx = 0; bx < 16; ++bx) {
            Rgba px;
            bool transparent = false, visible = false;
            for (uint32_t i = 0; i < 16; ++i)
                for (uint32_t k = 0; k < 4; ++k) {
                    px[4 * i + k] = img.at(bx * 4 + i % 4, by * 4 + i / 4, k);
                    transparent = transparent || (k == 3 && px[4 * i + k] == 0);
                    visible = visible || (k == 3 && px[4 * i + k] != 0);
                }
            if (transparent && visible)
                blocks.push_back(px);
        }
    return blocks;
}

std::array<uint8_t, 16> alphas(const Rgba& px)
{
    std::array<uint8_t, 16> a;
    for (int i = 0; i < 16; ++i)
        a[i] = px[4 * i + 3];
    return a;
}

// The colour under alpha 0 takes no part in a weighted fit: whatever it is,
// the end points and the visible pixels' selectors stay.
TEST(CmpBlocks, bc1_weighted_ignores_the_colour_under_alpha_0)
{
    const std::vector<Rgba> blocks = mixed_blocks();
    ASSERT_GT(blocks.size(), 20u);
    for (size_t b = 0; b < blocks.size(); ++b) {
        SCOPED_TRACE(b);
        const Rgba& px = blocks[b];
        Rgba other = px;
        for (int i = 0; i < 16; ++i)
            if (px[4 * i + 3] == 0)
                for (int k = 0; k < 3; ++k)
                    other[4 * i + k] = uint8_t(cmptest::hash(uint32_t(b * 64 + 4 * i + k)));
        for (const bool four : {true, false}) {
            uint8_t want[8], got[8];
            cmp::encode_bc1_block_weighted(px.data(), alphas(px).data(), want, four);
            cmp::encode_bc1_block_weighted(other.data(), alphas(other).data(), got, four);
            EXPECT_TRUE(std::equal(want, want + 4, got));
            const uint32_t want_bits = want[4] | (want[5] << 8) | (want[6] << 16) | (uint32_t(want[7]) << 24);
            const uint32_t got_bits = got[4] | (got[5] << 8) | (got[6] << 16) | (uint32_t(got[7]) << 24);
            for (int i = 0; i < 16; ++i) {
                if (px[4 * i + 3] != 0) {
                    EXPECT_EQ((want_bits >> (2 * i)) & 3, (got_bits >> (2 * i)) & 3) << "pixel " << i;
                }
            }
        }
    }
}

// Weighted by alpha, the visible colour of mixed blocks is fitted at least
// as well as libsquish's weighted cluster fit fits it (within a small
// margin), and far better than a fit that counts the hidden black.
TEST(CmpBlocks, bc1_weighted_fits_the_visible_colour)
{
    double ours = 0, squish_weighted = 0, plain = 0;
    for (const Rgba& px : mixed_blocks()) {
        const auto error = [&](const uint8_t colour_block[8]) {
            uint8_t block[16] = {};
            std::copy_n(colour_block, 8, block + 8);
            uint8_t out[64];
            squish::Decompress(out, block, squish::kDxt5);
            double sum = 0;
            for (int i = 0; i < 16; ++i)
                for (int k = 0; k < 3; ++k)
                    sum += px[4 * i + 3] * double(int(px[4 * i + k]) - int(out[4 * i + k])) *
                           double(int(px[4 * i + k]) - int(out[4 * i + k]));
            return sum;
        };
        uint8_t block[16];
        cmp::encode_bc1_block_weighted(px.data(), alphas(px).data(), block, true);
        ours += error(block);
        cmp::encode_bc1_block(px.data(), block, true);
        plain += error(block);
        squish::Compress(px.data(), block, squish::kDxt5 | squish::kColourClusterFit | squish::kWeightColourByAlpha);
        squish_weighted += error(block + 8);
    }
    EXPECT_LT(ours, squish_weighted * 1.1);
    EXPECT_LT(ours * 2, plain);  // 3 dB at least
}

// A block whose pixels all weigh the same, opaque ones above all, is fitted
// as plain BC1 fits it.
TEST(CmpBlocks, bc1_weighted_blocks_of_one_weight_are_plain_bc1)
{
    const cmptest::Image img = cmptest::make_image(32, 32, 4, 11);
    for (const uint8_t weight : {0, 1, 128, 255}) {
        SCOPED_TRACE(int(weight));
        const std::array<uint8_t, 16> weights = [&] {
            std::array<uint8_t, 16> w;
            w.fill(weight);
            return w;
        }();
        for (uint32_t b = 0; b < 64; ++b) {
            Rgba px;
            for (uint32_t i = 0; i < 16; ++i)
                for (uint32_t k = 0; k < 4; ++k)
                    px[4 * i + k] = img.at((b % 8) * 4 + i % 4, (b / 8) * 4 + i / 4, k);
            for (const bool four : {true, false}) {
                uint8_t want[8], got[8];
                cmp::encode_bc1_block(px.data(), want, four);
                cmp::encode_bc1_block_weighted(px.data(), weights.data(), got, four);
                EXPECT_TRUE(std::equal(want, want + 8, got)) << "block " << b;
            }
        }
    }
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

TEST(CmpBlocks, eac_alpha_close_to_exhaustive_search)
{
    uint8_t block[8];
    for (int v : {0, 1, 128, 254, 255}) {
        uint8_t values[16];
        std::fill(values, values + 16, uint8_t(v));
        cmp::encode_eac_alpha_block(values, block);
        EXPECT_EQ(cmptest::eac_error(values, block), 0) << v;
    }
    long long ours = 0, optimum = 0;
    for (uint32_t n = 0; n < 12; ++n) {
        uint8_t values[16];
        const int lo = int(cmptest::hash(n) % 200), span = 1 + int(cmptest::hash(n + 99) % (n < 6 ? 40 : 255 - lo));
        for (int i = 0; i < 16; ++i)
            values[i] = uint8_t(std::min(255, lo + int(cmptest::hash(n * 16 + uint32_t(i)) % uint32_t(span))));
        cmp::encode_eac_alpha_block(values, block);
        ours += cmptest::eac_error(values, block);
        optimum += cmptest::eac_optimum(values);
    }
    EXPECT_LE(double(ours), 1.25 * double(optimum) + 16.0);
}

}  // namespace
