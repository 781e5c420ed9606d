/*
 * Works out the tile grid for a panorama and the names of its tile files. tilecut_make_grid turns
 * the a and b arguments into a tile size and counts of whole columns and rows. tilecut_check_grid
 * then tests that grid for row downsize factors, repeating names and the longest tile path.
 * tilecut_tile_name builds each tile's path from the output folder, the input's base name and hex
 * column and row numbers. Failures are logged as ERROR lines and returned as a tilecut_status.
 */
#include "tilecut_grid.h"

#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "tilecut_log.h"

namespace jx {

namespace {

// One side of a tile from the image side and its argument (non-zero).
uint32 tile_side(uint32 image_side, int32 argument)
{
    // A positive argument is the side in pixels and a negative one the number of parts: image side
    // 1000 with argument -3 gives 333.
    if (argument > 0)
        return static_cast<uint32>(argument);
    // Negated in 64 bits, so the most negative int32 does not overflow.
    const uint64 parts = static_cast<uint64>(-static_cast<int64>(argument));
    return static_cast<uint32>(image_side / parts);
}

void append_hex(jxpath& path, uint32 value)
{
    char digits[8];
    int n = 0;
    // A do-while, so 0 still writes the digit 0; 26 gives "1a", most significant digit first, and
    // 8 digits cover any 32-bit value.
    do {
        digits[n++] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value != 0);
    while (n > 0)
        path.AppendUnit(static_cast<uint16>(digits[--n]));
}

}  // namespace

tilecut_status tilecut_make_grid(uint32 width, uint32 height, int32 a, int32 b, tilecut_grid& grid)
{
    // Reset first, so a refusal leaves an empty grid.
    grid = tilecut_grid{};
    // Mixed signs, or a zero in either argument, are refused.
    if (!(a > 0 && b > 0) && !(a < 0 && b < 0)) {
        jxlog_info(kTilecutTag,
                   "ERROR:  tile size %dx%d: a and b must be both positive or both negative\n", a, b);
        return tilecut_status::bad_tile_size;
    }
    const uint32 tile_width = tile_side(width, a);
    const uint32 tile_height = tile_side(height, b);
    // A negative argument with more parts than pixels gives 0 here: side 100 with argument -200.
    if (tile_width == 0 || tile_height == 0 || tile_width > width || tile_height > height) {
        jxlog_info(kTilecutTag, "ERROR:  tile size %dx%d does not fit the image of %ux%u pixel\n",
                   a, b, width, height);
        return tilecut_status::bad_tile_size;
    }
    grid.tile_width = tile_width;
    grid.tile_height = tile_height;
    // Pixels beyond the last whole tile are dropped: 1000 pixels in tiles of 333 give 3 columns
    // and leave 1 pixel unused.
    grid.columns = width / tile_width;
    grid.rows = height / tile_height;
    jxlog_info(kTilecutTag, "tiling to %dx%d pixel\n", tile_width, tile_height);
    return tilecut_status::ok;
}

bool tilecut_names_repeat(uint32 columns, uint32 rows)
{
    // Column c and row r give hex(c) hex(r). The same text splits two ways
    // only when the longer column part ends in a non-zero digit that the
    // other split gives to the row: the smallest such pair is column 0x11,
    // row 0 against column 1, row 0x10.
    return columns > 0x11 && rows > 0x10;
}

tilecut_status tilecut_check_grid(const tilecut_grid& grid, const tilecut_options& options)
{
    const int64 rows = grid.rows;
    // rows / 2 rounds down, so 5 rows allow factors up to 2.
    if (options.top_factor > rows / 2) {
        jxlog_info(kTilecutTag, "ERROR:  row top downsize factor (%d) too big for %d rows\n",
                   options.top_factor, rows);
        return tilecut_status::row_factor_too_big;
    }
    if (options.bottom_factor > rows / 2) {
        jxlog_info(kTilecutTag, "ERROR:  row bottom downsize factor (%d) too big for %d rows\n",
                   options.bottom_factor, rows);
        return tilecut_status::row_factor_too_big;
    }
    if (tilecut_names_repeat(grid.columns, grid.rows)) {
        jxlog_info(kTilecutTag,
                   "ERROR:  %u columns and %u rows would give tiles the same name "
                   "(at most 17 columns or at most 16 rows)\n",
                   grid.columns, grid.rows);
        return tilecut_status::repeating_names;
    }
    // The last column and row give the longest name, since their hex numbers have the most digits.
    if (grid.columns > 0 && grid.rows > 0) {
        const jxpath longest =
            tilecut_tile_name(options.output_folder, options.input, grid, grid.columns - 1, grid.rows - 1);
        if (longest.length > jxsysfile::kMaxPathUnits) {
            jxlog_info(kTilecutTag, "ERROR:  tile names of %u characters are too long (at most %u)\n",
                       longest.length, jxsysfile::kMaxPathUnits);
            return tilecut_status::path_too_long;
        }
    }
    return tilecut_status::ok;
}

jxpath tilecut_tile_name(const jxpath& folder, const jxpath& input, const tilecut_grid& grid,
                         uint32 column, uint32 row)
{
    jxpath name = folder + input.GetBaseName();
    // A single tile keeps just the base name; otherwise column 2, row 10 appends "2ac".
    if (grid.columns > 1 || grid.rows > 1) {
        append_hex(name, column);
        append_hex(name, row);
        name.AppendUnit('c');
    }
    name.Append(jxstring_view(".ttx"));
    return name;
}

}  // namespace jx
