// image_decode_png_test.cpp: the PNG reader over files made with libpng:
// colour types and depths, broken files, sizes the data cannot hold.
#include "image_codecs_internal.h"
#include "image_codecs_test_util.h"
#include "scene_test_fixtures.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

using namespace scene_test;

namespace {

TEST(png_decode, reads_colour_types_and_depths) {
    // RGB 8-bit, 3x2.
    {
        png_spec s{3, 2, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, pattern8(3, 2, 3)};
        auto d = decode(image_decode_png, make_png(s));
        ASSERT_EQ(d->result, 1);
        EXPECT_EQ(d->image.components, 3u);
        EXPECT_EQ(d->image.bits, 8u);
        EXPECT_EQ(d->image.pixels, s.rows);
        auto b = decode(image_decode_png, make_png(s), false);
        EXPECT_EQ(b->image.pixels, flip_rows(s.rows, 2));
    }
    // RGBA 16-bit: samples stay 16-bit, little-endian.
    {
        bytes rows(2 * 2 * 4 * 2);
        for (size_t i = 0; i < rows.size() / 2; ++i) {
            const uint16_t v = uint16_t(i * 4099 + 7);
            std::memcpy(rows.data() + 2 * i, &v, 2);
        }
        png_spec s{2, 2, PNG_COLOR_TYPE_RGB_ALPHA, 16, false, {}, {}, rows};
        auto d = decode(image_decode_png, make_png(s));
        ASSERT_EQ(d->result, 1);
        EXPECT_EQ(d->image.components, 4u);
        EXPECT_EQ(d->image.bits, 16u);
        EXPECT_EQ(d->image.pixels, rows);
    }
    // Grey of 1 bit: 8-bit samples 0 and 255.
    {
        png_spec s{8, 1, PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, {0xA5}};
        auto d = decode(image_decode_png, make_png(s));
        ASSERT_EQ(d->result, 1);
        EXPECT_EQ(d->image.components, 1u);
        EXPECT_EQ(d->image.bits, 8u);
        const bytes want = {255, 0, 255, 0, 0, 255, 0, 255};
        EXPECT_EQ(d->image.pixels, want);
    }
    // Palette with a transparency chunk: 4 components.
    {
        png_spec s{2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {10, 20, 30, 40, 50, 60}, {128}, {1, 0}};
        auto d = decode(image_decode_png, make_png(s));
        ASSERT_EQ(d->result, 1);
        EXPECT_EQ(d->image.components, 4u);
        const bytes want = {40, 50, 60, 255, 10, 20, 30, 128};
        EXPECT_EQ(d->image.pixels, want);
    }
    // Palette of 2 bits: four pixels in one byte, first pixel in the high bits.
    {
        png_spec s{4, 1, PNG_COLOR_TYPE_PALETTE, 2, false, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, {}, {0x1B}};
        auto d = decode(image_decode_png, make_png(s));
        ASSERT_EQ(d->result, 1);
        EXPECT_EQ(d->image.components, 3u);
        EXPECT_EQ(d->image.bits, 8u);
        const bytes want = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
        EXPECT_EQ(d->image.pixels, want);
    }
    // Grey and alpha, interlaced.
    {
        png_spec s{9, 9, PNG_COLOR_TYPE_GRAY_ALPHA, 8, true, {}, {}, pattern8(9, 9, 2)};
        auto d = decode(image_decode_png, make_png(s));
        ASSERT_EQ(d->result, 1);
        EXPECT_EQ(d->image.components, 2u);
        EXPECT_EQ(d->image.pixels, s.rows);
    }
}

TEST(png_decode, refuses_broken_files) {
    png_spec s{4, 4, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, pattern8(4, 4, 3)};
    const bytes good = make_png(s);
    expect_prefixes_refused(image_decode_png, good);

    auto sig = decode(image_decode_png, bytes{0x89, 'P', 'N'});
    EXPECT_EQ(sig->result, -3);
    EXPECT_EQ(sig->log.AllErrors(), "(loading png 'test.img'= unable to read signature)\n");

    bytes magic = good;
    magic[1] = 'Q';
    auto m = decode(image_decode_png, magic);
    EXPECT_EQ(m->result, -4);
    EXPECT_EQ(m->log.AllErrors(), "(loading png 'test.img'= not a png type)\n");

    // A damaged byte inside the image data: CRC or inflate error.
    bytes damaged = good;
    damaged[good.size() - 20] ^= 0xFF;
    auto d = decode(image_decode_png, damaged);
    EXPECT_EQ(d->result, -4);
    EXPECT_TRUE(d->image.pixels.empty());
    EXPECT_NE(d->log.AllErrors().find("(loading png 'test.img'= "), std::string::npos);
}

TEST(png_decode, refuses_sizes_its_data_cannot_hold) {
    // Width and height patched to 60000 x 60000 (the CRC patched too).
    png_spec s{4, 4, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, pattern8(4, 4, 3)};
    bytes file = make_png(s);
    const uint8_t big[8] = {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60};
    std::memcpy(file.data() + 16, big, 8);
    const uint32_t crc = uint32_t(crc32(0, file.data() + 12, 17));
    for (int i = 0; i < 4; ++i) {
        file[29 + i] = uint8_t(crc >> (24 - 8 * i));
    }
    auto d = decode(image_decode_png, file);
    EXPECT_EQ(d->result, -7);
    EXPECT_TRUE(d->image.pixels.empty());
}

}  // namespace
