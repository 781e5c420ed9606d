// exporter_normal_smoothing.h: normal smoothing of one geometry of an
// exporter scene (ProcessNormalSmoothing), run by the default geometry
// conversion after the scene is loaded, with the distance 0.001, on every
// geometry with at least one marked face. The smoothing itself is
// normal_smoothing.h's.
// Uses the exporter's scene types (engine/content/exporter) and the log.
#pragma once

#include "jx/foundation/jxtypes.h"

namespace jx {

struct jxxglgeometry_impexp;

// Smooths the normals of the marked faces of the geometry's patches
// (smooth_normals, normal_smoothing.h): candidates come from the unmarked
// faces of all its patches. With verbose, logs on the tag "vorlu-exporter"
// the information line "ProcessNormalSmoothing:  patches=%2u
// faces=%6u/%6u  geometry='%s'  " (patches, faces taken, the patches' face
// counts summed, the name) followed by "normals smoothed = %u\n".
void ProcessNormalSmoothing(jxxglgeometry_impexp& geometry, float64 distance, bool verbose);

}  // namespace jx
