// Whole tilecut runs on generated images: the tiles handed to the writer
// (names, pixels, format), the lines of the log and the result.
#include <cstring>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "jx/platform/platform_system.h"
#include "tilecut_test_support.h"

using namespace jx;

namespace {

using tilecut_test::run_fixture;
using tilecut_test::written_tile;

// Every pixel of a tile equals the picture's block at (x0, y0).
void expect_block(const written_tile& tile, uint32 x0, uint32 y0)
{
    SCOPED_TRACE(tile.name);
    // ASSERT returns from this helper on a size mismatch, so the loops below never index past the
    // buffer; the uint64 product avoids 32-bit overflow on large tiles.
    ASSERT_EQ(tile.pixels.size(), uint64{tile.width} * tile.height * tile.components);
    // Mismatches are counted rather than asserted per sample, so a wrong tile gives one failure
    // instead of thousands.
    uint64 mismatches = 0;
    // Samples are interleaved and row-major, top row first, at (y * width + x) * components + c;
    // tile pixel (x, y) is compared with picture pixel (x0 + x, y0 + y).
    for (uint32 y = 0; y < tile.height; ++y)
        for (uint32 x = 0; x < tile.width; ++x)
            for (uint32 c = 0; c < tile.components; ++c)
                mismatches += tile.pixels[(uint64{y} * tile.width + x) * tile.components + c] !=
                              tilecut_test::sample(x0 + x, y0 + y, c);
    EXPECT_EQ(mismatches, 0u);
}

uint64 count_of(const std::string& text, const std::string& what)
{
    uint64 n = 0;
    // The search restarts one character past the previous hit, so overlapping occurrences are each
    // counted.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// An empty subclass, so the tests below are grouped under the name run.
class run : public run_fixture {};

TEST_F(run, cuts_a_grid_row_by_row_and_drops_the_right_and_bottom_remainders)
{
    // Integer division gives 45 / 10 = 4 columns and 23 / 10 = 2 rows; the last 5 pixel columns
    // and 3 pixel rows are not tiled.
    tilecut_test::write_tga(Folder() / "pano.tga", 45, 23, 3);  // 4 x 2 tiles of 10 x 10
    ASSERT_EQ(Run({"pano.tga", "10", "10", "-folderoutput=out/"}), tilecut_status::ok);

    const std::vector<written_tile> tiles = recorder.Tiles();
    // Names are base, column, row, then c for compressed; Tiles() sorts by name, so the order is
    // column-major.
    const char* const kNames[] = {"out/pano00c.ttx", "out/pano01c.ttx", "out/pano10c.ttx",
                                  "out/pano11c.ttx", "out/pano20c.ttx", "out/pano21c.ttx",
                                  "out/pano30c.ttx", "out/pano31c.ttx"};
    ASSERT_EQ(tiles.size(), std::size(kNames));
    for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i].name, kNames[i]);
        EXPECT_EQ(tiles[i].width, 10u);
        EXPECT_EQ(tiles[i].height, 10u);
        EXPECT_EQ(tiles[i].components, 3u);
        EXPECT_EQ(tiles[i].bits, 8u);
        EXPECT_TRUE(tiles[i].compressed);
        // Because the order is column-major, index i is column i / 2 and row i % 2; for example, i
        // = 5 is pano21c at (20, 10).
        expect_block(tiles[i], static_cast<uint32>(i / 2) * 10, static_cast<uint32>(i % 2) * 10);
    }

    const std::string log = Log();
    const char* const kLines[] = {
        "//                Tarvok Q7 Tilecut version 10.0.1\n",
        "loading image 'pano.tga'...\n",
        "image 'pano.tga':  width=45  height=23  components=3\n",
        "tiling to 10x10 pixel\n",
        "output folder = 'out/'\n",
        " generating compressed textures\n",
        "created 8 pano's\n",
        "time required = ",
        "done\n",
    };
    // Each line is searched from where the previous one was found, so the lines must appear in
    // this order; "time required = " is matched only up to the time itself.
    size_t at = 0;
    for (const char* line : kLines) {
        SCOPED_TRACE(line);
        const size_t found = log.find(line, at);
        ASSERT_NE(found, std::string::npos) << log;
        at = found;
    }
    // "done\n" is 5 characters, so this checks that it ends the log with nothing after it.
    EXPECT_EQ(log.rfind("done\n"), log.size() - 5);
    // There is one "creating " line per tile; the last tile is logged as column x row, here 3x1.
    EXPECT_EQ(count_of(log, "creating "), 8u);
    EXPECT_NE(log.find("creating 3x1: "), std::string::npos);
    EXPECT_EQ(log.find("issue compressing"), std::string::npos);
    EXPECT_EQ(log.find("row top downsize"), std::string::npos);
}

