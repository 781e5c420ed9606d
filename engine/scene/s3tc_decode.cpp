// s3tc_decode.cpp: S3TC block decoders.
#include "jx/scene/s3tc_decode.h"

namespace jx {

namespace {

// Channels are held as uint32 so that palette sums such as 2 * a + b cannot overflow before the
// division.
struct rgb {
    uint32_t r = 0, g = 0, b = 0;
};

rgb expand_565(uint16_t c) {
    const uint32_t r5 = (c >> 11) & 31, g6 = (c >> 5) & 63, b5 = c & 31;
    // Copies each channel's top bits into the freed low bits so the ends map to 0 and 255: r5 = 31
    // gives 248 | 7 = 255, and r5 = 16 gives 128 | 4 = 132.
    return {(r5 << 3) | (r5 >> 2), (g6 << 2) | (g6 >> 4), (b5 << 3) | (b5 >> 2)};
}

uint16_t read_u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Writes the 4x4 pixel values of one block through put(x, y, pixel) for the
// pixels inside the image.
template <typename Put>
bool walk_blocks(const uint8_t* blocks, uint64_t block_bytes, uint32_t width, uint32_t height,
                 uint64_t pixel_bytes, uint32_t block_size, Put put) {
    // The output must be exactly width * height RGBA bytes; any other size writes nothing and
    // returns false.
    if (pixel_bytes != uint64_t{width} * height * 4) {
        return false;
    }
    // Blocks cover the image rounded up to a multiple of 4 on each side: a width of 5 needs 2
    // blocks across.
    const uint64_t across = (uint64_t{width} + 3) / 4;
    const uint64_t down = (uint64_t{height} + 3) / 4;
    const uint64_t needed = across * down;
    // Null data counts as no blocks, and a partial trailing block is dropped by the division;
    // short data still decodes the blocks present in row-major block order, and the call then
    // returns false.
    const uint64_t present = blocks == nullptr ? 0 : block_bytes / block_size;
    const uint64_t count = present < needed ? present : needed;
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t bx = static_cast<uint32_t>(i % across) * 4;
        const uint32_t by = static_cast<uint32_t>(i / across) * 4;
        const uint8_t* block = blocks + i * block_size;
        // Blocks on the right and bottom edges are clipped to the image, so their outside pixels
        // are skipped.
        for (uint32_t y = 0; y < 4 && by + y < height; ++y) {
            for (uint32_t x = 0; x < 4 && bx + x < width; ++x) {
                // The last argument is the byte offset of the pixel's RGBA quad in the output.
                put(block, x, y, (uint64_t{by + y} * width + bx + x) * 4);
            }
        }
    }
    // True only when every needed block was present; blocks beyond the needed count are ignored.
    return present >= needed;
}

// The four palette entries of a colour block (bytes 0-7 of block).
void colour_palette(const uint8_t* block, bool allow_three_colour, uint8_t (&palette)[4][3]) {
    const uint16_t c0 = read_u16(block), c1 = read_u16(block + 2);
    const rgb a = expand_565(c0), b = expand_565(c1);
    const uint32_t p[4][3] = {
        {a.r, a.g, a.b},
        {b.r, b.g, b.b},
        {(2 * a.r + b.r) / 3, (2 * a.g + b.g) / 3, (2 * a.b + b.b) / 3},
        {(a.r + 2 * b.r) / 3, (a.g + 2 * b.g) / 3, (a.b + 2 * b.b) / 3},
    };
    for (int i = 0; i < 4; ++i) {
        for (int k = 0; k < 3; ++k) {
            palette[i][k] = static_cast<uint8_t>(p[i][k]);
        }
    }
    // When c0 <= c1 the block uses three colours: entry 2 becomes the midpoint and entry 3 black.
    // For a.r = 255 and b.r = 0, the four-colour reds are 255, 0, 170, 85, while the three-colour
    // reds are 255, 0, 127, 0.
    if (allow_three_colour && c0 <= c1) {
        palette[2][0] = static_cast<uint8_t>((a.r + b.r) / 2);
        palette[2][1] = static_cast<uint8_t>((a.g + b.g) / 2);
        palette[2][2] = static_cast<uint8_t>((a.b + b.b) / 2);
        palette[3][0] = palette[3][1] = palette[3][2] = 0;
    }
}

bool decode_colour(const uint8_t* blocks, uint64_t block_bytes, uint32_t width, uint32_t height,
                   uint8_t* pixels, uint64_t pixel_bytes, uint32_t block_size,
                   uint32_t colour_offset, bool allow_three_colour) {
    // put is called for a block's pixels one after another, so the palette and index word are
    // rebuilt only when the block pointer changes.
    const uint8_t* last = nullptr;
    uint8_t palette[4][3] = {};
    uint32_t indices = 0;
    return walk_blocks(blocks, block_bytes, width, height, pixel_bytes, block_size,
                       [&](const uint8_t* block, uint32_t x, uint32_t y, uint64_t at) {
                           const uint8_t* colour = block + colour_offset;
                           if (colour != last) {
                               colour_palette(colour, allow_three_colour, palette);
                               indices = static_cast<uint32_t>(colour[4]) | (colour[5] << 8) |
                                         (colour[6] << 16) | (static_cast<uint32_t>(colour[7]) << 24);
                               last = colour;
                           }
                           // Each pixel takes 2 bits in row-major order within the block, lowest
                           // bits first: pixel (1, 2) reads bits 18 and 19.
                           const uint32_t index = (indices >> (2 * (4 * y + x))) & 3;
                           pixels[at + 0] = palette[index][0];
                           pixels[at + 1] = palette[index][1];
                           pixels[at + 2] = palette[index][2];
                           // Byte 3 is set to 0 here, and the alpha decoders write byte 3 alone,
                           // so for DXT3 and DXT5 the colour must be decoded before the alpha.
                           pixels[at + 3] = 0;
                       });
}

}  // namespace

