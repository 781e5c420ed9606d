// image_decode_tiff_test.cpp: the TIFF reader over files made with libtiff:
// strip and tile layouts, interleaved and in planes, the orientation tag,
// alpha made straight, extra samples that are no alpha, YCbCr, packed
// samples, palettes (also with alpha), refusals that say why, and loads
// kept apart across threads. One picture in every layout and orientation:
// image_decode_tiff_layouts_test.cpp.
#include "jx/scene/image_codecs_internal.h"
#include "image_codecs_test_util.h"
#include "image_tiff_test_util.h"
#include "scene_test_fixtures.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <thread>

using namespace jx;

using namespace scene_test;

namespace {

// Each kind is written in every layout of kStorages and must decode to exactly the bytes that went
// in, at its own depth. This holds for 8-bit and 16-bit integers and for 32-bit floats.
TEST(tiff_decode, reads_strips_and_tiles_of_every_depth_as_stored) {
    struct Case { const char* what; uint16_t samples, bits, format, photometric; };
    const Case kCases[] = {
        {"rgb 8", 3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB},
        {"grey 8", 1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK},
        {"grey 16", 1, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK},
        {"rgb 16", 3, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB},
        {"rgba 16", 4, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB},
        {"grey float", 1, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK},
        {"rgb float", 3, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB},
        {"grey alpha 8", 2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK},
        {"grey alpha 16", 2, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK},
    };
    for (const Case& c : kCases) {
        for (const storage& t : kStorages) {
            // The trace names the kind and the layout, so a failure among the many combinations
            // can be placed.
            SCOPED_TRACE(testing::Message() << c.what << ", " << t.what);
            // Alpha unassociated (straight): the samples are the picture.
            const tiff_spec s{.width = 20, .height = 18, .samples = c.samples, .bits = c.bits,
                              .sample_format = c.format, .photometric = c.photometric, .tile = t.tile,
                              .extra_alpha = c.samples == 2 || c.samples == 4, .alpha_kind = EXTRASAMPLE_UNASSALPHA,
                              .separate_planes = t.separate, .data = pattern8(20, 18, c.samples * c.bits / 8)};
            // The wanted image is the data itself: 18 rows, c.samples components at c.bits,
            // checked in both row orders. With alpha declared unassociated, straight colours need
            // no undoing.
            expect_both_row_orders(image_decode_tiff, make_tiff(s), s.data, 18, c.samples, c.bits);
        }
    }
}

// Worked case: orientation 6 stores a 2 x 3 image. Its row 0 is "cf", the picture's right column
// read top to bottom, followed by "be" and "ad". The decoder must turn that back into "abc" over
// "def".
TEST(tiff_decode, the_orientation_tag_turns_the_stored_rows_into_the_picture) {
    // The picture "abc" over "def" (grey samples 'a' to 'f') as a file of
    // each orientation stores it; the tag says where stored row 0 and
    // column 0 lie in the picture.
    struct Case { uint16_t orientation; uint32_t width, height; const char* stored; };
    // Cases 5 to 8 swap width and height, because their stored rows are picture columns.
    const Case kCases[] = {
        {0, 3, 2, "abcdef"},  // no tag: top, left
        {1, 3, 2, "abcdef"},  // top, left
        {2, 3, 2, "cbafed"},  // top, right
        {3, 3, 2, "fedcba"},  // bottom, right
        {4, 3, 2, "defabc"},  // bottom, left
        {5, 2, 3, "adbecf"},  // left, top
        {6, 2, 3, "cfbead"},  // right, top
        {7, 2, 3, "fcebda"},  // right, bottom
        {8, 2, 3, "daebfc"},  // left, bottom
    };
    const bytes picture = {'a', 'b', 'c', 'd', 'e', 'f'};
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "orientation " << c.orientation);
        const tiff_spec s{.width = c.width, .height = c.height, .orientation = c.orientation,
                          .data = bytes(c.stored, c.stored + 6)};
        // The wanted picture is the same six bytes in every case: two rows of three one-byte grey
        // samples.
        auto d = expect_both_row_orders(image_decode_tiff, make_tiff(s), picture, 2, 1);
        // Even when the stored width is 2, the decoded width is the picture's 3.
        EXPECT_EQ(d->image.width, 3u);
        // Orientation 0 stands for the absent tag, so only tagged cases are checked against
        // tiff_stored_as.
        if (c.orientation != 0) {
            EXPECT_EQ(tiff_stored_as(picture, 3, 2, 1, c.orientation), s.data);  // the fixtures' helper agrees
        }
    }
}

