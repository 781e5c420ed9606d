// resave_converters.h: engine files that are loaded and saved again, as they
// are, compressed: geometry files (jxb), sound files (tsb) and animation
// files (jxa). The geometry and sound lines show how much the new file saves.
// Uses foundation (paths, files, log), scene (geometry and animation files),
// content (sound-effect data) and the run's counters.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/path.h"

namespace jx {

// 100 - 100 * (size of output) / (size of input), from the files on disk; 0
// when the input's size is not known or is 0.
float64 file_saving_percent(const jxpath& input, const jxpath& output);

// Loads the sound file input and saves it compressed at output. True when
// saved (sounds_converted raised); false after its error lines: two counted
// errors when input cannot be loaded, one when output cannot be saved.
bool resave_sound(const jxpath& input, const jxpath& output);

// Loads the geometry file input (textures not loaded) and saves it
// compressed at output. True when saved (geometries_converted raised); false
// after one counted error line when it cannot be loaded or saved.
bool resave_geometry(const jxpath& input, const jxpath& output);

// Loads the animation file input and saves it compressed at output (no text
// twin). True when saved (no counter changes); false after one counted error
// line when it cannot be loaded or saved.
bool convert_animation(const jxpath& input, const jxpath& output);

}  // namespace jx
