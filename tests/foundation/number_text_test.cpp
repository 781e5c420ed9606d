/*
 * Pins down how string8u and string8 turn text into numbers, vectors and matrices, and how numbers
 * turn back into text, through table-driven gtest cases. The byte string string8u and the wide
 * string8 parse differently. string8u skips only spaces and one extra '+', reads out-of-range
 * values as 0 and reads hexadecimal as 32 bits. string8 goes through the C conversions, saturates
 * integers and accepts hexadecimal floats. Parse calls take a position by reference, and the tests
 * check where it lands after each number. The formatting cases cover integer digits, float text
 * with its NaN spellings, fixed-width floats, and a bounded formatting call that reports
 * truncation.
 */
#include "jx/foundation/number_text.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

using namespace jx;

namespace {

// Copies the bytes of a string8u into a std::string, so gtest can compare and print them.
std::string Text(const string8u& s)
{
    return std::string(s.AsStringView());
}

// Narrows through ToString8u first, so any unit that does not fit in a byte shows as '?' in the
// result.
std::string Text(const string8& s)
{
    return std::string(s.ToString8u().AsStringView());
}

// memcpy reinterprets the raw bit pattern without breaking aliasing rules, so each NaN case keeps
// its exact sign and payload bits.
float64 FromBits(uint64 bits)
{
    float64 value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

}  // namespace

// A leading '+' is skipped once, even before '-', so "+-2.5" reads -2.5. Trailing junk after the
// number is ignored. Anything unparsed or out of range reads 0, never an infinity.
TEST(number_text, string8u_float_parse_skips_blanks_and_one_plus)
{
    struct Case { const char* text; float64 want; };
    const Case kCases[] = {
        // text          want
        { "  +2.5",      2.5 },
        { "+-2.5",       -2.5 },
        { "abc",         0 },
        { "1e3",         1000 },
        { "-0.125x",     -0.125 },
        { "1e999",       0 },        // out of range reads 0
        { "",            0 },
        { "   ",         0 },
        { "0x10",        0 },        // no hexadecimal
        { "\t1",         0 },        // only blanks are skipped
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(string8u(c.text).ToFloat64(), c.want);
    }
    // These are the same spellings FromFloat64 writes, including "-nan(ind)", so formatted text
    // parses back to the same kind of value.
    EXPECT_TRUE(std::isinf(string8u("inf").ToFloat64()));
    EXPECT_TRUE(std::isnan(string8u("nan").ToFloat64()));
    EXPECT_TRUE(std::isnan(string8u("-nan(ind)").ToFloat64()));
    EXPECT_EQ(string8u("0.1").ToFloat32(), 0.1f);
    // 1e39 is past the float32 range, so ToFloat32 gives 0, like the out-of-range float64 case,
    // rather than infinity.
    EXPECT_EQ(string8u("1e39").ToFloat32(), 0.0f);
}

// Each call leaves position one past the number, stepping over the separator that follows it. A
// character that starts no number reads 0 and still advances one, so a loop over a separated list
// cannot stall. For "12;x;  7", 12 leaves position at 3 and 'x' moves it to 4. Then ';' moves it
// to 5, the blanks are skipped, and the 7 at index 7 leaves position at 9 in the 8-character text.
TEST(number_text, string8u_parse_steps_one_past_the_number)
{
    const string8u text("12;x;  7");
    uint64 position = 0;
    EXPECT_EQ(text.ParseInt64(position, 65535), 12);
    EXPECT_EQ(position, 3u);
    EXPECT_EQ(text.ParseInt64(position, 65535), 0);  // 'x' reads nothing, steps one
    EXPECT_EQ(position, 4u);
    EXPECT_EQ(text.ParseInt64(position, 65535), 0);  // ';'
    EXPECT_EQ(text.ParseInt64(position, 65535), 7);
    EXPECT_EQ(position, 9u);
    EXPECT_EQ(text.ParseInt64(position, 65535), 0);  // past the end: position kept
    EXPECT_EQ(position, 9u);
    // max_chars bounds what the conversion sees.
    uint64 start = 0;
    // With max_chars 2 the conversion sees only "12", and position still steps one past that
    // window to 3.
    EXPECT_EQ(string8u("12345").ParseUInt64(start, 2), 12u);
    EXPECT_EQ(start, 3u);
}

// Signed bounds read exactly, and one past either bound reads 0 instead of saturating. ToUInt64
// likewise gives 0 for a negative text or for one above the uint64 maximum.
TEST(number_text, string8u_integer_limits)
{
    struct Case { const char* text; int64 want; };
    const Case kSigned[] = {
        { "9223372036854775807",  std::numeric_limits<int64>::max() },
        { "9223372036854775808",  0 },
        { "-9223372036854775808", std::numeric_limits<int64>::min() },
        { "-9223372036854775809", 0 },
        { " +42",                 42 },
    };
    for (const Case& c : kSigned) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(string8u(c.text).ToInt64(), c.want);
    }
    EXPECT_EQ(string8u("-1").ToUInt64(), 0u);
    EXPECT_EQ(string8u("18446744073709551615").ToUInt64(), std::numeric_limits<uint64>::max());
    EXPECT_EQ(string8u("18446744073709551616").ToUInt64(), 0u);
}

