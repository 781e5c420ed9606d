// member_kinds.h: the member kinds, one class template per shape of member:
//   jxmember_value<T>            one built-in value
//   jxmember_list<T, L>          a jxlist<T> (or jxlist_inline<T,N>) of values
//   jxmember_array<T, N>         T[N] of values
//   jxmember_fixed_list<T, N>    a jxfixed_list<T,N> of values
//   jxmember_object<T>           an embedded reflected object
//   jxmember_object_list<T, L>   a jxlist<T> (or jxlist_inline) of objects
//   jxmember_pointer_list<T>     a jxlist<T*> of objects the holder owns
//   jxmember_property<T>         a value reached through a getter and a setter
// Classes do not name these: reflect_class.h picks the kind from the field's
// type. Uses foundation (lists, strings, callables) and the value codecs.
#pragma once

#include <cstring>
#include <type_traits>
#include <utility>

#include "jx/foundation/list.h"
#include "jx/reflect/member_descriptor.h"
#include "jx/foundation/string8.h"
#include "jx/reflect/value_codec.h"
#include "jx/reflect/value_types.h"

namespace jx {

// A reflected class: has a static GetType.
template <class T>
concept jxreflected = requires {
    { T::GetType() } -> std::convertible_to<const jxtype_descriptor*>;
};

// The descriptor of any stored type: built-in or reflected class.
template <class T>
const jxtype_descriptor* jxdescriptor_of()
{
    // Chosen at compile time: a class with a static GetType supplies its own descriptor, and any
    // other type is looked up through jxtype_of as a built-in value type.
    if constexpr (jxreflected<T>)
        return T::GetType();
    else
        return jxtype_of<T>();
}

// Binds accessor to the member of object when T is the member's own type.
template <class T>
bool jxmember_bind_accessor(const jxmember_descriptor& member, void* object, jxmember_accessor<T>& accessor)
{
    // The wanted descriptor is T's own, so the binding succeeds only when the member's value type
    // gives the same descriptor as T; otherwise the accessor is left unbound.
    return member.BindAccessor(object, &accessor, jxdescriptor_of<T>());
}

namespace jxmember_detail {

// For example, the prefix "list_" and an element type named uint32 give "list_uint32". The
// prefix's length is found with char_traits, so it must be a null-terminated string.
inline void set_type_name(string8u& out, const char* prefix, const jxtype_descriptor* type)
{
    out.Clear();
    out.Append(jxstring_view(prefix, uint32(std::char_traits<char>::length(prefix))));
    out.Append(type->name);
}

// Element count held by `length` value bytes, for elements of a fixed byte
// size; the elements of variable size (strings, fixed texts) are counted by
// decoding.
template <class T>
struct is_fixed_text : std::false_type {};
// Matches jxstringt8c texts of any capacity N; their byte form varies in length, like that of the
// strings.
template <uint64 N>
struct is_fixed_text<jxstringt8c<N>> : std::true_type {};

// 0 marks the types that are decoded one at a time, by the byte count each ReadBytes returns. Any
// other type counts sizeof(T) bytes per element, for example 8 for a uint64.
template <class T>
constexpr uint64 kFixedByteSize =
    std::is_same_v<T, string8> || std::is_same_v<T, string8u> || is_fixed_text<T>::value ? 0 : sizeof(T);

// Elements whose byte form is their memory image (numbers, vectors,
// matrices): lists of them are copied in one block.
template <class T>
constexpr bool kBlockCopy = std::is_trivially_copyable_v<T> && !std::is_same_v<T, bool> && kFixedByteSize<T> != 0;

// Appends the text of one list element: vectors in parentheses, then a blank.
template <class T>
void append_element_text(string8& out, const T& value, bool parenthesise)
{
    // A vector element comes out as "(text) " and a number as "text ". Every element is followed
    // by one blank, so a non-empty list's text ends with a blank.
    if (parenthesise)
        out.AppendUnit('(');
    jxvalue_codec<T>::AppendText(out, value);
    if (parenthesise)
        out.AppendUnit(')');
    out.AppendUnit(' ');
}

// Written in place of an object's text; the object's fields are not put into the text form.
inline void append_no_conversion(string8& out) { out.Append(jxstring_view("no conversion defined")); }

// A getter bound to {member, object}: returns the member's current value.
template <class T>
struct bound_getter {
    const jxmember_descriptor* member;
    void* object;
    // Reads through member->offset at each call, so the result is always the member's current
    // value. The member descriptor and the object must outlive the accessor, and the object must
    // not move.
    T operator()() const { return *reinterpret_cast<const T*>(static_cast<uint8*>(object) + member->offset); }
};

template <class T>
bool bind_accessor(const jxmember_descriptor* member, void* object, void* accessor,
                   const jxtype_descriptor* wanted)
{
    if constexpr (!std::is_copy_constructible_v<T>) {
        return false;  // a getter returns copies
    } else {
        // A null accessor, or a wanted descriptor that is not T's, leaves the accessor untouched.
        // The cast below relies on this descriptor match.
        if (accessor == nullptr || wanted != jxdescriptor_of<T>())
            return false;
        auto* typed = static_cast<jxmember_accessor<T>*>(accessor);
        // The getter and the object are replaced together, which drops any earlier binding of the
        // accessor.
        typed->getter = jxfunction<T()>(bound_getter<T>{member, object});
        typed->object = object;
        return true;
    }
}

}  // namespace jxmember_detail

// Common base of the kinds that live at object + offset.
template <class Field>
class jxmember_at_offset : public jxmember_descriptor {
public:
    using jxmember_descriptor::jxmember_descriptor;
    // No check is made: object must be the holder's address, never the member's own.
    void* GetAddress(void* object) const override { return static_cast<uint8*>(object) + offset; }

protected:
    // Reinterprets the bytes at object + offset as a Field. Both overloads rely on object being of
    // the class whose member table supplied offset.
    Field& At(void* object) const { return *reinterpret_cast<Field*>(static_cast<uint8*>(object) + offset); }
    const Field& At(const void* object) const
    {
        return *reinterpret_cast<const Field*>(static_cast<const uint8*>(object) + offset);
    }
};

template <class T>
class jxmember_value final : public jxmember_at_offset<T> {
    using base = jxmember_at_offset<T>;

public:
    using base::base;
    // The value kind's type name is the built-in type's own name, without a prefix.
    void GetTypeName(string8u& out) const override { out = jxtype_of<T>()->name; }
    const jxtype_descriptor* GetType() const override { return jxtype_of<T>(); }
    void WriteBinary(jxlist<uint8>& out, const void* object) const override
    {
        jxvalue_codec<T>::AppendBytes(out, base::At(object));
    }
    void ReadBinary(const uint8* data, uint64 position, uint64 length, void* object) const override
    {
        // length bounds what the codec may read. The byte count it returns is not used here, and a
        // null holder is skipped.
        if (object != nullptr)
            jxvalue_codec<T>::ReadBytes(data + position, length, base::At(object));
    }
    void WriteText(string8& out, const void* object) const override
    {
        jxvalue_codec<T>::AppendText(out, base::At(object));
    }
    void ReadText(void* object, const string8& text) const override
    {
        if (object != nullptr)
            jxvalue_codec<T>::ParseText(text, base::At(object));
    }
    bool BindAccessor(void* object, void* accessor, const jxtype_descriptor* wanted) const override
    {
        // Only an accessor of exactly T binds; see bind_accessor for the descriptor test.
        return jxmember_detail::bind_accessor<T>(this, object, accessor, wanted);
    }
};

template <class T, class L = jxlist<T>>
class jxmember_list final : public jxmember_at_offset<L> {
    using base = jxmember_at_offset<L>;

public:
    using base::base;
    void GetTypeName(string8u& out) const override { jxmember_detail::set_type_name(out, "list_", jxtype_of<T>()); }
    const jxtype_descriptor* GetType() const override { return jxtype_of<T>(); }
    // GetCount and GetListCount give the same live count; capacity beyond it is never reported.
    uint64 GetCount(const void* object) const override { return base::At(object).count; }
    uint64 GetListCount(const void* object) const override { return base::At(object).count; }
    void* GetElementAddress(void* object, uint64 index) const override
    {
        L& list = base::At(object);
        // An index at or past count gives null, so addresses are handed out only for live
        // elements.
        return index < list.count ? &list.items[index] : nullptr;
    }
    bool IsList() const override { return true; }

