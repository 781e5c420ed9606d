// image_decode_tiff_layouts_test.cpp: the TIFF reader against one picture
// stored in every layout it converts: every depth and colour kind, strips
// and tiles, interleaved samples and separate planes, both byte orders,
// compressed or not, every orientation; the pixels of each file against
// the picture's known samples and libtiff's own reading, in both row
// orders, with the rows told while decoding final when told.
#include "jx/scene/image_codecs_internal.h"
#include "image_codecs_test_util.h"
#include "image_tiff_test_util.h"
#include "scene_test_fixtures.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>
#include <vector>

using namespace jx;

using namespace scene_test;

namespace {

TEST(tiff_decode, every_layout_gives_its_picture_in_every_orientation) {
    // The same 20 x 18 picture stored in each orientation gives what it
    // gives stored plainly, in both row orders, at every depth, in strips
    // and tiles, interleaved and in planes, by either way of reading; the
    // rows told while decoding are final when told.
    struct Kind {
        const char* what;
        uint16_t samples, bits, format, photometric;
        std::vector<uint16_t> extra;
    };
    const Kind kKinds[] = {
        {"bilevel", 1, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, {}},
        {"4-bit min-is-white", 1, 4, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE, {}},
        {"grey 8", 1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, {}},
        {"grey 16", 1, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, {}},
        {"grey float", 1, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK, {}},
        {"grey and alpha 8", 2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, {EXTRASAMPLE_UNASSALPHA}},
        {"palette 8", 1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_PALETTE, {}},
        {"rgb 8", 3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, {}},
        {"rgb 16", 3, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, {}},
        {"rgba 8, libtiff's rgba reader", 4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, {EXTRASAMPLE_UNASSALPHA}},
        {"rgba 8 premultiplied", 4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, {EXTRASAMPLE_ASSOCALPHA}},
        {"rgbx 8, libtiff's rgba reader in bands", 4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, {EXTRASAMPLE_UNSPECIFIED}},
    };
    const uint32_t w = 20, h = 18;
    for (const Kind& k : kKinds) {
        const bool packed = k.bits < 8;
        const uint32_t pixel_bytes = packed ? 1 : k.samples * k.bits / 8;
        bytes picture = pattern8(w, h, pixel_bytes);
        for (uint8_t& v : picture) {
            v = packed ? uint8_t(v % (1u << k.bits)) : v;
        }
        tiff_spec plain{.width = w, .height = h, .samples = k.samples, .bits = k.bits, .sample_format = k.format,
                        .photometric = k.photometric, .extra = k.extra,
                        .data = packed ? pack_samples(picture, w, h, k.bits) : picture};
        if (k.photometric == PHOTOMETRIC_PALETTE) {
            plain.colormap = colour_map(8);
        }
        const bytes plain_file = make_tiff(plain);
        for (const storage& t : kStorages) {
            if (t.separate && k.samples == 1) {
                continue;
            }
            for (uint16_t o = 1; o <= 8; ++o) {
                SCOPED_TRACE(testing::Message() << k.what << ", " << t.what << ", orientation " << o);
                const bool on_side = o >= 5;
                tiff_spec s = plain;
                s.width = on_side ? h : w;
                s.height = on_side ? w : h;
                s.tile = t.tile;
                s.separate_planes = t.separate;
                s.orientation = o;
                const bytes stored = tiff_stored_as(picture, w, h, pixel_bytes, o);
                s.data = packed ? pack_samples(stored, s.width, s.height, k.bits) : stored;
                const bytes file = make_tiff(s);
                for (bool flip : {true, false}) {
                    auto want = decode(image_decode_tiff, plain_file, flip);
                    ASSERT_EQ(want->result, kImageDecodeOk) << want->log.AllErrors();
                    watched_target got;
                    captured_report log;
                    ASSERT_EQ(image_decode_tiff(file.data(), file.size(), flip, got, log.report), kImageDecodeOk)
                        << log.AllErrors();
                    EXPECT_EQ(got.image.width, w);
                    EXPECT_EQ(got.image.height, h);
                    EXPECT_EQ(got.image.components, want->image.components);
                    EXPECT_EQ(got.image.pixels, want->image.pixels) << (flip ? "top row first" : "bottom row first");
                    got.ExpectToldRowsFinal();
                }
            }
        }
    }
}

// A kind of samples: depth, format, colours and extra samples.
struct sample_kind {
    const char* what;
    uint16_t samples, bits, format, photometric;
    std::vector<uint16_t> extra;

