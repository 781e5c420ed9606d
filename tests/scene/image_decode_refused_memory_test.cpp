// image_decode_refused_memory_test.cpp: every image reader whose target
// cannot have the memory for the image says so (not that the file is too
// large for its data), fails and leaves no image.
#include "jx/scene/image_codecs_internal.h"
#include "image_codecs_test_util.h"
#include "scene_test_fixtures.h"

#include <gtest/gtest.h>
#include <png.h>

using namespace jx;

using namespace scene_test;

namespace {

// A target whose memory the system refuses.
struct refusing_target final : image_codec_target {
    uint8_t* Create(uint32_t, uint32_t, uint32_t, uint32_t) override { return nullptr; }
    void Clear() override {}
};

TEST(image_decode, a_refused_image_buffer_is_told_as_memory_refused) {
    const bytes rgb = pattern8(8, 4, 3);
    struct Case { const char* what; decoder decode; bytes file; const char* message; };
    const Case kCases[] = {
        {"png", image_decode_png, make_png({8, 4, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, rgb}),
         "(loading png 'test.img'= no memory for 8x4x3)\n"},
        {"jpeg", image_decode_jpeg, make_jpeg(8, 4, 3, rgb), "(loading jpg 'test.img'= no memory for 8x4x3)\n"},
        {"bmp", image_decode_bmp, make_bmp(8, 4, 24, rgb), "(loading bmp 'test.img'= no memory for 8x4x3)\n"},
        {"tga", image_decode_tga, make_tga_raw(2, 8, 4, 24, rgb), "loading tga 'test.img'= no memory for 8x4x3\n"},
        {"tiff", image_decode_tiff, make_tiff({.width = 8, .height = 4, .samples = 3, .photometric = 2, .data = rgb}),
         "(loading tif 'test.img' mem reserve failed: no memory for 8x4x3x8)\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        refusing_target target;
        captured_report log;
        const int8_t result = c.decode(c.file.data(), c.file.size(), true, target, log.report);
        EXPECT_NE(result, kImageDecodeOk);
        EXPECT_EQ(log.AllErrors(), c.message);
    }
}

}  // namespace