TEST_F(run, negative_sizes_split_the_image_into_that_many_columns_and_rows)
{
    // -3 -2 divides the image: 31 / 3 = 10 and 20 / 2 = 10, so a single pixel column is left over;
    // with no folder option, names go under output/.
    tilecut_test::write_tga(Folder() / "wide.tga", 31, 20, 3);  // -3 -2: 10 x 10, one column dropped
    ASSERT_EQ(Run({"wide.tga", "-3", "-2"}), tilecut_status::ok);
    const std::vector<written_tile> tiles = recorder.Tiles();
    ASSERT_EQ(tiles.size(), 6u);
    EXPECT_EQ(tiles.front().name, "output/wide00c.ttx");
    EXPECT_EQ(tiles.back().name, "output/wide21c.ttx");
    // The last sorted tile, wide21c, is column 2, row 1, so its block starts at (20, 10).
    expect_block(tiles.back(), 20, 10);
    EXPECT_NE(Log().find("tiling to 10x10 pixel\n"), std::string::npos);
}

TEST_F(run, an_image_of_one_tile_gets_no_grid_suffix)
{
    tilecut_test::write_tga(Folder() / "single.tga", 12, 6, 3);
    ASSERT_EQ(Run({"single.tga", "12", "6"}), tilecut_status::ok);
    const std::vector<written_tile> tiles = recorder.Tiles();
    ASSERT_EQ(tiles.size(), 1u);
    // With a 1 x 1 grid the name has neither the column and row digits nor the c.
    EXPECT_EQ(tiles[0].name, "output/single.ttx");
    expect_block(tiles[0], 0, 0);
    EXPECT_NE(Log().find("created 1 pano's\n"), std::string::npos);
}

TEST_F(run, four_component_tiles_keep_their_alpha_and_uncompressed_is_passed_on)
{
    tilecut_test::write_tga(Folder() / "alpha.tga", 16, 8, 4);
    ASSERT_EQ(Run({"alpha.tga", "8", "8", "-uncompressed"}), tilecut_status::ok);
    const std::vector<written_tile> tiles = recorder.Tiles();
    ASSERT_EQ(tiles.size(), 2u);
    for (size_t i = 0; i < tiles.size(); ++i) {
        EXPECT_EQ(tiles[i].components, 4u);
        EXPECT_FALSE(tiles[i].compressed);
        // expect_block also checks channel 3, so alpha must come through unchanged.
        expect_block(tiles[i], static_cast<uint32>(i) * 8, 0);
    }
    EXPECT_NE(Log().find("NOT generating compressed textures\n"), std::string::npos);
}

