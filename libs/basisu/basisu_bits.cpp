/*
 * Reads bits least-significant first from a byte buffer and decodes canonical Huffman codes from
 * them. bit_reader never fails a read: past the end it yields zero bits, clamps the position and
 * sets a sticky overrun flag, so callers check overrun() after a batch of reads.
 * read_huffman_table reads a small code-length code, uses it to decode per-symbol lengths with run
 * codes, and hands them to huffman_table::build. decode tries a fast lookup table keyed by the
 * next bits and falls back to a bit-by-bit canonical walk. basis_crc16 is a separate byte-wise
 * checksum.
 */
#include "basisu_bits.h"

namespace basist {

// Gathers five bytes from the byte holding m_pos, with bytes past the end read as zero, then drops
// the 0–7 bit offset. That leaves at least 33 valid bits, so n up to 32 works. For example, m_pos
// 11 starts at byte 1 and shifts right by 3.
uint32_t bit_reader::peek_bits(uint32_t n) const {
    if (n == 0)
        return 0;
    const uint64_t size_bytes = m_size_bits / 8;
    const uint64_t first = m_pos / 8;
    uint64_t v = 0;
    for (uint32_t i = 0; i < 5; ++i) {
        if (first + i < size_bytes)
            v |= uint64_t(m_data[first + i]) << (8 * i);
    }
    v >>= (m_pos & 7);
    return uint32_t(v & ((uint64_t(1) << n) - 1));
}

// Clamping to the end keeps later peeks inside the buffer, and the flag records that the data ran
// out.
void bit_reader::skip_bits(uint32_t n) {
    m_pos += n;
    if (m_pos > m_size_bits) {
        m_overrun = true;
        m_pos = m_size_bits;
    }
}

uint32_t bit_reader::get_bits(uint32_t n) {
    const uint32_t v = peek_bits(n);
    skip_bits(n);
    return v;
}

// Each group is k value bits followed by a continue bit at position k. For example, with k 3, 4
// bits are read, the low 3 are placed at the current shift, and bit 3 decides whether to read
// another group. The loop stops at 32 bits of value or on overrun.
uint64_t bit_reader::get_vlc(uint32_t k) {
    const uint32_t mask = (1u << k) - 1;
    uint32_t v = 0;
    uint32_t shift = 0;
    for (;;) {
        const uint32_t c = get_bits(k + 1);
        v |= uint32_t(uint64_t(c & mask) << shift);
        shift += k;
        if (!((c >> k) & 1) || shift >= 32 || m_overrun)
            break;
    }
    return v;
}

// Zero coded symbols leave an empty table, on which decode returns -1. A single coded symbol skips
// the completeness check.
bool huffman_table::build(const uint8_t* lengths, uint32_t num_symbols) {
    m_num_symbols = num_symbols;
    for (uint32_t& c : m_count)
        c = 0;
    m_sorted.clear();
    m_fast.clear();
    m_fast_bits = 0;

    uint32_t coded = 0;
    uint32_t max_length = 0;
    for (uint32_t i = 0; i < num_symbols; ++i) {
        const uint32_t len = lengths[i];
        if (len > kMaxCodeLength)
            return false;
        if (len) {
            ++m_count[len];
            ++coded;
            if (len > max_length)
                max_length = len;
        }
    }
    if (coded == 0)
        return true;
    // Each length len takes 2^(kMaxCodeLength-len) of the code space. For example, lengths 1, 2
    // and 2 fill exactly half, a quarter and a quarter.
    if (coded >= 2) {
        // The code must be complete: the lengths fill the code space exactly.
        uint64_t space = 0;
        for (uint32_t len = 1; len <= kMaxCodeLength; ++len)
            space += uint64_t(m_count[len]) << (kMaxCodeLength - len);
        if (space != (uint64_t(1) << kMaxCodeLength))
            return false;
    }

    // offset[len] is where the symbols of that length start in m_sorted. This gives the canonical
    // order: by length, then by symbol index.
    uint32_t offset[kMaxCodeLength + 2] = {};
    for (uint32_t len = 1; len <= kMaxCodeLength; ++len)
        offset[len + 1] = offset[len] + m_count[len];
    m_sorted.resize(coded);
    for (uint32_t i = 0; i < num_symbols; ++i) {
        if (lengths[i])
            m_sorted[offset[lengths[i]]++] = uint16_t(i);
    }

    // Fast table keyed by the next bits as they arrive (code bits reversed).
    m_fast_bits = max_length < kFastBits ? max_length : kFastBits;
    m_fast.assign(size_t(1) << m_fast_bits, 0);
    // next[len] is the first canonical code of each length, and each one is assigned to symbols in
    // index order below.
    uint32_t next[kMaxCodeLength + 2] = {};
    for (uint32_t len = 1; len < kMaxCodeLength; ++len)
        next[len + 1] = (next[len] + m_count[len]) << 1;
    for (uint32_t i = 0; i < num_symbols; ++i) {
        const uint32_t len = lengths[i];
        if (!len)
            continue;
        const uint32_t code = next[len]++;
        if (len > m_fast_bits)
            continue;
        // Codes arrive least-significant bit first, so each code is reversed and then repeated
        // under every value of the unused high bits. Entries pack symbol<<5|length, and the length
        // is nonzero, so a zero entry means the code is longer than the fast table covers.
        uint32_t rev = 0;
        for (uint32_t b = 0; b < len; ++b)
            rev |= ((code >> b) & 1) << (len - 1 - b);
        for (uint32_t fill = 0; fill < (1u << (m_fast_bits - len)); ++fill)
            m_fast[rev | (fill << len)] = (i << 5) | len;
    }
    return true;
}

// Reads one bit at a time. first is the first canonical code of the current length, so code-first
// indexes the symbols of that length within m_sorted.
int huffman_table::decode_slow(bit_reader& bits) const {
    int code = 0;
    int first = 0;
    int index = 0;
    for (uint32_t len = 1; len <= kMaxCodeLength; ++len) {
        code |= int(bits.get_bit());
        const int count = int(m_count[len]);
        if (code - first < count)
            return m_sorted[size_t(index + code - first)];
        index += count;
        first = (first + count) << 1;
        code <<= 1;
        if (bits.overrun())
            return -1;
    }
    return -1;
}

int huffman_table::decode(bit_reader& bits) const {
    if (m_sorted.empty())
        return -1;
    // Peeking without skipping lets decode_slow restart from the same bit.
    const uint32_t entry = m_fast[bits.peek_bits(m_fast_bits)];
    if (entry) {
        bits.skip_bits(entry & 31);
        return int(entry >> 5);
    }
    return decode_slow(bits);
}

// The layout is a 14-bit symbol count, then a 5-bit count of 3-bit lengths stored in kLengthOrder,
// with the rest of those lengths zero.
bool read_huffman_table(bit_reader& bits, huffman_table& table) {
    // Order in which the lengths of the code-length alphabet are stored.
    static const uint8_t kLengthOrder[21] = {17, 18, 19, 20, 0, 8, 7, 9, 6, 10, 5,
                                             11, 4, 12, 3, 13, 2, 14, 1, 15, 16};
    const uint32_t n = bits.get_bits(14);
    if (n == 0)
        return table.build(nullptr, 0) && !bits.overrun();

    const uint32_t k = bits.get_bits(5);
    if (k < 1 || k > 21)
        return false;
    uint8_t code_lengths[21] = {};
    for (uint32_t i = 0; i < k; ++i)
        code_lengths[kLengthOrder[i]] = uint8_t(bits.get_bits(3));
    huffman_table length_code;
    if (bits.overrun() || !length_code.build(code_lengths, 21))
        return false;

    std::vector<uint8_t> lengths(n, 0);
    uint32_t i = 0;
    while (i < n) {
        const int x = length_code.decode(bits);
        if (x < 0 || bits.overrun())
            return false;
        // 0–16 are literal lengths. 17 and 18 give zero runs of 3–10 and 11–138. 19 and 20 repeat
        // the previous nonzero length 3–6 or 7–134 times. Runs past n are rejected.
        if (x <= 16) {
            lengths[i++] = uint8_t(x);
            continue;
        }
        uint32_t run = 0;
        bool repeat_previous = false;
        switch (x) {
            case 17: run = bits.get_bits(3) + 3; break;
            case 18: run = bits.get_bits(7) + 11; break;
            case 19: run = bits.get_bits(2) + 3; repeat_previous = true; break;
            default: run = bits.get_bits(7) + 7; repeat_previous = true; break;
        }
        if (run > n - i)
            return false;
        uint8_t value = 0;
        if (repeat_previous) {
            if (i == 0 || lengths[i - 1] == 0)
                return false;
            value = lengths[i - 1];
        }
        for (uint32_t r = 0; r < run; ++r)
            lengths[i++] = value;
    }
    if (bits.overrun())
        return false;
    return table.build(lengths.data(), n);
}

// Starts from 0xFFFF, updates one byte at a time without a table, and inverts the result.
uint16_t basis_crc16(const uint8_t* data, size_t size) {
    uint32_t r = 0xFFFF;
    for (size_t i = 0; i < size; ++i) {
        const uint32_t q = (data[i] ^ (r >> 8)) & 0xFF;
        const uint32_t k = (q ^ (q >> 4)) & 0xFF;
        r = ((r << 8) ^ k ^ (k << 5) ^ (k << 12)) & 0xFFFF;
    }
    return uint16_t(r ^ 0xFFFF);
}

}  // namespace basist
