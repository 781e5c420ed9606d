// Texture conversion inside whole assetmill runs on temporary trees: images,
// engine, legacy, DDS and ttc sources; the name conventions (bump, normal,
// specular, colour, gloss, alpha, preview); the setting flags; refused files
// with their messages and counts; failed writes; and second runs that
// convert nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <vector>

#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include "assetmill/assetmill_test_support.h"
#include "jx/reflect/compress_buffer.h"
#include "scene/scene_test_fixtures.h"
#include "jx/scene/s3tc_decode.h"
#include "texture/texture_conversion.h"
#include "jx/scene/texture_cache.h"
#include "texture_run_fixture.h"
#include "texture_test_support.h"

using namespace jx;

namespace {

using jxtest::as_string;
using jxtest::bytes;
using jxtest::config_text;
using jxtest::make_blocks;
using jxtest::make_bmp;
using jxtest::make_dds;
using jxtest::make_legacy;
using jxtest::make_tga;
using jxtest::make_ttc;
using jxtest::member;
using jxtest::read_ttx;
using jxtest::solid;
using jxtest::texture_settings;

using texture_conversion = jxtest::texture_run_fixture;
using jxtest::first_pixel;
using jxtest::regex;

// Saves a 4 x 4 engine texture with its levels, packed, as file.
bool save_engine_texture(const std::string& file)
{
    jxlist<uint8> data;
    data.Assign(16 * 4 + 4 * 4 + 4, 33);
    const jxtexture t = jxtexture_create_2d(string8("made"), 2, 4, 4, &data, false, 0, 0, 0, 0.0f, true);
    return jxtexture_save(t, jxpath::FromUtf8(file.c_str(), file.size()), true);
}

TEST_F(texture_conversion, images_become_textures_once)
{
    write_tga("in/Wall.tga", 16, 16, {250, 0, 0});
    write_tga("in/glass.tga", 8, 8, {0, 0, 250, 128});
    write_tga("in/sky.tga", 16, 16, {0, 250, 0});
    write_config("tga", {regex("sky\\.tga") + member("string8u", "type", "ttc_dxt"), regex(".*\\.tga")},
                 member("uint32", "verbose_mode", "1"));
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(textures_copied.load(), 3u);

    const jxtest::ttx_contents wall = ttx("base/out/wall.ttx");
    ASSERT_TRUE(wall.ok) << log();
    EXPECT_EQ(wall.type, 10u);
    EXPECT_EQ(wall.width, 16);
    EXPECT_EQ(wall.levels, 5);
    const bytes red = first_pixel(wall);
    EXPECT_NEAR(red[0], 250, 8);
    EXPECT_NEAR(red[1], 0, 8);

    const jxtest::ttx_contents glass = ttx("base/out/glass.ttx");
    ASSERT_TRUE(glass.ok);
    EXPECT_EQ(glass.type, 12u);
    EXPECT_NEAR(first_pixel(glass)[3], 128, 4);

    const std::string sky_file = read("base/out/sky.ttc");
    const bytes sky(sky_file.begin(), sky_file.end());
    ASSERT_GT(sky.size(), 256u);
    EXPECT_EQ(jxtest::get32(sky, 0), 12346u);
    EXPECT_EQ(jxtest::get32(sky, 20), 16u);
    EXPECT_EQ(count_lines("  image 'in/Wall.tga':  size=16x16  c=3  compr=1  flipv=0  mip=1  cf=1"), 1) << log();

    // Nothing changed: nothing converted.
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(textures_copied.load(), 0u);
}

// A 4x4 picture of c components whose rows and columns all differ.
bytes picture(uint32_t c)
{
    return scene_test::pattern8(4, 4, c);
}

// RGBA of a picture: RGB gets alpha 255, grey and alpha its grey repeated.
bytes as_rgba(const bytes& samples, uint32_t c)
{
    bytes out;
    for (size_t i = 0; i < samples.size(); i += c) {
        const uint8_t* p = samples.data() + i;
        if (c == 2)
            out.insert(out.end(), {p[0], p[0], p[0], p[1]});
        else
            out.insert(out.end(), {p[0], p[1], p[2], c == 4 ? p[3] : uint8_t(255)});
    }
    return out;
}

// The rows of a picture of `rows` rows in the other order.
bytes rows_reversed(const bytes& samples, size_t rows)
{
    const size_t row = samples.size() / rows;
    bytes out;
    for (size_t y = rows; y-- > 0;)
        out.insert(out.end(), samples.begin() + y * row, samples.begin() + (y + 1) * row);
    return out;
}

TEST_F(texture_conversion, common_image_files_convert_to_the_picture_a_viewer_shows)
{
    // One file per kind, written the way common editors write them, each
    // converted uncompressed so its level 0 is the picture itself (bottom
    // row first, as flip_vertical asks by default).
    struct Case {
        const char* name;
        bytes file;
        uint32_t type;  // of the texture: 0 grey, 2 RGBA
        bytes want;     // level 0
        int tolerance;  // JPEG is lossy
    };
    std::vector<Case> cases;

    // TIFF with unassociated alpha (ExtraSamples 2): straight colours, also
    // under alpha 0; in strips (.tif) and in tiles (.tiff).
    bytes straight = picture(4);
    for (size_t i = 3; i < straight.size(); i += 8)
        straight[i] = 0;
    scene_test::tiff_spec rgba;
    rgba.width = rgba.height = 4;
    rgba.samples = 4;
    rgba.photometric = PHOTOMETRIC_RGB;
    rgba.extra_alpha = true;
    rgba.alpha_kind = EXTRASAMPLE_UNASSALPHA;
    rgba.data = straight;
    cases.push_back({"unassociated.tif", scene_test::make_tiff(rgba), 2, straight, 0});
    rgba.tile = 16;
    cases.push_back({"tiled.tiff", scene_test::make_tiff(rgba), 2, straight, 0});

    // Min-is-white grey: turned round.
    scene_test::tiff_spec white;
    white.width = white.height = 4;
    white.photometric = PHOTOMETRIC_MINISWHITE;
    white.data = picture(1);
    bytes inverted = white.data;
    for (uint8_t& v : inverted)
        v = uint8_t(255 - v);
    cases.push_back({"white.tif", scene_test::make_tiff(white), 0, inverted, 0});

    // An 8-bit palette: its colours.
    scene_test::tiff_spec palette;
    palette.width = palette.height = 4;
    palette.photometric = PHOTOMETRIC_PALETTE;
    palette.data = picture(1);
    palette.colormap.resize(3 * 256);
    for (uint16_t i = 0; i < 256; ++i) {
        palette.colormap[i] = uint16_t(i * 257);
        palette.colormap[256 + i] = uint16_t((255 - i) * 257);
        palette.colormap[512 + i] = 0x8080;
    }
    bytes coloured;
    for (uint8_t v : palette.data)
        coloured.insert(coloured.end(), {v, uint8_t(255 - v), 128, 255});
    cases.push_back({"palette.tif", scene_test::make_tiff(palette), 2, coloured, 0});

    // A TGA with the top-left origin bit.
    bytes bgr = picture(3);
    for (size_t i = 0; i < bgr.size(); i += 3)
        std::swap(bgr[i], bgr[i + 2]);
    cases.push_back({"top_left.tga", scene_test::make_tga_raw(2, 4, 4, 24, bgr, 0, 0x20), 2, as_rgba(picture(3), 3), 0});

    // A 32-bit BMP whose fourth bytes are all 0: opaque.
    bytes unused_alpha = picture(4);
    for (size_t i = 3; i < unused_alpha.size(); i += 4)
        unused_alpha[i] = 0;
    bytes opaque = unused_alpha;
    for (size_t i = 3; i < opaque.size(); i += 4)
        opaque[i] = 255;
    cases.push_back({"unused_fourth.bmp", scene_test::make_bmp(4, 4, 32, unused_alpha), 2, opaque, 0});

    // A CMYK JPEG as Adobe's writers store it (inks inverted): an opaque
    // (145, 136, 0), under a ".jpeg" name.
    bytes inks;
    for (int i = 0; i < 16; ++i)
        inks.insert(inks.end(), {255 - 66, 255 - 77, 255 - 255, 255 - 60});
    bytes olive;
    for (int i = 0; i < 16; ++i)
        olive.insert(olive.end(), {145, 136, 0, 255});
    cases.push_back({"print.jpeg", scene_test::make_jpeg(4, 4, 4, inks), 2, olive, 2});

    // A grey and alpha PNG (colour type 4).
    scene_test::png_spec mask{4, 4, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}, picture(2)};
    cases.push_back({"mask.png", scene_test::make_png(mask), 2, as_rgba(picture(2), 2), 0});

