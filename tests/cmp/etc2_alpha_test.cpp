// ETC2 RGBA colour fitted in proportion to alpha: visible pixels beside
// transparent ones of a wildly different colour come back close, the colour
// under alpha 0 plays no part, blocks of one alpha are fitted as RGB blocks
// are.
#include "jx/cmp/cmp_blocks.h"
#include "cmp_test_util.h"
#include "etc2_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using cmptest::Image;
using Rgba = std::array<uint8_t, 64>;
constexpr cmp::Etc2Search kSearches[] = {cmp::Etc2Search::usual, cmp::Etc2Search::wide};

std::array<uint8_t, 16> alphas(const Rgba& px)
{
    std::array<uint8_t, 16> a;
    for (int i = 0; i < 16; ++i)
        a[size_t(i)] = px[size_t(4 * i + 3)];
    return a;
}

// The block at (bx, by) of an RGBA picture.
Rgba block_of(const Image& img, uint32_t bx, uint32_t by)
{
    Rgba px;
    for (uint32_t i = 0; i < 16; ++i)
        for (uint32_t k = 0; k < 4; ++k)
            px[4 * i + k] = img.at(bx * 4 + i % 4, by * 4 + i / 4, k);
    return px;
}

// Blocks that mix transparent and visible pixels, from the cut-out fixtures
// and a sprite.
std::vector<Rgba> mixed_blocks()
{
    std::vector<Image> pictures;
    for (const cmptest::Fixture& f : cmptest::etc2_fixtures())
        if (f.image.components == 4)
            pictures.push_back(f.image);
    std::vector<Rgba> blocks;
    for (const Image& img : pictures)
        for (uint32_t by = 0; by < img.height / 4; ++by)
            for (uint32_t bx = 0; bx < img.width / 4; ++bx) {
                const Rgba px = block_of(img, bx, by);
                const std::array<uint8_t, 16> a = alphas(px);
                if (*std::min_element(a.begin(), a.end()) == 0 && *std::max_element(a.begin(), a.end()) > 0)
                    blocks.push_back(px);
            }
    return blocks;
}

// The reported kind of pixel: a dark violet (72, 6, 128) and a mid violet
// outline beside transparent pixels holding a leftover green and white.
// Fitted as if every pixel were opaque, the block came back greenish
// (28, 62, 147); fitted by alpha, every visible pixel comes back within a
// few levels, whichever search.
TEST(Etc2Alpha, dark_outline_beside_transparent_green_keeps_its_colour)
{
    const int kDark[3] = {72, 6, 128}, kMid[3] = {110, 30, 170}, kGreen[3] = {40, 200, 60}, kWhite[3] = {255, 255, 255};
    // Rows of the block: d dark, m mid, g green and w white (transparent).
    const char* kRows[4] = {"wwgg", "wgdd", "gddm", "gdmm"};
    Rgba px;
    for (int i = 0; i < 16; ++i) {
        const char c = kRows[i / 4][i % 4];
        const int* colour = c == 'd' ? kDark : c == 'm' ? kMid : c == 'g' ? kGreen : kWhite;
        for (int k = 0; k < 3; ++k)
            px[size_t(4 * i + k)] = uint8_t(colour[k]);
        px[size_t(4 * i + 3)] = (c == 'd' || c == 'm') ? 255 : 0;
    }
    const std::array<uint8_t, 16> a = alphas(px);
    for (const cmp::Etc2Search search : kSearches) {
        uint8_t block[8], out[64];
        cmp::encode_etc2_rgb_block_weighted(px.data(), a.data(), block, search);
        cmp::decode_etc2_rgb_block(block, out);
        for (int i = 0; i < 16; ++i) {
            if (a[size_t(i)] == 0)
                continue;
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(out[4 * i + k], px[size_t(4 * i + k)], 6) << "pixel " << i << " channel " << k;
        }
    }
}

// Cut-out pictures through CMP_ConvertTexture: the visible colour (error
// weighted by alpha) at least these PSNRs. A fit that counts the hidden
// colours loses 4 to 20 dB on them.
TEST(Etc2Alpha, cut_outs_show_their_colour)
{
    struct Case {
        const char* name;
        double psnr;
    };
    const Case kCases[] = {{"grass_side", 35.4}, {"dye_violet", 39.7}, {"gem_red", 35.8}, {"leaves", 35.7}, {"sprite", 34.9}};
    const std::vector<cmptest::Fixture> fixtures = cmptest::etc2_fixtures();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto f = std::find_if(fixtures.begin(), fixtures.end(), [&](const auto& x) { return x.name == c.name; });
        ASSERT_NE(f, fixtures.end());
        const Image& img = f->image;
        const std::vector<uint8_t> blocks =
            cmptest::convert(img.pixels, img.width, img.height, 4, CMP_FORMAT_RGBA_8888, CMP_FORMAT_ETC2_RGBA);
        EXPECT_GE(cmptest::visible_colour_psnr(img, cmptest::decode(cmptest::Codec::etc2_rgba, blocks, img.width, img.height)), c.psnr);
    }
}

