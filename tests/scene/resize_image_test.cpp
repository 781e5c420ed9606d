// resize_image_test.cpp: resizing to level sizes (filters, clamping of
// overshoot, area averages when shrinking), byte for byte as CImg resizes,
// chains made band by band, and the 8-bit conversion of 16-bit and float
// images.
#include "jx/scene/resize_image.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#define cimg_display 0
#define cimg_verbosity 0
#include <CImg.h>

#include "jx/foundation/work_threads.h"

using namespace jx;

namespace {

jximage from_bytes(uint32 w, uint32 h, uint32 c, const std::vector<uint8>& samples)
{
    jximage image(w, h, c, 8, string8("src"));
    std::memcpy(image.pixels.Data(), samples.data(), samples.size());
    return image;
}

std::vector<uint8> bytes_of(const jximage& image)
{
    return std::vector<uint8>(image.pixels.begin(), image.pixels.end());
}

TEST(resize_image, same_size_is_an_8bit_copy_named_img)
{
    const jximage source = from_bytes(2, 1, 3, {1, 2, 3, 4, 5, 6});
    const jximage copy = resize_image(source, 2, 1, kResizeLanczos);
    EXPECT_EQ(bytes_of(copy), bytes_of(source));
    EXPECT_EQ(copy.bits, 8u);
    EXPECT_EQ(copy.components, 3u);
    EXPECT_TRUE(copy.name == string8("img"));
}

TEST(resize_image, nearest_replicates_pixels)
{
    const jximage source = from_bytes(2, 2, 1, {10, 20, 30, 40});
    const jximage big = resize_image(source, 4, 4, kResizeNearest);
    ASSERT_TRUE(big.IsValid());
    EXPECT_EQ(bytes_of(big), (std::vector<uint8>{10, 10, 20, 20, 10, 10, 20, 20, 30, 30, 40, 40, 30, 30, 40, 40}));
}

TEST(resize_image, shrinking_averages_the_area_under_every_filter)
{
    // A 4x4 checker of 0 and 200 averages to 100 in every output pixel.
    std::vector<uint8> checker(16);
    for (int i = 0; i < 16; ++i)
        checker[i] = ((i % 4) + (i / 4)) % 2 ? 200 : 0;
    const jximage source = from_bytes(4, 4, 1, checker);
    for (uint32 filter : {uint32(kResizeLinear), uint32(kResizeCubic), uint32(kResizeLanczos), 7u}) {
        SCOPED_TRACE(filter);
        const jximage half = resize_image(source, 2, 2, filter);
        ASSERT_TRUE(half.IsValid());
        for (uint8 v : bytes_of(half))
            EXPECT_NEAR(v, 100, 1);
    }
}

TEST(resize_image, clamps_the_overshoot_of_cubic_and_lanczos)
{
    // A hard step enlarged: the filters ring past 0 and 255. Without the
    // clamp the ringing wraps (a byte of 6 beside 255); with it the enlarged
    // row rises monotonically.
    const jximage step = from_bytes(4, 1, 1, {0, 0, 255, 255});
    for (uint32 filter : {kResizeCubic, kResizeLanczos}) {
        SCOPED_TRACE(filter);
        const jximage big = resize_image(step, 32, 1, filter);
        ASSERT_TRUE(big.IsValid());
        const std::vector<uint8> row = bytes_of(big);
        EXPECT_EQ(row.front(), 0);
        EXPECT_EQ(row.back(), 255);
        for (size_t i = 1; i < row.size(); ++i)
            EXPECT_GE(row[i], row[i - 1]) << "at " << i;
    }
}

TEST(resize_image, keeps_components_and_reads_16bit_and_float_samples)
{
    jximage wide(2, 1, 2, 16, string8("w"));
    const uint16 samples16[] = {65535, 0, 65535, 0};
    std::memcpy(wide.pixels.Data(), samples16, sizeof samples16);
    jximage floats(2, 1, 2, 32, string8("f"));
    const float samplesf[] = {1.0f, 0.0f, 1.0f, 0.0f};
    std::memcpy(floats.pixels.Data(), samplesf, sizeof samplesf);
    for (const jximage* source : {&wide, &floats}) {
        const jximage one = resize_image(*source, 1, 1, kResizeCubic);
        ASSERT_TRUE(one.IsValid());
        EXPECT_EQ(one.bits, 8u);
        EXPECT_EQ(one.components, 2u);
        EXPECT_GE(one.pixels[0], 254);
        EXPECT_EQ(one.pixels[1], 0);
    }
}

TEST(resize_image, refuses_what_it_cannot_read)
{
    jximage odd_bits = from_bytes(2, 2, 1, {1, 2, 3, 4});
    odd_bits.bits = 12;
    jximage five(1, 1, 5, 8, string8("five"));
    jximage short_pixels = from_bytes(2, 2, 1, {1, 2, 3, 4});
    short_pixels.height = 3;
    const jximage ok = from_bytes(2, 2, 1, {1, 2, 3, 4});
    struct Case { const char* what; const jximage* source; uint32 w, h; };
    const Case kCases[] = {
        { "empty image",        nullptr,        2, 2 },
        { "12-bit samples",     &odd_bits,      1, 1 },
        { "five components",    &five,          2, 2 },
        { "pixels too short",   &short_pixels,  1, 1 },
        { "zero width",         &ok,            0, 1 },
        { "zero height",        &ok,            1, 0 },
    };
    const jximage empty{};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(resize_image(c.source ? *c.source : empty, c.w, c.h, kResizeCubic).IsValid());
    }
}

