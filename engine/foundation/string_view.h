// string_view.h: jxstring_view, a non-owning view of 8-bit text that carries
// its name hash, and jxstringhash, the engine's 64-bit name hash.
// Uses nothing but the basic types; the hashes of string8/string8u are in
// string_view.cpp.
//
// The hash is FNV-1a 64 over the text's bytes followed by one zero byte.
// Bytes of char text enter it as signed 8-bit values sign-extended to 64 bits,
// on every target (char may be unsigned); string8u bytes enter unsigned.
// The hash of a literal is computed at compile time.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "jx/foundation/jxtypes.h"

namespace jx {

class string8;
class string8u;

namespace jxhash_detail {

inline constexpr uint64 kOffsetBasis = 0xcbf29ce484222325ull;
inline constexpr uint64 kPrime = 0x100000001b3ull;

// One FNV-1a step with the byte taken as a signed 8-bit value.
constexpr uint64 StepSigned(uint64 h, char c)
{
    const int64 widened = static_cast<int8>(static_cast<uint8>(c));
    return (h ^ static_cast<uint64>(widened)) * kPrime;
}

constexpr uint64 HashSigned(const char* chars, uint64 length)
{
    uint64 h = kOffsetBasis;
    for (uint64 i = 0; i < length; ++i)
        h = StepSigned(h, chars[i]);
    return h * kPrime;  // the terminating zero byte
}

}  // namespace jxhash_detail

// The 64-bit hash of a name. A default hash is 0.
struct jxstringhash {
    uint64 value = 0;

    constexpr jxstringhash() = default;

    // FNV-1a 64 over exactly length bytes (zero bytes included), each taken
    // as a signed 8-bit value, then one zero byte.
    constexpr jxstringhash(const char* chars, uint64 length)
        : value(jxhash_detail::HashSigned(chars, length))
    {
    }

    // The hash of a literal (without its terminating zero), fixed at compile time.
    template <size_t N>
    consteval jxstringhash(const char (&literal)[N])
        : value(jxhash_detail::HashSigned(literal, N - 1))
    {
    }

    // Over the low byte of each unit, taken as signed; high bytes are ignored.
    explicit jxstringhash(const string8& s);
    // Over the bytes of s, each taken unsigned (0 to 255).
    explicit jxstringhash(const string8u& s);

    template <size_t N>
    static consteval uint64 HashLiteral(const char (&literal)[N])
    {
        return jxhash_detail::HashSigned(literal, N - 1);
    }

    // A hash with a known value (for example read from a file).
    static constexpr jxstringhash FromValue(uint64 value)
    {
        jxstringhash h;
        h.value = value;
        return h;
    }

    friend constexpr bool operator==(const jxstringhash&, const jxstringhash&) = default;
};

// A view of 8-bit text with its hash. The view never owns its characters,
// which need not be zero-terminated. An empty view has the hash of "".
struct jxstring_view {
    const char* data = "";
    uint32 length = 0;
    jxstringhash hash = jxstringhash("");

    constexpr jxstring_view() = default;

    // A literal: its characters without the terminating zero, hashed at
    // compile time.
    template <size_t N>
    consteval jxstring_view(const char (&literal)[N])
        : data(literal), length(static_cast<uint32>(N - 1)), hash(literal)
    {
    }

    // Characters that are not a literal; the hash is computed here.
    constexpr jxstring_view(const char* chars, uint64 count)
        : data(chars), length(static_cast<uint32>(count)), hash(chars, count)
    {
        assert(count <= 0xffffffffull && "a view covers less than 4 GiB");
    }

    // A zero-terminated text (null gives the empty view).
    static jxstring_view FromCString(const char* text)
    {
        return text == nullptr ? jxstring_view() : jxstring_view(text, std::strlen(text));
    }

    constexpr std::string_view AsStringView() const { return std::string_view(data, length); }
    constexpr uint64 Length() const { return length; }
    constexpr bool IsEmpty() const { return length == 0; }
    constexpr char operator[](uint64 i) const { return data[i]; }

    // Same characters (the hash is not consulted).
    friend constexpr bool operator==(const jxstring_view& a, const jxstring_view& b)
    {
        if (a.length != b.length)
            return false;
        for (uint32 i = 0; i < a.length; ++i) {
            if (a.data[i] != b.data[i])
                return false;
        }
        return true;
    }
};

}  // namespace jx
