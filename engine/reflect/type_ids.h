// type_ids.h: every fixed type id of the engine in one place.
// The reflected built-in value types, the node-file value and node kinds and
// the self-test runtime share these numbers: one type has one id throughout.
// Ids that are plain name hashes (reflected classes, "string8u",
// "quaternion_float64") are not listed here except where a file format
// recognises them. Uses nothing.
#pragma once

#include <cstdint>

namespace jx {

namespace jxtype_id {

// Built-in value types (reflected, node-file and self-test runtimes).
//  name                                      id                        node-file name
constexpr uint64_t kBool            = 0xc101010101010101ull;  // bool
constexpr uint64_t kUInt8           = 0x020202020256769eull;  // -
constexpr uint64_t kInt8            = 0xc324212624272126ull;  // self-test only
constexpr uint64_t kInt16           = 0xc34164716ed123a2ull;  // self-test only
constexpr uint64_t kUInt16          = 0xc231609164af169eull;  // self-test only
constexpr uint64_t kInt32           = 0xc34634723ed123a2ull;  // int32
constexpr uint64_t kUInt32          = 0xc23e709884af8c9eull;  // uint32
constexpr uint64_t kInt64           = 0x9fde9219ac209addull;  // int64
constexpr uint64_t kUInt64          = 0xf382702ad28e62bcull;  // uint64
constexpr uint64_t kFloat32         = 0xb8eaac75a0647f08ull;  // float32
constexpr uint64_t kFloat64         = 0xb82349a9e5cba34full;  // float64
constexpr uint64_t kVector2Float32  = 0x8a8e9f739a901835ull;  // -
constexpr uint64_t kVector2Float64  = 0xba736781080a9c0full;  // -
constexpr uint64_t kVector3Float32  = 0xa343cd24ade23425ull;  // jxvector3f
constexpr uint64_t kVector3Float64  = 0xa343a2d3a4c23425ull;  // jxvector3d
constexpr uint64_t kVector4Float32  = 0x64457f37658e3789ull;  // jxvector4f
constexpr uint64_t kVector4Float64  = 0x6445a21d8de3a4c9ull;  // jxvector4d
constexpr uint64_t kMatrix3Float32  = 0xa318431234564758ull;  // jxmatrix3f
constexpr uint64_t kMatrix3Float64  = 0xa318435745784758ull;  // jxmatrix3d
constexpr uint64_t kMatrix4Float32  = 0xa428431234564758ull;  // jxmatrix4f
constexpr uint64_t kMatrix4Float64  = 0x39890127a0ef821aull;  // jxmatrix4d
constexpr uint64_t kString8         = 0xa428768cbd736e62ull;  // string8
constexpr uint64_t kStringHash      = 0xa19fe82145ac8924ull;  // jxstringhash

// Ids that equal the FNV-1a 64 hash of a name (kept here because files and
// tests compare against them).
constexpr uint64_t kString8u          = 0xbdd1ac684b2ddb9dull;  // hash of "string8u"
constexpr uint64_t kQuaternionFloat64 = 0xbaaff7597da4879aull;  // hash of "quaternion_float64"
constexpr uint64_t kStringT8c         = 0x3afd216771b381cdull;  // hash of "jxstringt8c", all sizes

// Node-file vector value types ("vecn" + element).
constexpr uint64_t kVecnUInt8     = 0xaf71235123426888ull;
constexpr uint64_t kVecnUInt16    = 0xab74e35153b48b43ull;
constexpr uint64_t kVecnInt32     = 0xaf7822e52657d842ull;
constexpr uint64_t kVecnUInt32    = 0xaf72e25d5a346b42ull;
constexpr uint64_t kVecnFloat32   = 0xafea342342429bb2ull;
constexpr uint64_t kVecnFloat64   = 0xdd64a342cfea2933ull;
constexpr uint64_t kVecnVector3f  = 0xa4f5e7c293abd5bbull;
constexpr uint64_t kVecnVector4f  = 0xa3464f5e7c29cc64ull;

// Node-file node kinds.
constexpr uint64_t kNodeFile       = 0x553cf4296aab1edcull;
constexpr uint64_t kNodeCompress   = 0xda0977ba6de84e16ull;
constexpr uint64_t kNodeDictionary = 0x64f3e3ea7ade1031ull;
constexpr uint64_t kNodeGeneric    = 0x8556c55368cf7e85ull;

// The compressed property-file record: the one reflected class whose id is
// not the hash of its name. A file starting with these 8 bytes is compressed.
constexpr uint64_t kFileCompressed = 0xb7eb3cb7c724feb5ull;

}  // namespace jxtype_id

// Fixed name hashes of the binary property-file records.
namespace jxrecord_hash {
constexpr uint64_t kRoot   = 0xec5f6d20cb86e3c3ull;  // the root record
constexpr uint64_t kObject = 0x26d45b846b0825ceull;  // hash of "object"
constexpr uint64_t kEmpty  = 0xaf63bd4c8601b7dfull;  // hash of the empty name
}  // namespace jxrecord_hash

}  // namespace jx