// CImg's own resize of the source, the way the engine's resize is defined:
// samples to floats in 0..1 (8 bits / 255, 16 bits / 65535, floats as
// stored), one plane per component, CImg's interpolation type, boundary 0,
// no centring, back to bytes by * 255, clamped and truncated.
std::vector<uint8> cimg_oracle(const jximage& source, uint32 w, uint32 h, uint32 interpolation)
{
    const int types[] = {1, 3, 5, 6};
    const int type = interpolation < 4 ? types[interpolation] : 5;
    const uint32 c = source.components;
    cimg_library::CImg<float> planes(source.width, source.height, 1, c);
    const uint64 n = uint64(source.width) * source.height;
    for (uint64 i = 0; i < n; ++i)
        for (uint32 k = 0; k < c; ++k) {
            const uint64 e = i * c + k;
            const uint8* p = source.pixels.Data();
            float v;
            if (source.bits == 8) {
                v = p[e] * (1.0f / 255.0f);
            } else if (source.bits == 16) {
                v = float(p[2 * e] | (p[2 * e + 1] << 8)) * (1.0f / 65535.0f);
            } else {
                std::memcpy(&v, p + 4 * e, 4);
            }
            planes(uint32(i % source.width), uint32(i / source.width), 0, k) = v;
        }
    const cimg_library::CImg<float> r = planes.get_resize(int(w), int(h), 1, int(c), type, 0, 0.0f, 0.0f, 0.0f, 0.0f);
    std::vector<uint8> out(uint64(w) * h * c);
    for (uint32 y = 0; y < h; ++y)
        for (uint32 x = 0; x < w; ++x)
            for (uint32 k = 0; k < c; ++k) {
                const float v = r(x, y, 0, k) * 255.0f;
                out[(uint64(y) * w + x) * c + k] = v >= 255.0f ? 255 : v > 0.0f ? uint8(v) : 0;
            }
    return out;
}

// Samples spread over the whole range, with runs of equal values (flat areas
// whose averages round differently from noise) and, in float images, values
// a little outside 0..1.
jximage test_source(uint32 w, uint32 h, uint32 c, uint32 bits)
{
    jximage image(w, h, c, bits, string8("src"));
    uint32 state = w * 7919u + h * 104729u + c * 31u + bits;
    const uint64 n = uint64(w) * h * c;
    for (uint64 e = 0; e < n; ++e) {
        state = state * 1103515245u + 12345u;
        const uint32 r = state >> 8;
        const bool flat = (e / 17) % 3 == 0;
        if (bits == 8) {
            image.pixels[e] = flat ? uint8(e / 51) : uint8(r);
        } else if (bits == 16) {
            const uint16 v = flat ? uint16(e * 97) : uint16(r);
            std::memcpy(image.pixels.Data() + 2 * e, &v, 2);
        } else {
            const float v = flat ? 0.25f : float(int32(r % 2400) - 100) / 2200.0f;
            std::memcpy(image.pixels.Data() + 4 * e, &v, 4);
        }
    }
    return image;
}

