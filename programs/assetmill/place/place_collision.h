// place_collision.h: the collision meshes of a place geometry's output
// scene, chosen by the geometry kind: premade meshes from "__collision"
// geometries, full meshes, or meshes reduced to a vertex budget.
// Uses the scene model (geometry maths), the collision geometries, the
// premade-mesh search of the default conversion and mesh decimation.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "place/place_geometry_kind.h"

namespace jx {

class collision_geometries;
class jxxglscene;

struct place_collision_settings {
    place_geometry_kind kind = place_geometry_kind::object;
    // Ground geometry placed at the terrain's height gets no mesh.
    bool autoheight = false;
    // The folder pair's collision_mesh_quality: 1 or more full meshes, 0 or
    // less (or not a number) none, in between reduced meshes.
    float32 quality = 1.0f;
    // The input path holds "_rwy" (after its first character, without regard
    // to case): reduced meshes stay whole.
    bool runway_file = false;
    uint32 verbose_mode = 0;
};

// Every geometry of the scene first loses its collision mesh, then:
// - decal, object_transparent_atc, and ground with autoheight: none;
// - ground, ground_mesh, object: the premade mesh of a collision geometry
//   named after it; else by quality a full mesh, none, or its mesh as built
//   when it has at most 80 points or the file is a runway file, else reduced
//   to min(200, 5 sqrt(points)) points;
// - xref: the premade mesh of a collision geometry named after it, or of one
//   whose name less its last 16 characters begins the geometry's name; else
//   its mesh reduced to 8 sqrt(points) points when it has more than 70.
// Information lines name each reduced or kept mesh.
void build_place_collision_meshes(jxxglscene& scene, const collision_geometries& collision,
                                  const place_collision_settings& settings);

}  // namespace jx
