// resize_image_test.cpp: CImg resizing to level sizes (filters, clamping of
// overshoot, area averages when shrinking) and the 8-bit conversion of 16-bit
// and float images.
#include "resize_image.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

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

TEST(resize_image, a_prepared_source_resizes_as_resize_image_does)
{
    jximage source(9, 7, 3, 8, string8("src"));
    for (uint64 i = 0; i < source.pixels.Count(); ++i)
        source.pixels[i] = uint8((i * 37) % 251);
    const jxresize_source prepared(source);
    ASSERT_TRUE(prepared.IsValid());
    struct Case { uint32 w, h, filter; };
    const Case kCases[] = {{4, 3, kResizeCubic}, {9, 7, kResizeLanczos}, {1, 1, kResizeLinear},
                           {20, 5, kResizeLanczos}, {4, 3, kResizeNearest}};
    for (const Case& c : kCases) {  // one prepared source, many sizes in turn
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " filter " << c.filter);
        const jximage a = prepared.Resize(c.w, c.h, c.filter);
        const jximage b = resize_image(source, c.w, c.h, c.filter);
        ASSERT_TRUE(a.IsValid());
        EXPECT_EQ(bytes_of(a), bytes_of(b));
    }
    EXPECT_FALSE(jxresize_source(jximage()).IsValid());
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