    bool Packed() const { return bits < 8; }
    bool Palette() const { return photometric == PHOTOMETRIC_PALETTE; }
    // Of the image the reader makes: a palette index becomes three colours.
    uint32_t Components() const { return Palette() ? 3u + (samples - 1) : samples; }
    uint32_t Bits() const { return Packed() || Palette() ? 8 : bits; }
    // Whether libtiff's RGBA reader gives the picture as it is (no alpha,
    // which it premultiplies; no floats, which it does not read).
    bool RgbaReadable() const { return extra.empty() && bits != 32; }
};

// One picture of a kind, 73 x 43 pixels so that no strip or tile size
// divides it: its samples and the image the reader must make of them.
struct one_picture {
    static constexpr uint32_t kWidth = 73, kHeight = 43;
    uint32_t pixel_bytes = 0;  // of samples: one byte per sample under 8 bits
    bytes samples;             // as orientation 1 stores them, top row first (16 and 32 bits in the machine's order)
    bytes want;                // the image, top row first
};

// Samples that differ from pixel to pixel and from sample to sample in
// every bit, high bytes and low bytes alike, so that a sample taken from
// the wrong place, plane or byte shows.
uint32_t picture_value(uint32_t x, uint32_t y, uint32_t k) {
    return x * 7919u + y * 104729u + k * 40503u + x * y * 13u + 5u;
}

template <typename T>
void append(bytes& out, T v) {
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), b, b + sizeof(T));
}

one_picture picture_of(const sample_kind& k) {
    const bool white = k.photometric == PHOTOMETRIC_MINISWHITE;
    const uint32_t largest = k.Packed() || k.Palette() ? (1u << k.bits) - 1 : 0;
    one_picture p;
    p.pixel_bytes = k.samples * (k.Packed() ? 1 : k.bits / 8);
    for (uint32_t y = 0; y < one_picture::kHeight; ++y) {
        for (uint32_t x = 0; x < one_picture::kWidth; ++x) {
            for (uint32_t s = 0; s < k.samples; ++s) {
                const uint32_t v = picture_value(x, y, s);
                if (k.bits == 32) {
                    append(p.samples, float(v % 65536) / 65535.0f);
                    append(p.want, float(v % 65536) / 65535.0f);
                } else if (k.bits == 16) {
                    append(p.samples, uint16_t(v));
                    append(p.want, uint16_t(white ? 65535 - uint16_t(v) : uint16_t(v)));
                } else {
                    // Samples under 8 bits and indices take low bits of the
                    // value, scaled to 8 bits; min-is-white grey turned
                    // round; an index becomes colour_map's colours.
                    const uint32_t stored = largest != 0 ? (v >> 3) % (largest + 1) : (v >> 3) & 0xFF;
                    p.samples.push_back(uint8_t(stored));
                    const uint8_t scaled = uint8_t(largest != 0 ? stored * (255 / largest) : stored);
                    if (k.Palette() && s == 0) {
                        p.want.insert(p.want.end(), {scaled, uint8_t(255 - scaled), uint8_t(scaled / 2)});
                    } else {
                        p.want.push_back(white ? uint8_t(255 - scaled) : scaled);
                    }
                }
            }
        }
    }
    return p;
}

// An image of a kind as libtiff's RGBA reader gives it: R, G, B, A bytes,
// grey repeated, opaque; 16-bit samples rounded to 8 bits.
bytes as_rgba(const bytes& image, const sample_kind& k) {
    const uint32_t components = k.Components();
    const uint32_t sample_bytes = k.Bits() / 8;
    bytes rgba;
    for (uint64_t i = 0; i < image.size() / (components * sample_bytes); ++i) {
        uint8_t pixel[4] = {0, 0, 0, 255};
        for (uint32_t c = 0; c < components; ++c) {
            const uint64_t at = (i * components + c) * sample_bytes;
            pixel[c] = image[at];
            if (sample_bytes == 2) {
                uint16_t q;
                std::memcpy(&q, image.data() + at, 2);
                pixel[c] = uint8_t((q * 255u + 32767u) / 65535u);
            }
        }
        if (components == 1) {
            pixel[1] = pixel[2] = pixel[0];
        }
        rgba.insert(rgba.end(), pixel, pixel + 4);
    }
    return rgba;
}

