// image_decode_tga_test.cpp: the TGA reader over files made here: true
// colour and grey, raw and run-length, both origin bits, a skipped colour
// map, unused fourth bytes, and refusals that name the file and say why.
#include "jx/scene/image_codecs_internal.h"
#include "image_codecs_test_util.h"
#include "scene_test_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace jx;

using namespace scene_test;

namespace {

// Stored bottom-up BGR(A) bytes for a top-first RGB(A) picture.
bytes tga_stored(const bytes& top_first, uint32_t h, uint32_t c, bool swap = true) {
    // Flipping first turns the top-first picture into the bottom-up row order that a TGA with the
    // origin bit clear stores; with h = 3 the picture's last row comes first.
    bytes stored = flip_rows(top_first, h);
    if (swap) {
        // The loop steps one whole pixel of c bytes, and i + c <= size stops it before any partial
        // pixel. A 4-byte pixel swaps bytes 0 and 2 (R and B) and leaves alpha at byte 3. Grey
        // callers pass swap false because a one-byte pixel has no byte 2.
        for (uint64_t i = 0; i + c <= stored.size(); i += c) {
            std::swap(stored[i], stored[i + 2]);
        }
    }
    return stored;
}

TEST(tga_decode, reads_true_colour_and_grey) {
    struct Case { uint8_t type; uint32_t depth; uint8_t id; };
    // Types 2 and 3 at the depths the reader accepts. The third field is the image id length, so 5
    // and 200 id bytes must be skipped before the pixels start.
    const Case kCases[] = {{2, 24, 0}, {2, 32, 5}, {3, 8, 0}, {3, 8, 200}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " depth " << c.depth);
        // n is both the bytes per stored pixel and the components expected out: 24 gives 3, 32
        // gives 4 and 8 gives 1.
        const uint32_t n = c.depth / 8;
        const bytes picture = pattern8(4, 3, n);
        // The swap is asked for only for type 2, since grey pixels have no colour order to
        // reverse.
        const bytes file = make_tga_raw(c.type, 4, 3, c.depth, tga_stored(picture, 3, n, c.type == 2), c.id);
        expect_both_row_orders(image_decode_tga, file, picture, 3, n);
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
        // The rows are not flipped here because the descriptor's bit 5 says the top row is stored
        // first.
        bytes stored = picture;  // top row first, B G R (A) for true colour
        // Putting c.type == 2 in the loop condition makes the grey case skip the swap entirely.
        for (uint64_t i = 0; c.type == 2 && i + n <= stored.size(); i += n) {
            std::swap(stored[i], stored[i + 2]);
        }
        // 0x28 sets bit 5 and puts 8 in the low four bits, which are the count of alpha bits.
        const bytes file = make_tga_raw(c.type, 4, 3, c.depth, stored, 0, c.descriptor);
        expect_both_row_orders(image_decode_tga, file, picture, 3, n);
    }
    // Run-length data with the origin bit: a 2x2 picture, top row red.
    bytes rle = make_tga_rle(2, 2, 24, {0x81, 0, 0, 255, 0x81, 255, 0, 0});
    // Byte 17 is the descriptor, the last byte of the 18-byte header. Setting 0x20 makes the first
    // run the top row, so red comes out first.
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
    // Each stored B,G,R triple comes out as R,G,B, so 1,2,3 reads back as 3,2,1.
    const bytes want = {3, 2, 1, 3, 2, 1, 3, 2, 1, 30, 20, 10, 60, 50, 40};
    EXPECT_EQ(d->image.pixels, want);

    // 32 bits keep alpha.
    const bytes stream32 = {0x81, 1, 2, 3, 4};
    auto a = decode(image_decode_tga, make_tga_rle(2, 1, 32, stream32));
    ASSERT_EQ(a->result, 1);
    // Only the first and third bytes trade places, and alpha 4 keeps the last slot.
    const bytes want32 = {3, 2, 1, 4, 3, 2, 1, 4};
    EXPECT_EQ(a->image.pixels, want32);
}