// ToUInt32Hex accepts leading blanks and an optional 0x prefix, then stops at the first non-hex
// character. Values wider than 32 bits saturate, and a leading '-' is applied in 32 bits. A prefix
// or text with no digits gives 0.
TEST(number_text, string8u_hex_is_32_bit)
{
    struct Case { const char* text; uint32 want; };
    const Case kCases[] = {
        // text           want
        { "ff",           0xffu },
        { "0xDEADbeef",   0xdeadbeefu },
        { "  1a zz",      0x1au },
        { "ffffffff",     0xffffffffu },
        { "100000000",    0xffffffffu },   // larger than 32 bits saturates
        { "-1",           0xffffffffu },   // negated in 32 bits
        { "-2",           0xfffffffeu },
        { "-100000000",   0xffffffffu },
        { "0x",           0u },
        { "zz",           0u },
        { "",             0u },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(string8u(c.text).ToUInt32Hex(), c.want);
    }
    // The first extra argument is a start offset and the second a character count. From offset 2,
    // "12" reads 0x12. From offset 4 nothing is left, so the result is 0. A count of 2 from offset
    // 0 limits the read to "ab".
    EXPECT_EQ(string8u("ab12").ToUInt32Hex(2), 0x12u);
    EXPECT_EQ(string8u("ab12").ToUInt32Hex(4), 0u);
    EXPECT_EQ(string8u("ab12").ToUInt32Hex(0, 2), 0xabu);
}

// Each component is read and then exactly one character is skipped, whatever it is. In "1 , 2 ,
// 3", 1 is read and the blank skipped; the ',' then reads nothing as 0 and is skipped; the next
// blank is passed over and 2 is read. In "(0.5 4", the '(' likewise reads 0 before 0.5.
TEST(number_text, string8u_vectors_separate_by_any_single_character)
{
    const vector3_float32 commas = string8u("1,2,3").ToVector3Float32();
    EXPECT_EQ(commas.x, 1);
    EXPECT_EQ(commas.y, 2);
    EXPECT_EQ(commas.z, 3);
    const vector3_float32 spaced = string8u("1 , 2 , 3").ToVector3Float32();
    EXPECT_EQ(spaced.x, 1);
    EXPECT_EQ(spaced.y, 0);
    EXPECT_EQ(spaced.z, 2);
    const vector2_float32 two = string8u("(0.5 4").ToVector2Float32();
    EXPECT_EQ(two.x, 0);
    EXPECT_EQ(two.y, 0.5f);
}

// string8 uses the C library conversions, so it skips any white space, tabs included, and reads
// hexadecimal floats, unlike string8u. The comparison with strtod on the first 35 digits pins the
// window length the conversion sees.
TEST(number_text, string8_float_parse_uses_c_conversions)
{
    EXPECT_EQ(string8(" \t 2.5e1").ToFloat64(), 25.0);
    EXPECT_EQ(string8("0x1p4").ToFloat64(), 16.0);
    EXPECT_EQ(string8("abc").ToFloat64(), 0.0);
    // Only the first 35 units are looked at.
    const std::string digits(40, '1');
    EXPECT_EQ(string8(digits.c_str()).ToFloat64(), std::strtod(digits.substr(0, 35).c_str(), nullptr));
    // A non-ASCII unit becomes '?' and stops the number.
    string8 odd("12");
    // This unit is outside ASCII, so it narrows to '?' and ends the number after "12". Position
    // stops on that unit at 2 rather than stepping past it as the string8u parse calls do.
    odd.AppendUnit(0x0663);  // an Arabic-Indic digit
    odd.AppendUnit('5');
    uint64 position = 0;
    EXPECT_EQ(odd.ParseFloat64(position), 12.0);
    EXPECT_EQ(position, 2u);
    EXPECT_EQ(string8("0.1").ToFloat32(), 0.1f);
}