    void WriteBinary(jxlist<uint8>& out, const void* object) const override
    {
        const L& list = base::At(object);
        // Numbers, vectors and matrices go out as one copy of count * sizeof(T) bytes (three
        // uint32 give 12 bytes). Other elements, bool included, go one by one through the codec.
        if constexpr (jxmember_detail::kBlockCopy<T>) {
            jxappend_bytes(out, list.items, list.count * sizeof(T));
        } else {
            for (uint64 i = 0; i < list.count; ++i)
                jxvalue_codec<T>::AppendBytes(out, list.items[i]);
        }
    }
    // Hands out the list's own storage, which stays valid only until the list next grows or is
    // cleared. Non-block types give null with bytes left at 0.
    const uint8* GetBinaryBlock(const void* object, uint64& bytes) const override
    {
        bytes = 0;
        if constexpr (jxmember_detail::kBlockCopy<T>) {
            const L& list = base::At(object);
            bytes = list.count * sizeof(T);
            return reinterpret_cast<const uint8*>(list.items);
        }
        return nullptr;
    }
    // count := 0, then as many elements as the bytes hold; a block of
    // exactly that many elements when the old one is too small.
    void ReadBinary(const uint8* data, uint64 position, uint64 length, void* object) const override
    {
        if (object == nullptr)
            return;
        L& list = base::At(object);
        const uint8* bytes = data + position;
        constexpr uint64 size = jxmember_detail::kFixedByteSize<T>;
        if constexpr (jxmember_detail::kBlockCopy<T>) {
            // Trailing bytes shorter than one element are dropped. For example, 10 bytes of uint32
            // give n = 2, and the last 2 bytes are never read.
            const uint64 n = length / size;
            // Assign first sets count to n default elements, which the memcpy then overwrites. n =
            // 0 leaves an empty list and skips the copy.
            list.Assign(n, T{});
            if (n != 0)
                std::memcpy(static_cast<void*>(list.items), bytes, n * size);
            return;
        }
        list.Clear();
        if constexpr (size != 0) {
            const uint64 n = length / size;
            // Reserve is called only when the room is short, so a larger existing block is kept
            // and reused.
            if (list.Capacity() < n)
                list.Reserve(n);
            for (uint64 i = 0; i < n; ++i) {
                T value{};
                // Each element is decoded from its own size-byte slice, which the loop bound keeps
                // inside length.
                jxvalue_codec<T>::ReadBytes(bytes + i * size, size, value);
                list.Append(std::move(value));
            }
        } else {
            // Variable-size elements: each ReadBytes reports how many bytes it used. A step of 0
            // ends the loop so it cannot spin, and the elements read before it stay in the list.
            uint64 used = 0;
            while (used < length) {
                T value{};
                const uint64 step = jxvalue_codec<T>::ReadBytes(bytes + used, length - used, value);
                if (step == 0)
                    break;
                list.Append(std::move(value));
                used += step;
            }
        }
    }
    void WriteText(string8& out, const void* object) const override
    {
        const L& list = base::At(object);
        for (uint64 i = 0; i < list.count; ++i)
            jxmember_detail::append_element_text(out, list.items[i], jxvalue_codec<T>::kVector);
    }
    void ReadText(void* object, const string8& text) const override
    {
        if (object == nullptr)
            return;
        jxtoken_list tokens;
        jxtokenize(tokens, text);
        L& list = base::At(object);
        // Cleared first, so the text replaces the list's contents rather than extending them; each
        // token becomes one element, in order.
        list.Clear();
        if (list.Capacity() < tokens.count)
            list.Reserve(tokens.count);
        for (uint64 i = 0; i < tokens.count; ++i) {
            T value{};
            jxvalue_codec<T>::ParseToken(tokens.items[i], value);
            list.Append(std::move(value));
        }
    }
    void* AppendElement(void* object) const override
    {
        L& list = base::At(object);
        list.Append(T{});
        // Growth is left to Append. The returned address stays valid only until the list grows
        // again.
        return &list.items[list.count - 1];
    }
    void Clear(void* object) const override { base::At(object).Clear(); }
    void Reserve(void* object, uint64 n) const override
    {
        L& list = base::At(object);
        if (list.Capacity() < n)
            list.Reserve(n);
    }
};

template <class T, uint64 N>
class jxmember_array final : public jxmember_at_offset<T[N]> {
    using base = jxmember_at_offset<T[N]>;

public:
    using base::base;
    void GetTypeName(string8u& out) const override { jxmember_detail::set_type_name(out, "array_", jxtype_of<T>()); }
    const jxtype_descriptor* GetType() const override { return jxtype_of<T>(); }
    // Always N, whatever the object holds.
    uint64 GetCount(const void*) const override { return N; }
    void* GetElementAddress(void* object, uint64 index) const override
    {
        return index < N ? &base::At(object)[index] : nullptr;
    }
    bool IsArray() const override { return true; }

