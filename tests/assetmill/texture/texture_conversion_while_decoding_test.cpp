// Texture conversion of images large enough to be encoded while they are
// decoded, inside whole assetmill runs: the files written are the bytes the
// whole image gives (loaded first, then encoded) for every block format and
// raw levels, both row orders, PNG, JPEG and TIFF, on one core and on
// several; TIFFs in every orientation give their picture's texture; and
// images cut short or corrupt halfway are refused as they are without the
// overlap, writing nothing, keeping an older output and leaving no work
// behind.
#include <gtest/gtest.h>

#include <png.h>
#include <tiffio.h>

#include <string>
#include <vector>

#include "assetmill/assetmill_test_support.h"
#include "jx/scene/image_load.h"
#include "scene/scene_test_fixtures.h"
#include "texture/derived_images.h"
#include "texture/texture_conversion.h"
#include "jx/scene/texture_encoder.h"
#include "texture_test_support.h"
#include "jx/foundation/work_threads.h"

using namespace jx;

namespace {

using jxtest::as_string;
using jxtest::bytes;
using jxtest::member;
using jxtest::texture_settings;

class texture_conversion_while_decoding : public jxtest::run_fixture {
protected:
    void write_config(const std::string& file_types, const std::vector<std::string>& settings)
    {
        write("cfg.jxc", jxtest::in_out_config(file_types, texture_settings(settings)));
    }

    void run()
    {
        assetmill_reset_run_state();
        run_with("cfg.jxc");
    }
};

std::string regex(const std::string& expression)
{
    return member("list_string8", "regex", "\"" + expression + "\"");
}

// A w x h picture of c components: gradients under a little noise, so that
// blocks differ and a PNG's image data spans many chunks.
bytes picture(uint32_t w, uint32_t h, uint32_t c, uint32_t seed)
{
    bytes out(size_t(w) * h * c);
    uint32_t state = seed * 2654435761u + 1;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x)
            for (uint32_t k = 0; k < c; ++k) {
                state = state * 1664525u + 1013904223u;
                const uint32_t ramp = k % 2 == 0 ? x * 255 / w : y * 255 / h;
                out[(size_t(y) * w + x) * c + k] = uint8_t((ramp * 3 + (state >> 24)) / 4);
            }
    return out;
}

int png_colour_type(uint32_t c)
{
    return c == 1 ? PNG_COLOR_TYPE_GRAY : c == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA;
}

bytes png_file(uint32_t w, uint32_t h, uint32_t c, uint32_t seed, bool interlaced = false)
{
    return scene_test::make_png({w, h, png_colour_type(c), 8, interlaced, {}, {}, picture(w, h, c, seed)});
}

bytes jpeg_file(uint32_t w, uint32_t h, uint32_t seed)
{
    return scene_test::make_jpeg(w, h, 3, picture(w, h, 3, seed));
}