bool s3tc_decode_dxt1(const uint8_t* blocks, uint64_t block_bytes, uint32_t width,
                      uint32_t height, uint8_t* pixels, uint64_t pixel_bytes) {
    // DXT1 blocks are 8 bytes with colour at offset 0, and three-colour blocks are honoured.
    return decode_colour(blocks, block_bytes, width, height, pixels, pixel_bytes, 8, 0, true);
}

bool s3tc_decode_dxt35_colour(const uint8_t* blocks, uint64_t block_bytes, uint32_t width,
                              uint32_t height, uint8_t* pixels, uint64_t pixel_bytes) {
    // DXT3 and DXT5 blocks are 16 bytes with colour in the second 8 bytes, and colour is always
    // decoded as four colours.
    return decode_colour(blocks, block_bytes, width, height, pixels, pixel_bytes, 16, 8, false);
}

bool s3tc_decode_dxt3_alpha(const uint8_t* blocks, uint64_t block_bytes, uint32_t width,
                            uint32_t height, uint8_t* pixels, uint64_t pixel_bytes) {
    return walk_blocks(blocks, block_bytes, width, height, pixel_bytes, 16,
                       [&](const uint8_t* block, uint32_t x, uint32_t y, uint64_t at) {
                           const uint32_t i = 4 * y + x;
                           // Alpha uses 4 bits per pixel, two per byte with the low nibble first;
                           // multiplying by 17 spreads 0..15 over 0..255, so 15 gives 255.
                           const uint32_t nibble = (block[i / 2] >> (4 * (i & 1))) & 15;
                           pixels[at + 3] = static_cast<uint8_t>(nibble * 17);
                       });
}

bool s3tc_decode_dxt5_alpha(const uint8_t* blocks, uint64_t block_bytes, uint32_t width,
                            uint32_t height, uint8_t* pixels, uint64_t pixel_bytes) {
    return walk_blocks(blocks, block_bytes, width, height, pixel_bytes, 16,
                       [&](const uint8_t* block, uint32_t x, uint32_t y, uint64_t at) {
                           const uint32_t a0 = block[0], a1 = block[1];
                           // The 48 index bits are rebuilt for every pixel from bytes 2 to 7, the
                           // first byte lowest.
                           uint64_t bits = 0;
                           for (int k = 0; k < 6; ++k) {
                               bits |= uint64_t{block[2 + k]} << (8 * k);
                           }
                           // Each pixel takes 3 bits in row-major order: pixel (0, 1) reads bits
                           // 12 to 14.
                           const uint32_t code = (bits >> (3 * (4 * y + x))) & 7;
                           uint32_t alpha = 0;
                           if (code == 0) {
                               alpha = a0;
                           } else if (code == 1) {
                               alpha = a1;
                           } else if (a0 > a1) {
                               // With a0 > a1 the codes give eight values: code 2 is (6 * a0 + a1)
                               // / 7 and code 7 is (a0 + 6 * a1) / 7.
                               alpha = ((8 - code) * a0 + (code - 1) * a1) / 7;
                           } else if (code < 6) {
                               // Otherwise codes 2 to 5 interpolate over fifths, and codes 6 and 7
                               // are fixed at 0 and 255.
                               alpha = ((6 - code) * a0 + (code - 1) * a1) / 5;
                           } else {
                               alpha = code == 6 ? 0 : 255;
                           }
                           pixels[at + 3] = static_cast<uint8_t>(alpha);
                       });
}

bool jxs3tc_decode_dxt1(const jxlist<uint8>& blocks, uint32 width, uint32 height,
                        jxlist<uint8>& pixels) {
    // The list counts are passed as byte sizes, so a pixel list of the wrong length is rejected by
    // walk_blocks.
    return s3tc_decode_dxt1(blocks.Data(), blocks.Count(), width, height, pixels.Data(),
                            pixels.Count());
}

bool jxs3tc_decode_dxt35_colour(const jxlist<uint8>& blocks, uint32 width, uint32 height,
                                jxlist<uint8>& pixels) {
    return s3tc_decode_dxt35_colour(blocks.Data(), blocks.Count(), width, height, pixels.Data(),
                                    pixels.Count());
}

bool jxs3tc_decode_dxt3_alpha(const jxlist<uint8>& blocks, uint32 width, uint32 height,
                              jxlist<uint8>& pixels) {
    return s3tc_decode_dxt3_alpha(blocks.Data(), blocks.Count(), width, height, pixels.Data(),
                                  pixels.Count());
}

bool jxs3tc_decode_dxt5_alpha(const jxlist<uint8>& blocks, uint32 width, uint32 height,
                              jxlist<uint8>& pixels) {
    return s3tc_decode_dxt5_alpha(blocks.Data(), blocks.Count(), width, height, pixels.Data(),
                                  pixels.Count());
}

}  // namespace jx
