#include "tilecut_run.h"

#include <atomic>

#include "jx/foundation/file_system.h"
#include "jx/scene/image_load.h"
#include "jx/foundation/log.h"
#include "jx/foundation/module.h"
#include "jx/foundation/string8.h"
#include "tilecut_log.h"
#include "tilecut_pool.h"
#include "jx/foundation/timer.h"
#include "jx/foundation/work_note.h"

namespace jx {

namespace {

void start_log(const tilecut_environment& environment)
{
    if (environment.start_log) {
        jxsysdebug::SetShowTag(false);
        jxsysdebug::SetColumnWidth(16);
        jxmodule::InitModules();
        jxsysdebug::Setup(environment.console, false);
    }
}

}  // namespace

int32 tilecut_cut(const jximage& image, const tilecut_grid& grid, const tilecut_options& options,
                  const tilecut_environment& environment, int32* failed)
{
    std::atomic<int32> counter{0};
    std::atomic<int32> failures{0};
    const uint64 columns = grid.columns;
    const uint64 count = columns * grid.rows;
    tilecut_run_tasks(count, environment.threads, [&](uint64 i) {
        tile_task task;
        task.image = &image;
        task.grid = &grid;
        task.options = &options;
        task.writer = &environment.writer;
        task.counter = &counter;
        task.failed = &failures;
        task.column = static_cast<uint32>(i % columns);
        task.row = static_cast<uint32>(i / columns);
        create_tile(task);
    });
    if (failed != nullptr)
        *failed = failures.load();
    return counter.load();
}

tilecut_status tilecut_main(int argc, const char* const* argv, const tilecut_environment& environment)
{
    start_log(environment);
    tilecut_log_banner();
    tilecut_log_usage();

    tilecut_options options;
    tilecut_status status = tilecut_parse_arguments(argc, argv, options);
    if (status != tilecut_status::ok)
        return status;

    // An out-of-memory stop names the image (each tile task names its tile).
    const jxwork_note note(options.input);
    jxlog_info(kTilecutTag, "loading image '%s'...\n", options.input);
    const jximage image = jximage_load(options.input, true, true);
    if (image.components != 3 && image.components != 4) {
        jxlog_info(kTilecutTag, "ERROR:  unsupported number of components = %d\n", image.components);
        return tilecut_status::bad_components;
    }
    jxlog_info(kTilecutTag, "image '%s':  width=%d  height=%d  components=%d\n", options.input,
               image.width, image.height, image.components);

    tilecut_grid grid;
    status = tilecut_make_grid(image.width, image.height, options.a, options.b, grid);
    if (status == tilecut_status::ok)
        status = tilecut_check_grid(grid, options);
    if (status != tilecut_status::ok)
        return status;

    jxlog_info(kTilecutTag, "output folder = '%s'\n", options.output_folder);
    if (options.compressed)
        jxlog_info(kTilecutTag, "generating compressed textures\n");
    else
        jxlog_info(kTilecutTag, "NOT generating compressed textures\n");
    if (options.top_factor > 0)
        jxlog_info(kTilecutTag, "row top downsize factor = %d\n", options.top_factor);
    if (options.bottom_factor > 0)
        jxlog_info(kTilecutTag, "row bottom downsize factor = %d\n", options.bottom_factor);

    // What the tile writes of a run that was killed (interrupted) left behind
    // in the output folder: this run writes every tile anew.
    const jxpath output_directory = options.output_folder.GetDirectory();
    jxsysfile::RemoveStaleTemporaryFiles(output_directory.length != 0 ? output_directory
                                                                      : jxpath(jxstring_view("./")));

    const float64 start = jxsystimer::GetTime();
    int32 failed = 0;
    const int32 created = tilecut_cut(image, grid, options, environment, &failed);
    const float64 seconds = jxsystimer::GetTime() - start;
    jxlog_info(kTilecutTag, "created %d pano's\n", created);
    jxlog_info(kTilecutTag, "time required = %.2f seconds\n", seconds);
    if (failed != 0) {
        // Every failed tile has its own line above; the exit code says it too.
        jxlog_info(kTilecutTag, "ERROR:  %d of %d tiles failed\n", failed, created);
    }
    // A log file that could not be written was told on standard error when it
    // failed; its line here reaches standard output only, and the exit code
    // says it too (after failed tiles, which come first).
    const string8u log_failure = jxsysdebug::FileFailure();
    if (log_failure.length != 0)
        jxlog_info(kTilecutTag, "ERROR:  cannot write the log file 'jx.log': %s\n", log_failure);
    else if (failed == 0)
        jxlog_info(kTilecutTag, "done\n");
    if (failed != 0)
        return tilecut_status::tiles_failed;
    if (jxsysdebug::FileFailure().length != 0)  // also when it failed on the last line
        return tilecut_status::log_not_written;
    return tilecut_status::ok;
}

}  // namespace jx