TEST(tiff_decode, strips_read_in_bands_give_their_picture_upside_down_and_on_its_side) {
    // RGBX strips (libtiff's RGBA reader, three components kept) of over a
    // million pixels are read in bands of whole strips; stored bottom row
    // first or on its side they give the picture an RGB file of it gives,
    // every row told final.
    const uint32_t w = 520, h = 2100;
    // 520 x 2100 is 1,092,000 pixels, which is over the million at which strips are read in bands.
    const bytes picture = pattern8(w, h, 3);
    // The fourth byte of each RGBX pixel stays 0; it is padding that the decoder must drop.
    bytes rgbx(uint64_t{w} * h * 4, 0);
    for (uint64_t i = 0; i < uint64_t{w} * h; ++i) {
        std::memcpy(rgbx.data() + i * 4, picture.data() + i * 3, 3);
    }
    // A plain RGB file of the same picture, decoded once in each row order, is the reference for
    // both RGBX files.
    const bytes rgb = make_tiff({.width = w, .height = h, .samples = 3, .photometric = PHOTOMETRIC_RGB, .data = picture});
    const auto top = decode(image_decode_tiff, rgb, true);
    const auto bottom = decode(image_decode_tiff, rgb, false);
    for (uint16_t o : {4, 6}) {
        const bool on_side = o >= 5;
        // Orientation 6 stores picture columns as rows, so its stored size is 2100 x 520.
        // Orientation 4 keeps 520 x 2100 with the rows reversed.
        const tiff_spec s{.width = on_side ? h : w, .height = on_side ? w : h, .samples = 4,
                          .photometric = PHOTOMETRIC_RGB, .extra = {EXTRASAMPLE_UNSPECIFIED}, .orientation = o,
                          .data = tiff_stored_as(rgbx, w, h, 4, o)};
        const bytes file = make_tiff(s);
        for (bool flip : {true, false}) {
            SCOPED_TRACE(testing::Message() << "orientation " << o << (flip ? ", top row first" : ", bottom row first"));
            watched_target got;
            captured_report log;
            ASSERT_EQ(image_decode_tiff(file.data(), file.size(), flip, got, log.report), kImageDecodeOk)
                << log.AllErrors();
            EXPECT_EQ(got.image.components, 3u);
            EXPECT_TRUE(got.image.pixels == (flip ? top : bottom)->image.pixels) << "the pictures differ";
            // All 2100 rows must have been told, and each only once it was final.
            EXPECT_EQ(got.ExpectToldRowsFinal(), h);
        }
    }
}

TEST(tiff_decode, reads_rgba_strips_and_tiles_through_the_rgba_reader) {
    // 4 x 8-bit strips: libtiff's oriented RGBA reader (alpha 255
    // throughout: the colours come through as stored).
    tiff_spec s{.width = 5, .height = 3, .samples = 4, .photometric = PHOTOMETRIC_RGB, .extra_alpha = true,
                .data = bytes(5 * 3 * 4)};
    // Every fourth byte is alpha 255. Colour bytes are i * 7 cut to a byte, so byte 5 holds 35.
    // Premultiplying by an opaque alpha then leaves them as stored.
    for (size_t i = 0; i < s.data.size(); ++i) {
        s.data[i] = (i % 4 == 3) ? 255 : uint8_t(i * 7);
    }
    expect_both_row_orders(image_decode_tiff, make_tiff(s), s.data, 3, 4);

    // Tiled RGB, 16x16 tiles over a 20x18 image: edge tiles clipped.
    const tiff_spec t{.width = 20, .height = 18, .samples = 3, .photometric = PHOTOMETRIC_RGB, .tile = 16,
                      .data = pattern8(20, 18, 3)};
    // A 20 x 18 image in 16 x 16 tiles leaves a right tile column 4 pixels wide and a bottom tile
    // row 2 rows high. Their padding must not reach the image.
    expect_both_row_orders(image_decode_tiff, make_tiff(t), t.data, 18, 3);

    // Tiled grey and alpha (opaque but for one clear pixel, whose grey is
    // 0): two components, grey then alpha.
    tiff_spec ga{.width = 16, .height = 16, .samples = 2, .tile = 16, .extra_alpha = true,
                 .data = bytes(16 * 16 * 2)};
    // Grey runs from 0 to 255 over the 256 pixels, and every alpha starts opaque.
    for (size_t i = 0; i < ga.data.size(); i += 2) {
        ga.data[i] = uint8_t(i / 2);
        ga.data[i + 1] = 255;
    }
    ga.data[1] = 0;  // one transparent pixel (its grey premultiplied to 0)
    ga.data[0] = 0;
    auto g = decode(image_decode_tiff, make_tiff(ga), true);
    // A result of 1 is a successful decode, as everywhere in this file.
    ASSERT_EQ(g->result, 1) << g->log.AllErrors();
    EXPECT_EQ(g->image.components, 2u);
    // The wanted bytes are the stored ones, the clear pixel included, so grey and alpha come
    // through unchanged.
    EXPECT_EQ(g->image.pixels, ga.data);
}

