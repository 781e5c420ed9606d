// image_tiff_orientation.cpp: the eight orientations of a TIFF raster.
#include "jx/scene/image_tiff_orientation_internal.h"

#include <cstring>

namespace jx {

namespace {

// How stored row r and column c of a raster of width W and height H land
// in the image, by orientation: across (x) and down (y) are c and r, or r
// and c when the rows lie on their side, each counted from the far end
// when mirrored (W-1-c, H-1-r).
struct orientation_row {
    bool transposed;  // x from r and y from c
    bool mirror_x;
    bool mirror_y;
};

constexpr orientation_row kOrientations[] = {
    //  transposed  mirror_x  mirror_y     tag: where row 0 and column 0 lie
    {   false,      false,    false },  // 1: top, left
    {   false,      true,     false },  // 2: top, right
    {   false,      true,     true  },  // 3: bottom, right
    {   false,      false,    true  },  // 4: bottom, left
    {   true,       false,    false },  // 5: left, top
    {   true,       true,     false },  // 6: right, top
    {   true,       true,     true  },  // 7: right, bottom
    {   true,       false,    true  },  // 8: left, bottom
};
static_assert(sizeof(kOrientations) / sizeof(kOrientations[0]) == 8);

const orientation_row& row_of(uint16_t orientation) {
    return kOrientations[orientation >= 1 && orientation <= 8 ? orientation - 1 : 0];
}

}  // namespace

uint16_t tiff_image_orientation(uint16_t file_orientation, bool top_row_first) {
    const uint16_t own = file_orientation >= 1 && file_orientation <= 8 ? file_orientation : 1;
    if (top_row_first) {
        return own;
    }
    const orientation_row& o = row_of(own);
    for (uint16_t i = 0; i < 8; ++i) {
        const orientation_row& r = kOrientations[i];
        if (r.transposed == o.transposed && r.mirror_x == o.mirror_x && r.mirror_y != o.mirror_y) {
            return uint16_t(i + 1);
        }
    }
    return own;
}

tiff_placement::tiff_placement(uint8_t* out, uint32_t stored_width, uint32_t stored_height, uint32_t pixel_bytes,
                               uint16_t orientation)
    : out_(out),
      stored_width_(stored_width),
      stored_height_(stored_height),
      pixel_bytes_(pixel_bytes),
      orientation_(orientation >= 1 && orientation <= 8 ? orientation : 1),
      transposed_(row_of(orientation).transposed) {}

void tiff_placement::Put(const uint8_t* in, uint32_t row, uint32_t column, uint32_t count, uint32_t offset,
                         uint32_t size) const {
    if (count == 0) {
        return;
    }
    const orientation_row& o = row_of(orientation_);
    const int64_t w = stored_width_, h = stored_height_, r = row, c = column;
    const int64_t pixel = pixel_bytes_;
    int64_t x, y;
    int64_t step;  // bytes from one stored column's pixel to the next's
    if (o.transposed) {
        x = o.mirror_x ? h - 1 - r : r;
        y = o.mirror_y ? w - 1 - c : c;
        step = (o.mirror_y ? -h : h) * pixel;
    } else {
        x = o.mirror_x ? w - 1 - c : c;
        y = o.mirror_y ? h - 1 - r : r;
        step = o.mirror_x ? -pixel : pixel;
    }
    const int64_t start = (y * int64_t{Width()} + x) * pixel + offset;
    if (step == pixel && size == pixel_bytes_) {
        std::memcpy(out_ + start, in, uint64_t{count} * pixel_bytes_);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        std::memcpy(out_ + (start + int64_t{i} * step), in + uint64_t{i} * pixel_bytes_ + offset, size);
    }
}

uint8_t* tiff_placement::RowInPlace(uint32_t row) const {
    const orientation_row& o = row_of(orientation_);
    if (o.transposed || o.mirror_x) {
        return nullptr;
    }
    const uint64_t y = o.mirror_y ? stored_height_ - 1 - row : row;
    return out_ + y * stored_width_ * pixel_bytes_;
}

void tiff_placement::WholeRows(uint32_t rows, uint32_t& first, uint32_t& end) const {
    const orientation_row& o = row_of(orientation_);
    first = end = 0;
    if (o.transposed) {
        if (rows >= stored_height_) {
            end = Height();
        }
    } else if (o.mirror_y) {
        first = stored_height_ - rows;
        end = stored_height_;
    } else {
        end = rows;
    }
}

}  // namespace jx
