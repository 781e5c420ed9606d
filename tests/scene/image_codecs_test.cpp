// image_codecs_test.cpp: the BMP, TGA, PNG, JPEG and TIFF decoders over
// files made here: main variants, row order, and broken files refused.
#include "image_codecs_internal.h"
#include "scene_test_fixtures.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

using namespace scene_test;

namespace {

using decoder = int8_t (*)(const uint8_t*, uint64_t, bool, image_codec_target&,
                           const image_codec_report&);

struct decoded {
    int8_t result = 0;
    vector_target image;
    captured_report log;
};

std::unique_ptr<decoded> decode(decoder d, const bytes& file, bool flip = true, bool verbose = false) {
    auto out = std::make_unique<decoded>();
    out->log.report.verbose = verbose;
    // An exact-size copy, so the sanitizer sees any read past the end.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[file.size() + 1]);
    std::memcpy(copy.get(), file.data(), file.size());
    out->result = d(file.empty() ? nullptr : copy.get(), file.size(), flip, out->image, out->log.report);
    return out;
}

// Every cut-short prefix, each in its own allocation, is refused and leaves
// an empty image.
void expect_prefixes_refused(decoder d, const bytes& file, uint64_t step = 1) {
    for (uint64_t n = 0; n < file.size(); n += step) {
        std::unique_ptr<uint8_t[]> prefix(new uint8_t[n == 0 ? 1 : n]);
        std::memcpy(prefix.get(), file.data(), n);
        vector_target image;
        captured_report log;
        const int8_t result = d(prefix.get(), n, true, image, log.report);
        ASSERT_NE(result, kImageDecodeOk) << "prefix of " << n << " bytes of " << file.size();
        ASSERT_TRUE(image.pixels.empty()) << n;
        ASSERT_EQ(image.width, 0u) << n;
    }
}

bytes flip_rows(const bytes& pixels, uint32_t h) {
    const uint64_t row = pixels.size() / h;
    bytes out(pixels.size());
    for (uint32_t y = 0; y < h; ++y) {
        std::memcpy(out.data() + y * row, pixels.data() + (h - 1 - y) * row, row);
    }
    return out;
}

// ---- BMP ----------------------------------------------------------------

TEST(bmp_decode, reads_24_and_32_bit_in_both_row_orders) {
    struct Case { uint32_t bits; bool top_down; uint32_t info; };
    const Case kCases[] = {
        {24, false, 40},   // bottom-up, padded rows (3 * 5 = 15 -> 16 bytes)
        {24, true, 40},    // negative height: stored top-down
        {32, false, 40},
        {32, true, 108},   // version 4 header
        {24, false, 124},  // version 5 header
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, top_down " << c.top_down << ", info " << c.info);
        const uint32_t comps = c.bits / 8;
        const bytes picture = pattern8(5, 3, comps);
        const bytes file = make_bmp(5, 3, c.bits, picture, c.top_down, c.info);
        auto top = decode(image_decode_bmp, file, true);
        ASSERT_EQ(top->result, 1);
        EXPECT_EQ(top->image.width, 5u);
        EXPECT_EQ(top->image.height, 3u);
        EXPECT_EQ(top->image.components, comps);
        EXPECT_EQ(top->image.bits, 8u);
        EXPECT_EQ(top->image.pixels, picture);
        auto bottom = decode(image_decode_bmp, file, false);
        ASSERT_EQ(bottom->result, 1);
        EXPECT_EQ(bottom->image.pixels, flip_rows(picture, 3));
    }
}

TEST(bmp_decode, refuses_unsupported_headers_with_their_messages) {
    const bytes good = make_bmp(4, 2, 24, pattern8(4, 2, 3));
    struct Case { const char* what; int offset; uint32_t value; int bytes; int8_t result; const char* message; };
    const Case kCases[] = {
        {"magic", 0, 'X', 1, -3, "(not a bmp)\n"},
        {"os2 header", 14, 12, 4, -3, "(os21 bmp format not supported)\n"},
        {"8-bit", 28, 8, 2, -4, "(cannot load bmp with bit count 8)\n"},
        {"rle", 30, 1, 4, -5, "(compressed bmp not supported)\n"},
        {"negative width", 18, 0xFFFFFFFCu, 4, -3, "(invalid bmp size -4x2)\n"},
        {"zero height", 22, 0, 4, -3, "(invalid bmp size 4x0)\n"},
        {"huge width", 18, 0x7FFFFFFF, 4, -6, "(scanline 0: read error)\n"},
        {"offset past end", 10, 100000, 4, -6, "(scanline 0: read error)\n"},
        {"taller than file", 22, 3, 4, -6, "(scanline 2: read error)\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        bytes file = good;
        for (int i = 0; i < c.bytes; ++i) {
            file[c.offset + i] = uint8_t(c.value >> (8 * i));
        }
        auto d = decode(image_decode_bmp, file);
        EXPECT_EQ(d->result, c.result);
        EXPECT_EQ(d->log.AllErrors(), c.message);
        EXPECT_TRUE(d->image.pixels.empty());
    }
}

TEST(bmp_decode, uncompressed_32_bit_with_every_fourth_byte_zero_is_opaque) {
    // The fourth byte of an uncompressed 32-bit pixel is usually unused and
    // written 0; a file with any other value keeps it as alpha, and a file
    // with bit fields keeps its alpha as stored.
    bytes zero_alpha = pattern8(3, 2, 4);
    for (size_t i = 3; i < zero_alpha.size(); i += 4) {
        zero_alpha[i] = 0;
    }
    bytes one_alpha = zero_alpha;
    one_alpha[7] = 1;
    struct Case { const char* what; const bytes& picture; uint32_t compression; bool opaque; };
    const Case kCases[] = {
        {"uncompressed, all 0", zero_alpha, 0, true},
        {"uncompressed, one not 0", one_alpha, 0, false},
        {"bit fields, all 0", zero_alpha, 3, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        for (bool top_down : {false, true}) {
            bytes file = make_bmp(3, 2, 32, c.picture, top_down);
            file[30] = uint8_t(c.compression);
            auto d = decode(image_decode_bmp, file);
            ASSERT_EQ(d->result, 1);
            ASSERT_EQ(d->image.components, 4u);
            bytes want = c.picture;
            for (size_t i = 3; c.opaque && i < want.size(); i += 4) {
                want[i] = 255;
            }
            EXPECT_EQ(d->image.pixels, want);
        }
    }
}

TEST(bmp_decode, refuses_every_cut_short_prefix) {
    expect_prefixes_refused(image_decode_bmp, make_bmp(3, 3, 32, pattern8(3, 3, 4)));
    expect_prefixes_refused(image_decode_bmp, make_bmp(3, 2, 24, pattern8(3, 2, 3), true));
}

TEST(bmp_decode, verbose_lines) {
    auto d = decode(image_decode_bmp, make_bmp(2, 2, 24, pattern8(2, 2, 3)), true, true);
    ASSERT_EQ(d->result, 1);
    ASSERT_EQ(d->log.infos.size(), 2u);
    EXPECT_EQ(d->log.infos[0], "(24 bit) ");
    EXPECT_EQ(d->log.infos[1], "(2x2x3x8) ok\n");
}

// ---- TGA ----------------------------------------------------------------

// Stored bottom-up BGR(A) bytes for a top-first RGB(A) picture.
bytes tga_stored(const bytes& top_first, uint32_t w, uint32_t h, uint32_t c, bool swap = true) {
    bytes stored = flip_rows(top_first, h);
    if (swap) {
        for (uint64_t i = 0; i + c <= stored.size(); i += c) {
            std::swap(stored[i], stored[i + 2]);
        }
    }
    (void)w;
    return stored;
}

TEST(tga_decode, reads_true_colour_and_grey) {
    struct Case { uint8_t type; uint32_t depth; uint8_t id; };
    const Case kCases[] = {{2, 24, 0}, {2, 32, 5}, {3, 8, 0}, {3, 8, 200}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " depth " << c.depth);
        const uint32_t n = c.depth / 8;
        const bytes picture = pattern8(4, 3, n);
        const bytes file = make_tga_raw(c.type, 4, 3, c.depth, tga_stored(picture, 4, 3, n, c.type == 2), c.id);
        auto top = decode(image_decode_tga, file, true);
        ASSERT_EQ(top->result, 1);
        EXPECT_EQ(top->image.components, n);
        EXPECT_EQ(top->image.bits, 8u);
        EXPECT_EQ(top->image.pixels, picture);
        auto bottom = decode(image_decode_tga, file, false);
        ASSERT_EQ(bottom->result, 1);
        EXPECT_EQ(bottom->image.pixels, flip_rows(picture, 3));
    }
}

TEST(tga_decode, a_top_left_origin_comes_out_the_right_way_up) {
    // Bit 5 of the descriptor byte: rows stored top row first.
    struct Case { const char* what; uint8_t type; uint32_t depth; uint8_t descriptor; };
    const Case kCases[] = {
        {"true colour 24", 2, 24, 0x20},
        {"true colour 32, 8 alpha bits", 2, 32, 0x28},
        {"grey", 3, 8, 0x20},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const uint32_t n = c.depth / 8;
        const bytes picture = pattern8(4, 3, n);
        bytes stored = picture;  // top row first, B G R (A) for true colour
        for (uint64_t i = 0; c.type == 2 && i + n <= stored.size(); i += n) {
            std::swap(stored[i], stored[i + 2]);
        }
        const bytes file = make_tga_raw(c.type, 4, 3, c.depth, stored, 0, c.descriptor);
        auto top = decode(image_decode_tga, file, true);
        ASSERT_EQ(top->result, 1);
        EXPECT_EQ(top->image.pixels, picture);
        auto bottom = decode(image_decode_tga, file, false);
        ASSERT_EQ(bottom->result, 1);
        EXPECT_EQ(bottom->image.pixels, flip_rows(picture, 3));
    }
    // Run-length data with the origin bit: a 2x2 picture, top row red.
    bytes rle = make_tga_rle(2, 2, 24, {0x81, 0, 0, 255, 0x81, 255, 0, 0});
    rle[17] = 0x20;
    auto d = decode(image_decode_tga, rle, true);
    ASSERT_EQ(d->result, 1);
    const bytes want = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
    EXPECT_EQ(d->image.pixels, want);
}

TEST(tga_decode, reads_run_length_packets) {
    // 5x1 pixels, 24 bits: a run of 3 (B,G,R = 1,2,3) then 2 literal pixels.
    const bytes stream = {0x82, 1, 2, 3, 0x01, 10, 20, 30, 40, 50, 60};
    auto d = decode(image_decode_tga, make_tga_rle(5, 1, 24, stream));
    ASSERT_EQ(d->result, 1);
    EXPECT_EQ(d->image.components, 3u);
    const bytes want = {3, 2, 1, 3, 2, 1, 3, 2, 1, 30, 20, 10, 60, 50, 40};
    EXPECT_EQ(d->image.pixels, want);

    // 32 bits keep alpha.
    const bytes stream32 = {0x81, 1, 2, 3, 4};
    auto a = decode(image_decode_tga, make_tga_rle(2, 1, 32, stream32));
    ASSERT_EQ(a->result, 1);
    const bytes want32 = {3, 2, 1, 4, 3, 2, 1, 4};
    EXPECT_EQ(a->image.pixels, want32);
}

TEST(tga_decode, refuses_packets_past_the_image_and_short_data) {
    struct Case { const char* what; bytes file; int8_t result; };
    const Case kCases[] = {
        {"literal past the end", make_tga_rle(2, 1, 24, {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9}), -7},
        {"run past the end", make_tga_rle(2, 1, 24, {0x82, 1, 2, 3}), -8},
        {"stream ends early", make_tga_rle(4, 1, 24, {0x81, 1, 2, 3}), -5},
        {"literal cut short", make_tga_rle(2, 1, 24, {0x01, 1, 2, 3, 4}), -5},
        {"raw data short", make_tga_raw(2, 2, 2, 24, bytes(11, 0)), -4},
        {"id field past end", make_tga_raw(2, 1, 1, 24, {}, 0), -4},
        {"header only", bytes(17, 0), -2},
        {"colour-mapped type", make_tga_raw(1, 1, 1, 8, {0}), -3},
        {"16-bit pixels", make_tga_raw(2, 1, 1, 16, {0, 0}), -3},
        {"1-byte true colour", make_tga_raw(2, 1, 1, 8, {0}), -3},
        {"15-bit grey", make_tga_raw(3, 1, 1, 15, {0}), -3},
        {"zero width", make_tga_raw(2, 0, 1, 24, {}), -3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        auto d = decode(image_decode_tga, c.file);
        EXPECT_EQ(d->result, c.result);
        EXPECT_TRUE(d->image.pixels.empty());
        EXPECT_EQ(d->image.width, 0u);
    }
}

TEST(tga_decode, refuses_every_cut_short_prefix) {
    expect_prefixes_refused(image_decode_tga, make_tga_raw(2, 3, 2, 32, pattern8(3, 2, 4)));
    expect_prefixes_refused(image_decode_tga,
                            make_tga_rle(6, 2, 24, {0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9, 0x85, 1, 1, 1}));
}

// ---- PNG ----------------------------------------------------------------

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

// ---- JPEG ---------------------------------------------------------------

// JPEG is lossy: compare with a tolerance.
void expect_near(const bytes& got, const bytes& want, int tolerance) {
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
    }
    EXPECT_LE(worst, tolerance);
}

bytes smooth_picture(uint32_t w, uint32_t h, uint32_t c) {
    bytes out(uint64_t{w} * h * c);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t k = 0; k < c; ++k)
                out[(uint64_t{y} * w + x) * c + k] = uint8_t(40 + x * 4 + y * 2 + k * 30);
    return out;
}

TEST(jpeg_decode, reads_grey_and_colour_in_both_row_orders) {
    for (uint32_t c : {1u, 3u}) {
        for (bool progressive : {false, true}) {
            SCOPED_TRACE(testing::Message() << c << " components, progressive " << progressive);
            const bytes picture = smooth_picture(24, 16, c);
            const bytes file = make_jpeg(24, 16, c, picture, progressive);
            auto top = decode(image_decode_jpeg, file, true, true);
            ASSERT_EQ(top->result, 1) << top->log.AllErrors();
            EXPECT_EQ(top->image.width, 24u);
            EXPECT_EQ(top->image.height, 16u);
            EXPECT_EQ(top->image.components, c);
            EXPECT_EQ(top->image.bits, 8u);
            expect_near(top->image.pixels, picture, 6);
            EXPECT_EQ(top->log.infos.back(), "(24x16x" + std::to_string(c) + ") ok\n");
            auto bottom = decode(image_decode_jpeg, file, false);
            ASSERT_EQ(bottom->result, 1);
            EXPECT_EQ(bottom->image.pixels, flip_rows(top->image.pixels, 16));
        }
    }
}

TEST(jpeg_decode, cmyk_and_ycck_give_their_rgb_picture) {
    // An opaque (145, 136, 0) as print inks: cyan 66, magenta 77, yellow
    // 255, black 60. Adobe's writers store every ink inverted and say so
    // with their marker; a file without the marker stores the inks.
    const uint8_t inks[4] = {66, 77, 255, 60};
    struct Case { const char* what; jpeg_cmyk form; bool inverted; };
    const Case kCases[] = {
        {"cmyk with an Adobe marker", jpeg_cmyk::adobe, true},
        {"ycck", jpeg_cmyk::ycck, true},
        {"cmyk without a marker", jpeg_cmyk::no_marker, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        bytes stored(16 * 8 * 4);
        for (size_t i = 0; i < stored.size(); ++i) {
            stored[i] = uint8_t(c.inverted ? 255 - inks[i % 4] : inks[i % 4]);
        }
        auto d = decode(image_decode_jpeg, make_jpeg(16, 8, 4, stored, false, c.form), true, true);
        ASSERT_EQ(d->result, 1) << d->log.AllErrors();
        EXPECT_EQ(d->image.components, 3u);
        EXPECT_EQ(d->image.bits, 8u);
        bytes want(16 * 8 * 3);
        for (size_t i = 0; i < want.size(); i += 3) {
            want[i] = 145;
            want[i + 1] = 136;
            want[i + 2] = 0;
        }
        expect_near(d->image.pixels, want, 2);
        EXPECT_EQ(d->log.infos.back(), "(16x8x4) ok\n");
    }
}

TEST(jpeg_decode, refuses_colour_spaces_that_are_no_picture_of_ours) {
    auto d = decode(image_decode_jpeg, make_jpeg(8, 8, 2, smooth_picture(8, 8, 2)));
    EXPECT_EQ(d->result, -4);
    EXPECT_TRUE(d->image.pixels.empty());
    EXPECT_EQ(d->log.AllErrors(), "(loading jpg 'test.img'= colour space 0 with 2 components not supported)\n");
}

TEST(jpeg_decode, refuses_sizes_its_data_cannot_hold) {
    // The frame header patched to 60000 x 60000: far more than the file holds.
    bytes big = make_jpeg(16, 16, 3, smooth_picture(16, 16, 3));
    size_t sof = 0;
    for (size_t i = 2; i + 9 < big.size(); ++i) {
        if (big[i] == 0xFF && big[i + 1] == 0xC0) {
            sof = i;
            break;
        }
    }
    ASSERT_NE(sof, 0u);
    big[sof + 5] = 0xEA;  // height
    big[sof + 6] = 0x60;
    big[sof + 7] = 0xEA;  // width
    big[sof + 8] = 0x60;
    auto refused = decode(image_decode_jpeg, big);
    EXPECT_EQ(refused->result, -3);
    EXPECT_TRUE(refused->image.pixels.empty());
    EXPECT_EQ(refused->log.AllErrors(), "(loading jpg 'test.img'= size 60000x60000x3 too large for its data)\n");
}

TEST(jpeg_decode, returns_from_libjpeg_errors_and_cut_short_files) {
    const bytes file = make_jpeg(16, 16, 3, smooth_picture(16, 16, 3));
    expect_prefixes_refused(image_decode_jpeg, file);

    auto junk = decode(image_decode_jpeg, bytes{'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'});
    EXPECT_EQ(junk->result, -2);
    EXPECT_NE(junk->log.AllErrors().find("(loading jpg 'test.img'= Not a JPEG file"), std::string::npos)
        << junk->log.AllErrors();

    // Every byte of the header damaged in turn: never a crash, never an
    // image with the wrong byte count.
    for (size_t i = 2; i < 200 && i < file.size(); ++i) {
        bytes bad = file;
        bad[i] ^= 0x5A;
        auto d = decode(image_decode_jpeg, bad);
        if (d->result == 1) {
            EXPECT_EQ(d->image.pixels.size(),
                      uint64_t{d->image.width} * d->image.height * d->image.components);
        } else {
            EXPECT_TRUE(d->image.pixels.empty());
        }
    }
}

// ---- TIFF ---------------------------------------------------------------

TEST(tiff_decode, reads_strip_layouts_as_stored) {
    struct Case { const char* what; uint16_t samples, bits, format, photometric; };
    const Case kCases[] = {
        {"rgb 8", 3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB},
        {"grey 8", 1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK},
        {"grey 16", 1, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK},
        {"rgb 16", 3, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB},
        {"grey float", 1, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK},
        {"grey alpha 8", 2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tiff_spec s;
        s.width = 5;
        s.height = 3;
        s.samples = c.samples;
        s.bits = c.bits;
        s.sample_format = c.format;
        s.photometric = c.photometric;
        s.extra_alpha = c.samples == 2;
        s.data = pattern8(5, 3, c.samples * c.bits / 8);
        const bytes file = make_tiff(s);
        auto top = decode(image_decode_tiff, file, true);
        ASSERT_EQ(top->result, 1) << top->log.AllErrors();
        EXPECT_EQ(top->image.components, c.samples);
        EXPECT_EQ(top->image.bits, c.bits);
        EXPECT_EQ(top->image.pixels, s.data);
        auto bottom = decode(image_decode_tiff, file, false);
        ASSERT_EQ(bottom->result, 1);
        EXPECT_EQ(bottom->image.pixels, flip_rows(s.data, 3));
    }
}

TEST(tiff_decode, reads_rgba_strips_and_tiles_through_the_rgba_reader) {
    // 4 x 8-bit strips: libtiff's oriented RGBA reader (associated alpha
    // comes through as stored).
    tiff_spec s;
    s.width = 5;
    s.height = 3;
    s.samples = 4;
    s.photometric = PHOTOMETRIC_RGB;
    s.extra_alpha = true;
    s.data = bytes(5 * 3 * 4);
    for (size_t i = 0; i < s.data.size(); ++i) {
        s.data[i] = (i % 4 == 3) ? 255 : uint8_t(i * 7);
    }
    const bytes file = make_tiff(s);
    auto top = decode(image_decode_tiff, file, true);
    ASSERT_EQ(top->result, 1) << top->log.AllErrors();
    EXPECT_EQ(top->image.pixels, s.data);
    auto bottom = decode(image_decode_tiff, file, false);
    EXPECT_EQ(bottom->image.pixels, flip_rows(s.data, 3));

    // Tiled RGB, 16x16 tiles over a 20x18 image: edge tiles clipped.
    tiff_spec t;
    t.width = 20;
    t.height = 18;
    t.samples = 3;
    t.photometric = PHOTOMETRIC_RGB;
    t.tile = 16;
    t.data = pattern8(20, 18, 3);
    const bytes tiled = make_tiff(t);
    auto tt = decode(image_decode_tiff, tiled, true);
    ASSERT_EQ(tt->result, 1) << tt->log.AllErrors() << (tt->log.infos.empty() ? "" : tt->log.infos[0]);
    EXPECT_EQ(tt->image.pixels, t.data);
    auto tb = decode(image_decode_tiff, tiled, false);
    EXPECT_EQ(tb->image.pixels, flip_rows(t.data, 18));

    // Tiled grey and alpha (associated, so the RGBA reader keeps the grey as
    // stored): two components, grey then alpha.
    tiff_spec ga;
    ga.width = 16;
    ga.height = 16;
    ga.samples = 2;
    ga.tile = 16;
    ga.extra_alpha = true;
    ga.data = bytes(16 * 16 * 2);
    for (size_t i = 0; i < ga.data.size(); i += 2) {
        ga.data[i] = uint8_t(i / 2);
        ga.data[i + 1] = 255;
    }
    ga.data[1] = 0;  // one transparent pixel (its grey premultiplied to 0)
    ga.data[0] = 0;
    auto g = decode(image_decode_tiff, make_tiff(ga), true);
    ASSERT_EQ(g->result, 1) << g->log.AllErrors();
    EXPECT_EQ(g->image.components, 2u);
    EXPECT_EQ(g->image.pixels, ga.data);
}

// A 256-entry colour map, reds then greens then blues, of 16-bit values
// (or 8-bit ones, as old writers stored them): entry i is (i, 255 - i, i / 2).
std::vector<uint16_t> colour_map(bool eight_bit) {
    std::vector<uint16_t> map(3 * 256);
    const uint16_t scale = eight_bit ? 1 : 257;
    for (uint16_t i = 0; i < 256; ++i) {
        map[i] = uint16_t(i * scale);
        map[256 + i] = uint16_t((255 - i) * scale);
        map[512 + i] = uint16_t((i / 2) * scale);
    }
    return map;
}

TEST(tiff_decode, unassociated_alpha_keeps_straight_colours) {
    // (200, 100, 50, 128) everywhere, and colours under alpha 0: the RGBA
    // reader would give (99, 50, 24, 128) and black.
    tiff_spec s;
    s.width = 20;
    s.height = 18;
    s.samples = 4;
    s.photometric = PHOTOMETRIC_RGB;
    s.extra_alpha = true;
    s.alpha_kind = EXTRASAMPLE_UNASSALPHA;
    s.data = bytes(20 * 18 * 4);
    for (size_t i = 0; i < s.data.size(); i += 4) {
        const bool clear = (i / 4) % 7 == 0;
        s.data[i] = 200;
        s.data[i + 1] = clear ? uint8_t(i / 4) : 100;
        s.data[i + 2] = 50;
        s.data[i + 3] = clear ? 0 : 128;
    }
    struct Case { const char* what; uint32_t tile; bool separate; };
    const Case kCases[] = {
        {"strips", 0, false},
        {"strips, one plane per sample", 0, true},
        {"tiles, clipped at the edges", 16, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tiff_spec layout = s;
        layout.tile = c.tile;
        layout.separate_planes = c.separate;
        const bytes file = make_tiff(layout);
        auto top = decode(image_decode_tiff, file, true);
        ASSERT_EQ(top->result, 1) << top->log.AllErrors();
        EXPECT_EQ(top->image.components, 4u);
        EXPECT_EQ(top->image.pixels, s.data);
        auto bottom = decode(image_decode_tiff, file, false);
        ASSERT_EQ(bottom->result, 1);
        EXPECT_EQ(bottom->image.pixels, flip_rows(s.data, 18));
    }
}

TEST(tiff_decode, min_is_white_and_palette_files_give_their_picture) {
    struct Case {
        const char* what;
        uint16_t photometric, samples, bits;
        uint32_t tile;
        bool eight_bit_map;
        uint32_t components;
    };
    const Case kCases[] = {
        {"min-is-white grey 8", PHOTOMETRIC_MINISWHITE, 1, 8, 0, false, 1},
        {"min-is-white grey 16", PHOTOMETRIC_MINISWHITE, 1, 16, 0, false, 1},
        {"min-is-white grey and alpha", PHOTOMETRIC_MINISWHITE, 2, 8, 0, false, 2},
        {"min-is-white tiles", PHOTOMETRIC_MINISWHITE, 1, 8, 16, false, 1},
        {"palette, 16-bit map", PHOTOMETRIC_PALETTE, 1, 8, 0, false, 3},
        {"palette, 8-bit map", PHOTOMETRIC_PALETTE, 1, 8, 0, true, 3},
        {"palette tiles", PHOTOMETRIC_PALETTE, 1, 8, 16, false, 3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tiff_spec s;
        s.width = 16;
        s.height = 16;
        s.samples = c.samples;
        s.bits = c.bits;
        s.photometric = c.photometric;
        s.tile = c.tile;
        s.extra_alpha = c.samples == 2;
        s.alpha_kind = EXTRASAMPLE_UNASSALPHA;
        s.data = pattern8(16, 16, c.samples * c.bits / 8);
        if (c.photometric == PHOTOMETRIC_PALETTE) {
            s.colormap = colour_map(c.eight_bit_map);
        }
        // The picture: grey turned round (alpha kept), indices looked up.
        bytes want;
        for (size_t i = 0; i < s.data.size(); ++i) {
            const bool grey = i % (c.samples * c.bits / 8) < c.bits / 8;
            if (c.photometric == PHOTOMETRIC_PALETTE) {
                const uint8_t v = s.data[i];
                want.insert(want.end(), {v, uint8_t(255 - v), uint8_t(v / 2)});
            } else {
                want.push_back(grey ? uint8_t(255 - s.data[i]) : s.data[i]);
            }
        }
        auto d = decode(image_decode_tiff, make_tiff(s), true);
        ASSERT_EQ(d->result, 1) << d->log.AllErrors();
        EXPECT_EQ(d->image.components, c.components);
        EXPECT_EQ(d->image.bits, c.photometric == PHOTOMETRIC_PALETTE ? 8u : c.bits);
        EXPECT_EQ(d->image.pixels, want);
        auto bottom = decode(image_decode_tiff, make_tiff(s), false);
        ASSERT_EQ(bottom->result, 1);
        EXPECT_EQ(bottom->image.pixels, flip_rows(want, 16));
    }
}

TEST(tiff_decode, refuses_layouts_it_cannot_copy) {
    struct Case {
        const char* what;
        uint16_t samples, bits, format;
        uint32_t tile;
        uint16_t photometric;
        int8_t result;
        const char* message;
    };
    const Case kCases[] = {
        {"12-bit grey", 1, 12, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_MINISBLACK, -3, nullptr},
        {"4-bit grey", 1, 4, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_MINISBLACK, -3, nullptr},
        {"signed 16", 1, 16, SAMPLEFORMAT_INT, 0, PHOTOMETRIC_MINISBLACK, -3, nullptr},
        {"32-bit integers", 1, 32, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_MINISBLACK, -3, nullptr},
        {"64-bit float", 1, 64, SAMPLEFORMAT_IEEEFP, 0, PHOTOMETRIC_MINISBLACK, -3, nullptr},
        {"tiled 16-bit", 1, 16, SAMPLEFORMAT_UINT, 16, PHOTOMETRIC_MINISBLACK, -2, nullptr},
        {"five samples", 5, 8, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_MINISBLACK, -3, nullptr},
        {"16-bit cmyk", 4, 16, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_SEPARATED, -3,
         "(unsupported tif 'test.img' photometric 5 (16x16x4x16))\n"},
        {"min-is-white float", 1, 32, SAMPLEFORMAT_IEEEFP, 0, PHOTOMETRIC_MINISWHITE, -3,
         "(unsupported tif 'test.img' photometric 0 (16x16x1x32))\n"},
        {"grey of three samples", 3, 8, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_MINISBLACK, -3,
         "(unsupported tif 'test.img' photometric 1 (16x16x3x8))\n"},
        {"16-bit palette", 1, 16, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_PALETTE, -3,
         "(unsupported tif 'test.img' photometric 3 (16x16x1x16))\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tiff_spec s;
        s.width = 16;
        s.height = 16;
        s.samples = c.samples;
        s.bits = c.bits;
        s.sample_format = c.format;
        s.tile = c.tile;
        s.photometric = c.photometric;
        s.data = bytes(16 * 16 * 8 * 8, 1);
        if (c.photometric == PHOTOMETRIC_PALETTE) {
            s.colormap.assign(3 * (size_t{1} << c.bits), 0);
        }
        auto d = decode(image_decode_tiff, make_tiff(s));
        EXPECT_EQ(d->result, c.result) << d->log.AllErrors();
        EXPECT_TRUE(d->image.pixels.empty());
        EXPECT_FALSE(d->log.errors.empty());
        if (c.message != nullptr) {
            EXPECT_EQ(d->log.AllErrors(), c.message);
        }
    }
}

TEST(tiff_decode, refuses_sizes_its_data_cannot_hold) {
    tiff_spec s;
    s.width = 4;
    s.height = 4;
    s.data = bytes(16, 9);
    bytes file = make_tiff(s);
    // ImageWidth (256) and ImageLength (257) entries set to 60000.
    int patched = 0;
    for (size_t i = 8; i + 12 <= file.size(); i += 2) {
        if ((file[i] == 0x00 || file[i] == 0x01) && file[i + 1] == 0x01 &&
            (file[i + 2] == 3 || file[i + 2] == 4) && file[i + 3] == 0 && file[i + 4] == 1) {
            file[i + 8] = 0x60;
            file[i + 9] = 0xEA;
            ++patched;
            i += 10;
        }
        if (patched == 2) {
            break;
        }
    }
    ASSERT_EQ(patched, 2);
    auto d = decode(image_decode_tiff, file);
    EXPECT_EQ(d->result, -3);
    EXPECT_TRUE(d->image.pixels.empty());
    EXPECT_EQ(d->log.AllErrors(), "(loading tif 'test.img' mem reserve failed)\n");
}

TEST(tiff_decode, refuses_cut_short_and_damaged_files) {
    tiff_spec s;
    s.width = 6;
    s.height = 4;
    s.samples = 3;
    s.photometric = PHOTOMETRIC_RGB;
    s.data = pattern8(6, 4, 3);
    const bytes file = make_tiff(s);
    expect_prefixes_refused(image_decode_tiff, file);

    auto junk = decode(image_decode_tiff, bytes{'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F});
    EXPECT_EQ(junk->result, -1);
    EXPECT_EQ(junk->log.AllErrors(), "(loading tif 'test.img' failed\n");
    // libtiff's own text comes as an information line.
    ASSERT_FALSE(junk->log.infos.empty());
    EXPECT_EQ(junk->log.infos[0].rfind("(ERROR:  ", 0), 0u);
}

TEST(tiff_decode, drops_unknown_tag_warnings_and_keeps_loads_apart_across_threads) {
    tiff_spec s;
    s.width = 8;
    s.height = 8;
    s.samples = 3;
    s.photometric = PHOTOMETRIC_RGB;
    s.data = pattern8(8, 8, 3);
    bytes file = make_tiff(s);
    // Turn the PlanarConfiguration entry (tag 284, type SHORT) into an
    // unknown tag: libtiff warns "Unknown field with tag ...", which is
    // dropped; the default planar configuration still applies.
    bool patched = false;
    for (size_t i = 8; i + 4 <= file.size(); i += 2) {
        if (file[i] == 0x1C && file[i + 1] == 0x01 && file[i + 2] == 3 && file[i + 3] == 0) {
            file[i] = 0xE8;
            file[i + 1] = 0xFD;
            patched = true;
            break;
        }
    }
    ASSERT_TRUE(patched);
    auto d = decode(image_decode_tiff, file);
    ASSERT_EQ(d->result, 1) << d->log.AllErrors();
    EXPECT_EQ(d->image.pixels, s.data);
    for (const std::string& line : d->log.infos) {
        EXPECT_EQ(line.find("Unknown field with tag"), std::string::npos) << line;
    }

    // Broken and sound files decoded at the same time on several threads:
    // the errors of one never fail another.
    const bytes good = make_tiff(s);
    bytes broken = good;
    broken.resize(broken.size() - 40);
    std::vector<std::thread> threads;
    std::vector<int> good_results(8, 0), broken_results(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                auto g = decode(image_decode_tiff, good);
                auto b = decode(image_decode_tiff, broken);
                good_results[t] += g->result == 1;
                broken_results[t] += b->result == 1;
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(good_results[t], 20);
        EXPECT_EQ(broken_results[t], 0);
    }
}

}  // namespace
