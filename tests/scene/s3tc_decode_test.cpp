// s3tc_decode_test.cpp: DXT1, DXT3 and DXT5 block decoding on hand-made
// blocks, including short block data and sizes that are not multiples of 4.
#include "jx/scene/s3tc_decode.h"

#include <gtest/gtest.h>

#include <vector>

using namespace jx;

namespace {

using bytes = std::vector<uint8_t>;

// A colour block: endpoints c0, c1 (RGB565) and 16 two-bit indices.
bytes colour_block(uint16_t c0, uint16_t c1, const int (&indices)[16]) {
    uint32_t bits = 0;
    for (int i = 0; i < 16; ++i) {
        bits |= uint32_t(indices[i]) << (2 * i);
    }
    return {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
            uint8_t(bits), uint8_t(bits >> 8), uint8_t(bits >> 16), uint8_t(bits >> 24)};
}

constexpr int kRamp[16] = {0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
constexpr uint16_t kRed = 0xF800, kBlue = 0x001F;

TEST(s3tc_decode, dxt1_four_colour_palette) {
    const bytes block = colour_block(kRed, kBlue, kRamp);  // c0 > c1
    bytes pixels(4 * 4 * 4, 0xEE);
    EXPECT_TRUE(s3tc_decode_dxt1(block.data(), block.size(), 4, 4, pixels.data(), pixels.size()));
    const uint8_t want[4][4] = {{255, 0, 0, 0}, {0, 0, 255, 0}, {170, 0, 85, 0}, {85, 0, 170, 0}};
    for (int i = 0; i < 16; ++i) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(pixels[i * 4 + k], want[i % 4][k]) << i << "," << k;
        }
    }
}

TEST(s3tc_decode, dxt1_three_colour_palette_when_c0_not_above_c1) {
    // c0 = c1: indices 0 to 2 give c0, index 3 zero bytes.
    const uint16_t c = 0x8410;  // r 16, g 32, b 16 -> 132, 130, 132
    const bytes block = colour_block(c, c, kRamp);
    bytes pixels(64);
    ASSERT_TRUE(s3tc_decode_dxt1(block.data(), block.size(), 4, 4, pixels.data(), pixels.size()));
    const uint8_t want_c[4] = {132, 130, 132, 0};
    for (int i = 0; i < 16; ++i) {
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(pixels[i * 4 + k], i % 4 == 3 ? 0 : want_c[k]) << i;
        }
    }
    // c0 < c1: the third entry is the mean.
    const bytes mean = colour_block(kBlue, kRed, kRamp);
    ASSERT_TRUE(s3tc_decode_dxt1(mean.data(), mean.size(), 4, 4, pixels.data(), pixels.size()));
    EXPECT_EQ(pixels[2 * 4 + 0], 127);
    EXPECT_EQ(pixels[2 * 4 + 2], 127);
}

TEST(s3tc_decode, dxt35_colour_always_four_colours_and_alpha_halves) {
    // c0 < c1 would be three-colour in DXT1; DXT3/5 colour ignores that.
    bytes block(8, 0);
    // DXT3 alpha: pixel i gets nibble i (0..15) -> i * 17.
    for (int i = 0; i < 8; ++i) {
        block[i] = uint8_t((2 * i) | ((2 * i + 1) << 4));
    }
    const bytes colour = colour_block(kBlue, kRed, kRamp);
    block.insert(block.end(), colour.begin(), colour.end());
    bytes pixels(64);
    ASSERT_TRUE(s3tc_decode_dxt35_colour(block.data(), block.size(), 4, 4, pixels.data(), pixels.size()));
    EXPECT_EQ(pixels[2 * 4 + 0], 85);  // (2*0 + 255) / 3
    EXPECT_EQ(pixels[2 * 4 + 2], 170);
    EXPECT_EQ(pixels[3], 0);           // alpha left at 0
    ASSERT_TRUE(s3tc_decode_dxt3_alpha(block.data(), block.size(), 4, 4, pixels.data(), pixels.size()));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(pixels[i * 4 + 3], i * 17) << i;
    }
    EXPECT_EQ(pixels[2 * 4 + 0], 85);  // colour untouched

    // DXT5 alpha: endpoints 200 and 100 (8 values), codes 0..7 then 0..7.
    bytes five(16, 0);
    five[0] = 200;
    five[1] = 100;
    uint64_t codes = 0;
    for (int i = 0; i < 16; ++i) {
        codes |= uint64_t(i % 8) << (3 * i);
    }
    for (int k = 0; k < 6; ++k) {
        five[2 + k] = uint8_t(codes >> (8 * k));
    }
    ASSERT_TRUE(s3tc_decode_dxt5_alpha(five.data(), five.size(), 4, 4, pixels.data(), pixels.size()));
    const int want8[8] = {200, 100, 185, 171, 157, 142, 128, 114};
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(pixels[i * 4 + 3], want8[i % 8]) << i;
    }
    // Endpoints 100 and 200: six values plus 0 and 255.
    five[0] = 100;
    five[1] = 200;
    ASSERT_TRUE(s3tc_decode_dxt5_alpha(five.data(), five.size(), 4, 4, pixels.data(), pixels.size()));
    const int want6[8] = {100, 200, 120, 140, 160, 180, 0, 255};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(pixels[i * 4 + 3], want6[i]) << i;
    }
}

