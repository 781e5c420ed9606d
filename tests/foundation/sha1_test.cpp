/*
 * Checks jxsha1_result, which hashes a byte buffer when it is constructed. It is tested against
 * known digests, against the empty message, and at message lengths around the 64-byte block
 * boundary. Hex turns the digest into lowercase hex text so each case compares against a plain
 * string.
 */
#include "jx/foundation/sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

using namespace jx;

namespace
{

std::string Hex(const jxsha1_result& r)
{
    std::string s;
    char b[3];
    for (uint8 v : r.GetDigest())
    {
        // The 3-byte buffer holds two hex digits and the terminating zero for each digest byte.
        snprintf(b, sizeof(b), "%02x", v);
        s += b;
    }
    return s;
}

TEST(Sha1, published_vectors)
{
    struct Case { std::string message; const char* want; };
    const Case kCases[] = {
        // FIPS 180-1 examples and RFC 3174 test 4
        { "abc",                                                      "a9993e364706816aba3e25717850c26c9cd0d89d" },
        { "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",      "84983e441c3bd26ebaae4aa1f95129e5e54670f1" },
        { std::string(1000000, 'a'),                                  "34aa973cd4c4daa4f61eeb2bdbad27316534016f" },
        { [] { std::string s; for (int i = 0; i < 80; ++i) s += "01234567"; return s; }(),
                                                                      "dea356a2cddd90c7a7ecedc5ebb563934f460452" },
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.message.substr(0, 60));
        const jxsha1_result r(c.message.data(), c.message.size());
        EXPECT_TRUE(r.valid);
        EXPECT_EQ(Hex(r), c.want);
    }
}

// A null pointer counts as no data even with a length of 5, and a zero length ignores the pointer.
// Both give the empty-message digest and stay valid.
TEST(Sha1, no_data_gives_the_empty_message_digest)
{
    const char* kEmpty = "da39a3ee5e6b4b0d3255bfef95601890afd80709";
    const jxsha1_result null_data(nullptr, 5);
    const jxsha1_result zero_length("abc", 0);
    EXPECT_TRUE(null_data.valid);
    EXPECT_TRUE(zero_length.valid);
    EXPECT_EQ(Hex(null_data), kEmpty);
    EXPECT_EQ(Hex(zero_length), kEmpty);
}

// Padding adds a 0x80 byte and an 8-byte bit count, so up to 55 message bytes fit one 64-byte
// block, since 55 + 1 + 8 = 64. Lengths from 56 to 63 need a second block. Lengths 119 and 120
// test the same edge one block later.
TEST(Sha1, padding_around_the_block_boundary)
{
    // Message byte i = (i * 7 + 3) mod 256; lengths where the 0x80 byte and
    // the bit count do or do not fit in the last block.
    struct Case { size_t length; const char* want; };
    const Case kCases[] = {
        { 55,  "ddf57317ef34bfee3b6df83d359098930eb278bc" },  // count fits exactly
        { 56,  "a0d492bb0fc889d0eca3bc137066ab6f4f74f369" },  // 0x80 at 56: one more block
        { 57,  "11a02dcf95859677a62e75024067c22b165d890f" },
        { 63,  "c55856749bef509bdfe6bfebfc7bf4e793e82132" },  // 0x80 at the last byte
        { 64,  "bede92be29c3874e1b54ddc77988d606fc857a8e" },  // a whole block, padding alone
        { 65,  "b05a80522b053d6dc7e0a517d0e70212c7dad11f" },
        { 119, "504e27376a6e0f0dba8295b85cb25dc4dfa17d23" },
        { 120, "82134b02fb3f702491be9bed581eeab59334acb2" },
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(c.length);
        std::vector<uint8> m(c.length);
        for (size_t i = 0; i < c.length; ++i)
            m[i] = uint8(i * 7 + 3);
        EXPECT_EQ(Hex(jxsha1_result(m.data(), m.size())), c.want);
    }
}

} // namespace
