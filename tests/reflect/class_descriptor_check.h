// class_descriptor_check.h: checks the descriptor of a reflected class: its
// name, its type id (the name's hash), no bases, a factory, and its members'
// names, keys, flags 0 and text type names in record order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "jx/reflect/member_descriptor.h"
#include "jx/foundation/string8.h"
#include "jx/foundation/string_view.h"
#include "jx/reflect/type_descriptor.h"

using namespace jx;

namespace jxtest {

struct member_row {
    const char* name;
    const char* type_name;  // as the text form writes it
};

struct class_case {
    const jxtype_descriptor* type;
    const char* name;
    std::vector<member_row> members;
};

inline void expect_class_descriptor(const class_case& c)
{
    SCOPED_TRACE(c.name);
    auto hash = [](const char* text) { return jxstringhash(text, std::char_traits<char>::length(text)).value; };
    EXPECT_EQ(std::string(c.type->name.AsStringView()), c.name);
    EXPECT_EQ(c.type->type_id, hash(c.name));
    EXPECT_EQ(c.type->bases.count, 0u);
    ASSERT_EQ(c.type->members.count, c.members.size());
    for (uint64 i = 0; i < c.members.size(); ++i) {
        const jxmember_descriptor* m = c.type->members.items[i];
        EXPECT_EQ(std::string(m->name.AsStringView()), c.members[i].name);
        EXPECT_EQ(m->name.hash.value, hash(c.members[i].name));
        EXPECT_EQ(m->flags, 0u);
        string8u type_name;
        m->GetTypeName(type_name);
        EXPECT_EQ(std::string(type_name.AsStringView()), c.members[i].type_name) << c.members[i].name;
    }
    void* instance = c.type->CreateInstance();
    EXPECT_NE(instance, nullptr);
    c.type->DestroyInstance(instance);
}

}  // namespace jxtest