    // GIMP's "X8 R8 G8 B8" BMP: version 5 header, bit fields, no alpha
    // mask, fourth bytes 0: opaque.
    scene_test::bmp_fields_spec x8;
    x8.width = x8.height = 4;
    x8.info_size = 124;
    const bytes rgb = picture(3);
    for (size_t i = 0; i < rgb.size(); i += 3)
        x8.values.push_back(uint32_t(rgb[i]) << 16 | uint32_t(rgb[i + 1]) << 8 | rgb[i + 2]);
    cases.push_back({"x8r8g8b8.bmp", scene_test::make_bmp_fields(x8), 2, as_rgba(rgb, 3), 0});

    // A TGA stored right to left (bit 4 of the descriptor), bottom-up.
    bytes mirrored(bgr.size());
    for (size_t y = 0; y < 4; ++y)
        for (size_t x = 0; x < 4; ++x)
            std::copy_n(bgr.begin() + ((3 - y) * 4 + x) * 3, 3, mirrored.begin() + (y * 4 + 3 - x) * 3);
    cases.push_back({"right_to_left.tga", scene_test::make_tga_raw(2, 4, 4, 24, mirrored, 0, 0x10), 2,
                     as_rgba(picture(3), 3), 0});

    // TIFF with associated (premultiplied) alpha: the colours divided back.
    bytes premultiplied = straight;
    bytes divided = straight;
    for (size_t i = 0; i < straight.size(); i += 4) {
        const uint32_t a = (i / 4) % 2 == 0 ? 255 : 128;
        for (size_t k = 0; k < 3; ++k)
            premultiplied[i + k] = uint8_t((straight[i + k] * a + 127) / 255);
        premultiplied[i + 3] = divided[i + 3] = uint8_t(a);
    }
    scene_test::tiff_spec associated = rgba;
    associated.tile = 0;
    associated.alpha_kind = EXTRASAMPLE_ASSOCALPHA;
    associated.data = premultiplied;
    cases.push_back({"associated.tif", scene_test::make_tiff(associated), 2, divided, 2});

    // A bilevel fax TIFF (group 4, min-is-white): black and white grey.
    const scene_test::tiff_spec fax{.width = 4, .height = 4, .bits = 1, .photometric = PHOTOMETRIC_MINISWHITE,
                                    .compression = COMPRESSION_CCITTFAX4,
                                    .data = {0x90, 0x60, 0x60, 0x90}};  // a diagonal cross of ink
    const bytes page = {0, 255, 255, 0, 255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 255, 0};
    cases.push_back({"fax.tif", scene_test::make_tiff(fax), 0, page, 0});

    // A JPEG-compressed YCbCr TIFF (what tiffcp -c jpeg writes): RGB.
    scene_test::tiff_spec ycbcr{.width = 4, .height = 4, .samples = 3, .photometric = PHOTOMETRIC_YCBCR,
                                .compression = COMPRESSION_JPEG, .rows_per_strip = 16, .subsampling = {2, 2}};
    for (int i = 0; i < 16; ++i)
        ycbcr.data.insert(ycbcr.data.end(), {150, 90, 60});
    cases.push_back({"jpeg.tif", scene_test::make_tiff(ycbcr), 2, as_rgba(ycbcr.data, 3), 4});

