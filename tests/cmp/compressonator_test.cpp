// CMP_CalculateBufferSize and CMP_ConvertTexture: sizes, refused parameters,
// channel placement per format pair, decoded quality against libsquish,
// BC3 and ETC2 RGBA colour fitted by alpha, the ETC2 search by level width,
// partial edge blocks and row pitch.
#include "cmp_test_util.h"
#include "jx/cmp/compressonator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>
#include <vector>

namespace {

using cmptest::Codec;
using cmptest::Image;

// Builds a CMP_Texture with only size, sides, pitch and format set; callers fill pData and
// dwDataSize themselves. A pitch of 0 means tightly packed rows, as the first buffer-size case
// shows: 5x3 RGBA_8888 gives 5*4*3 = 60 bytes, while pitch 24 gives 24*3 = 72.
CMP_Texture texture(uint32_t width, uint32_t height, CMP_FORMAT format, uint32_t pitch = 0)
{
    CMP_Texture t;
    // The library checks dwSize against its own struct size: the test below sees 40 give a buffer
    // size of 0, and a source dwSize of 44 makes CMP_ConvertTexture refuse the texture.
    t.dwSize = sizeof(t);
    t.dwWidth = width;
    t.dwHeight = height;
    t.dwPitch = pitch;
    t.format = format;
    return t;
}

// Raw formats take pitch (or width times bytes per pixel) times height. Block formats round each
// side up to whole 4x4 blocks, at 8 bytes a block for DXT1, BC1, BC4 and ETC2_RGB and 16 for DXT5,
// BC3, BC5 and ETC2_RGBA. A size that cannot be expressed in 32 bits is reported as 0.
TEST(CmpBufferSize, sizes_by_format)
{
    struct Case {
        uint32_t width, height, pitch;
        CMP_FORMAT format;
        CMP_DWORD want;
    };
    // Worked rows: ETC2_RGB at 2048x2048 is 512*512 = 262144 blocks of 8 bytes, 2097152. ETC2_RGBA
    // at 3x9 is 1x3 blocks of 16 bytes, 48. BC3 at 65536x65536 is 2^28 blocks of 16 bytes, exactly
    // 2^32, one past the largest 32-bit value, so it must come back 0, as RGBA_8888 at 2^34 does.
    const Case kCases[] = {
        // width   height  pitch  format                   bytes
        {5,        3,      0,     CMP_FORMAT_RGBA_8888,    60},
        {5,        3,      24,    CMP_FORMAT_RGBA_8888,    72},   // pitch x height
        {5,        3,      0,     CMP_FORMAT_BGR_888,      45},
        {5,        3,      0,     CMP_FORMAT_RGB_888,      45},
        {5,        3,      0,     CMP_FORMAT_RG_8,         30},
        {5,        3,      0,     CMP_FORMAT_R_8,          15},
        {1,        1,      0,     CMP_FORMAT_DXT1,         8},
        {5,        3,      0,     CMP_FORMAT_DXT1,         16},   // 2 x 1 blocks
        {5,        3,      0,     CMP_FORMAT_BC1,          16},
        {5,        5,      0,     CMP_FORMAT_DXT5,         64},
        {5,        5,      0,     CMP_FORMAT_BC3,          64},
        {8,        8,      0,     CMP_FORMAT_BC4,          32},
        {8,        8,      0,     CMP_FORMAT_BC5,          64},
        {2048,     2048,   0,     CMP_FORMAT_ETC2_RGB,     2097152},
        {2048,     2048,   0,     CMP_FORMAT_ETC2_RGBA,    4194304},
        {3,        9,      0,     CMP_FORMAT_ETC2_RGBA,    48},
        // refused: zero sides, unknown format, beyond 32 bits
        {0,        4,      0,     CMP_FORMAT_DXT1,         0},
        {4,        0,      0,     CMP_FORMAT_R_8,          0},
        {4,        4,      0,     CMP_FORMAT_Unknown,      0},
        {65536,    65536,  0,     CMP_FORMAT_RGBA_8888,    0},
        {65536,    65536,  0,     CMP_FORMAT_BC3,          0},
        {0xFFFFFFFF, 0xFFFFFFFF, 0, CMP_FORMAT_RGBA_8888,  0},    // products past 64 bits
        {0xFFFFFFFF, 0xFFFFFFFF, 0, CMP_FORMAT_BC5,        0},
        {4,        0xFFFFFFFF, 0xFFFFFFFF, CMP_FORMAT_R_8, 0},
    };
    for (const Case& c : kCases) {
        // The trace names the failing row, since every case checks the same expression.
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
        const CMP_Texture t = texture(c.width, c.height, c.format, c.pitch);
        EXPECT_EQ(CMP_CalculateBufferSize(&t), c.want);
    }
    // Sides and format are valid, so only the wrong dwSize can cause the 0 here.
    CMP_Texture wrong_size = texture(4, 4, CMP_FORMAT_DXT1);
    wrong_size.dwSize = 40;
    EXPECT_EQ(CMP_CalculateBufferSize(&wrong_size), 0u);
    EXPECT_EQ(CMP_CalculateBufferSize(nullptr), 0u);
}

// A valid 8x8 RGBA -> DXT5 conversion whose parts each case breaks.
struct Conversion {
    // 8x8 pixels at 4 bytes each is 256 bytes, all 128. The destination is 2x2 DXT5 blocks of 16
    // bytes, exactly 64, so every size in this fixture is the smallest that passes.
    std::vector<uint8_t> in = std::vector<uint8_t>(8 * 8 * 4, 128);
    std::vector<uint8_t> out = std::vector<uint8_t>(64, 0);
    // Pitch 32 is exactly one row of 8 RGBA pixels; the cases below push it to 31 and 40 to test
    // both bounds.
    CMP_Texture src = texture(8, 8, CMP_FORMAT_RGBA_8888, 32);
    CMP_Texture dst = texture(8, 8, CMP_FORMAT_DXT5);
    CMP_CompressOptions options;
    Conversion()
    {
        // src.pData and dst.pData point into this object's own vectors, so a copy of a Conversion
        // would still point into the original's buffers.
        src.dwDataSize = CMP_DWORD(in.size());
        src.pData = in.data();
        dst.dwDataSize = CMP_DWORD(out.size());
        dst.pData = out.data();
        // A quality of 1.0 is the top of the accepted range, since 1.5 and NaN are refused below.
        options.dwSize = sizeof(options);
        options.fquality = 1.0f;
        options.dwnumThreads = 1;
        options.bDisableMultiThreading = true;
    }
    // No progress callback, so the call either runs to completion or fails on its checks.
    CMP_ERROR run() { return CMP_ConvertTexture(&src, &dst, &options, nullptr); }
};

// Each case starts from the valid conversion and breaks one part; the expected error tells which
// texture or option was refused.
TEST(CmpConvert, refuses_bad_parameters)
{
    struct Case {
        const char* what;
        void (*breakit)(Conversion&);
        CMP_ERROR want;
    };
    // Bounds at work: "short source" gives 255 of the 256 bytes needed and "short dest" 63 of 64.
    // Pitch 31 is one byte short of a row, and pitch 40 needs 40*7 + 32 = 312 bytes, past the 256
    // supplied. Zero sides are set on both textures so the sides still match and only the zero is
    // at fault.
    const Case kCases[] = {
        {"valid", [](Conversion&) {}, CMP_OK},
        {"source dwSize", [](Conversion& s) { s.src.dwSize = 44; }, CMP_ERR_INVALID_SOURCE_TEXTURE},
        {"dest dwSize", [](Conversion& s) { s.dst.dwSize = 0; }, CMP_ERR_INVALID_DEST_TEXTURE},
        {"zero width", [](Conversion& s) { s.src.dwWidth = 0; s.dst.dwWidth = 0; }, CMP_ERR_INVALID_SOURCE_TEXTURE},
        {"zero height", [](Conversion& s) { s.src.dwHeight = 0; s.dst.dwHeight = 0; }, CMP_ERR_INVALID_SOURCE_TEXTURE},
        {"no source data", [](Conversion& s) { s.src.pData = nullptr; }, CMP_ERR_INVALID_SOURCE_TEXTURE},
        {"short source", [](Conversion& s) { s.src.dwDataSize = 255; }, CMP_ERR_INVALID_SOURCE_TEXTURE},
        {"pitch below a row", [](Conversion& s) { s.src.dwPitch = 31; }, CMP_ERR_INVALID_SOURCE_TEXTURE},
        {"pitch past the data", [](Conversion& s) { s.src.dwPitch = 40; }, CMP_ERR_INVALID_SOURCE_TEXTURE},
        {"absurd size", [](Conversion& s) { s.src.dwWidth = s.dst.dwWidth = s.src.dwHeight = s.dst.dwHeight = 0xFFFFFFFF;
                                            s.src.dwPitch = 0; }, CMP_ERR_INVALID_SOURCE_TEXTURE},
        {"compressed source", [](Conversion& s) { s.src.format = CMP_FORMAT_DXT1; }, CMP_ERR_UNSUPPORTED_SOURCE_FORMAT},
        {"unknown source", [](Conversion& s) { s.src.format = CMP_FORMAT(999); }, CMP_ERR_UNSUPPORTED_SOURCE_FORMAT},
        {"raw destination", [](Conversion& s) { s.dst.format = CMP_FORMAT_RGBA_8888; }, CMP_ERR_UNSUPPORTED_DEST_FORMAT},
        {"size mismatch", [](Conversion& s) { s.dst.dwWidth = 4; }, CMP_ERR_SIZE_MISMATCH},
        {"no dest data", [](Conversion& s) { s.dst.pData = nullptr; }, CMP_ERR_INVALID_DEST_TEXTURE},
        {"short dest", [](Conversion& s) { s.dst.dwDataSize = 63; }, CMP_ERR_INVALID_DEST_TEXTURE},
        {"options dwSize", [](Conversion& s) { s.options.dwSize = 1500; }, CMP_ERR_GENERIC},
        {"quality above 1", [](Conversion& s) { s.options.fquality = 1.5f; }, CMP_ERR_GENERIC},
        {"quality NaN", [](Conversion& s) { s.options.fquality = std::numeric_limits<float>::quiet_NaN(); },
         CMP_ERR_GENERIC},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // A fresh Conversion per case, so each case breaks only its own copy.
        Conversion s;
        c.breakit(s);
        EXPECT_EQ(s.run(), c.want);
    }
    Conversion defaults;
    // A null source or destination is refused with that side's own error even when the other
    // texture is valid.
    EXPECT_EQ(CMP_ConvertTexture(nullptr, &defaults.dst, nullptr, nullptr), CMP_ERR_INVALID_SOURCE_TEXTURE);
    EXPECT_EQ(CMP_ConvertTexture(&defaults.src, nullptr, nullptr, nullptr), CMP_ERR_INVALID_DEST_TEXTURE);
    EXPECT_EQ(CMP_ConvertTexture(&defaults.src, &defaults.dst, nullptr, nullptr), CMP_OK);  // options may be null
}

TEST(CmpConvert, reports_progress_and_stops_when_asked)
{
    // The callback must convert to a plain function pointer, so it cannot capture; a static vector
    // lets it record progress anyway, and is cleared first so a repeated run starts empty.
    static std::vector<float> seen;
    seen.clear();
    // 16x12 pixels are 4x3 DXT5 blocks of 16 bytes, 192 bytes, written here as 12*16.
    std::vector<uint8_t> in(16 * 12 * 4, 77), out(12 * 16);
    CMP_Texture src = texture(16, 12, CMP_FORMAT_RGBA_8888);
    src.dwDataSize = CMP_DWORD(in.size());
    src.pData = in.data();
    CMP_Texture dst = texture(16, 12, CMP_FORMAT_DXT5);
    dst.dwDataSize = CMP_DWORD(out.size());
    dst.pData = out.data();
    // Returning false lets the conversion continue; each reported value is appended in call order.
    auto keep_going = [](CMP_FLOAT p, CMP_DWORD_PTR, CMP_DWORD_PTR) {
        seen.push_back(p);
        return false;
    };
    EXPECT_EQ(CMP_ConvertTexture(&src, &dst, nullptr, keep_going), CMP_OK);
    ASSERT_FALSE(seen.empty());
    // Progress ends at exactly 100 and rises strictly at each report, so no value repeats.
    EXPECT_FLOAT_EQ(seen.back(), 100.0f);
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i], seen[i - 1]);
    auto stop = [](CMP_FLOAT, CMP_DWORD_PTR, CMP_DWORD_PTR) { return true; };
    // A callback that returns true stops the conversion with CMP_ABORTED rather than an error
    // code.
    EXPECT_EQ(CMP_ConvertTexture(&src, &dst, nullptr, stop), CMP_ABORTED);
}

