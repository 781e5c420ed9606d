// jxtypes.h: the engine's basic value types: fixed-width integer and float
// aliases, and the plain vector, quaternion and matrix records that the text
// and byte forms of values read and write.
// Uses nothing but the standard fixed-width integers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace jx {

using int8 = std::int8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using int64 = std::int64_t;
using uint8 = std::uint8_t;
using uint16 = std::uint16_t;
using uint32 = std::uint32_t;
using uint64 = std::uint64_t;
using float32 = float;
using float64 = double;

static_assert(sizeof(float32) == 4 && sizeof(float64) == 8, "IEEE 754 floats expected");

// Vectors: components x, y, z, w in storage order.
struct vector2_float32 { float32 x = 0; float32 y = 0; };
struct vector3_float32 { float32 x = 0; float32 y = 0; float32 z = 0; };
struct vector4_float32 { float32 x = 0; float32 y = 0; float32 z = 0; float32 w = 0; };
struct vector2_float64 { float64 x = 0; float64 y = 0; };
struct vector3_float64 { float64 x = 0; float64 y = 0; float64 z = 0; };
struct vector4_float64 { float64 x = 0; float64 y = 0; float64 z = 0; float64 w = 0; };

// Quaternion: four components in storage order (the first is the one that is
// 1 for the identity rotation).
struct quaternion_float64 { float64 q[4] = {0, 0, 0, 0}; };

// Matrices: 9 or 16 components in storage order.
struct matrix3_float32 { float32 m[9] = {}; };
struct matrix3_float64 { float64 m[9] = {}; };
struct matrix4_float32 { float32 m[16] = {}; };
struct matrix4_float64 { float64 m[16] = {}; };

static_assert(sizeof(vector3_float32) == 12 && sizeof(matrix4_float64) == 128);

}  // namespace jx
