#include "place/place_check_scene.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "assetmill_path_checks.h"
#include "assetmill_run_state.h"
#include "jx/foundation/file_system.h"
#include "geometry/source_geometry.h"
#include "jx/foundation/log.h"
#include "jx/content/place.h"
#include "place/airport_materials.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

// The geometry file of a place object: folder + name + ".tgi", or ".tgb"
// when that cannot be sized and tgb_fallback is set (tgi is then the name
// looked for first).
jxpath object_file(const jxpath& folder, const string8u& geometry, bool tgb_fallback, jxpath& tgi)
{
    const jxpath file = folder + geometry;
    tgi = file + jxstring_view(".tgi");
    if (!tgb_fallback || jxsysfile::GetFileSize(tgi) >= 0)
        return tgi;
    return file + jxstring_view(".tgb");
}

bool is_no_regular_file(const jxpath& path)
{
    return jxsysfile::IsSpecialFile(path) || jxsysfile::IsFolder(path);
}

}  // namespace

bool place_check_scene::Prepare(const jxsimulator_scenery_place& place, const jxpath& folder,
                                const jxpath& input_folder, uint32 verbose_mode)
{
    if (state_ == state::unbuilt)
        state_ = Build(place, folder, input_folder, verbose_mode) ? state::built : state::failed;
    if (state_ == state::failed)
        return ReportFailure(place);
    return true;
}

check_scene_part place_check_scene::PartOf(bool animated, uint64 index) const
{
    const uint64 at = animated ? objects_ + index : index;
    if (state_ != state::built || (!animated && index >= objects_) || at >= object_parts_.size())
        return check_scene_part{};
    return parts_[object_parts_[at]];
}

// Loads every object's file and then every animated object's, each distinct
// file once, and keeps its materials; false at the first file that does not
// load (the loader has logged why).
bool place_check_scene::Build(const jxsimulator_scenery_place& place, const jxpath& folder,
                              const jxpath& input_folder, uint32 verbose_mode)
{
    objects_ = place.objects.count;
    object_parts_.reserve(place.objects.count + place.objects_animated.count);
    std::unordered_map<std::u16string, uint32> loaded;  // file -> index into parts_
    const auto take = [&](const string8u& geometry, bool animated) {
        // A name that climbs out of the tree reads nothing there.
        if (jxsysfile::LeadsOutOf(folder, jxpath() + geometry, input_folder)) {
            failed_geometry_ = geometry;
            failed_outside_ = input_folder;
            return false;
        }
        jxpath tgi;
        const jxpath file = object_file(folder, geometry, !animated, tgi);
        const auto [at, fresh] = loaded.try_emplace(path_key(file), uint32(parts_.size()));
        if (fresh) {
            jxxglscene part;
            // A named pipe, a device or a folder is never opened (nothing
            // waits on it), and is told as what it is: the object's file, or
            // its ".tgi" when no ".tgb" stands in for it.
            jxpath not_regular;
            if (is_no_regular_file(file))
                not_regular = file;
            else if (!(file == tgi) && !jxsysfile::Exists(file) && is_no_regular_file(tgi))
                not_regular = tgi;
            if (not_regular.length != 0 ||
                !load_source_geometry(file, part, verbose_mode, source_drops::uncounted, input_folder)) {
                failed_file_ = not_regular.length != 0 ? not_regular : file;
                failed_animated_ = animated;
                failed_geometry_ = geometry;
                failed_not_regular_ = not_regular.length != 0;
                // Neither name exists: both are told, not only the last.
                failed_tgi_ = failed_not_regular_ || file == tgi || jxsysfile::GetFileSize(file) >= 0 ? jxpath() : tgi;
                return false;
            }
            const uint64 first = scene_.material_list.count;
            for (jxxglmaterial& material : part.material_list)
                scene_.material_list.Append(std::move(material));
            parts_.push_back(check_scene_part{file, first, scene_.material_list.count});
        }
        object_parts_.push_back(at->second);
        return true;
    };
    for (const jxsimulator_scenery_object& object : place.objects) {
        if (!take(object.geometry, false))
            return false;
    }
    for (const jxsimulator_scenery_object_animated& object : place.objects_animated) {
        if (!take(object.geometry, true))
            return false;
    }
    apply_airport_shader_hints(scene_);
    return true;
}

bool place_check_scene::ReportFailure(const jxsimulator_scenery_place& place) const
{
    const uint32 errors = count_error();
    if (!failed_outside_.IsEmpty())
        jxlog_error(kTag,
                    "(geometry '%s' that is given in tsc file '%s' leads out of the input folder '%s': not read. "
                    "errors=%u)\n\n",
                    failed_geometry_, place.sname, failed_outside_, errors);
    else if (!failed_tgi_.IsEmpty())
        jxlog_error(kTag,
                    "(unable to load geometry '%s' that is given in tsc file '%s': neither '%s' nor '%s' exists. "
                    "errors=%u)\n\n",
                    failed_geometry_, place.sname, failed_tgi_, failed_file_, errors);
    else if (failed_not_regular_)
        jxlog_error(kTag,
                    failed_animated_ ? jxstring_view("(unable to load geometry '%s' that is given in tsc file '%s': "
                                                     "'%s' exists but is not a regular file. errors=%u)\n")
                                     : jxstring_view("(unable to load geometry '%s' that is given in tsc file '%s': "
                                                     "'%s' exists but is not a regular file. errors=%u)\n\n"),
                    failed_geometry_, place.sname, failed_file_, errors);
    else if (failed_animated_)
        jxlog_error(kTag, "(unable to load geometry '%s' that is given in tsc file '%s'. errors=%u)\n", failed_file_,
                    place.sname, errors);
    else
        jxlog_error(kTag, "(unable to load geometry '%s' that is given in tsc file '%s'. errors=%u)\n\n",
                    failed_file_, place.sname, errors);
    return false;
}

}  // namespace jx
