// image_load.h: loading an image file into a jximage, the reader picked by
// the file's extension (png, jpg/jpeg, tif/tiff, tga, bmp) or, for a path
// without one, by trying the image extensions in turn. Uses the file system
// and the log of foundation; the decoders are in image_decode_*.cpp.
#pragma once

#include "image.h"
#include "path.h"

// Loads the image at path. flip puts the picture's top row first, otherwise
// its bottom row; verbose adds information lines. A missing, unknown or
// unreadable file gives an invalid image after one error line naming the
// path; a loaded image is named after the given path.
jximage jximage_load(const jxpath& path, bool flip, bool verbose);
