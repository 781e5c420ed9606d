// Derived texture images: scaling targets (never a side of 0), normal maps
// from height maps of one or two components and 8 or 16 bits, two-channel
// normal maps, reflection images, alpha merges, and gloss maps.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>

#include "texture/derived_images.h"
#include "texture_test_support.h"

using namespace jx;

namespace {

// Every byte of the pixel buffer gets fill, so a 16-bit or float image holds fill repeated in each
// sample's bytes rather than the value fill; the flat-map cases only need every sample equal.
jximage make_image(uint32 w, uint32 h, uint32 c, uint32 bits = 8, uint8 fill = 0)
{
    jximage image(w, h, c, bits, string8("test"));
    std::memset(image.pixels.items, fill, image.pixels.count);
    return image;
}

jxpath path_of(const char* text)
{
    return jxpath::FromUtf8(text, std::strlen(text));
}

// Worked cases: 300 lies between 256 and 512, 44 from the lower, so a square target is 256x256.
// 384 is 128 from each, and the tie takes 512. Skipping one level and a max_size of 64 together
// take 256 to 128 and then 64, not 32. Halving a 1x64 image for max_size 16 keeps its width at 1.
TEST(scale_texture_image, targets_follow_square_halving_and_limits)
{
    struct Case {
        const char* what;
        uint32 w, h;
        bool make_square;
        int32 skip;
        uint32 max_size;
        uint32 want_w, want_h;
    };
    const Case kCases[] = {
        //  what                         w     h    square skip max   want
        {"nearer power below",         300,  200, true,  0, 8192,  256, 256},
        {"tie takes the larger",       384,  100, true,  0, 8192,  512, 512},
        {"skip mipmaps",                64,   64, false, 2, 8192,   16,  16},
        {"skips and max size: one loop",256, 256, false, 1,   64,   64,  64},
        {"max size halves both",        64,   16, false, 0,   16,   16,   4},
        {"thin image keeps one pixel",   1,   64, false, 0,   16,    1,  16},
        {"max size 0 ends at 1x1",      16,    4, false, 0,    0,    1,   1},
        {"within limits: unchanged",    32,   32, false, 0,   32,   32,  32},
        {"non-square without square",   48,   32, false, 0, 8192,   48,  32},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        jx_config_texture_settings settings;
        settings.make_square = c.make_square;
        settings.skip_mipmaps = c.skip;
        settings.max_size = c.max_size;
        // None of these valid targets may count an error.
        std::atomic<uint32> errors{0};
        const jximage source = make_image(c.w, c.h, 3, 8, 90);
        const jximage out = scale_texture_image(path_of("a.png"), source, settings, &errors);
        EXPECT_EQ(out.width, c.want_w);
        EXPECT_EQ(out.height, c.want_h);
        EXPECT_EQ(out.components, 3u);
        EXPECT_TRUE(out.IsValid());
        EXPECT_EQ(errors.load(), 0u);
    }
}

// A non-square 64x32 under texture_warn_non_square gives an invalid image and adds exactly one to
// the counter (3 to 4). The square 64x64 passes and leaves the counter alone.
TEST(scale_texture_image, warn_non_square_refuses_with_a_count)
{
    jx_config_texture_settings settings;
    settings.texture_warn_non_square = true;
    std::atomic<uint32> errors{3};
    EXPECT_FALSE(scale_texture_image(path_of("a.png"), make_image(64, 32, 3), settings, &errors).IsValid());
    EXPECT_EQ(errors.load(), 4u);
    EXPECT_TRUE(scale_texture_image(path_of("a.png"), make_image(64, 64, 3), settings, &errors).IsValid());
    EXPECT_EQ(errors.load(), 4u);
}

// Every layout of equal heights must yield a two-component result filled with 127, the encoding of
// a zero slope. An empty source yields an invalid image.
TEST(normal_map_from_height, flat_maps_give_127_whatever_the_layout)
{
    struct Case { uint32 c, bits; };
    const Case kCases[] = {{1, 8}, {2, 8}, {3, 8}, {4, 8}, {1, 16}, {2, 16}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.c) + "x" + std::to_string(c.bits));
        const jximage n = normal_map_from_height(make_image(5, 3, c.c, c.bits, 77), 1.0);
        ASSERT_EQ(n.components, 2u);
        ASSERT_EQ(n.pixels.count, 5u * 3 * 2);
        for (uint64 i = 0; i < n.pixels.count; ++i)
            EXPECT_EQ(n.pixels.items[i], 127) << i;
    }
    EXPECT_FALSE(normal_map_from_height(jximage(), 1.0).IsValid());
}

TEST(normal_map_from_height, slope_reads_the_height_component)
{
    // A one-component ramp rising to the right: gx < 0, so x falls below 127;
    // y stays 127. The height of a two-component map is its second sample.
    for (uint32 c : {1u, 2u}) {
        SCOPED_TRACE(c);
        jximage h = make_image(4, 4, c);
        for (uint32 y = 0; y < 4; ++y)
            for (uint32 x = 0; x < 4; ++x)
                h.pixels.items[(y * 4 + x) * c + (c - 1)] = uint8(x * 10);
        const jximage n = normal_map_from_height(h, 1.0);
        // Pixel (1, 1): left 0, right 20: gx = 2 * (0 - 20) + 0 + 0 - 20 - 20 = -80.
        const float64 f = 1.0 / std::sqrt(80.0 * 80.0 + 255.0 * 255.0);
        EXPECT_EQ(n.pixels.items[(1 * 4 + 1) * 2], uint8((f * -80.0 + 1) / 2 * 255));
        EXPECT_EQ(n.pixels.items[(1 * 4 + 1) * 2 + 1], 127);
    }
}

