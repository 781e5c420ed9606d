// The collision mesh and the bounds of a geometry's patches.

#include <cmath>

#include "jx/scene/bounding_sphere.h"
#include "jx/scene/geometry.h"
#include "jx/foundation/log.h"
#include "jx/scene/mesh_builder.h"

namespace jx {

namespace {

constexpr jxstring_view kTag("jxxgl");

// Calls visit(position) for every vertex of every patch with readable positions.
template <class F>
void for_each_position(const jxlist<jxxglpatch>& patches, F&& visit)
{
    for (const jxxglpatch& p : patches) {
        if (!p.HasPositions())
            continue;
        const uint64 n = p.GetVertexCount();
        const uint64 stride = uint64(p.vf_size);
        const float32* v = p.vertices.items + p.vertex_attrib_offset[kSlotPosition];
        for (uint64 i = 0; i < n; ++i, v += stride)
            visit(v);
    }
}

void widen(float64& low, float64& high, float64 value)
{
    if (value < low)
        low = value;
    if (value > high)
        high = value;
}

uint64 readable_vertices(const jxxglpatch& p) { return p.HasPositions() ? p.GetVertexCount() : 0; }

}  // namespace

jxxglmesh jxxglgeometry::CreateMeshFromPatchList() const
{
    uint64 total_vertices = 0;
    uint64 total_faces = 0;
    for (const jxxglpatch& p : patch_list) {
        // A patch without readable positions or without indices ends the whole build with an empty
        // mesh. Skipping it instead would break the merge: for_each_position leaves out such
        // patches, while base below still counts their vertices.
        if (readable_vertices(p) == 0 || (p.index_list.IsEmpty() && p.strip_index_list.IsEmpty())) {
            jxlog_error(kTag, "(error creating mesh from patch list for '%s')\n", name);
            return jxxglmesh();
        }
        total_vertices += p.GetVertexCount();
        // Only a reservation. A triangle list holds count / 3 faces, and a strip list is counted
        // as strip_index_list.count. The smaller of that and num_faces is taken: an index list of
        // 30 with num_faces 12 reserves 10 faces.
        const uint64 faces_held = p.index_list.IsEmpty() ? p.strip_index_list.count : p.index_list.count / 3;
        total_faces += p.num_faces < faces_held ? p.num_faces : faces_held;
    }
    jxlist<vector3_float32> points;
    jxlist<uint32> triangles;
    points.Reserve(total_vertices);
    triangles.Reserve(3 * total_faces);
    // Every patch has readable positions here.
    for_each_position(patch_list, [&points](const float32* v) { points.Append({v[0], v[1], v[2]}); });
    // base is the number of vertices merged so far, so each patch's indices are shifted into the
    // merged point list. After a 100-vertex patch, the next patch's index 0 becomes 100.
    uint64 base = 0;
    for (const jxxglpatch& p : patch_list) {
        p.AppendTriangleIndices(triangles, int32(base));
        base += p.GetVertexCount();
    }
    jxxglmesh mesh;
    jxmesh_build_indexed(points.items, points.count, triangles.items, triangles.count, mesh.point_list,
                         mesh.face_indices_list);
    return mesh;
}

jxxglbox jxxglgeometry::GetBoundingBox()
{
    jxxglbox box{bounding_box_min, bounding_box_max};
    // A valid stored box is returned as is. Otherwise the box is rebuilt from every readable
    // position and stored for later calls.
    if (box.IsValid())
        return box;
    box = jxxglbox();
    for_each_position(patch_list, [&box](const float32* v) {
        widen(box.min.x, box.max.x, v[0]);
        widen(box.min.y, box.max.y, v[1]);
        widen(box.min.z, box.max.z, v[2]);
    });
    bounding_box_min = box.min;
    bounding_box_max = box.max;
    return box;
}

jxxglsphere jxxglgeometry::GetBoundingSphere()
{
    // A positive radius means a stored sphere. Any radius of zero or below, such as the -1 that
    // Transform sets, makes it recompute.
    if (bounding_sphere_radius > 0)
        return {bounding_sphere_centre, bounding_sphere_radius};
    uint64 total = 0;
    for (const jxxglpatch& p : patch_list)
        total += readable_vertices(p);
    jxlist<vector3_float64> points;
    points.Reserve(total);
    for_each_position(patch_list, [&points](const float32* v) { points.Append({v[0], v[1], v[2]}); });
    jxxglsphere sphere;
    float64 squared_radius = 0;
    // On failure the default sphere is returned and nothing is stored.
    if (!jxsphere_enclose(points.items, points.count, sphere.centre, squared_radius))
        return sphere;
    sphere.radius = std::sqrt(squared_radius);
    // A zero radius is not stored: the test above would treat it as never computed.
    if (sphere.radius > 0) {
        bounding_sphere_centre = sphere.centre;
        bounding_sphere_radius = sphere.radius;
    }
    return sphere;
}

}  // namespace jx
