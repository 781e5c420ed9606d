// string8.h: the engine's owning strings: string8 (16-bit units, 32 inline)
// and string8u (bytes, 36 inline). Neither stores a terminating zero.
// Uses the memory layer and jxstring_view; number text lives in number_text.h.
//
// Widening of a byte to a unit: zero-extension in constructors, appends, the
// conversions from string8u and string8 == string8u; sign-extension (0x80-0xFF
// become 0xFF80-0xFFFF) in string8 == jxstring_view, string8::FindNoCase with
// a view and string8 + char. Narrowing: units of 256 and more become '?'.
// Operations that take text from a char pointer or a view, and every
// substring, stop at the first zero.
#pragma once

#include <concepts>
#include <optional>
#include <string_view>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/string_view.h"
#include "jx/foundation/text_storage.h"

namespace jx {

class string8;

// An owning 8-bit string: 36 bytes inline, then growth by capacity*3/2 + 64.
class string8u : public jxtext_storage<uint8, 36, 64> {
public:
    string8u() = default;
    // Up to length bytes of chars, stopping before the first zero byte; a
    // text longer than 36 bytes gets a block of exactly its length.
    string8u(uint64 length, const char* chars);
    string8u(const char* chars, uint64 length) : string8u(length, chars) {}
    // A zero-terminated text; null gives an empty string.
    explicit string8u(const char* text);
    // The view's bytes up to a zero byte.
    explicit string8u(const jxstring_view& v);
    // One byte per unit; units of 256 and more become '?'.
    explicit string8u(const string8& s);
    // The concatenation a + b, each view stopping at a zero byte.
    string8u(const jxstring_view& a, const jxstring_view& b);

    // Length 0, then the view's bytes one by one (stopping at a zero byte);
    // the block stays.
    string8u& operator=(const jxstring_view& v);

    string8u Copy() const { return *this; }

    // Appends all bytes of s (zeros included), growing to
    // max(capacity*3/2 + 64, needed).
    void Append(const string8u& s) { PushUnits(s.data, s.length); }
    // Appends the view's bytes one by one, stopping at a zero byte.
    void Append(const jxstring_view& v) { AppendChars(v.length, v.data); }
    // Appends one byte (a zero byte too).
    void AppendChar(char c) { PushUnit(static_cast<uint8>(c)); }
    // Appends at most n bytes, stopping before the first zero byte.
    void AppendChars(uint64 n, const char* chars);
    // Length 0, then AppendChars.
    void AssignChars(uint64 n, const char* chars)
    {
        length = 0;
        AppendChars(n, chars);
    }

    // Bytes zero-extended, stopping before the first zero byte.
    string8 ToString8() const;

    // Length N - 1 and the literal's bytes.
    template <size_t N>
    bool EqualsLiteral(const char (&literal)[N]) const
    {
        return length == N - 1 && (N == 1 || std::memcmp(data, literal, N - 1) == 0);
    }
    // At least as long as prefix and beginning with its bytes.
    bool StartsWith(const string8u& prefix) const;
    // Difference of the first differing bytes (unsigned), else -1/0/1 by length.
    int32 Compare(const string8u& other) const;

    // First index >= start where the needle occurs; -1 when the needle is
    // empty or longer than the text, or start > length - needle length.
    int64 Find(const jxstring_view& needle, uint64 start = 0) const;
    // First index >= start holding c; -1 when start >= length or none.
    int64 FindChar(char c, uint64 start = 0) const;
    // Last index holding c, or -1.
    int64 FindLastChar(char c) const;
    // As Find from 0, ASCII letters compared without regard to case.
    int64 FindNoCase(const string8u& needle) const;

    // Substrings; each stops early at a zero byte inside the range.
    string8u Left(uint64 n) const;
    string8u Right(uint64 n) const;
    string8u Substring(uint64 first, uint64 count) const;
    string8u SubstringFrom(uint64 first) const;
    // Bytes first..last inclusive, cut at the end; empty when first >= length
    // or last < first.
    string8u Range(uint64 first, uint64 last) const;

    // Not empty, and every byte a decimal digit or one of ( ) + - .
    bool IsNumeric() const;

