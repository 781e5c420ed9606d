#include "sound/sound_conversion.h"

#include "assetmill_run_state.h"
#include "log.h"

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

struct format_row {
    int32 format;
    jxstring_view name;
};

constexpr format_row kFormatNames[] = {
    //  format                  name
    {   kSoundFormatMono8,      "mono8"     },
    {   kSoundFormatMono16,     "mono16"    },
    {   kSoundFormatStereo8,    "stereo8"   },
    {   kSoundFormatStereo16,   "stereo16"  },
};

}  // namespace

jxstring_view sound_format_name(int32 format)
{
    for (const format_row& row : kFormatNames) {
        if (row.format == format)
            return row.name;
    }
    return "unknown";
}

bool save_sound_file(const jxpath& output, const jxsoundeffect_data& data)
{
    if (jxsoundeffect_data::Save(output, data, true))
        return true;
    const uint32 errors = count_error();
    jxlog_error(kTag, "(sound file save '%s' failed. errors=%u)\n\n", output, errors);
    return false;
}

bool wav_converter::Convert(const jxpath& input, const jxpath& output)
{
    bool failed_to_start = false;
    std::call_once(start_once_, [&] { failed_to_start = !library_.start(); });
    if (failed_to_start) {
        jxlog_error(kTag, "alutinitwocontext failed\n");
        return false;
    }

    pcm_sound sound = library_.load(input);
    if (!sound.loaded) {
        const uint32 errors = count_error();
        jxlog_error(kTag, "(failed to load sound '%s'. errorcode=%u. errors=%u)\n\n", input, sound.error, errors);
        return false;
    }

    const jxstring_view name = sound_format_name(sound.format);
    const int32 size = int32(sound.samples.count);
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
    files_copied.fetch_add(1);
    sounds_converted.fetch_add(1);
    return true;
}

bool convert_wav(const jxpath& input, const jxpath& output)
{
    static wav_converter converter(openal_sound_library());
    return converter.Convert(input, output);
}