    void WriteBinary(jxlist<uint8>& out, const void* object) const override
    {
        // All N elements are always written, each through the codec; arrays have no block-copy
        // path.
        for (uint64 i = 0; i < N; ++i)
            jxvalue_codec<T>::AppendBytes(out, base::At(object)[i]);
    }
    // Element i from the bytes that follow element i - 1, while whole elements
    // remain; elements the bytes do not cover keep their values.
    void ReadBinary(const uint8* data, uint64 position, uint64 length, void* object) const override
    {
        if (object == nullptr)
            return;
        uint64 used = 0;
        // Stops after N elements, at the end of the bytes, or on a zero step. With N = 4 and 8
        // bytes of 4-byte uint32 values, elements 0 and 1 are set and elements 2 and 3 keep their
        // values.
        for (uint64 i = 0; i < N && used < length; ++i) {
            const uint64 step = jxvalue_codec<T>::ReadBytes(data + position + used, length - used, base::At(object)[i]);
            if (step == 0)
                break;
            used += step;
        }
    }
    void WriteText(string8& out, const void* object) const override
    {
        for (uint64 i = 0; i < N; ++i)
            jxmember_detail::append_element_text(out, base::At(object)[i], jxvalue_codec<T>::kVector);
    }
    void ReadText(void* object, const string8& text) const override
    {
        if (object == nullptr)
            return;
        jxtoken_list tokens;
        jxtokenize(tokens, text);
        // Surplus tokens are ignored, and elements with no token keep their values.
        for (uint64 i = 0; i < N && i < tokens.count; ++i)
            jxvalue_codec<T>::ParseToken(tokens.items[i], base::At(object)[i]);
    }
};

template <class T, uint64 N>
class jxmember_fixed_list final : public jxmember_at_offset<jxfixed_list<T, N>> {
    using base = jxmember_at_offset<jxfixed_list<T, N>>;
    // Guarantees that items[N - 1] exists for AppendElement to hand out when the list is full.
    static_assert(N > 0, "a fixed list holds at least one element");

public:
    using base::base;
    void GetTypeName(string8u& out) const override { jxmember_detail::set_type_name(out, "list_fixed_", jxtype_of<T>()); }
    const jxtype_descriptor* GetType() const override { return jxtype_of<T>(); }
    // Every reader of the count goes through Count, so a damaged count never indexes past items[N
    // - 1].
    uint64 GetCount(const void* object) const override { return Count(base::At(object)); }
    void* GetElementAddress(void* object, uint64 index) const override
    {
        jxfixed_list<T, N>& list = base::At(object);
        return index < Count(list) ? &list.items[index] : nullptr;
    }
    bool IsList() const override { return true; }