    for (const Case& c : cases)
        write(std::string("in/") + c.name, as_string(c.file));
    write_config("tif tiff tga bmp jpeg png",
                 {regex(".*") + member("bool", "compressed", "false") + member("bool", "mipmaps", "false")});
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(textures_copied.load(), uint32(cases.size())) << log();
    EXPECT_EQ(files_copied.load(), 0u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output = std::string("base/out/") + c.name;
        output = output.substr(0, output.rfind('.')) + ".ttx";
        const jxtest::ttx_contents t = ttx(output);
        ASSERT_TRUE(t.ok) << log();
        EXPECT_EQ(t.type, c.type);
        EXPECT_EQ(t.width, 4);
        EXPECT_EQ(t.height, 4);
        const bytes want = rows_reversed(c.want, 4);
        ASSERT_EQ(t.data.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_NEAR(t.data[i], want[i], c.tolerance) << "byte " << i;
        EXPECT_FALSE(exists(std::string("base/out/") + c.name));  // converted, not copied
    }
}

TEST_F(texture_conversion, image_files_of_kinds_not_read_are_counted_errors_naming_them)
{
    bytes palette_bmp = scene_test::make_bmp(4, 4, 24, picture(3));
    palette_bmp[28] = 8;  // bit count 8: a palette BMP
    scene_test::tiff_spec twelve_bit;
    twelve_bit.width = twelve_bit.height = 16;
    twelve_bit.bits = 12;
    twelve_bit.data = bytes(24 * 16, 0x5A);
    scene_test::tiff_spec cmyk16;
    cmyk16.width = cmyk16.height = 4;
    cmyk16.samples = 4;
    cmyk16.bits = 16;
    cmyk16.photometric = PHOTOMETRIC_SEPARATED;
    cmyk16.data = bytes(4 * 4 * 8, 7);
    bytes rle8_bmp = palette_bmp;
    rle8_bmp[30] = 1;  // compression 1: RLE8
    // A palette of two entries, a pixel of index 2.
    const bytes bad_index = scene_test::make_png(
        {4, 1, PNG_COLOR_TYPE_PALETTE, 8, false, {255, 255, 255, 0, 0, 0}, {}, {0, 1, 2, 1}});
    // A PNG's header, then a text chunk that claims 1 GiB of which 20 bytes follow.
    bytes claim = scene_test::make_png({4, 4, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, bytes(16, 9)});
    claim.resize(8 + 25);
    const uint8_t text_header[8] = {0x40, 0, 0, 0, 't', 'E', 'X', 't'};
    claim.insert(claim.end(), text_header, text_header + 8);
    claim.resize(claim.size() + 20, 'a');
    struct Case {
        const char* name;
        bytes file;
        const char* reason;  // the reader's line, when the case checks it
    };
    const Case kCases[] = {
        {"palette.bmp", palette_bmp, "ERROR:  (loading bmp 'in/palette.bmp'= cannot load bmp with bit count 8)"},
        {"rle8.bmp", rle8_bmp, "ERROR:  (loading bmp 'in/rle8.bmp'= compressed bmp not supported: RLE8)"},
        {"mapped.tga", scene_test::make_tga_raw(1, 4, 4, 8, bytes(16, 1)),
         "ERROR:  loading tga 'in/mapped.tga'= colour-mapped image (type 1) of 8-bit pixels not supported"},
        {"grey32.tga", scene_test::make_tga_raw(3, 1, 1, 32, {91, 199, 1, 65}),
         "ERROR:  loading tga 'in/grey32.tga'= grey image (type 3) of 32-bit pixels not supported"},
        {"twelve_bit.tif", scene_test::make_tiff(twelve_bit), nullptr},
        {"cmyk16.tif", scene_test::make_tiff(cmyk16), nullptr},
        {"two.jpg", scene_test::make_jpeg(8, 8, 2, bytes(8 * 8 * 2, 90)), nullptr},
        {"bad_index.png", bad_index,
         "ERROR:  (loading png 'in/bad_index.png'= palette index 2 past the palette's 2 entries)"},
        {"claim.png", claim,
         "ERROR:  (loading png 'in/claim.png'= tEXt chunk claims 1073741824 bytes, more than the 16 left in the "
         "file)"},
    };
    for (const Case& c : kCases)
        write(std::string("in/") + c.name, as_string(c.file));
    write_config("bmp tga tif jpg png", {regex(".*")});
    run();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const std::string input = std::string("in/") + c.name;
        if (c.reason != nullptr) {
            EXPECT_EQ(count_lines(c.reason), 1) << log();
        }
        EXPECT_EQ(count_lines("ERROR:  (texture '" + input + "' is invalid. errors="), 1) << log();
        EXPECT_EQ(count_lines("ERROR:  (cannot convert image file '" + input + "'. errors="), 1) << log();
    }
    EXPECT_EQ(error_count.load(), 2u * std::size(kCases));
    EXPECT_EQ(textures_copied.load(), 0u);
}

TEST_F(texture_conversion, grey_and_alpha_takes_the_road_of_rgba)
{
    // Every pixel grey 90 with alpha 200, as a PNG and as a TIFF of two
    // samples, through block compression, ETC2 and a ttc file.
    const bytes grey_alpha = solid(8, 8, {90, 200});
    scene_test::tiff_spec tiff;
    tiff.width = tiff.height = 8;
    tiff.samples = 2;
    tiff.extra_alpha = true;
    tiff.alpha_kind = EXTRASAMPLE_UNASSALPHA;
    tiff.data = grey_alpha;
    const scene_test::png_spec png{8, 8, PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, {}, {}, grey_alpha};
    write("in/leaf.png", as_string(scene_test::make_png(png)));
    write("in/moss.tif", as_string(scene_test::make_tiff(tiff)));
    write("in/fern.png", as_string(scene_test::make_png(png)));
    write("in/vine.png", as_string(scene_test::make_png(png)));
    write_config("png tif", {regex("fern\\.png") + member("string8u", "type", "ttx_etc2"),
                             regex("vine\\.png") + member("string8u", "type", "ttc_dxt"), regex(".*")},
                 member("uint32", "verbose_mode", "1"));
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(textures_copied.load(), 4u);
    EXPECT_EQ(count_lines("  image 'in/leaf.png':  size=8x8  c=2  compr=1"), 1) << log();
    for (const char* name : {"base/out/leaf.ttx", "base/out/moss.ttx"}) {
        SCOPED_TRACE(name);
        const jxtest::ttx_contents bc3 = ttx(name);
        ASSERT_TRUE(bc3.ok) << log();
        EXPECT_EQ(bc3.type, 12u);  // BC3, as RGBA
        const bytes pixel = first_pixel(bc3);
        EXPECT_NEAR(pixel[0], 90, 4);
        EXPECT_NEAR(pixel[1], 90, 4);
        EXPECT_NEAR(pixel[2], 90, 4);
        EXPECT_NEAR(pixel[3], 200, 4);
    }
    EXPECT_EQ(ttx("base/out/fern.ttx").type, 22u);  // ETC2 RGBA
    const std::string vine = read("base/out/vine.ttc");
    ASSERT_GT(vine.size(), 256u);
    EXPECT_EQ(jxtest::get32(bytes(vine.begin(), vine.end()), 32), 0x12345672u);
}

