/*
 * Implements the value nodes of node files. jxfile_value_node<T> keeps one value inside the node,
 * with payload pointing at it. jxfile_vecn_node<E> keeps a uint64 count followed by packed
 * elements: in its own owned_ buffer after ReadText or Assign, or in the caller's bytes after
 * ReadBinary. Each node parses its text form, reads and writes its binary payload, and sets
 * first_child_offset in ComputeSize before the base jxfile_node computes the size. The templates
 * are explicitly instantiated at the end for exactly the types the header declares extern.
 */
#include "jx/reflect/node_file_values.h"

#include <cstring>
#include <type_traits>

#include "jx/reflect/value_codec.h"

namespace jx {

namespace {

constexpr uint64 kCountSize = 8;  // the uint64 before a string's bytes or an array's elements

// n plus the zero padding jxpad8 gives for it; ComputeSize uses it so that children follow a
// padded payload.
uint64 round8(uint64 n) { return n + jxpad8(n); }

// Types built only of float32 components. ReadBinary flushes their denormals, while the float64
// types keep theirs as read.
template <class T>
constexpr bool kFloat32Components = std::is_same_v<T, float32> || std::is_same_v<T, vector3_float32> ||
                                    std::is_same_v<T, vector4_float32> || std::is_same_v<T, matrix3_float32> ||
                                    std::is_same_v<T, matrix4_float32>;

// A new node of a string-like type or bool starts with an 8-byte payload (an empty count, the
// hash, or the uint64 word). Other types round sizeof(T) up to 8, so a 4-byte int32 gets 8.
template <class T>
constexpr bool kTextValue = std::is_same_v<T, string8> || std::is_same_v<T, jxstringhash>;

// Padded payload length of a new node of a fixed type (strings: empty).
template <class T>
constexpr uint64 kPayloadLength = kTextValue<T> || std::is_same_v<T, bool> ? 8 : (sizeof(T) + 7) / 8 * 8;

// Replaces every denormal float32 (exponent bits zero, mantissa not) in
// bytes by +0.
void flush_denormals(void* value, uint64 bytes)
{
    uint8* p = static_cast<uint8*>(value);
    // Steps through 4-byte words, and a trailing remainder under 4 bytes is left alone. memcpy
    // avoids alignment and aliasing rules on the byte pointer.
    for (uint64 at = 0; at + 4 <= bytes; at += 4) {
        uint32 bits = 0;
        std::memcpy(&bits, p + at, 4);
        // 0x00000001 matches and becomes 0. 0x80000001, a negative denormal, also becomes 0, so
        // its sign is dropped. 0x00800000 has exponent bits and stays.
        if ((bits & 0x7F800000u) == 0 && (bits & 0x007FFFFFu) != 0) {
            bits = 0;
            std::memcpy(p + at, &bits, 4);
        }
    }
}

// A string payload {uint64 n; n bytes}; the text stops at a zero byte. False
// when the length is not there or n reaches past the payload.
bool read_string(const uint8* payload, uint64 length, string8& text)
{
    // Checked first so that length - kCountSize below cannot wrap.
    if (length < kCountSize)
        return false;
    uint64 n = 0;
    std::memcpy(&n, payload, kCountSize);
    // Compared against the room left rather than computing n + 8, so a huge n cannot overflow; a
    // 16-byte payload allows n up to 8.
    if (n > length - kCountSize)
        return false;
    text = string8(n, reinterpret_cast<const char*>(payload + kCountSize));
    return true;
}

// bool from text: empty is false; after leading blanks, true exactly when
// the next four units are "true".
bool text_to_bool(const string8& text)
{
    uint64 p = 0;
    while (p < text.length && text.data[p] == ' ')
        ++p;
    static constexpr char kTrue[] = "true";
    // Fewer than four units left means false: "  tru" leaves 3. Only a prefix is compared, so
    // "trueish" is true, while "True" and "1" are false.
    if (text.length - p < 4)
        return false;
    for (uint64 i = 0; i < 4; ++i) {
        if (text.data[p + i] != uint16(kTrue[i]))
            return false;
    }
    return true;
}

// Appends count bytes, then the zeros jxpad8 gives for count, so the payload ends padded.
void append_bytes_padded(jxlist<uint8>& out, const void* data, uint64 count)
{
    jxappend_bytes(out, data, count);
    jxappend_zeros(out, jxpad8(count));
}

// ---- vecn elements

template <class E>
constexpr uint64 kComponents = std::is_same_v<E, vector3_float32> ? 3 : std::is_same_v<E, vector4_float32> ? 4 : 1;

// One element parsed from the units at p up to the end of the text.
template <class E>
E parse_element(const string8& text, uint64 p)
{
    E e{};
    // Parsed signed, then wrapped to 32 bits: "4294967295" parses to 4294967295, whose low 32 bits
    // give -1 on two's complement.
    if constexpr (std::is_same_v<E, int32>) {
        e = int32(uint32(uint64(text.ToInt64(p))));
    } else if constexpr (std::is_integral_v<E>) {
        e = E(text.ToUInt64(p));
    } else if constexpr (std::is_same_v<E, float32>) {
        e = text.ParseFloat32(p);
    } else if constexpr (std::is_same_v<E, float64>) {
        e = text.ParseFloat64(p);
    } else {
        // Vector elements: ParseFloat32 is called once per component on p, and the floats are
        // copied bytewise into E.
        float32 components[kComponents<E>];
        for (float32& c : components)
            c = text.ParseFloat32(p);
        std::memcpy(&e, components, sizeof e);
    }
    return e;
}

// Leaves p on the blank after the token, or at the end of the text.
void skip_token(const string8& text, uint64& p)
{
    while (p < text.length && text.data[p] != ' ')
        ++p;
}

// Leaves p on the next non-blank unit, or at the end of the text; only U+0020 counts as a blank.
void skip_blanks(const string8& text, uint64& p)
{
    while (p < text.length && text.data[p] == ' ')
        ++p;
}

// Blank-separated tokens after the one at p.
uint64 tokens_after(const string8& text, uint64 p)
{
    // The token at p is passed over first, so "3 1 2" with p at 0 gives 2.
    skip_token(text, p);
    uint64 tokens = 0;
    for (;;) {
        skip_blanks(text, p);
        if (p >= text.length)
            return tokens;
        ++tokens;
        skip_token(text, p);
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Fixed-size values and strings

template <class T>
jxfile_value_node<T>::jxfile_value_node()
    : jxfile_node(kTypeId, kNodeHeaderSize + kPayloadLength<T>), value(jxdefault_value<T>())
{
    // The payload addresses the member value itself, not a separate buffer.
    payload = &value;
}

template <class T>
uint64 jxfile_value_node<T>::ComputeSize(const jxfile_tree_node& self)
{
    // Only a string8 payload changes length with the value: the count, then the text padded to 8.
    // A 5-unit string puts children at kNodeHeaderSize + 8 + 8.
    if constexpr (std::is_same_v<T, string8>)
        first_child_offset = kNodeHeaderSize + kCountSize + round8(value.length);
    return jxfile_node::ComputeSize(self);
}

template <class T>
void jxfile_value_node<T>::ReadText(const string8& text)
{
    if constexpr (std::is_same_v<T, bool>)
        value = text_to_bool(text);
    else if constexpr (std::is_same_v<T, jxstringhash>)
        value = jxstringhash(text);
    else
        jxvalue_codec<T>::ParseText(text, value);
}

template <class T>
bool jxfile_value_node<T>::ReadBinary(const uint8* bytes, uint64 length)
{
    // Only the first 4 bytes decide, though WriteBinary writes 8; in the little-endian layout the
    // low word holds the whole 0 or 1. Any non-zero word reads as true.
    if constexpr (std::is_same_v<T, bool>) {
        uint32 word = 0;
        if (length < sizeof word)
            return false;
        std::memcpy(&word, bytes, sizeof word);
        value = word != 0;
    } else if constexpr (std::is_same_v<T, jxstringhash>) {
        // A string payload, or the 8-byte hash that the node itself writes
        // (a non-zero length that an 8-byte payload cannot hold).
        string8 text;
        if (read_string(bytes, length, text)) {
            value = jxstringhash(text);
        } else if (length == kCountSize) {
            std::memcpy(&value.value, bytes, kCountSize);
        } else {
            return false;
        }
    } else if constexpr (std::is_same_v<T, string8>) {
        if (!read_string(bytes, length, value))
            return false;
    } else {
        // Bytes past sizeof(T), such as padding, are ignored. A shorter payload is refused and
        // leaves value unchanged.
        if (length < sizeof(T))
            return false;
        std::memcpy(&value, bytes, sizeof(T));
        // Only float32-based values are flushed.
        if constexpr (kFloat32Components<T>)
            flush_denormals(&value, sizeof(T));
    }
    return true;
}

template <class T>
void jxfile_value_node<T>::WriteBinary(jxlist<uint8>& out) const
{
    if constexpr (std::is_same_v<T, bool>) {
        // Written as a full uint64, so the payload is already 8 bytes long and needs no padding.
        const uint64 word = value ? 1 : 0;
        jxappend_bytes(out, &word, sizeof word);
    } else if constexpr (std::is_same_v<T, string8>) {
        jxvalue_codec<string8>::AppendBytes(out, value);
    } else if constexpr (std::is_same_v<T, jxstringhash>) {
        // The raw 8 bytes come back through ReadBinary's length == kCountSize branch whenever
        // read_string refuses them as a count.
        jxappend_bytes(out, &value.value, sizeof value.value);
    } else {
        append_bytes_padded(out, &value, sizeof(T));
    }
}

template <class T>
void jxfile_value_node<T>::WriteText(jxfile_text_writer& writer) const
{
    // Writes the hash's decimal number, not a string.
    if constexpr (std::is_same_v<T, jxstringhash>)
        writer.text.Append(string8::FromUInt64(value.value, 0, 10));
    else
        jxvalue_codec<T>::AppendText(writer.text, value);
}

// ---------------------------------------------------------------------------
// Counted arrays

template <class E>
jxfile_vecn_node<E>::jxfile_vecn_node() : jxfile_node(kTypeId, kNodeHeaderSize + kCountSize)
{
}

template <class E>
uint64 jxfile_vecn_node<E>::StoredCount() const
{
    // The count is the payload's first 8 bytes; with no payload it is 0.
    uint64 count = 0;
    if (payload != nullptr)
        std::memcpy(&count, payload, kCountSize);
    return count;
}

template <class E>
void jxfile_vecn_node<E>::Assign(const E* elements, uint64 count)
{
    // Built as the count, then the elements, without padding; ComputeSize adds the padding when
    // placing children. Freeing first drops any earlier buffer before payload is pointed into
    // owned_.
    const uint64 bytes = jxsysmemory::ArrayBytes(count, sizeof(E));
    owned_.Free();
    owned_.Reserve(kCountSize + bytes);
    jxappend_bytes(owned_, &count, kCountSize);
    jxappend_bytes(owned_, elements, bytes);
    payload = owned_.items;
    owns_payload = true;
}

template <class E>
uint64 jxfile_vecn_node<E>::ComputeSize(const jxfile_tree_node& self)
{
    // With 3 uint16 elements: kNodeHeaderSize + 8 + round8(6) = kNodeHeaderSize + 16.
    first_child_offset = kNodeHeaderSize + kCountSize + round8(StoredCount() * sizeof(E));
    return jxfile_node::ComputeSize(self);
}

template <class E>
void jxfile_vecn_node<E>::ReadText(const string8& text)
{
    constexpr uint64 k = kComponents<E>;
    const uint64 declared = text.ToUInt64(0);
    uint64 p = 0;
    skip_blanks(text, p);
    // Element i starts at token 1 + i*k after the count: no more elements
    // than there are tokens to start them.
    const uint64 present = (tokens_after(text, p) + k - 1) / k;
    // With k = 3 and "2 1 2 3 4", 4 tokens follow the count, so present = (4 + 2) / 3 = 2. The
    // count stays 2, and the second element is parsed starting from its single token.
    const uint64 count = declared < present ? declared : present;

    owned_.Free();
    owned_.Assign(kCountSize + count * sizeof(E), 0);
    std::memcpy(owned_.items, &count, kCountSize);
    for (uint64 i = 0; i < count; ++i) {
        // The first skip passes the count token, or the previous element's last token, so p lands
        // on this element's first token.
        skip_token(text, p);
        skip_blanks(text, p);
        const E e = parse_element<E>(text, p);
        std::memcpy(owned_.items + kCountSize + i * sizeof(E), &e, sizeof(E));
        for (uint64 j = 1; j < k; ++j) {  // rest on the element's last token
            skip_token(text, p);
            skip_blanks(text, p);
        }
    }
    payload = owned_.items;
    owns_payload = true;
}

template <class E>
bool jxfile_vecn_node<E>::ReadBinary(const uint8* bytes, uint64 length)
{
    if (length < kCountSize)
        return false;
    uint64 count = 0;
    std::memcpy(&count, bytes, kCountSize);
    // The division checks that count elements fit without computing count * sizeof(E), which could
    // overflow. A 40-byte float32 payload allows at most 8.
    if (count > 0xFFFFFFFFull || count > (length - kCountSize) / sizeof(E))
        return false;
    owned_.Free();
    // owned_ was freed just before, since payload no longer points into it.
    payload = bytes;
    owns_payload = false;
    return true;
}

template <class E>
void jxfile_vecn_node<E>::WriteBinary(jxlist<uint8>& out) const
{
    const uint64 count = StoredCount();
    jxappend_bytes(out, &count, kCountSize);
    // An empty array writes only the 8-byte count, which is already padded.
    if (count != 0)
        append_bytes_padded(out, GetData(), count * sizeof(E));
}

template <class E>
void jxfile_vecn_node<E>::WriteText(jxfile_text_writer& writer) const
{
    const uint64 count = StoredCount();
    writer.text.Append(string8::FromUInt64(count, 0, 10));
    const uint8* elements = static_cast<const uint8*>(GetData());
    for (uint64 i = 0; i < count; ++i) {
        // Copied out with memcpy because the element bytes may lie in the reader's buffer at any
        // offset.
        E e;
        std::memcpy(&e, elements + i * sizeof(E), sizeof(E));
        // One blank before each element, so the text is the count followed by the blank-separated
        // elements.
        writer.text.AppendUnit(' ');
        jxvalue_codec<E>::AppendText(writer.text, e);
    }
}

template <class E>
uint32 jxfile_vecn_node<E>::GetCount() const
{
    // The stored uint64 count narrowed to uint32.
    return uint32(StoredCount());
}

template <class E>
const void* jxfile_vecn_node<E>::GetData() const
{
    // The elements start right after the 8-byte count.
    return payload != nullptr ? static_cast<const uint8*>(payload) + kCountSize : nullptr;
}

// These instantiations match the extern declarations, so the value-node members are compiled only
// here.
template class jxfile_value_node<bool>;
template class jxfile_value_node<int32>;
template class jxfile_value_node<uint32>;
template class jxfile_value_node<int64>;
template class jxfile_value_node<uint64>;
template class jxfile_value_node<float32>;
template class jxfile_value_node<float64>;
template class jxfile_value_node<vector3_float32>;
template class jxfile_value_node<vector4_float32>;
template class jxfile_value_node<matrix3_float32>;
template class jxfile_value_node<matrix4_float32>;
template class jxfile_value_node<vector3_float64>;
template class jxfile_value_node<vector4_float64>;
template class jxfile_value_node<matrix3_float64>;
template class jxfile_value_node<matrix4_float64>;
template class jxfile_value_node<string8>;
template class jxfile_value_node<jxstringhash>;

// The counted-array instantiations, likewise matching the extern declarations.
template class jxfile_vecn_node<uint8>;
template class jxfile_vecn_node<uint16>;
template class jxfile_vecn_node<uint32>;
template class jxfile_vecn_node<int32>;
template class jxfile_vecn_node<float32>;
template class jxfile_vecn_node<float64>;
template class jxfile_vecn_node<vector3_float32>;
template class jxfile_vecn_node<vector4_float32>;

}  // namespace jx
