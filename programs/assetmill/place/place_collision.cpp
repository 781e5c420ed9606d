/*
 * Gives each geometry of a place's output scene a collision mesh chosen by the place geometry
 * kind. build_place_collision_meshes clears every geometry's mesh, then sends ground, ground_mesh
 * and object geometries to place_mesh and xref geometries to xref_mesh. Both helpers first try a
 * premade mesh from the collision geometries, with a different flag for each kind. Only when none
 * is found do they build a mesh from the patch list and possibly decimate it.
 */
#include "place/place_collision.h"

#include <cmath>
#include <utility>

#include "jx/scene/geometry.h"
#include "geometry/collision_geometries.h"
#include "geometry/premade_collision_mesh.h"
#include "geometry/simplify_mesh.h"
#include "jx/foundation/log.h"
#include "jx/scene/scene.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

// Meshes of at most this many points stay as built.
constexpr uint64 kSmallMeshPoints = 80;
// Upper bound on the point target of a reduced place mesh, whatever the square-root budget gives.
constexpr uint32 kReducedPointLimit = 200;
// Xref meshes with at most this many points are still passed to simplify_mesh, but with their own
// point count as the target.
constexpr uint64 kXrefWholeMeshPoints = 70;

uint32 triangles(const jxxglmesh& mesh)
{
    // Assumes a triangle list: three face indices per triangle.
    return static_cast<uint32>(mesh.face_indices_list.count / 3);
}

uint32 points(const jxxglmesh& mesh)
{
    return static_cast<uint32>(mesh.point_list.count);
}

void place_mesh(jxxglgeometry& geometry, const collision_geometries& collision,
                const place_collision_settings& settings)
{
    if (take_premade_collision_mesh(geometry, false, collision.List()))
        return;
    const float32 q = settings.quality;
    // Written as a negated comparison so that a NaN quality also leaves the mesh empty, as the
    // caller cleared it.
    if (!(q > 0.0f))
        return;
    if (q >= 1.0f) {
        geometry.mesh_collision = geometry.CreateMeshFromPatchList();
        if (settings.verbose_mode >= 2)
            jxlog_info(kTag, "    '%s' -> full precision collision mesh\n", geometry.name);
        return;
    }
    jxxglmesh mesh = geometry.CreateMeshFromPatchList();
    const uint64 n = mesh.point_list.count;
    if (n <= kSmallMeshPoints) {
        geometry.mesh_collision = std::move(mesh);
    } else if (settings.runway_file) {
        jxlog_info(kTag, "'%s' -> keep orig mesh %u\n", geometry.name, triangles(mesh));
        geometry.mesh_collision = std::move(mesh);
    } else {
        // Example: 400 points give 5 * 20 = 100; 2500 points give 250, capped to 200 on the next
        // line; 81 points give 45, truncated.
        const float64 budget = 5.0 * std::sqrt(static_cast<float64>(n));
        const uint32 target = budget < kReducedPointLimit ? static_cast<uint32>(budget) : kReducedPointLimit;
        jxxglmesh reduced = simplify_mesh(mesh, target, false);
        jxlog_info(kTag, "'%s' -> collision faces=%u\n", geometry.name, triangles(reduced));
        geometry.mesh_collision = std::move(reduced);
    }
}

void xref_mesh(jxxglgeometry& geometry, const collision_geometries& collision)
{
    if (take_premade_collision_mesh(geometry, true, collision.List()))
        return;
    const jxxglmesh mesh = geometry.CreateMeshFromPatchList();
    const uint64 n = mesh.point_list.count;
    // Example: 100 points give trunc(8 * 10) = 80 target points; 70 points give a target of 70.
    const uint32 target = n > kXrefWholeMeshPoints ? static_cast<uint32>(8.0 * std::sqrt(static_cast<float64>(n)))
                                                   : static_cast<uint32>(n);
    jxxglmesh reduced = simplify_mesh(mesh, target, false);
    jxlog_info(kTag, "'%s' -> mesh (%u,%u) -> collmesh (p=%u  f=%u)\n", geometry.name, points(mesh),
               triangles(mesh), points(reduced), triangles(reduced));
    geometry.mesh_collision = std::move(reduced);
}

}  // namespace

void build_place_collision_meshes(jxxglscene& scene, const collision_geometries& collision,
                                  const place_collision_settings& settings)
{
    // Null entries in the geometry list are skipped and keep whatever they held.
    for (jxxglgeometry* geometry : scene.geometry_list) {
        if (geometry == nullptr)
            continue;
        // Clearing first means kinds that get no mesh end up with an empty one rather than a
        // leftover one.
        geometry->mesh_collision = jxxglmesh();
        switch (settings.kind) {
        case place_geometry_kind::decal:
        case place_geometry_kind::object_transparent_atc:
            break;
        case place_geometry_kind::ground:
            if (!settings.autoheight)
                place_mesh(*geometry, collision, settings);
            break;
        case place_geometry_kind::ground_mesh:
        case place_geometry_kind::object:
            place_mesh(*geometry, collision, settings);
            break;
        case place_geometry_kind::xref:
            xref_mesh(*geometry, collision);
            break;
        }
    }
}

}  // namespace jx