TEST_F(texture_conversion_while_decoding, files_are_the_bytes_of_the_whole_image_on_one_core_and_on_several)
{
    // Each file against the encoder given the whole loaded image (as the
    // conversion did before it encoded while decoding). The normal map goes
    // the whole-image way by its name; "top" files are loaded top row first
    // (flip_vertical off), the others bottom row first.
    scene_test::tiff_spec tiff;
    tiff.width = tiff.height = 256;
    tiff.samples = 3;
    tiff.photometric = PHOTOMETRIC_RGB;
    tiff.rows_per_strip = 16;
    tiff.data = picture(256, 256, 3, 9);
    // The same picture in separate planes, big-endian: in strips its rows
    // are whole once the last plane is in, in tiles once a row of tiles is.
    // Both give map.tif's texture.
    scene_test::tiff_spec planes = tiff;
    planes.separate_planes = true;
    planes.big_endian = true;
    scene_test::tiff_spec plane_tiles = planes;
    plane_tiles.tile = 48;
    plane_tiles.compression = COMPRESSION_LZW;
    plane_tiles.predictor = PREDICTOR_HORIZONTAL;
    struct Case {
        const char* name;
        bytes file;
        const char* output;
        uint32 format;  // the encoder's format code
        bool top;       // flip_vertical off
        bool normal;    // a normal map by its name
    };
    const Case kCases[] = {
        // name               file                                 output                format top    normal
        { "photo.png",        png_file(512, 256, 3, 1),            "photo.ttx",          1,     false, false },
        { "top.png",          png_file(256, 512, 3, 2),            "top.ttx",            1,     true,  false },
        { "decal.png",        png_file(256, 256, 4, 3),            "decal.ttx",          1,     false, false },
        { "height.png",       png_file(256, 256, 1, 4),            "height.ttc",         8,     false, false },
        { "tile_normal.png",  png_file(256, 256, 3, 5),            "tile_normal.ttx",    3,     false, true  },
        { "road.png",         png_file(256, 256, 3, 6),            "road.ttc",           9,     false, false },
        { "glass.png",        png_file(256, 256, 4, 7),            "glass.ttx",          5,     false, false },
        { "sky.png",          png_file(256, 256, 3, 8),            "sky.ttx",            0,     false, false },
        { "woven.png",        png_file(256, 256, 3, 10, true),     "woven.ttx",          1,     false, false },
        { "stone.jpg",        jpeg_file(256, 256, 11),             "stone.ttx",          1,     false, false },
        { "top_stone.jpg",    jpeg_file(256, 256, 12),             "top_stone.ttx",      1,     true,  false },
        { "map.tif",          scene_test::make_tiff(tiff),         "map.ttx",            1,     true,  false },
        { "planes.tif",       scene_test::make_tiff(planes),       "planes.ttx",         1,     true,  false },
        { "plane_tiles.tif",  scene_test::make_tiff(plane_tiles),  "plane_tiles.ttx",    1,     true,  false },
    };
    for (const Case& c : kCases)
        write(std::string("in/") + c.name, as_string(c.file));
    const std::string top = member("bool", "flip_vertical", "false");
    write_config("png jpg tif", {regex("top.*") + top, regex("map\\.tif") + top, regex("plane.*") + top,
                                 regex("height\\.png") + member("string8u", "type", "ttc_dxt"),
                                 regex("road\\.png") + member("string8u", "type", "ttc_etc2"),
                                 regex("glass\\.png") + member("string8u", "type", "ttx_etc2"),
                                 regex("sky\\.png") + member("bool", "compressed", "false"), regex(".*")});

    // The whole-image encodings.
    std::vector<std::string> want;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string input = path(std::string("in/") + c.name);
        // flip_vertical off loads the top row first.
        jximage image = jximage_load(jxpath::FromUtf8(input.data(), input.size()), c.top, false);
        ASSERT_TRUE(image.IsValid());
        if (c.normal)
            image = renormalize_normal_map(image);
        const std::string reference = path(std::string("reference/") + c.output);
        make_folder("reference");
        uint32 errors = 0;
        ASSERT_EQ(compress_texture_image(image, jxpath::FromUtf8(reference.data(), reference.size()), c.format, 0, 1,
                                         1, 1, &errors, false),
                  1);
        want.push_back(read(std::string("reference/") + c.output));
        ASSERT_FALSE(want.back().empty());
    }
    const auto want_of = [&](const std::string& name) {
        for (size_t i = 0; i < std::size(kCases); ++i)
            if (name == kCases[i].name)
                return want[i];
        return std::string();
    };
    EXPECT_TRUE(want_of("planes.tif") == want_of("map.tif")) << "the planes give another texture";
    EXPECT_TRUE(want_of("plane_tiles.tif") == want_of("map.tif")) << "the plane tiles give another texture";

    for (uint32 cores : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << cores << " cores");
        const jxsysthread_scoped_core_budget budget(cores);
        std::filesystem::remove_all(folder() / "base");
        run();
        EXPECT_EQ(error_count.load(), 0u) << log();
        EXPECT_EQ(textures_copied.load(), uint32(std::size(kCases)));
        for (size_t i = 0; i < std::size(kCases); ++i) {
            SCOPED_TRACE(kCases[i].name);
            EXPECT_TRUE(read(std::string("base/out/") + kCases[i].output) == want[i]) << "the files differ";
        }
    }
}