TEST(tiff_decode, unassociated_alpha_keeps_straight_colours) {
    // (200, 100, 50, 128) everywhere, and colours under alpha 0: the RGBA
    // reader would give (99, 50, 24, 128) and black.
    tiff_spec s{.width = 20, .height = 18, .samples = 4, .photometric = PHOTOMETRIC_RGB, .extra_alpha = true,
                .alpha_kind = EXTRASAMPLE_UNASSALPHA, .data = bytes(20 * 18 * 4)};
    // Every seventh pixel, starting with pixel 0, is fully clear; the rest carry alpha 128.
    for (size_t i = 0; i < s.data.size(); i += 4) {
        const bool clear = (i / 4) % 7 == 0;
        s.data[i] = 200;
        // Green under alpha 0 is the pixel index cut to a byte. It differs from one clear pixel to
        // the next, so colours lost or zeroed under zero alpha would show.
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
        // In every layout the wanted image is the stored data itself: straight alpha in, straight
        // alpha out.
        expect_both_row_orders(image_decode_tiff, make_tiff(layout), s.data, 18, 4);
    }
}

TEST(tiff_decode, extra_samples_that_are_no_alpha_are_dropped) {
    // An extra sample marked unspecified (ExtraSamples 0, as Pillow writes
    // RGBX) is padding, here 0 throughout: the picture is opaque, with the
    // colours alone. Alpha marked after padding is kept; a fourth RGB
    // sample with no ExtraSamples tag is alpha, as libtiff takes it.
    struct Case {
        const char* what;
        uint16_t samples, bits, photometric;
        std::vector<uint16_t> extra;
        std::vector<uint16_t> kept;  // the samples the image keeps, in order
    };
    // The cases cover padding at 8 and 16 bits, padding before alpha, declared alpha, and a fourth
    // RGB sample with no ExtraSamples tag.
    const Case kCases[] = {
        {"rgbx 8", 4, 8, PHOTOMETRIC_RGB, {EXTRASAMPLE_UNSPECIFIED}, {0, 1, 2}},
        {"rgbx 16", 4, 16, PHOTOMETRIC_RGB, {EXTRASAMPLE_UNSPECIFIED}, {0, 1, 2}},
        {"grey and padding 8", 2, 8, PHOTOMETRIC_MINISBLACK, {EXTRASAMPLE_UNSPECIFIED}, {0}},
        {"grey and padding 16", 2, 16, PHOTOMETRIC_MINISBLACK, {EXTRASAMPLE_UNSPECIFIED}, {0}},
        {"grey, padding, alpha", 3, 8, PHOTOMETRIC_MINISBLACK, {EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNASSALPHA},
         {0, 2}},
        {"rgb and alpha", 4, 8, PHOTOMETRIC_RGB, {EXTRASAMPLE_UNASSALPHA}, {0, 1, 2, 3}},
        {"rgb and a fourth sample undeclared", 4, 16, PHOTOMETRIC_RGB, {}, {0, 1, 2, 3}},
    };
    const uint32_t w = 20, h = 18;
    for (const Case& c : kCases) {
        const uint32_t sample_bytes = c.bits / 8;
        tiff_spec s{.width = w, .height = h, .samples = c.samples, .bits = c.bits, .photometric = c.photometric,
                    .extra = c.extra, .data = pattern8(w, h, c.samples * sample_bytes)};
        bytes want;
        for (uint64_t p = 0; p < uint64_t{w} * h; ++p) {
            // Each pixel takes samples * sample_bytes bytes; rgbx 16, for example, takes 8.
            uint8_t* pixel = s.data.data() + p * c.samples * sample_bytes;
            for (uint16_t k = 0; k < c.samples; ++k) {
                // Samples that are not kept are zeroed in the data written to the file too, so the
                // padding is 0 throughout.
                const bool kept = std::find(c.kept.begin(), c.kept.end(), k) != c.kept.end();
                if (!kept) {
                    std::memset(pixel + k * sample_bytes, 0, sample_bytes);
                }
            }
            // The wanted pixel is the kept samples in the listed order. For "grey, padding, alpha"
            // that is grey then alpha, with sample 1 skipped.
            for (uint16_t k : c.kept) {
                want.insert(want.end(), pixel + k * sample_bytes, pixel + (k + 1) * sample_bytes);
            }
        }
        for (const storage& t : kStorages) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << t.what);
            tiff_spec layout = s;
            layout.tile = t.tile;
            layout.separate_planes = t.separate;
            // The component count is the number of kept samples; the depth is the file's own.
            expect_both_row_orders(image_decode_tiff, make_tiff(layout), want, h, uint32_t(c.kept.size()), c.bits);
        }
    }
}

