// value_codec.h: byte and text forms of the built-in value types, the rules
// that read them back, and the tokenizer that splits a text value into list
// elements. Uses foundation (lists, strings, number text).
//
// Byte forms are little-endian; strings carry a uint64 length and are padded
// with zeros to a multiple of 8. Text forms use "%.15g" for floating values
// and plain decimal for integers. Readers never fail: a number that does not
// parse reads 0, and a reader never looks outside the bytes it is given.
//
// Each built-in type T has a `jxvalue_codec<T>` with:
//   AppendBytes(out, value)           the byte form, appended
//   ReadBytes(data, available, value) decodes from at most `available`
//                                     bytes; returns the bytes the value
//                                     occupies (padding included), or 0 when
//                                     the bytes cannot hold it (value kept)
//   AppendText(out, value)            the text form, appended
//   ParseText(text, value)            a single value from its whole text
//   ParseToken(token, value)          a list or array element from its token
//   kVector                           elements are wrapped in parentheses
//                                     in list text
#pragma once

#include <cstring>
#include <type_traits>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"
#include "jx/reflect/value_types.h"

namespace jx {

// Appends count bytes.
void jxappend_bytes(jxlist<uint8>& out, const void* data, uint64 count);

// Appends `count` zero bytes.
void jxappend_zeros(jxlist<uint8>& out, uint64 count);

// Padding that brings n to a multiple of 8.
constexpr uint64 jxpad8(uint64 n) { return (8 - n % 8) % 8; }

// true when, after the blanks, tabs and line ends it begins with, the text
// has at least four units and the first four, with A-Z folded to lower case,
// are "true".
bool jxtext_is_true(const string8& text);

// Token list of the text forms: 8 tokens inline.
using jxtoken_list = jxlist_inline<string8u, 8>;

// Empties tokens, then fills it with the elements of text: separators are
// blank, TAB, LF and CR; a token may be quoted ("a b") or parenthesised
// ((1 2 3)); parentheses do not nest.
void jxtokenize(jxtoken_list& tokens, const string8& text);

template <class T>
struct jxvalue_codec;

// Fixed-size numbers: their little-endian bytes.
template <class T, class Derived>
struct jxvalue_codec_fixed {
    static constexpr bool kVector = false;
    static void AppendBytes(jxlist<uint8>& out, const T& value) { jxappend_bytes(out, &value, sizeof(T)); }
    static uint64 ReadBytes(const uint8* data, uint64 available, T& value)
    {
        if (available < sizeof(T))
            return 0;
        std::memcpy(&value, data, sizeof(T));
        return sizeof(T);
    }
};

template <>
struct jxvalue_codec<bool> {
    static constexpr bool kVector = false;
    static void AppendBytes(jxlist<uint8>& out, const bool& value);
    static uint64 ReadBytes(const uint8* data, uint64 available, bool& value);
    static void AppendText(string8& out, const bool& value);
    static void ParseText(const string8& text, bool& value);
    static void ParseToken(const string8u& token, bool& value);
};

#define JX_DECLARE_TEXT_CODEC(T)                                  \
    static void AppendText(string8& out, const T& value);         \
    static void ParseText(const string8& text, T& value);         \
    static void ParseToken(const string8u& token, T& value)

template <> struct jxvalue_codec<uint8> : jxvalue_codec_fixed<uint8, void> { JX_DECLARE_TEXT_CODEC(uint8); };
template <> struct jxvalue_codec<uint16> : jxvalue_codec_fixed<uint16, void> { JX_DECLARE_TEXT_CODEC(uint16); };
template <> struct jxvalue_codec<int32> : jxvalue_codec_fixed<int32, void> { JX_DECLARE_TEXT_CODEC(int32); };
template <> struct jxvalue_codec<uint32> : jxvalue_codec_fixed<uint32, void> { JX_DECLARE_TEXT_CODEC(uint32); };
template <> struct jxvalue_codec<int64> : jxvalue_codec_fixed<int64, void> { JX_DECLARE_TEXT_CODEC(int64); };
template <> struct jxvalue_codec<uint64> : jxvalue_codec_fixed<uint64, void> { JX_DECLARE_TEXT_CODEC(uint64); };
template <> struct jxvalue_codec<float32> : jxvalue_codec_fixed<float32, void> { JX_DECLARE_TEXT_CODEC(float32); };
template <> struct jxvalue_codec<float64> : jxvalue_codec_fixed<float64, void> { JX_DECLARE_TEXT_CODEC(float64); };
template <> struct jxvalue_codec<matrix3_float32> : jxvalue_codec_fixed<matrix3_float32, void> { JX_DECLARE_TEXT_CODEC(matrix3_float32); };
template <> struct jxvalue_codec<matrix3_float64> : jxvalue_codec_fixed<matrix3_float64, void> { JX_DECLARE_TEXT_CODEC(matrix3_float64); };
template <> struct jxvalue_codec<matrix4_float32> : jxvalue_codec_fixed<matrix4_float32, void> { JX_DECLARE_TEXT_CODEC(matrix4_float32); };
template <> struct jxvalue_codec<matrix4_float64> : jxvalue_codec_fixed<matrix4_float64, void> { JX_DECLARE_TEXT_CODEC(matrix4_float64); };
template <> struct jxvalue_codec<quaternion_float64> : jxvalue_codec_fixed<quaternion_float64, void> { JX_DECLARE_TEXT_CODEC(quaternion_float64); };

#define JX_VECTOR_CODEC(T)                                                          \
    template <> struct jxvalue_codec<T> : jxvalue_codec_fixed<T, void> {            \
        static constexpr bool kVector = true;                                       \
        JX_DECLARE_TEXT_CODEC(T);                                                   \
    }
JX_VECTOR_CODEC(vector2_float32);
JX_VECTOR_CODEC(vector3_float32);
JX_VECTOR_CODEC(vector4_float32);
JX_VECTOR_CODEC(vector2_float64);
JX_VECTOR_CODEC(vector3_float64);
JX_VECTOR_CODEC(vector4_float64);
#undef JX_VECTOR_CODEC

template <>
struct jxvalue_codec<string8u> {
    static constexpr bool kVector = false;
    static void AppendBytes(jxlist<uint8>& out, const string8u& value);
    static uint64 ReadBytes(const uint8* data, uint64 available, string8u& value);
    JX_DECLARE_TEXT_CODEC(string8u);
};

template <>
struct jxvalue_codec<string8> {
    static constexpr bool kVector = false;
    static void AppendBytes(jxlist<uint8>& out, const string8& value);
    static uint64 ReadBytes(const uint8* data, uint64 available, string8& value);
    JX_DECLARE_TEXT_CODEC(string8);
};

// Fixed text of N characters: the length byte, then the characters.
void jxstringt8c_append_bytes(jxlist<uint8>& out, const char* chars, uint8 length, uint64 capacity);
uint64 jxstringt8c_read_bytes(const uint8* data, uint64 available, char* chars, uint8& length, uint64 capacity);
void jxstringt8c_append_text(string8& out, const char* chars, uint8 length, uint64 capacity);
void jxstringt8c_parse_text(const string8& text, char* chars, uint8& length, uint64 capacity);

template <uint64 N>
struct jxvalue_codec<jxstringt8c<N>> {
    static constexpr bool kVector = false;
    static void AppendBytes(jxlist<uint8>& out, const jxstringt8c<N>& v) { jxstringt8c_append_bytes(out, v.chars, v.length, N); }
    static uint64 ReadBytes(const uint8* data, uint64 available, jxstringt8c<N>& v) { return jxstringt8c_read_bytes(data, available, v.chars, v.length, N); }
    static void AppendText(string8& out, const jxstringt8c<N>& v) { jxstringt8c_append_text(out, v.chars, v.length, N); }
    static void ParseText(const string8& text, jxstringt8c<N>& v) { jxstringt8c_parse_text(text, v.chars, v.length, N); }
    static void ParseToken(const string8u& token, jxstringt8c<N>& v) { ParseText(string8(token), v); }
};

#undef JX_DECLARE_TEXT_CODEC

// The byte form of value, appended (the engine's AppendValue of byte lists).
template <class T>
void jxappend_value(jxlist<uint8>& out, const T& value) { jxvalue_codec<T>::AppendBytes(out, value); }

// The text form of value, appended (the engine's AppendValue of string8).
template <class T>
void jxappend_value(string8& out, const T& value) { jxvalue_codec<T>::AppendText(out, value); }

template <class T>
template <class V>
void jxlist<T>::AppendValue(const V& value)
{
    static_assert(std::is_same_v<T, uint8>, "values are appended to byte lists");
    jxvalue_codec<V>::AppendBytes(*this, value);
}

template <class V>
void string8::AppendValue(const V& value) { jxvalue_codec<V>::AppendText(*this, value); }

}  // namespace jx
