#include "jx/scene/matrix4.h"

#include <cmath>

namespace jx {

bool jxmatrix_is_identity(const matrix4_float64& matrix, float64 tolerance)
{
    for (int i = 0; i < 16; ++i) {
        const float64 expected = i % 5 == 0 ? 1.0 : 0.0;
        if (!(std::fabs(matrix.m[i] - expected) <= tolerance))
            return false;
    }
    return true;
}

bool jxmatrix_is_finite(const matrix4_float64& matrix)
{
    for (const float64 v : matrix.m) {
        if (!std::isfinite(v))
            return false;
    }
    return true;
}

vector3_float64 jxmatrix_transform_point(const matrix4_float64& matrix, const vector3_float64& p)
{
    const float64* m = matrix.m;
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

float64 jxmatrix_determinant3(const matrix4_float64& matrix)
{
    const float64* m = matrix.m;
    return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[4] * (m[1] * m[10] - m[2] * m[9]) +
           m[8] * (m[1] * m[6] - m[2] * m[5]);
}

void jxmatrix_normal_matrix(const matrix4_float64& matrix, float64 normal[9])
{
    const float64* m = matrix.m;
    // Columns of the 3x3 part: a = (m0, m1, m2), b = (m4, m5, m6),
    // c = (m8, m9, m10). The cofactor matrix, det * inverse transpose, has
    // the columns b x c, c x a, a x b.
    const float64 a[3] = {m[0], m[1], m[2]};
    const float64 b[3] = {m[4], m[5], m[6]};
    const float64 c[3] = {m[8], m[9], m[10]};
    const float64* pairs[3][2] = {{b, c}, {c, a}, {a, b}};
    for (int column = 0; column < 3; ++column) {
        const float64* u = pairs[column][0];
        const float64* v = pairs[column][1];
        normal[3 * column + 0] = u[1] * v[2] - u[2] * v[1];
        normal[3 * column + 1] = u[2] * v[0] - u[0] * v[2];
        normal[3 * column + 2] = u[0] * v[1] - u[1] * v[0];
    }
    const float64 det = jxmatrix_determinant3(matrix);
    if (det == 0 || !std::isfinite(det))
        return;
    // cofactors = det * inverse transpose; dividing by sign(det) * cbrt(|det|)
    // leaves cbrt(det^2) * inverse transpose.
    const float64 scale = 1.0 / std::copysign(std::cbrt(std::fabs(det)), det);
    for (int i = 0; i < 9; ++i)
        normal[i] *= scale;
}

}  // namespace jx
