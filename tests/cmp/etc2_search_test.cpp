// How well the ETC2 and EAC searches fit: blocks made of an ETC2 block's own
// colours come back exactly, a pair of colours whose best fit clamps a
// channel is found, the fixtures (voxel textures, dithering, a photo,
// gradients, cut-outs) reach their quality under both searches, and the
// edges of cut-outs come close to the best EAC block.
#include "jx/cmp/cmp_blocks.h"
#include "cmp_test_util.h"
#include "etc2_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

using cmptest::Image;
using Rgba = std::array<uint8_t, 64>;

int colour_error(const Rgba& px, const uint8_t block[8])
{
    uint8_t out[64];
    cmp::decode_etc2_rgb_block(block, out);
    int sum = 0;
    for (size_t i = 0; i < 16; ++i)
        for (size_t k = 0; k < 3; ++k)
            sum += (int(out[4 * i + k]) - px[4 * i + k]) * (int(out[4 * i + k]) - px[4 * i + k]);
    return sum;
}

// Blocks that decode from hashed block values (planar ones left out: they
// are smooth), so that some block holds their colours exactly. Under the
// wide search, T and H blocks (two colours, spread by a distance, often
// clamped) come back exactly; individual and differential ones (bases and
// tables at random, clamping often) mostly.
TEST(Etc2Search, blocks_of_a_blocks_own_colours_come_back_exactly)
{
    int count[5] = {}, exact[5] = {};
    for (uint32_t n = 0; n < 1500; ++n) {
        uint8_t source[8];
        for (uint32_t i = 0; i < 8; ++i)
            source[i] = uint8_t(cmptest::hash(n * 8 + i));
        const cmp::Etc2Mode mode = cmp::etc2_block_mode(source);
        if (mode == cmp::Etc2Mode::planar)
            continue;
        Rgba px;
        cmp::decode_etc2_rgb_block(source, px.data());
        uint8_t block[8];
        cmp::encode_etc2_rgb_block(px.data(), block, cmp::Etc2Search::wide);
        ++count[int(mode)];
        exact[int(mode)] += colour_error(px, block) == 0;
    }
    for (const cmp::Etc2Mode mode : {cmp::Etc2Mode::t, cmp::Etc2Mode::h}) {
        EXPECT_GT(count[int(mode)], 20);
        EXPECT_EQ(exact[int(mode)], count[int(mode)]) << "mode " << int(mode);
    }
    for (const cmp::Etc2Mode mode : {cmp::Etc2Mode::individual, cmp::Etc2Mode::differential}) {
        EXPECT_GT(count[int(mode)], 300);
        EXPECT_GE(4 * exact[int(mode)], 3 * count[int(mode)]) << "mode " << int(mode);
    }
}

// Two violets whose best fit is a differential block with green's base at
// 0, the lighter colour the base plus a modifier and the darker one the
// base less one with green clamped at 0 (squared error 220 in all, found by
// trying every base of both subblocks): both searches find it.
TEST(Etc2Search, finds_the_fit_that_clamps_a_channel)
{
    const int kLight[3] = {110, 30, 170}, kDark[3] = {72, 6, 128};
    const char* kRows[4] = {"llll", "llld", "llld", "lldd"};
    Rgba px;
    for (size_t i = 0; i < 16; ++i) {
        const int* c = kRows[i / 4][i % 4] == 'l' ? kLight : kDark;
        for (size_t k = 0; k < 3; ++k)
            px[4 * i + k] = uint8_t(c[k]);
        px[4 * i + 3] = 255;
    }
    for (const cmp::Etc2Search search : {cmp::Etc2Search::usual, cmp::Etc2Search::wide}) {
        uint8_t block[8];
        cmp::encode_etc2_rgb_block(px.data(), block, search);
        EXPECT_EQ(colour_error(px, block), 220);
        EXPECT_EQ(cmp::etc2_block_mode(block), cmp::Etc2Mode::differential);
    }
}

// PSNR of decoded colour against the picture's (weighted by alpha when it
// has alpha) and of decoded alpha.
struct Quality {
    double colour, alpha;
};

Quality quality(const Image& img, const std::vector<uint8_t>& decoded)
{
    return {cmptest::visible_colour_psnr(img, decoded),
            img.components == 4 ? cmptest::psnr_channel(img, 3, decoded, 3) : 99.0};
}

