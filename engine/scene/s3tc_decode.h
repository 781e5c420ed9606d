// s3tc_decode.h: decoders of S3TC (DXT1, DXT3, DXT5) blocks into 4-component
// 8-bit pixels, for reading block-compressed textures back. Colour and alpha
// are decoded by separate calls: the colour decoders leave alpha at 0.
// The jxs3tc_* forms work on the engine's byte lists; uses foundation lists.
#pragma once

#include <cstdint>

#include "jx/foundation/list.h"

namespace jx {

// Every decoder walks the blocks row of blocks by row of blocks, each row
// holding ceil(width / 4) blocks (8 bytes for DXT1, 16 for DXT3 and DXT5),
// and writes width x height pixels of 4 bytes (R, G, B, A) into pixels, which
// must hold exactly width * height * 4 bytes. Edge blocks of sizes that are
// not multiples of 4 are clipped. The result is false, and nothing is
// written, when pixels has the wrong size; it is false too when the blocks
// are fewer than the image needs, in which case only the blocks present are
// decoded.

// DXT1: R, G, B from the colour block, alpha 0.
bool s3tc_decode_dxt1(const uint8_t* blocks, uint64_t block_bytes, uint32_t width,
                      uint32_t height, uint8_t* pixels, uint64_t pixel_bytes);

// DXT3 and DXT5 colour half (bytes 8-15 of each block, always the four-colour
// palette): R, G, B, alpha 0.
bool s3tc_decode_dxt35_colour(const uint8_t* blocks, uint64_t block_bytes, uint32_t width,
                              uint32_t height, uint8_t* pixels, uint64_t pixel_bytes);

// DXT3 alpha half (bytes 0-7, 4 bits per pixel): writes only the alpha bytes.
bool s3tc_decode_dxt3_alpha(const uint8_t* blocks, uint64_t block_bytes, uint32_t width,
                            uint32_t height, uint8_t* pixels, uint64_t pixel_bytes);

// DXT5 alpha half (two endpoints and 3-bit indices): writes only the alpha
// bytes.
bool s3tc_decode_dxt5_alpha(const uint8_t* blocks, uint64_t block_bytes, uint32_t width,
                            uint32_t height, uint8_t* pixels, uint64_t pixel_bytes);

// The same decoders over byte lists: pixels must already hold
// width * height * 4 bytes (a 4-component 8-bit image).
bool jxs3tc_decode_dxt1(const jxlist<uint8>& blocks, uint32 width, uint32 height,
                        jxlist<uint8>& pixels);
bool jxs3tc_decode_dxt35_colour(const jxlist<uint8>& blocks, uint32 width, uint32 height,
                                jxlist<uint8>& pixels);
bool jxs3tc_decode_dxt3_alpha(const jxlist<uint8>& blocks, uint32 width, uint32 height,
                              jxlist<uint8>& pixels);
bool jxs3tc_decode_dxt5_alpha(const jxlist<uint8>& blocks, uint32 width, uint32 height,
                              jxlist<uint8>& pixels);

}  // namespace jx
