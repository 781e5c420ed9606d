// value_types.h: the built-in value types that reflection adds to the
// foundation's numbers, vectors and strings (fixed text, fixed-capacity
// list), and `jxtype_of<T>` for every built-in value type.
// Uses foundation (number and vector types, strings, the log's arguments).
#pragma once

#include <type_traits>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/log.h"
#include "jx/foundation/string8.h"
#include "jx/reflect/type_descriptor.h"

namespace jx {

// Fixed text of at most N characters held inline; length counts the
// characters in use. The reflected type "stringt8c" (N = 8, 12 or 16).
template <uint64 N>
struct jxstringt8c {
    char chars[N] = {};
    uint8 length = 0;
};

// Fixed text holding the first min(n, N) of the given characters; the
// characters past them are zero.
template <uint64 N>
constexpr jxstringt8c<N> jxstringt8c_from(const char* chars, uint64 n)
{
    jxstringt8c<N> text;
    const uint64 count = n < N ? n : N;
    for (uint64 i = 0; i < count; ++i)
        text.chars[i] = chars[i];
    text.length = uint8(count);
    return text;
}

// Fixed text from a literal: jxstringt8c_from<8>("gable").
template <uint64 N, uint64 M>
constexpr jxstringt8c<N> jxstringt8c_from(const char (&literal)[M])
{
    return jxstringt8c_from<N>(literal, M - 1);
}

// A fixed text is logged as the characters in use.
template <uint64 N>
struct jxsysdebug_argument<jxstringt8c<N>> {
    static jxsysdebug_parameter Make(const jxstringt8c<N>& v)
    {
        const uint32 count = v.length < N ? v.length : uint32(N);
        return jxsysdebug_parameter::Address(v.chars, jxsysdebug_parameter::kChars, count);
    }
};

// A value in its default state: zero, false or empty, except the identity
// for matrices and (1, 0, 0, 0) for the quaternion.
template <class T>
T jxdefault_value()
{
    T value{};
    if constexpr (std::is_same_v<T, matrix3_float32> || std::is_same_v<T, matrix3_float64>) {
        value.m[0] = value.m[4] = value.m[8] = 1;
    } else if constexpr (std::is_same_v<T, matrix4_float32> || std::is_same_v<T, matrix4_float64>) {
        value.m[0] = value.m[5] = value.m[10] = value.m[15] = 1;
    } else if constexpr (std::is_same_v<T, quaternion_float64>) {
        value.q[0] = 1;
    }
    return value;
}

// A list of at most N elements held inline: {count; items[N]}.
template <class T, uint64 N>
struct jxfixed_list {
    uint64 count = 0;
    T items[N] = {};
};

// The descriptors of the built-in value types, one per row of the table in
// value_types.cpp. Each is built on first call and lives to process exit.
template <> const jxtype_descriptor* jxtype_of<bool>();
template <> const jxtype_descriptor* jxtype_of<uint8>();
template <> const jxtype_descriptor* jxtype_of<int32>();
template <> const jxtype_descriptor* jxtype_of<uint32>();
template <> const jxtype_descriptor* jxtype_of<int64>();
template <> const jxtype_descriptor* jxtype_of<uint64>();
template <> const jxtype_descriptor* jxtype_of<float32>();
template <> const jxtype_descriptor* jxtype_of<float64>();
template <> const jxtype_descriptor* jxtype_of<vector2_float32>();
template <> const jxtype_descriptor* jxtype_of<vector3_float32>();
template <> const jxtype_descriptor* jxtype_of<vector4_float32>();
template <> const jxtype_descriptor* jxtype_of<vector2_float64>();
template <> const jxtype_descriptor* jxtype_of<vector3_float64>();
template <> const jxtype_descriptor* jxtype_of<matrix4_float64>();
template <> const jxtype_descriptor* jxtype_of<quaternion_float64>();
template <> const jxtype_descriptor* jxtype_of<string8>();
template <> const jxtype_descriptor* jxtype_of<string8u>();
template <> const jxtype_descriptor* jxtype_of<jxstringt8c<8>>();
template <> const jxtype_descriptor* jxtype_of<jxstringt8c<12>>();
template <> const jxtype_descriptor* jxtype_of<jxstringt8c<16>>();

// True for the types above: those with a value codec (value_codec.h). The
// codecs of uint16, vector4_float64 and the 3x3 and float32 4x4 matrices
// serve only the node files and the self-test runtime (node_file_values.h,
// registered_value_types.h); they have no descriptor here.
template <class T>
struct jxvalue_codec;
template <class T>
concept jxis_builtin_value = requires { jxvalue_codec<T>::kVector; } && !std::is_same_v<T, uint16> &&
                             !std::is_same_v<T, vector4_float64> && !std::is_same_v<T, matrix3_float32> &&
                             !std::is_same_v<T, matrix3_float64> && !std::is_same_v<T, matrix4_float32>;

}  // namespace jx
