/*
 * Gives the member descriptor its constructor and the base answer of every operation a kind leaves
 * alone: cleared output, null, zero, false, an empty reference, or nothing done.
 */
#include "jx/reflect/registered_member.h"

#include <cstring>

#include "jx/foundation/string_view.h"

namespace jx {

namespace {

// Resets the caller's out and returns the same empty reference, so each reference-returning
// default fills both.
jxregistered_ref none(jxregistered_ref& out)
{
    out = {};
    return out;
}

}  // namespace

// Only the pointer is stored, and strlen runs on it, so member_name must be non-null and must
// outlive the descriptor.
jxregistered_member::jxregistered_member(const char* member_name, uint32 member_flags)
    : name(member_name), name_hash(jxstringhash(member_name, std::strlen(member_name)).value), flags(member_flags)
{
}

// Virtual, so deleting a kind through this base (as the type descriptor's destructor does) runs
// the kind's own destructor.
jxregistered_member::~jxregistered_member() = default;

// Clears out rather than leaving what the caller had in it.
string8& jxregistered_member::GetElementName(string8& out, const void*) const
{
    out.Clear();
    return out;
}

const jxregistered_type* jxregistered_member::GetDynamicType(const void*) const { return nullptr; }

const jxregistered_type* jxregistered_member::GetType() const { return nullptr; }

jxregistered_ref jxregistered_member::FindElement(jxregistered_ref& out, void*, const string8&) const { return none(out); }

void* jxregistered_member::GetElementAddress(void*, uint64) const { return nullptr; }
// A kind with no place of its own keeps this null.
void* jxregistered_member::GetAddress(void*) const { return nullptr; }
void* jxregistered_member::Reserved8() const { return nullptr; }
// Zero is also what a single value reports.
uint64 jxregistered_member::GetCount(const void*) const { return 0; }
void jxregistered_member::WriteBinary(jxlist<uint8>&, const void*) const {}
// The bytes are ignored and the member keeps its value.
void jxregistered_member::ReadBinary(const uint8* const&, uint64, uint64, void*) const {}
void jxregistered_member::WriteText(string8&, const void*) const {}
void jxregistered_member::SetElementFromText(void*, const string8&, uint64) const {}
void jxregistered_member::ReadText(void*, const string8&) const {}
void jxregistered_member::Reserved15() const {}
void jxregistered_member::Reserved16() const {}

jxregistered_ref jxregistered_member::CreateElementById(jxregistered_ref& out, void*, uint64) const { return none(out); }
jxregistered_ref jxregistered_member::CreateElementByName(jxregistered_ref& out, void*, const string8&) const { return none(out); }

// Null tells the caller no element was appended.
void* jxregistered_member::AppendElement(void*) const { return nullptr; }
void* jxregistered_member::AppendValue(void*, const void*) const { return nullptr; }
void jxregistered_member::Clear(void*) const {}

jxregistered_ref jxregistered_member::CreatePointeeById(jxregistered_ref& out, void*, uint64) const { return none(out); }
jxregistered_ref jxregistered_member::CreatePointeeByName(jxregistered_ref& out, void*, const string8&) const { return none(out); }
jxregistered_ref jxregistered_member::CreatePointee(jxregistered_ref& out, void*) const { return none(out); }

// Each of these predicates is true only where a kind overrides it.
bool jxregistered_member::IsObject() const { return false; }
bool jxregistered_member::IsList() const { return false; }
bool jxregistered_member::IsArray() const { return false; }
bool jxregistered_member::IsPointer() const { return false; }
bool jxregistered_member::Reserved29() const { return false; }

}  // namespace jx