TEST(renormalize_normal_map, keeps_direction_and_handles_zero_vectors)
{
    jximage n = make_image(2, 1, 3);
    const uint8 px[] = {255, 128, 128, 128, 0, 128};
    std::memcpy(n.pixels.items, px, sizeof px);
    const jximage out = renormalize_normal_map(n);
    // The result has two components, so bytes 0 and 1 are the first pixel's x and y, and bytes 2
    // and 3 are the second pixel's.
    ASSERT_EQ(out.components, 2u);
    EXPECT_GE(out.pixels.items[0], 253);
    EXPECT_NEAR(out.pixels.items[1], 127, 1);
    EXPECT_NEAR(out.pixels.items[2], 127, 1);
    EXPECT_LE(out.pixels.items[3], 1);

    // A float pixel at exactly 0.5 is a zero vector.
    jximage f = make_image(1, 1, 3, 32);
    const float32 half[] = {0.5f, 0.5f, 0.5f};
    std::memcpy(f.pixels.items, half, sizeof half);
    const jximage z = renormalize_normal_map(f);
    EXPECT_EQ(z.pixels.items[0], 127);
    EXPECT_EQ(z.pixels.items[1], 127);
    EXPECT_FALSE(renormalize_normal_map(jximage()).IsValid());
}

TEST(reflection_image, first_sample_and_alpha)
{
    jximage rgba = make_image(1, 1, 4);
    const uint8 px[] = {10, 20, 30, 40};
    std::memcpy(rgba.pixels.items, px, 4);
    // With one component only the first sample, red 10, is kept. With two, the second byte takes
    // the source's alpha, or 255 when the source has no fourth component.
    jximage one = reflection_image(rgba, 1);
    EXPECT_EQ(one.components, 1u);
    EXPECT_EQ(one.pixels.items[0], 10);
    jximage two = reflection_image(rgba, 2);
    EXPECT_EQ(two.pixels.items[1], 40);
    EXPECT_EQ(reflection_image(make_image(1, 1, 3, 8, 9), 2).pixels.items[1], 255);

    // A 16-bit source gives its samples' high bytes, not their low bytes.
    jximage wide = make_image(1, 1, 3, 16);
    const uint16 samples[] = {0x12ff, 0, 0};
    std::memcpy(wide.pixels.items, samples, sizeof samples);
    EXPECT_EQ(reflection_image(wide, 1).pixels.items[0], 0x13);  // 0x12ff * 255 / 65535, rounded
}

TEST(combine_rgb_alpha, merges_or_refuses_without_counting)
{
    jximage rgb = make_image(2, 1, 3, 8, 50);
    jximage alpha = make_image(2, 1, 1, 8, 200);
    jximage out = combine_rgb_alpha(rgb, alpha);
    ASSERT_EQ(out.components, 4u);
    EXPECT_EQ(out.pixels.items[0], 50);
    EXPECT_EQ(out.pixels.items[3], 200);
    EXPECT_EQ(out.pixels.items[7], 200);
    // An alpha image whose size differs from the colour image's still gives a 2-pixel-wide result,
    // but its alpha byte is 0 rather than 200. combine_rgb_alpha takes no error counter, so
    // nothing can be counted.
    out = combine_rgb_alpha(rgb, make_image(1, 1, 1, 8, 200));
    EXPECT_EQ(out.width, 2u);
    EXPECT_EQ(out.pixels.items[3], 0);
}

TEST(convert_reflection_map, gloss_halves_pixels_below_full)
{
    jximage image = make_image(2, 1, 3);
    const uint8 px[] = {200, 100, 50, 255, 10, 10};
    std::memcpy(image.pixels.items, px, sizeof px);
    jx_config_texture_settings settings;
    // Format starts at 1 so the test can see the conversion overwrite it with 0.
    uint32 format = 1;
    std::atomic<uint32> errors{0};
    // An output named "_reflection" turns the gloss image into one component. 200 is halved to
    // 100, while full 255 stays. The call still returns kDerivedNotApplicable, leaving the rest of
    // the conversion to the caller.
    EXPECT_EQ(convert_reflection_map(path_of("in/x_gloss.png"), path_of("out/x_reflection.ttx"), settings, image,
                                     format, &errors),
              kDerivedNotApplicable);
    EXPECT_EQ(format, 0u);
    ASSERT_EQ(image.components, 1u);
    EXPECT_EQ(image.pixels.items[0], 100);
    EXPECT_EQ(image.pixels.items[1], 255);

    // Not a reflection output: untouched.
    jximage other = make_image(1, 1, 3, 8, 7);
    format = 1;
    EXPECT_EQ(convert_reflection_map(path_of("a.png"), path_of("a.ttx"), settings, other, format, &errors),
              kDerivedNotApplicable);
    EXPECT_EQ(format, 1u);
    EXPECT_EQ(other.components, 3u);

    // Two components: a counted failure.
    jximage grey = make_image(1, 1, 2);
    // A two-component source under a reflection output is the failing case: kDerivedFailed, and
    // the counter goes from 0 to 1.
    EXPECT_EQ(convert_reflection_map(path_of("a.png"), path_of("a_reflection.ttx"), settings, grey, format, &errors),
              kDerivedFailed);
    EXPECT_EQ(errors.load(), 1u);
}

}  // namespace