    void WriteBinary(jxlist<uint8>& out, const void* object) const override
    {
        const jxfixed_list<T, N>& list = base::At(object);
        for (uint64 i = 0; i < Count(list); ++i)
            jxvalue_codec<T>::AppendBytes(out, list.items[i]);
    }
    // Appends to what the list holds (it is not cleared), while it has room.
    void ReadBinary(const uint8* data, uint64 position, uint64 length, void* object) const override
    {
        if (object == nullptr)
            return;
        jxfixed_list<T, N>& list = base::At(object);
        uint64 used = 0;
        // Up to N values are decoded even when the list is already partly full. Values that find
        // no room are still consumed, so used moves past them: with count 3, N 4 and three values,
        // only the first is kept.
        for (uint64 i = 0; i < N && used < length; ++i) {
            T value{};
            const uint64 step = jxvalue_codec<T>::ReadBytes(data + position + used, length - used, value);
            if (step == 0)
                break;
            used += step;
            if (list.count < N)
                list.items[list.count++] = value;
        }
    }
    void WriteText(string8& out, const void* object) const override
    {
        const jxfixed_list<T, N>& list = base::At(object);
        for (uint64 i = 0; i < Count(list); ++i)
            jxmember_detail::append_element_text(out, list.items[i], true);
    }
    void ReadText(void* object, const string8& text) const override
    {
        if (object == nullptr)
            return;
        jxtoken_list tokens;
        jxtokenize(tokens, text);
        jxfixed_list<T, N>& list = base::At(object);
        // Appends after the existing elements until the list is full; the remaining tokens are
        // ignored.
        for (uint64 i = 0; i < N && i < tokens.count; ++i) {
            if (list.count >= N)
                break;
            T value{};
            jxvalue_codec<T>::ParseToken(tokens.items[i], value);
            list.items[list.count++] = value;
        }
    }
    // A full list appends nothing and hands out its last element.
    void* AppendElement(void* object) const override
    {
        jxfixed_list<T, N>& list = base::At(object);
        // Filling this address again overwrites the value already in items[N - 1].
        if (list.count >= N)
            return &list.items[N - 1];
        // The slot is reset first, because an old value can remain in items beyond count.
        list.items[list.count] = T{};
        return &list.items[list.count++];
    }
    // Only the count is reset; the stored items keep their bytes until they are overwritten.
    void Clear(void* object) const override { base::At(object).count = 0; }

private:
    // A count above N (a damaged object) never hands out more than N items.
    static uint64 Count(const jxfixed_list<T, N>& list) { return list.count < N ? list.count : N; }
};

template <class T>
class jxmember_object final : public jxmember_at_offset<T> {
    using base = jxmember_at_offset<T>;

public:
    using base::base;
    // The object kind's type name is the class's own name, without a prefix.
    void GetTypeName(string8u& out) const override { out = T::GetType()->name; }
    const jxtype_descriptor* GetType() const override { return T::GetType(); }
    bool IsObject() const override { return true; }
    // Neither WriteBinary nor ReadBinary is overridden, so this kind keeps the base behaviour of
    // writing and reading nothing.
    void WriteText(string8& out, const void*) const override { jxmember_detail::append_no_conversion(out); }
    bool BindAccessor(void* object, void* accessor, const jxtype_descriptor* wanted) const override
    {
        // A bound getter copies the whole embedded object on every call.
        return jxmember_detail::bind_accessor<T>(this, object, accessor, wanted);
    }
};

template <class T, class L = jxlist<T>>
class jxmember_object_list final : public jxmember_at_offset<L> {
    using base = jxmember_at_offset<L>;

public:
    using base::base;
    // Uses the same "list_" prefix as value lists, followed by the class name.
    void GetTypeName(string8u& out) const override { jxmember_detail::set_type_name(out, "list_", T::GetType()); }
    const jxtype_descriptor* GetType() const override { return T::GetType(); }
    uint64 GetCount(const void* object) const override { return base::At(object).count; }
    uint64 GetListCount(const void* object) const override { return base::At(object).count; }
    void* GetElementAddress(void* object, uint64 index) const override
    {
        L& list = base::At(object);
        return index < list.count ? &list.items[index] : nullptr;
    }
    bool IsObject() const override { return true; }
    bool IsList() const override { return true; }