TEST(tiff_decode, a_palette_with_an_alpha_sample_gives_its_colours_and_alpha) {
    // Palette images with one alpha sample, as Office writes them: the
    // index's colours and the alpha. A palette's colours are never
    // premultiplied, so alpha marked associated is taken as stored too.
    struct Case { const char* what; uint16_t bits, alpha_kind; };
    const Case kCases[] = {
        {"8-bit", 8, EXTRASAMPLE_UNASSALPHA},
        {"4-bit", 4, EXTRASAMPLE_UNASSALPHA},
        {"8-bit, alpha marked associated", 8, EXTRASAMPLE_ASSOCALPHA},
    };
    const uint32_t w = 20, h = 18;
    for (const Case& c : kCases) {
        // For 4 bits, largest is 15 and step is 17, so index 15 scales to 255. For 8 bits, step is
        // 1.
        const uint32_t largest = (1u << c.bits) - 1;
        const uint32_t step = 255 / largest;
        // Index and alpha of every pixel, as values.
        bytes values = pattern8(w, h, 2);
        // Both index and alpha are cut to the index range, so every index has a map entry and
        // alpha fits the sample depth.
        for (uint8_t& v : values) {
            v = uint8_t(v % (largest + 1));
        }
        tiff_spec s{.width = w, .height = h, .samples = 2, .bits = c.bits, .photometric = PHOTOMETRIC_PALETTE,
                    .extra = {c.alpha_kind}, .colormap = colour_map(c.bits),
                    .data = c.bits == 8 ? values : pack_samples(values, w * 2, h, c.bits)};
        bytes want;
        for (size_t i = 0; i < values.size(); i += 2) {
            const uint8_t v = uint8_t(values[i] * step);
            // Each pixel becomes four bytes. The first three are the wanted colours of the scaled
            // index: v, 255 - v and v / 2. The fourth is alpha scaled the same way, whichever kind
            // of alpha is declared.
            want.insert(want.end(), {v, uint8_t(255 - v), uint8_t(v / 2), uint8_t(values[i + 1] * step)});
        }
        for (const storage& t : kStorages) {
            SCOPED_TRACE(testing::Message() << c.what << ", " << t.what);
            tiff_spec layout = s;
            layout.tile = t.tile;
            layout.separate_planes = t.separate;
            // The output is always four 8-bit components, whatever the index depth.
            expect_both_row_orders(image_decode_tiff, make_tiff(layout), want, h, 4);
        }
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
        // When declared is false, the second sample has no ExtraSamples entry, yet it must still
        // reach the image as the second component.
        const tiff_spec s{.width = 20, .height = 18, .samples = 2, .photometric = c.photometric, .tile = 16,
                          .extra_alpha = c.declared, .alpha_kind = EXTRASAMPLE_UNASSALPHA,
                          .data = pattern8(20, 18, 2)};
        bytes want = s.data;
        // Only the even bytes, the grey, are turned round for min-is-white; the alpha bytes stay.
        for (size_t i = 0; c.photometric == PHOTOMETRIC_MINISWHITE && i < want.size(); i += 2) {
            want[i] = uint8_t(255 - want[i]);
        }
        // Only top-row-first reading is checked here, since the clipped tiles are the point.
        auto d = decode(image_decode_tiff, make_tiff(s), true);
        ASSERT_EQ(d->result, 1) << d->log.AllErrors();
        EXPECT_EQ(d->image.components, 2u);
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
        // extra_alpha is set only for the two-sample case, grey and alpha.
        tiff_spec s{.width = 16, .height = 16, .samples = c.samples, .bits = c.bits, .photometric = c.photometric,
                    .tile = c.tile, .extra_alpha = c.samples == 2, .alpha_kind = EXTRASAMPLE_UNASSALPHA,
                    .data = pattern8(16, 16, c.samples * c.bits / 8)};
        if (c.photometric == PHOTOMETRIC_PALETTE) {
            // The second argument chooses between the two map cases; both must give the same
            // wanted colours.
            s.colormap = colour_map(8, c.eight_bit_map);
        }
        // The picture: grey turned round (alpha kept), indices looked up.
        bytes want;
        for (size_t i = 0; i < s.data.size(); ++i) {
            // A byte is grey when it lies in the first sample of its pixel. For grey 16 both bytes
            // qualify, and turning each byte round gives 65535 minus the sample: 0x1234 becomes
            // 0xEDCB.
            const bool grey = i % (c.samples * c.bits / 8) < c.bits / 8;
            if (c.photometric == PHOTOMETRIC_PALETTE) {
                const uint8_t v = s.data[i];
                // Each 8-bit index becomes three bytes: the index, 255 minus the index, and half
                // the index.
                want.insert(want.end(), {v, uint8_t(255 - v), uint8_t(v / 2)});
            } else {
                want.push_back(grey ? uint8_t(255 - s.data[i]) : s.data[i]);
            }
        }
        // A palette always comes out at 8 bits; grey keeps its own depth.
        expect_both_row_orders(image_decode_tiff, make_tiff(s), want, 16, c.components,
                               c.photometric == PHOTOMETRIC_PALETTE ? 8u : c.bits);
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
    // In this table, strip refusals give -3 and tiled ones -2. Each message ends with width x
    // height x samples x bits.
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
        {"tiled 64-bit float", 1, 64, SAMPLEFORMAT_IEEEFP, 16, PHOTOMETRIC_MINISBLACK, false, -2,
         "(unsupported tiled tif 'test.img' 64-bit samples -> (tile 16x16) (16x16x1x64))\n"},
        {"five samples", 5, 8, SAMPLEFORMAT_UINT, 0, PHOTOMETRIC_MINISBLACK, false, -3,
         "(unsupported tif 'test.img' 5 samples (16x16x5x8))\n"},
        // Signed samples, judged alike by every way of reading.
        {"signed 8-bit grey tiles", 1, 8, SAMPLEFORMAT_INT, 16, PHOTOMETRIC_MINISBLACK, false, -2,
         "(unsupported tiled tif 'test.img' signed integer samples -> (tile 16x16) (16x16x1x8))\n"},
        {"signed 8-bit cmyk tiles", 4, 8, SAMPLEFORMAT_INT, 16, PHOTOMETRIC_SEPARATED, false, -2,
         "(unsupported tiled tif 'test.img' signed integer samples -> (tile 16x16) (16x16x4x8))\n"},
        {"signed 8-bit cmyk strips", 4, 8, SAMPLEFORMAT_INT, 0, PHOTOMETRIC_SEPARATED, false, -3,
         "(unsupported tif 'test.img' signed integer samples (16x16x4x8))\n"},
        {"signed 8-bit rgb in separate planes", 3, 8, SAMPLEFORMAT_INT, 0, PHOTOMETRIC_RGB, true, -3,
         "(unsupported tif 'test.img' signed integer samples (16x16x3x8))\n"},
        {"signed 8-bit rgb tiles in separate planes", 3, 8, SAMPLEFORMAT_INT, 16, PHOTOMETRIC_RGB, true, -2,
         "(unsupported tiled tif 'test.img' signed integer samples -> (tile 16x16) (16x16x3x8))\n"},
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
         "(unsupported tif 'test.img' 16-bit palette indices (16x16x1x16))\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // 16 * 16 * 8 * 8 bytes of 1 is more than any case needs. The largest cases need 2048
        // bytes: one 64-bit sample per pixel, or four 16-bit ones.
        tiff_spec s{.width = 16, .height = 16, .samples = c.samples, .bits = c.bits, .sample_format = c.format,
                    .photometric = c.photometric, .tile = c.tile, .separate_planes = c.separate,
                    .data = bytes(16 * 16 * 8 * 8, 1)};
        if (c.photometric == PHOTOMETRIC_PALETTE) {
            // The 16-bit palette gets a zero map with one entry per index, 3 * 65536 values, so
            // the refusal rests on the index depth and not on the map.
            s.colormap.assign(3 * (size_t{1} << c.bits), 0);
        }
        auto d = decode(image_decode_tiff, make_tiff(s));
        EXPECT_EQ(d->result, c.result) << d->log.AllErrors();
        // A refused file leaves no pixels.
        EXPECT_TRUE(d->image.pixels.empty());
        EXPECT_EQ(d->log.AllErrors(), c.message);
    }
}

