// member_descriptor.h: one reflected member of a class (name, flags, offset)
// and the operations through which every property-file reader and writer
// reaches it without knowing its static type. Uses foundation (lists,
// strings, callables) and the value codecs.
//
// The member kinds (value, list, array, fixed list, embedded object, object
// list, pointer list, property) are templates in member_kinds.h; classes
// declare their members with the table of reflect_class.h.
//
// Every operation takes the address of the object that holds the member, not
// the member's own address. Operations that do not apply to a kind answer
// with the base default (null, 0, false, {null, null}) or do nothing.
#pragma once

#include "jx/foundation/function.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"
#include "jx/foundation/string_view.h"
#include "jx/reflect/type_descriptor.h"

namespace jx {

// Bit of `jxmember_descriptor::flags`: the member's objects are polymorphic.
// No member of the engine carries it; the property files ignore it.
constexpr uint32 kMemberFlagPolymorphic = 0x100000;

// A callable bound to one member of one object: each call returns the
// member's current value (a copy). Filled by `jxmember_bind_accessor`.
template <class T>
struct jxmember_accessor {
    jxfunction<T()> getter;
    void* object = nullptr;
};

class jxmember_descriptor {
public:
    jxmember_descriptor(const jxstring_view& member_name, uint32 member_offset, uint32 member_flags)
        : name(member_name), flags(member_flags), offset(member_offset) {}
    virtual ~jxmember_descriptor() = default;

    jxmember_descriptor(const jxmember_descriptor&) = delete;
    jxmember_descriptor& operator=(const jxmember_descriptor&) = delete;

    // Name of a polymorphic element: base empty.
    virtual void GetElementName(string8u& out, void* element) const;
    // The type name the text form writes ("float64", "list_uint32", ...).
    virtual void GetTypeName(string8u& out) const = 0;
    // Actual type of a polymorphic object: base null.
    virtual const jxtype_descriptor* GetDynamicType(void* address) const;
    // The value type, the element type of a list or array, or the class of an
    // embedded object.
    virtual const jxtype_descriptor* GetType() const;
    virtual void FindElement(jxobject_ref& out, void* object, const string8u& element_name) const;
    // Address of element index (value and object lists and arrays); null
    // where it does not apply or the index is outside a checked range.
    virtual void* GetElementAddress(void* object, uint64 index) const;
    // object + offset; null for property members.
    virtual void* GetAddress(void* object) const;
    // Number of elements (lists, arrays, fixed lists); 0 for single values.
    virtual uint64 GetCount(const void* object) const;

    // Appends the member's byte form.
    virtual void WriteBinary(jxlist<uint8>& out, const void* object) const;
    // The member's byte form when it is one block of the object's storage
    // (a list of plain elements), so a writer can take it without a copy;
    // null (bytes 0) when it is not. Base: null.
    virtual const uint8* GetBinaryBlock(const void* object, uint64& bytes) const;
    // Sets the member from the `length` value bytes at data + position; never
    // reads outside them. A null object is ignored.
    virtual void ReadBinary(const uint8* data, uint64 position, uint64 length, void* object) const;
    // Appends the member's text form.
    virtual void WriteText(string8& out, const void* object) const;
    // Resolves a link member in the text reader's link pass: base false.
    virtual bool ResolveLink(void* object, const string8& text) const;
    // Sets the member from its text form.
    virtual void ReadText(void* object, const string8& text) const;

    virtual void CreateElementByName(jxobject_ref& out, jxobject_ref owner, const string8u& type_name,
                                     const string8u& element_name) const;
    virtual void CreateElementById(jxobject_ref& out, void* object, uint64 type_id) const;

    // Address of a new default element at the end of a list; null when the
    // kind has no list. A full fixed list appends nothing and gives its last
    // element.
    virtual void* AppendElement(void* object) const;
    // Empties a list.
    virtual void Clear(void* object) const;
    // Makes room for n elements.
    virtual void Reserve(void* object, uint64 n) const;
    virtual uint64 GetListCount(const void* object) const;

    virtual void CreatePointeeById(jxobject_ref& out, void* object, uint64 type_id) const;
    virtual void CreatePointeeByName(jxobject_ref& out, void* object, const string8u& type_name) const;
    virtual void GetPointee(jxobject_ref& out, void* object) const;

    // Binds `accessor` (a jxmember_accessor<T>* whose T is the member's value
    // type) when `wanted` is the member's own type descriptor; else false and
    // the accessor is left unchanged. Use jxmember_bind_accessor<T>.
    virtual bool BindAccessor(void* object, void* accessor, const jxtype_descriptor* wanted) const;

    virtual bool IsObject() const;
    virtual bool IsList() const;
    virtual bool IsArray() const;
    virtual bool IsPointer() const;
    virtual bool IsHiddenInText() const;
    virtual bool IsLink() const;

    // The name hash is name.hash: FNV-1a 64 of the name and one zero byte.
    jxstring_view name;
    uint32 flags = 0;
    uint32 offset = 0;
};

}  // namespace jx
