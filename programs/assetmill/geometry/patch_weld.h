// patch_weld.h: vertex welding of one patch (weld_patch), run by the
// geometry conversions on every patch with triangles before its strips are
// built. The weld itself is vertex_weld.h's.
// Uses the scene model (jxxglpatch).
#pragma once


namespace jx {

class jxxglpatch;

// Merges the patch's vertices that agree within the weld tolerances
// (vertex_weld.h), renumbers index_list onto them, drops the triangles that
// collapse or name a vertex beyond the vertex list, sets num_faces to the
// triangles kept and frees strip_index_list. The vertex list is rebuilt from
// the present slots, with zeros where no slot lies; vf_size and the slots do
// not change. A patch whose vf_size is below 1, or whose position slot (three
// floats) does not lie inside its vertices, is left as it is. Logs nothing.
void weld_patch(jxxglpatch& patch);

}  // namespace jx
