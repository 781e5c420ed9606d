// resave_converters.h: engine files that are loaded and saved again, as they
// are: sound files (tsb), each line showing how much the new file saves.
// Uses foundation (paths, files, log), content (sound-effect data) and the
// run's counters.
#pragma once

#include "jxtypes.h"
#include "path.h"

// 100 - 100 * (size of output) / (size of input), from the files on disk; 0
// when the input's size is not known or is 0.
float64 file_saving_percent(const jxpath& input, const jxpath& output);

// Loads the sound file input and saves it compressed at output. True when
// saved (sounds_converted raised); false after its error lines: two counted
// errors when input cannot be loaded, one when output cannot be saved.
bool resave_sound(const jxpath& input, const jxpath& output);