TEST(tiff_decode, refuses_a_palette_whose_colour_map_has_the_wrong_size) {
    // libtiff drops a colour map that has not one entry per index and would
    // read the 8-bit indices as grey; the colours are not known, so the file
    // is refused. The map here claims 16 entries for 8-bit indices.
    for (const storage& t : kStorages) {
        // Separate planes are skipped, because the palette file has a single sample.
        if (t.separate) {
            continue;
        }
        SCOPED_TRACE(t.what);
        tiff_spec s{.width = 16, .height = 16, .photometric = PHOTOMETRIC_PALETTE, .tile = t.tile,
                    .colormap = colour_map(8), .data = pattern8(16, 16, 1)};
        bytes file = make_tiff(s);
        const uint8_t entry[] = {0x40, 0x01, 0x03, 0x00, 0x00, 0x03, 0x00, 0x00};  // ColorMap, SHORT, 768
        // The entry is found by its bytes. The assertion stops the test if the map entry was
        // written in any other form.
        auto at = std::search(file.begin(), file.end(), std::begin(entry), std::end(entry));
        ASSERT_NE(at, file.end());
        // Bytes 4 to 7 of a directory entry hold its count. Rewriting the low two gives 48 values,
        // 16 entries of three colours, where 8-bit indices need 256 entries.
        at[4] = 48;
        at[5] = 0;
        auto d = decode(image_decode_tiff, file);
        // Only a negative result and the reason text are required, not a particular code.
        EXPECT_LT(d->result, 0);
        EXPECT_TRUE(d->image.pixels.empty());
        EXPECT_NE(d->log.AllErrors().find("palette with a colour map of the wrong size"), std::string::npos)
            << d->log.AllErrors();
    }
}

