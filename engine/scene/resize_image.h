// resize_image.h: resizing an image to a mip level's size through CImg, and
// bringing 16-bit and float images to 8 bits. Every result is an 8-bit image
// named "img" with the source's component count.
// Uses the image object (image.h) and CImg (header-only, no display, one
// thread per call).
#pragma once

#include <memory>

#include "image.h"
#include "jxtypes.h"

// CImg interpolation indices as the texture settings give them.
enum jxresize_interpolation : uint32 {
    kResizeNearest = 0,
    kResizeLinear = 1,
    kResizeCubic = 2,
    kResizeLanczos = 3,  // any other index is cubic
};

// The source resized to width x height: each channel filtered in float with
// CImg (nearest, linear, cubic or Lanczos by the index; a shrinking axis is
// an area average under cubic and Lanczos), no centring, boundary 0; values
// scaled back to 0..255, clamped (cubic and Lanczos overshoot) and truncated.
// A target equal to the source size gives an 8-bit copy. Samples are read by
// the source's bits (8, 16 or float32 in 0..1). An invalid source, a zero
// target side, bits other than 8, 16 and 32, or a failure inside CImg give an
// empty image.
jximage resize_image(const jximage& source, uint32 width, uint32 height, uint32 interpolation);

// A source prepared once for several resizes, as a mip chain needs: its
// samples are converted to CImg's float planes one time. Resize gives exactly
// what resize_image gives for the same source. The source must outlive it.
class jxresize_source {
public:
    explicit jxresize_source(const jximage& source);
    ~jxresize_source();
    jxresize_source(const jxresize_source&) = delete;
    jxresize_source& operator=(const jxresize_source&) = delete;

    // False when resize_image would refuse the source.
    bool IsValid() const { return valid_; }
    jximage Resize(uint32 width, uint32 height, uint32 interpolation) const;

private:
    struct planes;
    const jximage& source_;
    bool valid_ = false;
    mutable std::unique_ptr<planes> planes_;  // made on the first resize to another size
};

// An 8-bit copy of a valid image: 8-bit samples unchanged, 16-bit samples
// rounded to v * 255 / 65535, float samples clamped to 0..1 and rounded to
// v * 255. Any other image gives an empty image. The name is kept.
jximage image_to_8bit(const jximage& source);
