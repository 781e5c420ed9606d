// simplify_mesh.h: collision mesh decimation of a jxxglmesh (simplify_mesh),
// called by the geometry conversions when a collision mesh has more points
// than their limit. The edge collapse itself is mesh_decimation.h's.
// Uses the scene model (jxxglmesh).
#pragma once

#include "jx/foundation/jxtypes.h"

namespace jx {

class jxxglmesh;

// A new mesh: the mesh reduced to at most max_vertices points by edge
// collapse (mesh_decimation.h), built by the mesh builder from the remaining
// triangles (equal positions merged, degenerate and repeated triangles
// dropped). Where no collapse is left, or the structure breaks, the reduction
// stops with its log line and the mesh reduced so far is returned.
jxxglmesh simplify_mesh(const jxxglmesh& mesh, uint32 max_vertices, bool lock_border);

}  // namespace jx
