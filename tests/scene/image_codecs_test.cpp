// image_codecs_test.cpp: the BMP, TGA, PNG, JPEG and TIFF decoders over
// files made here: main variants, row order, and broken files refused.
#include "image_codecs_internal.h"
#include "scene_test_fixtures.h"

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

using namespace scene_test;

namespace {

using decoder = int8_t (*)(const uint8_t*, uint64_t, bool, image_codec_target&,
                           const image_codec_report&);

// Holds everything one decoder call produces, so a test can check the return code, the picture and
// the logged text together after the call returns.
struct decoded {
    // The decoder's return code: 1 (the value these tests treat as success) or one of the negative
    // codes that each refusal below expects, such as -3 or -7.
    int8_t result = 0;
    // Receives the width, height, components, bits and pixels the decoder writes; after any
    // refusal the tests expect its pixels empty and its width 0.
    vector_target image;
    // Its report member is the one passed to the decoder; tests read the error text through
    // AllErrors() and the information lines through infos.
    captured_report log;
};

// Copies the file into a heap buffer, runs decoder d on it, and hands back result, image and log
// in one object; flip true asks for the top row first, false for the bottom row first.
std::unique_ptr<decoded> decode(decoder d, const bytes& file, bool flip = true, bool verbose = false) {
    auto out = std::make_unique<decoded>();
    // Set before the call, so the decoder's information lines, such as "(24 bit) " and the final
    // size line, reach log.infos.
    out->log.report.verbose = verbose;
    // An exact-size copy, so the sanitizer sees any read past the end.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[file.size() + 1]);
    std::memcpy(copy.get(), file.data(), file.size());
    // An empty file is passed as a null pointer with size 0, so decoders also see the case of no
    // buffer at all.
    out->result = d(file.empty() ? nullptr : copy.get(), file.size(), flip, out->image, out->log.report);
    return out;
}

// Every cut-short prefix, each in its own allocation, is refused and leaves
// an empty image.
void expect_prefixes_refused(decoder d, const bytes& file, uint64_t step = 1) {
    // Tries lengths 0, step, 2*step and so on up to one byte short of the whole file; a larger
    // step lets a big file check fewer prefixes.
    for (uint64_t n = 0; n < file.size(); n += step) {
        // A zero-length prefix still gets a one-byte buffer, so here length 0 arrives with a
        // non-null pointer, unlike decode(), which passes null for an empty file.
        std::unique_ptr<uint8_t[]> prefix(new uint8_t[n == 0 ? 1 : n]);
        std::memcpy(prefix.get(), file.data(), n);
        vector_target image;
        captured_report log;
        const int8_t result = d(prefix.get(), n, true, image, log.report);
        // ASSERT stops at the first accepted prefix and names its length against the full size, so
        // one failure does not flood the output.
        ASSERT_NE(result, kImageDecodeOk) << "prefix of " << n << " bytes of " << file.size();
        // A refusal must leave the target as it was: no pixels and no width.
        ASSERT_TRUE(image.pixels.empty()) << n;
        ASSERT_EQ(image.width, 0u) << n;
    }
}

// Reverses row order: each row is size / h bytes, so h must divide the buffer; with 3 rows of 15
// bytes, output row 0 is input row 2. Tests use it to predict the picture returned with flip
// false.
bytes flip_rows(const bytes& pixels, uint32_t h) {
    const uint64_t row = pixels.size() / h;
    bytes out(pixels.size());
    for (uint32_t y = 0; y < h; ++y) {
        // Output row y takes input row h - 1 - y.
        std::memcpy(out.data() + y * row, pixels.data() + (h - 1 - y) * row, row);
    }
    return out;
}

// An RGBA picture with every alpha sample set to value.
bytes with_alpha(bytes rgba, uint8_t value) {
    // Starts at index 3 and steps by 4, touching only the fourth sample of each RGBA pixel; bytes
    // past the last whole pixel are left alone.
    for (size_t i = 3; i < rgba.size(); i += 4) {
        rgba[i] = value;
    }
    return rgba;
}

// 3 x 2 RGBA pictures for the readers' rule on unused fourth bytes: every
// alpha sample 0, and the same with one of them 1.
struct fourth_byte_pictures {
    // pattern8 gives the colour samples; only the alpha bytes are forced, here to 0.
    bytes all_zero = with_alpha(pattern8(3, 2, 4), 0);
    // Starts identical to all_zero; the constructor then changes a single alpha byte.
    bytes one_not_zero = with_alpha(pattern8(3, 2, 4), 0);
    // Byte 7 is the alpha of the second pixel (bytes 4 to 7), set to 1, so exactly one pixel
    // breaks the all-zero rule.
    fourth_byte_pictures() { one_not_zero[7] = 1; }
};

// ---- BMP ----------------------------------------------------------------

TEST(bmp_decode, reads_24_and_32_bit_in_both_row_orders) {
    // bits is the pixel depth (24 or 32), top_down stores the height negative, and info is the
    // size of the information header written after the 14-byte file header.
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
        // 24 bits give 3 components and 32 bits give 4; the decoder is expected to keep all four
        // for 32-bit files.
        const uint32_t comps = c.bits / 8;
        const bytes picture = pattern8(5, 3, comps);
        const bytes file = make_bmp(5, 3, c.bits, picture, c.top_down, c.info);
        // With flip true the top row must come first whatever order the file stores its rows in,
        // so both top_down values expect the same picture.
        auto top = decode(image_decode_bmp, file, true);
        ASSERT_EQ(top->result, 1);
        EXPECT_EQ(top->image.width, 5u);
        EXPECT_EQ(top->image.height, 3u);
        EXPECT_EQ(top->image.components, comps);
        EXPECT_EQ(top->image.bits, 8u);
        EXPECT_EQ(top->image.pixels, picture);
        // flip false must give the bottom row first, again independent of the stored order.
        auto bottom = decode(image_decode_bmp, file, false);
        ASSERT_EQ(bottom->result, 1);
        EXPECT_EQ(bottom->image.pixels, flip_rows(picture, 3));
    }
}

TEST(bmp_decode, refuses_unsupported_headers_with_their_messages) {
    const bytes good = make_bmp(4, 2, 24, pattern8(4, 2, 3));
    // offset and bytes name the little-endian field patched with value; result and message are the
    // expected code and error text, and a null message marks the one case whose compression is set
    // separately below.
    struct Case { const char* what; int offset; uint32_t value; int bytes; int8_t result; const char* message; };
    // The offsets follow the BMP layout: 0 magic, 10 pixel data offset, 14 information header
    // size, 18 width, 22 height, 28 bit count and 30 compression.
    const Case kCases[] = {
        {"magic", 0, 'X', 1, -3, "(loading bmp 'test.img'= not a bmp)\n"},
        {"os2 header", 14, 12, 4, -3, "(loading bmp 'test.img'= os21 bmp format not supported)\n"},
        {"8-bit", 28, 8, 2, -4, "(loading bmp 'test.img'= cannot load bmp with bit count 8)\n"},
        {"rle8", 30, 1, 4, -5, "(loading bmp 'test.img'= compressed bmp not supported: RLE8)\n"},
        {"png inside", 30, 5, 4, -5, "(loading bmp 'test.img'= compressed bmp not supported: PNG)\n"},
        {"cmyk", 30, 11, 4, -5, "(loading bmp 'test.img'= compressed bmp not supported: compression 11)\n"},
        {"os2 2.x huffman", 14, 64, 4, -5, nullptr},  // compression set below
        {"negative width", 18, 0xFFFFFFFCu, 4, -3, "(loading bmp 'test.img'= invalid bmp size -4x2)\n"},
        {"zero height", 22, 0, 4, -3, "(loading bmp 'test.img'= invalid bmp size 4x0)\n"},
        {"huge width", 18, 0x7FFFFFFF, 4, -6, "(loading bmp 'test.img'= scanline 0: read error)\n"},
        {"offset past end", 10, 100000, 4, -6, "(loading bmp 'test.img'= scanline 0: read error)\n"},
        {"taller than file", 22, 3, 4, -6, "(loading bmp 'test.img'= scanline 2: read error)\n"},
    };
    // Each case starts from the same good 4x2 24-bit file and changes one field, so each refusal
    // is caused by that field alone.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        bytes file = good;
        for (int i = 0; i < c.bytes; ++i) {
            // Writes value low byte first: value 12 at offset 14 over 4 bytes gives 12, 0, 0, 0, a
            // 12-byte header; 0xFFFFFFFC at 18 gives a width of -4.
            file[c.offset + i] = uint8_t(c.value >> (8 * i));
        }
        // Only the "os2 2.x huffman" case has no message: its header size is already set to 64,
        // and compression 3 must be set too before the file reaches the decoder.
        if (c.message == nullptr) {
            // A 64-byte OS/2 2.x header, whose compression 3 is Huffman
            // coding, not bit fields.
            file[30] = 3;
        }
        auto d = decode(image_decode_bmp, file);
        EXPECT_EQ(d->result, c.result);
        // The whole error text is compared, so the exact wording and the trailing newline are part
        // of what is checked.
        EXPECT_EQ(d->log.AllErrors(), c.message != nullptr
                                          ? c.message
                                          : "(loading bmp 'test.img'= compressed bmp not supported: Huffman 1D)\n");
        // Every one of these refusals, header or read error, must leave no pixels.
        EXPECT_TRUE(d->image.pixels.empty());
    }
}

