/*
 * Builds one type descriptor per built-in value type. The descriptor creates and destroys
 * instances of its type on the heap. Each jxtype_of specialisation makes its descriptor on the
 * first call and returns the same pointer after that.
 */
#include "jx/reflect/value_types.h"

#include "jx/reflect/type_ids.h"

namespace jx {

namespace {

// Adds instance creation and destruction for T; id and name pass unchanged to the
// jxtype_descriptor constructor.
template <class T>
class builtin_type final : public jxtype_descriptor {
public:
    using jxtype_descriptor::jxtype_descriptor;
    // A new instance starts from jxdefault_value, so matrices begin as the identity and the
    // quaternion as (1, 0, 0, 0) rather than zero.
    void* CreateInstance() const override { return new T(jxdefault_value<T>()); }
    // The instance is deleted as a T, so it must come from CreateInstance of a descriptor for the
    // same T.
    void DestroyInstance(void* instance) const override { delete static_cast<T*>(instance); }
};

// Built once; never destroyed (see type_descriptor.h).
template <class T>
const jxtype_descriptor* make(uint64 id, const jxstring_view& name)
{
    return new builtin_type<T>(id, name);
}

}  // namespace

// One row per built-in value type.
//   type                    id                                  name
#define JX_BUILTIN_TYPE(T, ID, NAME)                                             \
    template <> const jxtype_descriptor* jxtype_of<T>()                          \
    {                                                                            \
        static const jxtype_descriptor* type = make<T>(ID, jxstring_view(NAME)); \
        return type;                                                             \
    }

// The function-local static is set once, on the first call, and later calls return the same
// pointer. The three jxstringt8c sizes share the id kStringT8c and the name "stringt8c", but each
// gets its own descriptor.
JX_BUILTIN_TYPE(bool,               jxtype_id::kBool,               "bool")
JX_BUILTIN_TYPE(uint8,              jxtype_id::kUInt8,              "uint8")
JX_BUILTIN_TYPE(int32,              jxtype_id::kInt32,              "int32")
JX_BUILTIN_TYPE(uint32,             jxtype_id::kUInt32,             "uint32")
JX_BUILTIN_TYPE(int64,              jxtype_id::kInt64,              "int64")
JX_BUILTIN_TYPE(uint64,             jxtype_id::kUInt64,             "uint64")
JX_BUILTIN_TYPE(float32,            jxtype_id::kFloat32,            "float32")
JX_BUILTIN_TYPE(float64,            jxtype_id::kFloat64,            "float64")
JX_BUILTIN_TYPE(vector2_float32,    jxtype_id::kVector2Float32,     "vector2_float32")
JX_BUILTIN_TYPE(vector3_float32,    jxtype_id::kVector3Float32,     "vector3_float32")
JX_BUILTIN_TYPE(vector4_float32,    jxtype_id::kVector4Float32,     "vector4_float32")
JX_BUILTIN_TYPE(vector2_float64,    jxtype_id::kVector2Float64,     "vector2_float64")
JX_BUILTIN_TYPE(vector3_float64,    jxtype_id::kVector3Float64,     "vector3_float64")
JX_BUILTIN_TYPE(matrix4_float64,    jxtype_id::kMatrix4Float64,     "matrix4_float64")
JX_BUILTIN_TYPE(quaternion_float64, jxtype_id::kQuaternionFloat64,  "quaternion_float64")
JX_BUILTIN_TYPE(string8,            jxtype_id::kString8,            "string8")
JX_BUILTIN_TYPE(string8u,           jxtype_id::kString8u,           "string8u")
JX_BUILTIN_TYPE(jxstringt8c<8>,     jxtype_id::kStringT8c,          "stringt8c")
JX_BUILTIN_TYPE(jxstringt8c<12>,    jxtype_id::kStringT8c,          "stringt8c")
JX_BUILTIN_TYPE(jxstringt8c<16>,    jxtype_id::kStringT8c,          "stringt8c")

#undef JX_BUILTIN_TYPE

}  // namespace jx
