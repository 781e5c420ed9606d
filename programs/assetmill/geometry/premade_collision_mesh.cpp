/*
 * Finds a matching collision geometry for a geometry and copies its patch mesh into the geometry's
 * collision mesh, logging the match.
 */
#include "geometry/premade_collision_mesh.h"

#include "jx/scene/geometry.h"
#include "jx/foundation/log.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";
constexpr jxstring_view kCollisionSuffix = "__collision";

// Characters a collision geometry's name loses for the prefix rule.
constexpr uint64 kPrefixCut = 16;

bool matches(const jxxglgeometry& geometry, const jxxglgeometry& collision, bool allow_prefix)
{
    // The exact name rule is tried first and needs no flag.
    string8u exact = geometry.name;
    exact.Append(kCollisionSuffix);
    if (collision.name == exact)
        return true;
    if (!allow_prefix)
        return false;
    const uint64 length = collision.name.length;
    // Example: "roof_a__collision" has 17 characters, so its prefix is "r" and every geometry
    // whose name starts with "r" matches.
    const string8u prefix = length < kPrefixCut ? collision.name : collision.name.Left(length - kPrefixCut);
    return geometry.name.StartsWith(prefix);
}

}  // namespace

bool take_premade_collision_mesh(jxxglgeometry& geometry, bool allow_prefix,
                                 const jxlist<jxxglgeometry*>& collision_geometries)
{
    for (const jxxglgeometry* collision : collision_geometries) {
        if (collision == nullptr || !matches(geometry, *collision, allow_prefix))
            continue;
        // The first match in list order wins; later candidates are not looked at.
        geometry.mesh_collision = collision->CreateMeshFromPatchList();
        const jxxglmesh& mesh = geometry.mesh_collision;
        jxlog_info(kTag, "'%s' -> using premade collmesh '%s' (p=%u  f=%u)\n", geometry.name, collision->name,
                   uint32(mesh.point_list.count), uint32(mesh.face_indices_list.count / 3));
        return true;
    }
    return false;
}

}  // namespace jx
