/*
 * Turns one tile task into a written texture file. create_tile counts the task, names and logs the
 * tile, copies its block with tilecut_copy_tile and hands the copy to the task's writer; an empty
 * copy, a false writer result or an exception each end in one error line and one increment of
 * failed.
 */
#include "tilecut_tile.h"

#include <cassert>
#include <cstring>
#include <exception>

#include "jx/foundation/log.h"
#include "tilecut_log.h"
#include "jx/foundation/work_note.h"

namespace jx {

namespace {

float64 clamp_unit(float64 v)
{
    return v < 0.0 ? 0.0 : v > 1.0 ? 1.0 : v;
}

}  // namespace

jximage tilecut_copy_tile(const jximage& image, uint32 x, uint32 y, uint32 width, uint32 height)
{
    // The sums are taken in 64 bits so that x + width cannot wrap around uint32 and slip past the
    // check.
    assert(uint64{x} + width <= image.width && uint64{y} + height <= image.height);
    jximage tile;
    // If allocation fails, the tile returned here is not valid; create_tile catches this with
    // IsValid.
    if (!tile.TryCreate(width, height, image.components, 8, string8("tile")))
        return tile;
    // The layouts match, so rows are copied whole: for a width of 256 and 4 components, row_bytes
    // is 1024.
    if (image.bits == 8) {
        const uint64 pixel = image.components;
        const uint64 row_bytes = uint64{width} * pixel;
        for (uint32 j = 0; j < height; ++j) {
            const uint8* from = image.pixels.items + ((uint64{y} + j) * image.width + x) * pixel;
            std::memcpy(tile.pixels.items + j * row_bytes, from, row_bytes);
        }
        return tile;
    }
    // Other depths go through GetPixel one pixel at a time; clamping keeps float values inside the
    // 8-bit range.
    for (uint32 j = 0; j < height; ++j) {
        for (uint32 i = 0; i < width; ++i) {
            const vector4_float64 p = image.GetPixel(x + i, y + j);
            tile.SetPixelRGBA(i, j, clamp_unit(p.x), clamp_unit(p.y), clamp_unit(p.z), clamp_unit(p.w));
        }
    }
    return tile;
}

void create_tile(const tile_task& task)
{
    // The counter is raised before any work, so failed tasks count too.
    task.counter->fetch_add(1);
    const tilecut_grid& grid = *task.grid;
    const jxpath name =
        tilecut_tile_name(task.options->output_folder, task.options->input, grid, task.column, task.row);
    // A whole line: a line left open would be continued by this thread's
    // next tile, and the last one by the count line after it.
    jxlog_info(kTilecutTag, "creating %dx%d: '%s'\n", task.column, task.row, name);
    const jxwork_note note(name);
    uint32 errors = 0;
    bool written = false;
    try {
        const jximage tile = tilecut_copy_tile(*task.image, grid.tile_width * task.column,
                                               grid.tile_height * task.row, grid.tile_width,
                                               grid.tile_height);
        if (tile.IsValid()) {
            written = (*task.writer)(tile, name, task.options->compressed, &errors);
        } else {
            ++errors;
            jxlog_error(kTilecutTag, "(out of memory for a tile of %ux%u)\n", grid.tile_width,
                        grid.tile_height);
        }
    } catch (const std::exception& e) {
        ++errors;
        jxlog_error(kTilecutTag, "(texture '%s': %s)\n", name, e.what());
    } catch (...) {
        ++errors;
        jxlog_error(kTilecutTag, "(texture '%s': unknown failure)\n", name);
    }
    // written stays false on every failure path, giving exactly one line and one count per failed
    // tile.
    if (!written) {
        jxlog_error(kTilecutTag, "(texture '%s' issue compressing. errors=%u)\n\n", name, errors);
        if (task.failed != nullptr)
            task.failed->fetch_add(1);
    }
}

}  // namespace jx