// An image whose components are unmistakable: each a different ramp.
Image ramps(uint32_t width, uint32_t height, uint32_t components)
{
    // Component k takes v[k]: x rising, y rising, x falling, and x+y rising; a 1-component image
    // gets only the x ramp. The divisors width-1, height-1 and width+height-2 need sides of at
    // least 2; at width 32, x = 16 gives 16*255/31 = 131 and x = 31 gives 255.
    Image img{width, height, components, std::vector<uint8_t>(size_t(width) * height * components)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t v[4] = {uint8_t(x * 255 / (width - 1)), uint8_t(y * 255 / (height - 1)),
                                  uint8_t(255 - x * 255 / (width - 1)), uint8_t(((x + y) * 255) / (width + height - 2))};
            for (uint32_t k = 0; k < components; ++k)
                img.pixels[(size_t(y) * width + x) * components + k] = v[k];
        }
    return img;
}

// The texture encoder's format pairs, with its byte swaps: the blocks must
// hold the image's own components in the standard places.
TEST(CmpConvert, blocks_hold_the_image_channels)
{
    // placement pairs each image component with the decoded channel that must hold it; every row
    // here is the identity, so any swap or shift of components shows as a low PSNR.
    struct Case {
        const char* what;
        uint32_t components;
        CMP_FORMAT src, dst;
        Codec codec;
        std::vector<std::pair<uint32_t, uint32_t>> placement;  // image component -> decoded channel
    };
    const Case kCases[] = {
        {"BGR_888 -> DXT1", 3, CMP_FORMAT_BGR_888, CMP_FORMAT_DXT1, Codec::bc1, {{0, 0}, {1, 1}, {2, 2}}},
        {"RGBA_8888 -> DXT5", 4, CMP_FORMAT_RGBA_8888, CMP_FORMAT_DXT5, Codec::bc3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"R_8 -> BC4", 1, CMP_FORMAT_R_8, CMP_FORMAT_BC4, Codec::bc4, {{0, 0}}},
        {"RG_8 -> BC5", 2, CMP_FORMAT_RG_8, CMP_FORMAT_BC5, Codec::bc5, {{0, 0}, {1, 1}}},
        {"RGB_888 -> ETC2_RGB", 3, CMP_FORMAT_RGB_888, CMP_FORMAT_ETC2_RGB, Codec::etc2_rgb, {{0, 0}, {1, 1}, {2, 2}}},
        {"RGBA_8888 -> ETC2_RGBA", 4, CMP_FORMAT_RGBA_8888, CMP_FORMAT_ETC2_RGBA, Codec::etc2_rgba,
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        // 32x24 is whole blocks, so no edge padding enters the comparison.
        const Image img = ramps(32, 24, c.components);
        CMP_ERROR result = CMP_ERR_GENERIC;
        const std::vector<uint8_t> blocks = cmptest::convert(cmptest::swapped_for_compressor(img), img.width,
                                                             img.height, img.components, c.src, c.dst, &result);
        ASSERT_EQ(result, CMP_OK);
        const std::vector<uint8_t> decoded = cmptest::decode(c.codec, blocks, img.width, img.height);
        for (const auto& [ik, dk] : c.placement) {
            SCOPED_TRACE(testing::Message() << "component " << ik);
            // A ramp in the wrong place scores below 10 dB.
            EXPECT_GT(cmptest::psnr_channel(img, ik, decoded, dk), 25.0);
        }
    }
}

// The BGRA layout follows its name; the other sources by their table rows.
TEST(CmpConvert, bgra_source_reads_blue_first)
{
    // Swapping bytes 0 and 2 of every pixel turns the RGBA ramps into the same picture stored blue
    // first.
    const Image img = ramps(16, 16, 4);
    std::vector<uint8_t> bgra = img.pixels;
    for (size_t i = 0; i < bgra.size(); i += 4)
        std::swap(bgra[i], bgra[i + 2]);
    CMP_ERROR result = CMP_ERR_GENERIC;
    const std::vector<uint8_t> a = cmptest::convert(bgra, 16, 16, 4, CMP_FORMAT_BGRA_8888, CMP_FORMAT_DXT5, &result);
    ASSERT_EQ(result, CMP_OK);
    // Byte-for-byte equality with the RGBA conversion of the unswapped image, so BGRA_8888 must be
    // read in the order its name gives.
    EXPECT_EQ(a, cmptest::convert(img.pixels, 16, 16, 4, CMP_FORMAT_RGBA_8888, CMP_FORMAT_DXT5));
}

// colour is the PSNR over the first min(components, 3) channels; alpha is the PSNR of channel 3,
// or 0 for images without one.
struct Quality {
    double colour, alpha;
};

// The reference: libsquish compresses each whole 4x4 block, and the same decoder and PSNR score
// the result, so both encoders are judged by one measure.
Quality squish_quality(const Image& img, int flags, Codec codec)
{
    const std::vector<uint8_t> rgba = cmptest::to_rgba(img);
    std::vector<uint8_t> blocks(size_t(squish::GetStorageRequirements(int(img.width), int(img.height), flags)));
    // Only whole blocks are compressed, width/4 by height/4; the 64x64 images used leave no
    // remainder.
    for (uint32_t by = 0; by < img.height / 4; ++by)
        for (uint32_t bx = 0; bx < img.width / 4; ++bx) {
            uint8_t block[64];
            for (uint32_t y = 0; y < 4; ++y)
                std::copy_n(rgba.data() + ((size_t(by) * 4 + y) * img.width + bx * 4) * 4, 16, block + 16 * y);
            // Blocks are stored row by row: block (bx, by) sits at (by * width/4 + bx) *
            // block_bytes. At 64 wide with 8-byte blocks, bx 2 and by 1 start at (16 + 2) * 8 =
            // 144.
            squish::Compress(block, blocks.data() + (size_t(by) * (img.width / 4) + bx) * cmptest::block_bytes(codec),
                             flags);
        }
    const std::vector<uint8_t> decoded = cmptest::decode(codec, blocks, img.width, img.height);
    const uint32_t colour = std::min(img.components, 3u);
    return {cmptest::psnr(img, decoded, 0, colour), img.components == 4 ? cmptest::psnr_channel(img, 3, decoded, 3) : 0};
}

// The same scores for CMP_ConvertTexture's blocks; EXPECT_EQ rather than ASSERT records a failed
// conversion while still returning a score.
Quality our_quality(const Image& img, CMP_FORMAT src, CMP_FORMAT dst, Codec codec)
{
    CMP_ERROR result = CMP_ERR_GENERIC;
    const std::vector<uint8_t> blocks = cmptest::convert(cmptest::swapped_for_compressor(img), img.width, img.height,
                                                         img.components, src, dst, &result);
    EXPECT_EQ(result, CMP_OK);
    const std::vector<uint8_t> decoded = cmptest::decode(codec, blocks, img.width, img.height);
    const uint32_t colour = std::min(img.components, 3u);
    return {cmptest::psnr(img, decoded, 0, colour), img.components == 4 ? cmptest::psnr_channel(img, 3, decoded, 3) : 0};
}

// Decoded quality on a detailed, grainy image: BC1 and BC3 colour within
// 0.6 dB of libsquish's cluster fit, BC3 alpha, BC4 and BC5 at least as good
// as libsquish, ETC2 within fixed bounds.
TEST(CmpConvert, quality_against_libsquish)
{
    // Four 64x64 images, one per component count; 64 is a multiple of 4, so squish_quality covers
    // every pixel.
    const Image rgb = cmptest::make_image(64, 64, 3, 5);
    const Image rgba = cmptest::make_image(64, 64, 4, 6);
    const Image one = cmptest::make_image(64, 64, 1, 7);
    const Image two = cmptest::make_image(64, 64, 2, 8);

    const Quality bc1 = our_quality(rgb, CMP_FORMAT_BGR_888, CMP_FORMAT_DXT1, Codec::bc1);
    const Quality bc1_ref = squish_quality(rgb, squish::kDxt1 | squish::kColourClusterFit, Codec::bc1);
    EXPECT_GT(bc1.colour, bc1_ref.colour - 0.6);

    const Quality bc3 = our_quality(rgba, CMP_FORMAT_RGBA_8888, CMP_FORMAT_DXT5, Codec::bc3);
    const Quality bc3_ref = squish_quality(rgba, squish::kDxt5 | squish::kColourClusterFit, Codec::bc3);
    EXPECT_GT(bc3.colour, bc3_ref.colour - 0.6);
    EXPECT_GE(bc3.alpha, bc3_ref.alpha);

    EXPECT_GE(our_quality(one, CMP_FORMAT_R_8, CMP_FORMAT_BC4, Codec::bc4).colour,
              squish_quality(one, squish::kBc4, Codec::bc4).colour);
    EXPECT_GE(our_quality(two, CMP_FORMAT_RG_8, CMP_FORMAT_BC5, Codec::bc5).colour,
              squish_quality(two, squish::kBc5, Codec::bc5).colour);

    // ETC2 has no libsquish reference here, so its colour is held to within 2 dB of this library's
    // own BC1 and BC3 results, and its EAC alpha to above 40 dB.
    const Quality etc_rgb = our_quality(rgb, CMP_FORMAT_RGB_888, CMP_FORMAT_ETC2_RGB, Codec::etc2_rgb);
    const Quality etc_rgba = our_quality(rgba, CMP_FORMAT_RGBA_8888, CMP_FORMAT_ETC2_RGBA, Codec::etc2_rgba);
    EXPECT_GT(etc_rgb.colour, bc1.colour - 2.0);
    EXPECT_GT(etc_rgba.colour, bc3.colour - 2.0);
    EXPECT_GT(etc_rgba.alpha, 40.0);
}

// BC3 fits each block's colour in proportion to its alpha: a sprite's blocks
// hold the weighted fit's colour half (opaque, transparent and mixed blocks
// alike) after the alpha block; thorough in a texture up to 64 pixels wide,
// adaptive in a wider one.
TEST(CmpConvert, bc3_colour_is_fitted_by_alpha)
{
    // effort is the Bc1Effort the texture's width is expected to select: thorough for 32 and 64,
    // adaptive for 68 and 96.
    struct Case {
        uint32_t width;
        cmp::Bc1Effort effort;
    };
    for (const Case c : {Case{32, cmp::Bc1Effort::thorough}, Case{64, cmp::Bc1Effort::thorough},
                         Case{68, cmp::Bc1Effort::adaptive}, Case{96, cmp::Bc1Effort::adaptive}}) {
        SCOPED_TRACE(c.width);
        // A 32-row sprite gives 8 rows of blocks, hence across * 8 blocks below.
        const Image img = cmptest::make_sprite(c.width, 32, 4);
        const std::vector<uint8_t> blocks =
            cmptest::convert(img.pixels, c.width, 32, 4, CMP_FORMAT_RGBA_8888, CMP_FORMAT_DXT5);
        const uint32_t across = c.width / 4;
        int differing = 0;
        // Block b lies at column b % across and row b / across, and pixel i at (i % 4, i / 4)
        // inside it. At width 64 (16 across), b = 17 and i = 5 read pixel (5, 5).
        for (uint32_t b = 0; b < across * 8; ++b) {
            uint8_t rgba[64], alpha[16], colour[8];
            for (uint32_t i = 0; i < 16; ++i) {
                for (uint32_t k = 0; k < 4; ++k)
                    rgba[4 * i + k] = img.at((b % across) * 4 + i % 4, (b / across) * 4 + i / 4, k);
                alpha[i] = rgba[4 * i + 3];
            }
            // The expected colour half comes straight from the weighted BC1 encoder and is
            // compared with bytes 8 to 15 of the 16-byte DXT5 block, behind its 8 alpha bytes.
            cmp::encode_bc1_block_weighted(rgba, alpha, colour, true, c.effort);
            EXPECT_TRUE(std::equal(colour, colour + 8, blocks.begin() + 16 * b + 8)) << "block " << b;
            // Encoding again with the other effort shows the comparison can fail: if both efforts
            // gave the same bytes on every block, a wrong choice of effort would pass unseen.
            uint8_t other[8];
            const bool thorough = c.effort == cmp::Bc1Effort::thorough;
            cmp::encode_bc1_block_weighted(rgba, alpha, other, true,
                                           thorough ? cmp::Bc1Effort::adaptive : cmp::Bc1Effort::thorough);
            differing += !std::equal(colour, colour + 8, other);
        }
        EXPECT_GT(differing, 0) << "the two efforts differ on some blocks, so the texture width chose";
    }
}

// ETC2 RGBA fits each block's colour in proportion to its alpha, and levels
// up to 64 pixels wide get the wide search on every block, wider ones the
// usual search: a sprite's blocks hold the EAC block and the weighted
// colour block of the search its width calls for (RGB pictures likewise
// their colour block), and the two searches do give different blocks.
TEST(CmpConvert, etc2_blocks_follow_alpha_and_the_level_width)
{
    for (const uint32_t width : {64u, 68u}) {
        SCOPED_TRACE(width);
        // 64 and 68 sit on either side of the width limit, so one level gets the wide search and
        // the other the usual one; other is the search the level should not use.
        const cmp::Etc2Search search = width <= 64 ? cmp::Etc2Search::wide : cmp::Etc2Search::usual;
        const cmp::Etc2Search other = width <= 64 ? cmp::Etc2Search::usual : cmp::Etc2Search::wide;
        // 8 rows are 2 rows of blocks, hence width / 4 * 2 blocks below; at 68 that is 17 * 2 =
        // 34.
        const Image sprite = cmptest::make_sprite(width, 8, 5);
        const Image rgb = cmptest::make_image(width, 8, 3, 6);
        const std::vector<uint8_t> rgba_blocks =
            cmptest::convert(sprite.pixels, width, 8, 4, CMP_FORMAT_RGBA_8888, CMP_FORMAT_ETC2_RGBA);
        const std::vector<uint8_t> rgb_blocks = cmptest::convert(cmptest::swapped_for_compressor(rgb), width, 8, 3,
                                                                 CMP_FORMAT_RGB_888, CMP_FORMAT_ETC2_RGB);
        bool differs = false;
        for (uint32_t b = 0; b < width / 4 * 2; ++b) {
            uint8_t rgba[64], colour[64], alpha[16], want[16], other_want[16];
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t x = (b % (width / 4)) * 4 + i % 4, y = (b / (width / 4)) * 4 + i / 4;
                for (uint32_t k = 0; k < 4; ++k) {
                    rgba[4 * i + k] = sprite.at(x, y, k);
                    // colour holds the RGB picture as 4-byte pixels with an opaque fourth byte.
                    colour[4 * i + k] = k < 3 ? rgb.at(x, y, k) : 255;
                }
                alpha[i] = rgba[4 * i + 3];
            }
            // An ETC2 RGBA block is 8 bytes of EAC alpha followed by 8 bytes of alpha-weighted
            // colour, so both halves are encoded into want and compared as 16 bytes. The RGB
            // picture's blocks are 8 bytes each.
            cmp::encode_eac_alpha_block(alpha, want, search);
            cmp::encode_etc2_rgb_block_weighted(rgba, alpha, want + 8, search);
            EXPECT_TRUE(std::equal(want, want + 16, rgba_blocks.begin() + 16 * b)) << "rgba block " << b;
            // want is reused: its first 8 bytes now hold the RGB block, after the RGBA comparison
            // is done.
            cmp::encode_etc2_rgb_block(colour, want, search);
            EXPECT_TRUE(std::equal(want, want + 8, rgb_blocks.begin() + 8 * b)) << "rgb block " << b;
            // The same blocks under the other search. differs becomes true once any RGBA or RGB
            // block differs from what the conversion wrote, showing the choice of search is
            // visible in the output.
            cmp::encode_eac_alpha_block(alpha, other_want, other);
            cmp::encode_etc2_rgb_block_weighted(rgba, alpha, other_want + 8, other);
            cmp::encode_etc2_rgb_block(colour, want, other);
            differs = differs || !std::equal(other_want, other_want + 16, rgba_blocks.begin() + 16 * b) ||
                      !std::equal(want, want + 8, rgb_blocks.begin() + 8 * b);
        }
        EXPECT_TRUE(differs);
    }
}

