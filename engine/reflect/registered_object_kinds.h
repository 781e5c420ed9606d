// registered_object_kinds.h: the self-test runtime's member kinds over
// reflected classes (a class C with a static C::GetType()):
//   jxregistered_object<C>             an embedded object
//   jxregistered_object_array<C,N>     a fixed array of N objects
//   jxregistered_static_array<C,N>     a static array of N objects shared by all objects
//   jxregistered_object_list<C>        a jxlist<C> of objects
//   jxregistered_static_list<C>        a static jxlist<C> shared by all objects
//   jxregistered_pointer<C>            one owned pointer to C
//   jxregistered_pointer_list<C>       a jxlist<C*> of owned objects
// Uses the kinds' shared pieces (registered_kind_support.h).
//
// Objects have no byte form here and their text is "no conversion defined".
// A polymorphic C (one with virtual functions) is the root of a class
// hierarchy: it has a virtual `GetObjectType()` giving the object's own
// descriptor, a virtual destructor and a string8 `Name`; its pointers and
// pointer lists create objects by type name or id through C's descriptor
// (which searches the derived types) instead of by default construction.
// The holder of a pointer or pointer list owns what it points to: replacing
// a pointee or emptying the list deletes the objects.
#pragma once

#include <type_traits>

#include "jx/reflect/registered_kind_support.h"

