#include "matrix4.h"

#include <cmath>

bool jxmatrix_is_identity(const matrix4_float64& matrix, float64 tolerance)
{
    for (int i = 0; i < 16; ++i) {
        const float64 expected = i % 5 == 0 ? 1.0 : 0.0;
        if (!(std::fabs(matrix.m[i] - expected) <= tolerance))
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
