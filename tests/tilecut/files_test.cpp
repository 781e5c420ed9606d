// Whole tilecut runs through the texture encoder: the ttx files on disk,
// read back and decoded.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jx/scene/s3tc_decode.h"
#include "jx/scene/texture_load.h"
#include "jx/scene/texture_value.h"
#include "tilecut_test_support.h"
#include "jx/foundation/work_threads.h"

using namespace jx;

namespace {

using tilecut_test::run_fixture;

// A smooth picture, which BC1 keeps within a few steps.
uint8_t gradient(uint32_t x, uint32_t y, uint32_t c)
{
    // Each channel rises by 3 per column and 2 per row. For sky.tga (36 x 17) the largest value is
    // 35*3 + 16*2 + 2*40 = 217, so the cast does not wrap there.
    return static_cast<uint8_t>(x * 3 + y * 2 + c * 40);
}

// Unlike the recorder used elsewhere, tilecut_write_tile puts each tile on disk as a ttx file.
class files : public run_fixture {
protected:
    void SetUp() override { environment.writer = tilecut_write_tile; }

    // The ttx file read back; fails the test when it cannot be read.
    static void load(const std::filesystem::path& file, jxtexturevalue& value)
    {
        const std::string name = file.string();
        // Existence is checked first, so a missing file is told apart from one the loader cannot
        // read.
        ASSERT_TRUE(std::filesystem::exists(file)) << name;
        ASSERT_TRUE(jxtexture_load_ttx(jxpath::FromUtf8(name.c_str(), name.size()), value)) << name;
    }
};

// 36 x 17 pixels in 16 x 16 tiles gives 2 columns and 1 row. The last 4 columns and the last row
// of pixels are dropped.
TEST_F(files, three_component_tiles_are_bc1_textures_with_full_mip_chains)
{
    tilecut_test::write_tga(Folder() / "sky.tga", 36, 17, 3, gradient);  // 2 x 1 tiles of 16 x 16
    std::filesystem::create_directory(Folder() / "out");
    ASSERT_EQ(Run({"sky.tga", "16", "16", "-folderoutput=out/"}), tilecut_status::ok);
    EXPECT_EQ(Log().find("issue compressing"), std::string::npos) << Log();

    uint64 file_count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(Folder() / "out"))
        file_count += entry.is_regular_file();
    // Exactly two regular files means the run left nothing else in the folder.
    EXPECT_EQ(file_count, 2u);

    for (uint32 column = 0; column < 2; ++column) {
        SCOPED_TRACE(column);
        jxtexturevalue value;
        // The name is the stem, then the column, then the row, then "c.ttx".
        load(Folder() / "out" / ("sky" + std::to_string(column) + "0c.ttx"), value);
        EXPECT_EQ(value.type, kTextureTypeDXT1);
        EXPECT_EQ(value.width, 16);
        EXPECT_EQ(value.height, 16);
        EXPECT_EQ(value.nummipmap, 5);                   // 16, 8, 4, 2, 1
        // BC1 takes 8 bytes per 4 x 4 block, and a level smaller than a block still takes one. So
        // 16 blocks give 128 bytes, 4 blocks give 32, and the 4, 2 and 1 levels take 8 each.
        EXPECT_EQ(value.data.count, 128u + 32 + 8 + 8 + 8);

        jxlist<uint8> first;
        // Only the first level's 128 bytes are decoded, into a 16 x 16 RGBA buffer.
        first.AppendRange(value.data.items, 128);
        jxlist<uint8> rgba;
        rgba.Assign(16 * 16 * 4, 0);
        ASSERT_TRUE(jxs3tc_decode_dxt1(first, 16, 16, rgba));
        // Alpha is skipped. Pixel (x, y) of the tile is compared with the source pixel at column *
        // 16 + x.
        uint64 error = 0;
        for (uint32 y = 0; y < 16; ++y)
            for (uint32 x = 0; x < 16; ++x)
                for (uint32 c = 0; c < 3; ++c)
                    error += std::abs(int(rgba.items[(y * 16 + x) * 4 + c]) -
                                      int(gradient(column * 16 + x, y, c)));
        // The total is divided by 16 * 16 * 3 = 768 samples.
        EXPECT_LT(error / (16 * 16 * 3), 4u);            // mean error in steps of 1/255
    }
}

