/*
 * Unpacks the mesh's points and face indices for simplify_mesh_triangles and builds a new mesh
 * from what it returns; the input stays unchanged.
 */
#include "simplify_mesh.h"

#include "jx/scene/mesh.h"
#include "mesh_decimation.h"

namespace jx {

jxxglmesh simplify_mesh(const jxxglmesh& mesh, uint32 max_vertices, bool lock_border)
{
    jxlist<vector3_float32> points;
    jxlist<uint32> indices;
    simplify_mesh_triangles(mesh.point_list.items, mesh.point_list.count, mesh.face_indices_list.items,
                            mesh.face_indices_list.count, max_vertices, lock_border, points, indices);
    return jxxglmesh(points, indices);
}

}  // namespace jx
