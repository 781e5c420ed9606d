// basisu_etc1s.h: ETC1S data of a .basis file (internal to libs/basisu): the
// endpoint and selector codebooks, the slice code tables and the decoding of
// one slice into per-block endpoint and selector entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "basisu_bits.h"

namespace basist {

// A codebook endpoint: 5-bit base colour and intensity table 0..7.
struct etc1s_endpoint {
    uint8_t r = 0;
    uint8_t g = 0;
    uint8_t b = 0;
    uint8_t t = 0;
};

// A codebook selector entry: row y holds pixel x's selector (0..3, in
// ascending modifier order) in bits 2x..2x+1. lo/hi are the smallest and
// largest selector used, used the number of distinct selectors.
struct etc1s_selector {
    uint8_t rows[4] = {};
    uint8_t lo = 0;
    uint8_t hi = 0;
    uint8_t used = 0;

    uint32_t at(uint32_t x, uint32_t y) const { return (rows[y] >> (2 * x)) & 3; }
};

// Everything start_transcoding decodes once per file.
struct etc1s_tables {
    std::vector<etc1s_endpoint> endpoints;
    std::vector<etc1s_selector> selectors;
    huffman_table prediction;      // endpoint-prediction groups (256 = repeat)
    huffman_table endpoint_delta;  // endpoint index deltas
    huffman_table selector;        // selector indices, history references, run start
    huffman_table run;             // selector run lengths
    uint32_t history_size = 0;
};

// Each returns false on a malformed section.
bool decode_endpoint_codebook(const uint8_t* data, size_t size, uint32_t count,
                              std::vector<etc1s_endpoint>& out);
bool decode_selector_codebook(const uint8_t* data, size_t size, uint32_t count,
                              std::vector<etc1s_selector>& out);
bool decode_slice_tables(const uint8_t* data, size_t size, etc1s_tables& tables);

// Receives the blocks of a slice in raster order.
class etc1s_block_sink {
public:
    virtual ~etc1s_block_sink() = default;
    virtual void block(uint32_t x, uint32_t y, const etc1s_endpoint& e, const etc1s_selector& s) = 0;
};

// Decodes a slice of nbx x nby blocks. Fails (possibly after some blocks were
// delivered) on corrupt or truncated data.
bool decode_etc1s_slice(const etc1s_tables& tables, const uint8_t* data, size_t size, uint32_t nbx,
                        uint32_t nby, etc1s_block_sink& sink);

}  // namespace basist
