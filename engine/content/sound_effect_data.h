// sound_effect_data.h: one sound effect as raw PCM samples with their format
// and sampling frequency: the root object of an engine sound file (tsb).
// Samples are laid out as OpenAL lays out its buffer formats: 8-bit samples
// unsigned, 16-bit samples signed little-endian, stereo interleaved left
// first. Uses foundation (lists, strings, paths, log) and reflect (class
// descriptors, property files).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"
#include "jx/reflect/type_descriptor.h"

namespace jx {

struct jxsoundeffect_data {
    string8u format;        // "mono8", "mono16", "stereo8" or "stereo16"
    float32 frequency = 0;  // samples per second
    jxlist<uint8> data;     // the PCM samples

    static const jxtype_descriptor* GetType();

    // Reads a sound file in any property-file form into data. False after
    // the error line "(sound file '%s' not found)" when the file cannot be
    // opened (data untouched), or when the property reader fails (it logs
    // why).
    static bool Load(const jxpath& file, jxsoundeffect_data& data);

    // Writes data: compressed (LZHAM, level 3) or as a binary property file.
    // False after the error line "(unable to save sound '%s', no memory block
    // exists)" when there are no samples (nothing is written), or when the
    // file cannot be written.
    static bool Save(const jxpath& file, const jxsoundeffect_data& data, bool compressed);
};

}  // namespace jx