// Partial blocks repeat the last column and row: a 5x3 level compresses to
// the same bytes as the 8x4 level made by that repetition.
TEST(CmpConvert, partial_blocks_repeat_the_edge)
{
    struct Case {
        CMP_FORMAT src, dst;
        uint32_t components;
    };
    const Case kCases[] = {
        {CMP_FORMAT_BGR_888, CMP_FORMAT_DXT1, 3},       {CMP_FORMAT_RGBA_8888, CMP_FORMAT_DXT5, 4},
        {CMP_FORMAT_R_8, CMP_FORMAT_BC4, 1},            {CMP_FORMAT_RG_8, CMP_FORMAT_BC5, 2},
        {CMP_FORMAT_RGB_888, CMP_FORMAT_ETC2_RGB, 3},   {CMP_FORMAT_RGBA_8888, CMP_FORMAT_ETC2_RGBA, 4},
    };
    // Sizes that leave partial blocks on one or both sides, including a single pixel.
    const uint32_t kSizes[][2] = {{5, 3}, {1, 1}, {2, 7}, {9, 2}};
    for (const Case& c : kCases) {
        for (const auto& size : kSizes) {
            const uint32_t w = size[0], h = size[1];
            SCOPED_TRACE(testing::Message() << "format " << c.dst << " " << w << "x" << h);
            const Image img = cmptest::make_image(w, h, c.components, w * 31 + h);
            // Sides rounded up to multiples of 4: 5x3 becomes 8x4, 1x1 becomes 4x4, 2x7 becomes
            // 4x8 and 9x2 becomes 12x4.
            const uint32_t pw = (w + 3) / 4 * 4, ph = (h + 3) / 4 * 4;
            Image padded{pw, ph, c.components, std::vector<uint8_t>(size_t(pw) * ph * c.components)};
            // Pixels past the image take the nearest edge value by clamping x to w-1 and y to h-1,
            // so a 1x1 image fills its whole block with its one pixel.
            for (uint32_t y = 0; y < ph; ++y)
                for (uint32_t x = 0; x < pw; ++x)
                    for (uint32_t k = 0; k < c.components; ++k)
                        padded.pixels[(size_t(y) * pw + x) * c.components + k] =
                            img.at(std::min(x, w - 1), std::min(y, h - 1), k);
            CMP_ERROR result = CMP_ERR_GENERIC;
            const std::vector<uint8_t> blocks = cmptest::convert(img.pixels, w, h, c.components, c.src, c.dst, &result);
            ASSERT_EQ(result, CMP_OK);
            // One block per 4x4 of the padded size, 8 bytes for DXT1, BC4 and ETC2_RGB and 16 for
            // the rest; 9x2 to DXT1 is 3x1 blocks, 24 bytes.
            EXPECT_EQ(blocks.size(), size_t(pw / 4) * (ph / 4) * (c.dst == CMP_FORMAT_DXT1 || c.dst == CMP_FORMAT_BC4 ||
                                                                          c.dst == CMP_FORMAT_ETC2_RGB
                                                                      ? 8
                                                                      : 16));
            // Both conversions get unswapped sources, so the comparison needs only that they see
            // the same bytes.
            EXPECT_EQ(blocks, cmptest::convert(padded.pixels, pw, ph, c.components, c.src, c.dst));
        }
    }
}

