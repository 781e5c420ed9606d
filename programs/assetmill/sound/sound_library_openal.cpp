#include "sound/sound_library.h"

#include <cstdlib>
#include <mutex>

#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>

#include "jx/foundation/file_system.h"
#include "sound/wav_image.h"

namespace jx {

static_assert(kWavUnsupportedFileType == ALUT_ERROR_UNSUPPORTED_FILE_TYPE &&
              kWavUnsupportedSubtype == ALUT_ERROR_UNSUPPORTED_FILE_SUBTYPE &&
              kWavCorruptOrTruncated == ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA);
static_assert(kSoundFormatMono8 == AL_FORMAT_MONO8 && kSoundFormatMono16 == AL_FORMAT_MONO16 &&
              kSoundFormatStereo8 == AL_FORMAT_STEREO8 && kSoundFormatStereo16 == AL_FORMAT_STEREO16);

namespace {

// A RIFF file states its length in 32 bits, after an 8-byte header.
constexpr uint64 kLargestWav = 0xffffffffull + 8;

// The loads and the library's last error, shared by the whole process.
std::mutex g_load_mutex;

// What the start opened. It stays open while the process runs and is closed
// when the process ends, so the library has nothing left to complain about.
struct openal_session {
    bool started = false;
    ALCcontext* context = nullptr;
    ALCdevice* device = nullptr;

    ~openal_session()
    {
        if (context != nullptr) {
            alcMakeContextCurrent(nullptr);
            alcDestroyContext(context);
        }
        if (device != nullptr)
            alcCloseDevice(device);
        if (started)
            alutExit();
    }
};
openal_session g_session;

// Makes a context on device current and keeps both in the session; false
// (the device closed) when that fails.
bool keep_current_context(ALCdevice* device, const ALCint* attributes)
{
    ALCcontext* context = alcCreateContext(device, attributes);
    if (context == nullptr) {
        alcCloseDevice(device);
        return false;
    }
    if (alcMakeContextCurrent(context) != ALC_TRUE) {
        alcDestroyContext(context);
        alcCloseDevice(device);
        return false;
    }
    g_session.context = context;
    g_session.device = device;
    return true;
}

// A context on OpenAL's loopback device: it renders into memory on request,
// so it needs no sound hardware and never looks for any. False when the
// extension is missing.
bool make_software_context_current()
{
    if (alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback") != ALC_TRUE)
        return false;
    auto open_loopback =
        reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    if (open_loopback == nullptr)
        return false;
    ALCdevice* device = open_loopback(nullptr);
    if (device == nullptr)
        return false;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT, ALC_SHORT_SOFT,
                                 ALC_FREQUENCY, 44100, 0};
    return keep_current_context(device, attributes);
}

// A context on the default device: the sound hardware.
bool make_default_context_current()
{
    ALCdevice* device = alcOpenDevice(nullptr);
    return device != nullptr && keep_current_context(device, nullptr);
}

// Decoding needs a current context but no sound hardware, so the library
// starts without a context of its own and decodes on the loopback device;
// the hardware is asked for (and, where there is none, ALSA and OpenAL say
// so on standard error) only when OpenAL offers no loopback device.
bool start_openal()
{
    std::lock_guard<std::mutex> lock(g_load_mutex);
    if (alutInitWithoutContext(nullptr, nullptr) != AL_TRUE)
        return false;
    g_session.started = true;
    // Without a current context every load fails: decoding checks for one.
    if (!make_software_context_current())
        make_default_context_current();
    alutGetError();  // the start's errors are not a load's
    return true;
}

pcm_sound load_with_alut(const jxpath& file)
{
    pcm_sound sound;
    // A file that cannot be read is told with the system's reason.
    const jxsysfile_failure_watch failure;
    const int64 size = jxsysfile::GetFileSize(file);
    if (size < 0) {
        sound.error = ALUT_ERROR_IO_ERROR;
        sound.reason = failure.Reason().AsStringView();
        return sound;
    }
    if (uint64(size) > kLargestWav) {
        sound.error = ALUT_ERROR_CORRUPT_OR_TRUNCATED_DATA;
        return sound;
    }
    jxlist<uint8> bytes;
    if (size > 0 && jxsysfile::ReadFile(file, bytes, 0, 0) != size) {
        sound.error = ALUT_ERROR_IO_ERROR;
        sound.reason = failure.Reason().AsStringView();
        return sound;
    }
    jxlist<uint8> image;
    wav_format format_fields;
    sound.error = make_wav_image(bytes.items, bytes.count, image, format_fields);
    if (sound.error != 0)
        return sound;
    bytes.Free();
    // What the conversion does not take is refused before the library
    // decodes it: a sound of 0 samples per second decodes, but never plays.
    sound.reason = wav_unsupported_reason(format_fields);
    if (!sound.reason.empty()) {
        sound.error = kWavUnsupportedSubtype;
        return sound;
    }

    std::lock_guard<std::mutex> lock(g_load_mutex);
    alutGetError();  // start from a clear error
    ALenum format = 0;
    ALsizei length = 0;
    ALfloat frequency = 0;
    void* data = alutLoadMemoryFromFileImage(image.items, ALsizei(image.count), &format, &length, &frequency);
    if (data == nullptr) {
        sound.error = uint32(alutGetError());
        if (sound.error == kWavUnsupportedSubtype)
            sound.reason = wav_unsupported_reason(format_fields);
        return sound;
    }
    sound.loaded = true;
    sound.format = format;
    sound.frequency = frequency;
    if (length > 0)
        sound.samples.AppendRange(static_cast<const uint8*>(data), uint64(length));
    std::free(data);
    return sound;
}

}  // namespace

const sound_library& openal_sound_library()
{
    static const sound_library library{&start_openal, &load_with_alut};
    return library;
}

}  // namespace jx