TEST(bmp_decode, uncompressed_32_bit_with_every_fourth_byte_zero_is_opaque) {
    // The fourth byte of an uncompressed 32-bit pixel is usually unused and
    // written 0; a file with any other value keeps it as alpha, and a file
    // whose bit fields include an alpha mask keeps its alpha as stored.
    const fourth_byte_pictures p;
    // picture is a reference into p, which outlives the loop; bit_fields adds masks with an alpha
    // mask, and opaque means every alpha should come out as 255.
    struct Case { const char* what; const bytes& picture; bool bit_fields; bool opaque; };
    const Case kCases[] = {
        {"uncompressed, all 0", p.all_zero, false, true},
        {"uncompressed, one not 0", p.one_not_zero, false, false},
        {"bit fields with an alpha mask, all 0", p.all_zero, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        for (bool top_down : {false, true}) {
            // Always a 124-byte version 5 header, so the four mask fields at offset 54 exist even
            // in the uncompressed cases.
            bytes file = make_bmp(3, 2, 32, c.picture, top_down, 124);
            if (c.bit_fields) {
                // Compression 3 switches the file to bit fields, so the masks written next decide
                // what the fourth byte means.
                file[30] = 3;
                const uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
                // Red, green, blue and alpha masks go right after the 40 bytes of basic header
                // fields, at 14 + 40 = 54.
                std::memcpy(file.data() + 54, masks, sizeof(masks));  // little-endian host
            }
            auto d = decode(image_decode_bmp, file);
            ASSERT_EQ(d->result, 1);
            ASSERT_EQ(d->image.components, 4u);
            // Only the uncompressed file whose alpha bytes are all 0 turns opaque; one non-zero
            // alpha, or a declared alpha mask, keeps the stored bytes.
            EXPECT_EQ(d->image.pixels, c.opaque ? with_alpha(c.picture, 255) : c.picture);
        }
    }
}

// The fields of an 8-bit RGBA picture packed under masks, each sample
// rounded to its field's width.
std::vector<uint32_t> pack_fields(const bytes& rgba, const uint32_t (&masks)[4]) {
    // Each pixel's four 8-bit samples are rescaled to their field widths and ORed into one 32-bit
    // value, one value per pixel.
    std::vector<uint32_t> values(rgba.size() / 4, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        for (int k = 0; k < 4; ++k) {
            // A zero mask means the channel is absent, so nothing of it is packed; a missing alpha
            // mask leaves those bits 0.
            if (masks[k] == 0) {
                continue;
            }
            // The mask's lowest set bit gives the field's shift; for 0xF800, the shift is 11.
            const int shift = std::countr_zero(masks[k]);
            // The field's largest value: 0xF800 >> 11 = 31. It is widened to 64 bits, so for a
            // 32-bit mask the product below cannot overflow.
            const uint64_t largest = uint64_t{masks[k]} >> shift;
            // Rounds to the nearest field value: sample 200 in 5 bits gives (200 * 31 + 127) / 255
            // = 24.
            const uint64_t field = (rgba[i * 4 + k] * largest + 127) / 255;
            values[i] |= uint32_t(field << shift);
        }
    }
    return values;
}

// How a bit-field BMP of the tables below is laid out.
struct bmp_layout {
    // compression is 0 (uncompressed), 3 (bit fields) or 6 (alpha bit fields) in the tables below;
    // info_size is the information header length.
    uint32_t bit_count, compression, info_size;
    uint32_t masks[4];  // red, green, blue, alpha
};

// Builds a bit-field BMP of w by h pixels from already packed values, one value per pixel.
bytes bmp_file(const bmp_layout& layout, uint32_t w, uint32_t h, std::vector<uint32_t> values) {
    bmp_fields_spec s{.width = w, .height = h, .bit_count = layout.bit_count, .compression = layout.compression,
                      .info_size = layout.info_size, .values = std::move(values)};
    // The masks are copied afterwards because a C array member cannot be initialised from another
    // array inside the designated initialiser.
    std::memcpy(s.masks, layout.masks, sizeof(s.masks));
    return make_bmp_fields(s);
}

// Every layout is decoded with the top row first, then again with the bottom row first, and then
// every prefix of its file is checked for refusal.
TEST(bmp_decode, reads_bit_fields_by_their_masks) {
    // A picture whose first pixels are pure red, green, blue, clear and
    // white: every field's 0 and largest value must come out as 0 and 255 in
    // its own channel. The rest is a pattern, which fields narrower than 8
    // bits can only keep to within their step.
    bytes picture = pattern8(7, 3, 4);
    // Pure red, green, blue, fully clear and white: each field's 0 and largest value must come out
    // as 0 and 255.
    const uint8_t pure[5][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 0},
                                {255, 255, 255, 255}};
    // Overwrites the first five pixels (20 bytes) of the pattern, leaving the rest as pattern8
    // made it.
    std::memcpy(picture.data(), pure, sizeof(pure));
    struct Case {
        const char* what;
        bmp_layout layout;
        uint32_t components;
    };
    // Columns: bit count, compression, header size, the four masks, and how many components the
    // decoder should return; 16- and 24-bit layouts without an alpha mask expect 3 components.
    const Case kCases[] = {
        // what                                    bits comp info  red          green        blue         alpha         c
        {"X8R8G8B8, version 5, alpha mask 0",    {32,  3,   124, {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0}},           4},
        {"A8R8G8B8, version 5",                  {32,  3,   124, {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}}, 4},
        {"X8B8G8R8, 40-byte header",             {32,  3,   40,  {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0}},           4},
        {"R8G8B8A8, 56-byte header",             {32,  3,   56,  {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0x000000FFu}}, 4},
        {"R8G8B8, 52-byte header (no alpha)",    {32,  3,   52,  {0xFF000000u, 0x00FF0000u, 0x0000FF00u, 0}},           4},
        {"A2R10G10B10, version 4",               {32,  3,   108, {0x3FF00000u, 0x000FFC00u, 0x000003FFu, 0xC0000000u}}, 4},
        {"R11G11B10",                            {32,  3,   40,  {0xFFE00000u, 0x001FFC00u, 0x000003FFu, 0}},           4},
        {"alpha bit fields, 40-byte header",     {32,  6,   40,  {0x0000FF00u, 0x00FF0000u, 0xFF000000u, 0x000000FFu}}, 4},
        {"odd widths A7R6G12B7",                 {32,  3,   124, {0x01F80000u, 0x0007FF80u, 0x0000007Fu, 0xFE000000u}}, 4},
        {"R5G6B5",                               {16,  3,   40,  {0xF800u,      0x07E0u,      0x001Fu,      0}},           3},
        {"A1R5G5B5, version 5",                  {16,  3,   124, {0x7C00u,      0x03E0u,      0x001Fu,      0x8000u}},     4},
        {"A4R4G4B4, alpha bit fields",           {16,  6,   40,  {0x0F00u,      0x00F0u,      0x000Fu,      0xF000u}},     4},
        {"A1R9G2B4",                             {16,  3,   56,  {0x7FC0u,      0x0030u,      0x000Fu,      0x8000u}},     4},
        {"B8G8R8 reversed, 24 bits",             {24,  3,   40,  {0x000000FFu, 0x0000FF00u, 0x00FF0000u, 0}},           3},
        {"uncompressed 16 bits: X1R5G5B5",       {16,  0,   40,  {0x7C00u,      0x03E0u,      0x001Fu,      0}},           3},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The same 7x3 picture is packed under each layout's masks, so only the masks and header
        // differ between cases.
        const bytes file = bmp_file(c.layout, 7, 3, pack_fields(picture, c.layout.masks));
        auto d = decode(image_decode_bmp, file, true);
        ASSERT_EQ(d->result, 1) << d->log.AllErrors();
        ASSERT_EQ(d->image.components, c.components);
        // Checked before indexing, so the loops below can never read past the decoded pixels.
        ASSERT_EQ(d->image.pixels.size(), 7u * 3 * c.components);
        for (size_t i = 0; i < 7 * 3; ++i) {
            for (uint32_t k = 0; k < c.components; ++k) {
                SCOPED_TRACE(testing::Message() << "pixel " << i << " channel " << k);
                const uint8_t got = d->image.pixels[i * c.components + k];
                // A 4-component result for a layout with no alpha mask must be opaque; 3-component
                // cases never reach k == 3.
                if (k == 3 && c.layout.masks[3] == 0) {
                    EXPECT_EQ(got, 255);  // no alpha mask: opaque
                    continue;
                }
                const uint8_t want = picture[i * 4 + k];
                // The field width in bits: 5 for 0xF800, 10 for 0x3FF00000.
                const int width = std::popcount(c.layout.masks[k]);
                // The pure pixels and 8-bit fields must round-trip exactly; narrower and wider
                // fields are only held to a tolerance.
                if (i < 5 || width == 8) {
                    EXPECT_EQ(got, want);
                } else {
                    // Allows half a field step plus one: for 5 bits, 255 / 31 = 8, so 8 / 2 + 1 =
                    // 5; for a 12-bit field the step is 0, allowing 1; a 1-bit alpha allows 128.
                    EXPECT_LE(std::abs(int(got) - int(want)), int(255 / ((1u << width) - 1)) / 2 + 1);
                }
            }
        }
        // Stored bottom-up: without flip the bottom row comes first.
        auto bottom = decode(image_decode_bmp, file, false);
        ASSERT_EQ(bottom->result, 1);
        // Compared with the top-first decode, flipped, so the rounding of narrow fields cannot
        // make the row-order check fail.
        EXPECT_EQ(bottom->image.pixels, flip_rows(d->image.pixels, 3));
        // Every shorter prefix of each layout's file must be refused, including those cut inside
        // the masks.
        expect_prefixes_refused(image_decode_bmp, file);
    }
}

