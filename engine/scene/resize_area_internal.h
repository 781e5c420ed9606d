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

// The weight of a pixel's colour when colour is filtered by alpha: its alpha
// (clamped to 0..1) with 2^-20 added where it falls short of 1, so that a
// fully opaque neighbourhood weighs exactly 1 throughout and a fully
// transparent one keeps its plain colour.
constexpr float kAlphaFloor = 1.0f / 1048576.0f;
inline float resize_alpha_weight(float alpha)
{
    const float a = alpha > 1.0f ? 1.0f : alpha > 0.0f ? alpha : 0.0f;
    return a * (1.0f - kAlphaFloor) + kAlphaFloor;
}

// A colour filtered weighted by alpha (the filter of colour times
// resize_alpha_weight) as an 8-bit sample, given the filtered alpha (the
// filtered weight follows from it, the filter being linear): divided by the
// weight, scaled, clamped, truncated. Where the weight is 1 (every pixel
// opaque) this is resize_to_byte's byte; elsewhere a margin of 1/256 keeps
// the two sums' float error from costing a whole level.
inline uint8 resize_to_byte_by_alpha(float weighted, float alpha)
{
    const float w = resize_alpha_weight(alpha);
    if (w == 1.0f)
        return resize_to_byte(weighted);
    const float v = weighted / w * 255.0f + 1.0f / 256.0f;
    return v >= 255.0f ? 255 : v > 0.0f ? uint8(v) : 0;
}

// Writes the n filtered values of an output row (value(j), j < n, pixels
// of components interleaved) as bytes: each by resize_to_byte, or with
// by_alpha (four components) the colour by resize_to_byte_by_alpha.
template <typename Value>
void resize_store_row(bool by_alpha, uint64 n, uint8* out, Value value)
{
    if (!by_alpha) {
        for (uint64 j = 0; j < n; ++j)
            out[j] = resize_to_byte(value(j));
        return;
    }
    for (uint64 j = 0; j + 4 <= n; j += 4) {
        const float alpha = value(j + 3);
        for (uint64 k = 0; k < 3; ++k)
            out[j + k] = resize_to_byte_by_alpha(value(j + k), alpha);
        out[j + 3] = resize_to_byte(alpha);
    }
}

// Whether resizing from x from_height to width x height under an
// interpolation index is CImg's area average on every axis that changes:
// linear, cubic and Lanczos average a shrinking axis, and no axis grows.
bool resize_is_area(uint32 from_width, uint32 from_height, uint32 width, uint32 height, uint32 interpolation);

// Resizes a readable source (8, 16 or 32 bits, 1 to 4 components) to every
// size of sizes, each no larger than the source on either side and not 0:
// out[i] receives an 8-bit image of sizes[i] named "img". Where a side keeps
// its length that axis is left as it is. Colour as resize_image_levels
// filters it. Returns false when memory runs out (out is then unspecified).
bool resize_area(const jximage& source, const std::vector<jxresize_size>& sizes, jxresize_colour colour,
                 std::vector<jximage>& out);

}  // namespace jx