// Each fixture through CMP_ConvertTexture (16 to 32 pixels wide: the wide
// search) and block by block with the usual search reaches at least these
// PSNRs, colour and alpha. A far wider offline search (every base of the
// ETC1 modes, every colour against each seed for T and H, planes in a
// window of 11 steps, every EAC base) reaches at most 0.4 dB more on any.
TEST(Etc2Search, fixtures_reach_their_quality)
{
    struct Case {
        const char* name;
        double wide_colour, usual_colour, wide_alpha, usual_alpha;
    };
    const Case kCases[] = {
        {"panels", 32.15, 32.15, 0, 0},       {"planks", 29.55, 29.55, 0, 0},
        {"stone", 37.7, 37.65, 0, 0},         {"ore", 33.7, 33.7, 0, 0},
        {"grass_side_rgb", 30.7, 30.7, 0, 0}, {"sand", 36.05, 36.05, 0, 0},
        {"dither_2", 37.45, 37.45, 0, 0},     {"dither_4", 20.25, 20.25, 0, 0},
        {"photo", 35.2, 35.2, 0, 0},          {"gradients", 46.75, 46.75, 0, 0},
        {"grass_side", 35.5, 35.5, 55.5, 52.9}, {"sprite", 35.0, 34.9, 42.2, 42.2},
    };
    const std::vector<cmptest::Fixture> fixtures = cmptest::etc2_fixtures();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const auto f = std::find_if(fixtures.begin(), fixtures.end(), [&](const auto& x) { return x.name == c.name; });
        ASSERT_NE(f, fixtures.end());
        const Image& img = f->image;
        const bool rgba = img.components == 4;
        const cmptest::Codec codec = rgba ? cmptest::Codec::etc2_rgba : cmptest::Codec::etc2_rgb;
        const std::vector<uint8_t> converted =
            rgba ? cmptest::convert(img.pixels, img.width, img.height, 4, CMP_FORMAT_RGBA_8888, CMP_FORMAT_ETC2_RGBA)
                 : cmptest::convert(cmptest::swapped_for_compressor(img), img.width, img.height, 3,
                                    CMP_FORMAT_RGB_888, CMP_FORMAT_ETC2_RGB);
        const Quality wide = quality(img, cmptest::decode(codec, converted, img.width, img.height));
        const Quality usual = quality(img, cmptest::decode(codec, etc2_blocks(img, cmp::Etc2Search::usual), img.width, img.height));
        EXPECT_GE(wide.colour, c.wide_colour);
        EXPECT_GE(usual.colour, c.usual_colour);
        if (rgba) {
            EXPECT_GE(wide.alpha, c.wide_alpha);
            EXPECT_GE(usual.alpha, c.usual_alpha);
        }
    }
}

// The edges of cut-outs (0, 255 and one to three values between, at random
// places): the usual search comes within a quarter of the best EAC block's
// summed error, the wide one within a tenth.
TEST(Etc2Search, eac_cut_out_edges_near_the_best_block)
{
    long long usual = 0, wide = 0, optimum = 0;
    for (uint32_t n = 0; n < 24; ++n) {
        int between[3];
        for (uint32_t j = 0; j < 3; ++j)
            between[j] = 1 + int(cmptest::hash(n * 7 + 1 + j) % 254);
        const uint32_t kinds = 3 + 1 + cmptest::hash(n * 7) % 3;  // 0, 255 twice as often, the values between
        uint8_t values[16];
        for (uint32_t i = 0; i < 16; ++i) {
            const uint32_t h = cmptest::hash(n * 64 + i) % kinds;
            values[i] = h == 0 ? 0 : h <= 2 ? 255 : uint8_t(between[h - 3]);
        }
        uint8_t block[8];
        cmp::encode_eac_alpha_block(values, block, cmp::Etc2Search::usual);
        usual += cmptest::eac_error(values, block);
        cmp::encode_eac_alpha_block(values, block, cmp::Etc2Search::wide);
        wide += cmptest::eac_error(values, block);
        optimum += cmptest::eac_optimum(values);
    }
    EXPECT_LE(double(usual), 1.25 * double(optimum));
    EXPECT_LE(double(wide), 1.1 * double(optimum));
}

}  // namespace