TEST_F(texture_conversion, sixteen_bit_and_float_images_are_encoded_from_their_8_bit_form_scaled_or_not)
{
    // The same samples as a 16-bit PNG, a 16-bit TIFF and a float TIFF, and
    // their 8-bit form (16-bit samples rounded to v * 255 / 65535) as an
    // 8-bit PNG, give one texture, whether max_size halves them first
    // ("half_") or not ("full_"). So do specular maps whose alpha images
    // are 16-bit and 8-bit.
    const uint32_t w = 32, h = 32;
    bytes wide(size_t(w) * h * 3 * 2);
    bytes narrow(size_t(w) * h * 3);
    bytes floats(size_t(w) * h * 3 * 4);
    for (size_t i = 0; i < narrow.size(); ++i) {
        const uint16_t v = uint16_t(i * 7919u + (i % 3) * 40503u);  // low bytes of every kind
        std::memcpy(wide.data() + 2 * i, &v, 2);
        narrow[i] = uint8_t((v * 255u + 32767u) / 65535u);
        const float f = narrow[i] / 255.0f;
        std::memcpy(floats.data() + 4 * i, &f, 4);
    }
    // The first of each three samples alone, as grey alpha images.
    bytes wide_grey, narrow_grey;
    for (size_t i = 0; i < narrow.size(); i += 3) {
        wide_grey.insert(wide_grey.end(), wide.begin() + 2 * i, wide.begin() + 2 * i + 2);
        narrow_grey.push_back(narrow[i]);
    }
    scene_test::tiff_spec tiff16{.width = w, .height = h, .samples = 3, .bits = 16, .photometric = PHOTOMETRIC_RGB,
                                 .data = wide};
    // The same 16-bit samples in separate planes, big-endian, in tiles.
    scene_test::tiff_spec tiff16_planes = tiff16;
    tiff16_planes.separate_planes = true;
    tiff16_planes.big_endian = true;
    scene_test::tiff_spec tiff16_tiles = tiff16_planes;
    tiff16_tiles.tile = 16;
    tiff16_tiles.compression = COMPRESSION_LZW;
    tiff16_tiles.predictor = PREDICTOR_HORIZONTAL;
    scene_test::tiff_spec tiff_float = tiff16;
    tiff_float.bits = 32;
    tiff_float.sample_format = SAMPLEFORMAT_IEEEFP;
    tiff_float.data = floats;
    const std::vector<std::pair<std::string, bytes>> kFiles = {
        {"png16.png", scene_test::make_png({w, h, PNG_COLOR_TYPE_RGB, 16, false, {}, {}, wide})},
        {"tif16.tif", scene_test::make_tiff(tiff16)},
        {"tif16_planes.tif", scene_test::make_tiff(tiff16_planes)},
        {"tif16_tiles.tif", scene_test::make_tiff(tiff16_tiles)},
        {"float.tif", scene_test::make_tiff(tiff_float)},
        {"png8.png", scene_test::make_png({w, h, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, narrow})},
        {"a16_specular.png", scene_test::make_png({w, h, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, narrow})},
        {"a16_specular_alpha.png", scene_test::make_png({w, h, PNG_COLOR_TYPE_GRAY, 16, false, {}, {}, wide_grey})},
        {"a8_specular.png", scene_test::make_png({w, h, PNG_COLOR_TYPE_RGB, 8, false, {}, {}, narrow})},
        {"a8_specular_alpha.png", scene_test::make_png({w, h, PNG_COLOR_TYPE_GRAY, 8, false, {}, {}, narrow_grey})},
    };
    for (const char* size : {"full_", "half_"})
        for (const auto& [name, file] : kFiles)
            write(std::string("in/") + size + name, as_string(file));
    write_config("png tif", {regex("half_.*") + member("uint32", "max_size", "16"), regex(".*")});
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();
    for (const char* size : {"full_", "half_"}) {
        SCOPED_TRACE(size);
        const auto out = [&](const char* name) { return read(std::string("base/out/") + size + name + ".ttx"); };
        const std::string want = out("png8");
        ASSERT_FALSE(want.empty()) << log();
        EXPECT_EQ(ttx(std::string("base/out/") + size + "png8.ttx").width, size[0] == 'h' ? 16 : 32);
        for (const char* name : {"png16", "tif16", "tif16_planes", "tif16_tiles", "float"}) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(out(name) == want) << "the textures differ";
        }
        ASSERT_FALSE(out("a8_specular").empty());
        EXPECT_TRUE(out("a16_specular") == out("a8_specular")) << "the specular maps differ";
    }
}

TEST_F(texture_conversion, jpeg_and_tiff_names_follow_the_name_rules)
{
    // Four-letter extensions: the alpha images and gloss maps are found by
    // the name without its extension, as for three-letter ones.
    scene_test::tiff_spec rgb;
    rgb.width = rgb.height = 8;
    rgb.samples = 3;
    rgb.photometric = PHOTOMETRIC_RGB;
    rgb.data = solid(8, 8, {10, 20, 30});
    scene_test::tiff_spec grey;
    grey.width = grey.height = 8;
    grey.data = solid(8, 8, {200});
    write("in/metal_specular.tiff", as_string(scene_test::make_tiff(rgb)));
    write("in/metal_specular_alpha.tiff", as_string(scene_test::make_tiff(grey)));
    write("in/wood_color.jpeg", as_string(scene_test::make_jpeg(8, 8, 3, solid(8, 8, {90, 60, 30}))));
    write("in/wood_alpha.bmp", as_string(make_bmp(8, 8, solid(8, 8, {120, 120, 120}))));
    write("in/steel_gloss.jpeg", as_string(scene_test::make_jpeg(8, 8, 3, solid(8, 8, {100, 100, 100}))));
    write_config("tiff jpeg", {regex(".*")});
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();

    const jxtest::ttx_contents metal = ttx("base/out/metal_specular.ttx");
    ASSERT_TRUE(metal.ok) << log();
    EXPECT_EQ(metal.type, 12u);
    EXPECT_NEAR(first_pixel(metal)[3], 200, 4);
    EXPECT_FALSE(exists("base/out/metal_specular_alpha.ttx"));

    const jxtest::ttx_contents wood = ttx("base/out/wood_color.ttx");
    ASSERT_TRUE(wood.ok) << log();
    EXPECT_EQ(wood.type, 12u);
    EXPECT_NEAR(first_pixel(wood)[3], 120, 4);

    const jxtest::ttx_contents steel = ttx("base/out/steel_reflection.ttx");
    ASSERT_TRUE(steel.ok) << log();
    ASSERT_FALSE(steel.data.empty());
    EXPECT_NEAR(steel.data[0], 50, 2);  // a gloss map's values below full are halved
}