// Each case builds a 2x2 file whose masks the decoder must refuse with -7 and a message naming the
// masks involved.
TEST(bmp_decode, refuses_masks_it_cannot_read_by_name_and_reason) {
    struct Case {
        const char* what;
        bmp_layout layout;
        const char* message;
    };
    const Case kCases[] = {
        {"a mask with a hole", {32, 3, 124, {0x00F0F000u, 0x00000F00u, 0x000000FFu, 0}},
         "(loading bmp 'test.img'= red mask 0x00f0f000 is not one run of bits)\n"},
        {"overlapping masks", {32, 3, 40, {0x00FF0000u, 0x0001FF00u, 0x000000FFu, 0}},
         "(loading bmp 'test.img'= red and green masks overlap (0x00ff0000, 0x0001ff00))\n"},
        {"alpha over blue", {32, 3, 124, {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0x000000F0u}},
         "(loading bmp 'test.img'= blue and alpha masks overlap (0x000000ff, 0x000000f0))\n"},
        {"a mask wider than the pixel", {16, 3, 40, {0x001F0000u, 0x07E0u, 0x001Fu, 0}},
         "(loading bmp 'test.img'= red mask 0x001f0000 is wider than the 16-bit pixel)\n"},
        {"alpha wider than 24 bits", {24, 6, 40, {0xFF0000u, 0xFF00u, 0xFFu, 0xFF000000u}},
         "(loading bmp 'test.img'= alpha mask 0xff000000 is wider than the 24-bit pixel)\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Pixel values do not matter here; the masks are refused before any pixel is read.
        auto d = decode(image_decode_bmp, bmp_file(c.layout, 2, 2, std::vector<uint32_t>(4, 0x12345678u)));
        EXPECT_EQ(d->result, -7);
        EXPECT_EQ(d->log.AllErrors(), c.message);
        EXPECT_TRUE(d->image.pixels.empty());
    }
    // A 40-byte header whose masks the file no longer holds.
    bytes cut = make_bmp_fields({.width = 1, .height = 1, .values = {0}});
    // Keeps the file header, the 40-byte header and 8 mask bytes; the message's 66 is 14 + 40 +
    // 12, for three 4-byte masks, against the 62 kept.
    cut.resize(14 + 40 + 8);
    auto d = decode(image_decode_bmp, cut);
    EXPECT_EQ(d->result, -7);
    EXPECT_EQ(d->log.AllErrors(), "(loading bmp 'test.img'= bit field masks cut short: need 66 bytes, have 62)\n");
}

TEST(bmp_decode, refuses_every_cut_short_prefix) {
    // A bottom-up 32-bit file and a top-down 24-bit file, so cuts land in both kinds of row data.
    expect_prefixes_refused(image_decode_bmp, make_bmp(3, 3, 32, pattern8(3, 3, 4)));
    expect_prefixes_refused(image_decode_bmp, make_bmp(3, 2, 24, pattern8(3, 2, 3), true));
}

TEST(bmp_decode, verbose_lines) {
    auto d = decode(image_decode_bmp, make_bmp(2, 2, 24, pattern8(2, 2, 3)), true, true);
    ASSERT_EQ(d->result, 1);
    // Exactly two information lines: the bit depth, then the size as width x height x components x
    // bits, ended by "ok".
    ASSERT_EQ(d->log.infos.size(), 2u);
    EXPECT_EQ(d->log.infos[0], "(24 bit) ");
    EXPECT_EQ(d->log.infos[1], "(2x2x3x8) ok\n");
}

// ---- TGA ----------------------------------------------------------------

// Stored bottom-up BGR(A) bytes for a top-first RGB(A) picture.
bytes tga_stored(const bytes& top_first, uint32_t w, uint32_t h, uint32_t c, bool swap = true) {
    // Rows are reversed because TGA rows are stored bottom row first unless descriptor bit 5 is
    // set.
    bytes stored = flip_rows(top_first, h);
    // True-colour TGA stores blue, green, red (alpha), so bytes 0 and 2 of each pixel are swapped;
    // grey data is passed with swap false and left as is.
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
    // Type 2 is true colour and type 3 grey; id lengths of 5 and 200 make the decoder skip an
    // image id field before the pixels.
    const Case kCases[] = {{2, 24, 0}, {2, 32, 5}, {3, 8, 0}, {3, 8, 200}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " depth " << c.depth);
        const uint32_t n = c.depth / 8;
        const bytes picture = pattern8(4, 3, n);
        // Only type 2 gets its bytes swapped; the grey rows are just flipped.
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
        // With the origin bit set, rows go in as stored, top row first; only the byte order is
        // changed.
        bytes stored = picture;  // top row first, B G R (A) for true colour
        // The loop stops at once for grey data, where c.type is 3.
        for (uint64_t i = 0; c.type == 2 && i + n <= stored.size(); i += n) {
            std::swap(stored[i], stored[i + 2]);
        }
        // Descriptor 0x20 sets the top-left origin; 0x28 also declares 8 alpha bits.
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
    // Byte 17, the last of the 18-byte header, is the image descriptor; 0x20 marks the stored
    // first row as the top row.
    rle[17] = 0x20;
    auto d = decode(image_decode_tga, rle, true);
    ASSERT_EQ(d->result, 1);
    // Red is the first stored row and must stay on top: two red pixels, then two blue ones.
    const bytes want = {255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 0, 255};
    EXPECT_EQ(d->image.pixels, want);
}

TEST(tga_decode, reads_run_length_packets) {
    // 5x1 pixels, 24 bits: a run of 3 (B,G,R = 1,2,3) then 2 literal pixels.
    const bytes stream = {0x82, 1, 2, 3, 0x01, 10, 20, 30, 40, 50, 60};
    auto d = decode(image_decode_tga, make_tga_rle(5, 1, 24, stream));
    ASSERT_EQ(d->result, 1);
    EXPECT_EQ(d->image.components, 3u);
    // Each stored B, G, R comes back as R, G, B: 1, 2, 3 becomes 3, 2, 1, and 10, 20, 30 becomes
    // 30, 20, 10.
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
    // Every refusal names the file and says why.
    struct Case { const char* what; bytes file; int8_t result; const char* message; };
    // The codes tell the refusals apart: -7 a literal too long, -8 a run too long, -5 run-length
    // data cut short, -4 raw pixels short, -2 a short header, -3 an unsupported kind or size.
    const Case kCases[] = {
        {"literal past the end", make_tga_rle(2, 1, 24, {0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9}), -7,
         "loading tga 'test.img'= run-length packet past the end of the image\n"},
        {"run past the end", make_tga_rle(2, 1, 24, {0x82, 1, 2, 3}), -8,
         "loading tga 'test.img'= run-length packet past the end of the image\n"},
        {"stream ends early", make_tga_rle(4, 1, 24, {0x81, 1, 2, 3}), -5,
         "loading tga 'test.img'= run-length data cut short\n"},
        {"literal cut short", make_tga_rle(2, 1, 24, {0x01, 1, 2, 3, 4}), -5,
         "loading tga 'test.img'= run-length data cut short\n"},
        {"grey run past the end", make_tga_rle(2, 1, 8, {0x82, 1}, 11), -8,
         "loading tga 'test.img'= run-length packet past the end of the image\n"},
        {"raw data short", make_tga_raw(2, 2, 2, 24, bytes(11, 0)), -4,
         "loading tga 'test.img'= pixel data cut short: need 12 bytes, have 11\n"},
        {"id field past end", make_tga_raw(2, 1, 1, 24, {}, 0), -4,
         "loading tga 'test.img'= pixel data cut short: need 3 bytes, have 0\n"},
        {"header only", bytes(17, 0), -2, "loading tga 'test.img'= header cut short: need 18 bytes, have 17\n"},
        {"colour-mapped type", make_tga_raw(1, 1, 1, 8, {0}), -3,
         "loading tga 'test.img'= colour-mapped image (type 1) of 8-bit pixels not supported\n"},
        {"run-length colour-mapped", make_tga_raw(9, 1, 1, 8, {0}), -3,
         "loading tga 'test.img'= run-length colour-mapped image (type 9) of 8-bit pixels not supported\n"},
        {"16-bit pixels", make_tga_raw(2, 1, 1, 16, {0, 0}), -3,
         "loading tga 'test.img'= true colour image (type 2) of 16-bit pixels not supported\n"},
        {"1-byte true colour", make_tga_raw(2, 1, 1, 8, {0}), -3,
         "loading tga 'test.img'= true colour image (type 2) of 8-bit pixels not supported\n"},
        {"15-bit grey", make_tga_raw(3, 1, 1, 15, {0}), -3,
         "loading tga 'test.img'= grey image (type 3) of 15-bit pixels not supported\n"},
        {"unknown type", make_tga_raw(7, 1, 1, 24, {0, 0, 0}), -3,
         "loading tga 'test.img'= unknown image (type 7) of 24-bit pixels not supported\n"},
        {"zero width", make_tga_raw(2, 0, 1, 24, {}), -3, "loading tga 'test.img'= invalid size 0x1\n"},
    };
    // Each case is a whole file built directly, so it is passed through decode() unchanged.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        auto d = decode(image_decode_tga, c.file);
        EXPECT_EQ(d->result, c.result);
        EXPECT_TRUE(d->image.pixels.empty());
        EXPECT_EQ(d->image.width, 0u);
        // Unlike the BMP messages, these lines are not wrapped in parentheses; the whole text must
        // match.
        EXPECT_EQ(d->log.AllErrors(), c.message);
    }
}

// Stored pixels (n bytes each) as literal packets of at most 128 pixels.
bytes tga_literals(const bytes& stored, uint32_t n) {
    // Splits stored pixels into literal packets of at most 128: 300 pixels give packets of 128,
    // 128 and 44, with header bytes 127, 127 and 43.
    bytes stream;
    const size_t pixels = stored.size() / n;
    for (size_t i = 0; i < pixels; i += 128) {
        // The last packet takes whatever is left, so no pixel is dropped and none is repeated.
        const size_t count = std::min<size_t>(128, pixels - i);
        // A header byte below 128 marks a literal packet of that value + 1 pixels.
        stream.push_back(uint8_t(count - 1));
        stream.insert(stream.end(), stored.begin() + i * n, stored.begin() + (i + count) * n);
    }
    return stream;
}

TEST(tga_decode, honours_both_origin_bits_of_every_type) {
    // Bit 5 of the descriptor: rows stored top row first; bit 4: pixels of
    // a row stored right to left. A picture stored each of the four ways
    // comes out the same.
    struct Case { const char* what; uint8_t type; uint32_t depth; };
    const Case kCases[] = {
        {"true colour 24", 2, 24},   {"true colour 32", 2, 32},
        {"grey", 3, 8},              {"grey and alpha", 3, 16},
        {"run-length 24", 10, 24},   {"run-length 32", 10, 32},
        {"run-length grey", 11, 8},  {"run-length grey and alpha", 11, 16},
    };
    // Width 5 is odd and height 3, so a swapped row or column order cannot go unnoticed.
    const uint32_t w = 5, h = 3;
    for (const Case& c : kCases) {
        // All four combinations of bit 4 (right to left) and bit 5 (top row first).
        for (uint8_t origin : {0x00, 0x10, 0x20, 0x30}) {
            SCOPED_TRACE(testing::Message() << c.what << ", origin bits 0x" << std::hex << int(origin));
            const uint32_t n = c.depth / 8;
            const bool colour = c.type == 2 || c.type == 10;
            const bytes picture = pattern8(w, h, n);
            bytes stored(picture.size());
            for (uint32_t y = 0; y < h; ++y) {
                for (uint32_t x = 0; x < w; ++x) {
                    // Picture row y is stored at row y when bit 5 is set, otherwise at h - 1 - y;
                    // with h = 3, row 0 goes to stored row 2.
                    const uint32_t sy = (origin & 0x20) ? y : h - 1 - y;
                    // Bit 4 reverses each row: with w = 5, picture column 0 is stored at column 4.
                    const uint32_t sx = (origin & 0x10) ? w - 1 - x : x;
                    uint8_t* out = stored.data() + (uint64_t{sy} * w + sx) * n;
                    std::memcpy(out, picture.data() + (uint64_t{y} * w + x) * n, n);
                    if (colour) {
                        // True-colour types store blue first; grey and grey-with-alpha samples
                        // stay in order.
                        std::swap(out[0], out[2]);
                    }
                }
            }
            // Declares 8 alpha bits for 32-bit colour and 16-bit grey with alpha, and none for the
            // 8-bit and 24-bit cases.
            const uint8_t descriptor = uint8_t(origin | (n == 4 || c.depth == 16 ? 8 : 0));
            // Types 10 and 11 are run-length, so their pixels are sent as literal packets; types 2
            // and 3 are raw.
            const bytes file = c.type >= 10 ? make_tga_rle(w, h, c.depth, tga_literals(stored, n), c.type, descriptor)
                                            : make_tga_raw(c.type, w, h, c.depth, stored, 0, descriptor);
            auto top = decode(image_decode_tga, file, true);
            ASSERT_EQ(top->result, 1) << top->log.AllErrors();
            // The decoder must keep the stored component count: 3 or 4 for colour, 1 or 2 for
            // grey.
            EXPECT_EQ(top->image.components, n);
            EXPECT_EQ(top->image.pixels, picture);
            auto bottom = decode(image_decode_tga, file, false);
            ASSERT_EQ(bottom->result, 1);
            EXPECT_EQ(bottom->image.pixels, flip_rows(picture, h));
        }
    }
}

