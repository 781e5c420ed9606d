/*
 * Builds a jxxglmesh from points and triangle indices through jxmesh_build_indexed, which fills
 * point_list and face_indices_list and returns how many triangles it skipped. Any skip is logged.
 * It also registers the reflection descriptors of jxxglmesh and jxxface.
 */
#include "jx/scene/mesh.h"

#include "jx/foundation/log.h"
#include "jx/scene/mesh_builder.h"
#include "jx/reflect/reflect_class.h"

namespace jx {

jxxglmesh::jxxglmesh(const jxlist<vector3_float32>& points, const jxlist<uint32>& triangle_indices)
{
    const uint64 skipped = jxmesh_build_indexed(points.items, points.count, triangle_indices.items,
                                                triangle_indices.count, point_list, face_indices_list);
    // The mesh keeps whatever the builder wrote; this log line is the only sign that triangles
    // were dropped.
    if (skipped != 0)
        jxlog_error("jxxgl", "(mesh: %u triangles skipped, a point index is not below %u)\n", skipped, points.count);
}

const jxtype_descriptor* jxxglmesh::GetType()
{
    // Built once on the first call, as a function-local static.
    static const jxtype_descriptor* type = jxreflect_class<jxxglmesh>("jxxglmesh", {
        //  name                   field
        {   "point_list",          &jxxglmesh::point_list         },
        {   "face_indices_list",   &jxxglmesh::face_indices_list  },
    });
    return type;
}

const jxtype_descriptor* jxxface::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<jxxface>("jxxface", {
        //  name    field
        {   "face", &jxxface::face  },
    });
    return type;
}

}  // namespace jx