    // The bytes are not read; the list is only emptied.
    void ReadBinary(const uint8*, uint64, uint64, void* object) const override
    {
        if (object != nullptr)
            base::At(object).Clear();
    }
    void WriteText(string8& out, const void* object) const override
    {
        // Writes one placeholder and one blank per element, so the element count can be seen in
        // the text.
        for (uint64 i = 0; i < base::At(object).count; ++i) {
            jxmember_detail::append_no_conversion(out);
            out.AppendUnit(' ');
        }
    }
    // One default element per token; the tokens' contents are not used.
    void ReadText(void* object, const string8& text) const override
    {
        if (object == nullptr)
            return;
        jxtoken_list tokens;
        jxtokenize(tokens, text);
        L& list = base::At(object);
        list.Clear();
        if (list.Capacity() < tokens.count)
            list.Reserve(tokens.count);
        // The tokens are counted, not parsed: each one adds a default-constructed T.
        for (uint64 i = 0; i < tokens.count; ++i)
            list.Append(T());
    }
    // Grows to capacity*3/2 + 4 elements when full, whatever T's size.
    void* AppendElement(void* object) const override
    {
        L& list = base::At(object);
        // The capacity grows 0 to 4, 4 to 10, and 10 to 19.
        if (list.count == list.Capacity())
            list.Reserve(list.Capacity() * 3 / 2 + 4);
        list.Append(T());
        return &list.items[list.count - 1];
    }
    void Clear(void* object) const override { base::At(object).Clear(); }
    void Reserve(void* object, uint64 n) const override
    {
        L& list = base::At(object);
        if (list.Capacity() < n)
            list.Reserve(n);
    }
};

// The fixed list kind under its other name.
template <class T, uint64 N>
using jxmember_list_fixed = jxmember_fixed_list<T, N>;

// The holder owns the pointees: Clear deletes them (so reading a file into a
// filled object does not leak them), and the holder's destructor deletes
// whatever the list still points to.
template <class T>
class jxmember_pointer_list final : public jxmember_at_offset<jxlist<T*>> {
    using base = jxmember_at_offset<jxlist<T*>>;

public:
    using base::base;
    void GetTypeName(string8u& out) const override { jxmember_detail::set_type_name(out, "pointer_list_", T::GetType()); }
    const jxtype_descriptor* GetType() const override { return T::GetType(); }
    uint64 GetCount(const void* object) const override { return base::At(object).count; }
    uint64 GetListCount(const void* object) const override { return base::At(object).count; }
    void* GetElementAddress(void* object, uint64 index) const override
    {
        jxlist<T*>& list = base::At(object);
        // Unlike the other lists, this returns the pointee itself, not the address of its slot in
        // the list.
        return index < list.count ? list.items[index] : nullptr;
    }
    bool IsObject() const override { return true; }
    bool IsList() const override { return true; }