TEST_F(texture_conversion, names_choose_normal_specular_colour_and_reflection_maps)
{
    write_tga("in/rock_bump.tga", 16, 16, {90});
    write_tga("in/tile_normal.tga", 8, 8, {128, 128, 255});
    write_tga("in/metal_specular.tga", 8, 8, {10, 20, 30});
    write_tga("in/metal_specular_alpha.tga", 8, 8, {200});
    write_tga("in/lamp_specular.tga", 8, 8, {10, 20, 30});  // no alpha image
    write_tga("in/paint_color.tga", 8, 8, {60, 70, 80});
    write("in/paint_alpha.bmp", as_string(make_bmp(8, 8, solid(8, 8, {40, 40, 40}))));
    write_tga("in/shiny_gloss.tga", 8, 8, {200, 100, 50});
    write_tga("in/preview_thing.tga", 8, 8, {1, 2, 3});
    write_config("tga bmp", {regex(".*\\.tga") + member("bool", "compressed", "false")});
    run();

    const jxtest::ttx_contents rock = ttx("base/out/rock_normal.ttx");
    ASSERT_TRUE(rock.ok) << log();
    EXPECT_EQ(rock.type, 15u);  // two-channel BC5, even with compressed off
    EXPECT_FALSE(exists("base/out/rock_bump.ttx"));
    EXPECT_EQ(ttx("base/out/tile_normal.ttx").type, 15u);

    const jxtest::ttx_contents metal = ttx("base/out/metal_specular.ttx");
    ASSERT_TRUE(metal.ok);
    EXPECT_EQ(metal.type, 2u);  // RGBA, uncompressed
    EXPECT_EQ(metal.data[3], 200);
    EXPECT_EQ(metal.data[0], 10);

    const jxtest::ttx_contents paint = ttx("base/out/paint_color.ttx");
    ASSERT_TRUE(paint.ok);
    EXPECT_EQ(paint.data[3], 40);

    const jxtest::ttx_contents shiny = ttx("base/out/shiny_reflection.ttx");
    ASSERT_TRUE(shiny.ok) << log();
    EXPECT_EQ(shiny.type, 0u);  // one channel, uncompressed
    EXPECT_EQ(shiny.data[0], 100);
    EXPECT_FALSE(exists("base/out/shiny_gloss.ttx"));

    // Skipped by name: alpha images and previews.
    EXPECT_FALSE(exists("base/out/metal_specular_alpha.ttx"));
    EXPECT_FALSE(exists("base/out/preview_thing.ttx"));

    EXPECT_EQ(count_lines("ERROR:  (unable to combine specular_rgb 'in/lamp_specular.tga' (8x8x3) and specular_alpha "
                          "'in/lamp_specular_alpha' (0x0x0)."),
              1)
        << log();
    EXPECT_EQ(count_lines("(cannot convert image file 'in/lamp_specular.tga'."), 1);
    EXPECT_EQ(error_count.load(), 2u);
    EXPECT_EQ(textures_copied.load(), 5u);

    // Second run: the bump and gloss maps are skipped by their outputs.
    run();
    EXPECT_EQ(textures_copied.load(), 0u) << log();
    EXPECT_EQ(error_count.load(), 2u);  // the lamp again
}

// Every file below a folder with its bytes and last-write time.
std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> snapshot(
    const std::filesystem::path& folder)
{
    std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().string()] = {std::string(std::istreambuf_iterator<char>(in), {}),
                                        entry.last_write_time()};
    }
    return files;
}

// A rerun over a tree that is up to date converts, queues and writes
// nothing: a bump or gloss map is up to date by the map it writes under a
// name of its own, and the images the conversion passes over by name (alpha
// images, previews) are never queued; every output keeps its bytes and time.
// One channel (0 red, 1 green) of level 0 of a BC5 texture, rows in the
// texture's order: each half of a block decoded as the alpha block of BC3.
std::vector<uint8_t> bc5_channel(const jxtest::ttx_contents& t, uint32_t channel)
{
    const uint32_t w = uint32_t(t.width), h = uint32_t(t.height);
    const uint64_t block_count = uint64_t((w + 3) / 4) * ((h + 3) / 4);
    jxlist<uint8> blocks;
    for (uint64_t b = 0; b < block_count && (b + 1) * 16 <= t.data.size(); ++b) {
        blocks.AppendRange(t.data.data() + b * 16 + 8 * channel, 8);
        const uint8 colour[8] = {};
        blocks.AppendRange(colour, 8);
    }
    jxlist<uint8> pixels;
    pixels.Assign(uint64_t(w) * h * 4, 0);
    EXPECT_TRUE(jxs3tc_decode_dxt5_alpha(blocks, w, h, pixels));
    std::vector<uint8_t> out(uint64_t(w) * h);
    for (uint64_t i = 0; i < out.size(); ++i)
        out[i] = pixels.items[i * 4 + 3];
    return out;
}

// A normal map made from a "_bump" height image holds the normal's x in red
// and its y in green, 127 where flat: red falls where the height rises
// towards the right of the picture, green rises where it rises towards the
// top (flip_vertical true); with flip_vertical false the texture is the
// picture upside down, and so is green.
TEST_F(texture_conversion, normal_maps_from_height_images_point_their_axes_right_and_up)
{
    const uint32_t n = 8;
    bytes east(n * n), north(n * n), flat(n * n, 90);
    for (uint32_t y = 0; y < n; ++y) {  // y: picture rows from the top
        for (uint32_t x = 0; x < n; ++x) {
            east[y * n + x] = uint8_t(100 + 10 * x);
            north[y * n + x] = uint8_t(100 + 10 * (n - 1 - y));
        }
    }
    write("in/east_bump.tga", as_string(make_tga(n, n, 1, east)));
    write("in/north_bump.tga", as_string(make_tga(n, n, 1, north)));
    write("in/up_north_bump.tga", as_string(make_tga(n, n, 1, north)));
    write("in/flat_bump.tga", as_string(make_tga(n, n, 1, flat)));
    write_config("tga", {regex("up_.*") + member("bool", "flip_vertical", "false"), regex(".*")});
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();

    struct axis_case {
        const char* file;
        int red;    // -1 below 127, 0 at 127, 1 above
        int green;
    };
    const axis_case kCases[] = {
        {"base/out/east_normal.ttx", -1, 0},
        {"base/out/north_normal.ttx", 0, 1},
        {"base/out/up_north_normal.ttx", 0, -1},
        {"base/out/flat_normal.ttx", 0, 0},
    };
    for (const axis_case& c : kCases) {
        SCOPED_TRACE(c.file);
        const jxtest::ttx_contents t = ttx(c.file);
        ASSERT_TRUE(t.ok) << log();
        ASSERT_EQ(t.type, 15u);
        const std::vector<uint8_t> red = bc5_channel(t, 0);
        const std::vector<uint8_t> green = bc5_channel(t, 1);
        // Inner pixels only: the slope wraps around at the edges.
        for (uint32_t y = 2; y < n - 2; ++y) {
            for (uint32_t x = 2; x < n - 2; ++x) {
                const auto side = [](uint8_t v) { return v < 120 ? -1 : v > 134 ? 1 : 0; };
                EXPECT_EQ(side(red[y * n + x]), c.red) << x << "," << y << " red " << int(red[y * n + x]);
                EXPECT_EQ(side(green[y * n + x]), c.green) << x << "," << y << " green " << int(green[y * n + x]);
            }
        }
    }
}

