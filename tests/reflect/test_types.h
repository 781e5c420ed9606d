// test_types.h: small reflected classes of the reflection tests, one member
// of every kind (descriptors defined inline: one per program).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/reflect/reflect_class.h"
#include "jx/foundation/string8.h"
#include "jx/reflect/value_types.h"

using namespace jx;

// The smallest reflected class, used alone, nested, as a list element and as the base of
// test_derived.
struct test_inner {
    int32 id = 0;
    string8u label;

    static const jxtype_descriptor* GetType();
};

// Counts the calls of the property's getter and setter.
struct test_property_calls {
    int gets = 0;
    int sets = 0;
};

// One member of each kind the reflection handles: numbers, texts, vectors, a matrix, several list
// kinds, a plain array, fixed text, a nested class, lists of objects and owned pointers, and a
// property.
struct test_all {
    uint32 count = 0;
    float64 scale = 1.0;
    bool flag = false;
    string8 title;
    vector3_float32 direction{};
    matrix4_float64 matrix{};
    jxlist<uint32> indices;
    jxlist<string8u> names;
    jxlist<vector3_float32> points;
    jxlist_inline<float32, 4> values;
    int32 slots[3] = {};
    jxfixed_list<vector2_float32, 16> uvs;
    // Fixed text of at most 8 characters, 9 bytes in all.
    jxstringt8c<8> code;
    test_inner inner;
    jxlist<test_inner> items;
    // Holds pointers the object owns: the destructor deletes each one.
    jxlist<test_inner*> owned;
    float32 hidden_scale = 1.0f;  // reached through the property "uvscaling"
    // Null by default, so the property's getter and setter count nothing; a test points it at a
    // test_property_calls to count them.
    test_property_calls* calls = nullptr;

    test_all() = default;
    ~test_all()
    {
        for (uint64 i = 0; i < owned.count; ++i)
            delete owned.items[i];
    }
    // Copying is deleted, so no second object's destructor can delete owned's pointers again.
    test_all(const test_all&) = delete;
    test_all& operator=(const test_all&) = delete;

    static const jxtype_descriptor* GetType();
};

// A class with a base type: its own member and the base's.
struct test_derived : test_inner {
    uint64 extra = 0;

    static const jxtype_descriptor* GetType();
};

// ---------------------------------------------------------------------------
// Descriptors

inline const jxtype_descriptor* test_inner::GetType()
{
    // The descriptor is built once in the function's static on the first call, and later calls
    // return that same pointer.
    static const jxtype_descriptor* type = jxreflect_class<test_inner>("test_inner", {
        //  name        field
        {   "id",       &test_inner::id     },
        {   "label",    &test_inner::label  },
    });
    return type;
}

namespace test_types_detail {

// Property getter: reads hidden_scale, counting the read when calls is set.
inline float32 get_uvscaling(const test_all& o)
{
    if (o.calls != nullptr)
        ++o.calls->gets;
    return o.hidden_scale;
}

inline void set_uvscaling(test_all& o, const float32& value)
{
    if (o.calls != nullptr)
        ++o.calls->sets;
    o.hidden_scale = value;
}

}  // namespace test_types_detail

// The descriptor keeps the table's order: count is member 0 and uvscaling member 16.
inline const jxtype_descriptor* test_all::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<test_all>("test_all", {
        //  name            field
        {   "count",        &test_all::count        },
        {   "scale",        &test_all::scale        },
        {   "flag",         &test_all::flag         },
        {   "title",        &test_all::title        },
        {   "direction",    &test_all::direction    },
        {   "matrix",       &test_all::matrix       },
        {   "indices",      &test_all::indices      },
        {   "names",        &test_all::names        },
        {   "points",       &test_all::points       },
        {   "values",       &test_all::values       },
        {   "slots",        &test_all::slots        },
        {   "uvs",          &test_all::uvs          },
        {   "code",         &test_all::code         },
        {   "inner",        &test_all::inner        },
        {   "items",        &test_all::items        },
        {   "owned",        &test_all::owned        },
        {   "uvscaling",    jxproperty<&test_types_detail::get_uvscaling, &test_types_detail::set_uvscaling>() },
    });
    return type;
}

inline const jxtype_descriptor* test_derived::GetType()
{
    // test_inner's descriptor as base lets FindMember on test_derived reach id and label.
    static const jxtype_descriptor* type = jxreflect_class<test_derived>("test_derived", {
        //  name        field
        {   "extra",    &test_derived::extra },
    }, {.base = test_inner::GetType()});
    return type;
}