TEST(tga_decode, reads_grey_run_length_packets) {
    // 6x1 grey: a run of 4 sevens, then 2 literal values; and grey with
    // alpha: a run of 2 (grey 9, alpha 200) then one literal.
    auto grey = decode(image_decode_tga, make_tga_rle(6, 1, 8, {0x83, 7, 0x01, 30, 40}, 11));
    // On failure, the error text is printed beside the result.
    ASSERT_EQ(grey->result, 1) << grey->log.AllErrors();
    EXPECT_EQ(grey->image.components, 1u);
    // The run of 4 sevens (0x83), then the literal 30 and 40 (0x01).
    EXPECT_EQ(grey->image.pixels, (bytes{7, 7, 7, 7, 30, 40}));
    // Type 11 with descriptor 8: 16-bit grey and alpha; a run of 2 of (9, 200), then a literal
    // packet of one pixel (0x00) holding (50, 60).
    auto alpha = decode(image_decode_tga, make_tga_rle(3, 1, 16, {0x81, 9, 200, 0x00, 50, 60}, 11, 8));
    ASSERT_EQ(alpha->result, 1) << alpha->log.AllErrors();
    EXPECT_EQ(alpha->image.components, 2u);
    EXPECT_EQ(alpha->image.pixels, (bytes{9, 200, 9, 200, 50, 60}));
    // Every prefix of the grey run-length file must be refused too.
    expect_prefixes_refused(image_decode_tga, make_tga_rle(6, 1, 8, {0x83, 7, 0x01, 30, 40}, 11));
}

TEST(tga_decode, skips_the_colour_map_of_a_true_colour_file) {
    // A colour map of 4 entries of 24 bits (12 bytes) stands between the
    // image id and the pixels; its bytes are no pixels.
    const bytes picture = pattern8(4, 2, 3);
    // Id length 3, so the colour map will go after 18 + 3 bytes.
    bytes file = make_tga_raw(2, 4, 2, 24, tga_stored(picture, 4, 2, 3), 3);
    // Byte 1 is the colour map type; bytes 5 and 7 are the low byte of the map length and the bits
    // per entry, so the map takes 4 * 3 = 12 bytes.
    file[1] = 1;   // colour map present
    file[5] = 4;   // entries
    file[7] = 24;  // bits per entry
    // Twelve 0xEE bytes inserted between the id and the pixels; any of them read as a pixel would
    // change the picture.
    file.insert(file.begin() + 18 + 3, 12, uint8_t(0xEE));
    auto d = decode(image_decode_tga, file);
    ASSERT_EQ(d->result, 1) << d->log.AllErrors();
    EXPECT_EQ(d->image.pixels, picture);
}

TEST(tga_decode, a_fourth_byte_that_is_not_declared_alpha_and_is_all_0_is_opaque) {
    const fourth_byte_pictures p;
    // descriptor 0x08 declares 8 alpha bits, which keeps all-zero alpha as stored; with 0x00, only
    // an all-zero fourth byte becomes opaque.
    struct Case { const char* what; const bytes& picture; uint8_t descriptor; bool opaque; };
    const Case kCases[] = {
        {"no alpha bits, all 0", p.all_zero, 0x00, true},
        {"no alpha bits, one not 0", p.one_not_zero, 0x00, false},
        {"8 alpha bits, all 0", p.all_zero, 0x08, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        for (bool run_length : {false, true}) {
            const bytes stored = tga_stored(c.picture, 3, 2, 4);
            // The same stored pixels as raw type 2 and as literal packets of type 10, so both
            // readers follow the same rule.
            const bytes file = run_length ? make_tga_rle(3, 2, 32, tga_literals(stored, 4), 10, c.descriptor)
                                          : make_tga_raw(2, 3, 2, 32, stored, 0, c.descriptor);
            auto d = decode(image_decode_tga, file);
            ASSERT_EQ(d->result, 1);
            // Opaque means every alpha comes back as 255; otherwise the stored bytes come back
            // unchanged.
            EXPECT_EQ(d->image.pixels, c.opaque ? with_alpha(c.picture, 255) : c.picture);
        }
    }
}

TEST(tga_decode, refuses_every_cut_short_prefix) {
    // A raw 32-bit file; the stream of the run-length file below mixes runs and literals, so cuts
    // land inside packets of both kinds.
    expect_prefixes_refused(image_decode_tga, make_tga_raw(2, 3, 2, 32, pattern8(3, 2, 4)));
    expect_prefixes_refused(image_decode_tga,
                            make_tga_rle(6, 2, 24, {0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9, 0x85, 1, 1, 1}));
}

// ---- PNG ----------------------------------------------------------------

TEST(png_decode, reads_colour_types_and_depths) {
    // RGB 8-bit, 3x2.
    {
        // A 3x2 8-bit RGB image, not interlaced, with no palette and no transparency; its rows are
        // the expected pixels.
        png_spec s{3, 2, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, pattern8(3, 2, 3)};
        // Eight-bit RGB must come back as 3 components of 8 bits, identical to the rows written.
        auto d = decode(image_decode_png, make_png(s));
        ASSERT_EQ(d->result, 1);
        EXPECT_EQ(d->image.components, 3u);
        EXPECT_EQ(d->image.bits, 8u);
        EXPECT_EQ(d->image.pixels, s.rows);
        // Bottom row first, the same rows reversed.
        auto b = decode(image_decode_png, make_png(s), false);
        EXPECT_EQ(b->image.pixels, flip_rows(s.rows, 2));
    }
    // RGBA 16-bit: samples stay 16-bit, little-endian.
    {
        // 2 x 2 pixels of 4 samples of 2 bytes: 32 bytes.
        bytes rows(2 * 2 * 4 * 2);
        for (size_t i = 0; i < rows.size() / 2; ++i) {
            // Multiplying by 4099 makes both bytes of each value vary; memcpy stores them in host
            // order, which the decoder's output must match byte for byte.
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
        // Eight 1-bit grey pixels in one byte: 0xA5 is 10100101.
        png_spec s{8, 1, PNG_COLOR_TYPE_GRAY, 1, false, {}, {}, {0xA5}};
        auto d = decode(image_decode_png, make_png(s));
        ASSERT_EQ(d->result, 1);
        EXPECT_EQ(d->image.components, 1u);
        EXPECT_EQ(d->image.bits, 8u);
        // Each 1 bit becomes 255 and each 0 becomes 0, in order from the high bit:
        // 1,0,1,0,0,1,0,1.
        const bytes want = {255, 0, 255, 0, 0, 255, 0, 255};
        EXPECT_EQ(d->image.pixels, want);
    }
    // Palette with a transparency chunk: 4 components.
    {
        // A two-entry palette, (10,20,30) and (40,50,60), a transparency table of one value, 128,
        // for entry 0, and pixels with indices 1 then 0.
        png_spec s{2, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {10, 20, 30, 40, 50, 60}, {128}, {1, 0}};
        auto d = decode(image_decode_png, make_png(s));
        ASSERT_EQ(d->result, 1);
        EXPECT_EQ(d->image.components, 4u);
        // Index 1 has no transparency entry and comes out opaque; index 0 takes alpha 128.
        const bytes want = {40, 50, 60, 255, 10, 20, 30, 128};
        EXPECT_EQ(d->image.pixels, want);
    }
    // Palette of 2 bits: four pixels in one byte, first pixel in the high bits.
    {
        // Palette entry i is (i, i, i); 0x1B is 00 01 10 11 in 2-bit pairs, the indices 0, 1, 2,
        // 3.
        png_spec s{4, 1, PNG_COLOR_TYPE_PALETTE, 2, false, {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3}, {}, {0x1B}};
        auto d = decode(image_decode_png, make_png(s));
        ASSERT_EQ(d->result, 1);
        // No transparency table, so the palette expands to 3 components rather than 4.
        EXPECT_EQ(d->image.components, 3u);
        EXPECT_EQ(d->image.bits, 8u);
        const bytes want = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3};
        EXPECT_EQ(d->image.pixels, want);
    }
    // Grey and alpha, interlaced.
    {
        // 9x9 with Adam7 interlacing, so the decoder must put the pixels of every pass back in
        // place.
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

    // Three bytes, shorter than the 8-byte signature: -3, not the -4 of a full but wrong
    // signature.
    auto sig = decode(image_decode_png, bytes{0x89, 'P', 'N'});
    EXPECT_EQ(sig->result, -3);
    EXPECT_EQ(sig->log.AllErrors(), "(loading png 'test.img'= unable to read signature)\n");

    bytes magic = good;
    // The second signature byte changed: the length is fine but the signature does not match.
    magic[1] = 'Q';
    auto m = decode(image_decode_png, magic);
    EXPECT_EQ(m->result, -4);
    EXPECT_EQ(m->log.AllErrors(), "(loading png 'test.img'= not a png type)\n");

    // A damaged byte inside the image data: CRC or inflate error.
    bytes damaged = good;
    // 20 bytes from the end lies before the final 12-byte chunk, in the image data or its CRC;
    // either way a -4 refusal with the file's message prefix is expected.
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
    // 60000 is 0xEA60, written big-endian into the width at offset 16 and the height at offset 20.
    const uint8_t big[8] = {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60};
    std::memcpy(file.data() + 16, big, 8);
    // The CRC covers the chunk type and its 13 data bytes, 17 bytes from offset 12; it is
    // rewritten big-endian at 29, so the file fails only on its size.
    const uint32_t crc = uint32_t(crc32(0, file.data() + 12, 17));
    for (int i = 0; i < 4; ++i) {
        file[29 + i] = uint8_t(crc >> (24 - 8 * i));
    }
    auto d = decode(image_decode_png, file);
    // -7 is the code for a claimed size the data cannot hold, as against the -4 of a damaged file.
    EXPECT_EQ(d->result, -7);
    EXPECT_TRUE(d->image.pixels.empty());
}

// ---- JPEG ---------------------------------------------------------------

// JPEG is lossy: compare with a tolerance.
void expect_near(const bytes& got, const bytes& want, int tolerance) {
    // ASSERT, so the loop never indexes past the shorter buffer.
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        // Only the largest difference over all samples counts; one bad sample fails the whole
        // picture.
        worst = std::max(worst, std::abs(int(got[i]) - int(want[i])));
    }
    EXPECT_LE(worst, tolerance);
}

bytes smooth_picture(uint32_t w, uint32_t h, uint32_t c) {
    // Samples are 40 + 4x + 2y + 30k; for 24x16x3 the largest is 40 + 92 + 30 + 60 = 222, which
    // fits a byte.
    bytes out(uint64_t{w} * h * c);
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t k = 0; k < c; ++k)
                out[(uint64_t{y} * w + x) * c + k] = uint8_t(40 + x * 4 + y * 2 + k * 30);
    return out;
}