// Out-of-range integers clamp to the nearest bound here, and "-1" read as uint64 wraps to the
// maximum. ParseUInt64 takes a base and a unit window. Base 16 reads "ff" as 255 and stops on the
// blank at 2.
TEST(number_text, string8_integers_saturate)
{
    EXPECT_EQ(string8("9223372036854775808").ToInt64(), std::numeric_limits<int64>::max());
    EXPECT_EQ(string8("-9223372036854775809").ToInt64(), std::numeric_limits<int64>::min());
    EXPECT_EQ(string8("-1").ToUInt64(), std::numeric_limits<uint64>::max());
    EXPECT_EQ(string8("  -17 ").ToInt64(), -17);
    uint64 position = 0;
    EXPECT_EQ(string8("ff rest").ParseUInt64(position, 16, 64), 255u);
    EXPECT_EQ(position, 2u);
    position = 0;
    EXPECT_EQ(string8("12345").ParseInt64(position, 10, 3), 123);  // window of max_units
    position = 0;
    EXPECT_EQ(string8("x").ParseInt64(position, 10, 64), 0);
    EXPECT_EQ(position, 0u);  // nothing read, nothing consumed
}

// string8 components are separated by white space only. So "1,2,3" reads 1, stops at the comma and
// leaves y and z at 0. Short or empty text leaves the missing components at 0. Newlines count as
// white space. m[12] is the thirteenth number, so values fill m in text order.
TEST(number_text, string8_vectors_and_matrices)
{
    const vector3_float64 spaced = string8("1 2 3").ToVector3Float64();
    EXPECT_EQ(spaced.x, 1);
    EXPECT_EQ(spaced.y, 2);
    EXPECT_EQ(spaced.z, 3);
    const vector3_float64 commas = string8("1,2,3").ToVector3Float64();
    EXPECT_EQ(commas.x, 1);
    EXPECT_EQ(commas.y, 0);
    EXPECT_EQ(commas.z, 0);
    const vector3_float64 short_text = string8("1").ToVector3Float64();
    EXPECT_EQ(short_text.y, 0);
    const matrix3_float64 empty = string8("").ToMatrix3Float64();
    for (float64 v : empty.m)
        EXPECT_EQ(v, 0);
    const matrix4_float32 m4 = string8("1 0 0 0 0 1 0 0 0 0 1 0 4 5 6 1").ToMatrix4Float32();
    EXPECT_EQ(m4.m[12], 4.0f);
    EXPECT_EQ(m4.m[15], 1.0f);
    const quaternion_float64 q = string8("1 0 0 0.5").ToQuaternionFloat64();
    EXPECT_EQ(q.q[0], 1);
    EXPECT_EQ(q.q[3], 0.5);
    const vector4_float32 v4 = string8("\n1\n2\n3\n4").ToVector4Float32();
    EXPECT_EQ(v4.w, 4.0f);
}

// The arguments are value, minimum digit count and base, with zero padding placed after the sign.
// A negative count pads nothing, and bases 1 and 17 give empty text. The int64 minimum, whose
// magnitude does not fit in int64, still prints in full.
TEST(number_text, integer_digits)
{
    struct Case { string8 got; const char* want; };
    const Case kCases[] = {
        { string8::FromInt64(-5, 3, 10),                          "-05" },
        { string8::FromInt64(255, 0, 16),                         "ff" },
        { string8::FromInt64(0, 0, 10),                           "0" },
        { string8::FromInt64(5, 0, 17),                           "" },
        { string8::FromInt64(5, 0, 1),                            "" },
        { string8::FromInt64(std::numeric_limits<int64>::min(), 0, 10), "-9223372036854775808" },
        { string8::FromInt64(42, -3, 10),                         "42" },
        { string8::FromUInt64(5, 4, 2),                           "0101" },
        { string8::FromUInt64(std::numeric_limits<uint64>::max(), 0, 2),
          "1111111111111111111111111111111111111111111111111111111111111111" },
        { string8::FromUInt64(0xabc, 6, 16),                      "000abc" },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Text(c.got), c.want);
    EXPECT_EQ(Text(string8u::FromUInt64(1234, 6, 10)), "001234");
    // The 60-byte text puts the string in a heap block, and AssignUInt64 writes into that same
    // block, so Capacity is unchanged. An invalid base such as 99 leaves the string empty.
    string8u reused(std::string(60, 'x').c_str());
    const uint64 capacity = reused.Capacity();
    reused.AssignUInt64(7, 2, 8);
    EXPECT_EQ(Text(reused), "07");
    EXPECT_EQ(reused.Capacity(), capacity);
    reused.AssignUInt64(7, 2, 99);
    EXPECT_EQ(reused.length, 0u);
}

