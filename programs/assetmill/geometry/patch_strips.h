// patch_strips.h: the triangle strip of a welded patch. build_patch_strips
// tries the adjacency strip generator (stripper.h) with two tie rules and
// meshoptimizer's stripifier after reordering the triangles and vertices for
// the vertex cache, and keeps the shortest strip that stands for exactly the
// patch's triangles, when it has fewer than 98% of the triangle list's
// indices. The geometry conversions call it for every patch with triangles
// right after weld_patch, and drop the triangle list of a patch that ends
// with a strip.
// Uses the scene model (jxxglpatch), foundation (log) and meshoptimizer.
// All lines go to the tag "vorlu-exporter" as information lines.
#pragma once

#include "jx/foundation/list.h"

namespace jx {

class jxxglpatch;
class string8;

// Gives the patch a strip_index_list when a strip saves at least 2% of the
// indices; otherwise its strip list ends empty. Triangles of index_list with
// two equal corners are left out, each with the line "WARNING:  degenerate
// triangle for object '%s'.\n". A patch with a triangle naming a vertex
// beyond its vertex list keeps its triangles and gets no strip, with an error
// line. With verbose, the steps are logged. Never fails the conversion.
void build_patch_strips(jxxglpatch& patch, const string8& geometry_name, bool verbose);

// The meshoptimizer step: the patch's degenerate-free triangles are reordered
// for the vertex cache of strips, for overdraw (threshold 1.01) and for
// vertex fetch (vertices renumbered in order of first use; vertices no
// triangle uses keep their old contents at the end), and stripified. When the
// strip has fewer than 98% of those indices and is shorter than reference (or
// reference is empty), the patch takes the reordered vertices, triangles
// (num_faces follows) and strip. When the patch's strip list then has at
// least 98% as many entries as its index_list (a patch without triangles),
// the strip list is emptied and the patch takes its triangles and vertices
// reordered as a plain list instead. A patch that meshoptimizer cannot take
// (no vertices, no position slot inside its vertices, a triangle naming a
// vertex beyond them) is left as it is.
void build_patch_strips_meshopt(jxxglpatch& patch, const jxlist<uint32>& reference, const string8& geometry_name,
                                bool verbose);

}  // namespace jx