    // Number text (number_text.cpp). Parsers skip blanks and one '+', read
    // with from_chars over at most max_chars bytes, and step one byte past
    // what they read (one byte when nothing was read); no number reads 0.
    float64 ParseFloat64(uint64& position, uint64 max_chars) const;
    float32 ParseFloat32(uint64& position, uint64 max_chars) const;
    // Decimal; out-of-range numbers read 0; ParseUInt64 refuses a '-'.
    int64 ParseInt64(uint64& position, uint64 max_chars) const;
    uint64 ParseUInt64(uint64& position, uint64 max_chars) const;
    float64 ToFloat64() const;
    float32 ToFloat32() const;
    int64 ToInt64(uint64 position = 0, uint64 max_chars = 65535) const;
    uint64 ToUInt64(uint64 position = 0, uint64 max_chars = 65535) const;
    // Hexadecimal as the C strtoul of a 32-bit unsigned long reads it (white
    // space, a sign and "0x" accepted) over at most min(max_chars, 35) bytes;
    // 4294967295 when the number is larger. 0 when position is at the end.
    uint32 ToUInt32Hex(uint64 position = 0, uint64 max_chars = 65535) const;
    // Components from a shared position starting at 0; missing ones read 0.
    vector2_float32 ToVector2Float32() const;
    vector3_float32 ToVector3Float32() const;

    // '%', '+' when plus_sign, width, '.', precision 'f' (precision <= 15) or
    // 15 'g' (precision >= 16). Widths above 99 are clamped to 99. Empty when
    // the text does not fit in 31 characters.
    static string8u FromFloat64Fixed(float64 value, uint32 width, uint32 precision, bool plus_sign);
    // Digits of value in radix (2..16, lower-case letters), zero-padded to
    // min_width; empty for another radix.
    static string8u FromUInt64(uint64 value, int32 min_width, int32 radix);
    // Replaces the contents (block kept) by FromUInt64's digits.
    void AssignUInt64(uint64 value, int32 min_width, uint32 radix);

    // A view of the bytes (with its hash); valid while the string is unchanged.
    jxstring_view View() const { return jxstring_view(reinterpret_cast<const char*>(data), length); }
    std::string_view AsStringView() const
    {
        return std::string_view(reinterpret_cast<const char*>(data), length);
    }

    friend bool operator==(const string8u& a, const string8u& b)
    {
        return a.length == b.length && (a.length == 0 || std::memcmp(a.data, b.data, a.length) == 0);
    }
    // Same bytes as the view.
    friend bool operator==(const string8u& a, const jxstring_view& v)
    {
        return a.length == v.length && (a.length == 0 || std::memcmp(a.data, v.data, a.length) == 0);
    }
};

// All bytes of s, then the view's bytes up to a zero byte.
string8u operator+(const string8u& s, const jxstring_view& v);

// An owning string of 16-bit units: 32 inline, then growth by capacity*3/2 + 32.
class string8 : public jxtext_storage<uint16, 32, 32> {
public:
    string8() = default;
    // Empty, with at least capacity units reserved.
    template <std::integral I>
        requires(!std::same_as<I, char> && !std::same_as<I, bool>)
    explicit string8(I capacity)
    {
        Reserve(static_cast<uint64>(capacity));
    }
    // Up to length bytes, zero-extended, stopping before the first zero byte;
    // a text longer than 32 units gets a block of exactly its length.
    string8(uint64 length, const char* chars);
    string8(const char* chars, uint64 length) : string8(length, chars) {}
    // Up to count units, stopping before the first zero unit.
    string8(uint64 count, const uint16* units);
    // A zero-terminated text, bytes zero-extended; null gives an empty string.
    explicit string8(const char* text);
    // The view's bytes zero-extended, stopping at a zero byte.
    explicit string8(const jxstring_view& v);
    // One unit holding c zero-extended; empty when c is zero.
    explicit string8(char c);
    // The bytes of s zero-extended, stopping before the first zero byte.
    explicit string8(const string8u& s);
    // prefix (zero-extended, stopping at a zero byte) then all units of rest.
    string8(const jxstring_view& prefix, const string8& rest);

    string8 Copy() const { return *this; }

    // Appends all units of s, growing to max(capacity*3/2 + 32, needed).
    void Append(const string8& s) { PushUnits(s.data, s.length); }
    // As AppendChars(length, bytes).
    void Append(const string8u& s);
    void Append(const jxstring_view& v) { AppendChars(v.length, v.data); }
    // Appends one unit (a zero unit too).
    void AppendUnit(uint16 u) { PushUnit(u); }
    // Appends at most n bytes zero-extended, stopping before the first zero byte.
    void AppendChars(uint64 n, const char* chars);