TEST_F(texture_conversion_while_decoding, tiffs_in_every_orientation_give_the_texture_of_their_picture)
{
    // One 256 x 256 picture stored in every orientation, in tiles of 64
    // and in strips: rows read top or bottom row first are encoded while
    // they are decoded, rows on their side once the whole image is in.
    // Loaded either row order ("top_": flip_vertical off), each gives the
    // texture its picture gives as a PNG.
    const uint32_t side = 256;
    const bytes rgb = picture(side, side, 3, 31);
    write("in/png_picture.png", as_string(png_file(side, side, 3, 31)));
    write("in/top_png_picture.png", as_string(png_file(side, side, 3, 31)));
    std::vector<std::string> names;
    for (uint16_t o = 1; o <= 8; ++o) {
        for (uint32_t tile : {64u, 0u}) {
            scene_test::tiff_spec s;
            s.width = s.height = side;
            s.samples = 3;
            s.photometric = PHOTOMETRIC_RGB;
            s.tile = tile;
            s.rows_per_strip = 16;
            s.orientation = o;
            s.data = scene_test::tiff_stored_as(rgb, side, side, 3, o);
            const std::string name = std::string(tile != 0 ? "tiles_" : "strips_") + std::to_string(o);
            const bytes file = scene_test::make_tiff(s);
            write("in/" + name + ".tif", as_string(file));
            write("in/top_" + name + ".tif", as_string(file));
            names.push_back(name);
        }
    }
    const std::string top = member("bool", "flip_vertical", "false");
    write_config("png tif", {regex("top_.*") + top, regex(".*")});
    const jxsysthread_scoped_core_budget budget(4);
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();
    for (const char* order : {"", "top_"}) {
        const std::string want = read(std::string("base/out/") + order + "png_picture.ttx");
        ASSERT_FALSE(want.empty()) << log();
        for (const std::string& name : names) {
            SCOPED_TRACE(order + name);
            EXPECT_TRUE(read("base/out/" + std::string(order) + name + ".ttx") == want) << "the textures differ";
        }
    }
}

TEST_F(texture_conversion_while_decoding, images_cut_short_or_corrupt_halfway_are_refused_and_write_nothing)
{
    // The bands of the rows decoded before the fault have been encoded; the
    // conversion ends as for any unreadable image, with the reader's line
    // and the two counted lines, and writes nothing. The good image beside
    // them converts: no thread is left waiting.
    const bytes png = png_file(256, 512, 3, 21);
    const bytes jpeg = jpeg_file(256, 512, 22);
    const bytes cut_png(png.begin(), png.begin() + png.size() * 6 / 10);
    const bytes cut_jpeg(jpeg.begin(), jpeg.begin() + jpeg.size() * 6 / 10);
    bytes corrupt = png;
    corrupt[corrupt.size() * 6 / 10] ^= 0x5A;
    // A palette of 200 entries; its last row uses index 250.
    bytes palette;
    for (uint32_t i = 0; i < 200; ++i)
        palette.insert(palette.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    bytes indices = picture(256, 512, 1, 23);
    for (uint8_t& index : indices)
        index %= 200;
    indices.back() = 250;
    const bytes bad_index =
        scene_test::make_png({256, 512, PNG_COLOR_TYPE_PALETTE, 8, false, palette, {}, indices});
    struct Case { const char* name; bytes file; const char* reader_line; };
    const Case kCases[] = {
        // name            file       reader's line
        { "cut.png",       cut_png,   "ERROR:  (loading png 'in/cut.png'= " },
        { "corrupt.png",   corrupt,   "ERROR:  (loading png 'in/corrupt.png'= " },
        { "short.jpg",     cut_jpeg,  "ERROR:  (loading jpg 'in/short.jpg'= Premature end of JPEG file)" },
        { "index.png",     bad_index, "ERROR:  (loading png 'in/index.png'= palette index 250 past the palette's 200 entries)" },
    };
    for (const Case& c : kCases)
        write(std::string("in/") + c.name, as_string(c.file));
    write("in/good.png", as_string(png));
    write_config("png jpg", {regex(".*")});
    for (uint32 cores : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << cores << " cores");
        const jxsysthread_scoped_core_budget budget(cores);
        std::filesystem::remove_all(folder() / "base");
        run();
        EXPECT_EQ(error_count.load(), 2u * std::size(kCases)) << log();
        EXPECT_EQ(textures_copied.load(), 1u);
        EXPECT_TRUE(exists("base/out/good.ttx"));
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            const std::string input = std::string("in/") + c.name;
            const std::string stem = input.substr(3, input.rfind('.') - 3);
            EXPECT_FALSE(exists("base/out/" + stem + ".ttx"));
            EXPECT_EQ(count_lines(c.reader_line), 1) << log();
            EXPECT_EQ(count_lines("ERROR:  (unable to load image '" + input + "')"), 1) << log();
            EXPECT_EQ(count_lines("ERROR:  (texture '" + input + "' is invalid. errors="), 1) << log();
            EXPECT_EQ(count_lines("ERROR:  (cannot convert image file '" + input + "'. errors="), 1) << log();
        }
    }
}

