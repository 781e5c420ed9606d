// Alpha images inside whole assetmill runs: which images take a
// "<name>_alpha" image, the ones no image takes (told at every verbose level
// and summed in the summary, never converted), alpha images brought to the
// size their colour image is scaled to, and maps made again when their alpha
// image is new, changed or gone.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "assetmill_run_state.h"
#include "texture_run_fixture.h"
#include "texture_test_support.h"

using namespace jx;

namespace {

using jxtest::as_string;
using jxtest::bytes;
using jxtest::first_pixel;
using jxtest::make_bmp;
using jxtest::member;
using jxtest::regex;
using jxtest::solid;

using alpha_images = jxtest::texture_run_fixture;

std::string told(const std::string& input)
{
    return "  (alpha image '" + input +
           "' not converted, and merged into no image: only an image NAME_specular takes NAME_specular_alpha, and "
           "an image NAME_color takes NAME_alpha.bmp or NAME_color_alpha.bmp)";
}

TEST_F(alpha_images, an_alpha_image_no_image_takes_is_told_and_summed_on_every_run)
{
    struct Case {
        const char* file;
        bool told;
    };
    const Case kCases[] = {
        //  file                          told
        {   "in/x_alpha.tga",             true  },  // beside x.tga, which takes no alpha
        {   "in/metal_specular_alpha.tga", false },  // metal_specular.tga takes it
        {   "in/paint_alpha.bmp",         false },  // paint_color.tga takes it, though listed first
        {   "in/wood_alpha.tga",          true  },  // a colour map takes a bmp only
        {   "in/stone_alpha.bmp",         false },  // stone_color.tga takes it ...
        {   "in/stone_color_alpha.bmp",   true  },  // ... before this one
        {   "in/lone_specular_alpha.tga", true  },  // no lone_specular image
        {   "in/preview_a_alpha.tga",     false },  // a preview, passed over as one
    };
    for (const char* image : {"in/x.tga", "in/metal_specular.tga", "in/paint_color.tga", "in/wood_color.tga",
                              "in/stone_color.tga"})
        write_tga(image, 8, 8, {10, 20, 30});
    for (const Case& c : kCases) {
        if (std::string(c.file).ends_with(".bmp"))
            write(c.file, as_string(make_bmp(8, 8, solid(8, 8, {120, 120, 120}))));
        else
            write_tga(c.file, 8, 8, {200});
    }
    write_config("bmp tga", {regex(".*")});
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        run();
        EXPECT_EQ(error_count.load(), 0u) << log();
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.file);
            EXPECT_EQ(count_lines(told(c.file)), c.told ? 1 : 0) << log();
            const std::string name = std::filesystem::path(c.file).stem().string();
            EXPECT_FALSE(exists("base/out/" + name + ".ttx"));
        }
        EXPECT_EQ(count_lines("  4 alpha images merged into no image"), 1) << log();
    }
    // x.tga stays without alpha; the colour and specular maps have theirs.
    EXPECT_EQ(ttx("base/out/x.ttx").type, 10u);
    EXPECT_EQ(ttx("base/out/metal_specular.ttx").type, 12u);
    EXPECT_NEAR(first_pixel(ttx("base/out/stone_color.ttx"))[3], 120, 4);
}

TEST_F(alpha_images, an_alpha_image_follows_the_scaling_of_its_colour_image)
{
    struct Case {
        const char* what;
        const char* name;  // the colour image; its alpha image is named after it
        uint32_t w, h;
        std::string members;
        int32_t want_w, want_h;
    };
    const Case kCases[] = {
        {"skip_mipmaps halves both", "metal_specular", 16, 16, member("int32", "skip_mipmaps", "1"), 8, 8},
        {"skips and max_size are one loop", "metal_specular", 32, 32,
         member("int32", "skip_mipmaps", "1") + member("uint32", "max_size", "8"), 8, 8},
        {"a tall image halves by its height", "metal_specular", 8, 16, member("uint32", "max_size", "8"), 4, 8},
        {"make_square", "metal_specular", 24, 16, member("bool", "make_square", "true"), 32, 32},
        {"a colour map's alpha too", "paint_color", 16, 16, member("int32", "skip_mipmaps", "1"), 8, 8},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path("in"));
        std::filesystem::remove_all(path("base"));
        const std::string name = c.name;
        write_tga("in/" + name + ".tga", c.w, c.h, {10, 20, 30});
        if (name.ends_with("_color"))
            write("in/paint_alpha.bmp", as_string(make_bmp(c.w, c.h, solid(c.w, c.h, {200, 200, 200}))));
        else
            write_tga("in/" + name + "_alpha.tga", c.w, c.h, {200});
        write_config("tga bmp", {regex(".*") + c.members});
        run();
        EXPECT_EQ(error_count.load(), 0u) << log();
        const jxtest::ttx_contents out = ttx("base/out/" + name + ".ttx");
        ASSERT_TRUE(out.ok) << log();
        EXPECT_EQ(out.type, 12u);
        EXPECT_EQ(out.width, c.want_w);
        EXPECT_EQ(out.height, c.want_h);
        EXPECT_NEAR(first_pixel(out)[3], 200, 4);
    }
}