// How one file stores the picture.
struct tiff_storage {
    const char* what;
    uint32_t tile, tile_length, rows_per_strip;  // tiles when tile is not 0, else strips
    bool separate;
    bool big_endian;
    uint16_t compression;
    uint16_t orientation;
};

std::vector<tiff_storage> every_storage() {
    struct Layout { const char* what; uint32_t tile, tile_length, rows_per_strip; };
    const Layout kLayouts[] = {
        {"a row per strip", 0, 0, 1},
        {"strips of 5 rows", 0, 0, 5},
        {"one strip", 0, 0, 73},
        {"tiles of 16 x 16", 16, 16, 0},
        {"tiles of 48 x 32", 48, 32, 0},
    };
    std::vector<tiff_storage> out;
    for (const Layout& l : kLayouts) {
        for (bool separate : {false, true}) {
            for (bool big_endian : {false, true}) {
                for (uint16_t compression : {COMPRESSION_NONE, COMPRESSION_LZW}) {
                    // Upside down and on its side (compression has no part
                    // in where rows go).
                    const std::vector<uint16_t> orientations =
                        compression == COMPRESSION_NONE ? std::vector<uint16_t>{1, 3, 6} : std::vector<uint16_t>{1};
                    for (uint16_t o : orientations) {
                        out.push_back({l.what, l.tile, l.tile_length, l.rows_per_strip, separate, big_endian,
                                       compression, o});
                    }
                }
            }
        }
    }
    return out;
}

// The file of a picture of a kind in a storage.
bytes stored_file(const sample_kind& k, const one_picture& p, const tiff_storage& t) {
    const uint32_t w = one_picture::kWidth, h = one_picture::kHeight;
    const bool on_side = t.orientation >= 5;
    tiff_spec s{.width = on_side ? h : w, .height = on_side ? w : h, .samples = k.samples, .bits = k.bits,
                .sample_format = k.format, .photometric = k.photometric, .compression = t.compression,
                .tile = t.tile, .rows_per_strip = t.rows_per_strip, .tile_length = t.tile_length,
                .big_endian = t.big_endian, .extra = k.extra, .orientation = t.orientation,
                .separate_planes = t.separate};
    // Differences: floats little-endian take the floating-point predictor
    // (libtiff 4.5 writes floats swapped under it in big-endian files, so
    // those are differenced as integers); samples under 8 bits none.
    if (t.compression != COMPRESSION_NONE && !k.Packed()) {
        s.predictor = k.bits == 32 && !t.big_endian ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL;
    }
    if (k.Palette()) {
        s.colormap = colour_map(k.bits);
    }
    const bytes stored = tiff_stored_as(p.samples, w, h, p.pixel_bytes, t.orientation);
    s.data = k.Packed() ? pack_samples(stored, s.width * k.samples, s.height, k.bits) : stored;
    return make_tiff(s);
}

