// mesh_builder.h: an indexed triangle mesh from triangles over a point
// array: points at equal positions are merged, degenerate triangles and
// repeats of a triangle (the same three indices in any rotation) dropped.
// A plain function over arrays; uses foundation lists.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"

namespace jx {

// Walks the triples of indices (index_count / 3 of them, in order) and
// appends to out_points and out_faces:
//  - a triple with two equal indices is skipped, and so is one whose
//    rotation was seen before (the reversed winding is another triangle);
//  - each corner's position is looked up among the positions met so far
//    (coordinates compared with ==), and gets the index of the first equal
//    one or a new point at the end of out_points;
//  - the triangle adds a face unless two corners share a position (its new
//    points stay).
// A triple holding an index of point_count or more is skipped and counted:
// the result is that count. Both outputs are reserved once (to point_count
// and index_count) when smaller.
uint64 jxmesh_build_indexed(const vector3_float32* points, uint64 point_count, const uint32* indices,
                            uint64 index_count, jxlist<vector3_float32>& out_points, jxlist<uint32>& out_faces);

}  // namespace jx
