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

#include "jxtypes.h"
#include "string_view.h"
#include "text_storage.h"

class string8;

// An owning 8-bit string: 36 bytes inline, then growth by capacity*3/2 + 64.
class string8u : public jxtext_storage<uint8, 36, 64> {
public:
    string8u() = default;
    // Up to length bytes of chars, stopping before the first zero byte; a
    // length above 36 reserves exactly length bytes first.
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
    // a length above 32 reserves exactly length units first.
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
