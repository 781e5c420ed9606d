// normal_smoothing.h: normal smoothing of exporter geometry. The modelling
// exporter marks faces whose normals it wants smoothed with a non-zero face
// attribute; each corner of such a face takes the normal of a nearby corner
// of an unmarked face that points most nearly the same way, so marked faces
// blend into the unmarked surface next to them. Works on the patches of one
// geometry at a time (their float64 vertex lists), before the geometry is
// converted into the engine's scene.
// Uses nothing but the basic types. Plain arrays, no scene types: the
// exporter's geometry hands its patches over as normal_smoothing_patch views
// (ProcessNormalSmoothing, exporter_normal_smoothing.h).
#pragma once

#include "jx/foundation/jxtypes.h"

namespace jx {

// One patch of the geometry as the smoothing reads and writes it.
struct normal_smoothing_patch {
    float64* vertex_list = nullptr;        // interleaved, vertex_format_size values per vertex
    uint64 vertex_value_count = 0;         // values in vertex_list
    int32 vertex_format_size = 0;
    const int32* vertex_attrib_size = nullptr;    // eight slots: 0 position, 1 normal, ...
    const int32* vertex_attrib_offset = nullptr;  // eight slots, counted in values
    const uint32* index_list = nullptr;    // three vertex indices per face
    uint64 index_count = 0;
    const uint32* face_attrib_list = nullptr;  // one per face; non-zero marks the face, none counts as 0
    uint64 face_attrib_count = 0;
    uint32 num_faces = 0;
};

// Counts of one smoothing pass.
struct normal_smoothing_counts {
    uint32 corners = 0;   // corner records gathered (three per face taken)
    uint32 smoothed = 0;  // corners whose normal was written
};

// Smooths the normals of the marked faces of all patches of one geometry.
// Candidates are the corners of unmarked faces of any of the patches whose
// position lies closer than distance (strictly) to the marked corner; the
// candidate whose normal has the largest dot product above 0.2 with the
// corner's own normal gives the new normal (on equal products the one met
// first going outwards from the corner's x: those at or ahead of it, nearest
// x first, then those behind it, nearest x first; at equal x, those ahead in
// the order gathered, those behind in the reverse order),
// and without such a candidate the corner's own normal stays, written back
// normalised (a normal of length 0 becomes (0, 0, 1)). A corner without any
// candidate keeps its normal untouched. Only normals are written.
// A patch takes part only when its format size is 1 or more and its position
// (slot 0) and normal (slot 1) slots each hold three values inside the
// vertex; a face only when it has its three indices and all three vertices
// inside the vertex list; a corner only when its position has no NaN.
// Candidates are found through a grid of cells about eleven distances wide
// (point_grid.h), so the cost follows the corners near each marked corner,
// also on a wall whose corners all share one x.
normal_smoothing_counts smooth_normals(const normal_smoothing_patch* patches, uint64 patch_count, float64 distance);

}  // namespace jx
