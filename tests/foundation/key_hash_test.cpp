/*
 * Checks two hash helpers: FNV-1a over the four bytes of a 32-bit value, lowest byte first, and a
 * combine step whose result depends on the order of the hashes fed to it.
 */
#include "jx/foundation/key_hash.h"

#include <gtest/gtest.h>

using namespace jx;

namespace {

TEST(key_hash, fnv1a_over_four_bytes_least_significant_first)
{
    struct Case { uint32 bits; uint64 want; };
    const Case kCases[] = {
        // bits         want: FNV-1a 64 of the bytes
        { 0x64636261u,  0xfc179f83ee0724ddull },  // "abcd"
        { 0,            0x4d25767f9dce13f5ull },  // four zero bytes
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bits);
        EXPECT_EQ(jxhash_fnv1a_32(c.bits), c.want);
    }
    // The static_assert shows the hash can be evaluated at compile time.
    static_assert(jxhash_fnv1a_32(0x64636261u) == 0xfc179f83ee0724ddull);
}

TEST(key_hash, combine_mixes_the_fields_in_order)
{
    EXPECT_EQ(jxhash_combine(0, 5), 5 + 0x9e3779b9ull);
    const uint64 seed = 0x0123456789abcdefull;
    EXPECT_EQ(jxhash_combine(seed, 7), seed ^ (7 + 0x9e3779b9ull + (seed << 6) + (seed >> 2)));
    const uint64 a = jxhash_fnv1a_32(1), b = jxhash_fnv1a_32(2);
    // Combining a then b must differ from combining b then a.
    EXPECT_NE(jxhash_combine(jxhash_combine(0, a), b), jxhash_combine(jxhash_combine(0, b), a));
}

}  // namespace
