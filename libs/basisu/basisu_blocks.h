// basisu_blocks.h: turning one ETC1S block into output (internal to
// libs/basisu): its pixel colours, the ETC1 block, and the table-driven BC1,
// BC4 (BC3 alpha) and EAC (ETC2 alpha) blocks that match the reference
// transcoder byte for byte.
#pragma once

#include <cstdint>

#include "basisu_etc1s.h"

namespace basist {

// Intensity modifiers of ETC1S, by table and selector (ascending order).
extern const int kETC1SModifiers[8][4];

// EAC alpha modifiers, by table and index.
extern const int kEACModifiers[16][8];

// One entry of the constant BC4 and EAC tables: by intensity table, 5-bit
// alpha base and used-selector range (0..3, 1..3, 0..2, 1..2). map holds the
// 3-bit output index of selector k at bits 3k.
struct bc4_fit {
    uint8_t e0 = 0;
    uint8_t e1 = 0;
    uint16_t map = 0;
};
struct eac_fit {
    uint8_t base = 0;
    uint8_t table = 0;
    uint8_t multiplier = 0;
    uint16_t map = 0;
};
extern const bc4_fit kETC1SToBC4[8][32][4];
extern const eac_fit kETC1SToEAC[8][32][4];

// Used-selector ranges of the BC4 and EAC tables, in column order.
extern const uint8_t kAlphaRanges[4][2];

// The exhaustive EAC search the constant EAC table was generated with:
// values[k] for selectors k in lo..hi, first strict minimum of the squared
// error over base (outer), multiplier, table (inner).
eac_fit search_eac_fit(const int values[4], uint32_t lo, uint32_t hi);

// Builds the small BC1 conversion tables; called once by
// basisu_transcoder_init. The larger endpoint-fit tables are built row by row
// on first use (safe from several threads).
void build_bc1_tables();

// The four colours of a block: colours[k] = base + modifier of selector k.
void etc1s_block_colours(const etc1s_endpoint& e, uint8_t colours[4][3]);

// 8-byte ETC1 block (differential, zero delta, flip bit 0).
void write_etc1_block(const etc1s_endpoint& e, const etc1s_selector& s, uint8_t* out);

// 8-byte BC1 block; with forbid_three_colour the block always uses the
// four-colour mode (as the colour half of BC3 needs).
void write_bc1_block(const etc1s_endpoint& e, const etc1s_selector& s, bool forbid_three_colour,
                     uint8_t* out);

// 8-byte BC4 and EAC blocks from an alpha-slice block (alpha = R channel).
void write_bc4_block(const etc1s_endpoint& e, const etc1s_selector& s, uint8_t* out);
void write_eac_block(const etc1s_endpoint& e, const etc1s_selector& s, uint8_t* out);

// The alpha halves written when the file has no alpha slices (alpha 255).
extern const uint8_t kOpaqueBC4Block[8];
extern const uint8_t kOpaqueEACBlock[8];

}  // namespace basist