// The texture encoder may cut a level into bands of rows for its threads:
// each band gives the blocks the whole level gives there, for textures up to
// 64 pixels wide (every block fitted thoroughly) and wider ones alike.
TEST(CmpConvert, bands_of_rows_give_the_blocks_of_the_whole)
{
    struct Case {
        CMP_FORMAT src, dst;
        uint32_t components, width;
    };
    const Case kCases[] = {
        {CMP_FORMAT_BGR_888, CMP_FORMAT_DXT1, 3, 64},   {CMP_FORMAT_BGR_888, CMP_FORMAT_DXT1, 3, 96},
        {CMP_FORMAT_RGBA_8888, CMP_FORMAT_DXT5, 4, 48}, {CMP_FORMAT_RGBA_8888, CMP_FORMAT_DXT5, 4, 80},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << "format " << c.dst << ", " << c.width << " wide");
        // 128 rows split into two bands of 64; 64 is a multiple of 4, so no block straddles the
        // cut.
        const Image img = cmptest::make_image(c.width, 128, c.components, c.width);
        const std::vector<uint8_t> whole =
            cmptest::convert(img.pixels, c.width, 128, c.components, c.src, c.dst);
        std::vector<uint8_t> banded;
        for (uint32_t band = 0; band < 128; band += 64) {
            // A band starts after band rows of width*components bytes each; the second band starts
            // at row 64.
            const auto first = img.pixels.begin() + std::ptrdiff_t(size_t(band) * c.width * c.components);
            const std::vector<uint8_t> rows(first, first + std::ptrdiff_t(size_t(64) * c.width * c.components));
            const std::vector<uint8_t> blocks = cmptest::convert(rows, c.width, 64, c.components, c.src, c.dst);
            // Appended in band order, the bands' blocks must equal the whole level's bytes.
            banded.insert(banded.end(), blocks.begin(), blocks.end());
        }
        EXPECT_EQ(banded, whole);
    }
}

