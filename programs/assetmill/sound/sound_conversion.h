// sound_conversion.h: WAV sounds to engine sound files (tsb). The sound
// library is started once per process, before the first conversion; the
// samples are saved compressed as a jxsoundeffect_data.
// Uses foundation (paths, log), content (sound-effect data) and the run's
// counters.
#pragma once

#include <mutex>

#include "jx/foundation/path.h"
#include "jx/content/sound_effect_data.h"
#include "sound/sound_library.h"
#include "jx/foundation/string_view.h"

namespace jx {

// The name of an OpenAL buffer format in a sound file: "mono8", "mono16",
// "stereo8", "stereo16", or "unknown" for any other format.
jxstring_view sound_format_name(int32 format);

// Bytes of one frame (one sample of every channel) of an OpenAL buffer
// format: 1, 2, 2, 4 for the four formats sound_format_name names, 0 for
// any other.
uint32 sound_frame_bytes(int32 format);

// Saves data as a compressed sound file at output. False after the counted
// error "(sound file save '%s' failed. errors=%u)".
bool save_sound_file(const jxpath& output, const jxsoundeffect_data& data);

// Converts WAV files with one sound library, which it starts at the first
// conversion (once, also when several threads convert at the same moment).
class wav_converter {
public:
    explicit wav_converter(const sound_library& library) : library_(library) {}

    // Loads input and saves it as a compressed sound file at output. True
    // when converted (files_copied and sounds_converted raised); false after
    // an error line: a failed start (not counted; later calls still load),
    // a failed load (with the library's reason in words where it is known),
    // a frequency that is not above 0 (errorcode 528, "0 samples per second
    // not supported"), an unknown format, samples without one whole frame,
    // or a failed save (each counted). Samples that end inside a frame lose that frame's
    // bytes, with an information line.
    bool Convert(const jxpath& input, const jxpath& output);

private:
    const sound_library& library_;
    std::once_flag start_once_;
};

// The program's converter of "wav" files: a process-wide wav_converter over
// freealut and OpenAL.
bool convert_wav(const jxpath& input, const jxpath& output);

}  // namespace jx
