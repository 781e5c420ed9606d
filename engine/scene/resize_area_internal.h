// resize_area_internal.h: the area average CImg's resize falls back to on a
// shrinking axis under linear, cubic and Lanczos interpolation, computed
// here with the same float operations in the same order (so the same bytes),
// for several target sizes in one pass over the source, and the sample
// conversions both resize paths share. Used by resize_image.cpp and
// resize_area.cpp only.
#pragma once

#include <cstring>
#include <vector>

#include "jx/scene/image.h"
#include "jx/foundation/jxtypes.h"
#include "jx/scene/resize_image.h"

namespace jx {

// A source of fewer pixels is resized on the calling thread alone: sharing
// its work with other threads would cost more than it saves.
constexpr uint64 kSharedSourcePixels = 256 * 256;

// Sample k of samples of bits bits as a value in 0..1 (8 bits / 255, 16
// bits / 65535, floats as stored).
inline float resize_sample(const uint8* p, uint32 bits, uint64 k)
{
    switch (bits) {
    case 8:
        return p[k] * (1.0f / 255.0f);
    case 16:
        return float(p[2 * k] | (p[2 * k + 1] << 8)) * (1.0f / 65535.0f);
    default: {
        float v;
        std::memcpy(&v, p + 4 * k, 4);
        return v;
    }
    }
}

inline float resize_sample(const jximage& image, uint64 k)
{
    return resize_sample(image.pixels.Data(), image.bits, k);
}

// A filtered value in 0..1 as an 8-bit sample: scaled, clamped, truncated.
inline uint8 resize_to_byte(float value)
{
    const float v = value * 255.0f;
    // NaN compares false both ways and ends at 0.
    return v >= 255.0f ? 255 : v > 0.0f ? uint8(v) : 0;
}

// Whether resizing from x from_height to width x height under an
// interpolation index is CImg's area average on every axis that changes:
// linear, cubic and Lanczos average a shrinking axis, and no axis grows.
bool resize_is_area(uint32 from_width, uint32 from_height, uint32 width, uint32 height, uint32 interpolation);

// Resizes a readable source (8, 16 or 32 bits, 1 to 4 components) to every
// size of sizes, each no larger than the source on either side and not 0:
// out[i] receives an 8-bit image of sizes[i] named "img". Where a side keeps
// its length that axis is left as it is. Returns false when memory runs out
// (out is then unspecified).
bool resize_area(const jximage& source, const std::vector<jxresize_size>& sizes, std::vector<jximage>& out);

}  // namespace jx
