// mesh.h: jxxglmesh, a collision mesh of points and triangle indices with
// cached bounds, and jxxface, a reflected triple of indices that no other
// class holds. Uses reflect.
#pragma once

#include "jx/scene/bounds.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"

namespace jx {

class jxtype_descriptor;

class jxxglmesh {
public:
    jxxglmesh() = default;
    // The mesh of those triangles (mesh_builder.h): equal positions merged,
    // degenerate and repeated triangles dropped; bounds not computed. A
    // triangle with an index beyond the points is skipped with an error line.
    jxxglmesh(const jxlist<vector3_float32>& points, const jxlist<uint32>& triangle_indices);
    // Both lists copied with exactly the source count as capacity; bounds copied.
    jxxglmesh(const jxxglmesh&) = default;
    jxxglmesh(jxxglmesh&&) noexcept = default;
    jxxglmesh& operator=(const jxxglmesh&) = default;
    jxxglmesh& operator=(jxxglmesh&&) noexcept = default;
    ~jxxglmesh() = default;

    // Members in record order: "point_list", "face_indices_list".
    static const jxtype_descriptor* GetType();

    jxlist<vector3_float32> point_list;
    jxlist<uint32> face_indices_list;  // three point indices per triangle
    // Caches, not stored.
    vector3_float64 bounding_sphere_centre;
    float64 bounding_sphere_radius = -1.0;
    vector3_float64 bounding_box_min = kBoxMinInvalid;
    vector3_float64 bounding_box_max = kBoxMaxInvalid;
};

struct jxxface {
    uint32 face[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};

    // Member "face", an array of three.
    static const jxtype_descriptor* GetType();
};

}  // namespace jx
