// image_load.h: loading an image file into a jximage, the reader picked by
// the file's extension (png, jpg/jpeg, tif/tiff, tga, bmp) or, for a path
// without one, by trying the image extensions in turn, and the listener
// that is told of an image's rows while they are decoded. Uses the file
// system and the log of foundation; the decoders are in image_decode_*.cpp.
#pragma once

#include "jx/scene/image.h"
#include "jx/foundation/path.h"

namespace jx {

// Told of an image's rows while a reader decodes them, so that work on the
// rows already in (the texture encoding of a large image) can start before
// the rest are. PNG files that are not interlaced and JPEG files give their
// rows as they decode them, from the image's top with flip and from its
// bottom without; TIFF strips and tiles too (from the other end for a TIFF
// stored bottom row first; at once when it ends for one whose rows lie on
// their side or whose premultiplied alpha is divided out); the other readers
// all at once when they end. Every call comes from the loading thread.
class jximage_row_listener {
public:
    // The image has its sizes and its zeroed pixel storage, which stays at
    // this address until Abandon or the end of the load; no row is final.
    virtual void Begin(const jximage& image) = 0;
    // Rows [first, end) of the image hold their final samples. The range
    // only grows, from the top (first stays 0) or from the bottom (end stays
    // the height), and is the whole image once the load has succeeded.
    virtual void Rows(uint32 first, uint32 end) = 0;
    // The load failed: the pixels may be freed as soon as this returns, so
    // it returns only when nothing of the listener's reads them any more.
    // Nothing more is told of this image.
    virtual void Abandon() = 0;

protected:
    ~jximage_row_listener() = default;
};

// Loads the image at path. flip puts the picture's top row first, otherwise
// its bottom row; verbose adds information lines. A missing, unknown or
// unreadable file gives an invalid image after one error line naming the
// path; a loaded image is named after the given path. A listener, when
// given, is told of the rows as they are decoded.
jximage jximage_load(const jxpath& path, bool flip, bool verbose, jximage_row_listener* listener = nullptr);

}  // namespace jx