// Sets the ImageWidth (256) and ImageLength (257) entries of a TIFF's
// directory to value; false when they are not both found.
bool patch_tiff_size(bytes& file, uint16_t value) {
    // Counts the entries patched; the scan stops once both are done.
    int patched = 0;
    // The scan starts past the 8-byte header and steps by two, since directory entries start at
    // even offsets. The bound i + 12 <= size keeps a whole entry in range.
    for (size_t i = 8; i + 12 <= file.size() && patched < 2; i += 2) {
        // Matches tag 256 or 257 written low byte first, with type SHORT or LONG and a count whose
        // low byte is 1.
        if ((file[i] == 0x00 || file[i] == 0x01) && file[i + 1] == 0x01 &&
            (file[i + 2] == 3 || file[i + 2] == 4) && file[i + 3] == 0 && file[i + 4] == 1) {
            // Writes the value low byte first into the value field. The upper bytes of a LONG stay
            // as written, which is 0 for sizes of 4 and 16.
            file[i + 8] = uint8_t(value);
            file[i + 9] = uint8_t(value >> 8);
            ++patched;
            // Together with the loop's own step of two, this moves on a whole 12-byte entry, so
            // the value just written is never matched as a tag.
            i += 10;
        }
    }
    // Returns false when either entry is missing, for instance if the size was written in some
    // other form.
    return patched == 2;
}

TEST(tiff_decode, refuses_sizes_its_data_cannot_hold) {
    // The same claim of 60000 x 60000 pixels on every way of reading.
    const tiff_spec grey{.width = 4, .height = 4, .data = bytes(16, 9)};
    const tiff_spec fax{.width = 4, .height = 4, .bits = 1, .photometric = PHOTOMETRIC_MINISWHITE,
                        .compression = COMPRESSION_CCITTFAX4, .data = bytes(4, 0x50)};
    const tiff_spec jpeg{.width = 16, .height = 16, .samples = 3, .photometric = PHOTOMETRIC_YCBCR,
                         .compression = COMPRESSION_JPEG, .rows_per_strip = 16, .subsampling = {2, 2},
                         .data = pattern8(16, 16, 3)};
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
        // Both sizes become 60000, far more pixels than the file's data could hold. The reader
        // must refuse before reserving memory for them.
        ASSERT_TRUE(patch_tiff_size(file, 60000));
        auto d = decode(image_decode_tiff, file);
        EXPECT_EQ(d->result, -3);
        EXPECT_TRUE(d->image.pixels.empty());
        // The message repeats the patched size together with the file's samples and bits.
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
    // Alpha cycles through five values, one per pixel: opaque, about half, about a quarter, clear,
    // and 200/255. The smallest nonzero alpha, 64/255, bounds the tolerance below.
    const double alphas[] = {1.0, 128.0 / 255, 64.0 / 255, 0.0, 200.0 / 255};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const uint32_t n = c.samples;
        // Floats store 0..1 directly, so their scale is 1.
        const double largest = c.bits == 8 ? 255.0 : c.bits == 16 ? 65535.0 : 1.0;
        const bool white = c.photometric == PHOTOMETRIC_MINISWHITE;
        // The picture in 0..1: colours from the pattern, alpha cycling.
        const bytes pattern = pattern8(w, h, n);
        std::vector<double> picture(uint64_t{w} * h * n);
        for (size_t i = 0; i < picture.size(); ++i) {
            // The last sample of each pixel is alpha; the others take the 8-bit pattern as a
            // fraction of 255.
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
            // The pixel's alpha is its last sample: for n = 4 and i = 6, that is 6 - 2 + 3 = 7.
            const double a = picture[i - i % n + n - 1];
            const bool alpha = i % n == n - 1;
            // Min-is-white grey, sample 0, is turned round before it is multiplied, so a stored 0
            // under full alpha means white.
            const double v = alpha ? a : (white && i % n == 0 ? 1.0 - picture[i] : picture[i]) * a;
            if (c.bits == 8) {
                // Worked case: colour 200/255 under alpha 128/255 stores lround(100.39), which is
                // 100.
                s.data[i] = uint8_t(std::lround(v * largest));
            } else if (c.bits == 16) {
                const uint16_t q = uint16_t(std::lround(v * largest));
                std::memcpy(s.data.data() + i * 2, &q, 2);
            } else {
                const float f = float(v);
                std::memcpy(s.data.data() + i * 4, &f, 4);
            }
        }
        auto d = decode(image_decode_tiff, make_tiff(s));
        ASSERT_EQ(d->result, 1) << d->log.AllErrors();
        ASSERT_EQ(d->image.components, n);
        // The decoder keeps the file's depth, floats included.
        ASSERT_EQ(d->image.bits, c.bits);
        for (size_t i = 0; i < picture.size(); ++i) {
            const double a = picture[i - i % n + n - 1];
            // Colours under alpha 0 leave nothing to recover, so only the alpha is checked there.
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
    // 20 x 18 strips have partial JPEG blocks, and with 16 rows per strip the last strip holds 2
    // rows.
    const Case kCases[] = {
        {"64x64 strips", 64, 64, 0},
        {"20x18 strips", 20, 18, 0},
        {"48x32 tiles", 48, 32, 16},  // whole tiles: JPEG would ring at a padded edge
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        tiff_spec s{.width = c.w, .height = c.h, .samples = 3, .photometric = PHOTOMETRIC_YCBCR,
                    .compression = COMPRESSION_JPEG, .tile = c.tile, .rows_per_strip = 16, .subsampling = {2, 2},
                    .data = bytes(uint64_t{c.w} * c.h * 3)};
        for (uint32_t y = 0; y < c.h; ++y) {
            for (uint32_t x = 0; x < c.w; ++x) {
                for (uint32_t k = 0; k < 3; ++k) {
                    // Colours rise slowly along x and y and stay in byte range. For 64 x 64 at x =
                    // y = 63 and k = 2, the sample is 20 + 118 + 49 + 40 = 227. Smooth gradients
                    // keep JPEG's loss small.
                    s.data[(uint64_t{y} * c.w + x) * 3 + k] = uint8_t(20 + x * 120 / c.w + y * 50 / c.h + k * 20);
                }
            }
        }
        expect_both_row_orders(image_decode_tiff, make_tiff(s), s.data, c.h, 3, 8, 8);
    }

    // Uncompressed YCbCr, full and 2x2-subsampled chroma, stored as the
    // format lays it out (each 2x2 block: four Y, then Cb and Cr); the
    // colours follow the standard coefficients.
    const auto rgb_of = [](int y, int cb, int cr) {
        // Rounds a converted value and clamps it into 0..255.
        const auto clamp = [](double v) { return uint8_t(std::lround(std::min(255.0, std::max(0.0, v)))); };
        return std::array<uint8_t, 3>{clamp(y + 1.402 * (cr - 128)),
                                      clamp(y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128)),
                                      clamp(y + 1.772 * (cb - 128))};
    };
    // With sub 1 each pixel stores Y, Cb, Cr. With sub 2 each 2 x 2 block stores four Y, then Cb
    // and Cr. A 6 x 4 image splits into whole blocks, so no block is cut.
    for (uint16_t sub : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "subsampling " << sub);
        const uint32_t w = 6, h = 4;
        tiff_spec s{.width = w, .height = h, .samples = 3, .photometric = PHOTOMETRIC_YCBCR,
                    .subsampling = {sub, sub}, .one_strip = true};
        bytes want(w * h * 3);
        for (uint32_t by = 0; by < h; by += sub) {
            for (uint32_t bx = 0; bx < w; bx += sub) {
                // Cb follows the block column and Cr the block row, and both are shared by the
                // block's pixels. Block (2, 0) has Cb 118 and Cr 150.
                const int cb = 100 + int(bx) * 9, cr = 150 - int(by) * 11;
                // A block's luma values are written in row order within the block, as the layout
                // requires.
                for (uint32_t y = by; y < by + sub; ++y) {
                    for (uint32_t x = bx; x < bx + sub; ++x) {
                        // Luma differs from pixel to pixel and stays within 60..181.
                        const int luma = 60 + int(x) * 20 + int(y) * 7;
                        s.data.push_back(uint8_t(luma));
                        const std::array<uint8_t, 3> rgb = rgb_of(luma, cb, cr);
                        // The wanted RGB goes to the pixel's place in the whole image, while
                        // s.data follows block order.
                        std::memcpy(want.data() + (y * w + x) * 3, rgb.data(), 3);
                    }
                }
                s.data.push_back(uint8_t(cb));
                s.data.push_back(uint8_t(cr));
            }
        }
        expect_both_row_orders(image_decode_tiff, make_tiff(s), want, h, 3, 8, 2);
    }
}

