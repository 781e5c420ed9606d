// cmp_blocks.h: the 4x4 block encoders behind CMP_ConvertTexture, and the ETC2
// decoder used to check them. Pixels are 16 RGBA byte quadruples (or 16 single
// values) in raster order within the block: pixel 4*y + x.
// Block encoders always succeed; their output decodes to an approximation of
// the input under the standard decoding rules.
#pragma once

#include <cstdint>

namespace cmp {

// How much work the BC1 encoders put into a block. adaptive: a fast fit, and
// a second one where the fast one leaves a large error (the cluster fit on
// blocks of few colours, polished end points on others). thorough: the fast
// fit, the cluster fit and polishing on every block (for textures of few
// blocks, where time does not count).
enum class Bc1Effort { adaptive, thorough };

// BC1 colour block of the R, G, B of 16 pixels (alpha ignored). With
// four_colour_only the block always uses the four-colour palette (first end
// point greater than the second), as the colour half of a BC3 block needs.
// Without it the three-colour palette may be chosen, never its black entry.
void encode_bc1_block(const uint8_t rgba[64], uint8_t out[8], bool four_colour_only,
                      Bc1Effort effort = Bc1Effort::adaptive);

// As encode_bc1_block, the colours fitted in proportion to the pixels'
// weights (0 to 255): a pixel of weight 0 takes no part. A block whose
// pixels all weigh the same gives encode_bc1_block's bytes.
void encode_bc1_block_weighted(const uint8_t rgba[64], const uint8_t weight[16], uint8_t out[8],
                               bool four_colour_only, Bc1Effort effort = Bc1Effort::adaptive);

// BC4 block (also the alpha half of BC3) of 16 single values.
void encode_bc4_block(const uint8_t values[16], uint8_t out[8]);

// How widely the ETC2 and EAC encoders search: usual, a wider search only
// for blocks the first search leaves with a high error; wide, for every
// block it does not fit exactly (for small levels, where that costs little).
enum class Etc2Search { usual, wide };

// ETC2 RGB block (individual, differential, T, H or planar mode) of the R, G,
// B of 16 pixels (alpha ignored).
void encode_etc2_rgb_block(const uint8_t rgba[64], uint8_t out[8], Etc2Search search = Etc2Search::usual);

// As encode_etc2_rgb_block, the colours fitted in proportion to the pixels'
// weights (0 to 255): a pixel of weight 0 takes no part. A block whose
// pixels all weigh the same gives encode_etc2_rgb_block's bytes.
void encode_etc2_rgb_block_weighted(const uint8_t rgba[64], const uint8_t weight[16], uint8_t out[8],
                                    Etc2Search search = Etc2Search::usual);

// EAC alpha block (first half of an ETC2 RGBA block) of 16 single values.
void encode_eac_alpha_block(const uint8_t values[16], uint8_t out[8], Etc2Search search = Etc2Search::usual);

enum class Etc2Mode { individual, differential, t, h, planar };

// The mode an ETC2 RGB block decodes in.
Etc2Mode etc2_block_mode(const uint8_t block[8]);

// Decodes an ETC2 RGB block into the R, G, B of 16 RGBA pixels; alpha becomes 255.
void decode_etc2_rgb_block(const uint8_t block[8], uint8_t rgba[64]);

// Decodes an EAC alpha block into the alpha byte of 16 RGBA pixels.
void decode_eac_alpha_block(const uint8_t block[8], uint8_t rgba[64]);

}  // namespace cmp