TEST(jpeg_decode, reads_grey_and_colour_in_both_row_orders) {
    // Grey and colour, each baseline and progressive: four files.
    for (uint32_t c : {1u, 3u}) {
        for (bool progressive : {false, true}) {
            SCOPED_TRACE(testing::Message() << c << " components, progressive " << progressive);
            const bytes picture = smooth_picture(24, 16, c);
            const bytes file = make_jpeg(24, 16, c, picture, progressive);
            // Verbose, so the final size line can be checked.
            auto top = decode(image_decode_jpeg, file, true, true);
            ASSERT_EQ(top->result, 1) << top->log.AllErrors();
            EXPECT_EQ(top->image.width, 24u);
            EXPECT_EQ(top->image.height, 16u);
            EXPECT_EQ(top->image.components, c);
            EXPECT_EQ(top->image.bits, 8u);
            // Lossy coding of this smooth gradient stays within 6 levels per sample.
            expect_near(top->image.pixels, picture, 6);
            EXPECT_EQ(top->log.infos.back(), "(24x16x" + std::to_string(c) + ") ok\n");
            auto bottom = decode(image_decode_jpeg, file, false);
            ASSERT_EQ(bottom->result, 1);
            // Compared exactly with the top-first decode, flipped: decoding the same file twice
            // must give the same samples, so only the row order may differ.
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
            // The inverted forms store 255 - ink, so cyan 66 is written as 189.
            stored[i] = uint8_t(c.inverted ? 255 - inks[i % 4] : inks[i % 4]);
        }
        // Four components in the file, three in the result, with the information line still
        // reporting the file's 4.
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
        // Flat colour, so the tolerance can be tight at 2 levels.
        expect_near(d->image.pixels, want, 2);
        EXPECT_EQ(d->log.infos.back(), "(16x8x4) ok\n");
    }
}

TEST(jpeg_decode, refuses_colour_spaces_that_are_no_picture_of_ours) {
    // Two components, which the decoder refuses as colour space 0 with -4 and no pixels.
    auto d = decode(image_decode_jpeg, make_jpeg(8, 8, 2, smooth_picture(8, 8, 2)));
    EXPECT_EQ(d->result, -4);
    EXPECT_TRUE(d->image.pixels.empty());
    EXPECT_EQ(d->log.AllErrors(), "(loading jpg 'test.img'= colour space 0 with 2 components not supported)\n");
}

TEST(jpeg_decode, refuses_sizes_its_data_cannot_hold) {
    // The frame header patched to 60000 x 60000: far more than the file holds.
    bytes big = make_jpeg(16, 16, 3, smooth_picture(16, 16, 3));
    size_t sof = 0;
    // Starts after the 2-byte start marker and stops with 9 bytes to spare, so sof + 8 is always
    // inside the file.
    for (size_t i = 2; i + 9 < big.size(); ++i) {
        if (big[i] == 0xFF && big[i + 1] == 0xC0) {
            sof = i;
            break;
        }
    }
    // 0 means the file had no baseline frame marker (0xFF 0xC0), so nothing was patched.
    ASSERT_NE(sof, 0u);
    // After the marker, 2 length bytes and a precision byte, bytes 5-6 hold the height and 7-8 the
    // width, big-endian: 0xEA60 is 60000.
    big[sof + 5] = 0xEA;  // height
    big[sof + 6] = 0x60;
    big[sof + 7] = 0xEA;  // width
    big[sof + 8] = 0x60;
    auto refused = decode(image_decode_jpeg, big);
    // Refused as too large for its data, -3, before any pixel memory is filled.
    EXPECT_EQ(refused->result, -3);
    EXPECT_TRUE(refused->image.pixels.empty());
    EXPECT_EQ(refused->log.AllErrors(), "(loading jpg 'test.img'= size 60000x60000x3 too large for its data)\n");
}

// The frame header's sizes set to w x h; false when the file has none.
bool patch_jpeg_size(bytes& file, uint16_t w, uint16_t h) {
    // Patches the first frame header of any of these five kinds, so baseline, progressive and
    // arithmetic files all work.
    for (size_t i = 2; i + 9 < file.size(); ++i) {
        // SOF0, SOF1, SOF2 (Huffman), SOF9, SOF10 (arithmetic)
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC1 || file[i + 1] == 0xC2 ||
                                file[i + 1] == 0xC9 || file[i + 1] == 0xCA)) {
            // Height first, then width, each high byte first; a file with none of these markers is
            // left as it is.
            file[i + 5] = uint8_t(h >> 8);
            file[i + 6] = uint8_t(h);
            file[i + 7] = uint8_t(w >> 8);
            file[i + 8] = uint8_t(w);
            return true;
        }
    }
    return false;
}

// The file cut right after the header of its first scan: every table and
// the frame are there, no coded data is.
bytes cut_after_first_scan_header(const bytes& file) {
    // The first 0xFF 0xDA marker is the start of the first scan.
    for (size_t i = 2; i + 3 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xDA) {
            // The big-endian segment length counts its own two bytes, so i + 2 + length ends the
            // scan header.
            const size_t length = (size_t(file[i + 2]) << 8) | file[i + 3];
            // min keeps the cut inside the file should the length claim more than is left; a file
            // with no scan marker gives an empty result.
            return bytes(file.begin(), file.begin() + std::min(file.size(), i + 2 + length));
        }
    }
    return {};
}

TEST(jpeg_decode, judges_a_claimed_size_before_decoding_any_scan) {
    // Tiny files whose frames claim far more than their data: refused from
    // the header alone. Their coded data is cut away, so a decoder that
    // read the scans first (libjpeg gathers every scan of a progressive
    // file before the first row) would fail on the missing data instead.
    // A progressive file also costs its coefficients (twice its samples),
    // so a claim its data could not justify with them is refused as well,
    // though its pixels alone would fit the allowance of small files.
    struct Case {
        const char* what;
        // 1 for grey and 3 for colour; side is the claimed width and height, both patched to it.
        uint32_t components;
        bool progressive, arithmetic;
        uint16_t side;
    };
    const Case kCases[] = {
        {"baseline, 20000 square", 3, false, false, 20000},
        {"progressive, 20000 square", 3, true, false, 20000},
        {"progressive arithmetic, 20000 square", 3, true, true, 20000},
        {"sequential arithmetic, 20000 square", 3, false, true, 20000},
        {"progressive arithmetic, 8192 square", 3, true, true, 8192},
        {"progressive arithmetic grey, 8192 square (pixels within the allowance)", 1, true, true, 8192},
        {"progressive grey, 8192 square (pixels within the allowance)", 1, true, false, 8192},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Built at 16x16; only the frame header is made to claim the larger size.
        bytes file = make_jpeg(16, 16, c.components, smooth_picture(16, 16, c.components), c.progressive,
                               jpeg_cmyk::adobe, c.arithmetic);
        ASSERT_TRUE(patch_jpeg_size(file, c.side, c.side));
        // Drops every coded byte, so only a refusal from the header can give the expected message.
        file = cut_after_first_scan_header(file);
        ASSERT_FALSE(file.empty());
        auto d = decode(image_decode_jpeg, file);
        EXPECT_EQ(d->result, -3);
        EXPECT_TRUE(d->image.pixels.empty());
        // The message repeats the claimed width, height and component count.
        EXPECT_EQ(d->log.AllErrors(), "(loading jpg 'test.img'= size " + std::to_string(c.side) + "x" +
                                          std::to_string(c.side) + "x" + std::to_string(c.components) +
                                          " too large for its data)\n");
    }
}

TEST(jpeg_decode, reads_arithmetic_coded_and_flat_progressive_files) {
    // Arithmetic coding, sequential and progressive; and a flat progressive
    // picture of 1024 x 1024 in a file of a few kilobytes, whose pixels and
    // coefficients its data and the allowance of small files justify.
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(testing::Message() << "arithmetic, progressive " << progressive);
        const bytes picture = smooth_picture(24, 16, 3);
        // Arithmetic coding, sequential and progressive, must decode as closely as the Huffman
        // files in the earlier check.
        auto d = decode(image_decode_jpeg, make_jpeg(24, 16, 3, picture, progressive, jpeg_cmyk::adobe, true));
        ASSERT_EQ(d->result, 1) << d->log.AllErrors();
        expect_near(d->image.pixels, picture, 6);
    }
    // One flat grey value over 1024 x 1024 pixels, so the whole picture compresses to a small
    // file.
    const bytes flat(1024 * 1024, 90);
    const bytes file = make_jpeg(1024, 1024, 1, flat, true);
    auto d = decode(image_decode_jpeg, file);
    ASSERT_EQ(d->result, 1) << d->log.AllErrors();
    EXPECT_EQ(d->image.width, 1024u);
    // A flat picture must come back within one level.
    expect_near(d->image.pixels, flat, 1);
}

TEST(jpeg_decode, returns_from_libjpeg_errors_and_cut_short_files) {
    const bytes file = make_jpeg(16, 16, 3, smooth_picture(16, 16, 3));
    // Every prefix of a baseline colour file must be refused.
    expect_prefixes_refused(image_decode_jpeg, file);

    // Eight bytes of text, refused with -2 and libjpeg's own message after the file's prefix.
    auto junk = decode(image_decode_jpeg, bytes{'n', 'o', 't', ' ', 'j', 'p', 'e', 'g'});
    EXPECT_EQ(junk->result, -2);
    EXPECT_NE(junk->log.AllErrors().find("(loading jpg 'test.img'= Not a JPEG file"), std::string::npos)
        << junk->log.AllErrors();

    // Every byte of the header damaged in turn: never a crash, never an
    // image with the wrong byte count.
    for (size_t i = 2; i < 200 && i < file.size(); ++i) {
        // Flips bits 0x5A of one byte at a time, from just after the start marker to byte 199,
        // each time on a fresh copy.
        bytes bad = file;
        bad[i] ^= 0x5A;
        auto d = decode(image_decode_jpeg, bad);
        // A damaged file may still decode, but then its byte count must match its reported size; a
        // refused one must have no pixels.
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
    // samples, bits, format and photometric are written into the file as given; the expected
    // output keeps the same components and bits.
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
        // A second sample is declared an extra alpha sample; other counts declare none.
        s.extra_alpha = c.samples == 2;
        // Straight (unassociated) alpha, so the decoder has no reason to alter the colour samples.
        s.alpha_kind = EXTRASAMPLE_UNASSALPHA;  // straight: the samples are the picture
        // samples * bits / 8 bytes per pixel: 4 for the float grey, whose bytes are compared raw.
        s.data = pattern8(5, 3, c.samples * c.bits / 8);
        const bytes file = make_tiff(s);
        auto top = decode(image_decode_tiff, file, true);
        ASSERT_EQ(top->result, 1) << top->log.AllErrors();
        EXPECT_EQ(top->image.components, c.samples);
        // Bits are kept as stored: 16 stays 16 and the float stays 32.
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
    // 5 x 3 pixels of 4 samples.
    s.data = bytes(5 * 3 * 4);
    for (size_t i = 0; i < s.data.size(); ++i) {
        // Every alpha is 255, so associated and straight colours are the same, and the stored
        // bytes must come back unchanged.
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
    // 16x16 tiles over 20x18: two tiles across and down, the right ones holding 4 columns and the
    // bottom ones 2 rows.
    t.tile = 16;
    t.data = pattern8(20, 18, 3);
    const bytes tiled = make_tiff(t);
    auto tt = decode(image_decode_tiff, tiled, true);
    // On failure, the first information line is printed too.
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
        // Grey runs 0 to 255 over the 256 pixels, each with alpha 255.
        ga.data[i] = uint8_t(i / 2);
        ga.data[i + 1] = 255;
    }
    // Pixel 0 becomes clear with grey 0, as associated alpha stores any colour under alpha 0.
    ga.data[1] = 0;  // one transparent pixel (its grey premultiplied to 0)
    ga.data[0] = 0;
    auto g = decode(image_decode_tiff, make_tiff(ga), true);
    ASSERT_EQ(g->result, 1) << g->log.AllErrors();
    EXPECT_EQ(g->image.components, 2u);
    // Grey and alpha come back as two components, the clear pixel included.
    EXPECT_EQ(g->image.pixels, ga.data);
}

// A 256-entry colour map, reds then greens then blues, of 16-bit values
// (or 8-bit ones, as old writers stored them): entry i is (i, 255 - i, i / 2).
std::vector<uint16_t> colour_map(bool eight_bit) {
    // Three tables of 256 values: red at 0, green at 256, blue at 512.
    std::vector<uint16_t> map(3 * 256);
    // Scaling by 257 maps 8-bit v to 16-bit v * 257, so 255 becomes 65535; the 8-bit form keeps
    // the raw values.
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
        // Every seventh pixel is clear, with its green set to the pixel index cut to a byte, so
        // the colours under alpha 0 vary and must still come back.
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
        // Each case changes only tiling and planar layout, so all three must give the same bytes.
        tiff_spec layout = s;
        layout.tile = c.tile;
        layout.separate_planes = c.separate;
        const bytes file = make_tiff(layout);
        auto top = decode(image_decode_tiff, file, true);
        ASSERT_EQ(top->result, 1) << top->log.AllErrors();
        EXPECT_EQ(top->image.components, 4u);
        // The straight colours come back exactly, including those under alpha 0, for every layout.
        EXPECT_EQ(top->image.pixels, s.data);
        auto bottom = decode(image_decode_tiff, file, false);
        ASSERT_EQ(bottom->result, 1);
        // Bottom row first, compared with the flipped source.
        EXPECT_EQ(bottom->image.pixels, flip_rows(s.data, 18));
    }
}

