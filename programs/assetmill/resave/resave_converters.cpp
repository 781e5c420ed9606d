/*
 * Three converters load an engine file and write it again at a new path, each returning false
 * after a counted error line when either step fails. Each step runs under its own
 * jxsysfile_failure_watch, whose Suffix() is added to that step's error line. After a successful
 * save, geometry and sound log file_saving_percent and raise their run counter; animation logs
 * only its duration.
 */
#include "resave/resave_converters.h"

#include "jx/scene/animation.h"
#include "assetmill_run_state.h"
#include "jx/foundation/file_system.h"
#include "jx/scene/geometry_file.h"
#include "jx/foundation/log.h"
#include "sound/sound_conversion.h"
#include "jx/content/sound_effect_data.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

}  // namespace

// For example, 1000 bytes in and 250 out give 75, and 1000 in with 1200 out give -20. An input
// size of 0 or less returns 0 before dividing.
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
    const jxsysfile_failure_watch read_failure;
    // The watch is created before Load, so its suffix covers that read.
    if (!jxsoundeffect_data::Load(input, data)) {
        const string8u reason = read_failure.Suffix();
        uint32 errors = count_error();
        jxlog_error(kTag, "(sound file v1 '%s' is invalid%s. errors=%u)\n\n", input, reason, errors);
        errors = count_error();
        jxlog_error(kTag, "(sound file v2 '%s' is invalid%s. errors=%u)\n\n", input, reason, errors);
        return false;
    }
    // save_sound_file writes its own counted error line, so nothing more is logged here.
    if (!save_sound_file(output, data))
        return false;
    const float64 saving = file_saving_percent(input, output);
    jxlog_info(kTag, "  sound file '%s':  format=%s  freq=%.2f  compressed=%.0f\n", output, data.format,
               data.frequency, saving);
    // Raised with fetch_add, an atomic increment.
    sounds_converted.fetch_add(1);
    return true;
}

bool resave_geometry(const jxpath& input, const jxpath& output)
{
    jxxglscene scene;
    const jxlist<string8u> no_excluded_channels;
    {
        // The enclosing block ends the load's watch before the save's watch is created, so each
        // error line takes its suffix from its own step.
        const jxsysfile_failure_watch failure;
        // Only a negative result counts as a failed load.
        if (jxxgl_load_geometry(input, nullptr, false, no_excluded_channels, 0, scene) < 0) {
            const uint32 errors = count_error();
            jxlog_error(kTag, "(jxb file '%s' is invalid%s. errors=%u)\n\n", input, failure.Suffix(), errors);
            return false;
        }
    }
    const jxsysfile_failure_watch failure;
    if (!jxxgl_save_geometry(output, scene, true, false)) {
        const uint32 errors = count_error();
        jxlog_error(kTag, "(jxb file save '%s' failed%s. errors=%u)\n", output, failure.Suffix(), errors);
        return false;
    }
    const float64 saving = file_saving_percent(input, output);
    jxlog_info(kTag, "  geometry file '%s':  geom=%u  materials=%u  compressed=%.0f\n", output,
               scene.geometry_list.count, scene.material_list.count, saving);
    geometries_converted.fetch_add(1);
    return true;
}

bool convert_animation(const jxpath& input, const jxpath& output)
{
    jxxgl_animation animation;
    {
        const jxsysfile_failure_watch failure;
        if (!jxxgl_load_animation(animation, input)) {
            const uint32 errors = count_error();
            jxlog_error(kTag, "(animation file '%s' is invalid%s. errors=%u)\n\n", input, failure.Suffix(), errors);
            return false;
        }
    }
    const jxsysfile_failure_watch failure;
    // An empty jxpath is passed as the second destination.
    if (!jxxgl_save_animation(animation, output, jxpath())) {
        const uint32 errors = count_error();
        jxlog_error(kTag, "(animation file save '%s' failed%s. errors=%u)\n\n", output, failure.Suffix(), errors);
        return false;
    }
    jxlog_info(kTag, "  animation file '%s':  duration=%.2fs\n", output, animation.duration);
    return true;
}

}  // namespace jx