TEST(tga_decode, refuses_packets_past_the_image_and_short_data) {
    // Every refusal names the file and says why.
    struct Case { const char* what; bytes file; int8_t result; const char* message; };
    // Worked sizes follow. A 2x1 image holds 2 pixels, so a literal of 3 (0x02) or a run of 3
    // (0x82) goes past its end. A 4x1 image given one run of 2 pixels is cut short. A 2x2 raw
    // image at 24 bits needs 2*2*3 = 12 bytes. The header alone needs 18.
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
        // Grey is one byte, or two with alpha: four are no B, G, R, A.
        {"32-bit grey", make_tga_raw(3, 1, 1, 32, {91, 199, 1, 65}), -3,
         "loading tga 'test.img'= grey image (type 3) of 32-bit pixels not supported\n"},
        {"24-bit grey", make_tga_raw(3, 1, 1, 24, {1, 2, 3}), -3,
         "loading tga 'test.img'= grey image (type 3) of 24-bit pixels not supported\n"},
        {"32-bit run-length grey", make_tga_rle(1, 1, 32, {0x80, 91, 199, 1, 65}, 11), -3,
         "loading tga 'test.img'= run-length grey image (type 11) of 32-bit pixels not supported\n"},
        {"unknown type", make_tga_raw(7, 1, 1, 24, {0, 0, 0}), -3,
         "loading tga 'test.img'= unknown image (type 7) of 24-bit pixels not supported\n"},
        {"zero width", make_tga_raw(2, 0, 1, 24, {}), -3, "loading tga 'test.img'= invalid size 0x1\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        auto d = decode(image_decode_tga, c.file);
        EXPECT_EQ(d->result, c.result);
        EXPECT_TRUE(d->image.pixels.empty());
        // A refusal must also leave no width behind, not only an empty pixel buffer.
        EXPECT_EQ(d->image.width, 0u);
        EXPECT_EQ(d->log.AllErrors(), c.message);
    }
}