// Bytes between the end of a row and the pitch are never read.
TEST(CmpConvert, honours_row_pitch)
{
    const Image img = cmptest::make_image(10, 6, 3, 3);
    // Each row is 30 bytes of BGR pixels followed by 7 bytes of 0xEE padding.
    const uint32_t pitch = 10 * 3 + 7;
    std::vector<uint8_t> strided(size_t(pitch) * 6, 0xEE);
    for (uint32_t y = 0; y < 6; ++y)
        std::copy_n(img.pixels.data() + size_t(y) * 30, 30, strided.data() + size_t(y) * pitch);
    // 5 full pitches plus one 30-byte row is 215 bytes, so the size check must accept pitch *
    // (height - 1) + row bytes instead of requiring pitch * height.
    strided.resize(size_t(pitch) * 5 + 30);  // the last row needs no padding
    CMP_Texture src = texture(10, 6, CMP_FORMAT_BGR_888, pitch);
    src.dwDataSize = CMP_DWORD(strided.size());
    src.pData = strided.data();
    // 10x6 is 3x2 DXT1 blocks of 8 bytes, 48.
    std::vector<uint8_t> out(3 * 2 * 8);
    CMP_Texture dst = texture(10, 6, CMP_FORMAT_DXT1);
    dst.dwDataSize = CMP_DWORD(out.size());
    dst.pData = out.data();
    ASSERT_EQ(CMP_ConvertTexture(&src, &dst, nullptr, nullptr), CMP_OK);
    // Equal to the tightly packed conversion, so no padding byte reached any block.
    EXPECT_EQ(out, cmptest::convert(img.pixels, 10, 6, 3, CMP_FORMAT_BGR_888, CMP_FORMAT_DXT1));
}