TEST(tiff_decode, an_old_style_jpeg_file_gives_its_picture_with_libtiffs_warning_on_a_line_of_its_own) {
    // Old-style JPEG compression (6): the strip is a whole JPEG stream.
    // libtiff reads it, warning that the mode is deprecated; the warning is
    // an information line of its own, ended.
    const uint32_t w = 32, h = 32;
    // 32 x 32 is a whole number of JPEG blocks.
    bytes picture(w * h * 3);
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t x = 0; x < w; ++x) {
            for (uint32_t k = 0; k < 3; ++k) {
                picture[(y * w + x) * 3 + k] = uint8_t(20 + x * 3 + y * 2 + k * 20);
            }
        }
    }
    const tiff_spec s{.width = w, .height = h, .samples = 3, .photometric = PHOTOMETRIC_YCBCR,
                      .compression = COMPRESSION_OJPEG, .subsampling = {2, 2}, .one_strip = true,
                      .data = make_jpeg(w, h, 3, picture)};
    auto d = decode(image_decode_tiff, make_tiff(s), true);
    ASSERT_EQ(d->result, 1) << d->log.AllErrors();
    EXPECT_EQ(d->image.components, 3u);
    // JPEG loses detail, so each sample may differ by up to 4.
    expect_near(d->image.pixels, picture, 4);
    // There is exactly one information line, libtiff's deprecation warning.
    ASSERT_EQ(d->log.infos.size(), 1u);
    // The line starts with "(WARNING:  " and ends with ")\n", so it stands alone.
    EXPECT_EQ(d->log.infos[0].rfind("(WARNING:  ", 0), 0u) << d->log.infos[0];
    EXPECT_EQ(d->log.infos[0].substr(d->log.infos[0].size() - 2), ")\n") << d->log.infos[0];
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
            s.colormap = colour_map(c.bits);
        }
        // Packed rows, high bits first; the values run along a diagonal.
        const uint32_t row_bytes = (w * c.bits + 7) / 8;
        s.data.assign(uint64_t{row_bytes} * h, 0);
        bytes want;
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                // Values repeat along diagonals, and every level from 0 to largest occurs.
                const uint32_t v = (x + 2 * y) % (largest + 1);
                const uint32_t bit = x * c.bits;
                // High bits come first. At 4 bits, pixel 3 starts at bit 12 in byte 1 and is
                // shifted by 8 - 4 - 4 = 0, into the low nibble.
                s.data[y * row_bytes + bit / 8] |= uint8_t(v << (8 - c.bits - bit % 8));
                // A level is scaled to 8 bits by step, so 2-bit level 2 becomes 170.
                const uint8_t grey = uint8_t(v * step);
                if (palette) {
                    want.insert(want.end(), {grey, uint8_t(255 - grey), uint8_t(grey / 2)});
                } else {
                    // Min-is-white levels are turned round; palette indices become three colours
                    // each.
                    want.push_back(c.photometric == PHOTOMETRIC_MINISWHITE ? uint8_t(255 - grey) : grey);
                }
            }
        }
        // The output has one 8-bit component for grey and three for a palette.
        expect_both_row_orders(image_decode_tiff, make_tiff(s), want, h, palette ? 3 : 1);
    }
}

