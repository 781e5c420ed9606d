/*
 * Checks that jxstringhash gives one value for the same text whatever carries it (a literal, a
 * pointer and length, string8, string8u or jxstring_view), and that jxstring_view keeps its text's
 * length and hash. The static_asserts pin values at compile time, so a change to the hashing stops
 * the build rather than a test run. The TESTs cover the runtime forms, zero bytes inside a range
 * and how bytes above 0x7F are widened.
 */
#include "jx/foundation/string_view.h"

#include <gtest/gtest.h>

#include "jx/foundation/string8.h"

using namespace jx;

// Fixed at compile time: these are constant expressions.
static_assert(jxstringhash("").value == 0xaf63bd4c8601b7dfull);
static_assert(jxstringhash("abc").value == 0xfc17bb83ee075471ull);
static_assert(jxstringhash::HashLiteral("abc") == 0xfc17bb83ee075471ull);
static_assert(jxstringhash("string8u").value == 0xbdd1ac684b2ddb9dull);
static_assert(jxstringhash("quaternion_float64").value == 0xbaaff7597da4879aull);
static_assert(jxstring_view("ttx").length == 3);
// A literal view hashes exactly its length, so the terminating zero is not part of its hash.
static_assert(jxstring_view("ttx").hash == jxstringhash("ttx", 3));
constexpr jxstring_view kTag = "jxfile_properties";
// kTag is constexpr, so its hash is computed during compilation.
static_assert(kTag.hash.value == jxstringhash::HashLiteral("jxfile_properties"));

TEST(jxstringhash, empty_text_has_the_same_hash_in_every_form)
{
    // The cast picks the pointer-and-length constructor over the literal-array one; with length 0
    // it must still give the empty literal's value.
    EXPECT_EQ(jxstringhash(static_cast<const char*>(""), 0).value, 0xaf63bd4c8601b7dfull);
    EXPECT_EQ(jxstringhash(string8()).value, 0xaf63bd4c8601b7dfull);
    EXPECT_EQ(jxstringhash(string8u()).value, 0xaf63bd4c8601b7dfull);
    EXPECT_EQ(jxstring_view().hash.value, 0xaf63bd4c8601b7dfull);
}

TEST(jxstringhash, ascii_names_hash_alike_in_every_form)
{
    const char* names[] = {"abc", "jxxglscene", "material_list", "list_uint8"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        // The pointer-and-length hash is the reference that every other form must match;
        // SCOPED_TRACE names the failing text.
        const jxstringhash chars(name, std::strlen(name));
        EXPECT_EQ(jxstringhash(string8(name)), chars);
        EXPECT_EQ(jxstringhash(string8u(name)), chars);
        EXPECT_EQ(jxstring_view::FromCString(name).hash, chars);
    }
    EXPECT_EQ(jxstringhash("abc", 3).value, 0xfc17bb83ee075471ull);
}

TEST(jxstringhash, zero_bytes_inside_the_range_are_hashed)
{
    // The pointer-and-length form hashes every byte in the range, zero included.
    EXPECT_NE(jxstringhash("a\0", 2), jxstringhash("a", 1));
    // The array "a\0" has size 3, and the literal form drops only the terminator, so both hash the
    // same two bytes.
    EXPECT_EQ(jxstringhash("a\0", 2), jxstringhash(jxstringhash("a\0")));
}

TEST(jxstringhash, high_bytes_are_signed_except_in_string8u)
{
    // FNV-1a 64 with the byte 0xE9 sign-extended to 64 bits, then a zero byte.
    const uint64 kPrime = 0x100000001b3ull;
    // The second multiplication is the step for the zero byte, whose XOR leaves the value
    // unchanged.
    const uint64 signed_hash = ((0xcbf29ce484222325ull ^ 0xffffffffffffffe9ull) * kPrime) * kPrime;
    // The same two steps with 0xE9 zero-extended, which gives a different value.
    const uint64 unsigned_hash = ((0xcbf29ce484222325ull ^ 0xe9ull) * kPrime) * kPrime;
    EXPECT_EQ(jxstringhash("\xe9", 1).value, signed_hash);
    EXPECT_EQ(jxstringhash("\xe9").value, signed_hash);
    // Only string8u takes its bytes as unsigned.
    EXPECT_EQ(jxstringhash(string8u("\xe9")).value, unsigned_hash);
    EXPECT_NE(signed_hash, unsigned_hash);
    // string8 hashes the low byte of each unit, taken as signed.
    string8 high;
    high.AppendUnit(0x00e9);
    EXPECT_EQ(jxstringhash(high).value, signed_hash);
    string8 wide;
    wide.AppendUnit(0x0141);
    // The unit 0x0141 keeps its low byte 0x41, which is 'A', so its high byte has no effect on the
    // hash.
    EXPECT_EQ(jxstringhash(wide), jxstringhash("A", 1));
}

TEST(jxstring_view, literal_views_and_comparison)
{
    const jxstring_view v = "ttx";
    EXPECT_EQ(v.length, 3u);
    EXPECT_EQ(v.AsStringView(), "ttx");
    EXPECT_TRUE(v == jxstring_view("ttx", 3));
    EXPECT_FALSE(v == jxstring_view("ttc"));
    // A null pointer gives an empty view rather than being read.
    EXPECT_EQ(jxstring_view::FromCString(nullptr).length, 0u);
    const string8u owner("type_name");
    EXPECT_EQ(owner.View().hash, jxstringhash("type_name"));
}
