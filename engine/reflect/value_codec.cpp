/*
 * Turns the built-in value types into a byte form and a text form and reads both back. Byte
 * writers append to a byte list. Byte readers take a pointer and a count of available bytes and
 * return how many they used, or 0 when even the fixed header does not fit. A whole text is read by
 * ParseText with the 16-bit text parsers. A list element is first cut out by jxtokenize and then
 * read by ParseToken with the 8-bit ones. Both string types share one frame: a 64-bit length, the
 * units, then zeros up to a multiple of 8, all read back through read_string_frame.
 */
#include "jx/reflect/value_codec.h"

#include "jx/foundation/number_text.h"
#include "jx/foundation/string8.h"

namespace jx {

namespace {

// Blank, TAB, LF and CR: what separates tokens and what is dropped before a
// truth value.
bool is_separator(uint16 u) { return u == 32 || u == 9 || u == 10 || u == 13; }

}  // namespace

void jxappend_bytes(jxlist<uint8>& out, const void* data, uint64 count)
{
    // The bytes are copied as they lie in memory, so a number comes out in the machine's byte
    // order.
    out.AppendRange(static_cast<const uint8*>(data), count);
}

void jxappend_zeros(jxlist<uint8>& out, uint64 count)
{
    // The callers in this file pass jxpad8 results, so count is 0 to 7 there.
    for (uint64 i = 0; i < count; ++i)
        out.Append(uint8(0));
}

bool jxtext_is_true(const string8& text)
{
    // Blanks and line ends before the word are dropped, as the number
    // parsers drop them: " true" is true.
    uint64 first = 0;
    // An all-blank text leaves first at length, so the test then runs on an empty rest.
    while (first < text.length && is_separator(text.data[first]))
        ++first;
    // When nothing was dropped, the text is tested as is and no substring copy is made.
    return first == 0 ? text.IsTrue() : text.SubstringFrom(first).IsTrue();
}

// ---------------------------------------------------------------------------
// Tokenizer

namespace {

void append_token(jxtoken_list& tokens, const string8& text, uint64 first, uint64 end)
{
    // The token is built from units [first, end), so a quote or parenthesis around it never
    // becomes part of it.
    string8u token;
    token.Reserve(end - first);
    for (uint64 i = first; i < end; ++i) {
        const uint16 u = text.data[i];
        // A unit above 255 becomes a single '?' rather than being split or cut to its low byte.
        token.AppendChar(u < 256 ? char(u) : '?');
    }
    tokens.Append(std::move(token));
}

}  // namespace

void jxtokenize(jxtoken_list& tokens, const string8& text)
{
    // kBetween skips separators. A quote or an opening parenthesis starts a token on the next
    // unit, and any other unit starts a plain token on itself. Inside a token, only that token's
    // own closer ends it.
    enum class State { kBetween, kPlain, kQuoted, kParenthesised };
    tokens.Clear();
    State state = State::kBetween;
    uint64 start = 0;
    for (uint64 i = 0; i < text.length; ++i) {
        const uint16 u = text.data[i];
        switch (state) {
        case State::kBetween:
            if (u == '"') {
                state = State::kQuoted;
                // start skips the opening quote, so an empty pair "" appends an empty token.
                start = i + 1;
            } else if (u == '(') {
                state = State::kParenthesised;
                start = i + 1;
            } else if (!is_separator(u)) {
                state = State::kPlain;
                start = i;
            }
            break;
        case State::kPlain:
            // A plain token ends only at a separator, so a quote or parenthesis inside it is kept:
            // a"b stays one token.
            if (is_separator(u)) {
                append_token(tokens, text, start, i);
                state = State::kBetween;
            }
            break;
        case State::kQuoted:
            if (u == '"') {
                append_token(tokens, text, start, i);
                state = State::kBetween;
            }
            break;
        case State::kParenthesised:
            // Parentheses do not nest: "((1) 2)" gives the tokens "(1" and "2)", because the first
            // ')' closes the token.
            if (u == ')') {
                append_token(tokens, text, start, i);
                state = State::kBetween;
            }
            break;
        }
    }
    // A token still open at the end runs to the end of the text: 'a "b c' gives "a" and "b c".
    if (state != State::kBetween)
        append_token(tokens, text, start, text.length);
}

// ---------------------------------------------------------------------------
// bool

void jxvalue_codec<bool>::AppendBytes(jxlist<uint8>& out, const bool& value) { out.Append(uint8(value ? 1 : 0)); }

uint64 jxvalue_codec<bool>::ReadBytes(const uint8* data, uint64 available, bool& value)
{
    // With no byte available, value is left as it was.
    if (available < 1)
        return 0;
    // Any nonzero byte reads true, not only 1.
    value = data[0] != 0;
    return 1;
}

void jxvalue_codec<bool>::AppendText(string8& out, const bool& value)
{
    out.Append(value ? jxstring_view("true") : jxstring_view("false"));
}

void jxvalue_codec<bool>::ParseText(const string8& text, bool& value) { value = jxtext_is_true(text); }

// The token is widened to a 16-bit text so it follows the same rule as ParseText, leading blanks
// included.
void jxvalue_codec<bool>::ParseToken(const string8u& token, bool& value) { value = jxtext_is_true(string8(token)); }

// ---------------------------------------------------------------------------
// Integers: decimal text; single values parse with the 16-bit parsers, list
// and array elements with the 8-bit ones; low bits kept.

namespace {

// The number-text conversions of the codecs: single values parse with the
// 16-bit text's parsers, list and array elements (tokens) with the 8-bit ones.
constexpr uint64 kTokenMaxChars = 65535;

string8 format_float64(float64 v) { return string8::FromFloat64(v); }
string8 format_int64(int64 v) { return string8::FromInt64(v, 0, 10); }
string8 format_uint64(uint64 v) { return string8::FromUInt64(v, 0, 10); }
int64 text_to_int64(const string8& t) { return t.ToInt64(0, 65536); }
uint64 text_to_uint64(const string8& t) { return t.ToUInt64(0, 65536); }
// The parse forms advance p past what they read, which lets parse_components read several numbers
// from one text.
float64 text_parse_float64(const string8& t, uint64& p) { return t.ParseFloat64(p); }
float32 text_parse_float32(const string8& t, uint64& p) { return t.ParseFloat32(p); }
int64 token_to_int64(const string8u& t) { return t.ToInt64(0, kTokenMaxChars); }
uint64 token_to_uint64(const string8u& t) { return t.ToUInt64(0, kTokenMaxChars); }
float64 token_parse_float64(const string8u& t, uint64& p) { return t.ParseFloat64(p, kTokenMaxChars); }
float32 token_parse_float32(const string8u& t, uint64& p) { return t.ParseFloat32(p, kTokenMaxChars); }

void append_signed(string8& out, int64 value) { out.Append(format_int64(value)); }
void append_unsigned(string8& out, uint64 value) { out.Append(format_uint64(value)); }
void append_float(string8& out, float64 value) { out.Append(format_float64(value)); }

template <class V>
void append_components(string8& out, const V* components, uint64 count)
{
    // Each component is widened to float64 before it is formatted, with one blank between
    // components and none at either end.
    for (uint64 i = 0; i < count; ++i) {
        if (i > 0)
            out.AppendUnit(' ');
        append_float(out, float64(components[i]));
    }
}

// Components one after the other from a shared position; missing ones read 0.
template <class V>
void parse_components(const string8& text, V* components, uint64 count)
{
    uint64 position = 0;
    for (uint64 i = 0; i < count; ++i) {
        // sizeof(V) picks the parser: 4-byte components use the float32 parser, all others the
        // float64 one.
        if constexpr (sizeof(V) == 4)
            components[i] = text_parse_float32(text, position);
        else
            components[i] = text_parse_float64(text, position);
    }
}

template <class V>
void parse_token_components(const string8u& token, V* components, uint64 count)
{
    uint64 position = 0;
    for (uint64 i = 0; i < count; ++i) {
        if constexpr (sizeof(V) == 4)
            components[i] = token_parse_float32(token, position);
        else
            components[i] = token_parse_float64(token, position);
    }
}

// Each reads one number from position 0; the position it reaches is discarded, so nothing after
// the first number is read.
float32 text_to_float32(const string8& t) { uint64 p = 0; return text_parse_float32(t, p); }
float64 text_to_float64(const string8& t) { uint64 p = 0; return text_parse_float64(t, p); }
float32 token_to_float32(const string8u& t) { uint64 p = 0; return token_parse_float32(t, p); }
float64 token_to_float64(const string8u& t) { uint64 p = 0; return token_parse_float64(t, p); }

}  // namespace

// Integers: decimal text; single values parse with the 16-bit parsers, list
// and array elements with the 8-bit ones; low bits kept.

void jxvalue_codec<uint8>::AppendText(string8& out, const uint8& v) { append_unsigned(out, v); }
// Parsed as uint64 and cut to the low 8 bits: "300" reads 44.
void jxvalue_codec<uint8>::ParseText(const string8& t, uint8& v) { v = uint8(text_to_uint64(t)); }
void jxvalue_codec<uint8>::ParseToken(const string8u& t, uint8& v) { v = uint8(token_to_uint64(t)); }

void jxvalue_codec<uint16>::AppendText(string8& out, const uint16& v) { append_unsigned(out, v); }
// The low 16 bits are kept: "65536" reads 0.
void jxvalue_codec<uint16>::ParseText(const string8& t, uint16& v) { v = uint16(text_to_uint64(t)); }
void jxvalue_codec<uint16>::ParseToken(const string8u& t, uint16& v) { v = uint16(token_to_uint64(t)); }

void jxvalue_codec<int32>::AppendText(string8& out, const int32& v) { append_signed(out, v); }
// Going through uint64 and uint32 keeps the low 32 bits: "4294967295" reads -1, as does "-1".
void jxvalue_codec<int32>::ParseText(const string8& t, int32& v) { v = int32(uint32(uint64(text_to_int64(t)))); }
void jxvalue_codec<int32>::ParseToken(const string8u& t, int32& v) { v = int32(uint32(uint64(token_to_int64(t)))); }

void jxvalue_codec<uint32>::AppendText(string8& out, const uint32& v) { append_unsigned(out, v); }
void jxvalue_codec<uint32>::ParseText(const string8& t, uint32& v) { v = uint32(text_to_uint64(t)); }
void jxvalue_codec<uint32>::ParseToken(const string8u& t, uint32& v) { v = uint32(token_to_uint64(t)); }

void jxvalue_codec<int64>::AppendText(string8& out, const int64& v) { append_signed(out, v); }
void jxvalue_codec<int64>::ParseText(const string8& t, int64& v) { v = text_to_int64(t); }
void jxvalue_codec<int64>::ParseToken(const string8u& t, int64& v) { v = token_to_int64(t); }

void jxvalue_codec<uint64>::AppendText(string8& out, const uint64& v) { append_unsigned(out, v); }
void jxvalue_codec<uint64>::ParseText(const string8& t, uint64& v) { v = text_to_uint64(t); }
void jxvalue_codec<uint64>::ParseToken(const string8u& t, uint64& v) { v = token_to_uint64(t); }

// ---------------------------------------------------------------------------
// Floating values: "%.15g" of the value widened to float64. Vectors, matrices
// and quaternions: the components separated by one blank.

void jxvalue_codec<float32>::AppendText(string8& out, const float32& v) { append_float(out, float64(v)); }
void jxvalue_codec<float32>::ParseText(const string8& t, float32& v) { v = text_to_float32(t); }
void jxvalue_codec<float32>::ParseToken(const string8u& t, float32& v) { v = token_to_float32(t); }

void jxvalue_codec<float64>::AppendText(string8& out, const float64& v) { append_float(out, v); }
void jxvalue_codec<float64>::ParseText(const string8& t, float64& v) { v = text_to_float64(t); }
void jxvalue_codec<float64>::ParseToken(const string8u& t, float64& v) { v = token_to_float64(t); }

// The text forms index COUNT components starting at FIRST, so each listed type needs its
// components laid out one after the other from there.
#define JX_COMPONENT_TEXT(T, FIRST, COUNT)                                                                       \
    void jxvalue_codec<T>::AppendText(string8& out, const T& v) { append_components(out, FIRST, COUNT); }        \
    void jxvalue_codec<T>::ParseText(const string8& t, T& v) { parse_components(t, FIRST, COUNT); }              \
    void jxvalue_codec<T>::ParseToken(const string8u& t, T& v) { parse_token_components(t, FIRST, COUNT); }

//                type                 first component   count
JX_COMPONENT_TEXT(vector2_float32,     &v.x,             2)
JX_COMPONENT_TEXT(vector3_float32,     &v.x,             3)
JX_COMPONENT_TEXT(vector4_float32,     &v.x,             4)
JX_COMPONENT_TEXT(vector2_float64,     &v.x,             2)
JX_COMPONENT_TEXT(vector3_float64,     &v.x,             3)
JX_COMPONENT_TEXT(vector4_float64,     &v.x,             4)
JX_COMPONENT_TEXT(matrix3_float32,     v.m,              9)
JX_COMPONENT_TEXT(matrix3_float64,     v.m,              9)
JX_COMPONENT_TEXT(matrix4_float32,     v.m,              16)
JX_COMPONENT_TEXT(matrix4_float64,     v.m,              16)
JX_COMPONENT_TEXT(quaternion_float64,  v.q,              4)

#undef JX_COMPONENT_TEXT

// ---------------------------------------------------------------------------
// Strings: uint64 length, one byte per unit, zero padding to a multiple of 8.

namespace {

// Only the 8-byte length field is written here; the caller appends the units and the zero padding
// after it.
void append_length_and_padding_start(jxlist<uint8>& out, uint64 length) { jxappend_bytes(out, &length, 8); }

// Reads a string's length field and reports how many of its bytes the data
// holds (a stored length beyond the data is cut to what is there) and how
// many bytes the whole element occupies.
bool read_string_frame(const uint8* data, uint64 available, uint64& chars, uint64& occupied)
{
    // Fewer than 8 bytes cannot hold the length field, so the caller reads nothing and keeps its
    // value.
    if (available < 8)
        return false;
    uint64 stored = 0;
    std::memcpy(&stored, data, 8);
    const uint64 rest = available - 8;
    chars = stored < rest ? stored : rest;
    // With stored 5, rest 16 gives chars 5 and occupied 16. Rest 6 gives chars 5 and occupied 14,
    // because the padding is cut. Stored 20 with rest 10 gives chars 10 and occupied 18. occupied
    // never exceeds available.
    const uint64 padded = stored <= rest ? stored + jxpad8(stored) : rest;
    occupied = 8 + (padded < rest ? padded : rest);
    return true;
}

}  // namespace

void jxvalue_codec<string8u>::AppendBytes(jxlist<uint8>& out, const string8u& value)
{
    append_length_and_padding_start(out, value.length);
    jxappend_bytes(out, value.data, value.length);
    // Padding brings the element to a multiple of 8: length 5 gives 8 + 5 + 3 = 16 bytes.
    jxappend_zeros(out, jxpad8(value.length));
}

uint64 jxvalue_codec<string8u>::ReadBytes(const uint8* data, uint64 available, string8u& value)
{
    uint64 chars = 0, occupied = 0;
    if (!read_string_frame(data, available, chars, occupied))
        return 0;
    // Cleared first so no earlier contents remain; on the return 0 path above, value is not
    // touched.
    value.Clear();
    // The units start right after the length field; the padding is not read but is counted in the
    // returned size.
    value.AppendChars(chars, reinterpret_cast<const char*>(data + 8));
    return occupied;
}

void jxvalue_codec<string8u>::AppendText(string8& out, const string8u& value)
{
    // Output stops at the first zero unit, so anything after an embedded zero is left out of the
    // text.
    for (uint64 i = 0; i < value.length && value.data[i] != 0; ++i)
        out.AppendUnit(value.data[i]);
}

void jxvalue_codec<string8u>::ParseText(const string8& text, string8u& value) { value = text.ToString8u(); }

void jxvalue_codec<string8u>::ParseToken(const string8u& token, string8u& value) { value = token; }

void jxvalue_codec<string8>::AppendBytes(jxlist<uint8>& out, const string8& value)
{
    append_length_and_padding_start(out, value.length);
    for (uint64 i = 0; i < value.length; ++i) {
        const uint16 u = value.data[i];
        // A unit above 255 is written as '?', so exactly one byte goes out per unit and the length
        // field matches the bytes written.
        out.Append(u < 256 ? uint8(u) : uint8('?'));
    }
    jxappend_zeros(out, jxpad8(value.length));
}

uint64 jxvalue_codec<string8>::ReadBytes(const uint8* data, uint64 available, string8& value)
{
    uint64 chars = 0, occupied = 0;
    if (!read_string_frame(data, available, chars, occupied))
        return 0;
    value.Clear();
    // Same frame and same result size as the string8u reader: each stored byte becomes one unit.
    value.AppendChars(chars, reinterpret_cast<const char*>(data + 8));
    return occupied;
}

void jxvalue_codec<string8>::AppendText(string8& out, const string8& value) { out.Append(value); }

void jxvalue_codec<string8>::ParseText(const string8& text, string8& value) { value = text; }

void jxvalue_codec<string8>::ParseToken(const string8u& token, string8& value) { value = string8(token); }

// ---------------------------------------------------------------------------
// Fixed text: the length byte in a uint64 field, the characters, padding.

void jxstringt8c_append_bytes(jxlist<uint8>& out, const char* chars, uint8 length, uint64 capacity)
{
    const uint64 field = length;
    // The characters written are capped at capacity, and the padding follows that count, so the
    // element ends on a multiple of 8.
    const uint64 count = length < capacity ? length : capacity;
    jxappend_bytes(out, &field, 8);
    jxappend_bytes(out, chars, count);
    jxappend_zeros(out, jxpad8(count));
}

uint64 jxstringt8c_read_bytes(const uint8* data, uint64 available, char* chars, uint8& length, uint64 capacity)
{
    if (available < 8)
        return 0;
    // Only the first byte of the 8-byte field is read as the length, then capped at capacity and
    // at the bytes left. For example, capacity 12, data[0] 5 and 32 available give count 5 and
    // occupied 16.
    uint64 count = data[0] < capacity ? data[0] : capacity;
    if (count > available - 8)
        count = available - 8;
    // All capacity characters are written, with zeros past count, so no earlier text remains in
    // chars.
    for (uint64 i = 0; i < capacity; ++i)
        chars[i] = i < count ? char(data[8 + i]) : 0;
    length = uint8(count);
    const uint64 occupied = 8 + count + jxpad8(count);
    // When the padding runs past the data, the result is cut to available.
    return occupied < available ? occupied : available;
}

void jxstringt8c_append_text(string8& out, const char* chars, uint8 length, uint64 capacity)
{
    // Length is capped at capacity, so at most capacity characters are written.
    const uint64 count = length < capacity ? length : capacity;
    for (uint64 i = 0; i < count; ++i)
        out.AppendUnit(uint8(chars[i]));
}

void jxstringt8c_parse_text(const string8& text, char* chars, uint8& length, uint64 capacity)
{
    // Text beyond capacity is dropped: "abcdefghij" into capacity 8 keeps "abcdefgh" with length
    // 8.
    const uint64 count = text.length < capacity ? text.length : capacity;
    for (uint64 i = 0; i < capacity; ++i)
        chars[i] = i < count ? char(text.data[i] & 0xFF) : 0;
    length = uint8(count);
}

}  // namespace jx
