// image_test.cpp: jximage sizes, copies, pixel access, flip, conversions and
// halving.
#include "jx/scene/image.h"
#include "scene_test_fixtures.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace jx;

namespace {

jximage numbered(uint32 w, uint32 h, uint32 c, uint32 bits) {
    jximage image(w, h, c, bits, string8("img"));
    for (uint64 i = 0; i < image.pixels.Count(); ++i) {
        image.pixels[i] = static_cast<uint8>(i * 7 + 3);
    }
    return image;
}

// The copy's capacity must equal its count, so a copy keeps no spare room beyond the samples. The
// moved-from image must end up with an empty pixel list, and the name must travel with the pixels.
TEST(image, create_copy_and_move) {
    jximage image(3, 2, 4, 16, string8("x"));
    // The byte count is width times height times components times bytes per sample: 3 × 2 × 4
    // samples of 2 bytes give 48.
    EXPECT_EQ(image.pixels.Count(), 3u * 2 * 4 * 2);
    EXPECT_TRUE(image.IsValid());
    for (uint8 b : image.pixels) {
        EXPECT_EQ(b, 0);
    }
    image.pixels[5] = 9;
    jximage copy = image;
    EXPECT_EQ(copy.pixels.Capacity(), copy.pixels.Count());
    copy.pixels[5] = 1;
    EXPECT_EQ(image.pixels[5], 9);  // deep copy
    jximage moved(static_cast<jximage&&>(copy));
    EXPECT_TRUE(copy.pixels.IsEmpty());
    EXPECT_EQ(moved.pixels[5], 1);
    EXPECT_EQ(moved.name, string8("x"));

    image.Clear();
    EXPECT_FALSE(image.IsValid());
    EXPECT_EQ(image.width, 0u);
    EXPECT_EQ(image.name, string8("x"));  // the name stays
    EXPECT_FALSE(jximage().IsValid());
}

TEST(image, get_pixel_by_depth_and_components) {
    // Both bytes of the first 16-bit sample are 0xFF, so x reads 65535 / 65535 = 1.0. The second
    // sample stays zero and lands in y. z reads 0, and w reads 1.0.
    jximage two(1, 1, 2, 16, string8("g"));
    two.pixels[0] = 0xFF;
    two.pixels[1] = 0xFF;
    const vector4_float64 p = two.GetPixel(0, 0);
    EXPECT_EQ(p.x, 1.0);
    EXPECT_EQ(p.y, 0.0);
    EXPECT_EQ(p.z, 0.0);
    EXPECT_EQ(p.w, 1.0);

    jximage rgba(2, 1, 4, 8, string8("c"));
    // The second pixel's bytes divided by 255 give exactly 1.0, 0.2, 0.4 and 0.8.
    const uint8 px[8] = {0, 0, 0, 0, 255, 51, 102, 204};
    std::memcpy(rgba.pixels.Data(), px, 8);
    const vector4_float64 q = rgba.GetPixel(1, 0);
    EXPECT_DOUBLE_EQ(q.x, 1.0);
    EXPECT_DOUBLE_EQ(q.y, 0.2);
    EXPECT_DOUBLE_EQ(q.z, 0.4);
    EXPECT_DOUBLE_EQ(q.w, 0.8);

    // A 32-bit sample is read as a float32 as it stands, with no scaling, so 2.5 comes back as
    // 2.5.
    jximage f(1, 1, 1, 32, string8("f"));
    const float32 v = 2.5f;
    std::memcpy(f.pixels.Data(), &v, 4);
    EXPECT_EQ(f.GetPixel(0, 0).x, 2.5);
    EXPECT_EQ(f.GetPixel(0, 0).w, 1.0);

    // Outside the image all zero; unknown depths (0,0,0,1).
    EXPECT_EQ(rgba.GetPixel(2, 0).w, 0.0);
    EXPECT_EQ(rgba.GetPixel(0, 1).w, 0.0);
    // 24 bits per sample is not a depth that GetPixel reads, so it gives (0,0,0,1).
    jximage odd(1, 1, 1, 24, string8("o"));
    EXPECT_EQ(odd.GetPixel(0, 0).x, 0.0);
    EXPECT_EQ(odd.GetPixel(0, 0).w, 1.0);

    // Sizes that claim more than the pixel list holds never read past it.
    jximage lying(1, 1, 4, 8, string8("l"));
    // Width 1000 would put x = 999 at byte offset 3996 of a 4-byte list. The read must be refused
    // and return all zero.
    lying.width = 1000;
    EXPECT_EQ(lying.GetPixel(999, 0).w, 0.0);
}

TEST(image, set_pixel_truncates_and_keeps_extra_channels) {
    jximage image(1, 1, 4, 8, string8("c"));
    image.pixels[3] = 77;
    // Each value is scaled by 255 and truncated, not rounded: 0.5 × 255 = 127.5 becomes 127.
    image.SetPixelRGB(0, 0, 1.0, 0.5, 0.0);
    EXPECT_EQ(image.pixels[0], 255);
    EXPECT_EQ(image.pixels[1], 127);
    EXPECT_EQ(image.pixels[2], 0);
    EXPECT_EQ(image.pixels[3], 77);  // alpha kept
    // 0.1 × 255 = 25.5 gives 25. The alpha 1.01 × 255 = 257.55 truncates to 257, which does not
    // fit a byte and is stored as 257 & 0xFF = 1.
    image.SetPixelRGBA(0, 0, 0.1, 0.2, 0.3, 1.01);
    EXPECT_EQ(image.pixels[0], 25);
    EXPECT_EQ(image.pixels[3], 1);  // 257 keeps its low 8 bits

    jximage deep(1, 1, 2, 16, string8("d"));
    // With two 16-bit components only red and green are written, little-endian. 1.0 × 65535 gives
    // 65535, and 0.5 × 65535 = 32767.5 truncates to 32767.
    deep.SetPixelRGBA(0, 0, 1.0, 0.5, 0.25, 0.75);
    EXPECT_EQ(deep.pixels[0] | (deep.pixels[1] << 8), 65535);
    EXPECT_EQ(deep.pixels[2] | (deep.pixels[3] << 8), 32767);

    // Out of range, float images and absurd values change nothing harmful.
    image.SetPixelRGBA(1, 0, 1, 1, 1, 1);
    jximage f(1, 1, 1, 32, string8("f"));
    // On a float image SetPixelRGB writes nothing, so the float stays all zero bytes.
    f.SetPixelRGB(0, 0, 1, 1, 1);
    EXPECT_EQ(f.pixels[0] | f.pixels[1] | f.pixels[2] | f.pixels[3], 0);
    image.SetPixelRGB(0, 0, 1e300, -1e300, 0.0 / 0.0);
    EXPECT_EQ(image.pixels[0], 0);
}

TEST(image, flip_vertical_twice_restores) {
    // In a 3 × 5 RGB 8-bit image each row is 9 bytes. The flipped first row starts where row 4
    // started (byte 36), and row 2 maps onto itself.
    const jximage original = numbered(3, 5, 3, 8);
    jximage image = original;
    image.FlipVertical();
    EXPECT_EQ(image.pixels[0], original.pixels[4 * 9]);
    EXPECT_EQ(image.pixels[2 * 9 + 4], original.pixels[2 * 9 + 4]);  // middle row stays
    image.FlipVertical();
    EXPECT_EQ(std::memcmp(image.pixels.Data(), original.pixels.Data(), original.pixels.Count()), 0);
    // A single-row image is left as it was, so the first byte keeps the value 3 that numbered gave
    // it.
    jximage one = numbered(4, 1, 1, 8);
    one.FlipVertical();
    EXPECT_EQ(one.pixels[0], 3);
}

TEST(image, convertorgb_keeps_three_samples) {
    jximage image = numbered(2, 2, 4, 16);
    const jximage original = image;
    // Each pixel keeps its first three 16-bit samples in order. That is 6 of its 8 bytes, packed
    // tightly.
    image.convertorgb();
    EXPECT_EQ(image.components, 3u);
    ASSERT_EQ(image.pixels.Count(), 2u * 2 * 3 * 2);
    for (uint32 p = 0; p < 4; ++p) {
        EXPECT_EQ(std::memcmp(image.pixels.Data() + p * 6, original.pixels.Data() + p * 8, 6), 0);
    }
    // A two-component image is refused by convertorgb and left byte for byte unchanged.
    jximage two = numbered(2, 2, 2, 8);
    const jximage before = two;
    two.convertorgb();
    EXPECT_EQ(two.components, 2u);
    EXPECT_EQ(std::memcmp(two.pixels.Data(), before.pixels.Data(), before.pixels.Count()), 0);
}

TEST(image, convert_to_rgba) {
    for (uint32 bits : {8u, 16u, 32u}) {
        SCOPED_TRACE(bits);
        const jximage rgb = numbered(3, 2, 3, bits);
        // For every depth the samples are copied as raw bytes, and a full alpha is added that
        // GetPixel reads back as 1.0. The name gains the suffix "_rgba".
        const jximage rgba = jximage_convert_to_rgba(rgb);
        EXPECT_EQ(rgba.components, 4u);
        EXPECT_EQ(rgba.bits, bits);
        EXPECT_EQ(rgba.name, string8("img_rgba"));
        const uint32 s = bits / 8;
        for (uint32 p = 0; p < 6; ++p) {
            EXPECT_EQ(std::memcmp(rgba.pixels.Data() + p * 4 * s, rgb.pixels.Data() + p * 3 * s, 3 * s), 0);
            EXPECT_EQ(rgba.GetPixel(p % 3, p / 3).w, 1.0);
        }
    }
    // Grey and alpha: the grey into red, green and blue, its alpha kept.
    for (uint32 bits : {8u, 16u, 32u}) {
        SCOPED_TRACE(bits);
        const jximage grey_alpha = numbered(3, 2, 2, bits);
        const jximage rgba = jximage_convert_to_rgba(grey_alpha);
        EXPECT_EQ(rgba.components, 4u);
        EXPECT_EQ(rgba.bits, bits);
        const uint32 s = bits / 8;
        for (uint32 p = 0; p < 6; ++p) {
            const uint8* in = grey_alpha.pixels.Data() + p * 2 * s;
            const uint8* out = rgba.pixels.Data() + p * 4 * s;
            for (uint32 k = 0; k < 3; ++k) {
                EXPECT_EQ(std::memcmp(out + k * s, in, s), 0);
            }
            EXPECT_EQ(std::memcmp(out + 3 * s, in + s, s), 0);
        }
    }
    // Only three- and two-component inputs are converted. Four or one component give an invalid
    // image.
    EXPECT_FALSE(jximage_convert_to_rgba(numbered(2, 2, 4, 8)).IsValid());
    EXPECT_FALSE(jximage_convert_to_rgba(numbered(2, 2, 1, 8)).IsValid());
}

TEST(image, resize_to_half_box_filter) {
    jximage image(2, 2, 1, 8, string8("h"));
    // The 2 × 2 box average uses integer division: 101 / 4 gives 25.
    const uint8 px[4] = {10, 20, 30, 41};  // sum 101 -> 25
    std::memcpy(image.pixels.Data(), px, 4);
    ASSERT_TRUE(image.ResizeToHalf());
    EXPECT_EQ(image.width, 1u);
    ASSERT_EQ(image.pixels.Count(), 1u);
    EXPECT_EQ(image.pixels[0], 25);

    jximage deep(2, 2, 2, 16, string8("d"));
    for (uint32 p = 0; p < 4; ++p) {
        // Green here is p / 4: 0, 0.25, 0.5 and 0.75. These truncate to 0, 16383, 32767 and 49151,
        // and their sum 98301 / 4 gives 24575. Red is 65535 throughout.
        deep.SetPixelRGBA(p % 2, p / 2, 1.0, p / 4.0, 0, 0);
    }
    ASSERT_TRUE(deep.ResizeToHalf());
    EXPECT_EQ(deep.pixels[0] | (deep.pixels[1] << 8), 65535);
    EXPECT_EQ(deep.pixels[2] | (deep.pixels[3] << 8), (0 + 16383 + 32767 + 49151) / 4);

    // A 1 × 1 image, a float image and an empty image are all refused. The refused float image
    // keeps its width.
    jximage one(1, 1, 3, 8, string8("o"));
    EXPECT_FALSE(one.ResizeToHalf());
    jximage f(2, 2, 1, 32, string8("f"));
    EXPECT_FALSE(f.ResizeToHalf());
    EXPECT_EQ(f.width, 2u);
    EXPECT_FALSE(jximage().ResizeToHalf());
}

TEST(image, resize_to_max_size_stops_at_a_refusal) {
    // One halving gives 3 × 2. The next halving is refused, and the loop stops there rather than
    // repeating, so the width is left above the limit.
    jximage image(6, 4, 3, 8, string8("m"));
    image.ResizeToMaxSize(2);
    EXPECT_EQ(image.width, 3u);
    EXPECT_EQ(image.height, 2u);
    jximage one(1, 1, 1, 8, string8("o"));
    one.ResizeToMaxSize(0);
    EXPECT_EQ(one.width, 1u);
    // 16 × 8 halves to 8 × 4 and then to 4 × 2. It stops once the width reaches the limit of 4.
    jximage big(16, 8, 4, 8, string8("b"));
    big.ResizeToMaxSize(4);
    EXPECT_EQ(big.width, 4u);
    EXPECT_EQ(big.height, 2u);
}

}  // namespace

namespace {

// Both refusals are matched against the log text exactly as written, spacing included.
TEST(image, refusals_are_logged_on_the_image_tag) {
    scene_test::scoped_log_folder log;
    jximage one(1, 1, 3, 8, string8("o"));
    EXPECT_FALSE(one.ResizeToHalf());
    jximage two(2, 2, 2, 8, string8("two"));
    two.convertorgb();
    const std::string text = log.Text();
    EXPECT_NE(text.find("ERROR:  invalid image for resize to half (1x13x8)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR:  (image 'two'  size=2x2  components=2  bpc=8  invalid for convertorgb)\n"),
              std::string::npos)
        << text;
}

}  // namespace
