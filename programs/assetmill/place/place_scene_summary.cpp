/*
 * Builds the scene summary of a converted place geometry and saves it. write_scene_summary fills
 * it with make_scene_summary and saves it as a text property file at scene_summary_path.
 */
#include "place/place_scene_summary.h"

#include "assetmill_run_state.h"
#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/reflect/property_file.h"
#include "jx/scene/scene.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

}  // namespace

jxxglscene_info make_scene_summary(jxxglscene& scene, const jxpath& output)
{
    jxxglscene_info info;
    info.filename = output.GetBaseName().ToString8();
    for (jxxglgeometry* geometry : scene.geometry_list) {
        // Null geometries are skipped, so the summary can have fewer entries than the scene's
        // geometry list.
        if (geometry == nullptr)
            continue;
        const jxxglbox box = geometry->GetBoundingBox();
        const jxxglsphere sphere = geometry->GetBoundingSphere();
        info.geometries.Append(jxxglscene_info_entry(geometry->name, box, sphere));
    }
    return info;
}

jxpath scene_summary_path(const jxpath& output)
{
    // Directory and base name of output with ".jxi" appended: "a/b/house.jxb" gives
    // "a/b/house.jxi".
    return output.GetDirectory() + output.GetBaseName() + jxstring_view(".jxi");
}

bool write_scene_summary(jxxglscene& scene, const jxpath& output)
{
    jxxglscene_info info = make_scene_summary(scene, output);
    const jxpath path = scene_summary_path(output);
    jx2file file;
    // The watch is set up before the save; its Suffix() fills the %s after "failed" in the error
    // line.
    const jxsysfile_failure_watch failure;
    if (file.SaveTextFile(path, {jxxglscene_info::GetType(), &info}))
        return true;
    const uint32 errors = count_error();
    jxlog_error(kTag, "(scene summary save '%s' failed%s. errors=%u)\n", path, failure.Suffix(), errors);
    return false;
}

}  // namespace jx