TEST(tiff_decode, grey_and_alpha_tiles_clipped_at_the_edges_keep_their_samples) {
    // 20 x 18 in tiles of 16: the right and bottom tiles are clipped, and
    // every pixel of them must come from its own two samples.
    struct Case { const char* what; uint16_t photometric; bool declared; };
    const Case kCases[] = {
        {"unassociated alpha", PHOTOMETRIC_MINISBLACK, true},
        {"no extra sample declared", PHOTOMETRIC_MINISBLACK, false},
        {"min-is-white, unassociated alpha", PHOTOMETRIC_MINISWHITE, true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tiff_spec s;
        s.width = 20;
        s.height = 18;
        s.samples = 2;
        s.photometric = c.photometric;
        s.tile = 16;
        // In one case the second sample is not declared as extra, yet two components are still
        // expected.
        s.extra_alpha = c.declared;
        s.alpha_kind = EXTRASAMPLE_UNASSALPHA;
        s.data = pattern8(20, 18, 2);
        bytes want = s.data;
        // Min-is-white stores grey turned round, so only the grey sample of each pair (the even
        // indices) is inverted in the expected picture; alpha stays.
        for (size_t i = 0; c.photometric == PHOTOMETRIC_MINISWHITE && i < want.size(); i += 2) {
            want[i] = uint8_t(255 - want[i]);
        }
        auto d = decode(image_decode_tiff, make_tiff(s), true);
        ASSERT_EQ(d->result, 1) << d->log.AllErrors();
        EXPECT_EQ(d->image.components, 2u);
        // Every pixel of the clipped tiles must come from its own two samples.
        EXPECT_EQ(d->image.pixels, want);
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
        // pattern8 with samples * bits / 8 bytes per pixel: 2 for 16-bit grey or for 8-bit grey
        // with alpha.
        s.data = pattern8(16, 16, c.samples * c.bits / 8);
        if (c.photometric == PHOTOMETRIC_PALETTE) {
            // Palette files need a map; both the 16-bit and the 8-bit form must give the same
            // picture.
            s.colormap = colour_map(c.eight_bit_map);
        }
        // The picture: grey turned round (alpha kept), indices looked up.
        bytes want;
        for (size_t i = 0; i < s.data.size(); ++i) {
            // True for the bytes of the first sample of each pixel: both bytes of a 16-bit grey
            // value, and only the first byte of grey with alpha.
            const bool grey = i % (c.samples * c.bits / 8) < c.bits / 8;
            if (c.photometric == PHOTOMETRIC_PALETTE) {
                // Each index v looks up (v, 255 - v, v / 2) in colour_map, three components per
                // pixel.
                const uint8_t v = s.data[i];
                want.insert(want.end(), {v, uint8_t(255 - v), uint8_t(v / 2)});
            } else {
                // For a 16-bit value, 65535 - v flips every bit, the same as 255 minus each of its
                // bytes, so inverting byte by byte is right for both depths.
                want.push_back(grey ? uint8_t(255 - s.data[i]) : s.data[i]);
            }
        }
        auto d = decode(image_decode_tiff, make_tiff(s), true);
        ASSERT_EQ(d->result, 1) << d->log.AllErrors();
        EXPECT_EQ(d->image.components, c.components);
        // Palette output is always 8-bit; grey keeps its stored depth.
        EXPECT_EQ(d->image.bits, c.photometric == PHOTOMETRIC_PALETTE ? 8u : c.bits);
        EXPECT_EQ(d->image.pixels, want);
        auto bottom = decode(image_decode_tiff, make_tiff(s), false);
        ASSERT_EQ(bottom->result, 1);
        // Bottom row first, the expected picture flipped.
        EXPECT_EQ(bottom->image.pixels, flip_rows(want, 16));
    }
}

TEST(tiff_decode, refuses_layouts_it_cannot_copy_and_says_why) {
    struct Case {
        const char* what;
        uint16_t samples, bits, format;
        uint32_t tile;
        uint16_t photometric;
        bool separate;
        int8_t result;
        const char* message;
    };
    // Each case is refused with its own message; all use -3 except the tiled 16-bit file, which
    // takes -2 and a message of its own.
    const Case kCases[] = {
        {"12-bit grey", 1, 12, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_MINISBLACK, false, -3,
         "(unsupported tif 'test.img' 12-bit samples (16x16x1x12))\n"},
        {"6-bit grey", 1, 6, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_MINISBLACK, false, -3,
         "(unsupported tif 'test.img' 6-bit samples (16x16x1x6))\n"},
        {"signed 16", 1, 16, SAMPLEFORMAT_INT, 0, PHOTOMETRIC_MINISBLACK, false, -3,
         "(unsupported tif 'test.img' signed integer samples (16x16x1x16))\n"},
        {"16-bit float", 1, 16, SAMPLEFORMAT_IEEEFP, 0, PHOTOMETRIC_MINISBLACK, false, -3,
         "(unsupported tif 'test.img' 16-bit float samples (16x16x1x16))\n"},
        {"32-bit integers", 1, 32, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_MINISBLACK, false, -3,
         "(unsupported tif 'test.img' 32-bit integer samples (16x16x1x32))\n"},
        {"64-bit float", 1, 64, SAMPLEFORMAT_IEEEFP, 0, PHOTOMETRIC_MINISBLACK, false, -3,
         "(unsupported tif 'test.img' 64-bit samples (16x16x1x64))\n"},
        {"tiled 16-bit", 1, 16, SAMPLEFORMAT_UINT, 16, PHOTOMETRIC_MINISBLACK, false, -2,
         "(unsupported tiled tif 'test.img' 16-bit samples -> (tile 16x16) (16x16x1x16))\n"},
        {"five samples", 5, 8, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_MINISBLACK, false, -3,
         "(unsupported tif 'test.img' 5 samples (16x16x5x8))\n"},
        {"rgb in separate planes", 3, 8, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_RGB, true, -3,
         "(unsupported tif 'test.img' separate planes (16x16x3x8))\n"},
        {"16-bit cmyk", 4, 16, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_SEPARATED, false, -3,
         "(unsupported tif 'test.img' photometric 5 (16x16x4x16))\n"},
        {"cie lab", 3, 8, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_CIELAB, false, -3,
         "(unsupported tif 'test.img' photometric 8 (16x16x3x8))\n"},
        {"16-bit ycbcr", 3, 16, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_YCBCR, false, -3,
         "(unsupported tif 'test.img' photometric 6 (16x16x3x16))\n"},
        {"min-is-white float", 1, 32, SAMPLEFORMAT_IEEEFP, 0, PHOTOMETRIC_MINISWHITE, false, -3,
         "(unsupported tif 'test.img' photometric 0 (16x16x1x32))\n"},
        {"grey of three samples", 3, 8, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_MINISBLACK, false, -3,
         "(unsupported tif 'test.img' photometric 1 (16x16x3x8))\n"},
        {"16-bit palette", 1, 16, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_PALETTE, false, -3,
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
        s.separate_planes = c.separate;
        // 16384 bytes of 1, more than any layout here takes; 64-bit grey needs 16 * 16 * 8 = 2048.
        s.data = bytes(16 * 16 * 8 * 8, 1);
        if (c.photometric == PHOTOMETRIC_PALETTE) {
            // A palette file needs 3 * 2^bits map entries: 196608 zeros for the 16-bit case.
            s.colormap.assign(3 * (size_t{1} << c.bits), 0);
        }
        auto d = decode(image_decode_tiff, make_tiff(s));
        EXPECT_EQ(d->result, c.result) << d->log.AllErrors();
        EXPECT_TRUE(d->image.pixels.empty());
        // The whole message must match, including the sizes in parentheses.
        EXPECT_EQ(d->log.AllErrors(), c.message);
    }
}

// Sets the ImageWidth (256) and ImageLength (257) entries of a TIFF's
// directory to value; false when they are not both found.
bool patch_tiff_size(bytes& file, uint16_t value) {
    // Counts patched entries; the loop stops as soon as both are found.
    int patched = 0;
    // Directory entries are 12 bytes at even offsets from the 8-byte header; the condition keeps a
    // whole entry inside the file.
    for (size_t i = 8; i + 12 <= file.size() && patched < 2; i += 2) {
        // Tag 256 or 257 little-endian, type 3 (SHORT) or 4 (LONG) with a zero high byte, and a
        // count whose low byte is 1.
        if ((file[i] == 0x00 || file[i] == 0x01) && file[i + 1] == 0x01 &&
            (file[i + 2] == 3 || file[i + 2] == 4) && file[i + 3] == 0 && file[i + 4] == 1) {
            // The value field starts 8 bytes into the entry; only its low two bytes are written,
            // which is enough for 60000, so a LONG keeps its upper bytes.
            file[i + 8] = uint8_t(value);
            file[i + 9] = uint8_t(value >> 8);
            ++patched;
            // Together with the loop's 2, skips to the next 12-byte entry, so the patched value is
            // not scanned as a new entry.
            i += 10;
        }
    }
    return patched == 2;
}

TEST(tiff_decode, refuses_sizes_its_data_cannot_hold) {
    // The same claim of 60000 x 60000 pixels on every way of reading.
    const tiff_spec grey{.width = 4, .height = 4, .data = bytes(16, 9)};
    // A 1-bit min-is-white image under CCITT group 4 compression, which the decoder expands to
    // bytes.
    const tiff_spec fax{.width = 4, .height = 4, .bits = 1, .photometric = PHOTOMETRIC_MINISWHITE,
                        .compression = COMPRESSION_CCITTFAX4, .data = bytes(4, 0x50)};
    // JPEG-compressed YCbCr with 2x2 subsampling, in one strip of 16 rows.
    const tiff_spec jpeg{.width = 16, .height = 16, .samples = 3, .photometric = PHOTOMETRIC_YCBCR,
                         .compression = COMPRESSION_JPEG, .rows_per_strip = 16, .subsampling = {2, 2},
                         .data = pattern8(16, 16, 3)};
    // Four samples with an extra alpha, the layout decoded through libtiff's RGBA reader.
    const tiff_spec rgba{.width = 4, .height = 4, .samples = 4, .photometric = PHOTOMETRIC_RGB,
                         .extra_alpha = true, .data = pattern8(4, 4, 4)};
    struct Case { const char* what; const tiff_spec& layout; const char* sizes; };
    const Case kCases[] = {
        {"8-bit grey, row by row", grey, "60000x60000x1x8"},
        {"1-bit fax, expanded", fax, "60000x60000x1x1"},
        {"jpeg ycbcr", jpeg, "60000x60000x3x8"},
        {"rgba reader", rgba, "60000x60000x4x8"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        bytes file = make_tiff(c.layout);
        // Width and height both set to 60000, with the rest of each file unchanged.
        ASSERT_TRUE(patch_tiff_size(file, 60000));
        auto d = decode(image_decode_tiff, file);
        EXPECT_EQ(d->result, -3);
        EXPECT_TRUE(d->image.pixels.empty());
        // The same refusal for every way of reading, with the sizes given as width x height x
        // samples x bits.
        EXPECT_EQ(d->log.AllErrors(), std::string("(loading tif 'test.img' mem reserve failed: size ") + c.sizes +
                                          " too large for its data)\n");
    }
}

// Straight colours under alpha as a file with associated alpha stores
// them: each colour multiplied by its alpha, rounded.
TEST(tiff_decode, associated_alpha_gives_straight_colours) {
    struct Case {
        const char* what;
        uint16_t samples, bits, format, photometric;
        uint32_t tile;
        bool separate;
    };
    const Case kCases[] = {
        {"rgba 8, strips", 4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, 0, false},
        {"rgba 8, separate planes", 4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, 0, true},
        {"rgba 8, tiles", 4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, 16, false},
        {"rgba 16", 4, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, 0, false},
        {"rgba float", 4, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB, 0, false},
        {"grey and alpha 8", 2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, 0, false},
        {"grey and alpha 8, tiles", 2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, 16, false},
        {"grey and alpha 16", 2, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, 0, false},
        {"grey and alpha float", 2, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK, 0, false},
        {"min-is-white grey and alpha 8", 2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE, 0, false},
        {"min-is-white grey and alpha, tiles", 2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE, 16, false},
        {"min-is-white grey and alpha 16", 2, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE, 0, false},
    };
    const uint32_t w = 20, h = 18;
    // Alphas cycle pixel by pixel over 1, 128/255, 64/255, 0 and 200/255, so every fifth pixel is
    // clear.
    const double alphas[] = {1.0, 128.0 / 255, 64.0 / 255, 0.0, 200.0 / 255};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const uint32_t n = c.samples;
        // Full scale: 255 for 8 bits, 65535 for 16, and 1.0 for floats, which are stored unscaled.
        const double largest = c.bits == 8 ? 255.0 : c.bits == 16 ? 65535.0 : 1.0;
        const bool white = c.photometric == PHOTOMETRIC_MINISWHITE;
        // The picture in 0..1: colours from the pattern, alpha cycling.
        const bytes pattern = pattern8(w, h, n);
        std::vector<double> picture(uint64_t{w} * h * n);
        for (size_t i = 0; i < picture.size(); ++i) {
            // The last sample of each pixel is its alpha; grey with alpha has n = 2, so sample 1.
            const bool alpha = i % n == n - 1;
            picture[i] = alpha ? alphas[(i / n) % 5] : pattern[i] / 255.0;
        }
        // Stored: min-is-white grey stored turned round, then every colour
        // multiplied by alpha.
        tiff_spec s{.width = w, .height = h, .samples = c.samples, .bits = c.bits, .sample_format = c.format,
                    .photometric = c.photometric, .tile = c.tile, .extra_alpha = true,
                    .alpha_kind = EXTRASAMPLE_ASSOCALPHA, .separate_planes = c.separate,
                    .data = bytes(picture.size() * (c.bits / 8))};
        for (size_t i = 0; i < picture.size(); ++i) {
            // i - i % n is the pixel's first sample and + n - 1 its alpha: for n = 4 and i = 6, 6
            // - 2 + 3 = 7.
            const double a = picture[i - i % n + n - 1];
            const bool alpha = i % n == n - 1;
            // Min-is-white grey (sample 0) is turned round before being multiplied; alpha itself
            // is stored unchanged.
            const double v = alpha ? a : (white && i % n == 0 ? 1.0 - picture[i] : picture[i]) * a;
            if (c.bits == 8) {
                // Rounded to the nearest step: 0.5 at alpha 128/255 stores lround(128 * 0.5) = 64.
                s.data[i] = uint8_t(std::lround(v * largest));
            } else if (c.bits == 16) {
                const uint16_t q = uint16_t(std::lround(v * largest));
                // 16-bit samples are copied in host byte order.
                std::memcpy(s.data.data() + i * 2, &q, 2);
            } else {
                // Float samples are stored as 32-bit floats, not scaled.
                const float f = float(v);
                std::memcpy(s.data.data() + i * 4, &f, 4);
            }
        }
        auto d = decode(image_decode_tiff, make_tiff(s));
        ASSERT_EQ(d->result, 1) << d->log.AllErrors();
        ASSERT_EQ(d->image.components, n);
        ASSERT_EQ(d->image.bits, c.bits);
        for (size_t i = 0; i < picture.size(); ++i) {
            const double a = picture[i - i % n + n - 1];
            // A colour under alpha 0 cannot be recovered from a stored 0, so it is not checked;
            // the alpha itself still is.
            if (a == 0.0 && i % n != n - 1) {
                continue;  // no colour under alpha 0
            }
            double got;
            if (c.bits == 8) {
                got = d->image.pixels[i] / largest;
            } else if (c.bits == 16) {
                uint16_t q;
                std::memcpy(&q, d->image.pixels.data() + i * 2, 2);
                got = q / largest;
            } else {
                float f;
                std::memcpy(&f, d->image.pixels.data() + i * 4, 4);
                got = f;
            }
            // Rounding the stored product loses up to half a step, which
            // the division by alpha (at least 64/255 here) spreads to two.
            ASSERT_NEAR(got, picture[i], c.bits == 32 ? 1e-5 : 3.0 / largest) << "sample " << i;
        }
    }
}

TEST(tiff_decode, ycbcr_gives_its_rgb_picture) {
    // JPEG compression with YCbCr, as image editors and scanners write it
    // (libtiff converts the RGB it is given), in strips and tiles, of sizes
    // that are and are not whole blocks.
    struct Case { const char* what; uint32_t w, h, tile; };
    const Case kCases[] = {
        {"64x64 strips", 64, 64, 0},
        {"20x18 strips", 20, 18, 0},
        {"48x32 tiles", 48, 32, 16},  // whole tiles: JPEG would ring at a padded edge
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // Full-size RGB is given; the strips are 16 rows high with chroma subsampled 2x2.
        tiff_spec s{.width = c.w, .height = c.h, .samples = 3, .photometric = PHOTOMETRIC_YCBCR,
                    .compression = COMPRESSION_JPEG, .tile = c.tile, .rows_per_strip = 16, .subsampling = {2, 2},
                    .data = bytes(uint64_t{c.w} * c.h * 3)};
        for (uint32_t y = 0; y < c.h; ++y) {
            for (uint32_t x = 0; x < c.w; ++x) {
                for (uint32_t k = 0; k < 3; ++k) {
                    // A gradient, at most 20 + 119 + 49 + 40 = 228, smooth enough for JPEG to stay
                    // within 8 levels.
                    s.data[(uint64_t{y} * c.w + x) * 3 + k] = uint8_t(20 + x * 120 / c.w + y * 50 / c.h + k * 20);
                }
            }
        }
        const bytes file = make_tiff(s);
        auto top = decode(image_decode_tiff, file, true);
        ASSERT_EQ(top->result, 1) << top->log.AllErrors();
        EXPECT_EQ(top->image.components, 3u);
        EXPECT_EQ(top->image.bits, 8u);
        // Lossy coding with subsampled chroma is allowed up to 8 levels per sample.
        expect_near(top->image.pixels, s.data, 8);
        auto bottom = decode(image_decode_tiff, file, false);
        ASSERT_EQ(bottom->result, 1);
        // Compared with the flipped top-first result, so only row order is checked here.
        EXPECT_EQ(bottom->image.pixels, flip_rows(top->image.pixels, c.h));
    }

    // Uncompressed YCbCr, full and 2x2-subsampled chroma, stored as the
    // format lays it out (each 2x2 block: four Y, then Cb and Cr); the
    // colours follow the standard coefficients.
    const auto rgb_of = [](int y, int cb, int cr) {
        // Rounds and clamps to 0..255, so colours outside the RGB range stay in a byte.
        const auto clamp = [](double v) { return uint8_t(std::lround(std::min(255.0, std::max(0.0, v)))); };
        // The conversion used by JPEG for YCbCr with 128-centred chroma, as in the JFIF form.
        return std::array<uint8_t, 3>{clamp(y + 1.402 * (cr - 128)),
                                      clamp(y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128)),
                                      clamp(y + 1.772 * (cb - 128))};
    };
    for (uint16_t sub : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "subsampling " << sub);
        const uint32_t w = 6, h = 4;
        // One strip, uncompressed, so the samples are stored exactly as written below.
        tiff_spec s{.width = w, .height = h, .samples = 3, .photometric = PHOTOMETRIC_YCBCR,
                    .subsampling = {sub, sub}, .one_strip = true};
        bytes want(w * h * 3);
        // Walks blocks of sub x sub pixels: a 6x4 image gives 3 x 2 blocks for sub 2, and 24
        // blocks of one pixel for sub 1.
        for (uint32_t by = 0; by < h; by += sub) {
            for (uint32_t bx = 0; bx < w; bx += sub) {
                // Cb changes with the block column and Cr with the block row, so a chroma sample
                // placed in the wrong block would show.
                const int cb = 100 + int(bx) * 9, cr = 150 - int(by) * 11;
                for (uint32_t y = by; y < by + sub; ++y) {
                    for (uint32_t x = bx; x < bx + sub; ++x) {
                        const int luma = 60 + int(x) * 20 + int(y) * 7;
                        // The block's luma samples go first, row by row.
                        s.data.push_back(uint8_t(luma));
                        const std::array<uint8_t, 3> rgb = rgb_of(luma, cb, cr);
                        std::memcpy(want.data() + (y * w + x) * 3, rgb.data(), 3);
                    }
                }
                // One Cb and one Cr close each block: 6 bytes per 2x2 block, 3 per pixel without
                // subsampling.
                s.data.push_back(uint8_t(cb));
                s.data.push_back(uint8_t(cr));
            }
        }
        auto d = decode(image_decode_tiff, make_tiff(s), true);
        ASSERT_EQ(d->result, 1) << d->log.AllErrors();
        EXPECT_EQ(d->image.components, 3u);
        // With integer source samples, only the rounding of the conversion is allowed: 2 levels.
        expect_near(d->image.pixels, want, 2);
        auto bottom = decode(image_decode_tiff, make_tiff(s), false);
        ASSERT_EQ(bottom->result, 1);
        EXPECT_EQ(bottom->image.pixels, flip_rows(d->image.pixels, h));
    }
}