// The colour under alpha 0 plays no part: whatever it is, every visible
// pixel decodes to the same colour (only the indices of the hidden pixels
// may differ), in mixed blocks of every mode.
TEST(Etc2Alpha, colour_under_alpha_0_plays_no_part)
{
    const std::vector<Rgba> blocks = mixed_blocks();
    ASSERT_GT(blocks.size(), 40u);
    for (size_t b = 0; b < blocks.size(); ++b) {
        const std::array<uint8_t, 16> a = alphas(blocks[b]);
        for (const cmp::Etc2Search search : kSearches) {
            uint8_t first[8], first_out[64];
            cmp::encode_etc2_rgb_block_weighted(blocks[b].data(), a.data(), first, search);
            cmp::decode_etc2_rgb_block(first, first_out);
            for (uint32_t variant = 0; variant < 3; ++variant) {
                Rgba px = blocks[b];
                for (uint32_t i = 0; i < 16; ++i)
                    if (a[i] == 0)
                        for (uint32_t k = 0; k < 3; ++k)
                            px[4 * i + k] = variant == 0 ? 0 : variant == 1 ? 255 : uint8_t(cmptest::hash(b * 97 + i * 3 + k));
                uint8_t block[8], out[64];
                cmp::encode_etc2_rgb_block_weighted(px.data(), a.data(), block, search);
                cmp::decode_etc2_rgb_block(block, out);
                EXPECT_EQ(cmp::etc2_block_mode(block), cmp::etc2_block_mode(first)) << "block " << b;
                for (int i = 0; i < 16; ++i) {
                    if (a[size_t(i)] == 0)
                        continue;
                    for (int k = 0; k < 3; ++k)
                        EXPECT_EQ(out[4 * i + k], first_out[4 * i + k]) << "block " << b << " pixel " << i;
                }
            }
        }
    }
}

// Weighted by alpha, the visible colour of mixed blocks is fitted far better
// than a fit that counts every pixel alike fits it.
TEST(Etc2Alpha, weighted_fit_beats_the_plain_fit_on_visible_colour)
{
    long long weighted = 0, plain = 0;
    for (const Rgba& px : mixed_blocks()) {
        const std::array<uint8_t, 16> a = alphas(px);
        uint8_t w_block[8], p_block[8], w_out[64], p_out[64];
        cmp::encode_etc2_rgb_block_weighted(px.data(), a.data(), w_block);
        cmp::encode_etc2_rgb_block(px.data(), p_block);
        cmp::decode_etc2_rgb_block(w_block, w_out);
        cmp::decode_etc2_rgb_block(p_block, p_out);
        for (int i = 0; i < 16; ++i)
            for (int k = 0; k < 3; ++k) {
                const int dw = int(w_out[4 * i + k]) - px[size_t(4 * i + k)];
                const int dp = int(p_out[4 * i + k]) - px[size_t(4 * i + k)];
                weighted += a[size_t(i)] * dw * dw;
                plain += a[size_t(i)] * dp * dp;
            }
    }
    EXPECT_LT(double(weighted), 0.2 * double(plain));
}

// A block whose pixels all have one alpha (opaque, half or fully
// transparent) is fitted as an RGB block: the same bytes.
TEST(Etc2Alpha, blocks_of_one_alpha_are_fitted_as_rgb_blocks)
{
    const Image img = cmptest::make_image(32, 32, 4, 21);
    for (const uint8_t alpha : {255, 128, 0})
        for (uint32_t b = 0; b < 64; ++b) {
            Rgba px = block_of(img, b % 8, b / 8);
            for (int i = 0; i < 16; ++i)
                px[size_t(4 * i + 3)] = alpha;
            const std::array<uint8_t, 16> a = alphas(px);
            for (const cmp::Etc2Search search : kSearches) {
                uint8_t want[8], got[8];
                cmp::encode_etc2_rgb_block(px.data(), want, search);
                cmp::encode_etc2_rgb_block_weighted(px.data(), a.data(), got, search);
                EXPECT_TRUE(std::equal(want, want + 8, got)) << "alpha " << int(alpha) << " block " << b;
            }
        }
}

}  // namespace
