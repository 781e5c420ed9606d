// The tiling arithmetic and the tile names of tilecut.
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tilecut_grid.h"

using namespace jx;

namespace {

// The path as UTF-8 bytes in a std::string, for comparing and collecting names.
std::string text(const jxpath& p)
{
    const string8u u = p.ToUtf8();
    return std::string(reinterpret_cast<const char*>(u.Data()), u.length);
}

// A positive a or b is a size in pixels. A negative one is a count: the size is the dimension
// divided by it, rounded down. Columns and rows are the dimension divided by the size, and
// leftover pixels are dropped. For example, 1000 and -3 give 333, so 3 tiles cover 999 pixels.
TEST(grid, tile_size_and_grid_from_positive_and_negative_arguments)
{
    struct Case {
        uint32 width, height;
        int32 a, b;
        uint32 tile_width, tile_height, columns, rows;
    };
    const Case kCases[] = {
        //  image          a      b       tile          grid
        {4096, 2048,     1024,  1024,   1024, 1024,   4, 2},
        {4096, 2048,       -4,    -4,   1024,  512,   4, 4},
        {1000, 1000,      300,   300,    300,  300,   3, 3},    // 100 columns and rows dropped
        {1000, 1000,       -3,    -3,    333,  333,   3, 3},    // sizes rounded down, 1 pixel dropped
        {8192, 4096,      512,   512,    512,  512,  16, 8},
        {  16,    8,       16,     8,     16,    8,   1, 1},
        {  16,    8,      -16,    -8,      1,    1,  16, 8},
        {  17,    9,        5,     4,      5,    4,   3, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " a=" +
                     std::to_string(c.a) + " b=" + std::to_string(c.b));
        tilecut_grid grid;
        ASSERT_EQ(tilecut_make_grid(c.width, c.height, c.a, c.b, grid), tilecut_status::ok);
        EXPECT_EQ(grid.tile_width, c.tile_width);
        EXPECT_EQ(grid.tile_height, c.tile_height);
        EXPECT_EQ(grid.columns, c.columns);
        EXPECT_EQ(grid.rows, c.rows);
    }
}

// For a 100 x 50 image the refusals are: zero, mixed signs, a tile larger than the image (101 >
// 100, 51 > 50), more tiles than pixels (-101, -51), and both int32 extremes. A refused grid is
// left with 0 columns and rows.
TEST(grid, sizes_that_make_no_tile_are_refused)
{
    struct Case {
        int32 a, b;
    };
    const Case kCases[] = {
        {0, 4}, {4, 0}, {0, 0}, {4, -4}, {-4, 4}, {101, 10}, {10, 51}, {-101, -1}, {-1, -51},
        {INT32_MIN, -1}, {INT32_MAX, 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        tilecut_grid grid;
        EXPECT_EQ(tilecut_make_grid(100, 50, c.a, c.b, grid), tilecut_status::bad_tile_size);
        EXPECT_EQ(grid.columns, 0u);
        EXPECT_EQ(grid.rows, 0u);
    }
}

TEST(grid, names_repeat_exactly_when_two_tiles_would_share_one)
{
    // Names are compared only with each other, so the default folder and input do not matter here.
    tilecut_options options;
    // Each grid up to 24 x 24 is named tile by tile and checked against tilecut_names_repeat.
    for (uint32 columns = 1; columns <= 24; ++columns) {
        for (uint32 rows = 1; rows <= 24; ++rows) {
            const tilecut_grid grid{1, 1, columns, rows};
            std::set<std::string> names;
            for (uint32 r = 0; r < rows; ++r)
                for (uint32 c = 0; c < columns; ++c)
                    names.insert(text(tilecut_tile_name(options.output_folder, options.input, grid, c, r)));
            // A repeat means fewer distinct names than tiles. For example, in 18 x 17, column 17
            // row 0 gives "11"+"0" and column 1 row 16 gives "1"+"10", both "110".
            const bool repeat = names.size() != uint64{columns} * rows;
            ASSERT_EQ(tilecut_names_repeat(columns, rows), repeat) << columns << "x" << rows;
        }
    }
    // The columns reach only hex "10" here, and rows other than 0 never start with "0", so no two
    // splits of a name meet.
    EXPECT_FALSE(tilecut_names_repeat(17, 4096));
    EXPECT_FALSE(tilecut_names_repeat(4096, 16));
    EXPECT_TRUE(tilecut_names_repeat(18, 17));
}

// A name is the folder, then the input's stem, then the hex column and row, then "c.ttx". A 1 x 1
// grid gets just ".ttx". The stem is cut after the last '/' or '\\' and before the last '.',
// unless that '.' leads the name.
TEST(grid, tile_names)
{
    struct Case {
        const char* input;
        uint32 columns, rows, column, row;
        const char* want;
    };
    const Case kCases[] = {
        // input                columns rows  column row  want
        {"pano.png",             4,     2,    3,     1,   "out/pano31c.ttx"},
        {"pano.png",             4,     2,    0,     0,   "out/pano00c.ttx"},
        {"pano.png",             1,     1,    0,     0,   "out/pano.ttx"},      // one tile: no suffix
        {"pano.png",             1,     3,    0,     2,   "out/pano02c.ttx"},
        {"pano.png",            17,    16,   16,    15,   "out/pano10fc.ttx"},  // lower-case hex
        {"/data/sky.v2.tif",     2,     1,    1,     0,   "out/sky.v210c.ttx"}, // last '.' cut
        {"C:\\img\\Sky.BMP",     2,     1,    1,     0,   "out/Sky10c.ttx"},    // either separator
        {"dir/.hidden",          2,     1,    0,     0,   "out/.hidden00c.ttx"},// leading '.' kept
        {"noext",                1,     1,    0,     0,   "out/noext.ttx"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.input);
        const jxpath input = jxpath::FromUtf8(c.input, std::char_traits<char>::length(c.input));
        // The 8 x 8 tile size plays no part in the name.
        const tilecut_grid grid{8, 8, c.columns, c.rows};
        const jxpath folder(jxstring_view("out/"));
        EXPECT_EQ(text(tilecut_tile_name(folder, input, grid, c.column, c.row)), c.want);
    }
}

}  // namespace