    void WriteText(string8& out, const void* object) const override
    {
        for (uint64 i = 0; i < base::At(object).count; ++i) {
            jxmember_detail::append_no_conversion(out);
            out.AppendUnit(' ');
        }
    }
    void* AppendElement(void* object) const override
    {
        // A new heap object that the holder owns from now on; Clear or the holder's destructor
        // deletes it.
        T* element = new T();
        base::At(object).Append(element);
        return element;
    }
    void Clear(void* object) const override
    {
        jxlist<T*>& list = base::At(object);
        // Each pointee is deleted before the list is emptied. A pointer listed twice would be
        // deleted twice, so each pointee must appear only once.
        for (uint64 i = 0; i < list.count; ++i)
            delete list.items[i];
        list.Clear();
    }
    void Reserve(void* object, uint64 n) const override
    {
        jxlist<T*>& list = base::At(object);
        if (list.capacity < n)
            list.Reserve(n);
    }
};

// A value reached through a getter and a setter; it has no address.
template <class T>
class jxmember_property final : public jxmember_descriptor {
public:
    using getter_fn = T (*)(const void* object);
    using setter_fn = void (*)(void* object, const T& value);

    // The offset is 0 and GetAddress keeps the base null, because the value exists only through
    // the getter and the setter.
    jxmember_property(const jxstring_view& member_name, getter_fn get, setter_fn set, uint32 member_flags)
        : jxmember_descriptor(member_name, 0, member_flags), getter(get), setter(set) {}

    void GetTypeName(string8u& out) const override { out = jxtype_of<T>()->name; }
    const jxtype_descriptor* GetType() const override { return jxtype_of<T>(); }
    void WriteBinary(jxlist<uint8>& out, const void* object) const override
    {
        // The getter receives the holder's address and is called once per write.
        jxvalue_codec<T>::AppendBytes(out, getter(object));
    }
    void ReadBinary(const uint8* data, uint64 position, uint64 length, void* object) const override
    {
        if (object == nullptr)
            return;
        T value{};
        // The setter runs only when the codec used some bytes; a zero step leaves the property
        // unchanged.
        if (jxvalue_codec<T>::ReadBytes(data + position, length, value) != 0)
            setter(object, value);
    }
    void WriteText(string8& out, const void* object) const override
    {
        jxvalue_codec<T>::AppendText(out, getter(object));
    }
    void ReadText(void* object, const string8& text) const override
    {
        if (object == nullptr)
            return;
        T value{};
        // The setter always runs, with whatever ParseText left in value, starting from T{}.
        jxvalue_codec<T>::ParseText(text, value);
        setter(object, value);
    }

    // Both pointers are called without a null test, so every property must be built with a getter
    // and a setter.
    getter_fn getter;
    setter_fn setter;
};

}  // namespace jx
