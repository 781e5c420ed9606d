// registered_value_kinds.h: the self-test runtime's member kinds over value
// types (those with a descriptor in registered_value_types.h):
//   jxregistered_value<T>                one value at an offset
//   jxregistered_static_value<T>         one static value shared by all objects
//   jxregistered_list<T>                 a jxlist<T> of values
//   jxregistered_array<T,N>              a fixed array T[N]
//   jxregistered_value_pointer_list<T>   a jxlist<T*>, each value in its own allocation
//   jxregistered_property<T>             a value reached through a getter and a setter
// Uses the kinds' shared pieces (registered_kind_support.h) and the value
// types' descriptors.
//
// Byte forms are those of the value codecs (a string8 is read as a record
// whose length field counts in its low 32 bits); text forms are the codecs'
// text, list and array elements each followed by one blank (vectors in
// parentheses). Lists and arrays are not read whole from text: their
// elements are set one by one with SetElementFromText.
#pragma once

#include <cstring>

#include "jx/reflect/registered_kind_support.h"
#include "jx/reflect/registered_value_types.h"

namespace jx {

// One value of type T at Place (jxregistered_at_offset or jxregistered_at_static).
template <class T, class Place>
class jxregistered_value_kind final : public Place {
public:
    using Place::Place;
    string8& GetTypeName(string8& out) const override { return out = jxregistered_type_of<T>()->name; }
    const jxregistered_type* GetType() const override { return jxregistered_type_of<T>(); }
    void WriteBinary(jxlist<uint8>& out, const void* object) const override
    {
        jxregistered_detail::value_bytes<T>::Write(out, Place::At(object));
    }
    // Bytes too few for the value leave it unchanged.
    void ReadBinary(const uint8* const& base, uint64 offset, uint64 length, void* object) const override
    {
        jxregistered_detail::value_bytes<T>::Read(base + offset, length, Place::At(object));
    }
    void WriteText(string8& out, const void* object) const override
    {
        jxvalue_codec<T>::AppendText(out, Place::At(object));
    }
    void ReadText(void* object, const string8& text) const override
    {
        jxvalue_codec<T>::ParseText(text, Place::At(object));
    }
};

template <class T>
using jxregistered_value = jxregistered_value_kind<T, jxregistered_at_offset<T>>;
template <class T>
using jxregistered_static_value = jxregistered_value_kind<T, jxregistered_at_static<T>>;

// A jxlist<T> of fixed-size values (no count in its byte form).
template <class T>
class jxregistered_list final : public jxregistered_at_offset<jxlist<T>> {
    using base = jxregistered_at_offset<jxlist<T>>;

public:
    using base::base;
    string8& GetTypeName(string8& out) const override
    {
        return jxregistered_detail::set_type_name(out, "list_", jxregistered_type_of<T>());
    }
    const jxregistered_type* GetType() const override { return jxregistered_type_of<T>(); }
    void* GetElementAddress(void* object, uint64 index) const override
    {
        jxlist<T>& list = base::At(object);
        return index < list.count ? &list.items[index] : nullptr;
    }
    uint64 GetCount(const void* object) const override { return base::At(object).count; }
    void WriteBinary(jxlist<uint8>& out, const void* object) const override
    {
        for (const T& value : base::At(object))
            jxregistered_detail::value_bytes<T>::Write(out, value);
    }
    // count := 0, then the whole elements the bytes hold; a block too small
    // for them is replaced by one of exactly that many.
    void ReadBinary(const uint8* const& base_address, uint64 offset, uint64 length, void* object) const override
    {
        jxlist<T>& list = base::At(object);
        const uint64 n = length / sizeof(T);
        list.Assign(n, T{});
        if (n != 0)
            std::memcpy(static_cast<void*>(list.items), base_address + offset, n * sizeof(T));
    }
    void WriteText(string8& out, const void* object) const override
    {
        for (const T& value : base::At(object))
            jxregistered_detail::append_element_text(out, value);
    }
    void SetElementFromText(void* object, const string8& text, uint64 index) const override
    {
        jxlist<T>& list = base::At(object);
        if (index < list.count)
            jxvalue_codec<T>::ParseText(text, list.items[index]);
    }
    void* AppendElement(void* object) const override { return base::At(object).Append(T{}); }
    void* AppendValue(void* object, const void* value) const override
    {
        base::At(object).Append(*static_cast<const T*>(value));
        return nullptr;
    }
    void Clear(void* object) const override { base::At(object).Clear(); }
    bool IsList() const override { return true; }