// The mip chain of w x h (each side halved down to 1), some odd shrinks and,
// for small sources (CImg's growing filters are slow), sizes that grow a side.
std::vector<jxresize_size> test_targets(uint32 w, uint32 h)
{
    std::vector<jxresize_size> sizes;
    for (uint32 a = w, b = h;;) {
        sizes.push_back({a, b});
        if (a == 1 && b == 1)
            break;
        a = a > 1 ? a / 2 : 1;
        b = b > 1 ? b / 2 : 1;
    }
    sizes.push_back({std::max(1u, w * 2 / 3), std::max(1u, h * 3 / 5)});  // ratios that are not whole
    sizes.push_back({std::max(1u, w - 1), h});                           // one column less
    sizes.push_back({w, std::max(1u, h / 3)});                           // only the rows shrink
    if (w * h <= 1024) {
        sizes.push_back({w + 3, std::max(1u, h / 2)});  // one side grows
        sizes.push_back({w * 2, h + 1});                // both grow
    }
    return sizes;
}

TEST(resize_image, gives_cimg_bytes_for_every_size_depth_and_interpolation)
{
    struct Source { uint32 w, h; };
    const Source kSources[] = {
        //  w    h
        {   1,   1 },   // nothing to shrink
        {   1,  37 },   // 1xN: only rows
        {  29,   1 },   // Nx1: only columns
        {   7,   5 },   // odd
        {  16,  16 },   // power of two, square
        {  64,  16 },   // power of two, wide
        {  12,  20 },   // non-square, not powers of two
        {  33,  17 },   // odd, rows not a multiple of the strip height
        { 150, 101 },   // many strips, ratios with uneven overlaps
        {  24, 300 },   // several bands of rows, output rows across their edges
    };
    for (const Source& src : kSources)
        for (uint32 c = 1; c <= 4; ++c)
            for (uint32 bits : {8u, 16u, 32u}) {
                const jximage source = test_source(src.w, src.h, c, bits);
                const std::vector<jxresize_size> sizes = test_targets(src.w, src.h);
                for (uint32 interpolation = 0; interpolation <= 5; ++interpolation) {
                    SCOPED_TRACE(testing::Message() << src.w << "x" << src.h << "x" << c << " " << bits
                                                    << " bits, interpolation " << interpolation);
                    const std::vector<jximage> levels = resize_image_levels(source, sizes, interpolation);
                    ASSERT_EQ(levels.size(), sizes.size());
                    for (size_t i = 0; i < sizes.size(); ++i) {
                        const uint32 w = sizes[i].width, h = sizes[i].height;
                        SCOPED_TRACE(testing::Message() << "to " << w << "x" << h);
                        if (w == src.w && h == src.h)
                            continue;  // a copy (same_size_is_an_8bit_copy_named_img)
                        const std::vector<uint8> want = cimg_oracle(source, w, h, interpolation);
                        ASSERT_EQ(bytes_of(levels[i]), want);
                        EXPECT_EQ(levels[i].components, c);
                        EXPECT_TRUE(levels[i].name == string8("img"));
                        ASSERT_EQ(bytes_of(resize_image(source, w, h, interpolation)), want);
                    }
                }
            }
}

TEST(resize_image, levels_are_the_same_bytes_on_one_core_and_on_several)
{
    // Bands of source rows shared by the sizes, rows that cross their edges,
    // and a size whose crossing rows would keep more than the x averages
    // allowed (made alone, in one pass): CImg's bytes on any budget.
    const jximage source = test_source(4096, 1100, 4, 8);
    const std::vector<jxresize_size> sizes = {{4096, 1}, {2048, 550}, {1365, 366}, {1, 1}, {3, 700}};
    std::vector<std::vector<uint8>> want;
    for (const jxresize_size& size : sizes)
        want.push_back(cimg_oracle(source, size.width, size.height, kResizeLanczos));
    for (uint32 cores : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << cores << " cores");
        const jxsysthread_scoped_core_budget budget(cores);
        const std::vector<jximage> levels = resize_image_levels(source, sizes, kResizeLanczos);
        ASSERT_EQ(levels.size(), sizes.size());
        for (size_t i = 0; i < sizes.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "to " << sizes[i].width << "x" << sizes[i].height);
            EXPECT_TRUE(bytes_of(levels[i]) == want[i]);
        }
    }
}

