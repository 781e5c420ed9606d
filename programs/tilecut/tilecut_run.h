// tilecut_run.h: a whole tilecut run, from the command line to the count
// line: log set-up, banner and usage, argument checks, image load, grid,
// one task per tile on a bounded pool, "created %d pano's" and the time.
// Uses scene (image loading) and foundation (log, modules, timer).
#pragma once

#include "jx/scene/image.h"
#include "jx/foundation/jxtypes.h"
#include "tilecut_grid.h"
#include "tilecut_options.h"
#include "tilecut_tile.h"
#include "tilecut_writer.h"

namespace jx {

// What the program's surroundings decide; the defaults are the program's.
struct tilecut_environment {
    bool start_log = true;      // switch tags off, prefix column 16, start the modules, empty jx.log
    bool console = true;        // echo the log on standard output
    uint32 threads = 0;         // tile tasks at once; 0: the hardware concurrency
    tilecut_tile_writer writer = tilecut_write_tile;
};

// Runs tilecut on argv (argv[0] is the program). The result is the exit code:
// tiles_failed when the run completed but a tile was not written,
// log_not_written when all tiles were but jx.log could not be.
tilecut_status tilecut_main(int argc, const char* const* argv, const tilecut_environment& environment);

// Cuts a loaded image along a checked grid: one task per tile, row by row,
// on the bounded pool; returns when every task has ended, with the number of
// tasks run. failed, when given, gets the number of tiles not written.
int32 tilecut_cut(const jximage& image, const tilecut_grid& grid, const tilecut_options& options,
                  const tilecut_environment& environment, int32* failed = nullptr);

}  // namespace jx
