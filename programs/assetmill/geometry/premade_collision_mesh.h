// premade_collision_mesh.h: a geometry's collision mesh taken from one of the
// "__collision" geometries of its file (collision_geometries.h), which both
// geometry conversions look for before they build a mesh of their own.
// Uses the scene model and foundation (log). Lines go to the log on the tag
// "tvj9_cc".
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"

namespace jx {

class jxxglgeometry;

// Searches the collision geometries in order for the first that matches the
// geometry: its name is the geometry's name followed by "__collision", or,
// with allow_prefix, the geometry's name starts with the collision name less
// its last 16 characters (the whole name when it is shorter; so a name of
// exactly 16 characters, such as "house__collision", matches every
// geometry). On a match the geometry's collision mesh becomes the mesh of
// the collision geometry's patches (in their own coordinates), the line
// "'%s' -> using premade collmesh '%s' (p=%u  f=%u)" is logged and the result
// is true; otherwise the mesh is left as it was and the result is false.
bool take_premade_collision_mesh(jxxglgeometry& geometry, bool allow_prefix,
                                 const jxlist<jxxglgeometry*>& collision_geometries);

}  // namespace jx
