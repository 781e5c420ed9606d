/*
 * Implements the base type descriptor, which owns the member descriptors appended to it and
 * deletes them when destroyed; name lookups search its own members before its bases.
 */
#include "jx/reflect/type_descriptor.h"

#include "jx/reflect/member_descriptor.h"

namespace jx {

jxtype_descriptor::jxtype_descriptor(uint64 id, const jxstring_view& type_name)
    : type_id(id), name(type_name) {}

jxtype_descriptor::~jxtype_descriptor()
{
    for (uint64 i = 0; i < members.count; ++i)
        delete members.items[i];
}

// The base class has no factory, so it returns null, and DestroyInstance does nothing.
void* jxtype_descriptor::CreateInstance() const { return nullptr; }

void jxtype_descriptor::DestroyInstance(void*) const {}

jxmember_descriptor* jxtype_descriptor::FindMember(uint64 name_hash) const
{
    for (uint64 i = 0; i < members.count; ++i) {
        if (members.items[i]->name.hash.value == name_hash)
            return members.items[i];
    }
    // Own members are checked first, so an own member hides a base member with the same name hash.
    for (uint64 i = 0; i < bases.count; ++i) {
        if (jxmember_descriptor* found = bases.items[i]->FindMember(name_hash))
            return found;
    }
    return nullptr;
}

void jxtype_descriptor::AppendMember(jxmember_descriptor* member)
{
    // Capacity grows from 0 to 8, then from 8 to 20.
    if (members.count == members.capacity)
        members.Reserve(members.capacity * 3 / 2 + 8);
    members.Append(member);
}

}  // namespace jx