    // One byte per unit; units of 256 and more become '?'.
    string8u ToString8u() const { return string8u(*this); }
    // The 8-bit copy when every unit is below 256, else nothing.
    std::optional<string8u> TryToString8u() const;
    // Appends the text form of a stored value. Defined with the value codecs
    // of the reflection layer (value_codec.h).
    template <class V>
    void AppendValue(const V& value);
    // The text form of bool: true when the text has at least four units and
    // the first four, with A-Z folded to lower case, are "true".
    bool IsTrue() const;
    // Writes min(length, size - 1) units as bytes ('?' for 256 and more) and a
    // zero; returns the characters written. A size of 0 writes nothing.
    uint64 CopyTo(char* buffer, uint64 size) const;

    // Same as the view of the literal (sign-extended bytes).
    template <size_t N>
    bool EqualsLiteral(const char (&literal)[N]) const
    {
        return *this == jxstring_view(literal, N - 1);
    }
    // Compare over units after folding a-z to A-Z on both sides.
    int32 CompareNoCase(const string8& other) const;

    int64 Find(const string8& needle, uint64 start = 0) const;
    // Highest index whose unit occurs in set; -1 when set is empty or none.
    int64 FindLastOf(const string8& set) const;
    // As Find; units and needle bytes folded A-Z to a-z, the byte sign-extended.
    int64 FindNoCase(const jxstring_view& needle, uint64 start = 0) const;
    // As Find from 0, ASCII letters compared without regard to case.
    int64 FindNoCase(const string8& needle) const;

    string8 Left(uint64 n) const;
    string8 Right(uint64 n) const;
    string8 Substring(uint64 first, uint64 count) const;
    string8 SubstringFrom(uint64 first) const;
    string8 Range(uint64 first, uint64 last) const;

    // Replaces every occurrence of what by with, left to right; inserted text
    // is never searched again. An empty what changes nothing.
    void ReplaceAll(const string8& what, const string8& with);

    // Number text (number_text.cpp). Parsers copy a window of units (35 for
    // floats, min(64, max_units) for integers; units of 128 and more become
    // '?', a zero ends it) and read it with strtod/strtof/strtoll/strtoull,
    // which skip white space; the position advances by what they consumed.
    // Integers saturate on overflow.
    float64 ParseFloat64(uint64& position) const;
    float32 ParseFloat32(uint64& position) const;
    int64 ParseInt64(uint64& position, int32 radix, uint32 max_units) const;
    uint64 ParseUInt64(uint64& position, int32 radix, uint32 max_units) const;
    float64 ToFloat64() const;
    float32 ToFloat32() const;
    int64 ToInt64(uint64 position = 0, uint32 max_units = 65536) const;
    uint64 ToUInt64(uint64 position = 0, uint32 max_units = 65536) const;
    // Components from a shared position starting at 0; missing ones read 0.
    vector2_float64 ToVector2Float64() const;
    vector2_float32 ToVector2Float32() const;
    vector3_float64 ToVector3Float64() const;
    vector3_float32 ToVector3Float32() const;
    vector4_float64 ToVector4Float64() const;
    vector4_float32 ToVector4Float32() const;
    quaternion_float64 ToQuaternionFloat64() const;
    matrix3_float64 ToMatrix3Float64() const;
    matrix3_float32 ToMatrix3Float32() const;
    matrix4_float64 ToMatrix4Float64() const;
    matrix4_float32 ToMatrix4Float32() const;

    // "%.15g"; empty when formatting fails.
    static string8 FromFloat64(float64 value);
    // '-' for a negative value, zeros up to min_width (sign included), then
    // the digits in radix 2..16 (lower-case letters); empty for another radix.
    static string8 FromInt64(int64 value, int32 min_width, int32 radix);
    static string8 FromUInt64(uint64 value, int32 min_width, int32 radix);

    friend bool operator==(const string8& a, const string8& b)
    {
        return a.length == b.length &&
               (a.length == 0 || std::memcmp(a.data, b.data, a.length * sizeof(uint16)) == 0);
    }
    // Each byte of s zero-extended equals the unit.
    friend bool operator==(const string8& a, const string8u& s);
    // Each byte of the view sign-extended equals the unit.
    friend bool operator==(const string8& a, const jxstring_view& v);
};

string8 operator+(const string8& a, const string8& b);
// All units, then c sign-extended (a zero char gives a zero unit).
string8 operator+(const string8& a, char c);

// Widening of one view byte to a unit by sign-extension.
inline uint16 jxwiden_signed(char c)
{
    return static_cast<uint16>(static_cast<int16>(static_cast<int8>(static_cast<uint8>(c))));
}

}  // namespace jx
