// sound_library.h: the sound library the WAV conversion loads sounds with:
// a one-time start and the decoding of one sound file into PCM samples in
// one of OpenAL's four buffer formats. The program's library is freealut on
// OpenAL; tests can hand the conversion a library of their own.
// Uses foundation (lists, paths).
#pragma once

#include <string>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"

namespace jx {

// OpenAL buffer formats (AL_FORMAT_MONO8 and so on).
constexpr int32 kSoundFormatMono8 = 0x1100;
constexpr int32 kSoundFormatMono16 = 0x1101;
constexpr int32 kSoundFormatStereo8 = 0x1102;
constexpr int32 kSoundFormatStereo16 = 0x1103;

// What loading one sound file gives.
struct pcm_sound {
    bool loaded = false;
    uint32 error = 0;       // the library's error code when not loaded
    std::string reason;     // why, in words, where that is known (else empty)
    int32 format = 0;       // an OpenAL buffer format
    float32 frequency = 0;  // samples per second
    jxlist<uint8> samples;  // laid out as the format says
};

struct sound_library {
    // Starts the library; false when it cannot start. Called once per
    // process at most, before the first load.
    bool (*start)() = nullptr;
    // Loads one sound file; safe to call from several threads at once.
    pcm_sound (*load)(const jxpath& file) = nullptr;
};

// freealut on OpenAL. Its start opens no sound device: freealut starts
// without a context, and a context on OpenAL's loopback device (software
// that renders into memory, which is all that decoding needs) is made
// current, so the sound hardware is never probed and nothing is printed
// where there is none. Only when OpenAL has no loopback device is the
// default device opened instead. Loads read the file through the platform
// layer (a file that cannot be read gives the library's code for an I/O
// error with the system's reason, such as "Input/output error"), check it (wav_image.h), refuse a format that wav_unsupported_reason
// names (with that reason and the library's code for an unsupported
// subtype) and decode the checked image one at a time, since the library
// keeps its last error for the whole process.
const sound_library& openal_sound_library();

}  // namespace jx
