// geometry_save.h: writing the scene of a converted geometry: the geometry
// file (compressed) and, when the configuration asks for text, its text twin
// under the whole file name followed by ".txt" (a.jxb gives a.jxb.txt).
// Uses the scene model (geometry files), foundation (log) and the run state.
#pragma once

#include "jx/foundation/path.h"

namespace jx {

class jxxglscene;

// Writes the geometry file; true when it was written. A failed write is the
// counted error "(geometry file save '%s' failed. errors=%u)" and false, the
// twin then not tried. A failed twin is the counted error "(geometry text
// file save '%s' failed. errors=%u)" and leaves the result true (the
// geometry file is written).
bool save_converted_geometry(const jxpath& output, const jxxglscene& scene, bool write_text_format);

// Writes the text twin of the geometry file output (output + ".txt"); a
// failed write is the counted error "(geometry text file save '%s' failed.
// errors=%u)" and false.
bool save_geometry_text_twin(const jxpath& output, const jxxglscene& scene);

}  // namespace jx