    static_assert(std::is_trivially_copyable_v<T> && !std::is_same_v<T, bool>,
                  "list elements are read as their memory image");
};

// A fixed array of N values.
template <class T, uint64 N>
class jxregistered_array final : public jxregistered_at_offset<T[N]> {
    using base = jxregistered_at_offset<T[N]>;

public:
    using base::base;
    string8& GetTypeName(string8& out) const override
    {
        return jxregistered_detail::set_type_name(out, "array_", jxregistered_type_of<T>());
    }
    const jxregistered_type* GetType() const override { return jxregistered_type_of<T>(); }
    void* GetElementAddress(void* object, uint64 index) const override
    {
        return index < N ? &base::At(object)[index] : nullptr;
    }
    uint64 GetCount(const void*) const override { return N; }
    void WriteBinary(jxlist<uint8>& out, const void* object) const override
    {
        for (const T& value : base::At(object))
            jxregistered_detail::value_bytes<T>::Write(out, value);
    }
    // Elements from the start of the bytes, while whole ones remain and fewer
    // than N have been read; the rest keep their values.
    void ReadBinary(const uint8* const& base_address, uint64 offset, uint64 length, void* object) const override
    {
        T* items = base::At(object);
        uint64 position = 0;
        for (uint64 i = 0; i < N && position < length; ++i) {
            const uint64 step =
                jxregistered_detail::value_bytes<T>::Read(base_address + offset + position, length - position, items[i]);
            if (step == 0)
                break;
            position += step;
        }
    }
    void WriteText(string8& out, const void* object) const override
    {
        for (const T& value : base::At(object))
            jxregistered_detail::append_element_text(out, value);
    }
    void SetElementFromText(void* object, const string8& text, uint64 index) const override
    {
        if (index < N)
            jxvalue_codec<T>::ParseText(text, base::At(object)[index]);
    }
    bool IsArray() const override { return true; }
};

// A jxlist<T*>: each value in its own allocation, owned by the list's holder.
// Emptying the list (Clear, ReadBinary) deletes the values.
template <class T>
class jxregistered_value_pointer_list final : public jxregistered_at_offset<jxlist<T*>> {
    using base = jxregistered_at_offset<jxlist<T*>>;

public:
    using base::base;
    string8& GetTypeName(string8& out) const override
    {
        return jxregistered_detail::set_type_name(out, "pointer_list_", jxregistered_type_of<T>());
    }
    const jxregistered_type* GetType() const override { return jxregistered_type_of<T>(); }
    void* GetElementAddress(void* object, uint64 index) const override
    {
        jxlist<T*>& list = base::At(object);
        return index < list.count ? list.items[index] : nullptr;
    }
    uint64 GetCount(const void* object) const override { return base::At(object).count; }
    // The values one after the other, as ReadBinary takes them.
    void WriteBinary(jxlist<uint8>& out, const void* object) const override
    {
        for (const T* value : base::At(object))
            jxregistered_detail::value_bytes<T>::Write(out, *value);
    }
    // Empties the list, then appends one new value per whole value in the bytes.
    void ReadBinary(const uint8* const& base_address, uint64 offset, uint64 length, void* object) const override
    {
        Clear(object);
        jxlist<T*>& list = base::At(object);
        for (uint64 position = 0; length - position >= sizeof(T); position += sizeof(T)) {
            T value{};
            std::memcpy(&value, base_address + offset + position, sizeof(T));
            list.Append(new T(value));
        }
    }
    void WriteText(string8& out, const void* object) const override
    {
        for (const T* value : base::At(object))
            jxregistered_detail::append_element_text(out, *value);
    }
    void SetElementFromText(void* object, const string8& text, uint64 index) const override
    {
        jxlist<T*>& list = base::At(object);
        if (index < list.count)
            jxvalue_codec<T>::ParseText(text, *list.items[index]);
    }
    void* AppendElement(void* object) const override { return *base::At(object).Append(new T()); }
    void Clear(void* object) const override { jxregistered_detail::delete_all(base::At(object)); }
    bool IsList() const override { return true; }

    static_assert(std::is_trivially_copyable_v<T>, "values are read as their memory image");
};

// A value reached only through a getter (returning a copy) and a setter; it
// has no address.
template <class T>
class jxregistered_property final : public jxregistered_member {
public:
    using getter_fn = T (*)(const void* object);
    using setter_fn = void (*)(void* object, const T& value);

    jxregistered_property(const char* member_name, getter_fn get, setter_fn set, uint32 member_flags)
        : jxregistered_member(member_name, member_flags), getter(get), setter(set)
    {
    }
    string8& GetTypeName(string8& out) const override { return out = jxregistered_type_of<T>()->name; }
    const jxregistered_type* GetType() const override { return jxregistered_type_of<T>(); }
    void WriteBinary(jxlist<uint8>& out, const void* object) const override
    {
        jxregistered_detail::value_bytes<T>::Write(out, getter(object));
    }
    // The setter is called only when the bytes hold a whole value.
    void ReadBinary(const uint8* const& base, uint64 offset, uint64 length, void* object) const override
    {
        T value{};
        if (jxregistered_detail::value_bytes<T>::Read(base + offset, length, value) != 0)
            setter(object, value);
    }
    void WriteText(string8& out, const void* object) const override
    {
        jxvalue_codec<T>::AppendText(out, getter(object));
    }
    void ReadText(void* object, const string8& text) const override
    {
        T value{};
        jxvalue_codec<T>::ParseText(text, value);
        setter(object, value);
    }

    getter_fn getter;
    setter_fn setter;
};

// The getter and setter of a property that copies a field of class C.
template <auto Field>
struct jxregistered_field_accessor;

template <class C, class T, T C::*Field>
struct jxregistered_field_accessor<Field> {
    static T Get(const void* object) { return static_cast<const C*>(object)->*Field; }
    static void Set(void* object, const T& value) { static_cast<C*>(object)->*Field = value; }
};

}  // namespace jx