TEST(tiff_decode, an_old_style_jpeg_file_gives_its_picture_with_libtiffs_warning_on_a_line_of_its_own) {
    // Old-style JPEG compression (6): the strip is a whole JPEG stream.
    // libtiff reads it, warning that the mode is deprecated; the warning is
    // an information line of its own, ended.
    const uint32_t w = 32, h = 32;
    // 32 x 32 pixels of 3 samples, at most 20 + 93 + 62 + 40 = 215.
    bytes picture(w * h * 3);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            for (uint32_t k = 0; k < 3; ++k) {
                picture[(y * w + x) * 3 + k] = uint8_t(20 + x * 3 + y * 2 + k * 20);
            }
        }
    }
    // The single strip holds a whole JPEG stream made by make_jpeg from the picture.
    const tiff_spec s{.width = w, .height = h, .samples = 3, .photometric = PHOTOMETRIC_YCBCR,
                      .compression = COMPRESSION_OJPEG, .subsampling = {2, 2}, .one_strip = true,
                      .data = make_jpeg(w, h, 3, picture)};
    auto d = decode(image_decode_tiff, make_tiff(s), true);
    ASSERT_EQ(d->result, 1) << d->log.AllErrors();
    EXPECT_EQ(d->image.components, 3u);
    expect_near(d->image.pixels, picture, 4);
    // Exactly one information line: libtiff's warning, and nothing else.
    ASSERT_EQ(d->log.infos.size(), 1u);
    // The line must begin with the warning tag and end with ")\n", so the next line starts on its
    // own.
    EXPECT_EQ(d->log.infos[0].rfind("(WARNING:  ", 0), 0u) << d->log.infos[0];
    EXPECT_EQ(d->log.infos[0].substr(d->log.infos[0].size() - 2), ")\n") << d->log.infos[0];
}

