// image_tiff_rgba_internal.h: libtiff's RGBA reader as the TIFF reader uses
// it, for the layouts it converts (YCbCr, CMYK, RGB of four 8-bit samples):
// begun once per file, colours under unassociated alpha kept as stored
// rather than premultiplied, and its 32-bit pixels made samples.
#pragma once

#include <tiffio.h>

#include <cstdint>

namespace jx {

class tiff_rgba_reader {
public:
    // Begins the reader on the file; a failure reaches the file's error
    // handler and every Read then fails.
    explicit tiff_rgba_reader(TIFF* tif);
    ~tiff_rgba_reader();
    tiff_rgba_reader(const tiff_rgba_reader&) = delete;
    tiff_rgba_reader& operator=(const tiff_rgba_reader&) = delete;

    // Columns [column, column + columns) and rows [row, row + rows) into
    // raster (columns words per row), rows and columns as the file stores
    // them.
    bool ReadStored(uint32_t column, uint32_t row, uint32_t columns, uint32_t rows, uint32_t* raster);
    // The whole image into raster, turned by libtiff into the orientation
    // asked for (which mirrors and turns upside down, but never lays the
    // rows on their side).
    bool ReadWhole(uint32_t width, uint32_t height, uint16_t orientation, uint32_t* raster);

private:
    bool Read(uint32_t column, uint32_t row, uint32_t columns, uint32_t rows, uint16_t orientation,
              uint32_t* raster);

    TIFFRGBAImage img_{};
    bool begun_ = false;
};

// count pixels of a raster row as samples at out: components bytes of each
// word, R, G, B, A in turn (one component: R; three: R, G, B).
void tiff_raster_to_samples(const uint32_t* raster, uint32_t count, uint32_t components, uint8_t* out);

}  // namespace jx