namespace jx {

namespace jxregistered_detail {

// An object that C's descriptor (or a derived type's) made, as a C*. The
// classes of a polymorphic hierarchy derive singly from their root, so the
// object's address is that of its C part.
template <class C>
C* as_object(void* object)
{
    return static_cast<C*>(object);
}

// The own type of a polymorphic object; null for another class or no object.
template <class C>
const jxregistered_type* dynamic_type(const void* element)
{
    if constexpr (std::is_polymorphic_v<C>) {
        return element != nullptr ? static_cast<const C*>(element)->GetObjectType() : nullptr;
    } else {
        return nullptr;
    }
}

}  // namespace jxregistered_detail

template <class C>
class jxregistered_object final : public jxregistered_at_offset<C> {
    using base = jxregistered_at_offset<C>;

public:
    using base::base;
    string8& GetTypeName(string8& out) const override { return out = C::GetType()->name; }
    const jxregistered_type* GetType() const override { return C::GetType(); }
    void WriteText(string8& out, const void*) const override { jxregistered_detail::append_no_conversion(out, false); }
    bool IsObject() const override { return true; }
};

// A fixed array of N objects at Place (jxregistered_at_offset or
// jxregistered_at_static).
template <class C, uint64 N, class Place>
class jxregistered_object_array_kind final : public Place {
public:
    using Place::Place;
    string8& GetTypeName(string8& out) const override
    {
        return jxregistered_detail::set_type_name(out, "array_", C::GetType());
    }
    const jxregistered_type* GetType() const override { return C::GetType(); }
    void* GetElementAddress(void* object, uint64 index) const override
    {
        return index < N ? &Place::At(object)[index] : nullptr;
    }
    uint64 GetCount(const void*) const override { return N; }
    void WriteText(string8& out, const void*) const override
    {
        for (uint64 i = 0; i < N; ++i)
            jxregistered_detail::append_no_conversion(out, true);
    }
    // The element is replaced by a new default object; the text is not read.
    void SetElementFromText(void* object, const string8&, uint64 index) const override
    {
        if (index < N)
            Place::At(object)[index] = C();
    }
    bool IsObject() const override { return true; }
    bool IsArray() const override { return true; }
};

template <class C, uint64 N>
using jxregistered_object_array = jxregistered_object_array_kind<C, N, jxregistered_at_offset<C[N]>>;
template <class C, uint64 N>
using jxregistered_static_array = jxregistered_object_array_kind<C, N, jxregistered_at_static<C[N]>>;

// What the object lists share: elements, count, text.
template <class C, class Place>
class jxregistered_object_list_base : public Place {
public:
    using Place::Place;
    string8& GetTypeName(string8& out) const override
    {
        return jxregistered_detail::set_type_name(out, "list_", C::GetType());
    }
    const jxregistered_type* GetType() const override { return C::GetType(); }
    void* GetElementAddress(void* object, uint64 index) const override
    {
        jxlist<C>& list = Place::At(object);
        return index < list.count ? &list.items[index] : nullptr;
    }
    uint64 GetCount(const void* object) const override { return Place::At(object).count; }
    // Objects have no byte form: the list is emptied.
    void ReadBinary(const uint8* const&, uint64, uint64, void* object) const override { Place::At(object).Clear(); }
    void WriteText(string8& out, const void* object) const override
    {
        for (uint64 i = 0; i < Place::At(object).count; ++i)
            jxregistered_detail::append_no_conversion(out, true);
    }
    // Appends a default object (a full list grows to capacity*3/2 + 4).
    void* AppendElement(void* object) const override
    {
        jxlist<C>& list = Place::At(object);
        if (list.count == list.capacity)
            list.Reserve(list.capacity * 3 / 2 + 4);
        return list.Append(C());
    }
    void Clear(void* object) const override { Place::At(object).Clear(); }
    bool IsObject() const override { return true; }
    bool IsList() const override { return true; }
};

template <class C>
class jxregistered_object_list final : public jxregistered_object_list_base<C, jxregistered_at_offset<jxlist<C>>> {
    using base = jxregistered_object_list_base<C, jxregistered_at_offset<jxlist<C>>>;

public:
    using base::base;
    // Appends a deep copy of *value.
    void* AppendValue(void* object, const void* value) const override
    {
        base::At(object).Append(*static_cast<const C*>(value));
        return nullptr;
    }
};

template <class C>
class jxregistered_static_list final : public jxregistered_object_list_base<C, jxregistered_at_static<jxlist<C>>> {
    using base = jxregistered_object_list_base<C, jxregistered_at_static<jxlist<C>>>;

public:
    using base::base;
    // The element is replaced by a new default object; the text is not read.
    void SetElementFromText(void* object, const string8&, uint64 index) const override
    {
        jxlist<C>& list = base::At(object);
        if (index < list.count)
            list.items[index] = C();
    }
};

template <class C>
class jxregistered_pointer final : public jxregistered_at_offset<C*> {
    using base = jxregistered_at_offset<C*>;
    static constexpr bool kPolymorphic = std::is_polymorphic_v<C>;

public:
    using base::base;
    string8& GetTypeName(string8& out) const override
    {
        return jxregistered_detail::set_type_name(out, "pointer_", C::GetType());
    }
    const jxregistered_type* GetType() const override { return C::GetType(); }
    // element: the pointee.
    const jxregistered_type* GetDynamicType(const void* element) const override
    {
        return jxregistered_detail::dynamic_type<C>(element);
    }
    // The pointee, whatever the index.
    void* GetElementAddress(void* object, uint64) const override { return base::At(object); }
    // The pointee.
    void* GetAddress(void* object) const override { return base::At(object); }
    jxregistered_ref CreatePointeeById(jxregistered_ref& out, void* object, uint64 type_id) const override
    {
        if constexpr (kPolymorphic)
            return out = Replace(object, C::GetType()->CreateById(type_id));
        return out = {};
    }
    jxregistered_ref CreatePointeeByName(jxregistered_ref& out, void* object, const string8& type_name) const override
    {
        if constexpr (kPolymorphic)
            return out = Replace(object, C::GetType()->CreateByName(type_name));
        return out = {};
    }
    // A polymorphic pointee is made only by type.
    jxregistered_ref CreatePointee(jxregistered_ref& out, void* object) const override
    {
        if constexpr (!kPolymorphic)
            return out = Replace(object, jxregistered_ref{C::GetType(), new C()});
        return out = {};
    }
    bool IsObject() const override { return true; }
    bool IsPointer() const override { return true; }

private:
    // Deletes the pointee and stores the created object; with none created
    // the pointee stays.
    jxregistered_ref Replace(void* object, const jxregistered_ref& created) const
    {
        if (created.object == nullptr)
            return {};
        C*& pointer = base::At(object);
        delete pointer;
        pointer = jxregistered_detail::as_object<C>(created.object);
        return created;
    }
};

template <class C>
class jxregistered_pointer_list final : public jxregistered_at_offset<jxlist<C*>> {
    using base = jxregistered_at_offset<jxlist<C*>>;
    static constexpr bool kPolymorphic = std::is_polymorphic_v<C>;

public:
    using base::base;
    string8& GetTypeName(string8& out) const override
    {
        return jxregistered_detail::set_type_name(out, "pointer_list_", C::GetType());
    }
    const jxregistered_type* GetType() const override { return C::GetType(); }
    // element: one of the list's objects.
    string8& GetElementName(string8& out, const void* element) const override
    {
        if constexpr (kPolymorphic) {
            if (element != nullptr)
                return out = static_cast<const C*>(element)->Name;
        }
        out.Clear();
        return out;
    }
    const jxregistered_type* GetDynamicType(const void* element) const override
    {
        return jxregistered_detail::dynamic_type<C>(element);
    }
    // The first object named name; an empty name finds nothing.
    jxregistered_ref FindElement(jxregistered_ref& out, void* object, const string8& name) const override
    {
        out = {};
        if constexpr (kPolymorphic) {
            if (name.length == 0)
                return out;
            for (C* element : base::At(object)) {
                if (element->Name == name)
                    return out = {element->GetObjectType(), element};
            }
        }
        return out;
    }
    // The object at index.
    void* GetElementAddress(void* object, uint64 index) const override
    {
        jxlist<C*>& list = base::At(object);
        return index < list.count ? list.items[index] : nullptr;
    }
    uint64 GetCount(const void* object) const override { return base::At(object).count; }
    void WriteText(string8& out, const void* object) const override
    {
        for (uint64 i = 0; i < base::At(object).count; ++i)
            jxregistered_detail::append_no_conversion(out, true);
    }
    jxregistered_ref CreateElementById(jxregistered_ref& out, void* object, uint64 type_id) const override
    {
        if constexpr (kPolymorphic)
            return out = Append(object, C::GetType()->CreateById(type_id));
        return out = {};
    }
    jxregistered_ref CreateElementByName(jxregistered_ref& out, void* object, const string8& type_name) const override
    {
        if constexpr (kPolymorphic)
            return out = Append(object, C::GetType()->CreateByName(type_name));
        return out = {};
    }
    // A new default object (a polymorphic list makes its objects only by type).
    void* AppendElement(void* object) const override
    {
        if constexpr (!kPolymorphic)
            return *base::At(object).Append(new C());
        return nullptr;
    }
    void Clear(void* object) const override { jxregistered_detail::delete_all(base::At(object)); }
    bool IsObject() const override { return true; }
    bool IsList() const override { return true; }

private:
    jxregistered_ref Append(void* object, const jxregistered_ref& created) const
    {
        if (created.object == nullptr)
            return {};
        base::At(object).Append(jxregistered_detail::as_object<C>(created.object));
        return created;
    }
};

}  // namespace jx
