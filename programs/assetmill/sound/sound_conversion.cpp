/*
 * Turns WAV files into compressed engine sound files and maps OpenAL buffer formats to names and
 * frame sizes through one table. wav_converter::Convert starts the library on first use and loads
 * the samples. It then rejects unusable rates, trims a partial last frame, checks the format and
 * saves through save_sound_file. convert_wav keeps one process-wide converter.
 */
#include "sound/sound_conversion.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "assetmill_run_state.h"
#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "sound/wav_image.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

struct format_row {
    int32 format;
    jxstring_view name;
    // Used to trim samples to whole frames; e.g. stereo16 has 2 channels × 2 bytes.
    uint32 frame_bytes;  // one sample of every channel
};

constexpr format_row kFormats[] = {
    //  format                  name         frame_bytes
    {   kSoundFormatMono8,      "mono8",     1 },
    {   kSoundFormatMono16,     "mono16",    2 },
    {   kSoundFormatStereo8,    "stereo8",   2 },
    {   kSoundFormatStereo16,   "stereo16",  4 },
};

// Searches the four rows in order and returns nullptr for any other format, which the two lookups
// below turn into "unknown" and 0.
const format_row* format_row_of(int32 format)
{
    for (const format_row& row : kFormats) {
        if (row.format == format)
            return &row;
    }
    return nullptr;
}

// The counted line of a sound that did not load: the library's code, and
// its reason in words where that is known.
void report_failed_load(const jxpath& input, uint32 code, const std::string& reason)
{
    const uint32 errors = count_error();
    if (reason.empty())
        jxlog_error(kTag, "(failed to load sound '%s'. errorcode=%u. errors=%u)\n\n", input, code, errors);
    else
        jxlog_error(kTag, "(failed to load sound '%s'. errorcode=%u (%s). errors=%u)\n\n", input, code,
                    reason.c_str(), errors);
}

}  // namespace

jxstring_view sound_format_name(int32 format)
{
    const format_row* row = format_row_of(format);
    return row != nullptr ? row->name : jxstring_view("unknown");
}

uint32 sound_frame_bytes(int32 format)
{
    const format_row* row = format_row_of(format);
    return row != nullptr ? row->frame_bytes : 0;
}

bool save_sound_file(const jxpath& output, const jxsoundeffect_data& data)
{
    const jxsysfile_failure_watch failure;
    if (jxsoundeffect_data::Save(output, data, true))
        return true;
    const uint32 errors = count_error();
    jxlog_error(kTag, "(sound file save '%s' failed%s. errors=%u)\n\n", output, failure.Suffix(), errors);
    return false;
}

bool wav_converter::Convert(const jxpath& input, const jxpath& output)
{
    bool failed_to_start = false;
    // failed_to_start is set only in the call that runs the start; later calls skip the lambda and
    // go on to load, even after a failed start.
    std::call_once(start_once_, [&] { failed_to_start = !library_.start(); });
    if (failed_to_start) {
        jxlog_error(kTag, "alutinitwocontext failed\n");
        return false;
    }

    pcm_sound sound = library_.load(input);
    if (!sound.loaded) {
        report_failed_load(input, sound.error, sound.reason);
        return false;
    }

    // A sound without samples per second cannot be played, whichever
    // library gave it.
    if (!(sound.frequency > 0) || !std::isfinite(sound.frequency)) {
        char rate[32];
        std::snprintf(rate, sizeof(rate), "%g", float64(sound.frequency));
        report_failed_load(input, kWavUnsupportedSubtype, std::string(rate) + " samples per second not supported");
        return false;
    }

    // Only whole frames are played: a frame cut short at the end goes.
    const uint32 frame_bytes = sound_frame_bytes(sound.format);
    // samples.count is in bytes: stereo16 with 1027 bytes gives 1027 % 4 = 3 bytes removed and
    // 1024 kept. An unknown format has frame_bytes 0, so nothing is trimmed and it is rejected
    // below.
    const uint64 partial = frame_bytes > 0 ? sound.samples.count % frame_bytes : 0;
    if (partial > 0) {
        for (uint64 i = 0; i < partial; ++i)
            sound.samples.RemoveLast();
        jxlog_info(kTag, "  (sound '%s': data ends inside a frame of %u bytes, last %u bytes dropped)\n", input,
                   frame_bytes, uint32(partial));
        // Data shorter than one frame, such as 3 bytes of stereo16, leaves nothing to save.
        if (sound.samples.count == 0) {
            report_failed_load(input, kWavCorruptOrTruncated, "no whole frame of samples");
            return false;
        }
    }

    const jxstring_view name = sound_format_name(sound.format);
    const int32 size = int32(sound.samples.count);
    // This information line is written before the format check, so it appears for an unknown
    // format too.
    jxlog_info(kTag, "  sound '%s':  format='%s'  size=%d  frequency=%.2f\n", input, name, size, sound.frequency);
    if (name == jxstring_view("unknown")) {
        const uint32 errors = count_error();
        jxlog_error(kTag, "(unknown sound format. errors=%u)\n\n", errors);
        return false;
    }

    jxsoundeffect_data data;
    data.format = name;
    data.frequency = sound.frequency;
    data.data = std::move(sound.samples);
    if (!save_sound_file(output, data))
        return false;
    // Both counters rise only after the save succeeded.
    files_copied.fetch_add(1);
    sounds_converted.fetch_add(1);
    return true;
}

bool convert_wav(const jxpath& input, const jxpath& output)
{
    // Constructed on the first call with C++'s thread-safe static initialization, so every caller
    // shares one converter and one start_once_.
    static wav_converter converter(openal_sound_library());
    return converter.Convert(input, output);
}

}  // namespace jx
