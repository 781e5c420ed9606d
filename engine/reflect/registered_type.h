// registered_type.h: the self-test reflection runtime's type descriptor
// (jxregistered_type), its object reference (jxregistered_ref) and the
// process-wide registry that every descriptor enters when it is constructed
// and leaves when it is destroyed (jxtype_registry).
// Uses foundation (lists, strings, name hashes).
//
// This runtime stands beside the main one (type_descriptor.h) and never
// meets it: the two share only the fixed type ids, the value codecs and the
// values' defaults. A type described in both has two distinct descriptors.
//
// Descriptors live for the whole process once built. Creation by name or id
// searches the descriptor itself, then its derived types depth-first in the
// order they were linked.
#pragma once

#include <mutex>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"

namespace jx {

class jxregistered_member;
class jxregistered_type;

// {type, object}; {null, null} means none.
struct jxregistered_ref {
    const jxregistered_type* type = nullptr;
    void* object = nullptr;
};

class jxregistered_type {
public:
    // Sets the id and the name (null gives an empty name) with empty lists,
    // then appends itself to the registry under the registry mutex.
    jxregistered_type(uint64 id, const char* type_name);
    // Deletes every member, then removes itself from the registry (its first
    // entry; later entries move down one place) under the registry mutex.
    virtual ~jxregistered_type();

    jxregistered_type(const jxregistered_type&) = delete;
    jxregistered_type& operator=(const jxregistered_type&) = delete;

    // A new object of this type in its default state, owned by the caller
    // (release it with DestroyInstance of the same descriptor); null when the
    // type has no factory, as here in the base.
    virtual void* CreateInstance() const;
    // Deletes an object made by CreateInstance; null is ignored. The base
    // makes none and deletes none.
    virtual void DestroyInstance(void* object) const;

    // This descriptor's object when its name equals type_name (the object
    // may be null: no factory), else the first derived type's result whose
    // object is not null, depth-first in link order; {null, null} when none.
    jxregistered_ref CreateByName(const string8& type_name) const;
    // The same, comparing type ids.
    jxregistered_ref CreateById(uint64 id) const;

    // Makes base a base of this type: this type joins base's derived list,
    // then base joins this type's bases. Call before adding members.
    void LinkBase(const jxregistered_type& base);
    // Appends a member descriptor, owned from then on; the order of the calls
    // is the order of the members.
    void AddMember(jxregistered_member* member);
    // Names a class descriptor built with id 0 and no name: the id becomes
    // the name hash of class_name while it is 0, the name becomes class_name
    // while it is empty. A fixed id or name is kept.
    void NameClass(const char* class_name);

    uint64 type_id = 0;
    string8 name;
    jxlist<const jxregistered_type*> bases;
    // Filled by the derived types' LinkBase while they are built.
    mutable jxlist<const jxregistered_type*> derived;
    jxlist<jxregistered_member*> members;
};

// A descriptor whose factory makes a C with its default constructor. The
// objects of a class derived from a polymorphic root are handed around as
// pointers to that root: such classes derive singly from it.
template <class C>
class jxregistered_class final : public jxregistered_type {
public:
    using jxregistered_type::jxregistered_type;
    void* CreateInstance() const override { return new C(); }
    void DestroyInstance(void* object) const override { delete static_cast<C*>(object); }
};

// The process-wide list of every live descriptor, in construction order, and
// the mutex under which it changes. Both are built on first use and
// destroyed at process exit, after the last descriptor.
struct jxtype_registry {
    static jxlist<const jxregistered_type*>& GetList();
    static std::mutex& GetMutex();
    // A copy of the list taken under the mutex.
    static jxlist<const jxregistered_type*> Snapshot();
};

}  // namespace jx
