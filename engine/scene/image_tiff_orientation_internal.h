// image_tiff_orientation_internal.h: where the pixels of a TIFF's stored
// raster go in the image. The Orientation tag says where the stored rows
// and columns lie in the picture (mirrored, upside down, on its side); the
// caller asks for the picture's top row or bottom row first. Pure functions
// over buffers; no libtiff.
#pragma once

#include <cstdint>

namespace jx {

// The orientation (1 to 8, as the tag counts them) that takes the stored
// raster to the image: the file's own when the top row comes first, else
// the same with the picture's rows reversed. Values outside 1 to 8 count
// as 1 (row 0 at the top, column 0 at the left), the tag's default.
uint16_t tiff_image_orientation(uint16_t file_orientation, bool top_row_first);

// Puts the pixels of a stored raster of width x height into an image
// buffer in the orientation given (1 to 8). Orientations 5 to 8 lay the
// stored rows on their side: the image is height pixels wide.
class tiff_placement {
public:
    tiff_placement(uint8_t* out, uint32_t stored_width, uint32_t stored_height, uint32_t pixel_bytes,
                   uint16_t orientation);

    uint32_t Width() const { return transposed_ ? stored_height_ : stored_width_; }
    uint32_t Height() const { return transposed_ ? stored_width_ : stored_height_; }

    // Puts count pixels of stored row `row`, from stored column `column`
    // on, from in (pixel_bytes apart): bytes [offset, offset + size) of
    // each pixel, the others left as they are.
    void Put(const uint8_t* in, uint32_t row, uint32_t column, uint32_t count, uint32_t offset,
             uint32_t size) const;

    // The image row that stored row `row` is, left to right, when the
    // orientation keeps stored rows so (1 and 4), else null.
    uint8_t* RowInPlace(uint32_t row) const;

    // The image rows [first, end) that are whole once stored rows [0, rows)
    // are: from the top or from the bottom, or none until every stored row
    // is in when the rows lie on their side.
    void WholeRows(uint32_t rows, uint32_t& first, uint32_t& end) const;

private:
    uint8_t* out_ = nullptr;
    uint32_t stored_width_ = 0;
    uint32_t stored_height_ = 0;
    uint32_t pixel_bytes_ = 0;
    uint16_t orientation_ = 1;
    bool transposed_ = false;
};

}  // namespace jx
