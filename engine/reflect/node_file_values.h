// node_file_values.h: the value nodes of node files: jxfile_value_node<T>
// for the fixed-size values and string8, jxfile_vecn_node<E> for the counted
// arrays, each with its binary and text form.
// Uses foundation (lists, strings, number text) and reflect (value codecs).
//
// Binary payloads (little-endian, zero padding to a multiple of 8):
//   fixed values   the value's bytes; bool a uint64 0 or 1 (read as a
//                  uint32, non-zero = true); float32 components of denormal
//                  values read as +0
//   string8        uint64 n, n bytes (units of 256 and more written as '?')
//   jxstringhash   read: a string8 payload, whose hash becomes the value,
//                  or an 8-byte payload that cannot hold its string (the
//                  hash as written), taken as the hash; written: the uint64
//                  hash
//   vecn           uint64 count, count packed elements
// Text forms: numbers in decimal or "%.15g", components and elements
// separated by one blank, a vecn value led by its count.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/reflect/node_file_node.h"
#include "jx/foundation/string8.h"
#include "jx/foundation/string_view.h"
#include "jx/reflect/type_ids.h"

namespace jx {

// Type id of each value type of the node files.
template <class T>
struct jxfile_value_type;

#define JX_NODE_VALUE_TYPE(T, ID) \
    template <> struct jxfile_value_type<T> { static constexpr uint64 kTypeId = ID; };
//                 value type        type id                      type name
JX_NODE_VALUE_TYPE(bool,             jxtype_id::kBool)             // "bool"
JX_NODE_VALUE_TYPE(int32,            jxtype_id::kInt32)            // "int32"
JX_NODE_VALUE_TYPE(uint32,           jxtype_id::kUInt32)           // "uint32"
JX_NODE_VALUE_TYPE(int64,            jxtype_id::kInt64)            // "int64"
JX_NODE_VALUE_TYPE(uint64,           jxtype_id::kUInt64)           // "uint64"
JX_NODE_VALUE_TYPE(float32,          jxtype_id::kFloat32)          // "float32"
JX_NODE_VALUE_TYPE(float64,          jxtype_id::kFloat64)          // "float64"
JX_NODE_VALUE_TYPE(vector3_float32,  jxtype_id::kVector3Float32)   // "jxvector3f"
JX_NODE_VALUE_TYPE(vector4_float32,  jxtype_id::kVector4Float32)   // "jxvector4f"
JX_NODE_VALUE_TYPE(matrix3_float32,  jxtype_id::kMatrix3Float32)   // "jxmatrix3f"
JX_NODE_VALUE_TYPE(matrix4_float32,  jxtype_id::kMatrix4Float32)   // "jxmatrix4f"
JX_NODE_VALUE_TYPE(vector3_float64,  jxtype_id::kVector3Float64)   // "jxvector3d"
JX_NODE_VALUE_TYPE(vector4_float64,  jxtype_id::kVector4Float64)   // "jxvector4d"
JX_NODE_VALUE_TYPE(matrix3_float64,  jxtype_id::kMatrix3Float64)   // "jxmatrix3d"
JX_NODE_VALUE_TYPE(matrix4_float64,  jxtype_id::kMatrix4Float64)   // "jxmatrix4d"
JX_NODE_VALUE_TYPE(string8,          jxtype_id::kString8)          // "string8"
JX_NODE_VALUE_TYPE(jxstringhash,     jxtype_id::kStringHash)       // "jxstringhash"
#undef JX_NODE_VALUE_TYPE

// Type id of each counted-array type, by element type.
template <class E>
struct jxfile_vecn_type;

#define JX_NODE_VECN_TYPE(E, ID) \
    template <> struct jxfile_vecn_type<E> { static constexpr uint64 kTypeId = ID; };
//                element type      type id                      type name
JX_NODE_VECN_TYPE(uint8,            jxtype_id::kVecnUInt8)       // "vecnuint8"
JX_NODE_VECN_TYPE(uint16,           jxtype_id::kVecnUInt16)      // "vecnuint16"
JX_NODE_VECN_TYPE(uint32,           jxtype_id::kVecnUInt32)      // "vecnuint32"
JX_NODE_VECN_TYPE(int32,            jxtype_id::kVecnInt32)       // "vecnint32"
JX_NODE_VECN_TYPE(float32,          jxtype_id::kVecnFloat32)     // "vecnfloat32"
JX_NODE_VECN_TYPE(float64,          jxtype_id::kVecnFloat64)     // "vecnfloat64"
JX_NODE_VECN_TYPE(vector3_float32,  jxtype_id::kVecnVector3f)    // "vecnjxvector3f"
JX_NODE_VECN_TYPE(vector4_float32,  jxtype_id::kVecnVector4f)    // "vecnjxvector4f"
#undef JX_NODE_VECN_TYPE

// A node holding one value of type T inside itself; payload points at it.
// New values are zero, false, empty or the identity matrix.
template <class T>
class jxfile_value_node final : public jxfile_node {
public:
    using value_type = T;
    static constexpr uint64 kTypeId = jxfile_value_type<T>::kTypeId;