TEST_F(texture_conversion_while_decoding, a_jpeg_corrupt_late_in_its_scan_keeps_the_older_texture)
{
    // Junk before the end of the image is met only after every row has been
    // decoded and its bands encoded: the conversion is refused all the same,
    // and the texture the good file gave stays as it was. Junk between the
    // markers before the image data leaves the picture whole: that file
    // converts, with a line that names it.
    const bytes good = jpeg_file(256, 512, 31);
    const bytes early_good = jpeg_file(256, 256, 32);
    for (uint32 cores : {1u, 4u}) {
        SCOPED_TRACE(testing::Message() << cores << " cores");
        const jxsysthread_scoped_core_budget budget(cores);
        std::filesystem::remove_all(folder() / "base");
        std::filesystem::remove_all(folder() / "in");
        write("in/late.jpg", as_string(good));
        write("in/early.jpg", as_string(early_good));
        write_config("jpg", {regex(".*")});
        run();
        ASSERT_EQ(error_count.load(), 0u) << log();
        const std::string older = read("base/out/late.ttx");
        const std::string whole = read("base/out/early.ttx");
        ASSERT_FALSE(older.empty());

        write("in/late.jpg", as_string(scene_test::jpeg_with_junk(good, 0xD9, 252)));
        write("in/early.jpg", as_string(scene_test::jpeg_with_junk(early_good, 0xC0, 3)));
        for (const char* name : {"base/out/late.ttx", "base/out/early.ttx"})
            set_time(name, 0);
        for (const char* name : {"in/late.jpg", "in/early.jpg"})
            set_time(name, 10);
        run();
        EXPECT_EQ(error_count.load(), 2u) << log();
        EXPECT_EQ(textures_copied.load(), 1u);
        EXPECT_EQ(count_lines("ERROR:  (loading jpg 'in/late.jpg'= Corrupt JPEG data: "), 1) << log();
        EXPECT_EQ(count_lines("extraneous bytes before marker 0xd9)"), 1) << log();
        EXPECT_EQ(count_lines("ERROR:  (cannot convert image file 'in/late.jpg'. errors="), 1) << log();
        EXPECT_TRUE(read("base/out/late.ttx") == older) << "the older texture was replaced";
        EXPECT_EQ(count_lines("(loading jpg 'in/early.jpg'= Corrupt JPEG data: 3 extraneous bytes before marker "
                              "0xc0, before the image data: ignored)"),
                  1)
            << log();
        EXPECT_EQ(count_lines("ERROR:  (loading jpg 'in/early.jpg'"), 0) << log();
        EXPECT_TRUE(read("base/out/early.ttx") == whole) << "the junk before the image data changed the picture";
    }
}

}  // namespace
