// tilecut_writer.h: the texture encoder behind tilecut's tiles.
// Uses scene (images, the texture encoder).
#pragma once

#include "jx/scene/image.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/path.h"

namespace jx {

// Encodes tile into the ttx texture file name: full mip chain, each level
// resized from the whole tile with Lanczos, BC1 for three components and BC3
// for four when compressed, else uncompressed levels, saved as a compressed
// property file. On failure raises *errors, logs and returns false.
bool tilecut_write_tile(const jximage& tile, const jxpath& name, bool compressed, uint32* errors);

}  // namespace jx