// Negative sizes are counts: 8 / 2 = 4 pixels wide and 8 / 1 = 8 tall, so 2 columns and 1 row of 4
// x 8 tiles.
TEST_F(files, uncompressed_four_component_tiles_keep_their_pixels)
{
    tilecut_test::write_tga(Folder() / "alpha.tga", 8, 8, 4);
    std::filesystem::create_directory(Folder() / "out");
    ASSERT_EQ(Run({"alpha.tga", "-2", "-1", "-folderoutput=out/", "-uncompressed"}), tilecut_status::ok);
    for (uint32 column = 0; column < 2; ++column) {
        SCOPED_TRACE(column);
        jxtexturevalue value;
        load(Folder() / "out" / ("alpha" + std::to_string(column) + "0c.ttx"), value);
        EXPECT_EQ(value.type, kTextureTypeRGBA);
        EXPECT_EQ(value.width, 4);
        EXPECT_EQ(value.height, 8);
        EXPECT_EQ(value.nummipmap, 4);                   // 4x8, 2x4, 1x2, 1x1
        // Only the first level is checked, byte for byte, against tilecut_test::sample at the
        // tile's offset.
        ASSERT_GE(value.data.count, 4u * 8 * 4);
        uint64 mismatches = 0;
        for (uint32 y = 0; y < 8; ++y)
            for (uint32 x = 0; x < 4; ++x)
                for (uint32 c = 0; c < 4; ++c)
                    mismatches += value.data.items[(y * 4 + x) * 4 + c] !=
                                  tilecut_test::sample(column * 4 + x, y, c);
        EXPECT_EQ(mismatches, 0u);
    }
}

// Each tile fails on its own and is counted. "created 2 pano's" is still logged, but the run ends
// with tiles_failed instead of "done".
TEST_F(files, a_missing_output_folder_fails_every_tile_and_the_run_without_creating_it)
{
    tilecut_test::write_tga(Folder() / "sky.tga", 32, 16, 3, gradient);
    ASSERT_EQ(Run({"sky.tga", "16", "16", "-folderoutput=missing/"}), tilecut_status::tiles_failed);
    const std::string log = Log();
    EXPECT_NE(log.find("(texture 'missing/sky00c.ttx' issue compressing. errors=1)"), std::string::npos)
        << log;
    EXPECT_NE(log.find("(texture 'missing/sky10c.ttx' issue compressing. errors=1)"), std::string::npos)
        << log;
    EXPECT_NE(log.find("created 2 pano's\n"), std::string::npos);
    EXPECT_NE(log.find("ERROR:  2 of 2 tiles failed\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("done\n"), std::string::npos);
    // The run does not create a missing output folder.
    EXPECT_FALSE(std::filesystem::exists(Folder() / "missing"));
}

TEST_F(files, tiles_are_the_same_bytes_on_one_core_and_on_four)
{
    // Tiles of several bands of block rows, with levels whose resize crosses
    // the bands: the bytes may not depend on how many threads shared them.
    struct Case { uint32 components; const char* option; };
    const Case kCases[] = {
        // comps  option
        { 3,      "" },               // BC1
        { 4,      "" },               // BC3
        { 3,      "-uncompressed" },  // raw RGBA levels
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(testing::Message() << c.components << " " << c.option);
        // 600 x 280 in 300 x 280 tiles gives 2 columns and 1 row.
        tilecut_test::write_tga(Folder() / "pano.tga", 600, 280, c.components);  // 2 x 1 tiles of 300 x 280
        std::string files[2][2];
        for (uint32 run = 0; run < 2; ++run) {
            // The first run gets one core and the second four.
            const jxsysthread_scoped_core_budget budget(run == 0 ? 1 : 4);
            const std::string out = run == 0 ? "one" : "four";
            // Cleared so that no file from an earlier case can stand in for one this run did not
            // write.
            std::filesystem::remove_all(Folder() / out);
            std::filesystem::create_directory(Folder() / out);
            std::vector<std::string> arguments{"pano.tga", "300", "280", "-folderoutput=" + out + "/"};
            if (*c.option != 0)
                arguments.push_back(c.option);
            ASSERT_EQ(Run(arguments, 0), tilecut_status::ok);
            for (uint32 column = 0; column < 2; ++column) {
                std::ifstream in(Folder() / out / ("pano" + std::to_string(column) + "0c.ttx"), std::ios::binary);
                // The whole file as bytes, for an exact comparison.
                files[run][column].assign(std::istreambuf_iterator<char>(in), {});
            }
        }
        for (uint32 column = 0; column < 2; ++column) {
            EXPECT_FALSE(files[0][column].empty()) << column;
            EXPECT_TRUE(files[0][column] == files[1][column]) << "tile " << column << " differs";
        }
        // The two tiles must differ from each other, so equal bytes across runs cannot come from a
        // constant output.
        EXPECT_FALSE(files[0][0] == files[0][1]);
    }
}

}  // namespace
