// image_decode_png_test.cpp: the PNG reader over files made with libpng:
// colour types and depths, broken files, sizes the data cannot hold.
#include "jx/scene/image_codecs_internal.h"
#include "image_codecs_test_util.h"
#include "scene_test_fixtures.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <string>

using namespace jx;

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

// The first chunks of a small valid PNG (signature and header), then a
// chunk of the given type claiming length bytes of which only 20 follow.
bytes png_with_claim(const char* type, uint32_t length) {
    png_spec s{2, 2, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, pattern8(2, 2, 1)};
    const bytes good = make_png(s);
    bytes file(good.begin(), good.begin() + 8 + 25);  // signature, IHDR
    for (int i = 0; i < 4; ++i) {
        file.push_back(uint8_t(length >> (24 - 8 * i)));
    }
    file.insert(file.end(), type, type + 4);
    for (int i = 0; i < 20; ++i) {
        file.push_back(uint8_t('a' + i));
    }
    return file;
}

TEST(png_decode, refuses_a_chunk_longer_than_the_rest_of_the_file) {
    // Refused as the chunk's header is read, before anything is allocated
    // for it: 20 bytes follow the header, 16 of them before a CRC.
    struct Case { const char* type; uint32_t length; const char* message; };
    const Case kCases[] = {
        {"tEXt", 0x40000000u, "tEXt chunk claims 1073741824 bytes, more than the 16 left in the file"},
        {"zTXt", 0x40000000u, "zTXt chunk claims 1073741824 bytes, more than the 16 left in the file"},
        {"iTXt", 0x40000000u, "iTXt chunk claims 1073741824 bytes, more than the 16 left in the file"},
        {"pCAL", 0x40000000u, "pCAL chunk claims 1073741824 bytes, more than the 16 left in the file"},
        {"sCAL", 0x40000000u, "sCAL chunk claims 1073741824 bytes, more than the 16 left in the file"},
        {"sPLT", 0x80000000u, "sPLT chunk claims 2147483648 bytes, more than the 16 left in the file"},
        {"IDAT", 0xFFFFFFFFu, "IDAT chunk claims 4294967295 bytes, more than the 16 left in the file"},
        {"ab\x01" "d", 17, "ab?d chunk claims 17 bytes, more than the 16 left in the file"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        auto d = decode(image_decode_png, png_with_claim(c.type, c.length));
        EXPECT_EQ(d->result, -4);
        EXPECT_TRUE(d->image.pixels.empty());
        EXPECT_EQ(d->log.AllErrors(), std::string("(loading png 'test.img'= ") + c.message + ")\n");
    }
    // A chunk of exactly what is left (16 bytes and its CRC) is no claim
    // past the file: libpng reads it, and fails on what comes after.
    auto exact = decode(image_decode_png, png_with_claim("tEXt", 16));
    EXPECT_EQ(exact->result, -4);
    EXPECT_EQ(exact->log.AllErrors().find("claims"), std::string::npos) << exact->log.AllErrors();
}

TEST(png_decode, reads_palettes_with_and_without_transparency_in_both_row_orders) {
    // 1-, 4- and 8-bit palettes, interlaced or not, the highest index the
    // palette's last entry; the transparency chunk covers the first entries
    // only, the others are opaque.
    struct Case { const char* what; int depth; bool interlaced; bool alpha; };
    const Case kCases[] = {
        {"1 bit", 1, false, false},
        {"4 bits, transparency", 4, false, true},
        {"8 bits, interlaced, transparency", 8, true, true},
        {"2 bits, interlaced", 2, true, false},
    };
    const uint32_t w = 9, h = 7;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const uint32_t entries = std::min(1u << c.depth, 13u);
        bytes palette, alpha = {0, 77};
        for (uint32_t i = 0; i < entries; ++i) {
            palette.insert(palette.end(), {uint8_t(i * 19), uint8_t(200 - i * 7), uint8_t(i * i)});
        }
        // Indices packed as the file stores them, first pixel in the high bits.
        const uint32_t row_bytes = (w * c.depth + 7) / 8;
        bytes rows(row_bytes * h, 0);
        bytes want;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const uint32_t index = (x * 5 + y * 3) % entries;
                const uint32_t bit = x * c.depth;
                rows[y * row_bytes + bit / 8] |= uint8_t(index << (8 - c.depth - bit % 8));
                want.insert(want.end(), palette.begin() + index * 3, palette.begin() + index * 3 + 3);
                if (c.alpha) {
                    want.push_back(index < alpha.size() ? alpha[index] : 255);
                }
            }
        }
        png_spec s{w, h, PNG_COLOR_TYPE_PALETTE, c.depth, c.interlaced, palette, c.alpha ? alpha : bytes{}, rows};
        expect_both_row_orders(image_decode_png, make_png(s), want, h, c.alpha ? 4 : 3);
    }
}

TEST(png_decode, refuses_a_palette_index_past_the_palette) {
    // The file does not say what colour such a pixel is. The first index
    // past the palette in the file's order is named, once it is met.
    struct Case { const char* what; int depth; bool interlaced; bytes palette, trns, rows; const char* message; };
    const bytes two = {255, 255, 255, 0, 0, 0};
    const Case kCases[] = {
        {"8 bits", 8, false, two, {}, {0, 1, 1, 0, 1, 0, 7, 9}, "palette index 7 past the palette's 2 entries"},
        {"8 bits, transparency", 8, false, two, {0}, {0, 1, 1, 0, 255, 0, 1, 1},
         "palette index 255 past the palette's 2 entries"},
        {"2 bits", 2, false, two, {}, {0x10, 0x40, 0x30, 0x00}, "palette index 3 past the palette's 2 entries"},
        {"8 bits, interlaced", 8, true, two, {}, {0, 1, 1, 0, 1, 0, 1, 2}, "palette index 2 past the palette's 2 entries"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const uint32_t w = c.depth == 8 ? 4 : 8;
        png_spec s{w, 2, PNG_COLOR_TYPE_PALETTE, c.depth, c.interlaced, c.palette, c.trns, c.rows};
        for (bool flip : {true, false}) {
            auto d = decode(image_decode_png, make_png(s), flip);
            EXPECT_EQ(d->result, -4);
            EXPECT_TRUE(d->image.pixels.empty());
            EXPECT_EQ(d->image.width, 0u);
            EXPECT_EQ(d->log.AllErrors(), std::string("(loading png 'test.img'= ") + c.message + ")\n");
        }
    }
}

}  // namespace
