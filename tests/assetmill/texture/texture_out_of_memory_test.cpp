// Images whose buffers the heap refuses, inside whole assetmill runs: the
// file read, the decoded image, a resized level or the encoder's payload
// that cannot be had
// is a counted error naming the image and saying why; the other images of
// the run are converted and the summary is written.
#include <gtest/gtest.h>

#include <png.h>

#include <string>
#include <vector>

#include "assetmill/assetmill_test_support.h"
#include "jx/foundation/memory.h"
#include "scene/scene_test_fixtures.h"
#include "texture_test_support.h"

using namespace jx;

namespace {

using jxtest::as_string;
using jxtest::bytes;
using jxtest::member;
using jxtest::texture_settings;

class texture_out_of_memory : public jxtest::run_fixture {};

// A w x h RGB picture of gradients under noise, as a PNG file (which hardly
// shrinks it).
bytes png_picture(uint32_t w, uint32_t h)
{
    bytes rows(size_t(w) * h * 3);
    uint32_t state = 12345;
    for (size_t i = 0; i < rows.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        rows[i] = uint8_t((i % (w * 3)) * 255 / (w * 3) / 2 + (state >> 25));
    }
    return scene_test::make_png({w, h, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, rows});
}

TEST_F(texture_out_of_memory, an_image_the_heap_refuses_is_a_counted_error_and_the_run_goes_on)
{
    struct Case {
        const char* name;
        uint64 limit;          // largest request the heap grants
        uint64 up_to;          // and the largest it refuses
        const char* refusal;   // the line of the layer that was refused, if it has one
        const char* bytes;     // the refused request in the job's line
    };
    // big.png: 1024x1024 RGB, 3 MiB decoded, its 512x512 level 786432 bytes,
    // raw levels of 5592404 bytes.
    const uint64 kAll = ~uint64(0);
    const Case kCases[] = {
        //  name               limit      up_to    refusal                                  bytes
        { "file and pixels",   1 << 20,   kAll,    "",                                      "" },
        { "payload",           4 << 20,   kAll,    "(not enough memory to encode 'in/big.png': 5592404 bytes could not "
                                                   "be allocated. errors=1)",               "5592404" },
        { "a resized level",   786431,    786432,  "(unable to resize 'in/big.png' to 512x512: not enough memory "
                                                   "(786432 bytes could not be allocated). errors=1)", "786432" },
    };
    const bytes big = png_picture(1024, 1024);
    ASSERT_LT(big.size(), 4u << 20);
    write("in/big.png", as_string(big));
    write("in/small.png", as_string(png_picture(64, 64)));
    write("cfg.jxc", jxtest::in_out_config(
                         "png", texture_settings({member("list_string8", "regex", "\".*\"") +
                                                  member("bool", "compressed", "false") +
                                                  member("bool", "compress_file", "false")})));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path("base"));
        assetmill_reset_run_state();
        {
            const jxsysmemory_request_limit limit(c.limit, c.up_to);
            EXPECT_EQ(run_with("cfg.jxc"), 2u);
        }
        const std::string log = this->log();
        EXPECT_NE(log.find(c.refusal), std::string::npos) << log;
        const std::string job_line =
            std::string("ERROR:  (cannot convert image file 'in/big.png': not enough memory (") + c.bytes;
        EXPECT_NE(log.find(job_line), std::string::npos) << log;
        EXPECT_NE(log.find(" bytes could not be allocated). errors="), std::string::npos) << log;
        EXPECT_FALSE(exists("base/out/big.ttx"));
        EXPECT_TRUE(exists("base/out/small.ttx"));
        EXPECT_NE(log.find("  1 textures copied\n  0 sounds converted\n  0 geometries converted\n  2 errors\n"),
                  std::string::npos)
            << log;
    }
}

}  // namespace