// A colour map of 2^bits entries of 16-bit values: entry i is
// (i, largest - i, i / 2) scaled to 8 bits, times 257.
std::vector<uint16_t> colour_map_of(uint16_t bits) {
    const uint32_t count = 1u << bits;
    const uint32_t step = 255 / (count - 1);
    std::vector<uint16_t> map(3 * count);
    for (uint32_t i = 0; i < count; ++i) {
        map[i] = uint16_t(i * step * 257);
        map[count + i] = uint16_t((255 - i * step) * 257);
        map[2 * count + i] = uint16_t((i * step / 2) * 257);
    }
    return map;
}

TEST(tiff_decode, samples_of_1_2_and_4_bits_become_bytes) {
    struct Case {
        const char* what;
        uint16_t photometric, bits, compression;
        uint32_t tile;
    };
    const Case kCases[] = {
        {"bilevel fax (group 4), min-is-white", PHOTOMETRIC_MINISWHITE, 1, COMPRESSION_CCITTFAX4, 0},
        {"bilevel fax (group 3), min-is-white", PHOTOMETRIC_MINISWHITE, 1, COMPRESSION_CCITTFAX3, 0},
        {"bilevel, min-is-black, packbits", PHOTOMETRIC_MINISBLACK, 1, COMPRESSION_PACKBITS, 0},
        {"2-bit grey", PHOTOMETRIC_MINISBLACK, 2, COMPRESSION_NONE, 0},
        {"4-bit grey", PHOTOMETRIC_MINISBLACK, 4, COMPRESSION_LZW, 0},
        {"4-bit min-is-white", PHOTOMETRIC_MINISWHITE, 4, COMPRESSION_NONE, 0},
        {"1-bit palette", PHOTOMETRIC_PALETTE, 1, COMPRESSION_NONE, 0},
        {"2-bit palette", PHOTOMETRIC_PALETTE, 2, COMPRESSION_NONE, 0},
        {"4-bit palette", PHOTOMETRIC_PALETTE, 4, COMPRESSION_PACKBITS, 0},
        {"bilevel tiles, min-is-white", PHOTOMETRIC_MINISWHITE, 1, COMPRESSION_NONE, 16},
        {"4-bit grey tiles", PHOTOMETRIC_MINISBLACK, 4, COMPRESSION_NONE, 16},
        {"4-bit palette tiles", PHOTOMETRIC_PALETTE, 4, COMPRESSION_NONE, 16},
    };
    const uint32_t w = 21, h = 18;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const uint32_t largest = (1u << c.bits) - 1;
        const uint32_t step = 255 / largest;
        const bool palette = c.photometric == PHOTOMETRIC_PALETTE;
        tiff_spec s{.width = w, .height = h, .bits = c.bits, .photometric = c.photometric,
                    .compression = c.compression, .tile = c.tile};
        if (palette) {
            s.colormap = colour_map_of(c.bits);
        }
        // Packed rows, high bits first; the values run along a diagonal.
        const uint32_t row_bytes = (w * c.bits + 7) / 8;
        // Zeroed first, since the samples are ORed in.
        s.data.assign(uint64_t{row_bytes} * h, 0);
        bytes want;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                // Values run along a diagonal, wrapping at the largest: for 2 bits, x + 2y modulo
                // 4.
                const uint32_t v = (x + 2 * y) % (largest + 1);
                const uint32_t bit = x * c.bits;
                // High bits first: 4-bit samples at x = 1 start at bit 4 and shift by 8 - 4 - 4 =
                // 0, filling the low nibble.
                s.data[y * row_bytes + bit / 8] |= uint8_t(v << (8 - c.bits - bit % 8));
                // Expands to 8 bits by step: 4-bit 15 * 17 = 255, 2-bit 3 * 85 = 255, 1-bit 1 *
                // 255.
                const uint8_t grey = uint8_t(v * step);
                if (palette) {
                    // The colour map entry for the index, the same values colour_map_of wrote.
                    want.insert(want.end(), {grey, uint8_t(255 - grey), uint8_t(grey / 2)});
                } else {
                    // Min-is-white grey is turned round, so 0 becomes white.
                    want.push_back(c.photometric == PHOTOMETRIC_MINISWHITE ? uint8_t(255 - grey) : grey);
                }
            }
        }
        const bytes file = make_tiff(s);
        auto top = decode(image_decode_tiff, file, true);
        ASSERT_EQ(top->result, 1) << top->log.AllErrors();
        // Palette files give RGB, grey files one component, always as bytes.
        EXPECT_EQ(top->image.components, palette ? 3u : 1u);
        EXPECT_EQ(top->image.bits, 8u);
        EXPECT_EQ(top->image.pixels, want);
        auto bottom = decode(image_decode_tiff, file, false);
        ASSERT_EQ(bottom->result, 1);
        EXPECT_EQ(bottom->image.pixels, flip_rows(want, h));
    }
}

TEST(tiff_decode, refuses_cut_short_and_damaged_files) {
    tiff_spec s;
    s.width = 6;
    s.height = 4;
    s.samples = 3;
    s.photometric = PHOTOMETRIC_RGB;
    s.data = pattern8(6, 4, 3);
    const bytes file = make_tiff(s);
    // Every prefix of a small uncompressed RGB file must be refused.
    expect_prefixes_refused(image_decode_tiff, file);

    // A little-endian header whose first directory offset lies far past the 8 bytes of the file.
    auto junk = decode(image_decode_tiff, bytes{'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F});
    EXPECT_EQ(junk->result, -1);
    // The refusal line is "(loading tif 'test.img' failed" plus a newline.
    EXPECT_EQ(junk->log.AllErrors(), "(loading tif 'test.img' failed\n");
    // libtiff's own text comes as information lines of their own, each
    // ended, so the refusal line that follows stands alone.
    ASSERT_FALSE(junk->log.infos.empty());
    for (const std::string& line : junk->log.infos) {
        // Each of libtiff's lines starts with the error tag and ends with ")\n".
        EXPECT_EQ(line.rfind("(ERROR:  ", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 2), ")\n") << line;
    }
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
    // Entries start at even offsets from the 8-byte header; the first tag 284 (bytes 0x1C 0x01) of
    // type SHORT is taken.
    for (size_t i = 8; i + 4 <= file.size(); i += 2) {
        if (file[i] == 0x1C && file[i + 1] == 0x01 && file[i + 2] == 3 && file[i + 3] == 0) {
            // The two tag bytes are rewritten to a tag number libtiff does not know, leaving the
            // entry's type, count and value alone.
            file[i] = 0xE8;
            file[i + 1] = 0xFD;
            patched = true;
            break;
        }
    }
    ASSERT_TRUE(patched);
    auto d = decode(image_decode_tiff, file);
    ASSERT_EQ(d->result, 1) << d->log.AllErrors();
    // The planar configuration libtiff assumes without the entry must still give the same pixels.
    EXPECT_EQ(d->image.pixels, s.data);
    for (const std::string& line : d->log.infos) {
        // None of the information lines may carry libtiff's unknown-tag warning.
        EXPECT_EQ(line.find("Unknown field with tag"), std::string::npos) << line;
    }

    // Broken and sound files decoded at the same time on several threads:
    // the errors of one never fail another.
    const bytes good = make_tiff(s);
    bytes broken = good;
    // The last 40 bytes removed, so every decode of it must fail.
    broken.resize(broken.size() - 40);
    std::vector<std::thread> threads;
    // One slot per thread: each thread writes only its own counters, and they are read only after
    // every join.
    std::vector<int> good_results(8, 0), broken_results(8, 0);
    for (int t = 0; t < 8; ++t) {
        // Each of 8 threads decodes both files 20 times, so good and broken loads overlap in time.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                auto g = decode(image_decode_tiff, good);
                auto b = decode(image_decode_tiff, broken);
                // A bool adds 1 for each success: every good load counts and no broken one does.
                good_results[t] += g->result == 1;
                broken_results[t] += b->result == 1;
            }
        });
    }
    for (std::thread& t : threads) {
        // Joining first makes every thread's writes visible before the counts are read.
        t.join();
    }
    for (int t = 0; t < 8; ++t) {
        // All 20 good loads succeeded in every thread, whatever the broken loads did beside them.
        EXPECT_EQ(good_results[t], 20);
        EXPECT_EQ(broken_results[t], 0);
    }
}

}  // namespace
