// image_decode_bmp_test.cpp: the BMP reader over files made here: row
// orders and headers, bit fields read by their masks, unused fourth bytes,
// and refusals that name the file and say why.
#include "jx/scene/image_codecs_internal.h"
#include "image_codecs_test_util.h"
#include "scene_test_fixtures.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <vector>

using namespace jx;

using namespace scene_test;

namespace {

// Each case builds a 5 x 3 file from a pattern and has expect_both_row_orders decode it with and
// without flip, so a top-down file must still come out top row first when flipped and bottom row
// first when not.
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
        // One component per stored byte: 24 bits gives 3 components and 32 bits gives 4, and the
        // decoder must report that count.
        const uint32_t comps = c.bits / 8;
        const bytes picture = pattern8(5, 3, comps);
        const bytes file = make_bmp(5, 3, c.bits, picture, c.top_down, c.info);
        // The helper checks height, components, 8 bits and exact samples (tolerance 0) but not
        // width, so width is checked on the next line.
        auto top = expect_both_row_orders(image_decode_bmp, file, picture, 3, comps);
        EXPECT_EQ(top->image.width, 5u);
    }
}

TEST(bmp_decode, refuses_unsupported_headers_with_their_messages) {
    // A 4 x 2 24-bit file has 12-byte rows, which need no padding. It holds exactly 24 bytes of
    // pixels, so the read-error cases below show where the data runs out.
    const bytes good = make_bmp(4, 2, 24, pattern8(4, 2, 3));
    // Bit count (offset 28, two bytes) and compression (30, four) are
    // patched together as one six-byte value.
    struct Case { const char* what; int offset; uint64_t value; int bytes; int8_t result; const char* message; };
    // The result codes group the refusals: -3 for a bad magic, header or size, -4 for a bit count,
    // -5 for a compression and -6 for a row that cannot be read. The rows with bit count 8 show
    // the order of the checks: RLE8 gives -5, so compression is judged first, while bit fields (3)
    // pass that check and fall to the bit-count refusal, -4. In "taller than file", rows 0 and 1
    // fit the 24 bytes, so the message names scanline 2.
    const Case kCases[] = {
        {"magic", 0, 'X', 1, -3, "(loading bmp 'test.img'= not a bmp)\n"},
        {"os2 header", 14, 12, 4, -3, "(loading bmp 'test.img'= os21 bmp format not supported)\n"},
        {"8-bit", 28, 8, 2, -4, "(loading bmp 'test.img'= cannot load bmp with bit count 8)\n"},
        {"rle8", 30, 1, 4, -5, "(loading bmp 'test.img'= compressed bmp not supported: RLE8)\n"},
        // A compressed palette file is refused for its compression.
        {"8-bit rle8", 28, 8 | (1u << 16), 6, -5, "(loading bmp 'test.img'= compressed bmp not supported: RLE8)\n"},
        {"4-bit rle4", 28, 4 | (2u << 16), 6, -5, "(loading bmp 'test.img'= compressed bmp not supported: RLE4)\n"},
        {"jpeg inside, bit count 0", 28, 0 | (4u << 16), 6, -5,
         "(loading bmp 'test.img'= compressed bmp not supported: JPEG)\n"},
        {"8-bit bit fields", 28, 8 | (3u << 16), 6, -4, "(loading bmp 'test.img'= cannot load bmp with bit count 8)\n"},
        {"png inside", 30, 5, 4, -5, "(loading bmp 'test.img'= compressed bmp not supported: PNG)\n"},
        {"cmyk", 30, 11, 4, -5, "(loading bmp 'test.img'= compressed bmp not supported: compression 11)\n"},
        {"os2 2.x huffman", 14, 64, 4, -5, nullptr},  // compression set below
        {"negative width", 18, 0xFFFFFFFCu, 4, -3, "(loading bmp 'test.img'= invalid bmp size -4x2)\n"},
        {"zero height", 22, 0, 4, -3, "(loading bmp 'test.img'= invalid bmp size 4x0)\n"},
        {"huge width", 18, 0x7FFFFFFF, 4, -6, "(loading bmp 'test.img'= scanline 0: read error)\n"},
        {"offset past end", 10, 100000, 4, -6, "(loading bmp 'test.img'= scanline 0: read error)\n"},
        {"taller than file", 22, 3, 4, -6, "(loading bmp 'test.img'= scanline 2: read error)\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        bytes file = good;
        // Writes value little-endian over c.bytes bytes: 8 | (1u << 16) over six bytes writes 08
        // 00 01 00 00 00, so the bit count at 28 becomes 8 and the compression at 30 becomes 1.
        for (int i = 0; i < c.bytes; ++i) {
            file[c.offset + i] = uint8_t(c.value >> (8 * i));
        }
        if (c.message == nullptr) {
            // A 64-byte OS/2 2.x header, whose compression 3 is Huffman
            // coding, not bit fields.
            file[30] = 3;
        }
        auto d = decode(image_decode_bmp, file);
        EXPECT_EQ(d->result, c.result);
        // A null message stands for the Huffman line, expected only in the OS/2 2.x case.
        EXPECT_EQ(d->log.AllErrors(), c.message != nullptr
                                          ? c.message
                                          : "(loading bmp 'test.img'= compressed bmp not supported: Huffman 1D)\n");
        // Every refusal, whatever its code, must leave no pixels.
        EXPECT_TRUE(d->image.pixels.empty());
    }
}

// Each case is tried in both stored row orders with a 124-byte header, so the rule for the fourth
// byte cannot depend on row order.
TEST(bmp_decode, uncompressed_32_bit_with_every_fourth_byte_zero_is_opaque) {
    // The fourth byte of an uncompressed 32-bit pixel is usually unused and
    // written 0; a file with any other value keeps it as alpha, and a file
    // whose bit fields include an alpha mask keeps its alpha as stored.
    const fourth_byte_pictures p;
    struct Case { const char* what; const bytes& picture; bool bit_fields; bool opaque; };
    const Case kCases[] = {
        {"uncompressed, all 0", p.all_zero, false, true},
        {"uncompressed, one not 0", p.one_not_zero, false, false},
        {"bit fields with an alpha mask, all 0", p.all_zero, true, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        for (bool top_down : {false, true}) {
            bytes file = make_bmp(3, 2, 32, c.picture, top_down, 124);
            if (c.bit_fields) {
                // Compression 3 means bit fields. In a 124-byte header the red, green, blue and
                // alpha masks follow the first 40 bytes of the header, at file offset 14 + 40 =
                // 54.
                file[30] = 3;
                const uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u};
                std::memcpy(file.data() + 54, masks, sizeof(masks));  // little-endian host
            }
            auto d = decode(image_decode_bmp, file);
            ASSERT_EQ(d->result, 1);
            ASSERT_EQ(d->image.components, 4u);
            // Opaque means the stored picture with every alpha set to 255; otherwise the bytes
            // must come back exactly as stored.
            EXPECT_EQ(d->image.pixels, c.opaque ? with_alpha(c.picture, 255) : c.picture);
        }
    }
}

// The fields of an 8-bit RGBA picture packed under masks, each sample
// rounded to its field's width.
std::vector<uint32_t> pack_fields(const bytes& rgba, const uint32_t (&masks)[4]) {
    // Each pixel's four samples become one packed value, with one field per non-zero mask.
    std::vector<uint32_t> values(rgba.size() / 4, 0);
    for (size_t i = 0; i < values.size(); ++i) {
        for (int k = 0; k < 4; ++k) {
            // A zero mask, such as an absent alpha, leaves its field out of the value.
            if (masks[k] == 0) {
                continue;
            }
            // The lowest set bit gives the field's position, and the mask shifted down gives its
            // largest value. Example: the R5G6B5 red mask 0xF800 gives shift 11 and largest 31, so
            // a sample of 200 becomes (200 * 31 + 127) / 255 = 24, stored as 24 << 11. Sample 255
            // becomes 31 and sample 0 becomes 0, which is why the pure pixels must decode exactly.
            const int shift = std::countr_zero(masks[k]);
            const uint64_t largest = uint64_t{masks[k]} >> shift;
            const uint64_t field = (rgba[i * 4 + k] * largest + 127) / 255;
            values[i] |= uint32_t(field << shift);
        }
    }
    return values;
}

// How a bit-field BMP of the tables below is laid out.
struct bmp_layout {
    // The table uses three compressions: 0 (uncompressed), 3 (bit fields) and 6 (named alpha bit
    // fields). info_size is the header length in bytes.
    uint32_t bit_count, compression, info_size;
    uint32_t masks[4];  // red, green, blue, alpha
};

// values is taken by value and moved into the spec. The mask array is copied by memcpy, since an
// array member cannot be set from another array in the initializer.
bytes bmp_file(const bmp_layout& layout, uint32_t w, uint32_t h, std::vector<uint32_t> values) {
    bmp_fields_spec s{.width = w, .height = h, .bit_count = layout.bit_count, .compression = layout.compression,
                      .info_size = layout.info_size, .values = std::move(values)};
    std::memcpy(s.masks, layout.masks, sizeof(s.masks));
    return make_bmp_fields(s);
}

TEST(bmp_decode, reads_bit_fields_by_their_masks) {
    // A picture whose first pixels are pure red, green, blue, clear and
    // white: every field's 0 and largest value must come out as 0 and 255 in
    // its own channel. The rest is a pattern, which fields narrower than 8
    // bits can only keep to within their step.
    bytes picture = pattern8(7, 3, 4);
    const uint8_t pure[5][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 0},
                                {255, 255, 255, 255}};
    // Overwrites the first 5 pixels (20 bytes) of the 7 x 3 pattern. Pixels 5 to 20 keep the
    // pattern.
    std::memcpy(picture.data(), pure, sizeof(pure));
    struct Case {
        const char* what;
        bmp_layout layout;
        uint32_t components;
    };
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
        const bytes file = bmp_file(c.layout, 7, 3, pack_fields(picture, c.layout.masks));
        auto d = decode(image_decode_bmp, file, true);
        ASSERT_EQ(d->result, 1) << d->log.AllErrors();
        ASSERT_EQ(d->image.components, c.components);
        ASSERT_EQ(d->image.pixels.size(), 7u * 3 * c.components);
        for (size_t i = 0; i < 7 * 3; ++i) {
            for (uint32_t k = 0; k < c.components; ++k) {
                SCOPED_TRACE(testing::Message() << "pixel " << i << " channel " << k);
                const uint8_t got = d->image.pixels[i * c.components + k];
                // With no alpha mask, channel 3 must be opaque. Cases with 3 components never
                // reach k == 3.
                if (k == 3 && c.layout.masks[3] == 0) {
                    EXPECT_EQ(got, 255);  // no alpha mask: opaque
                    continue;
                }
                const uint8_t want = picture[i * 4 + k];
                const int width = std::popcount(c.layout.masks[k]);
                // The pure pixels and 8-bit fields round-trip exactly. Narrower fields may be off
                // by up to half a step plus one. For a 5-bit field that is 255 / 31 = 8, halved to
                // 4, plus 1 = 5; for a 1-bit alpha it is 255 / 2 + 1 = 128; for a 10-bit field it
                // is 0 + 1 = 1.
                if (i < 5 || width == 8) {
                    EXPECT_EQ(got, want);
                } else {
                    EXPECT_LE(std::abs(int(got) - int(want)), int(255 / ((1u << width) - 1)) / 2 + 1);
                }
            }
        }
        // Stored bottom-up: without flip the bottom row comes first.
        auto bottom = decode(image_decode_bmp, file, false);
        ASSERT_EQ(bottom->result, 1);
        EXPECT_EQ(bottom->image.pixels, flip_rows(d->image.pixels, 3));
        // Every layout must also refuse each of its cut-short prefixes.
        expect_prefixes_refused(image_decode_bmp, file);
    }
}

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
        // Each layout's masks are refused before any pixel is read, so the pixel value is
        // arbitrary. Every case must give -7, its exact message, and no pixels.
        auto d = decode(image_decode_bmp, bmp_file(c.layout, 2, 2, std::vector<uint32_t>(4, 0x12345678u)));
        EXPECT_EQ(d->result, -7);
        EXPECT_EQ(d->log.AllErrors(), c.message);
        EXPECT_TRUE(d->image.pixels.empty());
    }
    // A 40-byte header whose masks the file no longer holds.
    bytes cut = make_bmp_fields({.width = 1, .height = 1, .values = {0}});
    // 14 + 40 + 8 = 62 bytes keeps the file header, the 40-byte header and two of the three 4-byte
    // masks. The message asks for 54 + 12 = 66.
    cut.resize(14 + 40 + 8);
    auto d = decode(image_decode_bmp, cut);
    EXPECT_EQ(d->result, -7);
    EXPECT_EQ(d->log.AllErrors(), "(loading bmp 'test.img'= bit field masks cut short: need 66 bytes, have 62)\n");
}

TEST(bmp_decode, refuses_every_cut_short_prefix) {
    // A 32-bit bottom-up file and a 24-bit top-down file whose 9-byte rows are padded to 12, so
    // prefixes that end inside the padding are tried too.
    expect_prefixes_refused(image_decode_bmp, make_bmp(3, 3, 32, pattern8(3, 3, 4)));
    expect_prefixes_refused(image_decode_bmp, make_bmp(3, 2, 24, pattern8(3, 2, 3), true));
}

// With verbose on, a success gives two information lines: the bit count, then width x height x
// components x bits followed by "ok".
TEST(bmp_decode, verbose_lines) {
    auto d = decode(image_decode_bmp, make_bmp(2, 2, 24, pattern8(2, 2, 3)), true, true);
    ASSERT_EQ(d->result, 1);
    ASSERT_EQ(d->log.infos.size(), 2u);
    EXPECT_EQ(d->log.infos[0], "(24 bit) ");
    EXPECT_EQ(d->log.infos[1], "(2x2x3x8) ok\n");
}

}  // namespace