// Stored pixels (n bytes each) as literal packets of at most 128 pixels.
bytes tga_literals(const bytes& stored, uint32_t n) {
    bytes stream;
    // Integer division drops any trailing partial pixel.
    const size_t pixels = stored.size() / n;
    for (size_t i = 0; i < pixels; i += 128) {
        // A literal header holds count - 1 in its low 7 bits with the high bit clear, so at most
        // 128 pixels fit in one packet. For 300 pixels this gives packets of 128, 128 and 44, with
        // headers 127, 127 and 43.
        const size_t count = std::min<size_t>(128, pixels - i);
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
    // Types 10 and 11 are the run-length forms of types 2 and 3.
    const Case kCases[] = {
        {"true colour 24", 2, 24},   {"true colour 32", 2, 32},
        {"grey", 3, 8},              {"grey and alpha", 3, 16},
        {"run-length 24", 10, 24},   {"run-length 32", 10, 32},
        {"run-length grey", 11, 8},  {"run-length grey and alpha", 11, 16},
    };
    const uint32_t w = 5, h = 3;
    for (const Case& c : kCases) {
        // 0x00 is bottom-up and left to right, 0x10 is bottom-up and right to left, 0x20 is
        // top-first, and 0x30 is top-first and right to left.
        for (uint8_t origin : {0x00, 0x10, 0x20, 0x30}) {
            SCOPED_TRACE(testing::Message() << c.what << ", origin bits 0x" << std::hex << int(origin));
            const uint32_t n = c.depth / 8;
            const bool colour = c.type == 2 || c.type == 10;
            const bytes picture = pattern8(w, h, n);
            bytes stored(picture.size());
            for (uint32_t y = 0; y < h; ++y) {
                for (uint32_t x = 0; x < w; ++x) {
                    // With w = 5, h = 3 and origin 0x10, the picture pixel x = 0, y = 0 lands at
                    // sy = 2, sx = 4. That is stored pixel 2*5+4 = 14, the last one.
                    const uint32_t sy = (origin & 0x20) ? y : h - 1 - y;
                    const uint32_t sx = (origin & 0x10) ? w - 1 - x : x;
                    // The offset is computed in 64 bits before it is scaled by n.
                    uint8_t* out = stored.data() + (uint64_t{sy} * w + sx) * n;
                    std::memcpy(out, picture.data() + (uint64_t{y} * w + x) * n, n);
                    if (colour) {
                        std::swap(out[0], out[2]);
                    }
                }
            }
            // The low descriptor bits declare 8 alpha bits for 4-byte colour and for 16-bit grey
            // with alpha. Otherwise they declare none.
            const uint8_t descriptor = uint8_t(origin | (n == 4 || c.depth == 16 ? 8 : 0));
            // Run-length files carry the same stored bytes as literal packets only. The 15 pixels
            // here fit in one packet with header 14.
            const bytes file = c.type >= 10 ? make_tga_rle(w, h, c.depth, tga_literals(stored, n), c.type, descriptor)
                                            : make_tga_raw(c.type, w, h, c.depth, stored, 0, descriptor);
            expect_both_row_orders(image_decode_tga, file, picture, h, n);
        }
    }
}

TEST(tga_decode, reads_grey_run_length_packets) {
    // 6x1 grey: a run of 4 sevens, then 2 literal values; and grey with
    // alpha: a run of 2 (grey 9, alpha 200) then one literal.
    auto grey = decode(image_decode_tga, make_tga_rle(6, 1, 8, {0x83, 7, 0x01, 30, 40}, 11));
    ASSERT_EQ(grey->result, 1) << grey->log.AllErrors();
    EXPECT_EQ(grey->image.components, 1u);
    EXPECT_EQ(grey->image.pixels, (bytes{7, 7, 7, 7, 30, 40}));
    // The 16-bit grey case declares 8 alpha bits. 0x81 repeats the pair (9, 200) twice, and 0x00
    // is a literal of one pair (50, 60).
    auto alpha = decode(image_decode_tga, make_tga_rle(3, 1, 16, {0x81, 9, 200, 0x00, 50, 60}, 11, 8));
    ASSERT_EQ(alpha->result, 1) << alpha->log.AllErrors();
    EXPECT_EQ(alpha->image.components, 2u);
    EXPECT_EQ(alpha->image.pixels, (bytes{9, 200, 9, 200, 50, 60}));
    // The same grey run-length file is checked once more, cut short at each length.
    expect_prefixes_refused(image_decode_tga, make_tga_rle(6, 1, 8, {0x83, 7, 0x01, 30, 40}, 11));
}

TEST(tga_decode, skips_the_colour_map_of_a_true_colour_file) {
    // A colour map of 4 entries of 24 bits (12 bytes) stands between the
    // image id and the pixels; its bytes are no pixels.
    const bytes picture = pattern8(4, 2, 3);
    // The trailing 3 is the image id length, so the colour map has to follow those 3 id bytes.
    bytes file = make_tga_raw(2, 4, 2, 24, tga_stored(picture, 2, 3), 3);
    // Header byte 1 is the colour map type, byte 5 the low byte of the entry count, and byte 7 the
    // bits per entry.
    file[1] = 1;   // colour map present
    file[5] = 4;   // entries
    file[7] = 24;  // bits per entry
    // The map starts at offset 21, after the 18-byte header and the 3 id bytes. 4 entries of 24
    // bits take 12 bytes, and the reader has to skip all of them to find the pixels.
    file.insert(file.begin() + 18 + 3, 12, uint8_t(0xEE));
    auto d = decode(image_decode_tga, file);
    ASSERT_EQ(d->result, 1) << d->log.AllErrors();
    EXPECT_EQ(d->image.pixels, picture);
}

TEST(tga_decode, a_fourth_byte_that_is_not_declared_alpha_and_is_all_0_is_opaque) {
    const fourth_byte_pictures p;
    struct Case { const char* what; const bytes& picture; uint8_t descriptor; bool opaque; };
    // The fourth byte is replaced by 255 only when the descriptor declares no alpha bits and every
    // fourth byte is 0. One non-zero byte, or 8 declared alpha bits, keeps every fourth byte as
    // stored.
    const Case kCases[] = {
        {"no alpha bits, all 0", p.all_zero, 0x00, true},
        {"no alpha bits, one not 0", p.one_not_zero, 0x00, false},
        {"8 alpha bits, all 0", p.all_zero, 0x08, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // The rule is checked on raw type 2 and on run-length type 10 built from the same stored
        // bytes.
        for (bool run_length : {false, true}) {
            const bytes stored = tga_stored(c.picture, 2, 4);
            const bytes file = run_length ? make_tga_rle(3, 2, 32, tga_literals(stored, 4), 10, c.descriptor)
                                          : make_tga_raw(2, 3, 2, 32, stored, 0, c.descriptor);
            auto d = decode(image_decode_tga, file);
            ASSERT_EQ(d->result, 1);
            EXPECT_EQ(d->image.pixels, c.opaque ? with_alpha(c.picture, 255) : c.picture);
        }
    }
}

TEST(tga_decode, refuses_every_cut_short_prefix) {
    // The file is 3x2 at 32 bits, raw type 2, with every fourth byte taken from the pattern.
    expect_prefixes_refused(image_decode_tga, make_tga_raw(2, 3, 2, 32, pattern8(3, 2, 4)));
    expect_prefixes_refused(image_decode_tga,
                            make_tga_rle(6, 2, 24, {0x82, 1, 2, 3, 0x01, 4, 5, 6, 7, 8, 9, 0x85, 1, 1, 1}));
}

}  // namespace