TEST(tiff_decode, refuses_cut_short_and_damaged_files) {
    const bytes file =
        make_tiff({.width = 6, .height = 4, .samples = 3, .photometric = PHOTOMETRIC_RGB, .data = pattern8(6, 4, 3)});
    expect_prefixes_refused(image_decode_tiff, file);

    // These 8 bytes are a little-endian header whose first-directory offset lies far past the end
    // of the file.
    auto junk = decode(image_decode_tiff, bytes{'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F});
    // -1 and a bare "failed" line are what this refusal gives.
    EXPECT_EQ(junk->result, -1);
    EXPECT_EQ(junk->log.AllErrors(), "(loading tif 'test.img' failed\n");
    // libtiff's own text comes as information lines of their own, each
    // ended, so the refusal line that follows stands alone.
    ASSERT_FALSE(junk->log.infos.empty());
    for (const std::string& line : junk->log.infos) {
        // Each libtiff line starts with "(ERROR:  " and ends with ")\n".
        EXPECT_EQ(line.rfind("(ERROR:  ", 0), 0u) << line;
        EXPECT_EQ(line.substr(line.size() - 2), ")\n") << line;
    }
}

TEST(tiff_decode, drops_unknown_tag_warnings_and_keeps_loads_apart_across_threads) {
    const tiff_spec s{.width = 8, .height = 8, .samples = 3, .photometric = PHOTOMETRIC_RGB,
                      .data = pattern8(8, 8, 3)};
    bytes file = make_tiff(s);
    // Turn the PlanarConfiguration entry (tag 284, type SHORT) into an
    // unknown tag: libtiff warns "Unknown field with tag ...", which is
    // dropped; the default planar configuration still applies.
    bool patched = false;
    // Looks for tag 284 written low byte first, followed by type SHORT, then overwrites the two
    // tag bytes with a tag number that libtiff does not know.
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
    // The pixels still equal the data written, since without the entry the samples are taken as
    // interleaved.
    EXPECT_EQ(d->image.pixels, s.data);
    for (const std::string& line : d->log.infos) {
        // No information line may carry the unknown-tag warning.
        EXPECT_EQ(line.find("Unknown field with tag"), std::string::npos) << line;
    }

    // Broken and sound files decoded at the same time on several threads:
    // the errors of one never fail another.
    const bytes good = make_tiff(s);
    ASSERT_GT(good.size(), 40u);
    // Cutting off the last 40 bytes gives a file that must fail; the assertion above keeps the cut
    // inside the file.
    const bytes broken(good.begin(), good.end() - 40);
    std::vector<std::thread> threads;
    std::vector<int> good_results(8, 0), broken_results(8, 0);
    for (int t = 0; t < 8; ++t) {
        // Each thread writes only its own slot t of the result vectors, and the vectors are read
        // only after every join.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                auto g = decode(image_decode_tiff, good);
                auto b = decode(image_decode_tiff, broken);
                // Counts successes: all 20 rounds must succeed for the sound file, and none for
                // the cut one.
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
