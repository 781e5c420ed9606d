/*
 * Writes a converted scene as the geometry file and, when asked, its ".txt" twin. Each failed
 * write becomes a counted error line whose suffix comes from a failure watch set up just before
 * that write.
 */
#include "geometry/geometry_save.h"

#include "assetmill_run_state.h"
#include "jx/foundation/file_system.h"
#include "jx/scene/geometry_file.h"
#include "jx/foundation/log.h"
#include "jx/scene/scene.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

}  // namespace

bool save_converted_geometry(const jxpath& output, const jxxglscene& scene, bool write_text_format)
{
    // The watch is created before the save so that Suffix can report what failed during it.
    const jxsysfile_failure_watch failure;
    if (!jxxgl_save_geometry(output, scene, true, false)) {
        const uint32 errors = count_error();
        jxlog_error(kTag, "(geometry file save '%s' failed%s. errors=%u)\n\n", output, failure.Suffix(), errors);
        return false;
    }
    // The twin's result is ignored: a failed twin is still counted and logged, but the call
    // returns true because the geometry file itself was written.
    if (write_text_format)
        save_geometry_text_twin(output, scene);
    return true;
}

bool save_geometry_text_twin(const jxpath& output, const jxxglscene& scene)
{
    const jxpath twin = output + jxstring_view(".txt");
    const jxsysfile_failure_watch failure;
    if (jxxgl_save_geometry(twin, scene, false, true))
        return true;
    const uint32 errors = count_error();
    jxlog_error(kTag, "(geometry text file save '%s' failed%s. errors=%u)\n", twin, failure.Suffix(), errors);
    return false;
}

}  // namespace jx
