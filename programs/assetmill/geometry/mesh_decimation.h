// mesh_decimation.h: collision mesh decimation. Reduces a triangle mesh to
// at most a given number of vertices by repeated edge collapse: it always
// removes the vertex whose collapse onto one of its neighbours costs least,
// the cost weighing the size of the faces along the edge by how much the
// surface bends there, and never takes a collapse that turns a face over.
// Uses foundation (lists, log). Plain arrays, no scene types.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"

namespace jx {

// Outcome of a reduction.
enum class decimation_status {
    kReduced,        // at most max_vertices vertices are left
    kNoCollapse,     // no vertex could be removed any more (warning logged)
    kInconsistent,   // the structure broke an invariant; reduction stopped (line logged)
};

// Reduces the mesh of point_count points and index_count / 3 triangles to at
// most max_vertices vertices (every point counts, used or not; points without
// triangles go first). Triangles with a corner that is not below point_count
// or with two equal corners are left out. Ties go to the lower point number.
// With lock_border, the vertices of border edges are never removed and the
// cost of an edge is the size of its faces alone.
// The result is a triangle soup: three new points per remaining triangle (the
// positions of its corners) and their indices in out_indices, so that the
// caller's mesh builder merges equal positions and drops repeated triangles.
// When no collapse is left before the limit, the line "WARNING:  no collapse
// vertex found!  num_verts=%u  max_verts=%u\n" is logged on the tag
// "tvj9_cc" and the soup of the mesh as it stands is returned.
decimation_status simplify_mesh_triangles(const vector3_float32* points, uint64 point_count, const uint32* indices,
                                          uint64 index_count, uint32 max_vertices, bool lock_border,
                                          jxlist<vector3_float32>& out_points, jxlist<uint32>& out_indices);

}  // namespace jx