TEST_F(texture_conversion, a_rerun_over_an_up_to_date_tree_queues_and_writes_nothing)
{
    write_tga("in/plain.tga", 8, 8, {10, 20, 30});
    write_tga("in/rock_bump.tga", 8, 8, {90});
    write_tga("in/tile_normal.tga", 8, 8, {128, 128, 255});
    write_tga("in/shiny_gloss.tga", 8, 8, {200, 100, 50});
    write_tga("in/metal_specular.tga", 8, 8, {10, 20, 30});
    write_tga("in/metal_specular_alpha.tga", 8, 8, {200});
    write_tga("in/preview_thing.tga", 8, 8, {1, 2, 3});
    for (const std::string type : {"ttx_dxt", "ttc_dxt"}) {
        SCOPED_TRACE(type);
        std::filesystem::remove_all(path("base"));
        write_config("tga", {regex(".*\\.tga") + member("string8u", "type", type)},
                     member("uint32", "verbose_mode", "1"));
        run();
        EXPECT_EQ(error_count.load(), 0u) << log();
        EXPECT_EQ(textures_copied.load(), 5u) << log();
        const auto converted = snapshot(path("base"));
        EXPECT_EQ(converted.size(), 6u);  // and the records of what they were made from

        for (int rerun = 0; rerun < 2; ++rerun) {
            SCOPED_TRACE(rerun);
            run();
            EXPECT_EQ(error_count.load(), 0u) << log();
            EXPECT_EQ(textures_copied.load(), 0u) << log();
            EXPECT_EQ(count_lines("image files in parallel"), 0) << log();
            EXPECT_EQ(count_lines("  image '"), 0) << log();
            EXPECT_EQ(count_lines("  (skipping texture 'in/metal_specular_alpha.tga')"), 1) << log();
            EXPECT_EQ(count_lines("  (skipping texture 'in/preview_thing.tga')"), 1) << log();
            EXPECT_EQ(snapshot(path("base")), converted);
        }
    }
}

// A bump or gloss map writes a file of another name, which an image of that
// name in the folder would write too: the first in the folder's order keeps
// it and the other is a counted error, on every run.
TEST_F(texture_conversion, a_bump_or_gloss_map_and_an_image_of_its_output_name_do_not_share_it)
{
    write_tga("in/rock_bump.tga", 16, 16, {90});
    write_tga("in/rock_normal.tga", 8, 8, {128, 128, 255});
    write_tga("in/shiny_gloss.tga", 8, 8, {200, 100, 50});
    write_tga("in/shiny_reflection.tga", 4, 4, {1, 2, 3});
    write_config("tga", {regex(".*\\.tga")});
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        run();
        EXPECT_EQ(error_count.load(), 2u) << log();
        EXPECT_EQ(count_lines("ERROR:  (file 'in/rock_normal.tga' skipped: its output 'base/out/rock_normal.ttx' is "
                              "the output of 'in/rock_bump.tga'. errors="),
                  1)
            << log();
        EXPECT_EQ(count_lines("ERROR:  (file 'in/shiny_reflection.tga' skipped: its output "
                              "'base/out/shiny_reflection.ttx' is the output of 'in/shiny_gloss.tga'. errors="),
                  1)
            << log();
        EXPECT_EQ(ttx("base/out/rock_normal.ttx").width, 16);  // the bump map's
        EXPECT_EQ(ttx("base/out/shiny_reflection.ttx").width, 8);  // the gloss map's
    }
}

TEST(texture_written_path, bump_and_gloss_images_write_their_own_names)
{
    jx_config_texture_settings white;
    white.expand_alpha_to_white_rgba_alpha = true;
    struct Case {
        const char* input;
        const char* output;
        const jx_config_texture_settings settings;
        const char* written;
    };
    const Case kCases[] = {
        //  input             output             settings  written
        {   "in/a_bump.png",  "out/a_bump.ttx",  {},       "out/a_normal.ttx"     },
        {   "in/a_bump.png",  "out/a_bump.ttc",  white,    "out/a_normal.ttc"     },
        {   "in/a_normal.png","out/a_normal.ttx",{},       "out/a_normal.ttx"     },
        {   "in/a_gloss.tif", "out/a_gloss.ttx", {},       "out/a_reflection.ttx" },
        {   "in/a_gloss.tif", "out/a_gloss.ttx", white,    "out/a_gloss.ttx"      },
        {   "in/a_gloss.dds", "out/a_gloss.ttx", {},       "out/a_gloss.ttx"      },
        {   "in/a_bump.ttx",  "out/a_bump.ttx",  {},       "out/a_bump.ttx"       },
        {   "in/a.png",       "out/a.ttx",       {},       "out/a.ttx"            },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.input);
        const jxpath written = texture_written_path(jxtest::to_path(c.input), jxtest::to_path(c.output), c.settings);
        EXPECT_TRUE(written == jxtest::to_path(c.written)) << c.written;
    }
}

// The folder job asks whether a queued image writes anything: images skipped
// by name never do, and a bump or gloss map does only while the map it writes
// under its own name is not newer than it.
TEST_F(texture_conversion, conversions_that_write_nothing_are_told_apart)
{
    struct Case {
        const char* input;
        const char* written;  // made 10 seconds after the input; null: none
        int written_time;
        bool writes;
    };
    const Case kCases[] = {
        //  input                  written                   time  writes
        {   "in/a.png",            nullptr,                  0,    true  },
        {   "in/b_bump.png",       nullptr,                  0,    true  },
        {   "in/c_bump.png",       "out/c_normal.ttx",       20,   false },
        {   "in/d_bump.png",       "out/d_normal.ttx",       10,   true  },  // equal times convert
        {   "in/e_gloss.tif",      "out/e_reflection.ttx",   20,   false },
        {   "in/f_specular_alpha.png", nullptr,              0,    false },
        {   "in/preview_g.png",    nullptr,                  0,    false },
        {   "in/h_bump.dds",       nullptr,                  0,    true  },
    };
    make_folder("in");
    make_folder("out");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.input);
        write(c.input);
        set_time(c.input, 10);
        if (c.written != nullptr) {
            write(c.written);
            set_time(c.written, c.written_time);
        }
        const std::string name = std::filesystem::path(c.input).stem().string();
        const jxpath output = jxtest::to_path("out/" + name + ".ttx");
        EXPECT_EQ(texture_conversion_writes(jxtest::to_path(c.input), output, jx_config_texture_settings()), c.writes);
    }
}

TEST_F(texture_conversion, alpha_images_are_found_through_dotted_folders)
{
    // "work/../in/" holds a '.' before the file name: the alpha image's name
    // without extension must still be probed with the image extensions.
    make_folder("work");
    write_tga("in/metal_specular.tga", 8, 8, {10, 20, 30});
    write_tga("in/metal_specular_alpha.tga", 8, 8, {200});
    write("cfg.jxc", config_text({member("string8", "input_folder", "work/../in/") +
                                  member("string8", "output_folder", "out/") +
                                  member("list_string8", "file_types", "tga") +
                                  texture_settings({regex(".*\\.tga")})},
                                 member("string8", "base_output_folder", "base/")));
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(ttx("base/out/metal_specular.ttx").type, 12u);
}

