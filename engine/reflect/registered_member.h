// registered_member.h: the self-test runtime's member descriptor
// (jxregistered_member): one member of a class with its 30 operations, which
// read and write it in byte and text form, reach its elements and create list
// elements and pointees, polymorphic ones included.
// Uses foundation (lists, strings, name hashes) and the runtime's type
// descriptors (registered_type.h).
//
// The kinds that implement the operations, one per way of holding a member,
// are in registered_value_kinds.h and registered_object_kinds.h. Every
// operation takes the address of the object that holds the member (never
// null), except the element operations 1 and 3, which take an element. What
// a kind does not implement keeps the base answer: an empty string, 0, null,
// false, {null, null}, or nothing done. No operation reports an error; byte
// readers never look outside the `length` bytes they are given.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/reflect/registered_type.h"
#include "jx/foundation/string8.h"

namespace jx {

// Bit of `jxregistered_member::flags`: the member's objects are polymorphic.
constexpr uint32 kRegisteredFlagPolymorphic = 0x100000;
// Bit of `jxregistered_member::flags` carried by a few self-test members; it
// has no effect anywhere.
constexpr uint32 kRegisteredFlagMarked = 0x200000;

class jxregistered_member {
public:
    // name must outlive the descriptor (a literal): it is neither copied nor
    // owned. The name hash is FNV-1a 64 of its bytes and one zero byte.
    jxregistered_member(const char* member_name, uint32 member_flags);

    // Operations in slot order.
    virtual ~jxregistered_member();                                                                    //  0
    // out := the name of a polymorphic element; returns out.
    virtual string8& GetElementName(string8& out, const void* element) const;                          //  1
    // out := the kind's type name ("int32", "list_uint16", "pointer_test_animal"); returns out.
    virtual string8& GetTypeName(string8& out) const = 0;                                              //  2
    // The run-time type of a polymorphic element or pointee.
    virtual const jxregistered_type* GetDynamicType(const void* element) const;                        //  3
    // The value type, the element type or the class.
    virtual const jxregistered_type* GetType() const;                                                  //  4
    // The element of a polymorphic list whose name is name.
    virtual jxregistered_ref FindElement(jxregistered_ref& out, void* object, const string8& name) const; //  5
    // The address of element index; null beyond the elements there are.
    virtual void* GetElementAddress(void* object, uint64 index) const;                                 //  6
    // The member's own address: object + offset, a static's address, or
    // null for an accessor member.
    virtual void* GetAddress(void* object) const;                                                      //  7
    virtual void* Reserved8() const;                                                                   //  8
    // Elements held; 0 for a single value.
    virtual uint64 GetCount(const void* object) const;                                                 //  9
    // Appends the member's byte form.
    virtual void WriteBinary(jxlist<uint8>& out, const void* object) const;                            // 10
    // Sets the member from the length bytes at base + offset.
    virtual void ReadBinary(const uint8* const& base, uint64 offset, uint64 length, void* object) const; // 11
    // Appends the member's text form.
    virtual void WriteText(string8& out, const void* object) const;                                    // 12
    // Sets element index from its text; nothing beyond the elements there are.
    virtual void SetElementFromText(void* object, const string8& text, uint64 index) const;            // 13
    // Sets a single value from its text (lists and arrays: nothing).
    virtual void ReadText(void* object, const string8& text) const;                                    // 14
    virtual void Reserved15() const;                                                                   // 15
    virtual void Reserved16() const;                                                                   // 16
    // Appends a new polymorphic element of the type with this id.
    virtual jxregistered_ref CreateElementById(jxregistered_ref& out, void* object, uint64 type_id) const;        // 17
    // Appends a new polymorphic element of the type with this name.
    virtual jxregistered_ref CreateElementByName(jxregistered_ref& out, void* object, const string8& type_name) const; // 18
    // Appends a default element; returns its address (a pointer list: the new object).
    virtual void* AppendElement(void* object) const;                                                   // 19
    // Appends a copy of *value; returns null.
    virtual void* AppendValue(void* object, const void* value) const;                                  // 20
    // Empties a list.
    virtual void Clear(void* object) const;                                                            // 21
    // Replaces a polymorphic pointee by a new object of the type with this id.
    virtual jxregistered_ref CreatePointeeById(jxregistered_ref& out, void* object, uint64 type_id) const;        // 22
    // The same by type name.
    virtual jxregistered_ref CreatePointeeByName(jxregistered_ref& out, void* object, const string8& type_name) const; // 23
    // Replaces the pointee by a new default object.
    virtual jxregistered_ref CreatePointee(jxregistered_ref& out, void* object) const;                 // 24
    virtual bool IsObject() const;                                                                     // 25
    virtual bool IsList() const;                                                                       // 26
    virtual bool IsArray() const;                                                                      // 27
    virtual bool IsPointer() const;                                                                    // 28
    virtual bool Reserved29() const;                                                                   // 29

    jxregistered_member(const jxregistered_member&) = delete;
    jxregistered_member& operator=(const jxregistered_member&) = delete;

    const char* name = nullptr;
    uint64 name_hash = 0;
    uint32 flags = 0;
};

}  // namespace jx
