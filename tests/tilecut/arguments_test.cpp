// The command line of tilecut: refusals with their exit codes and lines,
// the options and how they are matched.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "tilecut_test_support.h"

using namespace jx;

namespace {

using tilecut_test::run_fixture;

// Fixture for the command-line tests: Folder(), Run(), Log() and recorder come from run_fixture,
// and SetUp puts two images in the working folder before each test.
class arguments : public run_fixture {
protected:
    void SetUp() override
    {
        // Three components is the accepted kind, and the 16 x 8 size is the one the "does not fit
        // the image of 16x8 pixel" lines report.
        tilecut_test::write_tga(Folder() / "pano.tga", 16, 8, 3);   // a 4 x 2 grid with a = b = 4
        // One component, for the bad_components case that expects "unsupported number of
        // components = 1".
        tilecut_test::write_tga(Folder() / "grey.tga", 16, 8, 1);
    }
};

// Each case runs tilecut and checks its status and a piece of its log. Every refusal must also
// print the usage line and no "created" or "done", and no case may produce a tile.
TEST_F(arguments, refusals_end_the_run_with_their_code_and_line_before_any_tile)
{
    // The line is searched as a substring, so an entry ending in a blank checks only the start of
    // the message.
    struct Case {
        std::vector<std::string> args;
        tilecut_status want;
        const char* line;
    };
    // The option prefix plus 256 characters, one more than the 255 that
    // an_output_folder_of_255_characters_is_taken accepts, so the refusal reports (256).
    const std::string long_folder = "-folderoutput=" + std::string(256, 'f');
    // The row-factor limits follow the grid. With a = b = 2, the 8-pixel image has 4 rows and
    // factor 3 is too big for them. With a = b = 4 it has 2 rows and factor 2 is already too big.
    // "x y" reads as 0x0, and "99999999999" is clamped to 2147483647 before the size check.
    const Case kCases[] = {
        // args                                        want                                   line
        {{},                                           tilecut_status::no_input,            "ERROR: no input file specified\n"},
        {{"missing.tga", "4", "4"},                    tilecut_status::input_not_found,     "ERROR: input file not found\n"},
        {{"missing.tga", "4"},                         tilecut_status::input_not_found,     "ERROR: input file not found\n"},  // -14 before -15
        {{"empty.tga", "4", "4"},                      tilecut_status::input_not_found,     "ERROR: input file not found\n"},
        {{"."},                                        tilecut_status::input_not_found,     "ERROR: input file not found\n"},  // a folder
        {{"pipe.tga", "4", "4"},                       tilecut_status::input_not_found,     "ERROR: input file is not a regular file\n"},  // never waited on
        {{"pano.tga", "4"},                            tilecut_status::missing_sizes,       "ERROR: specify a and b parameters\n"},
        {{"pano.tga", "0", "4"},                       tilecut_status::bad_tile_size,       "ERROR:  tile size 0x4"},
        {{"pano.tga", "x", "y"},                       tilecut_status::bad_tile_size,       "ERROR:  tile size 0x0"},
        {{"pano.tga", "4", "-2"},                      tilecut_status::bad_tile_size,       "ERROR:  tile size 4x-2"},
        {{"pano.tga", "-4", "2"},                      tilecut_status::bad_tile_size,       "ERROR:  tile size -4x2"},
        {{"pano.tga", "17", "4"},                      tilecut_status::bad_tile_size,       "does not fit the image of 16x8 pixel"},
        {{"pano.tga", "4", "9"},                       tilecut_status::bad_tile_size,       "does not fit the image of 16x8 pixel"},
        {{"pano.tga", "-17", "-1"},                    tilecut_status::bad_tile_size,       "does not fit the image of 16x8 pixel"},
        {{"pano.tga", "-2147483648", "-1"},            tilecut_status::bad_tile_size,       "does not fit the image"},
        {{"pano.tga", "99999999999", "4"},             tilecut_status::bad_tile_size,       "ERROR:  tile size 2147483647x4"},
        {{"pano.tga", "4", "4", "-rowfactor5"},        tilecut_status::bad_row_factor,      "ERROR:  row top/bottom factor muss bei either 1, 2, 3 or 4\n"},
        {{"pano.tga", "4", "4", "-rowfactor0"},        tilecut_status::bad_row_factor,      "ERROR:  row top/bottom factor muss bei either 1, 2, 3 or 4\n"},
        {{"pano.tga", "4", "4", "-rowtfactor5"},       tilecut_status::bad_row_factor,      "ERROR:  row top factor muss bei either 1, 2, 3 or 4\n"},
        {{"pano.tga", "4", "4", "-rowbfactor-1"},      tilecut_status::bad_row_factor,      "ERROR:  row bottom factor muss bei either 1, 2, 3 or 4\n"},
        {{"pano.tga", "4", "4", "-rowbfactor"},        tilecut_status::bad_row_factor,      "ERROR:  row bottom factor muss bei either 1, 2, 3 or 4\n"},  // no number: stays 0
        {{"pano.tga", "4", "4", "-ROWFACTx"},          tilecut_status::bad_row_factor,      "ERROR:  row top/bottom factor"},  // matched, not readable
        {{"pano.tga", "4", "4", "-rowfactor1", "-rowtfactor9"}, tilecut_status::bad_row_factor, "ERROR:  row top factor"},
        {{"pano.tga", "2", "2", "-rowtfactor3"},       tilecut_status::row_factor_too_big,  "ERROR:  row top downsize factor (3) too big for 4 rows\n"},
        {{"pano.tga", "2", "2", "-rowbfactor3"},       tilecut_status::row_factor_too_big,  "ERROR:  row bottom downsize factor (3) too big for 4 rows\n"},
        {{"pano.tga", "4", "4", "-rowfactor2"},        tilecut_status::row_factor_too_big,  "ERROR:  row top downsize factor (2) too big for 2 rows\n"},
        {{"grey.tga", "4", "4"},                       tilecut_status::bad_components,      "ERROR:  unsupported number of components = 1\n"},
        {{"pano.tga", "4", "4", long_folder},          tilecut_status::path_too_long,       "ERROR:  output folder longer than 255 characters (256)\n"},
        {{"pano.tga", "4", "4", "--folderoutput=t/"},  tilecut_status::unknown_option,      "ERROR:  unknown option '--folderoutput=t/' (the possible options are listed above)\n"},
        {{"pano.tga", "4", "4", "-folderoutput"},      tilecut_status::unknown_option,      "ERROR:  unknown option '-folderoutput' "},     // no '='
        {{"pano.tga", "4", "4", "-folderoutputt/"},    tilecut_status::unknown_option,      "ERROR:  unknown option '-folderoutputt/' "},
        {{"pano.tga", "4", "4", "-uncompressedx"},     tilecut_status::unknown_option,      "ERROR:  unknown option '-uncompressedx' "},    // not the whole argument
        {{"pano.tga", "4", "4", "uncompressed"},       tilecut_status::unknown_option,      "ERROR:  unknown option 'uncompressed' "},
        {{"pano.tga", "4", "4", "-row"},               tilecut_status::unknown_option,      "ERROR:  unknown option '-row' "},
        {{"pano.tga", "4", "4", ""},                   tilecut_status::unknown_option,      "ERROR:  unknown option '' "},
        {{"pano.tga", "4", "4", "-uncompressed", "-x"},tilecut_status::unknown_option,      "ERROR:  unknown option '-x' "},               // after a good one
        {{"pano.tga", "4", "4", "-x", "-rowfactor5"},  tilecut_status::unknown_option,      "ERROR:  unknown option '-x' "},               // in order:
        {{"pano.tga", "4", "4", "-rowfactor5", "-x"},  tilecut_status::unknown_option,      "ERROR:  unknown option '-x' "},               // an argument that is no option comes first,
        {{"missing.tga", "4", "4", "-x"},              tilecut_status::unknown_option,      "ERROR:  unknown option '-x' "},               //   before the image is looked for
        {{"missing.tga", "4"},                         tilecut_status::input_not_found,     "ERROR: input file not found\n"},              //   (no options: the input first)
        {{"missing.tga", "4", "4", "-rowfactor5"},     tilecut_status::input_not_found,     "ERROR: input file not found\n"},              // values of options come last
        {{"pano.tga", "4", "4", "-rowfactor5", "-uncompressed"}, tilecut_status::bad_row_factor, "ERROR:  row top/bottom factor"},    //   in order
    };
    // A zero-byte file, expected to be refused like a missing one.
    std::ofstream(Folder() / "empty.tga").close();
    // A named pipe. Opening it for reading would wait for a writer that never comes, so this case
    // passes only if the run refuses it as not a regular file first.
    ASSERT_EQ(mkfifo((Folder() / "pipe.tga").c_str(), 0600), 0);
    // The cases share one fixture, so the pipe and the empty file are made once for all of them.
    for (const Case& c : kCases) {
        std::string shown;
        // Each argument is cut to 40 characters, so long_folder does not flood the trace.
        for (const std::string& a : c.args)
            shown += a.substr(0, 40) + " ";
        SCOPED_TRACE(shown);
        EXPECT_EQ(Run(c.args), c.want);
        const std::string log = Log();
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
        // The usage line is printed with every refusal, whatever its cause.
        EXPECT_NE(log.find("  tilecut file.bmp/.jpg/.png/.tif a b options\n"), std::string::npos);
        // Neither "created" nor "done" may appear: a refusal ends the run before the tiling
        // starts.
        EXPECT_EQ(log.find("created"), std::string::npos);
        EXPECT_EQ(log.find("done\n"), std::string::npos);
    }
    // The fixture's recorder gathers tiles over all the cases above, so empty means no case wrote
    // any.
    EXPECT_TRUE(recorder.Tiles().empty());
}

TEST_F(arguments, exit_codes_are_the_documented_numbers)
{
    // Negative codes show as 256 + code to a shell: -13 is 243.
    EXPECT_EQ(static_cast<int>(tilecut_status::no_input), -13);
    // The codes run without a gap from -13 to -24 in this order. program_test relies on no_input
    // and log_not_written being the two ends of that range.
    EXPECT_EQ(static_cast<int>(tilecut_status::input_not_found), -14);
    EXPECT_EQ(static_cast<int>(tilecut_status::missing_sizes), -15);
    EXPECT_EQ(static_cast<int>(tilecut_status::bad_row_factor), -16);
    EXPECT_EQ(static_cast<int>(tilecut_status::bad_tile_size), -17);
    EXPECT_EQ(static_cast<int>(tilecut_status::bad_components), -18);
    EXPECT_EQ(static_cast<int>(tilecut_status::row_factor_too_big), -19);
    EXPECT_EQ(static_cast<int>(tilecut_status::repeating_names), -20);
    EXPECT_EQ(static_cast<int>(tilecut_status::path_too_long), -21);
    EXPECT_EQ(static_cast<int>(tilecut_status::tiles_failed), -22);
    EXPECT_EQ(static_cast<int>(tilecut_status::unknown_option), -23);
    EXPECT_EQ(static_cast<int>(tilecut_status::log_not_written), -24);
}

// Each option list is appended to "tall.tga 4 4" and the run must succeed. The first tile's name
// shows the folder prefix, and the log shows the folder, the compression and any row factors.
TEST_F(arguments, options_match_without_case_and_are_read_in_full)
{
    // A top or bottom of 0 means no factor was set, and then its log line must be absent.
    struct Case {
        std::vector<std::string> options;
        bool compressed;
        const char* folder;   // the tile names' prefix
        int top, bottom;
    };
    // Later options override earlier ones: "-rowtfactor2" then "-rowfactor1" ends with 1 for both.
    // "-rowfact" without a readable number leaves an earlier 2 in place.
    const Case kCases[] = {
        // options                                         compressed  folder         top bottom
        {{},                                               true,       "output/",     0,  0},
        {{"-UNCOMPRESSED"},                                false,      "output/",     0,  0},
        {{"-FOLDEROUTPUT=Sub/"},                           true,       "Sub/",        0,  0},
        {{"-folderoutput=a/", "-folderoutput=b/"},         true,       "b/",          0,  0},
        {{"-folderoutput="},                               true,       "output/",     0,  0},  // empty: the default stays
        {{"-folderoutput=my tiles/"},                      true,       "my tiles/",   0,  0},  // the whole argument, blanks included
        {{"-folderoutput= lead/ "},                        true,       " lead/ ",     0,  0},
        {{"-folderoutput=a=b/"},                           true,       "a=b/",        0,  0},
        {{"-folderoutput=plain"},                          true,       "plain",       0,  0},  // a prefix, no separator added
        {{"-ROWFACTOR2"},                                  true,       "output/",     2,  2},
        {{"-RowTFactor1", "-rowbfactor+2"},                true,       "output/",     1,  2},
        {{"-rowfactor2", "-rowfact"},                      true,       "output/",     2,  2},  // unreadable: keeps 2
        {{"-rowtfactor2", "-rowfactor1"},                  true,       "output/",     1,  1},
    };
    // 8 x 32 pixels in 4 x 4 tiles gives 2 columns and 8 rows, 16 tiles. With 8 rows a factor of 2
    // is accepted, where 2 rows refused it.
    tilecut_test::write_tga(Folder() / "tall.tga", 8, 32, 3);  // 2 x 8 grid with a = b = 4
    for (const Case& c : kCases) {
        std::string shown;
        for (const std::string& o : c.options)
            shown += o + " ";
        SCOPED_TRACE(shown);
        // A fresh recorder for each case, which hides the fixture's, so Tiles() holds only this
        // run's output.
        tilecut_test::tile_recorder recorder;
        environment.writer = recorder.Writer();
        std::vector<std::string> args{"tall.tga", "4", "4"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_EQ(Run(args), tilecut_status::ok);
        const std::string log = Log();
        const std::vector<tilecut_test::written_tile> tiles = recorder.Tiles();
        ASSERT_EQ(tiles.size(), 16u);
        // Tile 00 is column 0, row 0. The folder is a plain prefix of its name.
        EXPECT_EQ(tiles[0].name, std::string(c.folder) + "tall00c.ttx");
        EXPECT_EQ(tiles[0].compressed, c.compressed);
        EXPECT_NE(log.find(std::string("output folder = '") + c.folder + "'\n"), std::string::npos);
        EXPECT_NE(log.find(c.compressed ? " generating compressed textures\n"
                                        : "NOT generating compressed textures\n"),
                  std::string::npos);
        const std::string top = "row top downsize factor = " + std::to_string(c.top) + "\n";
        const std::string bottom = "row bottom downsize factor = " + std::to_string(c.bottom) + "\n";
        // A factor line is logged only when that factor was set (> 0).
        EXPECT_EQ(log.find(top) != std::string::npos, c.top > 0) << log;
        EXPECT_EQ(log.find(bottom) != std::string::npos, c.bottom > 0) << log;
    }
}

// 255 characters is the longest folder accepted; 256 gives path_too_long. A 16 x 8 image in 8 x 8
// tiles gives 2 tiles.
TEST_F(arguments, an_output_folder_of_255_characters_is_taken)
{
    const std::string folder(255, 'f');
    ASSERT_EQ(Run({"pano.tga", "8", "8", "-folderoutput=" + folder}), tilecut_status::ok);
    const std::vector<tilecut_test::written_tile> tiles = recorder.Tiles();
    ASSERT_EQ(tiles.size(), 2u);
    EXPECT_EQ(tiles[0].name, folder + "pano00c.ttx");
}

// tilecut_read_int32 returns whether a number was read. It skips leading blanks, stops at trailing
// text and clamps values beyond int32 to its limits.
TEST(read_int32, reads_as_percent_d_and_clamps)
{
    struct Case {
        const char* text;
        bool read;
        int32 want;
    };
    // The lowest int32 is written as -2147483647 - 1 because 2147483648 does not fit in an int.
    const Case kCases[] = {
        // text            read    want
        {"12",             true,   12},
        {"  -7x",          true,   -7},
        {"+3",             true,   3},
        {"",               false,  99},
        {"-",              false,  99},
        {"x1",             false,  99},
        {"99999999999999", true,   2147483647},
        {"-99999999999999",true,   -2147483647 - 1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        // 99 as a marker: a failed read must leave the value unchanged.
        int32 value = 99;
        EXPECT_EQ(tilecut_read_int32(c.text, value), c.read);
        EXPECT_EQ(value, c.want);
    }
}

}  // namespace
