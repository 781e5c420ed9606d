// matrix4.h: the 4x4 matrices of the scene model (16 float64 in storage
// order): a point (x, y, z) maps to (m0*x + m4*y + m8*z + m12,
// m1*x + m5*y + m9*z + m13, m2*x + m6*y + m10*z + m14); directions use the
// 3x3 part (m0, m1, m2, m4, m5, m6, m8, m9, m10) without the translation.
// Uses nothing but the basic types.
#pragma once

#include "jx/foundation/jxtypes.h"

namespace jx {

// Elements 0, 5, 10 and 15 are 1; translation lives in 12, 13, 14.
constexpr matrix4_float64 kMatrix4Identity{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};

// The four diagonal elements lie within tolerance of 1 and the twelve
// others within tolerance of 0.
bool jxmatrix_is_identity(const matrix4_float64& matrix, float64 tolerance);

// All sixteen elements are finite (no NaN, no infinity).
bool jxmatrix_is_finite(const matrix4_float64& matrix);

// The point mapped by the matrix, in float64.
vector3_float64 jxmatrix_transform_point(const matrix4_float64& matrix, const vector3_float64& p);

// The determinant of the 3x3 part: negative for a matrix that mirrors.
float64 jxmatrix_determinant3(const matrix4_float64& matrix);

// The 3x3 matrix that maps normals (in the storage order of the 3x3 part:
// a normal (x, y, z) maps to (n0*x + n3*y + n6*z, n1*x + n4*y + n7*z,
// n2*x + n5*y + n8*z)): the inverse transpose of the 3x3 part, which keeps
// normals at right angles to the surface under any scale, scaled by the
// cube root of |determinant|^2 so that for a rotation with a uniform scale
// it is the 3x3 part itself. For a 3x3 part without inverse (determinant
// 0) it is the matrix of cofactors, which maps every normal onto the normal
// of the plane the part flattens to, or to zero.
void jxmatrix_normal_matrix(const matrix4_float64& matrix, float64 normal[9]);

}  // namespace jx
