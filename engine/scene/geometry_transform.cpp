// Moving a geometry, its collision mesh and its patches by a matrix.

#include <cmath>

#include "jx/scene/geometry.h"
#include "jx/scene/matrix4.h"

namespace jx {

namespace {

// Tolerance under which a matrix counts as the identity.
constexpr float64 kIdentityTolerance = 1e-7;
// Normals this short or shorter become (0, 0, 1): the float32 epsilon, 2^-23.
constexpr float32 kShortestNormal = 1.1920929e-7f;

}  // namespace

void jxxglgeometry::Transform(const matrix4_float64& m)
{
    if (jxmatrix_is_identity(m, kIdentityTolerance))
        return;
    bounding_sphere_centre = {};
    bounding_sphere_radius = -1.0;
    bounding_box_min = kBoxMinInvalid;
    bounding_box_max = kBoxMaxInvalid;
    if (!mesh_collision.point_list.IsEmpty() && !mesh_collision.face_indices_list.IsEmpty()) {
        for (vector3_float32& p : mesh_collision.point_list) {
            const vector3_float64 moved = jxmatrix_transform_point(m, {p.x, p.y, p.z});
            p = {float32(moved.x), float32(moved.y), float32(moved.z)};
        }
        mesh_collision.bounding_sphere_centre = {};
        mesh_collision.bounding_sphere_radius = -1.0;
        mesh_collision.bounding_box_min = kBoxMinInvalid;
        mesh_collision.bounding_box_max = kBoxMaxInvalid;
    }
    // A mirroring matrix turns every triangle over: reversing the corners
    // keeps the front faces (and the normals) on the outside.
    const bool mirrors = jxmatrix_determinant3(m) < 0;
    if (mirrors)
        jxreverse_triangle_list(mesh_collision.face_indices_list);
    for (jxxglpatch& p : patch_list) {
        p.Transform(m, 0, 0xFFFFFFFFu);
        if (mirrors)
            p.ReverseWinding();
    }
}

void jxxglpatch::Transform(const matrix4_float64& matrix, uint32 first, uint32 count)
{
    const uint64 n = GetVertexCount();
    if (first >= n)
        return;
    const uint64 k = count < n - first ? count : n - first;
    float32 m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = float32(matrix.m[i]);
    float64 normal_matrix[9];
    jxmatrix_normal_matrix(matrix, normal_matrix);
    float32 nm[9];
    for (int i = 0; i < 9; ++i)
        nm[i] = float32(normal_matrix[i]);
    const bool positions = HasPositions();
    // A normal slot of fewer than three floats counts as absent (converted
    // patches keep offset 0 for absent slots: that is the position).
    const bool normals = vertex_attrib_size[kSlotNormal] >= 3 && SlotFits(kSlotNormal, 3);
    const uint64 stride = uint64(vf_size);
    for (uint64 i = first; i < first + k; ++i) {
        float32* vertex = vertices.items + i * stride;
        if (positions) {
            float32* p = vertex + vertex_attrib_offset[kSlotPosition];
            const float32 x = p[0], y = p[1], z = p[2];
            p[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
            p[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
            p[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
        }
        if (normals) {
            float32* q = vertex + vertex_attrib_offset[kSlotNormal];
            const float32 x = q[0], y = q[1], z = q[2];
            const float32 nx = nm[0] * x + nm[3] * y + nm[6] * z;
            const float32 ny = nm[1] * x + nm[4] * y + nm[7] * z;
            const float32 nz = nm[2] * x + nm[5] * y + nm[8] * z;
            const float32 length = std::sqrt(nx * nx + ny * ny + nz * nz);
            if (length > kShortestNormal) {
                q[0] = nx / length;
                q[1] = ny / length;
                q[2] = nz / length;
            } else {
                q[0] = 0;
                q[1] = 0;
                q[2] = 1;
            }
        }
    }
}

}  // namespace jx
