// registered_kind_support.h: what the self-test runtime's member kinds share:
// where a member lives (at an offset in its object, or a static object), the
// byte form of one value as the kinds read it, and the pieces of their type
// names and text forms.
// Uses foundation (lists, strings), the value codecs and the runtime's
// member descriptor.
#pragma once

#include <type_traits>

#include "jx/reflect/field_offset.h"
#include "jx/foundation/list.h"
#include "jx/reflect/registered_member.h"
#include "jx/foundation/string8.h"
#include "jx/reflect/value_codec.h"

namespace jx {

namespace jxregistered_detail {

// out := prefix + the type's name; returns out.
string8& set_type_name(string8& out, const char* prefix, const jxregistered_type* type);

// Appends "no conversion defined", followed by one blank when blank is set.
void append_no_conversion(string8& out, bool blank);

// One string8 record: an 8-byte length field whose low 32 bits count the
// characters, the characters (one byte per unit, a zero byte ends the text
// early), zero padding to a multiple of 8. The count is cut to the bytes
// there are. Returns the bytes the record claims (8 + the count rounded up to
// a multiple of 8, even beyond length), or 0 when length is below 8 (value
// unchanged).
uint64 read_string8_record(const uint8* data, uint64 length, string8& value);

// The byte form of one value as the kinds write and read it: the value
// codecs', except that a string8 is read as a record above.
template <class T>
struct value_bytes {
    static void Write(jxlist<uint8>& out, const T& value) { jxvalue_codec<T>::AppendBytes(out, value); }
    // Bytes the value occupies; 0 when length cannot hold it (value unchanged).
    static uint64 Read(const uint8* data, uint64 length, T& value)
    {
        return jxvalue_codec<T>::ReadBytes(data, length, value);
    }
};

template <>
struct value_bytes<string8> {
    static void Write(jxlist<uint8>& out, const string8& value) { jxvalue_codec<string8>::AppendBytes(out, value); }
    static uint64 Read(const uint8* data, uint64 length, string8& value)
    {
        return read_string8_record(data, length, value);
    }
};

// The text of one list or array element: vectors in parentheses, then a blank.
template <class T>
void append_element_text(string8& out, const T& value)
{
    if constexpr (jxvalue_codec<T>::kVector)
        out.AppendUnit('(');
    jxvalue_codec<T>::AppendText(out, value);
    if constexpr (jxvalue_codec<T>::kVector)
        out.AppendUnit(')');
    out.AppendUnit(' ');
}

// Deletes every object the list points to, then empties it (storage kept).
template <class P>
void delete_all(jxlist<P*>& list)
{
    for (P* element : list)
        delete element;
    list.Clear();
}

}  // namespace jxregistered_detail

// A member at object + offset; the offset is kept as 32 bits and read as a
// signed value.
template <class Field>
class jxregistered_at_offset : public jxregistered_member {
public:
    template <class C>
    jxregistered_at_offset(const char* member_name, Field C::*field, uint32 member_flags)
        : jxregistered_member(member_name, member_flags), offset(jxfield_offset(field))
    {
    }
    void* GetAddress(void* object) const override { return &At(object); }

    uint32 offset = 0;

protected:
    Field& At(void* object) const
    {
        return *reinterpret_cast<Field*>(static_cast<uint8*>(object) + int32(offset));
    }
    const Field& At(const void* object) const
    {
        return *reinterpret_cast<const Field*>(static_cast<const uint8*>(object) + int32(offset));
    }
};

// A static object shared by every object of the class: its fixed address.
template <class Field>
class jxregistered_at_static : public jxregistered_member {
public:
    jxregistered_at_static(const char* member_name, Field* static_object, uint32 member_flags)
        : jxregistered_member(member_name, member_flags), address(static_object)
    {
    }
    void* GetAddress(void*) const override { return address; }

    Field* address = nullptr;

protected:
    Field& At(const void*) const { return *address; }
};

}  // namespace jx
