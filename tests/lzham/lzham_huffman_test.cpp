// The adaptive Huffman procedures against the reference routines' figures,
// the distance slots and the header bytes.
#include <gtest/gtest.h>

#include <vector>

#include "jx/lzham/lzham_internal.h"

namespace
{

// Returns one code length per count, in symbol order, from huffman_lengths over the whole vector.
std::vector<uint8_t> lengths_of(const std::vector<uint16_t>& counts)
{
    std::vector<uint8_t> len(counts.size());
    lzham::huffman_lengths(counts.data(), uint32_t(counts.size()), len.data());
    return len;
}

} // namespace

TEST(lzham_huffman, code_lengths_match_reference_including_tie_rules)
{
    struct Case
    {
        std::vector<uint16_t> counts;
        std::vector<uint8_t> lengths;
    };
    // Every expected set fills the code space exactly. In the first, two 2-bit, one 3-bit, three
    // 4-bit and six 5-bit codes give 2/4 + 1/8 + 3/16 + 6/32 = 1.
    const Case kCases[] = {
        {{5, 1, 3, 3, 1, 8, 2, 1, 3, 13, 1, 2}, {3, 5, 4, 4, 5, 2, 5, 5, 4, 2, 5, 5}},
        {{1, 1, 1, 1, 1}, {3, 3, 2, 2, 2}}, // ties: lower symbols get the longer codes
        // needs the 16-bit limiter (unlimited: 10 20 2 19 11 20 4 15 7 13 1 18 3 17 8 14 6 12 16 5 9)
        {{144, 1, 6765, 2, 89, 1, 2584, 13, 610, 34, 10946, 3, 4181, 5, 377, 21, 987, 55, 8, 1597, 233},
         {10, 16, 2, 16, 11, 16, 4, 16, 7, 13, 1, 16, 3, 16, 8, 16, 6, 12, 16, 5, 9}},
    };
    for (const Case& c : kCases)
    {
        EXPECT_EQ(lengths_of(c.counts), c.lengths);
    }
}

TEST(lzham_huffman, flat_initial_codes)
{
    uint8_t len[lzham::kMaxSymbols];
    // With 256 ≤ 330 < 512, 512 − 330 = 182 symbols get 8 bits and the remaining 148, the lowest
    // ones (0..147), get 9.
    lzham::flat_lengths(330, len); // main table at D = 21
    EXPECT_EQ(len[0], 9);
    EXPECT_EQ(len[147], 9);
    EXPECT_EQ(len[148], 8);
    EXPECT_EQ(len[329], 8);
    // 257 symbols leave 255 eight-bit codes and two 9-bit ones, for symbols 0 and 1.
    lzham::flat_lengths(257, len);
    EXPECT_EQ(len[0], 9);
    EXPECT_EQ(len[1], 9);
    EXPECT_EQ(len[2], 8);
    // Below 256 the lengths drop a bit: 256 − 250 = 6 codes of 7 bits, so symbols 0..243 take 8
    // bits and 244..249 take 7.
    lzham::flat_lengths(250, len);
    EXPECT_EQ(len[243], 8);
    EXPECT_EQ(len[244], 7);

    // Canonical codes: symbol 148 is 00000000, symbol 0 the 9-bit 364.
    lzham::HuffTable t;
    // The 182 eight-bit codes come first, 0..181 for symbols 148..329. The next code doubled, 182
    // · 2 = 364, opens the 9-bit codes at symbol 0.
    t.init(330, lzham::update_schedule(20, 0, 0), false);
    EXPECT_EQ(t.code[148], 0);
    EXPECT_EQ(t.code[0], 364);
}