    jxfile_value_node();

    uint64 ComputeSize(const jxfile_tree_node& self) override;
    void ReadText(const string8& text) override;
    bool ReadBinary(const uint8* payload, uint64 length) override;
    void WriteBinary(jxlist<uint8>& out) const override;
    void WriteText(jxfile_text_writer& writer) const override;

    T value;
};

// A counted array of elements E: payload is {uint64 count; count elements}.
// Read from the binary form it points into the reader's bytes (which must
// stay unchanged while the node lives); read from text or assigned, the node
// owns the buffer. Without a payload the count is 0 and the data null.
template <class E>
class jxfile_vecn_node final : public jxfile_node {
public:
    using element_type = E;
    static constexpr uint64 kTypeId = jxfile_vecn_type<E>::kTypeId;

    jxfile_vecn_node();

    // Replaces the value by a copy of count elements.
    void Assign(const E* elements, uint64 count);
    // The elements (GetCount of them), or null.
    const E* Elements() const { return static_cast<const E*>(GetData()); }

    uint64 ComputeSize(const jxfile_tree_node& self) override;
    // Count, then the elements; tokens are separated by blanks (U+0020)
    // only. A count larger than the elements present is cut to them.
    void ReadText(const string8& text) override;
    // Refuses a count whose elements do not fit in the payload, or that
    // GetCount cannot report (2^32 or more).
    bool ReadBinary(const uint8* payload, uint64 length) override;
    void WriteBinary(jxlist<uint8>& out) const override;
    void WriteText(jxfile_text_writer& writer) const override;
    uint32 GetCount() const override;
    const void* GetData() const override;

private:
    uint64 StoredCount() const;

    jxlist<uint8> owned_;  // the payload when the node owns it
};

#define JX_NODE_VALUE_EXTERN(T) extern template class jxfile_value_node<T>;
JX_NODE_VALUE_EXTERN(bool)
JX_NODE_VALUE_EXTERN(int32)
JX_NODE_VALUE_EXTERN(uint32)
JX_NODE_VALUE_EXTERN(int64)
JX_NODE_VALUE_EXTERN(uint64)
JX_NODE_VALUE_EXTERN(float32)
JX_NODE_VALUE_EXTERN(float64)
JX_NODE_VALUE_EXTERN(vector3_float32)
JX_NODE_VALUE_EXTERN(vector4_float32)
JX_NODE_VALUE_EXTERN(matrix3_float32)
JX_NODE_VALUE_EXTERN(matrix4_float32)
JX_NODE_VALUE_EXTERN(vector3_float64)
JX_NODE_VALUE_EXTERN(vector4_float64)
JX_NODE_VALUE_EXTERN(matrix3_float64)
JX_NODE_VALUE_EXTERN(matrix4_float64)
JX_NODE_VALUE_EXTERN(string8)
JX_NODE_VALUE_EXTERN(jxstringhash)
#undef JX_NODE_VALUE_EXTERN

#define JX_NODE_VECN_EXTERN(E) extern template class jxfile_vecn_node<E>;
JX_NODE_VECN_EXTERN(uint8)
JX_NODE_VECN_EXTERN(uint16)
JX_NODE_VECN_EXTERN(uint32)
JX_NODE_VECN_EXTERN(int32)
JX_NODE_VECN_EXTERN(float32)
JX_NODE_VECN_EXTERN(float64)
JX_NODE_VECN_EXTERN(vector3_float32)
JX_NODE_VECN_EXTERN(vector4_float32)
#undef JX_NODE_VECN_EXTERN

}  // namespace jx
