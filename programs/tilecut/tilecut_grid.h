// tilecut_grid.h: the tiling arithmetic of tilecut: tile size and grid from
// the image size and the a, b arguments, the checks a grid must pass before
// any tile is cut, and the tile names.
// Uses foundation (paths, log).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/path.h"
#include "tilecut_options.h"

namespace jx {

struct tilecut_grid {
    uint32 tile_width = 0;
    uint32 tile_height = 0;
    uint32 columns = 0;     // pixels right of the last column are not used
    uint32 rows = 0;        // nor those below the last row
};

// Tile size and grid of a width x height image. Positive a, b are the tile
// size in pixels; negative ones split the image into -a columns and -b rows
// (the tile size rounded down). Refuses with -17 (and one "ERROR:" line) a
// and b that are zero or of mixed signs and tiles that end up empty or
// larger than the image; logs "tiling to %dx%d pixel\n" otherwise.
tilecut_status tilecut_make_grid(uint32 width, uint32 height, int32 a, int32 b, tilecut_grid& grid);

// The checks between the grid and the first tile, each with one "ERROR:"
// line: a row factor above half the row count (-19, top first), a grid
// whose tile names would repeat (-20), tile names longer than a file name
// may be (-21).
tilecut_status tilecut_check_grid(const tilecut_grid& grid, const tilecut_options& options);

// True when two tiles of a columns x rows grid get the same name: column and
// row are written one after the other without a separator, which is
// ambiguous once there is a column 17 (0x11) and a row 16 (0x10).
bool tilecut_names_repeat(uint32 columns, uint32 rows);

// The name of the tile at column, row: folder + the input's base name, then,
// when the grid has more than one column or row, the column and the row in
// lower-case hexadecimal and "c"; then ".ttx".
jxpath tilecut_tile_name(const jxpath& folder, const jxpath& input, const tilecut_grid& grid,
                         uint32 column, uint32 row);

}  // namespace jx