// Conversions of different textures on several threads at once give the
// same blocks as one after another (no shared state between calls).
TEST(CmpConvert, concurrent_calls_match_serial_ones)
{
    struct Job {
        CMP_FORMAT src, dst;
        uint32_t components;
    };
    const Job kJobs[] = {
        {CMP_FORMAT_BGR_888, CMP_FORMAT_DXT1, 3},
        {CMP_FORMAT_RGBA_8888, CMP_FORMAT_DXT5, 4},
        {CMP_FORMAT_RG_8, CMP_FORMAT_BC5, 2},
        {CMP_FORMAT_RGBA_8888, CMP_FORMAT_ETC2_RGBA, 4},
    };
    // 40x28 pictures are 10x7 whole blocks; the last argument differs per job, so each thread gets
    // its own picture.
    std::vector<Image> images;
    for (const Job& j : kJobs)
        images.push_back(cmptest::make_image(40, 28, j.components, j.components + 40));
    // The threads go first, so they also share the encoders' first use.
    std::vector<std::vector<uint8_t>> parallel(std::size(kJobs));
    std::vector<std::thread> threads;
    for (size_t i = 0; i < std::size(kJobs); ++i)
        threads.emplace_back([&, i] {
            parallel[i] = cmptest::convert(images[i].pixels, 40, 28, kJobs[i].components, kJobs[i].src, kJobs[i].dst);
        });
    // All threads are joined before parallel is read and before the serial conversions run.
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < std::size(kJobs); ++i)
        EXPECT_EQ(parallel[i], cmptest::convert(images[i].pixels, 40, 28, kJobs[i].components, kJobs[i].src,
                                                kJobs[i].dst));
}

}  // namespace
