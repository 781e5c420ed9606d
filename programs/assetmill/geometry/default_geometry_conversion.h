// default_geometry_conversion.h: exporter geometry of a "default" folder (a
// "tgi" scene file or a "tgb"/"tgc" node file) converted into an engine
// geometry file (jxb): collision geometries taken out, every patch welded and
// given triangle strips, the geometry matrix applied and texture coordinates
// flipped when the settings ask for it, collision meshes premade or built
// and decimated, and the scene saved.
// Uses foundation (paths, log), the scene model, the mesh processing of
// this folder, the configuration and the run's counters.
#pragma once

#include "assetmill_config.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/path.h"

namespace jx {

// Converts the exporter file input into the geometry file output (its
// extension already "jxb"); with write_text_format also output + ".txt".
// True when the scene was converted and saved (geometries_converted
// raised); false after a counted error line when the file cannot be loaded
// or the geometry file cannot be written.
bool convert_geometry_default(const jxpath& input, const jxpath& output, bool write_text_format,
                              const jx_config_geometry_settings& settings, uint32 verbose_mode);

}  // namespace jx
