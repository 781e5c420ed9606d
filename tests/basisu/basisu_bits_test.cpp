// Tests of the .basis bit reader and canonical Huffman tables: which code
// length sets are accepted, decoding on the fast and the long-code path, and
// bounded reads past the end.
#include "jx/basisu/basisu_bits.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using basist::bit_reader;
using basist::huffman_table;

TEST(basisu_huffman, accepts_only_complete_codes_or_a_single_symbol) {
    struct lengths_case {
        const char* what;
        std::vector<uint8_t> lengths;
        bool ok;
    };
    const lengths_case kCases[] = {
        // what                 lengths          ok
        {"two of length 1",     {1, 1},          true},
        {"1, 2, 2",             {1, 2, 0, 2},    true},
        {"incomplete",          {1, 2},          false},
        {"oversubscribed",      {1, 1, 1},       false},
        {"one symbol",          {0, 0, 1},       true},
        {"no symbol",           {0, 0, 0},       true},
        {"length 17",           {17, 1},         false},
    };
    for (const lengths_case& c : kCases) {
        SCOPED_TRACE(c.what);
        huffman_table t;
        EXPECT_EQ(t.build(c.lengths.data(), uint32_t(c.lengths.size())), c.ok);
    }
}

TEST(basisu_huffman, single_symbol_costs_one_zero_bit) {
    const uint8_t lengths[] = {0, 1};
    huffman_table t;
    ASSERT_TRUE(t.build(lengths, 2));
    const uint8_t zeros[] = {0x00};
    bit_reader bits(zeros, 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(t.decode(bits), 1);
    EXPECT_FALSE(bits.overrun());
    const uint8_t one[] = {0x01};
    bit_reader bad(one, 1);
    EXPECT_EQ(t.decode(bad), -1);

    huffman_table empty;
    ASSERT_TRUE(empty.build(lengths, 1));
    bit_reader any(zeros, 1);
    EXPECT_EQ(empty.decode(any), -1);
}

TEST(basisu_huffman, decodes_long_codes_past_the_fast_table) {
    // Lengths 1..16 plus a second 16: codes 0, 10, 110, ..., 1111111111111110
    // (symbol 15) and sixteen ones (symbol 16). Codes arrive first bit first.
    std::vector<uint8_t> lengths;
    for (uint8_t len = 1; len <= 16; ++len)
        lengths.push_back(len);
    lengths.push_back(16);
    huffman_table t;
    ASSERT_TRUE(t.build(lengths.data(), uint32_t(lengths.size())));
    struct code_case {
        std::vector<uint8_t> stream;
        int symbol;
    };
    const code_case kCodes[] = {
        // stream (LSB first)   symbol
        {{0x00},                0},
        {{0x01},                1},       // 1 0
        {{0xFF, 0x01},          9},       // nine ones then 0 (fast table)
        {{0xFF, 0x07},          11},      // eleven ones then 0 (long code)
        {{0xFF, 0x7F},          15},
        {{0xFF, 0xFF},          16},
    };
    for (const code_case& c : kCodes) {
        SCOPED_TRACE(c.symbol);
        bit_reader bits(c.stream.data(), c.stream.size());
        EXPECT_EQ(t.decode(bits), c.symbol);
        EXPECT_FALSE(bits.overrun());
    }
    // Cut short: the code runs off the end, which the reader reports.
    const uint8_t cut[] = {0xFF};
    bit_reader bits(cut, 1);
    t.decode(bits);
    EXPECT_TRUE(bits.overrun());
}

TEST(basisu_bits, reads_fields_and_numbers_least_significant_first) {
    const uint8_t data[] = {0x33, 0x00, 0xA5};
    bit_reader bits(data, sizeof(data));
    EXPECT_EQ(bits.get_vlc(4), 19u);     // 3 with "more", then 1 << 4
    EXPECT_EQ(bits.get_bits(6), 0u);     // rest of byte 1
    EXPECT_EQ(bits.get_bits(4), 0x5u);
    EXPECT_EQ(bits.get_bits(4), 0xAu);
    EXPECT_FALSE(bits.overrun());
    EXPECT_EQ(bits.get_bits(1), 0u);
    EXPECT_TRUE(bits.overrun());

    // A number of "more" groups stops at 32 bits instead of reading on.
    const std::vector<uint8_t> ones(64, 0xFF);
    bit_reader many(ones.data(), ones.size());
    EXPECT_EQ(many.get_vlc(4), 0xFFFFFFFFu);
    EXPECT_FALSE(many.overrun());
}

}  // namespace
