// image_decode_jpeg_test.cpp: the JPEG reader over files made with libjpeg:
// grey, colour and print colours, progressive and arithmetic coding, claims
// judged before decoding, and libjpeg's errors.
#include "jx/scene/image_codecs_internal.h"
#include "image_codecs_test_util.h"
#include "scene_test_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace jx;

using namespace scene_test;

namespace {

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

// The frame header's sizes set to w x h; false when the file has none.
bool patch_jpeg_size(bytes& file, uint16_t w, uint16_t h) {
    for (size_t i = 2; i + 9 < file.size(); ++i) {
        // SOF0, SOF1, SOF2 (Huffman), SOF9, SOF10 (arithmetic)
        if (file[i] == 0xFF && (file[i + 1] == 0xC0 || file[i + 1] == 0xC1 || file[i + 1] == 0xC2 ||
                                file[i + 1] == 0xC9 || file[i + 1] == 0xCA)) {
            file[i + 5] = uint8_t(h >> 8);
            file[i + 6] = uint8_t(h);
            file[i + 7] = uint8_t(w >> 8);
            file[i + 8] = uint8_t(w);
            return true;
        }
    }
    return false;
}

TEST(jpeg_decode, refuses_sizes_its_data_cannot_hold) {
    // The frame header patched to 60000 x 60000: far more than the file holds.
    bytes big = make_jpeg(16, 16, 3, smooth_picture(16, 16, 3));
    ASSERT_TRUE(patch_jpeg_size(big, 60000, 60000));
    auto refused = decode(image_decode_jpeg, big);
    EXPECT_EQ(refused->result, -3);
    EXPECT_TRUE(refused->image.pixels.empty());
    EXPECT_EQ(refused->log.AllErrors(), "(loading jpg 'test.img'= size 60000x60000x3 too large for its data)\n");
}

// The file cut right after the header of its first scan: every table and
// the frame are there, no coded data is.
bytes cut_after_first_scan_header(const bytes& file) {
    for (size_t i = 2; i + 3 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xDA) {
            const size_t length = (size_t(file[i + 2]) << 8) | file[i + 3];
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
        bytes file = make_jpeg(16, 16, c.components, smooth_picture(16, 16, c.components), c.progressive,
                               jpeg_cmyk::adobe, c.arithmetic);
        ASSERT_TRUE(patch_jpeg_size(file, c.side, c.side));
        file = cut_after_first_scan_header(file);
        ASSERT_FALSE(file.empty());
        auto d = decode(image_decode_jpeg, file);
        EXPECT_EQ(d->result, -3);
        EXPECT_TRUE(d->image.pixels.empty());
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
        auto d = decode(image_decode_jpeg, make_jpeg(24, 16, 3, picture, progressive, jpeg_cmyk::adobe, true));
        ASSERT_EQ(d->result, 1) << d->log.AllErrors();
        expect_near(d->image.pixels, picture, 6);
    }
    const bytes flat(1024 * 1024, 90);
    const bytes file = make_jpeg(1024, 1024, 1, flat, true);
    auto d = decode(image_decode_jpeg, file);
    ASSERT_EQ(d->result, 1) << d->log.AllErrors();
    EXPECT_EQ(d->image.width, 1024u);
    expect_near(d->image.pixels, flat, 1);
}

TEST(jpeg_decode, returns_from_libjpeg_errors_and_cut_short_files) {
    const bytes file = make_jpeg(16, 16, 3, smooth_picture(16, 16, 3));
    expect_prefixes_refused(image_decode_jpeg, file);
    // Cut inside its image data: libjpeg's warning, which would let it go
    // on with grey rows, fails the load.
    const size_t data_begins = jpeg_marker_at(file, 0xDA) + 14;
    auto cut = decode(image_decode_jpeg, bytes(file.begin(), file.begin() + std::ptrdiff_t((data_begins + file.size()) / 2)));
    EXPECT_EQ(cut->result, -2);
    EXPECT_EQ(cut->log.AllErrors(), "(loading jpg 'test.img'= Premature end of JPEG file)\n");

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

TEST(jpeg_decode, corrupt_data_once_the_scan_has_begun_is_refused) {
    // libjpeg only warns and goes on, but the rows after the damage are not
    // the picture: the load fails with libjpeg's words.
    const bytes baseline = make_jpeg(64, 64, 3, smooth_picture(64, 64, 3));
    const bytes progressive = make_jpeg(64, 64, 3, smooth_picture(64, 64, 3), true);
    // Random bytes put into the middle of the coded data: the decoder
    // draws garbage from them and, its codes falling back into step, ends
    // its rows before the data ends.
    bytes garbled = baseline;
    const bytes noise = junk_bytes(252, 7);
    const size_t middle = (jpeg_marker_at(baseline, 0xDA) + baseline.size()) / 2;
    garbled.insert(garbled.begin() + std::ptrdiff_t(middle), noise.begin(), noise.end());
    struct Case { const char* what; bytes file; const char* says; };
    const Case kCases[] = {
        {"junk before the end of the image", jpeg_with_junk(baseline, 0xD9, 252), "extraneous bytes before marker 0xd9"},
        {"junk between the scans of a progressive file", jpeg_with_junk(progressive, 0xDA, 5, 1),
         "5 extraneous bytes before marker 0xda"},
        {"random bytes in the middle of the coded data", garbled, "extraneous bytes before marker 0xd9"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        for (bool flip : {true, false}) {
            auto d = decode(image_decode_jpeg, c.file, flip);
            EXPECT_EQ(d->result, -2);
            EXPECT_TRUE(d->image.pixels.empty());
            EXPECT_EQ(d->image.width, 0u);
            ASSERT_EQ(d->log.errors.size(), 1u);
            EXPECT_EQ(d->log.errors[0].rfind("(loading jpg 'test.img'= Corrupt JPEG data: ", 0), 0u) << d->log.errors[0];
            EXPECT_NE(d->log.errors[0].find(c.says), std::string::npos) << d->log.errors[0];
        }
    }
}

TEST(jpeg_decode, junk_between_markers_before_the_image_data_is_told_and_skipped) {
    // libjpeg skips it and the picture is whole, as viewers show it: the
    // load succeeds, with an information line that is given even when not
    // verbose.
    const bytes clean = make_jpeg(24, 16, 3, smooth_picture(24, 16, 3));
    auto want = decode(image_decode_jpeg, clean);
    ASSERT_EQ(want->result, 1);
    struct Case { const char* what; uint8_t marker; size_t junk_bytes; };
    const Case kCases[] = {
        {"before the frame header", 0xC0, 3},
        {"before the first scan's header", 0xDA, 40},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const bytes file = jpeg_with_junk(clean, c.marker, c.junk_bytes);
        auto d = decode(image_decode_jpeg, file);
        ASSERT_EQ(d->result, 1) << d->log.AllErrors();
        EXPECT_EQ(d->image.pixels, want->image.pixels);
        EXPECT_TRUE(d->log.errors.empty());
        char marker[8];
        std::snprintf(marker, sizeof(marker), "0x%02x", c.marker);
        const std::vector<std::string> lines = {"(loading jpg 'test.img'= Corrupt JPEG data: " + std::to_string(c.junk_bytes) +
                                                " extraneous bytes before marker " + marker +
                                                ", before the image data: ignored)\n"};
        EXPECT_EQ(d->log.infos, lines);
    }
}

}  // namespace
