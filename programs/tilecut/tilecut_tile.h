// tilecut_tile.h: one tile of a tilecut run: its block of pixels copied out
// of the source image, its name, and the texture file written from it.
// Uses scene (images) and foundation (paths, log).
#pragma once

#include <atomic>
#include <functional>

#include "jx/scene/image.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/path.h"
#include "tilecut_grid.h"
#include "tilecut_options.h"

namespace jx {

// Writes one tile as a texture file under name: full mip chain, BC1 (three
// components) or BC3 (four) when compressed, else uncompressed levels. On
// failure it raises *errors, logs its own line and returns false.
using tilecut_tile_writer =
    std::function<bool(const jximage& tile, const jxpath& name, bool compressed, uint32* errors)>;

// What one tile task reads. Everything pointed to belongs to the run and
// outlives the task; the image is only read.
struct tile_task {
    const jximage* image = nullptr;
    const tilecut_grid* grid = nullptr;
    const tilecut_options* options = nullptr;
    const tilecut_tile_writer* writer = nullptr;
    std::atomic<int32>* counter = nullptr;   // tasks run (not files written)
    std::atomic<int32>* failed = nullptr;    // tiles not written; may be null
    uint32 column = 0;
    uint32 row = 0;
};

// The body of one tile task: counts itself, logs the line "creating %dx%d:
// '%s'\n" (column, row, tile name), copies its block, writes it through the
// writer and logs the writer's failure as an error line (and counts it in
// failed). Never throws.
void create_tile(const tile_task& task);

// The width x height block of image whose top left pixel is (x, y), as an
// 8-bit image named "tile" with the source's component count. 8-bit sources
// are copied as they are; 16-bit ones scaled as GetPixel/SetPixelRGBA do;
// float ones clamped to 0..1 first. The block lies inside the image.
jximage tilecut_copy_tile(const jximage& image, uint32 x, uint32 y, uint32 width, uint32 height);

}  // namespace jx
