// texture_run_fixture.h: whole assetmill runs over a temporary "in/" folder
// converted into "base/out/" for the texture tests: the configuration of one
// pair with its texture settings, TGA images of one colour, written textures
// read back and their first pixel decoded.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assetmill/assetmill_test_support.h"
#include "jx/scene/s3tc_decode.h"
#include "texture_test_support.h"

using namespace jx;

namespace jxtest {

class texture_run_fixture : public run_fixture {
protected:
    // A pair of "in/" into "base/out/" with the file types and settings.
    void write_config(const std::string& file_types, const std::vector<std::string>& settings,
                      const std::string& config_members = "")
    {
        write("cfg.jxc", in_out_config(file_types, texture_settings(settings), config_members));
    }

    void run()
    {
        assetmill_reset_run_state();
        run_with("cfg.jxc");
    }

    void write_tga(const std::string& name, uint32_t w, uint32_t h, const bytes& pixel)
    {
        write(name, as_string(make_tga(w, h, uint32_t(pixel.size()), solid(w, h, pixel))));
    }

    ttx_contents ttx(const std::string& name) const { return read_ttx(path(name)); }
};

// The regex member of a texture setting with one expression.
inline std::string regex(const std::string& expression)
{
    return member("list_string8", "regex", "\"" + expression + "\"");
}

// The first pixel of a BC1 or BC3 level 0 as RGBA.
inline bytes first_pixel(const ttx_contents& t)
{
    jxlist<uint8> blocks;
    blocks.AppendRange(t.data.data(), t.data.size());
    jxlist<uint8> pixels;
    pixels.Assign(uint64(t.width) * t.height * 4, 0);
    if (t.type == 10) {
        EXPECT_TRUE(jxs3tc_decode_dxt1(blocks, t.width, t.height, pixels));
    } else {
        EXPECT_TRUE(jxs3tc_decode_dxt35_colour(blocks, t.width, t.height, pixels));
        EXPECT_TRUE(jxs3tc_decode_dxt5_alpha(blocks, t.width, t.height, pixels));
    }
    return bytes(pixels.items, pixels.items + 4);
}

}  // namespace jxtest
