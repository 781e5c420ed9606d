/*
 * Builds the reflection descriptors of the test classes, each once in a function-local static on
 * the first GetType call, so every later call returns the same pointer. test_all's table binds
 * sixteen fields by member pointer and one property, uvscaling, whose getter and setter reach
 * hidden_scale and, when calls is set, count each read and write. test_derived passes test_inner's
 * descriptor as its base.
 */
#include "test_types.h"

const jxtype_descriptor* test_inner::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<test_inner>("test_inner", {
        //  name        field
        {   "id",       &test_inner::id     },
        {   "label",    &test_inner::label  },
    });
    return type;
}

namespace {

// Reached only through the uvscaling property; the counters let a test tell that a read went
// through here rather than straight to the field.
float32 get_uvscaling(const test_all& o)
{
    if (o.calls != nullptr)
        ++o.calls->gets;
    return o.hidden_scale;
}

void set_uvscaling(test_all& o, const float32& value)
{
    if (o.calls != nullptr)
        ++o.calls->sets;
    o.hidden_scale = value;
}

}  // namespace

const jxtype_descriptor* test_all::GetType()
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
        {   "uvscaling",    jxproperty<&get_uvscaling, &set_uvscaling>() },
    });
    return type;
}

// Passing test_inner's descriptor as base lets lookups on test_derived fall back to id and label.
const jxtype_descriptor* test_derived::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<test_derived>("test_derived", {
        //  name        field
        {   "extra",    &test_derived::extra },
    }, {.base = test_inner::GetType()});
    return type;
}