TEST(lzham_huffman, adaptive_table_rebuild_schedule)
{
    // Both tables see the same symbols, and the one built with the last argument true must reach
    // the same lengths as the other at every checkpoint.
    lzham::HuffTable enc, dec;
    enc.init(16, lzham::update_schedule(20, 0, 0), false);
    dec.init(16, lzham::update_schedule(20, 0, 0), true);
    auto symbol = [](uint32_t i) -> uint32_t {
        // For i mod 7 = 0..6 this gives 0, 4, 3, 4, 0, 5, 5, so only 0, 3, 4 and 5 come from it.
        // Every fifth i gives 9..11 and every 97th gives 15, so symbols 1, 2, 6, 7, 8 and 12..14
        // never occur.
        uint32_t s = (i * i + 3 * i) % 7;
        if (i % 5 == 0)
        {
            s = 9 + i % 3;
        }
        if (i % 97 == 0)
        {
            s = 15;
        }
        return s;
    };
    struct Checkpoint
    {
        uint32_t after;
        std::vector<uint8_t> lengths;
        uint32_t next_cycle;
    };
    // The checkpoints are spaced by the cycles before them, 16 + 192 = 208 and 208 + 2304 = 2512,
    // and each cycle is twelve times the last. The never-seen symbols end at the longest lengths,
    // 9 bits by the last checkpoint.
    const Checkpoint kPoints[] = {
        {16, {3, 5, 5, 3, 3, 3, 5, 5, 5, 4, 4, 4, 5, 5, 5, 4}, 192},
        {208, {2, 8, 8, 3, 2, 3, 8, 8, 7, 4, 4, 4, 7, 7, 7, 6}, 2304},
        {2512, {2, 9, 9, 4, 2, 2, 9, 9, 9, 4, 5, 4, 9, 9, 9, 6}, 27648},
    };
    // Before any symbol is noted, the 16 symbols get a flat 4-bit code each.
    EXPECT_EQ(std::vector<uint8_t>(enc.len, enc.len + 16), std::vector<uint8_t>(16, 4));
    uint32_t i = 0;
    for (const Checkpoint& cp : kPoints)
    {
        // i carries over from one checkpoint to the next, so the symbol sequence continues rather
        // than restarting.
        for (; i < cp.after; ++i)
        {
            enc.note(symbol(i));
            dec.note(symbol(i));
        }
        SCOPED_TRACE(cp.after);
        EXPECT_EQ(std::vector<uint8_t>(enc.len, enc.len + 16), cp.lengths);
        EXPECT_EQ(std::vector<uint8_t>(dec.len, dec.len + 16), cp.lengths);
        EXPECT_EQ(enc.cycle, cp.next_cycle);
    }
}

TEST(lzham_huffman, distance_slots_and_header_bytes)
{
    EXPECT_EQ(lzham::slot_count(15), 30u);
    EXPECT_EQ(lzham::slot_count(21), 42u);
    EXPECT_EQ(lzham::slot_count(28), 58u);
    EXPECT_EQ(lzham::slot_count(29), 66u);
    EXPECT_EQ(lzham::main_symbol_count(21), 330u);
    // Each distance must fall in its slot's range, from base through base + 2^extra − 1, or base
    // alone when extra is 0.
    for (uint32_t d : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 100u, 4096u, 32767u, 0x7FFFFFFu, 0x8000000u, 0x9FFFFFFu, 0xA000000u, 0x1FFFFFFFu})
    {
        SCOPED_TRACE(d);
        const uint32_t s = lzham::slot_of(d);
        EXPECT_LE(lzham::kSlots[s].base, d);
        EXPECT_LT(d - lzham::kSlots[s].base, 1u << lzham::kSlots[s].extra | (lzham::kSlots[s].extra == 0));
    }
    struct Case
    {
        uint32_t dict, level;
        uint8_t cmf, flg;
    };
    // As zlib requires, each CMF · 256 + FLG is a multiple of 31, e.g. 0x6E8F = 28303 = 31 · 913.
    const Case kCases[] = {
        {15, 0, 0x0E, 0x0C}, {15, 4, 0x0E, 0xC6}, {17, 4, 0x2E, 0xDD}, {18, 0, 0x3E, 0x00},
        {21, 2, 0x6E, 0x8F}, {21, 3, 0x6E, 0x8F}, {25, 2, 0xAE, 0x9E}, {29, 1, 0xEE, 0x50},
    };
    for (const Case& c : kCases)
    {
        uint8_t h[2];
        lzham::zlib_header(c.dict, c.level, h);
        EXPECT_EQ(h[0], c.cmf);
        EXPECT_EQ(h[1], c.flg);
    }
}