TEST_F(texture_conversion, setting_flags)
{
    write_tga("in/odd.tga", 24, 16, {1, 2, 3});
    write_tga("in/sq.tga", 24, 16, {1, 2, 3});
    write_tga("in/warn.tga", 16, 8, {1, 2, 3});
    write_tga("in/mask.tga", 8, 8, {77});
    write_tga("in/rgbmask.tga", 8, 8, {7, 7, 7});
    write_tga("in/big.tga", 32, 32, {9, 9, 9});
    write_tga("in/thin.tga", 2, 64, {9, 9, 9});
    write_config("tga", {
                            regex("sq\\.tga") + member("bool", "make_square", "true"),
                            regex("warn\\.tga") + member("bool", "texture_warn_non_square", "true"),
                            regex(".*mask\\.tga") + member("bool", "expand_alpha_to_white_rgba_alpha", "true"),
                            regex("big\\.tga") + member("uint32", "max_size", "8"),
                            regex("thin\\.tga") + member("uint32", "max_size", "0"),
                            regex(".*"),
                        });
    run();
    EXPECT_EQ(count_lines("ERROR:  (image 'in/odd.tga' dimensions is not power of two -> 24 x 16."), 1) << log();
    EXPECT_EQ(ttx("base/out/sq.ttx").width, 32);
    EXPECT_EQ(ttx("base/out/sq.ttx").height, 32);
    // One mistake, one count: neither the encoder nor the job adds a line.
    EXPECT_EQ(count_lines("ERROR:  (texture is not square and n-power2 'in/warn.tga' (16x8x3). errors="), 1);
    EXPECT_EQ(count_lines("incomponents"), 0) << log();
    EXPECT_EQ(count_lines("(cannot convert image file 'in/warn.tga'"), 0) << log();
    EXPECT_FALSE(exists("base/out/warn.ttx"));
    const jxtest::ttx_contents mask = ttx("base/out/mask.ttx");
    ASSERT_TRUE(mask.ok) << log();
    EXPECT_EQ(mask.type, 12u);
    const bytes white = first_pixel(mask);
    EXPECT_GE(white[0], 250);
    EXPECT_NEAR(white[3], 77, 4);
    EXPECT_EQ(count_lines("converting one component image 'in/mask.tga' 8x8 to white alpha"), 1);
    EXPECT_EQ(count_lines("ERROR:  (expand alpha to white_alpha. image 'in/rgbmask.tga' is not a one component "
                          "image. size=8 x 8."),
              1);
    EXPECT_EQ(ttx("base/out/big.ttx").width, 8);
    EXPECT_EQ(ttx("base/out/thin.ttx").width, 1);
    EXPECT_EQ(ttx("base/out/thin.ttx").height, 1);
    // odd: 2; warn: 1; rgbmask: 2.
    EXPECT_EQ(error_count.load(), 5u) << log();
    EXPECT_EQ(textures_copied.load(), 4u);

    // Refused again on the next run, counted once again.
    run();
    EXPECT_EQ(count_lines("ERROR:  (texture is not square and n-power2 'in/warn.tga' (16x8x3). errors="), 1);
    EXPECT_FALSE(exists("base/out/warn.ttx"));
}

TEST_F(texture_conversion, texture_sources_are_read_and_rewritten)
{
    // An engine texture file.
    make_folder("in");
    ASSERT_TRUE(save_engine_texture(path("in/made.ttx")));
    // Legacy files: a BC1 chain, an unsupported type, a scrambled payload.
    write("in/leg.jxt", as_string(make_legacy(12, 8, 8, bytes(32 + 8 + 8 + 8, 5))));
    write("in/oddtype.jxt", as_string(make_legacy(7, 8, 8, bytes(64))));
    write("in/secret.jxt", as_string(make_legacy(4, 2, 2, bytes(20), 32, 99)));
    // DDS: a full DXT1 chain saved as read; a single DXT5 level re-encoded
    // (alpha 200 everywhere kept); a cut-short file.
    const bytes chain = make_blocks(32, 32, 8, 6);
    write("in/full.dds", as_string(make_dds(32, 32, 6, "DXT1", chain)));
    bytes dxt5(16 * 16, 0);
    for (size_t b = 0; b < dxt5.size(); b += 16) {
        dxt5[b] = 200;
        dxt5[b + 1] = 200;
    }
    write("in/single.dds", as_string(make_dds(16, 16, 1, "DXT5", dxt5)));
    write("in/cut.dds", as_string(make_dds(32, 32, 6, "DXT1", bytes(chain.begin(), chain.end() - 9))));
    // ttc: a plain payload, a stored size past the end, a huge claimed size.
    bytes payload(3000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i % 7);
    write("in/plain.ttc", as_string(make_ttc(32, 32, payload)));
    bytes past = make_ttc(32, 32, payload);
    jxtest::put32(past, 12, 5000);
    jxtest::put32(past, 16, 5000);
    write("in/past.ttc", as_string(past));
    bytes huge = make_ttc(32, 32, payload);
    jxtest::put32(huge, 16, 0xF0000000u);
    write("in/huge.ttc", as_string(huge));
    // A zlib payload that unpacks to less, or to more, than the header says.
    uLongf packed_size = compressBound(uLong(payload.size()));
    bytes packed(packed_size);
    ASSERT_EQ(compress2(packed.data(), &packed_size, payload.data(), uLong(payload.size()), 6), Z_OK);
    packed.resize(packed_size);
    for (const auto& [name, claimed] : {std::pair{"short", 5000u}, std::pair{"long", 2000u}}) {
        bytes ttc = make_ttc(32, 32, packed);
        jxtest::put32(ttc, 16, claimed);
        write(std::string("in/") + name + ".ttc", as_string(ttc));
    }

    write_config("ttx jxt dds ttc", {regex(".*")});
    run();

    const jxtest::ttx_contents made = ttx("base/out/made.ttx");
    ASSERT_TRUE(made.ok) << log();
    EXPECT_EQ(made.levels, 3);
    EXPECT_EQ(made.data, bytes(84, 33));

    const jxtest::ttx_contents leg = ttx("base/out/leg.ttx");
    ASSERT_TRUE(leg.ok);
    EXPECT_EQ(leg.type, 10u);
    EXPECT_EQ(leg.levels, 4);
    EXPECT_EQ(count_lines("ERROR:  (unsupported texture type for 'in/oddtype.jxt'' -> 7. errors="), 1) << log();
    EXPECT_EQ(count_lines("ERROR:  (texture 'in/oddtype.jxt' is invalid."), 1);
    EXPECT_EQ(count_lines("(texture file 'in/secret.jxt' not read: scrambled legacy payloads are not supported)"),
              1);

    const jxtest::ttx_contents full = ttx("base/out/full.ttx");
    ASSERT_TRUE(full.ok);
    EXPECT_EQ(full.type, 10u);
    EXPECT_EQ(full.levels, 6);
    EXPECT_EQ(full.data.size(), chain.size());
    EXPECT_NE(full.data, chain);  // flipped
    const jxtest::ttx_contents single = ttx("base/out/single.ttx");
    ASSERT_TRUE(single.ok);
    EXPECT_EQ(single.type, 12u);
    EXPECT_EQ(single.levels, 5);
    EXPECT_NEAR(first_pixel(single)[3], 200, 2);
    EXPECT_EQ(count_lines("ERROR:  (texture 'in/cut.dds' is invalid."), 1);

    const std::string out_file = read("base/out/plain.ttc");
    const bytes out(out_file.begin(), out_file.end());
    ASSERT_GT(out.size(), 256u);
    EXPECT_EQ(jxtest::get32(out, 16), payload.size());
    EXPECT_NE(jxtest::get32(out, 12), payload.size());  // packed
    jxlist<uint8> file;
    file.AppendRange(out.data(), out.size());
    jxlist<uint8> unpacked;
    ASSERT_TRUE(jxuncompress_buffer(file, unpacked, uint32(payload.size()), 256));
    EXPECT_EQ(bytes(unpacked.items, unpacked.items + unpacked.count), payload);
    EXPECT_EQ(count_lines("ERROR:  (ttc file 'in/past.ttc' is invalid."), 1);
    EXPECT_EQ(count_lines("ERROR:  (ttc file 'in/huge.ttc' is invalid."), 1);
    EXPECT_EQ(count_lines("ERROR:  (ttc file 'in/short.ttc' is invalid."), 1);
    EXPECT_EQ(count_lines("ERROR:  (ttc file 'in/long.ttc' is invalid."), 1);
    EXPECT_FALSE(exists("base/out/short.ttc"));

    // oddtype, secret, cut, past, huge, short, long: each counted here and by
    // the job.
    EXPECT_EQ(error_count.load(), 14u) << log();
    EXPECT_EQ(textures_copied.load(), 5u);

    run();
    EXPECT_EQ(textures_copied.load(), 0u) << log();
}

