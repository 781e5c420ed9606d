// image_tiff_samples_internal.h: the sample conversions of the TIFF reader,
// on decoded rows and images: the samples kept taken out of stored rows
// (packed samples of 1, 2 or 4 bits made bytes, palette indices looked
// up), min-is-white grey turned round, and colours with associated
// (premultiplied) alpha made straight. Pure functions over buffers; no
// libtiff.
#pragma once

#include <cstdint>

namespace jx {

// Colours of a palette, at most 256 entries of 8-bit R, G, B.
using tiff_palette = uint8_t[256][3];

// Takes count samples of bits (1, 2, 4, 8, 16 or 32) each from a stored
// row, the i-th at sample index first + i * stride of the row (samples of
// under 8 bits packed high bit first, as TIFF rows store them), and writes
// them out_stride bytes apart from out. With a palette every sample is an
// index of up to 8 bits and out receives its three colour bytes; without
// one, samples of under 8 bits are scaled to 8 (their largest value
// becoming 255) and larger ones are copied as they are.
void tiff_take_samples(const uint8_t* in, uint64_t first, uint32_t stride, uint32_t bits, uint64_t count,
                       const tiff_palette* palette, uint8_t* out, uint32_t out_stride);

// Turns the first sample (the grey) of every pixel round: white becomes the
// largest value. Samples of 8 or 16 bits (16-bit ones little-endian); other
// samples stay.
void tiff_invert_grey(uint8_t* pixels, uint64_t pixel_count, uint32_t components, uint32_t bits);

// Divides the colour samples of every pixel by its alpha, the last of its
// components (2: grey and alpha, 4: RGB and alpha), rounding to nearest and
// clamping to the largest value; pixels of alpha 0 keep their colours.
// Samples of 8 or 16 bits (little-endian) or 32-bit floats. turned says
// that the grey has been turned round (min-is-white): it is divided as
// stored and turned round again.
void tiff_straighten_alpha(uint8_t* pixels, uint64_t pixel_count, uint32_t components, uint32_t bits,
                           bool turned);

}  // namespace jx
