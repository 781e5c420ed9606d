// registered_test_support.h: helpers of the self-test runtime's tests:
// start-up before the first test, member lookup, texts and byte buffers.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "jx/reflect/registered_member.h"
#include "jx/reflect/registered_type.h"
#include "jx/selftest/selftest_types.h"
#include "jx/foundation/string8.h"

using namespace jx;

namespace jxtest {

// The program's start-up, before any test runs: the self-test types register
// first, as they do in assetmill.
class selftest_startup : public ::testing::Environment {
public:
    void SetUp() override { jxselftest_register_types(); }
};

// The member named name of type or, failing that, of its bases (depth first).
inline const jxregistered_member* find_registered_member(const jxregistered_type* type, uint64 hash)
{
    for (const jxregistered_member* member : type->members) {
        if (member->name_hash == hash)
            return member;
    }
    for (const jxregistered_type* base : type->bases) {
        if (const jxregistered_member* member = find_registered_member(base, hash))
            return member;
    }
    return nullptr;
}

// As find_registered_member; fails the test when there is none.
inline const jxregistered_member& registered_member(const jxregistered_type* type, const char* name)
{
    const jxregistered_member* member = find_registered_member(type, jxstringhash(name, std::strlen(name)).value);
    if (member == nullptr) {
        ADD_FAILURE() << "no member " << name;
        return *type->members.items[0];
    }
    return *member;
}

inline std::string narrow(const string8& s)
{
    std::string out;
    for (uint64 i = 0; i < s.length; ++i)
        out.push_back(s.data[i] < 256 ? char(s.data[i]) : '?');
    return out;
}

inline std::vector<uint8> bytes_of(const jxlist<uint8>& list) { return std::vector<uint8>(list.begin(), list.end()); }

// The member's byte form.
inline std::vector<uint8> write_binary(const jxregistered_member& member, const void* object)
{
    jxlist<uint8> out;
    member.WriteBinary(out, object);
    return bytes_of(out);
}

// Reads the member from exactly these bytes, in an allocation of their own
// placed behind 8 bytes that are not part of the member (so the offset is
// used and the sanitizer sees any read outside the member's bytes).
inline void read_binary(const jxregistered_member& member, void* object, const std::vector<uint8>& bytes)
{
    std::unique_ptr<uint8[]> buffer(new uint8[8 + bytes.size()]);
    std::memset(buffer.get(), 0xEE, 8);
    if (!bytes.empty())
        std::memcpy(buffer.get() + 8, bytes.data(), bytes.size());
    const uint8* base = buffer.get();
    member.ReadBinary(base, 8, bytes.size(), object);
}

inline std::string write_text(const jxregistered_member& member, const void* object)
{
    string8 out;
    member.WriteText(out, object);
    return narrow(out);
}

inline std::string type_name(const jxregistered_member& member)
{
    string8 out;
    return narrow(member.GetTypeName(out));
}

}  // namespace jxtest