// Text carries up to 15 significant digits and switches to exponent form for very large or small
// magnitudes. So 1/3 gives fifteen 3s, and 123456789012345678 rounds to 1.23456789012346e+17.
// Negative zero keeps its sign, and NaNs are spelled differently by sign and payload bits.
TEST(number_text, float_text)
{
    struct Case { float64 value; const char* want; };
    const Case kCases[] = {
        // value      want
        { 0.1,        "0.1" },
        { 1e20,       "1e+20" },
        { -0.0,       "-0" },
        { 1.0 / 3.0,  "0.333333333333333" },
        { 123456789012345678.0, "1.23456789012346e+17" },
        { 2.5e-300,   "2.5e-300" },
        { std::numeric_limits<float64>::infinity(),   "inf" },
        { -std::numeric_limits<float64>::infinity(),  "-inf" },
        { FromBits(0x7ff8000000000000ull),            "nan" },
        { FromBits(0xfff8000000000000ull),            "-nan(ind)" },
        { FromBits(0xfff8000000000001ull),            "-nan" },
        { FromBits(0x7ff0000000000001ull),            "nan(snan)" },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Text(string8::FromFloat64(c.value)), c.want);
}

// The arguments are value, field width, precision and a flag that forces a '+' sign, and the text
// is right-aligned in the width. Precisions up to 15 print that many decimals, as 2.5 with 15
// shows. A larger precision switches to the %g form noted beside that case. Text longer than 31
// characters, as 1e30 needs 34, gives an empty result.
TEST(number_text, fixed_float_text)
{
    EXPECT_EQ(Text(string8u::FromFloat64Fixed(3.14159, 12, 2, false)), "        3.14");
    EXPECT_EQ(Text(string8u::FromFloat64Fixed(3.14159, 12, 2, true)), "       +3.14");
    EXPECT_EQ(Text(string8u::FromFloat64Fixed(3.14159, 12, 20, false)), "     3.14159");  // %12.15g
    EXPECT_EQ(Text(string8u::FromFloat64Fixed(1e30, 12, 2, false)), "");  // 34 characters
    EXPECT_EQ(Text(string8u::FromFloat64Fixed(2.5, 0, 15, false)), "2.500000000000000");
    EXPECT_EQ(Text(string8u::FromFloat64Fixed(1.0 / 3.0, 3, 10, true)), "+0.3333333333");
    EXPECT_EQ(Text(string8u::FromFloat64Fixed(-std::numeric_limits<float64>::infinity(), 6, 2, false)),
              "  -inf");
    EXPECT_EQ(Text(string8u::FromFloat64Fixed(std::numeric_limits<float64>::infinity(), 0, 2, true)),
              "+inf");
    // Widths that cannot fit, however large, give an empty text and never
    // overflow the format.
    for (uint32 width : {31u, 32u, 99u, 100u, 12345u, 4294967295u}) {
        SCOPED_TRACE(width);
        const string8u text = string8u::FromFloat64Fixed(1.5, width, 2, true);
        // "+1.50" needs only 5 characters, so each width up to 31 gives exactly that length. Every
        // larger width, up to the uint32 maximum, gives empty text.
        EXPECT_EQ(text.length, width <= 31 ? width : 0u);
    }
}

// The call returns the length written, or -1 once the text and its terminating zero need more than
// the buffer size. A size of 0 also gives -1.
TEST(number_text, format_to_buffer_reports_cut_text)
{
    char buffer[8];
    EXPECT_EQ(jxformat_to_buffer(buffer, sizeof(buffer), "%s-%d", "ab", 12), 5);
    EXPECT_STREQ(buffer, "ab-12");
    EXPECT_EQ(jxformat_to_buffer(buffer, 4, "%s", "abcdef"), -1);
    EXPECT_STREQ(buffer, "abc");  // truncated, terminated
    EXPECT_EQ(jxformat_to_buffer(buffer, 7, "%s", "abcdefg"), -1);  // needs the zero too
    EXPECT_EQ(jxformat_to_buffer(buffer, 0, "%s", "x"), -1);
}
