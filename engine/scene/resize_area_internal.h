// resize_area_internal.h: the area average CImg's resize falls back to on a
// shrinking axis under linear, cubic and Lanczos interpolation, computed
// here with the same float operations in the same order (so the same bytes),
// for several target sizes in one pass over the source. Used by
// resize_image.cpp only.
#pragma once

#include <vector>

#include "image.h"
#include "jxtypes.h"
#include "resize_image.h"

// Resizes a readable source (8, 16 or 32 bits, 1 to 4 components) to every
// size of sizes, each no larger than the source on either side and not 0:
// out[i] receives an 8-bit image of sizes[i] named "img". Where a side keeps
// its length that axis is left as it is. Returns false when memory runs out
// (out is then unspecified).
bool resize_area(const jximage& source, const std::vector<jxresize_size>& sizes, std::vector<jximage>& out);
