// test_types.h: small reflected classes of the reflection tests, one member
// of every kind.
#pragma once

#include "jxtypes.h"
#include "list.h"
#include "reflect_class.h"
#include "string8.h"
#include "value_types.h"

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
    jxstringt8c<8> code;
    test_inner inner;
    jxlist<test_inner> items;
    jxlist<test_inner*> owned;
    float32 hidden_scale = 1.0f;  // reached through the property "uvscaling"
    test_property_calls* calls = nullptr;

    test_all() = default;
    ~test_all()
    {
        for (uint64 i = 0; i < owned.count; ++i)
            delete owned.items[i];
    }
    test_all(const test_all&) = delete;
    test_all& operator=(const test_all&) = delete;

    static const jxtype_descriptor* GetType();
};

// A class with a base type: its own member and the base's.
struct test_derived : test_inner {
    uint64 extra = 0;

    static const jxtype_descriptor* GetType();
};
