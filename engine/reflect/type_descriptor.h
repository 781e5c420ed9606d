// type_descriptor.h: the run-time description of a stored type (id, name,
// bases, members, default-instance factory) and the object reference that
// loaders and savers take. Uses foundation (lists, string views).
//
// There is no registry: a class reaches its descriptor through its static
// `T::GetType` (built with reflect_class.h), a built-in value type through
// `jxtype_of<T>` (value_types.h). Descriptors are built once, on first use,
// under the thread-safe initialisation of function-local statics, are
// read-only afterwards and are never destroyed, so code running from static
// destructors at exit can still use them.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string_view.h"

namespace jx {

class jxmember_descriptor;

class jxtype_descriptor {
public:
    // Stores the id and a copy of the view; lists start empty.
    jxtype_descriptor(uint64 type_id, const jxstring_view& name);
    virtual ~jxtype_descriptor();

    jxtype_descriptor(const jxtype_descriptor&) = delete;
    jxtype_descriptor& operator=(const jxtype_descriptor&) = delete;

    // A new instance in its default state, allocated with operator new and
    // owned by the caller (release it with DestroyInstance); null when the
    // type has no factory.
    virtual void* CreateInstance() const;
    // Deletes an instance made by CreateInstance; null is ignored.
    virtual void DestroyInstance(void* instance) const;

    // The member whose name hash equals name_hash: own members in declaration
    // order first, then each base (depth first); null when none.
    jxmember_descriptor* FindMember(uint64 name_hash) const;

    // Appends a member descriptor (owned from then on); declaration order is
    // the record order of every file.
    void AppendMember(jxmember_descriptor* member);

    // Appends a new member descriptor of kind M (member_kinds.h). Classes
    // normally declare their members with the table of reflect_class.h.
    template <class M>
    M* AddMember(const jxstring_view& member_name, uint32 offset, uint32 flags)
    {
        M* member = new M(member_name, offset, flags);
        AppendMember(member);
        return member;
    }

    uint64 type_id = 0;
    jxstring_view name;
    jxlist<const jxtype_descriptor*> bases;
    jxlist<const jxtype_descriptor*> derived;
    jxlist<jxmember_descriptor*> members;
};

// {type, object}: how an object is handed to loaders and savers. {null, null}
// means none.
struct jxobject_ref {
    const jxtype_descriptor* type = nullptr;
    void* object = nullptr;
};

// The descriptor of a built-in value type; one specialisation per type in
// value_types.h.
template <class T>
const jxtype_descriptor* jxtype_of();

}  // namespace jx