TEST(resize_chain, bands_made_in_any_order_give_the_bytes_of_the_levels)
{
    // The levels of a chain made band by band, the bands in reverse order
    // (as a decode could finish them in any order) and on any budget, are
    // resize_image_levels' levels: shared bands, rows across their edges and
    // a size made alone in the finish.
    struct Case { uint32 w, h, c, bits; std::vector<jxresize_size> sizes; };
    const Case kCases[] = {
        // w     h     c  bits  sizes
        { 256,  256,  3,  8,  {{128, 128}, {64, 64}, {32, 32}, {16, 16}, {8, 8}, {4, 4}, {2, 2}, {1, 1}} },
        { 300,  200,  4,  8,  {{150, 100}, {37, 25}, {1, 1}} },     // crossing rows
        { 100,  130,  1,  16, {{50, 65}, {100, 1}, {3, 130}} },    // one side kept
        { 64,   300,  2,  32, {{32, 150}, {1, 300}} },
        { 4096, 1100, 4,  8,  {{4096, 1}, {2048, 550}, {3, 700}} },  // made alone
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.c << " " << c.bits << " bits");
        const jximage source = test_source(c.w, c.h, c.c, c.bits);
        const std::vector<jximage> want = resize_image_levels(source, c.sizes, kResizeLanczos);
        for (uint32 cores : {1u, 3u}) {
            SCOPED_TRACE(testing::Message() << cores << " cores");
            const jxsysthread_scoped_core_budget budget(cores);
            jxresize_chain chain;
            ASSERT_TRUE(chain.Plan({source.pixels.Data(), c.w, c.h, c.c, c.bits}, c.sizes, kResizeLanczos));
            EXPECT_EQ(chain.Bands(), (c.h + jxresize_chain::kBandRows - 1) / jxresize_chain::kBandRows);
            jxsysthread_workers::ForEach(chain.Bands(), 0,
                                         [&](uint64 i) { chain.MakeBand(chain.Bands() - 1 - uint32(i)); });
            ASSERT_TRUE(chain.Finish());
            const std::vector<jximage> levels = chain.TakeLevels();
            ASSERT_EQ(levels.size(), want.size());
            for (size_t i = 0; i < levels.size(); ++i) {
                SCOPED_TRACE(testing::Message() << "to " << c.sizes[i].width << "x" << c.sizes[i].height);
                EXPECT_TRUE(bytes_of(levels[i]) == bytes_of(want[i]));
                EXPECT_EQ(levels[i].components, c.c);
            }
        }
    }
}

TEST(resize_chain, each_row_is_made_by_the_band_it_is_told_of)
{
    // Bands made one after another: once band b is made, every row told of
    // as band b's holds its final bytes; the rows told of as the finish's
    // are made by it.
    const jximage source = test_source(300, 400, 3, 8);
    const std::vector<jxresize_size> sizes = {{150, 200}, {75, 100}, {37, 50}, {300, 7}, {1, 1}};
    const std::vector<jximage> want = resize_image_levels(source, sizes, kResizeLanczos);
    jxresize_chain chain;
    ASSERT_TRUE(chain.Plan({source.pixels.Data(), 300, 400, 3, 8}, sizes, kResizeLanczos));
    const auto rows_match = [&](size_t level, uint32 row) {
        const uint64 n = uint64(sizes[level].width) * 3;
        return std::memcmp(chain.Level(level).pixels.Data() + row * n, want[level].pixels.Data() + row * n, n) == 0;
    };
    uint32 finish_rows = 0;
    for (uint32 band = 0; band < chain.Bands(); ++band) {
        chain.MakeBand(band);
        for (size_t level = 0; level < sizes.size(); ++level)
            for (uint32 row = 0; row < sizes[level].height; ++row) {
                if (chain.BandOfRow(level, row) == band) {
                    EXPECT_TRUE(rows_match(level, row)) << "level " << level << " row " << row << " band " << band;
                }
            }
    }
    ASSERT_TRUE(chain.Finish());
    for (size_t level = 0; level < sizes.size(); ++level)
        for (uint32 row = 0; row < sizes[level].height; ++row) {
            finish_rows += chain.BandOfRow(level, row) == jxresize_chain::kMadeInFinish;
            EXPECT_TRUE(rows_match(level, row)) << "level " << level << " row " << row;
        }
    EXPECT_GT(finish_rows, 0u);  // rows across band edges exist here
}

