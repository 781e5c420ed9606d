/*
 * Gives every virtual member operation its default answer: an empty name, a null type or address,
 * a zero count, an empty reference, false, or nothing done. Each member kind overrides only the
 * operations that apply to it, and a caller can ask any member anything without first checking its
 * kind.
 */
#include "jx/reflect/member_descriptor.h"

namespace jx {

// Base answers of every member operation: kinds override what applies to them.

void jxmember_descriptor::GetElementName(string8u& out, void*) const { out.Clear(); }
const jxtype_descriptor* jxmember_descriptor::GetDynamicType(void*) const { return nullptr; }
const jxtype_descriptor* jxmember_descriptor::GetType() const { return nullptr; }
// out is reset to an empty reference, so a caller never sees what it held before the call.
void jxmember_descriptor::FindElement(jxobject_ref& out, void*, const string8u&) const { out = {}; }
void* jxmember_descriptor::GetElementAddress(void*, uint64) const { return nullptr; }
void* jxmember_descriptor::GetAddress(void*) const { return nullptr; }
uint64 jxmember_descriptor::GetCount(const void*) const { return 0; }
void jxmember_descriptor::WriteBinary(jxlist<uint8>&, const void*) const {}
// bytes is always zeroed, so a caller that tests the count instead of the pointer also falls back
// to WriteBinary.
const uint8* jxmember_descriptor::GetBinaryBlock(const void*, uint64& bytes) const
{
    bytes = 0;
    return nullptr;
}
// Ignores its input; a member without a binary form is left as it was.
void jxmember_descriptor::ReadBinary(const uint8*, uint64, uint64, void*) const {}
void jxmember_descriptor::WriteText(string8&, const void*) const {}
bool jxmember_descriptor::ResolveLink(void*, const string8&) const { return false; }
void jxmember_descriptor::ReadText(void*, const string8&) const {}
void jxmember_descriptor::CreateElementByName(jxobject_ref& out, jxobject_ref, const string8u&,
                                              const string8u&) const { out = {}; }
void jxmember_descriptor::CreateElementById(jxobject_ref& out, void*, uint64) const { out = {}; }
void* jxmember_descriptor::AppendElement(void*) const { return nullptr; }
void jxmember_descriptor::Clear(void*) const {}
void jxmember_descriptor::Reserve(void*, uint64) const {}
// Zero, like GetCount, for every member that is not a list.
uint64 jxmember_descriptor::GetListCount(const void*) const { return 0; }
void jxmember_descriptor::CreatePointeeById(jxobject_ref& out, void*, uint64) const { out = {}; }
void jxmember_descriptor::CreatePointeeByName(jxobject_ref& out, void*, const string8u&) const { out = {}; }
void jxmember_descriptor::GetPointee(jxobject_ref& out, void*) const { out = {}; }
// Returns false without touching the accessor, so a member kind that cannot bind leaves the
// caller's accessor unbound.
bool jxmember_descriptor::BindAccessor(void*, void*, const jxtype_descriptor*) const { return false; }
bool jxmember_descriptor::IsObject() const { return false; }
bool jxmember_descriptor::IsList() const { return false; }
bool jxmember_descriptor::IsArray() const { return false; }
bool jxmember_descriptor::IsPointer() const { return false; }
bool jxmember_descriptor::IsHiddenInText() const { return false; }
bool jxmember_descriptor::IsLink() const { return false; }

}  // namespace jx
