/*
 * Keeps every live type descriptor in one process-wide list guarded by a mutex, from its
 * constructor to its destructor. A descriptor owns its members, links to its bases and derived
 * types, and creates objects of itself or a derived type by name or id. The creation search walks
 * the derived links in the order they were made.
 */
#include "jx/reflect/registered_type.h"

#include <cstring>

#include "jx/reflect/registered_member.h"
#include "jx/foundation/string_view.h"

namespace jx {

// Registration happens under the registry mutex, so descriptors built on several threads append
// safely.
jxregistered_type::jxregistered_type(uint64 id, const char* type_name) : type_id(id), name(type_name)
{
    std::lock_guard<std::mutex> lock(jxtype_registry::GetMutex());
    jxtype_registry::GetList().Append(this);
}

// Members are owned, so they are deleted here before the descriptor leaves the registry.
jxregistered_type::~jxregistered_type()
{
    for (jxregistered_member* member : members)
        delete member;
    members.Clear();
    std::lock_guard<std::mutex> lock(jxtype_registry::GetMutex());
    jxlist<const jxregistered_type*>& list = jxtype_registry::GetList();
    for (uint64 i = 0; i < list.count; ++i) {
        if (list.items[i] != this)
            continue;
        // Shifts later entries down to keep order. Removing B from [A, B, C] leaves [A, C, C], and
        // RemoveLast drops the extra C.
        for (uint64 j = i + 1; j < list.count; ++j)
            list.items[j - 1] = list.items[j];
        list.RemoveLast();
        break;
    }
}

void* jxregistered_type::CreateInstance() const { return nullptr; }

void jxregistered_type::DestroyInstance(void*) const {}

namespace {

// The type's object when it matches, else the first object a derived type
// makes, depth-first in link order.
template <class Match>
jxregistered_ref create_where(const jxregistered_type& type, const Match& matches)
{
    // A match returns at once, even if CreateInstance yields null. A nested call's null then lets
    // its caller try the next derived type.
    if (matches(type))
        return {&type, type.CreateInstance()};
    for (const jxregistered_type* derived : type.derived) {
        const jxregistered_ref found = create_where(*derived, matches);
        if (found.object != nullptr)
            return found;
    }
    return {};
}

}  // namespace

jxregistered_ref jxregistered_type::CreateByName(const string8& type_name) const
{
    return create_where(*this, [&type_name](const jxregistered_type& type) { return type.name == type_name; });
}

jxregistered_ref jxregistered_type::CreateById(uint64 id) const
{
    return create_where(*this, [id](const jxregistered_type& type) { return type.type_id == id; });
}

// Records both directions. The order of these calls sets the order in which create_where searches
// a base's derived types.
void jxregistered_type::LinkBase(const jxregistered_type& base)
{
    base.derived.Append(this);
    bases.Append(&base);
}

void jxregistered_type::AddMember(jxregistered_member* member) { members.Append(member); }

// Fills only unset fields: an id of 0 becomes the hash of class_name, and a non-empty name is
// kept.
void jxregistered_type::NameClass(const char* class_name)
{
    if (type_id == 0)
        type_id = jxstringhash(class_name, std::strlen(class_name)).value;
    if (name.length == 0)
        name = string8(class_name);
}

jxlist<const jxregistered_type*>& jxtype_registry::GetList()
{
    // A function-local static exists on first use, so descriptors constructed during static
    // initialization can register.
    static jxlist<const jxregistered_type*> list;
    return list;
}

std::mutex& jxtype_registry::GetMutex()
{
    static std::mutex mutex;
    return mutex;
}

// Returned by value while the lock is held, so callers iterate without the mutex.
jxlist<const jxregistered_type*> jxtype_registry::Snapshot()
{
    std::lock_guard<std::mutex> lock(GetMutex());
    return GetList();
}

}  // namespace jx