TEST(resize_chain, plans_only_area_averages_of_a_readable_source)
{
    const jximage source = test_source(40, 30, 3, 8);
    const jxresize_source view{source.pixels.Data(), 40, 30, 3, 8};
    struct Case { const char* what; jxresize_source from; std::vector<jxresize_size> sizes; uint32 interpolation; };
    const Case kCases[] = {
        // what              source                                  sizes                 interpolation
        { "a side grows",    view,                                   {{20, 15}, {41, 10}}, kResizeLanczos },
        { "the same size",   view,                                   {{40, 30}},           kResizeCubic   },
        { "a zero side",     view,                                   {{0, 15}},            kResizeLinear  },
        { "nearest",         view,                                   {{20, 15}},           kResizeNearest },
        { "no samples",      {nullptr, 40, 30, 3, 8},                {{20, 15}},           kResizeLanczos },
        { "five components", {source.pixels.Data(), 40, 30, 5, 8},   {{20, 15}},           kResizeLanczos },
        { "12 bits",         {source.pixels.Data(), 40, 30, 3, 12},  {{20, 15}},           kResizeLanczos },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        jxresize_chain chain;
        EXPECT_FALSE(chain.Plan(c.from, c.sizes, c.interpolation));
        EXPECT_EQ(chain.Bands(), 0u);
        EXPECT_FALSE(chain.Finish());
        EXPECT_TRUE(chain.TakeLevels().empty());
    }
}

TEST(resize_image, levels_of_what_it_cannot_read_are_empty)
{
    const jximage ok = from_bytes(2, 2, 1, {1, 2, 3, 4});
    const std::vector<jximage> levels = resize_image_levels(ok, {{1, 1}, {0, 1}, {2, 2}}, kResizeCubic);
    ASSERT_EQ(levels.size(), 3u);
    EXPECT_TRUE(levels[0].IsValid());
    EXPECT_FALSE(levels[1].IsValid());
    EXPECT_EQ(bytes_of(levels[2]), bytes_of(ok));
    for (const jximage& level : resize_image_levels(jximage(), {{1, 1}}, kResizeCubic))
        EXPECT_FALSE(level.IsValid());
}

TEST(image_to_8bit, scales_and_rounds_16bit_and_clamps_floats)
{
    jximage wide(4, 1, 1, 16, string8("w"));
    const uint16 samples16[] = {0, 65535, 32768, 257};
    std::memcpy(wide.pixels.Data(), samples16, sizeof samples16);
    EXPECT_EQ(bytes_of(image_to_8bit(wide)), (std::vector<uint8>{0, 255, 128, 1}));

    jximage floats(5, 1, 1, 32, string8("f"));
    const float samplesf[] = {-1.0f, 0.5f, 1.5f, 1.0f, std::nanf("")};
    std::memcpy(floats.pixels.Data(), samplesf, sizeof samplesf);
    EXPECT_EQ(bytes_of(image_to_8bit(floats)), (std::vector<uint8>{0, 128, 255, 255, 0}));

    const jximage bytes = from_bytes(2, 1, 1, {7, 9});
    EXPECT_EQ(bytes_of(image_to_8bit(bytes)), (std::vector<uint8>{7, 9}));
    EXPECT_FALSE(image_to_8bit(jximage()).IsValid());
}

}  // namespace
