// reflect_class.h: how a class declares its members to the reflection
// system: one table row per member, in record order. The member kind follows
// from the field's type, so a row is just the name and the field:
//
//   const jxtype_descriptor* jxxglmesh::GetType()
//   {
//       static const jxtype_descriptor* type = jxreflect_class<jxxglmesh>("jxxglmesh", {
//           //  name                  field
//           {   "point_list",         &jxxglmesh::point_list          },
//           {   "face_indices_list",  &jxxglmesh::face_indices_list   },
//       });
//       return type;
//   }
//
// The rows' order is the order of the records in every file: keep it as the
// format gives it, whatever the order of the fields in the class.
//
// Field type                          kind
//   built-in value T                  jxmember_value<T>
//   jxlist<T>, jxlist_inline<T,N>     jxmember_list (T built-in) or
//                                     jxmember_object_list (T reflected)
//   jxlist<T*> (T reflected)          jxmember_pointer_list<T> (owning)
//   T[N] (T built-in)                 jxmember_array<T,N>
//   jxfixed_list<T,N>                 jxmember_fixed_list<T,N>
//   reflected class T                 jxmember_object<T>
// A value reached through functions is a property row:
//   {   "uvscaling",  jxproperty<&get_uvscaling, &set_uvscaling>()  },
// where the getter is `T (const C&)` or a const member function and the setter
// `void (C&, const T&)` or a member function taking const T&.
#pragma once

#include <functional>
#include <initializer_list>
#include <type_traits>

#include "jx/reflect/field_offset.h"
#include "jx/reflect/member_kinds.h"
#include "jx/foundation/string_view.h"
#include "jx/reflect/type_descriptor.h"

namespace jx {

namespace jxreflect_detail {

template <class F>
struct member_kind;  // no kind for this field type: see the table above

template <class T>
    requires jxis_builtin_value<T>
struct member_kind<T> { using type = jxmember_value<T>; };

template <class T>
    requires jxreflected<T>
struct member_kind<T> { using type = jxmember_object<T>; };

template <class T>
    requires jxis_builtin_value<T>
struct member_kind<jxlist<T>> { using type = jxmember_list<T>; };

template <class T, uint64 N>
    requires jxis_builtin_value<T>
struct member_kind<jxlist_inline<T, N>> { using type = jxmember_list<T, jxlist_inline<T, N>>; };

template <class T>
    requires jxreflected<T>
struct member_kind<jxlist<T>> { using type = jxmember_object_list<T>; };

template <class T, uint64 N>
    requires jxreflected<T>
struct member_kind<jxlist_inline<T, N>> { using type = jxmember_object_list<T, jxlist_inline<T, N>>; };

template <class T>
    requires jxreflected<T>
struct member_kind<jxlist<T*>> { using type = jxmember_pointer_list<T>; };

template <class T, uint64 N>
    requires jxis_builtin_value<T>
struct member_kind<T[N]> { using type = jxmember_array<T, N>; };

template <class T, uint64 N>
    requires jxis_builtin_value<T>
struct member_kind<jxfixed_list<T, N>> { using type = jxmember_fixed_list<T, N>; };

template <class C, auto Get, auto Set>
struct property_thunks {
    using value_type = std::remove_cvref_t<std::invoke_result_t<decltype(Get), const C&>>;
    static value_type get(const void* object) { return std::invoke(Get, *static_cast<const C*>(object)); }
    static void set(void* object, const value_type& value) { std::invoke(Set, *static_cast<C*>(object), value); }
};

}  // namespace jxreflect_detail

// Marks a property row: the getter and setter functions (see above).
template <auto Get, auto Set>
struct jxproperty {};

// One member of class C: name, and how to build its descriptor.
template <class C>
struct jxmember_row {
    template <class F>
    jxmember_row(const jxstring_view& member_name, F C::*field)
        : name(member_name), offset(jxfield_offset(field)), make(&make_at_offset<F>) {}

    template <auto Get, auto Set>
    jxmember_row(const jxstring_view& member_name, jxproperty<Get, Set>)
        : name(member_name), make(&make_property<Get, Set>) {}

    jxstring_view name;
    uint32 offset = 0;
    jxmember_descriptor* (*make)(const jxmember_row& row) = nullptr;

private:
    template <class F>
    static jxmember_descriptor* make_at_offset(const jxmember_row& row)
    {
        using kind = typename jxreflect_detail::member_kind<F>::type;
        return new kind(row.name, row.offset, 0);
    }

    template <auto Get, auto Set>
    static jxmember_descriptor* make_property(const jxmember_row& row)
    {
        using thunks = jxreflect_detail::property_thunks<C, Get, Set>;
        using value_type = typename thunks::value_type;
        static_assert(jxis_builtin_value<value_type>, "a property must give a built-in value type");
        return new jxmember_property<value_type>(row.name, &thunks::get, &thunks::set, 0);
    }
};

// Options of a class descriptor.
struct jxclass_options {
    uint64 fixed_type_id = 0;  // 0: the type id is the hash of the name
    bool factory = true;       // false: CreateInstance returns null
    const jxtype_descriptor* base = nullptr;  // a base type whose members come first
};

template <class C>
class jxclass_type final : public jxtype_descriptor {
public:
    jxclass_type(uint64 id, const jxstring_view& type_name, bool with_factory)
        : jxtype_descriptor(id, type_name), factory(with_factory) {}
    void* CreateInstance() const override { return factory ? new C() : nullptr; }
    void DestroyInstance(void* instance) const override { delete static_cast<C*>(instance); }

private:
    bool factory;
};

// Builds the descriptor of class C: its id (the name's hash unless options
// fix one), its name and one member per row, in row order. Call it once,
// from C::GetType, into a function-local static. The descriptor is never
// destroyed.
template <class C>
const jxtype_descriptor* jxreflect_class(const jxstring_view& name, std::initializer_list<jxmember_row<C>> rows,
                                         jxclass_options options = {})
{
    const uint64 id = options.fixed_type_id != 0 ? options.fixed_type_id : name.hash.value;
    auto* type = new jxclass_type<C>(id, name, options.factory);
    if (options.base != nullptr)
        type->bases.Append(options.base);
    for (const jxmember_row<C>& row : rows)
        type->AppendMember(row.make(row));
    return type;
}

}  // namespace jx