TEST_F(run, a_failed_tile_is_reported_and_still_counted_and_the_run_exits_tiles_failed)
{
    tilecut_test::write_tga(Folder() / "pano.tga", 8, 4, 3);
    // Every tile now reports failure and adds 2 to its error count; the 8 x 4 image gives two 4 x
    // 4 tiles, and both are expected in the error lines and in the count.
    recorder.succeed = false;
    recorder.errors_to_add = 2;
    ASSERT_EQ(Run({"pano.tga", "4", "4"}), tilecut_status::tiles_failed);
    const std::string log = Log();
    EXPECT_NE(log.find("ERROR:  (texture 'output/pano00c.ttx' issue compressing. errors=2)\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("ERROR:  (texture 'output/pano10c.ttx' issue compressing. errors=2)\n"),
              std::string::npos);
    EXPECT_NE(log.find("created 2 pano's\n"), std::string::npos);
}

TEST_F(run, a_writer_that_throws_fails_only_its_tile)
{
    tilecut_test::write_tga(Folder() / "pano.tga", 8, 4, 3);
    // Only tile 00 throws; tile 10 writes normally, so the log must show one failure of two.
    environment.writer = [](const jximage&, const jxpath& name, bool, uint32*) -> bool {
        if (name.EndsWith(jxstring_view("00c.ttx")))
            throw std::runtime_error("no room");
        return true;
    };
    ASSERT_EQ(Run({"pano.tga", "4", "4"}), tilecut_status::tiles_failed);
    const std::string log = Log();
    EXPECT_NE(log.find("(texture 'output/pano00c.ttx': no room)\n"), std::string::npos) << log;
    // The exception is logged with its message and then reported as a compress issue with an error
    // count of 1.
    EXPECT_NE(log.find("(texture 'output/pano00c.ttx' issue compressing. errors=1)\n"), std::string::npos);
    EXPECT_EQ(log.find("pano10c.ttx' issue"), std::string::npos);
    EXPECT_NE(log.find("created 2 pano's\n"), std::string::npos);
    EXPECT_NE(log.find("ERROR:  1 of 2 tiles failed\n"), std::string::npos) << log;
}

TEST_F(run, grids_whose_names_would_repeat_are_refused_and_the_largest_safe_ones_run)
{
    tilecut_test::write_tga(Folder() / "big.tga", 18, 17, 3);
    // Tile size 1 gives 18 columns and 17 rows; column 17, row 0 ("11", "0") and column 1, row 16
    // ("1", "10") would both produce 110c.
    EXPECT_EQ(Run({"big.tga", "1", "1"}), tilecut_status::repeating_names);
    EXPECT_NE(Log().find("ERROR:  18 columns and 17 rows would give tiles the same name"),
              std::string::npos);
    EXPECT_TRUE(recorder.Tiles().empty());

    // Rows of -1 are expected to be refused as a bad tile size; neither refused run writes tiles,
    // so the recorder holds only the next run's tiles.
    ASSERT_EQ(Run({"big.tga", "1", "-1"}), tilecut_status::bad_tile_size);
    tilecut_test::write_tga(Folder() / "safe.tga", 18, 16, 3);
    // With 16 rows each row is one hex digit, so 18 columns cannot collide.
    ASSERT_EQ(Run({"safe.tga", "1", "1"}), tilecut_status::ok);
    const std::vector<written_tile> tiles = recorder.Tiles();
    ASSERT_EQ(tiles.size(), 18u * 16u);
    std::set<std::string> names;
    for (const written_tile& t : tiles)
        names.insert(t.name);
    EXPECT_EQ(names.size(), tiles.size());
    // Column 17 is hex 11 and row 15 is f, with no padding.
    EXPECT_EQ(names.count("output/safe11fc.ttx"), 1u);  // column 17, row 15
    EXPECT_NE(Log().find("created 288 pano's\n"), std::string::npos);
}

TEST_F(run, every_tile_line_and_the_count_line_are_lines_of_their_own)
{
    // 24 tiles on three threads, the run's own thread among them: each
    // thread logs several tiles, and the last tile of the run's thread comes
    // right before the count line.
    tilecut_test::write_tga(Folder() / "pano.tga", 24, 4, 3);  // 12 x 2 tiles of 2 x 2
    // The final argument, 3, is the thread count; a 24 x 4 image with 2 x 2 tiles gives 12 x 2 =
    // 24 tiles.
    ASSERT_EQ(Run({"pano.tga", "2", "2"}, 3), tilecut_status::ok);
    const std::string log = Log();
    std::set<std::string> tiles_named;
    size_t start = 0;
    // The log is walked line by line; a line without "creating " must not hold a tile name, which
    // catches tile text split across lines.
    for (size_t end = log.find('\n'); end != std::string::npos; start = end + 1, end = log.find('\n', start)) {
        const std::string line = log.substr(start, end - start);
        SCOPED_TRACE(line);
        const size_t creating = line.find("creating ");
        if (creating == std::string::npos) {
            EXPECT_EQ(line.find("c.ttx'"), std::string::npos);
            continue;
        }
        // A second "creating " or a "created" on the same line would mean two writers' output ran
        // together.
        EXPECT_EQ(line.find("creating ", creating + 1), std::string::npos);
        EXPECT_EQ(line.find("created"), std::string::npos);
        const size_t quote = line.find(": 'output/pano");
        ASSERT_NE(quote, std::string::npos);
        ASSERT_EQ(line.back(), '\'');
        EXPECT_TRUE(line.ends_with("c.ttx'"));
        // quote + 3 skips the colon, space and opening quote, and the length drops those 3
        // characters and the closing quote, leaving the bare path.
        tiles_named.insert(line.substr(quote + 3, line.size() - quote - 4));
    }
    EXPECT_EQ(tiles_named.size(), 24u);
    EXPECT_EQ(tiles_named.count("output/pano00c.ttx"), 1u);
    // Column 11 is the hex digit b.
    EXPECT_EQ(tiles_named.count("output/panob1c.ttx"), 1u);  // column 11, row 1
    EXPECT_NE(log.find("creating 11x1: 'output/panob1c.ttx'\n"), std::string::npos);
    const size_t count_line = log.find("created 24 pano's\n");
    ASSERT_NE(count_line, std::string::npos);
    // This compares the last newline before the count line with the last quote-then-newline; they
    // match only when the line just before "created" is a tile line ending in a quote.
    EXPECT_EQ(log.rfind('\n', count_line), log.rfind("'\n", count_line) + 1) << log;
}

TEST_F(run, a_grid_is_refused_only_when_its_tile_names_would_repeat)
{
    struct Case {
        uint32 width, height;
        const char* a;
        const char* b;
        tilecut_status want;
        uint32 tiles;
    };
    // Each case sets columns and rows with negative sizes, except the last, which gets the same 18
    // x 17 grid from a tile size of 2.
    const Case kCases[] = {
        // image     a      b       want                              tiles
        {18,   2,   "-18", "-2",   tilecut_status::ok,               36},   // many columns, few rows
        {17,  40,   "-17", "-40",  tilecut_status::ok,               680},  // 17 columns, any rows
        {40,  16,   "-40", "-16",  tilecut_status::ok,               640},  // 16 rows, any columns
        {18,  17,   "-18", "-17",  tilecut_status::repeating_names,  0},    // both more: 110c twice
        {36,  34,   "2",   "2",    tilecut_status::repeating_names,  0},    // the same grid by tile size
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        // A fresh recorder per case keeps each case's tile count separate; it replaces the
        // fixture's writer for this case's run.
        tilecut_test::tile_recorder recorder;
        environment.writer = recorder.Writer();
        // Each case writes its own file, named by its size, so cases do not overwrite each other's
        // input.
        const std::string file = "grid" + std::to_string(c.width) + "x" + std::to_string(c.height) + ".tga";
        tilecut_test::write_tga(Folder() / file, c.width, c.height, 3);
        EXPECT_EQ(Run({file, c.a, c.b}), c.want);
        const std::vector<written_tile> tiles = recorder.Tiles();
        // Refused cases expect no tiles written at all.
        EXPECT_EQ(tiles.size(), c.tiles);
        std::set<std::string> names;
        for (const written_tile& t : tiles)
            names.insert(t.name);
        // Duplicate names would shrink the set below the tile count.
        EXPECT_EQ(names.size(), tiles.size());
        if (c.want == tilecut_status::repeating_names) {
            EXPECT_NE(Log().find("would give tiles the same name"), std::string::npos);
        }
    }
}

TEST_F(run, tile_tasks_run_on_at_most_the_hardware_concurrency)
{
    tilecut_test::write_tga(Folder() / "grid.tga", 16, 16, 3);  // 16 x 16 = 256 tasks
    {
        // Run is passed 0 threads, so the thread count comes from the hardware concurrency, which
        // this object sets to 2 until the block ends.
        const jxplatform::scoped_hardware_concurrency two(2);
        ASSERT_EQ(Run({"grid.tga", "1", "1"}, 0), tilecut_status::ok);
    }
    EXPECT_EQ(recorder.Tiles().size(), 256u);
    // Threads() collects the distinct thread ids that called the writer across all 256 tiles.
    EXPECT_LE(recorder.Threads().size(), 2u);
    EXPECT_NE(Log().find("created 256 pano's\n"), std::string::npos);
}

TEST(copy_tile, wide_samples_become_8_bits_and_floats_are_clamped)
{
    jximage wide(3, 2, 3, 16, string8("wide"));
    for (uint64 i = 0; i < wide.pixels.count / 2; ++i) {
        // Samples are stored low byte first; for example, i = 12 gives v = 30940, which is
        // expected to become 120.
        const uint16 v = static_cast<uint16>(i * 10 * 257 + 100);  // 8 bits: 10 * i
        wide.pixels.items[2 * i] = static_cast<uint8>(v);
        wide.pixels.items[2 * i + 1] = static_cast<uint8>(v >> 8);
    }
    // A 2 x 1 region at (1, 1) covers source pixels (1, 1) and (2, 1), which are samples 12 to 17
    // of the 3-component, 3-wide image.
    const jximage tile = tilecut_copy_tile(wide, 1, 1, 2, 1);
    ASSERT_EQ(tile.bits, 8u);
    ASSERT_EQ(tile.pixels.count, 6u);
    for (uint64 k = 0; k < 6; ++k) {
        const uint64 i = 3 * (1 * 3 + 1) + k;  // sample index in the source
        EXPECT_EQ(tile.pixels.items[k], i * 10) << k;
    }

    jximage floats(2, 1, 4, 32, string8("floats"));
    const float32 values[8] = {-0.5f, 0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 1e30f, -1e30f};
    // Two pixels of 4 float32 samples fill exactly the 32 bytes copied.
    std::memcpy(floats.pixels.items, values, sizeof values);
    const jximage clamped = tilecut_copy_tile(floats, 0, 0, 2, 1);
    // Values are clamped to 0..1 and scaled to 255; the expected 127 for 0.5 means 127.5 is not
    // rounded up, and ±1e30 clamp to 255 and 0.
    const uint8 kWant[8] = {0, 0, 127, 255, 255, 255, 255, 0};
    ASSERT_EQ(clamped.pixels.count, 8u);
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(clamped.pixels.items[k], kWant[k]) << k;
}

}  // namespace