// Texture files are told by their extension in any case, as the folder job
// chose their conversion by it: Sky.DDS is a DDS file, not an image.
TEST_F(texture_conversion, texture_files_are_told_by_their_extension_in_any_case)
{
    make_folder("in");
    ASSERT_TRUE(save_engine_texture(path("in/Made.TTX")));
    write("in/Leg.JXT", as_string(make_legacy(12, 8, 8, bytes(32 + 8 + 8 + 8, 5))));
    write("in/Full.Dds", as_string(make_dds(32, 32, 6, "DXT1", make_blocks(32, 32, 8, 6))));
    bytes payload(3000);
    for (size_t i = 0; i < payload.size(); ++i)
        payload[i] = uint8_t(i % 7);
    write("in/Plain.TTC", as_string(make_ttc(32, 32, payload)));
    write_config("ttx jxt dds ttc", {regex(".*")});
    run();
    EXPECT_EQ(error_count.load(), 0u) << log();
    EXPECT_EQ(textures_copied.load(), 4u) << log();
    const jxtest::ttx_contents made = ttx("base/out/made.ttx");
    ASSERT_TRUE(made.ok) << log();
    EXPECT_EQ(made.data, bytes(84, 33));
    EXPECT_EQ(ttx("base/out/leg.ttx").levels, 4);
    EXPECT_EQ(ttx("base/out/full.ttx").levels, 6);
    const std::string ttc = read("base/out/plain.ttc");  // a ttc input gives a ttc file
    ASSERT_GT(ttc.size(), 256u);
    EXPECT_EQ(jxtest::get32(bytes(ttc.begin(), ttc.end()), 16), payload.size());
    EXPECT_FALSE(exists("base/out/plain.ttx"));
}

TEST_F(texture_conversion, failed_writes_are_errors_not_textures)
{
    jxlist<uint8> data;
    data.Assign(4 * 4 * 4, 1);
    const jxtexture t = jxtexture_create_2d(string8("made"), 2, 4, 4, &data, true, 0, 0, 0, 0.0f, true);
    make_folder("in");
    ASSERT_TRUE(jxtexture_save(t, jxpath::FromUtf8(path("in/made.ttx").c_str(), path("in/made.ttx").size()), false));
    write("in/plain.ttc", as_string(make_ttc(4, 4, bytes(64, 3))));
    write("in/full.dds", as_string(make_dds(8, 8, 4, "DXT1", make_blocks(8, 8, 8, 4))));
    // Called directly, each into a folder that is not there.
    start_log();
    const jx_config_texture_settings settings{};
    for (const char* name : {"made.ttx", "plain.ttc", "full.dds"}) {
        SCOPED_TRACE(name);
        const std::string input = path(std::string("in/") + name);
        const std::string output = path(std::string("missing/") + name);
        EXPECT_FALSE(convert_texture(jxtest::to_path(input), jxtest::to_path(output), settings, false, &error_count,
                                     &textures_copied));
        EXPECT_EQ(count_lines("ERROR:  (texture '" + input + "' issue saving: No such file or directory. errors="), 1)
            << log();
    }
    EXPECT_EQ(textures_copied.load(), 0u);
    EXPECT_EQ(error_count.load(), 3u);

    // In a run, outputs whose names folders take are not tried.
    assetmill_reset_run_state();
    for (const char* blocked : {"base/out/made.ttx", "base/out/plain.ttc", "base/out/full.ttx"})
        make_folder(blocked);
    write_config("ttx ttc dds", {regex(".*")});
    run();
    EXPECT_EQ(count_lines("is a folder. errors="), 3) << log();
    EXPECT_EQ(count_lines("ERROR:  (file 'in/full.dds' skipped: its output 'base/out/full.ttx' is a folder."), 1);
    EXPECT_EQ(textures_copied.load(), 0u);
    EXPECT_EQ(error_count.load(), 3u);
}

TEST_F(texture_conversion, counted_lines_from_parallel_images_each_show_their_own_count)
{
    // Every image fails in the converter (it is no image), then in the job,
    // on up to 8 threads at once: each counted line must show the count its
    // own increment made, so the counts shown are 1..n, each once.
    constexpr int kImages = 24;
    for (int i = 0; i < kImages; ++i)
        write("in/img" + std::to_string(100 + i) + ".tga", "no image");
    write_config("tga", {regex(".*")});
    run();
    ASSERT_EQ(error_count.load(), 2u * kImages) << log();
    std::vector<uint32_t> shown;
    for (const std::string& line : log_lines()) {
        const size_t at = line.find("errors=");
        if (at != std::string::npos)
            shown.push_back(uint32_t(std::stoul(line.substr(at + 7))));
    }
    std::sort(shown.begin(), shown.end());
    std::vector<uint32_t> expected(2 * kImages);
    for (size_t i = 0; i < expected.size(); ++i)
        expected[i] = uint32_t(i + 1);
    EXPECT_EQ(shown, expected) << log();
}

}  // namespace
