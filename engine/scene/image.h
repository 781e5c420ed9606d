// image.h: the engine's in-memory raster (jximage): interleaved samples of 8
// bits (unsigned), 16 bits (unsigned, little-endian) or 32 bits (float32),
// 1 to 4 per pixel, rows one after another without padding, and a name.
// Pixel access, row flip, component conversions and halving live here; the
// file readers (LoadBMP ... LoadTIFF) are declared here and built in
// image_load.cpp. Uses foundation (lists, strings, log).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"

namespace jx {

class jxpath;

class jximage {
public:
    uint32 width = 0;
    uint32 height = 0;
    uint32 components = 0;  // 1 grey/red, 2 grey+alpha/red+green, 3 RGB, 4 RGBA
    uint32 bits = 0;        // bits per sample: 8, 16 or 32 (float)
    jxlist<uint8> pixels;   // width * height * components * bits/8 bytes
    string8 name;

    // Empty: sizes 0, no pixels, empty name.
    jximage() = default;
    // As Create on an empty image.
    jximage(uint32 width, uint32 height, uint32 components, uint32 bits, const string8& name);
    // Copies are deep (pixel storage of exactly the source's byte count); a
    // move takes the pixel storage and leaves the source's list empty.
    jximage(const jximage&) = default;
    jximage(jximage&&) noexcept = default;
    jximage& operator=(const jximage&) = default;
    jximage& operator=(jximage&&) noexcept = default;

    // Stores the sizes and the name; the pixels become the image's byte
    // count of zero bytes.
    void Create(uint32 width, uint32 height, uint32 components, uint32 bits, const string8& name);
    // As Create, for an image whose size the input decides: false, with the
    // sizes 0 and no pixels (the name set), when the heap refuses the pixels
    // (jxsysmemory::TryAllocate).
    bool TryCreate(uint32 width, uint32 height, uint32 components, uint32 bits, const string8& name);
    // Sizes 0, pixel storage freed; the name stays.
    void Clear();
    // Pixels not empty and all four sizes non-zero.
    bool IsValid() const;
    // The image's byte count from its sizes: width * height * components * bits/8.
    uint64 ByteCount() const;

    // Reverses the row order in place.
    void FlipVertical();

    // (r, g, b, a) of a pixel: 8-bit samples / 255, 16-bit / 65535, float
    // as stored; missing channels 0 and a missing alpha 1. Outside the image
    // (or with no components) all 0; bits other than 8, 16, 32 give (0,0,0,1).
    vector4_float64 GetPixel(uint32 x, uint32 y) const;
    // Writes value * 255 (8 bits) or * 65535 (16 bits), truncated, low 8 or
    // 16 bits kept, for as many channels as the image has (at most 3 or 4).
    // Positions outside the image and float images are left alone. Callers
    // pass values in 0..1.
    void SetPixelRGB(uint32 x, uint32 y, float64 r, float64 g, float64 b);
    void SetPixelRGBA(uint32 x, uint32 y, float64 r, float64 g, float64 b, float64 a);

    // Keeps the first three samples of every pixel (a valid image of at least
    // 3 components); otherwise logs an error and changes nothing.
    void convertorgb();
    // Halves both sides with a 2x2 box filter (integer mean, rounded down).
    // Needs even sides and 8 or 16 bits: otherwise logs an error and returns
    // false. An image without pixels returns false without a message.
    bool ResizeToHalf();
    // Halves until neither side exceeds limit, or until a halving is refused.
    void ResizeToMaxSize(uint32 limit);

    // File readers (image_load.cpp): each replaces the image's content and
    // returns 1 on success or a negative code; flip puts the picture's top
    // row first, otherwise its bottom row.
    int8 LoadBMP(const jxpath& path, bool flip, bool verbose);
    int8 LoadJPEG(const jxpath& path, bool flip, bool verbose);
    int8 LoadPNG(const jxpath& path, bool flip, bool verbose);
    int8 LoadTGA(const jxpath& path, bool flip, bool verbose);
    int8 LoadTIFF(const jxpath& path, bool flip, bool verbose);
};

// pixels := count zero bytes (the earlier content dropped). The pages of a
// large buffer are zeroed, and so first touched, on the worker threads.
// False, with pixels empty, when the heap refuses the block
// (jxsysmemory::TryAllocate).
bool jximage_zero_pixels(jxlist<uint8>& pixels, uint64 count);

// A 4-component copy named "img_rgba" of a 3-component image, alpha opaque
// (255, 65535, or 1.0 for float images), or of a 2-component grey and alpha
// image, the grey repeated into red, green and blue; any other source, or
// pixels the heap refuses (jxsysmemory::TryAllocate), give an empty image.
jximage jximage_convert_to_rgba(const jximage& source);

}  // namespace jx