// A map is made again when its alpha image is newer than the map: new or
// rewritten. A map whose sources did not change is up to date, and so is one
// whose alpha image was removed (it keeps the alpha it was made with) or
// whose folder gained another file.
TEST_F(alpha_images, a_new_or_changed_alpha_image_makes_its_map_again)
{
    enum class change { none, rewritten, added, other_file_added, removed };
    struct Case {
        const char* what;
        const char* map;    // the image, a TGA
        const char* alpha;  // its alpha image, a BMP
        bool alpha_at_first;
        change made;
        bool converted;     // by the second run
        int want_alpha;     // of the map's first pixel after the second run (255: none)
    };
    const Case kCases[] = {
        {"unchanged", "metal_specular", "metal_specular_alpha", true, change::none, false, 200},
        {"a specular map's alpha rewritten", "metal_specular", "metal_specular_alpha", true, change::rewritten, true, 60},
        {"a colour map's alpha rewritten", "paint_color", "paint_alpha", true, change::rewritten, true, 60},
        {"its second name rewritten", "paint_color", "paint_color_alpha", true, change::rewritten, true, 60},
        {"a colour map's alpha added", "paint_color", "paint_alpha", false, change::added, true, 60},
        {"no alpha, no change", "paint_color", "paint_alpha", false, change::none, false, 255},
        {"no alpha, another file added", "paint_color", "paint_alpha", false, change::other_file_added, false, 255},
        {"a colour map's alpha removed", "paint_color", "paint_alpha", true, change::removed, false, 200},
        {"a specular map's alpha removed", "metal_specular", "metal_specular_alpha", true, change::removed, false, 200},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(path("in"));
        std::filesystem::remove_all(path("base"));
        const std::string map = std::string("in/") + c.map + ".tga";
        const std::string alpha = std::string("in/") + c.alpha + ".bmp";
        const std::string output = std::string("base/out/") + c.map + ".ttx";
        write_tga(map, 8, 8, {10, 20, 30});
        set_time(map, 0);
        if (c.alpha_at_first) {
            write(alpha, as_string(make_bmp(8, 8, solid(8, 8, {200, 200, 200}))));
            set_time(alpha, 0);
        }
        set_time("in", 0);
        write_config("tga bmp", {regex(".*")});
        run();
        ASSERT_EQ(error_count.load(), 0u) << log();
        ASSERT_TRUE(exists(output)) << log();

        // The map was made at 5; what changes after it changes at 10, and the
        // next run writes now.
        set_time(output, 5);
        switch (c.made) {
        case change::none:
            break;
        case change::rewritten:
        case change::added:
            write(alpha, as_string(make_bmp(8, 8, solid(8, 8, {60, 60, 60}))));
            set_time(alpha, 10);
            set_time("in", 10);
            break;
        case change::other_file_added:
            write("in/notes.txt");
            set_time("in", 10);
            break;
        case change::removed:
            std::filesystem::remove(path(alpha));
            set_time("in", 10);
            break;
        }
        run();
        EXPECT_EQ(error_count.load(), 0u) << log();
        EXPECT_EQ(textures_copied.load(), c.converted ? 1u : 0u) << log();
        const jxtest::ttx_contents out = ttx(output);
        ASSERT_TRUE(out.ok) << log();
        // Without alpha BC1 (type 10), with alpha BC3 (type 12).
        EXPECT_EQ(out.type, c.want_alpha == 255 ? 10u : 12u);
        if (c.want_alpha != 255) {
            EXPECT_NEAR(first_pixel(out)[3], c.want_alpha, 4);
        }
        // Then it is up to date.
        run();
        EXPECT_EQ(textures_copied.load(), 0u) << log();
    }
}

}  // namespace