TEST(s3tc_decode, clips_edge_blocks_of_odd_sizes) {
    // 6x5 needs 2x2 blocks; each block a flat colour of its own.
    bytes blocks;
    const uint16_t colours[4] = {kRed, kBlue, 0x07E0, 0xFFFF};
    for (uint16_t c : colours) {
        const bytes b = colour_block(c, 0, {});
        blocks.insert(blocks.end(), b.begin(), b.end());
    }
    bytes pixels(6 * 5 * 4);
    ASSERT_TRUE(s3tc_decode_dxt1(blocks.data(), blocks.size(), 6, 5, pixels.data(), pixels.size()));
    auto red_at = [&](int x, int y) { return pixels[(y * 6 + x) * 4 + 0]; };
    auto blue_at = [&](int x, int y) { return pixels[(y * 6 + x) * 4 + 2]; };
    EXPECT_EQ(red_at(3, 3), 255);   // block 0
    EXPECT_EQ(blue_at(5, 0), 255);  // block 1, clipped to 2 columns
    EXPECT_EQ(red_at(0, 4), 0);     // block 2 (green)
    EXPECT_EQ(blue_at(5, 4), 255);  // block 3 (white)
    EXPECT_EQ(red_at(5, 4), 255);
}

TEST(s3tc_decode, short_blocks_decode_what_is_there_and_report_false) {
    const bytes one = colour_block(kRed, kRed, {});
    bytes pixels(8 * 8 * 4, 7);
    // An 8x8 image needs 4 blocks; only one (and a partial one) is given.
    bytes data = one;
    data.push_back(1);
    EXPECT_FALSE(s3tc_decode_dxt1(data.data(), data.size(), 8, 8, pixels.data(), pixels.size()));
    EXPECT_EQ(pixels[0], 255);             // first block decoded
    EXPECT_EQ(pixels[(0 * 8 + 4) * 4], 7);  // second block not touched
    EXPECT_FALSE(s3tc_decode_dxt35_colour(data.data(), data.size(), 4, 4, pixels.data(), 64));
    EXPECT_FALSE(s3tc_decode_dxt1(nullptr, 0, 4, 4, pixels.data(), 64));
    // A pixel list of the wrong size is not written at all.
    bytes small(60, 9);
    EXPECT_FALSE(s3tc_decode_dxt1(one.data(), one.size(), 4, 4, small.data(), small.size()));
    EXPECT_EQ(small, bytes(60, 9));
}

TEST(s3tc_decode, list_forms_match_the_buffer_forms) {
    const bytes block = colour_block(kRed, kBlue, kRamp);
    jxlist<uint8> blocks;
    blocks.AppendRange(block.data(), block.size());
    jxlist<uint8> pixels(4 * 4 * 4, 0);
    EXPECT_TRUE(jxs3tc_decode_dxt1(blocks, 4, 4, pixels));
    EXPECT_EQ(pixels[2 * 4 + 0], 170);
    jxlist<uint8> empty;
    EXPECT_FALSE(jxs3tc_decode_dxt35_colour(empty, 4, 4, pixels));
    jxlist<uint8> wrong(10, 0);
    EXPECT_FALSE(jxs3tc_decode_dxt1(blocks, 4, 4, wrong));
}

}  // namespace
