/*
 * Defines the descriptor getter for each of the 23 value types and the routine that builds them
 * all at start-up. Each getter holds a function-local static value_type<T>, so its descriptor is
 * constructed on the first call, and the base constructor appends it to the registry at that
 * moment. Registry order therefore follows the order of first calls.
 * jxregistered_register_value_types calls the getters in a fixed table order, so a start-up with
 * no earlier calls always gives the same order.
 */
#include "jx/reflect/registered_value_types.h"

#include "jx/reflect/type_ids.h"
#include "jx/reflect/value_types.h"

namespace jx {

namespace {

// The factory copies jxdefault_value<T>() instead of value-initialising T, so every object it
// makes starts at that type's shared default.
template <class T>
class value_type final : public jxregistered_type {
public:
    using jxregistered_type::jxregistered_type;
    void* CreateInstance() const override { return new T(jxdefault_value<T>()); }
    // Deletes through T*, so it must only receive objects made by CreateInstance of this same
    // descriptor.
    void DestroyInstance(void* object) const override { delete static_cast<T*>(object); }
};

}  // namespace

// One row per value type, in registration order.
//   type                  id                              name
#define JX_REGISTERED_VALUE(T, ID, NAME)                               \
    template <> const jxregistered_type* jxregistered_type_of<T>()     \
    {                                                                  \
        static const value_type<T> type(ID, NAME);                     \
        return &type;                                                  \
    }

// Each row expands to one explicit specialisation whose id and name are stored exactly as written,
// so the quoted name is the string CreateByName compares against.
JX_REGISTERED_VALUE(bool,             jxtype_id::kBool,             "bool")
JX_REGISTERED_VALUE(float64,          jxtype_id::kFloat64,          "float64")
JX_REGISTERED_VALUE(float32,          jxtype_id::kFloat32,          "float32")
JX_REGISTERED_VALUE(int16,            jxtype_id::kInt16,            "int16")
JX_REGISTERED_VALUE(int32,            jxtype_id::kInt32,            "int32")
JX_REGISTERED_VALUE(int64,            jxtype_id::kInt64,            "int64")
JX_REGISTERED_VALUE(int8,             jxtype_id::kInt8,             "int8")
JX_REGISTERED_VALUE(matrix3_float64,  jxtype_id::kMatrix3Float64,   "matrix3_float64")
JX_REGISTERED_VALUE(matrix3_float32,  jxtype_id::kMatrix3Float32,   "matrix3_float32")
JX_REGISTERED_VALUE(matrix4_float64,  jxtype_id::kMatrix4Float64,   "matrix4_float64")
JX_REGISTERED_VALUE(matrix4_float32,  jxtype_id::kMatrix4Float32,   "matrix4_float32")
JX_REGISTERED_VALUE(string8,          jxtype_id::kString8,          "string8")
JX_REGISTERED_VALUE(jxstringhash,     jxtype_id::kStringHash,       "jxstringhash")
JX_REGISTERED_VALUE(vector2_float64,  jxtype_id::kVector2Float64,   "vector2_float64")
JX_REGISTERED_VALUE(vector2_float32,  jxtype_id::kVector2Float32,   "vector2_float32")
JX_REGISTERED_VALUE(vector3_float64,  jxtype_id::kVector3Float64,   "vector3_float64")
JX_REGISTERED_VALUE(vector3_float32,  jxtype_id::kVector3Float32,   "vector3_float32")
JX_REGISTERED_VALUE(vector4_float64,  jxtype_id::kVector4Float64,   "vector4_float64")
JX_REGISTERED_VALUE(vector4_float32,  jxtype_id::kVector4Float32,   "vector4_float32")
JX_REGISTERED_VALUE(uint16,           jxtype_id::kUInt16,           "uint16")
JX_REGISTERED_VALUE(uint32,           jxtype_id::kUInt32,           "uint32")
JX_REGISTERED_VALUE(uint64,           jxtype_id::kUInt64,           "uint64")
JX_REGISTERED_VALUE(uint8,            jxtype_id::kUInt8,            "uint8")

#undef JX_REGISTERED_VALUE

namespace {

using value_type_getter = const jxregistered_type* (*)();

// Registration order: the rows above.
constexpr value_type_getter kValueTypes[] = {
    &jxregistered_type_of<bool>,            &jxregistered_type_of<float64>,
    &jxregistered_type_of<float32>,         &jxregistered_type_of<int16>,
    &jxregistered_type_of<int32>,           &jxregistered_type_of<int64>,
    &jxregistered_type_of<int8>,            &jxregistered_type_of<matrix3_float64>,
    &jxregistered_type_of<matrix3_float32>, &jxregistered_type_of<matrix4_float64>,
    &jxregistered_type_of<matrix4_float32>, &jxregistered_type_of<string8>,
    &jxregistered_type_of<jxstringhash>,    &jxregistered_type_of<vector2_float64>,
    &jxregistered_type_of<vector2_float32>, &jxregistered_type_of<vector3_float64>,
    &jxregistered_type_of<vector3_float32>, &jxregistered_type_of<vector4_float64>,
    &jxregistered_type_of<vector4_float32>, &jxregistered_type_of<uint16>,
    &jxregistered_type_of<uint32>,          &jxregistered_type_of<uint64>,
    &jxregistered_type_of<uint8>,
};
// Catches a row added above but missing from this table. It checks only the count, not that each
// type appears exactly once.
static_assert(sizeof(kValueTypes) / sizeof(kValueTypes[0]) == 23, "one entry per value type");

}  // namespace

void jxregistered_register_value_types()
{
    // A call is enough to register a type: the first call builds and registers its descriptor, and
    // later calls only return the same pointer.
    for (value_type_getter get : kValueTypes)
        get();
}

}  // namespace jx