TEST(tiff_decode, one_picture_gives_the_same_pixels_in_every_layout_it_is_stored_in) {
    // Every depth and colour kind the reader converts (YCbCr here without
    // subsampling), each one picture stored in strips of one, several and
    // all rows and in tiles clipped at the right and bottom edges;
    // interleaved and in separate planes; little-endian (II) and big-endian
    // (MM); uncompressed and LZW with differences; uncompressed also upside
    // down and on its side. Each file, read top row first and bottom row first, gives the
    // picture's known samples (CMYK and YCbCr: libtiff's RGB of them), and
    // tells rows only once they are final (the texture stream encoder
    // works on them meanwhile). libtiff's own RGBA reading agrees with the
    // samples for every kind it reads as they are.
    const sample_kind kKinds[] = {
        {"bilevel", 1, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, {}},
        {"2-bit grey", 1, 2, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, {}},
        {"4-bit min-is-white", 1, 4, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE, {}},
        {"grey 8", 1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, {}},
        {"grey 16", 1, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, {}},
        {"min-is-white 16", 1, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISWHITE, {}},
        {"grey float", 1, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK, {}},
        {"grey and alpha 8", 2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, {EXTRASAMPLE_UNASSALPHA}},
        {"grey and alpha 16", 2, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_MINISBLACK, {EXTRASAMPLE_UNASSALPHA}},
        {"grey and alpha float", 2, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_MINISBLACK, {EXTRASAMPLE_UNASSALPHA}},
        {"rgb 8", 3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, {}},
        {"rgb 16", 3, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, {}},
        {"rgb float", 3, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB, {}},
        {"rgba 8", 4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, {EXTRASAMPLE_UNASSALPHA}},
        {"rgba 16", 4, 16, SAMPLEFORMAT_UINT, PHOTOMETRIC_RGB, {EXTRASAMPLE_UNASSALPHA}},
        {"rgba float", 4, 32, SAMPLEFORMAT_IEEEFP, PHOTOMETRIC_RGB, {EXTRASAMPLE_UNASSALPHA}},
        {"1-bit palette", 1, 1, SAMPLEFORMAT_UINT, PHOTOMETRIC_PALETTE, {}},
        {"4-bit palette", 1, 4, SAMPLEFORMAT_UINT, PHOTOMETRIC_PALETTE, {}},
        {"8-bit palette", 1, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_PALETTE, {}},
        {"4-bit palette and alpha", 2, 4, SAMPLEFORMAT_UINT, PHOTOMETRIC_PALETTE, {EXTRASAMPLE_UNASSALPHA}},
        {"8-bit palette and alpha", 2, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_PALETTE, {EXTRASAMPLE_UNASSALPHA}},
        {"cmyk 8", 4, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_SEPARATED, {}},
        {"ycbcr 8", 3, 8, SAMPLEFORMAT_UINT, PHOTOMETRIC_YCBCR, {}},
    };
    const uint32_t w = one_picture::kWidth, h = one_picture::kHeight;
    const std::vector<tiff_storage> storages = every_storage();
    const tiff_storage plain = {"one strip", 0, 0, h, false, false, COMPRESSION_NONE, 1};
    for (const sample_kind& k : kKinds) {
        one_picture p = picture_of(k);
        // libtiff's RGBA reading of the plainest file.
        const bytes reference = k.RgbaReadable() ? libtiff_rgba_reading(stored_file(k, p, plain)) : bytes();
        ASSERT_EQ(reference.empty(), !k.RgbaReadable()) << k.what;
        if (k.photometric == PHOTOMETRIC_SEPARATED || k.photometric == PHOTOMETRIC_YCBCR) {
            p.want.clear();  // CMYK keeps the opaque alpha
            for (size_t i = 0; i < reference.size(); i += 4) {
                p.want.insert(p.want.end(), reference.begin() + i, reference.begin() + i + k.Components());
            }
        } else if (k.RgbaReadable()) {
            SCOPED_TRACE(k.what);
            expect_near(reference, as_rgba(p.want, k), k.Bits() == 16 ? 1 : 0);
        }
        for (const tiff_storage& t : storages) {
            if (t.separate && k.samples == 1) {
                continue;
            }
            SCOPED_TRACE(testing::Message() << k.what << ", " << t.what << (t.separate ? ", separate planes" : "")
                                            << (t.big_endian ? ", MM" : ", II") << ", compression "
                                            << t.compression << ", orientation " << t.orientation);
            const bytes file = stored_file(k, p, t);
            for (bool flip : {true, false}) {
                watched_target got;
                captured_report log;
                ASSERT_EQ(image_decode_tiff(file.data(), file.size(), flip, got, log.report), kImageDecodeOk)
                    << log.AllErrors();
                EXPECT_EQ(got.image.width, w);
                EXPECT_EQ(got.image.height, h);
                EXPECT_EQ(got.image.components, k.Components());
                EXPECT_EQ(got.image.bits, k.Bits());
                EXPECT_TRUE(got.image.pixels == (flip ? p.want : flip_rows(p.want, h)))
                    << (flip ? "top row first" : "bottom row first") << ": the pictures differ";
                got.ExpectToldRowsFinal();
            }
            // libtiff's RGBA reader turns no picture on its side, and
            // misplaces the pixels of 16-bit grey tiles clipped at the
            // right edge.
            const bool grey16_tiles = t.tile != 0 && k.bits == 16 && k.samples == 1;
            if (k.RgbaReadable() && t.orientation <= 4 && !grey16_tiles) {
                EXPECT_TRUE(libtiff_rgba_reading(file) == reference) << "libtiff reads another picture";
            }
        }
    }
}

}  // namespace
