/*
 * Checks the value codec on each value kind in two forms: bytes, little-endian, with strings led
 * by an 8-byte length and padded to 8, and text. Helpers encode through jxappend_value, decode
 * through jxvalue_codec<T>::ReadBytes on an exact-size copy, and parse through ParseText into a
 * value-initialized T. The tests cover exact layouts, round trips, readers given short or
 * inconsistent bytes, lenient text parsing, and the tokenizer that splits text into words, quoted
 * strings and parenthesized groups.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jx/reflect/value_codec.h"

using namespace jx;

namespace {

std::vector<uint8> bytes_of(const jxlist<uint8>& list) { return std::vector<uint8>(list.items, list.items + list.count); }

// Units above 255 show as '?', so an expected std::string never has to hold a wide unit.
std::string text_of(const string8& s)
{
    std::string out;
    for (uint64 i = 0; i < s.length; ++i)
        out.push_back(s.data[i] < 256 ? char(s.data[i]) : '?');
    return out;
}

template <class T>
std::vector<uint8> encode(const T& value)
{
    jxlist<uint8> out;
    jxappend_value(out, value);
    return bytes_of(out);
}

template <class T>
std::string text(const T& value)
{
    string8 out;
    jxappend_value(out, value);
    return text_of(out);
}

// Decodes from a buffer of exactly the given bytes (its own allocation, so
// the sanitizer sees any read past it).
template <class T>
uint64 decode(const std::vector<uint8>& bytes, T& value)
{
    std::vector<uint8> copy(bytes);
    return jxvalue_codec<T>::ReadBytes(copy.data(), copy.size(), value);
}

// T{} starts every field at zero, so whatever the parser leaves unset reads as zero in the checks
// below.
template <class T>
T parse(const char* text)
{
    T value{};
    jxvalue_codec<T>::ParseText(string8(text), value);
    return value;
}

// Builds the 8-byte little-endian length field that leads each string's byte form.
std::vector<uint8> le64(uint64 v)
{
    std::vector<uint8> out;
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8(v >> (8 * i)));
    return out;
}

std::vector<uint8> cat(std::vector<uint8> a, const std::vector<uint8>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Numbers are written little-endian at their full width, bool as one byte, and compound values as
// their components in order: the quaternion is four float64s, 32 bytes, and the matrix sixteen,
// 128 bytes.
TEST(value_codec, byte_forms_of_numbers_and_vectors)
{
    struct Case {
        const char* what;
        std::vector<uint8> got;
        std::vector<uint8> want;
    };
    const Case kCases[] = {
        {"bool true", encode(true), {1}},
        {"bool false", encode(false), {0}},
        {"uint8", encode(uint8(200)), {200}},
        {"int32 -2", encode(int32(-2)), {0xfe, 0xff, 0xff, 0xff}},
        {"uint32", encode(uint32(0x01020304)), {4, 3, 2, 1}},
        {"int64 -1", encode(int64(-1)), std::vector<uint8>(8, 0xff)},
        {"uint64", encode(uint64(0x0102030405060708ull)), {8, 7, 6, 5, 4, 3, 2, 1}},
        {"float32 1", encode(float32(1.0f)), {0, 0, 0x80, 0x3f}},
        {"float64 1", encode(float64(1.0)), {0, 0, 0, 0, 0, 0, 0xf0, 0x3f}},
        {"vector2_float32", encode(vector2_float32{1.0f, -2.0f}), {0, 0, 0x80, 0x3f, 0, 0, 0, 0xc0}},
        {"quaternion", encode(quaternion_float64{{1, 0, 0, 0}}),
         cat({0, 0, 0, 0, 0, 0, 0xf0, 0x3f}, std::vector<uint8>(24, 0))},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
    EXPECT_EQ(encode(vector3_float64{}).size(), 24u);
    EXPECT_EQ(encode(vector4_float32{}).size(), 16u);
    EXPECT_EQ(encode(matrix4_float64{}).size(), 128u);
}

// After the length, the characters are padded with zeros up to a multiple of 8: abc takes 8 + 3 +
// 5 = 16 bytes, 8 characters need no padding, and fixed text uses the same layout.
TEST(value_codec, strings_carry_a_length_and_padding_to_8)
{
    struct Case {
        const char* what;
        std::vector<uint8> got;
        std::vector<uint8> want;
    };
    string8 wide("a");
    // A unit beyond one byte is written as '?' in the byte form.
    wide.AppendUnit(0x263a);
    jxstringt8c<8> code;
    code.chars[0] = 'x';
    code.chars[1] = 'y';
    code.length = 2;
    const Case kCases[] = {
        {"empty string8u", encode(string8u()), le64(0)},
        {"empty string8", encode(string8()), le64(0)},
        {"abc", encode(string8u("abc")), cat(le64(3), {'a', 'b', 'c', 0, 0, 0, 0, 0})},
        {"8 characters, no padding", encode(string8u("abcdefgh")),
         cat(le64(8), {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'})},
        {"wide unit becomes ?", encode(wide), cat(le64(2), {'a', '?', 0, 0, 0, 0, 0, 0})},
        {"stringt8c", encode(code), cat(le64(2), {'x', 'y', 0, 0, 0, 0, 0, 0})},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.got, c.want);
    }
}

// The reader must report exactly as many bytes as were written, and re-encoding the decoded value
// must give them again.
template <class T>
void expect_byte_round_trip(const T& value)
{
    const std::vector<uint8> bytes = encode(value);
    T back{};
    EXPECT_EQ(decode(bytes, back), bytes.size());
    EXPECT_EQ(encode(back), bytes);
}

TEST(value_codec, every_value_kind_round_trips_through_bytes)
{
    expect_byte_round_trip(true);
    expect_byte_round_trip(uint8(7));
    expect_byte_round_trip(int32(-123456));
    expect_byte_round_trip(uint32(4000000000u));
    expect_byte_round_trip(int64(-9000000000000ll));
    expect_byte_round_trip(uint64(18000000000000000000ull));
    expect_byte_round_trip(float32(0.1f));
    expect_byte_round_trip(float64(-2.5e300));
    expect_byte_round_trip(vector2_float32{1, 2});
    expect_byte_round_trip(vector3_float32{1, 2, 3});
    expect_byte_round_trip(vector4_float32{1, 2, 3, 4});
    expect_byte_round_trip(vector2_float64{1, 2});
    expect_byte_round_trip(vector3_float64{1, 2, 3});
    matrix4_float64 m{};
    for (int i = 0; i < 16; ++i)
        m.m[i] = i * 0.5;
    expect_byte_round_trip(m);
    expect_byte_round_trip(quaternion_float64{{0.5, 0.25, 0, 1}});
    expect_byte_round_trip(string8u("hello world"));
    expect_byte_round_trip(string8("x"));
    jxstringt8c<16> code;
    code.chars[0] = 'q';
    code.length = 1;
    expect_byte_round_trip(code);
}

// Readers never read past the given size, and they return the count of bytes consumed.
TEST(value_codec, readers_stay_inside_the_value_bytes)
{
    // A value shorter than its type keeps the old value.
    uint32 u = 99;
    EXPECT_EQ(decode(std::vector<uint8>{1, 2}, u), 0u);
    EXPECT_EQ(u, 99u);
    // A stored length beyond the bytes cuts the string to what is there.
    string8u s("old");
    // The returned 11 is the 8-byte length plus the 3 characters present; no padding is counted
    // when the bytes run out.
    EXPECT_EQ(decode(cat(le64(100), {'a', 'b', 'c'}), s), 11u);
    EXPECT_EQ(std::string(s.AsStringView()), "abc");
    // A length field cut short: nothing read.
    EXPECT_EQ(decode(std::vector<uint8>{3, 0, 0}, s), 0u);
    EXPECT_EQ(std::string(s.AsStringView()), "abc");
    // A string ends at its first zero byte.
    EXPECT_EQ(decode(cat(le64(3), {'a', 0, 'c', 0, 0, 0, 0, 0}), s), 16u);
    EXPECT_EQ(std::string(s.AsStringView()), "a");
    // Fixed text: count is the low byte of the field, at most N.
    jxstringt8c<8> code;
    // 200 is above 8, so only 8 characters are taken and the last two bytes are left unread.
    decode(cat(le64(200), {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'}), code);
    EXPECT_EQ(code.length, 8);
    EXPECT_EQ(std::string(code.chars, 8), "abcdefgh");
    decode(cat(le64(2), {'z', 'y', 0, 0, 0, 0, 0, 0}), code);
    EXPECT_EQ(code.length, 2);
    // Characters past the new length are zeroed, not left over from the previous decode.
    EXPECT_EQ(code.chars[2], 0);
    // bool: any non-zero byte is true.
    bool b = false;
    decode(std::vector<uint8>{0x80}, b);
    EXPECT_TRUE(b);
}

// The byte and text forms are appended by the byte list and the text
// themselves, as the rest of the engine calls them.
TEST(value_codec, byte_lists_and_texts_append_values)
{
    jxlist<uint8> bytes;
    // uint32 takes 4 bytes, then the string 8 + 8, so the list holds 20.
    bytes.AppendValue(uint32(0x01020304));
    bytes.AppendValue(string8u("abc"));
    const std::vector<uint8> want = {4, 3, 2, 1, 3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0};
    EXPECT_EQ(bytes_of(bytes), want);

    string8 text;
    text.AppendValue(float32(0.1f));
    text.AppendValue(true);
    text.AppendValue(vector3_float32{1, 0.5f, -2});
    // Text values are appended with no separator between calls.
    EXPECT_EQ(text_of(text), "0.100000001490116true1 0.5 -2");
}

// Numbers are written with up to 15 significant digits, trailing zeros dropped and exponent form
// for large values, so 0.1f widened shows as 0.100000001490116; vectors and matrices separate
// components by one space, and strings and fixed text appear bare.
TEST(value_codec, text_forms)
{
    struct Case {
        std::string got;
        const char* want;
    };
    matrix4_float64 identity{};
    identity.m[0] = identity.m[5] = identity.m[10] = identity.m[15] = 1;
    jxstringt8c<12> code;
    code.chars[0] = 'x';
    code.chars[1] = 'y';
    code.length = 2;
    const Case kCases[] = {
        //  value                                       text
        {   text(true),                                 "true"                               },
        {   text(false),                                "false"                              },
        {   text(uint8(200)),                           "200"                                },
        {   text(int32(-5)),                            "-5"                                 },
        {   text(uint32(4000000000u)),                  "4000000000"                         },
        {   text(int64(-9223372036854775807ll - 1)),    "-9223372036854775808"               },
        {   text(uint64(18446744073709551615ull)),      "18446744073709551615"               },
        {   text(float32(0.1f)),                        "0.100000001490116"                  },
        {   text(float64(0.1)),                         "0.1"                                },
        {   text(float64(1e20)),                        "1e+20"                              },
        {   text(float64(-0.0)),                        "-0"                                 },
        {   text(float64(1.0 / 3.0)),                   "0.333333333333333"                  },
        {   text(vector3_float32{1, 0.5f, -2}),         "1 0.5 -2"                           },
        {   text(vector2_float64{0.25, 3}),             "0.25 3"                             },
        {   text(identity),                             "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"    },
        {   text(quaternion_float64{{1, 0, 0, 0}}),     "1 0 0 0"                            },
        {   text(string8u("a b")),                      "a b"                                },
        {   text(string8("x]y")),                       "x]y"                                },
        {   text(code),                                 "xy"                                 },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.got, c.want);
}

TEST(value_codec, text_parsing_is_forgiving)
{
    // Blanks and line ends before the word are dropped, as numbers drop them;
    // the string service itself does not drop them.
    struct BoolCase {
        const char* in;
        bool want;
        bool is_true;  // string8::IsTrue of the same text
    };
    // Leading blanks are skipped, then the text counts as true when it starts with true in any
    // case, so truex is true while 1 and yes are not.
    const BoolCase kBools[] = {
        {"TRUE", true, true},    {"True", true, true},   {"truex", true, true}, {"true ", true, true},
        {" true", true, false},  {"\tTRUE", true, false}, {"\n true", true, false}, {" yes", false, false},
        {"tru", false, false},   {"1", false, false},    {"  ", false, false},  {"", false, false},
    };
    for (const BoolCase& c : kBools) {
        EXPECT_EQ(parse<bool>(c.in), c.want) << c.in;
        EXPECT_EQ(string8(c.in).IsTrue(), c.is_true) << c.in;
    }

    EXPECT_EQ(parse<uint8>("70000"), 112);  // low 8 bits kept
    EXPECT_EQ(parse<int32>("-5"), -5);
    // Text that isn't a number leaves the zero that parse started from.
    EXPECT_EQ(parse<uint32>("abc"), 0u);
    EXPECT_EQ(parse<float32>("0.100000001490116"), 0.1f);
    EXPECT_EQ(parse<float64>("2.5"), 2.5);
    const vector3_float64 v = parse<vector3_float64>("1 2");
    EXPECT_EQ(v.x, 1);
    EXPECT_EQ(v.y, 2);
    EXPECT_EQ(v.z, 0);  // missing component
    const matrix4_float64 m = parse<matrix4_float64>("");
    EXPECT_EQ(m.m[0], 0);  // no identity from an empty text
    const jxstringt8c<8> code = parse<jxstringt8c<8>>("abcdefghij");
    EXPECT_EQ(code.length, 8);
    EXPECT_EQ(std::string(code.chars, 8), "abcdefgh");
    string8 wide("a");
    wide.AppendUnit(0x263a);
    string8u narrow;
    // Narrowing to string8u turns each unit above one byte into '?'.
    jxvalue_codec<string8u>::ParseText(wide, narrow);
    EXPECT_EQ(std::string(narrow.AsStringView()), "a?");
}

// Only the text is compared, so a value that rounds when written passes as long as its text reads
// back to the same text.
template <class T>
void expect_text_round_trip(const T& value)
{
    const std::string first = text(value);
    T back{};
    jxvalue_codec<T>::ParseText(string8(first.c_str()), back);
    EXPECT_EQ(text(back), first);
}

TEST(value_codec, every_value_kind_round_trips_through_text)
{
    expect_text_round_trip(true);
    expect_text_round_trip(uint8(255));
    expect_text_round_trip(int32(-2147483647 - 1));
    expect_text_round_trip(uint32(4294967295u));
    expect_text_round_trip(uint64(18446744073709551615ull));
    expect_text_round_trip(float32(3.14159f));
    expect_text_round_trip(float64(6.02214076e23));
    expect_text_round_trip(vector2_float32{1.5f, -2});
    expect_text_round_trip(vector3_float32{0.1f, 0.2f, 0.3f});
    expect_text_round_trip(vector4_float32{1, 2, 3, 4});
    expect_text_round_trip(vector3_float64{0.1, 0.2, 0.3});
    expect_text_round_trip(quaternion_float64{{0.5, 0.5, 0.5, 0.5}});
    expect_text_round_trip(string8u("path/to/file.png"));
}

// Blanks split tokens; a token that begins with a quote or an opening parenthesis runs to the
// first closer or the end and loses both marks, while marks inside a plain token stay in it.
TEST(value_codec, tokenizer)
{
    struct Case {
        const char* in;
        std::vector<std::string> want;
    };
    const Case kCases[] = {
        //  text                        tokens
        {   "1 2\t3",                   {"1", "2", "3"}           },
        {   "\"a b\" c",                {"a b", "c"}              },
        {   "(1 2 3) (4 5 6)",          {"1 2 3", "4 5 6"}        },
        {   "ab\"cd\"",                 {"ab\"cd\""}              },  // quote inside a plain token
        {   "\"ab\"cd",                 {"ab", "cd"}              },  // closing quote ends the token
        {   "\"abc",                    {"abc"}                   },  // open at the end
        {   "",                         {}                        },
        {   " \r\n\t",                  {}                        },
        {   "\"\"",                     {""}                      },
        {   "()",                       {""}                      },
        {   "(",                        {""}                      },
        {   "((1 2) 3)",                {"(1 2", "3)"}            },  // no nesting
        {   "1 2 3 ",                   {"1", "2", "3"}           },
        {   "a\x01" "b",                {"a\x01" "b"}             },  // control characters belong
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.in);
        jxtoken_list tokens;
        jxtokenize(tokens, string8(c.in));
        std::vector<std::string> got;
        for (uint64 i = 0; i < tokens.count; ++i)
            got.emplace_back(tokens.items[i].AsStringView());
        EXPECT_EQ(got, c.want);
    }
    // Many tokens move the list off its inline storage; a wide unit becomes '?'.
    string8 many;
    for (int i = 0; i < 20; ++i)
        many.Append(string8("x "));
    many.AppendUnit(0x263a);
    jxtoken_list tokens;
    jxtokenize(tokens, many);
    // Twenty x tokens plus the wide unit make 21.
    ASSERT_EQ(tokens.count, 21u);
    EXPECT_EQ(std::string(tokens.items[20].AsStringView()), "?");
}

}  // namespace
