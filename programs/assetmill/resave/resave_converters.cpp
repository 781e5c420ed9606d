#include "resave/resave_converters.h"

#include "assetmill_run_state.h"
#include "file_system.h"
#include "log.h"
#include "sound_effect_data.h"

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

}  // namespace

float64 file_saving_percent(const jxpath& input, const jxpath& output)
{
    const int64 input_size = jxsysfile::GetFileSize(input);
    const int64 output_size = jxsysfile::GetFileSize(output);
    if (input_size <= 0)
        return 0;
    return 100.0 - 100.0 * float64(output_size) / float64(input_size);
}

bool resave_sound(const jxpath& input, const jxpath& output)
{
    jxsoundeffect_data data;
    if (!jxsoundeffect_data::Load(input, data)) {
        uint32 errors = count_error();
        jxlog_error(kTag, "(sound file v1 '%s' is invalid. errors=%u)\n\n", input, errors);
        errors = count_error();
        jxlog_error(kTag, "(sound file v2 '%s' is invalid. errors=%u)\n\n", input, errors);
        return false;
    }
    if (!jxsoundeffect_data::Save(output, data, true)) {
        const uint32 errors = count_error();
        jxlog_error(kTag, "(sound file save '%s' failed. errors=%u)\n\n", output, errors);
        return false;
    }
    const float64 saving = file_saving_percent(input, output);
    jxlog_info(kTag, "  sound file '%s':  format=%s  freq=%.2f  compressed=%.0f\n", output, data.format,
               data.frequency, saving);
    sounds_converted.fetch_add(1);
    return true;
}
