// tilecut_options.h: tilecut's command line: the run's options with their
// defaults, the result codes of a run, the option table that drives both the
// parsing and the usage text, and the banner.
// Uses foundation (paths, log).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/path.h"

namespace jx {

// How a run ended; the value is the program's exit code.
enum class tilecut_status : int32 {
    ok = 0,
    no_input = -13,             // no first argument
    input_not_found = -14,      // the input file is missing or empty
    missing_sizes = -15,        // a and b not given
    bad_row_factor = -16,       // a row factor outside 1 to 4
    bad_tile_size = -17,        // a or b zero, signs mixed, or tiles larger than the image
    bad_components = -18,       // the image has other than 3 or 4 components
    row_factor_too_big = -19,   // a row factor above half the row count
    repeating_names = -20,      // the grid would give two tiles the same name
    path_too_long = -21,        // output folder or tile names too long
    tiles_failed = -22,         // the run completed, but at least one tile was not written
    unknown_option = -23,       // an argument from the fourth on that is no option
    log_not_written = -24,      // the run completed, but jx.log could not be written
};

// Longest "-folderoutput=" value, in characters.
constexpr uint64 kTilecutMaxFolderLength = 255;

struct tilecut_options {
    jxpath input;                   // the image to cut
    int32 a = 0;                    // tile width, or minus the number of columns
    int32 b = 0;                    // tile height, or minus the number of rows
    bool compressed = true;         // BC1/BC3 levels; false: uncompressed
    int32 top_factor = 0;           // row factors: 1 to 4 when given (read and
    int32 bottom_factor = 0;        //   checked, not applied to the tiles)
    jxpath output_folder = jxpath(jxstring_view("output/"));  // prefix of the tile names
};

// Checks the arguments (argv[0] is the program) in the documented order and
// fills options: the input given (-13); every argument from the fourth on an
// option (-23 for the first that is none, before the input is looked for);
// the input file (-14), the count (-15), a and b (-17 for a zero, or signs
// that differ), then the options' values in order (-16 for a row factor
// outside 1 to 4, -21 for an output folder longer than
// kTilecutMaxFolderLength).
// "-folderoutput=" takes the whole rest of its argument, blanks included.
// Logs one "ERROR:" line for a refusal.
tilecut_status tilecut_parse_arguments(int argc, const char* const* argv, tilecut_options& options);

// The banner and the usage text, one log call per line.
void tilecut_log_banner();
void tilecut_log_usage();

// Reads a decimal integer as the C library's %d and atoi do (leading blanks,
// an optional sign, digits) from text; a value outside int32 is clamped.
// False (value untouched) when no digit follows.
bool tilecut_read_int32(const char* text, int32& value);

}  // namespace jx
