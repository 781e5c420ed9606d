// place_scene_summary.h: the scene summary (jxi) written beside a converted
// place geometry: the file's base name and, per geometry in scene order, its
// name, bounding box and bounding sphere, as a text property file.
// Uses the scene model (geometry maths, scene summaries), reflect and the run
// state.
#pragma once

#include "jx/foundation/path.h"
#include "jx/scene/scene_info.h"

namespace jx {

class jxxglscene;

// The summary of the scene saved as output: filename is output's base name,
// one entry per geometry (null entries skipped). Fills the geometries' cached
// bounds.
jxxglscene_info make_scene_summary(jxxglscene& scene, const jxpath& output);

// The path of the summary of output: its extension replaced by "jxi".
jxpath scene_summary_path(const jxpath& output);

// Writes the summary as a text file at scene_summary_path(output). A failed
// write is the counted error "(scene summary save '%s' failed. errors=%u)"
// and false.
bool write_scene_summary(jxxglscene& scene, const jxpath& output);

}  // namespace jx
