// resize_image.h: resizing an image to a mip level's size with CImg's
// filters, and bringing 16-bit and float images to 8 bits. Every result is an
// 8-bit image named "img" with the source's component count.
// Uses the image object (image.h) and CImg (header-only, no display, one
// thread per call). CImg's area average, which every shrinking resize under
// linear, cubic and Lanczos interpolation comes down to, is our own code
// (resize_area.cpp) giving CImg's bytes.
#pragma once

#include <memory>
#include <vector>

#include "jx/scene/image.h"
#include "jx/foundation/jxtypes.h"

namespace jx {

// CImg interpolation indices as the texture settings give them.
enum jxresize_interpolation : uint32 {
    kResizeNearest = 0,
    kResizeLinear = 1,
    kResizeCubic = 2,
    kResizeLanczos = 3,  // any other index is cubic
};

// The source resized to width x height: each channel filtered in float with
// CImg (nearest, linear, cubic or Lanczos by the index; a shrinking axis is
// an area average under linear, cubic and Lanczos), no centring, boundary 0; values
// scaled back to 0..255, clamped (cubic and Lanczos overshoot) and truncated.
// A target equal to the source size gives an 8-bit copy. Samples are read by
// the source's bits (8, 16 or float32 in 0..1). An invalid source, a zero
// target side, bits other than 8, 16 and 32, or a failure inside CImg give an
// empty image.
jximage resize_image(const jximage& source, uint32 width, uint32 height, uint32 interpolation);

// A target size of resize_image_levels.
struct jxresize_size {
    uint32 width = 0;
    uint32 height = 0;
};

// The source resized to every size of sizes, each exactly as resize_image
// gives it (an empty image where resize_image gives one). The sizes that
// shrink or keep each side under linear, cubic or Lanczos interpolation (a
// mip chain) are made together in one pass over the source, without a float
// copy of it, its bands of rows on the worker threads (work_threads.h); the
// other sizes one per task. The bytes do not depend on the number of threads.
std::vector<jximage> resize_image_levels(const jximage& source, const std::vector<jxresize_size>& sizes,
                                         uint32 interpolation);

// The samples a resize reads: an image's storage, which may still be filling
// while the rows already in are read.
struct jxresize_source {
    const uint8* pixels = nullptr;
    uint32 width = 0;
    uint32 height = 0;
    uint32 components = 0;  // 1 to 4
    uint32 bits = 0;        // 8, 16 or 32 (float)
};

// The sizes of a mip chain made from a source whose rows are still coming in:
// after Plan, each band of kBandRows source rows is made by MakeBand once its
// rows are in (bands in any order, several at once on any threads), and
// Finish makes the rest once every band is made. The levels are the bytes
// resize_image_levels gives. The source's storage must stay put until then.
class jxresize_chain {
public:
    static constexpr uint32 kBandRows = 64;

    jxresize_chain();
    ~jxresize_chain();
    jxresize_chain(const jxresize_chain&) = delete;
    jxresize_chain& operator=(const jxresize_chain&) = delete;

    // Plans every size, each smaller than the source on one side at least
    // and larger on neither, under linear, cubic or Lanczos interpolation
    // (an area average on every axis that changes); the levels are allocated.
    // False, planning nothing, for any other size or source, or when memory
    // runs out.
    bool Plan(const jxresize_source& source, const std::vector<jxresize_size>& sizes, uint32 interpolation);
    // Bands to make (0 when nothing is planned or nothing is made by bands).
    uint32 Bands() const;
    // Makes what the band's rows give. May throw std::bad_alloc, after which
    // the levels are not to be used.
    void MakeBand(uint32 band) const;
    // Makes what needs the whole source, on the worker threads. False when
    // memory ran out (the levels are then not to be used).
    bool Finish();

    // Which band makes row `row` of the level of planned size `level`, or
    // kMadeInFinish for a row that Finish makes (one whose source rows lie
    // in two bands or more, or any row of a size made in one pass alone).
    static constexpr uint32 kMadeInFinish = ~uint32(0);
    uint32 BandOfRow(size_t level, uint32 row) const;
    // The level of planned size `level`: allocated by Plan, its rows filled
    // by the bands and Finish. Its storage stays put until TakeLevels' result
    // goes.
    const jximage& Level(size_t level) const { return levels_[level]; }
    // The levels, one per planned size (moved out).
    std::vector<jximage> TakeLevels();

private:
    struct job;
    std::unique_ptr<job> job_;
    std::vector<jximage> levels_;
};

// An 8-bit copy of a valid image: 8-bit samples unchanged, 16-bit samples
// rounded to v * 255 / 65535, float samples clamped to 0..1 and rounded to
// v * 255. Any other image gives an empty image. The name is kept.
jximage image_to_8bit(const jximage& source);

}  // namespace jx
