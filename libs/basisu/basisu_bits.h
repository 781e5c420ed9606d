// basisu_bits.h: the bit reader and the canonical Huffman tables of .basis
// sections (internal to libs/basisu). Bits are read least significant first;
// Huffman codes arrive most significant bit first. Reading past the end of a
// section yields zero bits and marks the reader overrun, which callers treat
// as a corrupt section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace basist {

class bit_reader {
public:
    bit_reader(const uint8_t* data, size_t size) : m_data(data), m_size_bits(uint64_t(size) * 8) {}

    // Reads n bits (n <= 32); the first bit read is the least significant.
    uint32_t get_bits(uint32_t n);
    uint32_t get_bit() { return get_bits(1); }

    // The next n bits (n <= 32) without consuming them; zeros past the end.
    uint32_t peek_bits(uint32_t n) const;
    void skip_bits(uint32_t n);

    // Variable-length number: groups of k data bits plus a "more" bit.
    uint64_t get_vlc(uint32_t k);

    bool overrun() const { return m_overrun; }

private:
    const uint8_t* m_data;
    uint64_t m_size_bits;
    uint64_t m_pos = 0;
    bool m_overrun = false;
};

// A canonical prefix code. An empty table (no symbol has a code) fails every
// decode. A table with exactly one coded symbol is accepted (that symbol's
// code is all zero bits).
class huffman_table {
public:
    static constexpr uint32_t kMaxCodeLength = 16;

    // Builds the code from per-symbol lengths (0 = unused, 1..16). Fails when
    // two or more symbols are coded and the lengths are not a complete code.
    bool build(const uint8_t* lengths, uint32_t num_symbols);

    // The next symbol, or -1 on a bit sequence that is no code.
    int decode(bit_reader& bits) const;

    uint32_t num_symbols() const { return m_num_symbols; }
    bool empty() const { return m_sorted.empty(); }

private:
    static constexpr uint32_t kFastBits = 10;

    int decode_slow(bit_reader& bits) const;

    uint32_t m_num_symbols = 0;
    uint32_t m_count[kMaxCodeLength + 1] = {};
    std::vector<uint16_t> m_sorted;     // coded symbols by (length, symbol)
    std::vector<uint32_t> m_fast;       // by next kFastBits bits: symbol << 5 | length, 0 = slow
    uint32_t m_fast_bits = 0;
};

// Reads one stored Huffman table (symbol count, code-length code, lengths).
// n = 0 gives an empty table and succeeds. Fails on a malformed description.
bool read_huffman_table(bit_reader& bits, huffman_table& table);

// CRC-16 of the file header and data (polynomial 0x1021, initial and final
// value 0xFFFF).
uint16_t basis_crc16(const uint8_t* data, size_t size);

}  // namespace basist
