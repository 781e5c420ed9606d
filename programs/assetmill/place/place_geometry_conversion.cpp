/*
 * Converts one exporter geometry file of a place folder into engine geometry. It first matches the
 * file against the place's objects, or treats it as an xref file when the request has no place or
 * asks for xref. Then it reports the folder's unused images against the check scene and checks the
 * file's own textures. Only after that does it load the source geometry, take its collision
 * geometries out, apply the material rules, build the collision meshes, place the marker objects
 * into the cultivation, trim name suffixes, weld and strip the patches and save.
 * check_place_geometry_images runs only the image check, with the file itself as the check scene.
 */
#include "place/place_geometry_conversion.h"

#include "assetmill_run_state.h"
#include "jx/content/cultivation.h"
#include "geometry/collision_geometries.h"
#include "geometry/geometry_save.h"
#include "geometry/patch_strips.h"
#include "geometry/patch_weld.h"
#include "geometry/source_geometry.h"
#include "jx/foundation/log.h"
#include "jx/content/place.h"
#include "place/marker_objects.h"
#include "place/place_check_scene.h"
#include "place/place_collision.h"
#include "place/place_material_rules.h"
#include "place/place_names.h"
#include "place/place_scene_summary.h"
#include "place/place_texture_checks.h"
#include "jx/scene/scene.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

// The input path up to and including its last '/' or '\'.
jxpath folder_of(const jxpath& input)
{
    // last stays -1 when there is no separator, so Left(0) yields an empty path; for "a/b/c.x" the
    // last separator is at 3 and the result is "a/b/".
    int64 last = -1;
    for (uint64 i = 0; i < input.length; ++i) {
        if (input.data[i] == '/' || input.data[i] == '\\')
            last = int64(i);
    }
    return input.Left(uint64(last + 1));
}

// Whether text occurs in input at a position after its first character.
bool occurs_after_start(const jxpath& input, const jxstring_view& text, bool ignore_case)
{
    const int64 at = ignore_case ? input.FindNoCase(text) : input.Find(text);
    // A match at position 0 is rejected together with no match (-1), so "_rwy.x" gives false while
    // "x_rwy.x" gives true.
    return at > 0;
}

bool names_geometry(const jxpath& input, const string8u& geometry)
{
    // An object without a geometry name never matches any file; otherwise the name may occur
    // anywhere in the path, ignoring case.
    return geometry.length != 0 && input.FindNoCase(geometry.ToString8()) >= 0;
}

// Files named "...__low." are not checked for unused images.
bool is_low_detail(const jxpath& input)
{
    return occurs_after_start(input, "__low.", false);
}

// The check scene of an "xref" file: the file itself. False, after a counted
// error line, when it cannot be loaded.
bool load_xref_check_scene(const jxpath& input, jxxglscene& scene, uint32 verbose_mode)
{
    if (load_source_geometry(input, scene, verbose_mode, source_drops::uncounted))
        return true;
    const uint32 errors = count_error();
    jxlog_error(kTag, "(unable to load xref geometry '%s'. errors=%u)\n", input, errors);
    return false;
}

// Every name of the list ending in suffix loses it.
template <class T>
void drop_name_suffix(T& item, const jxstring_view& suffix)
{
    // Only the trailing suffix is cut, so "wall_orig" becomes "wall" and "wall_orig2" stays as it
    // is.
    if (name_ends_with(item.name, suffix))
        item.name = item.name.Left(item.name.length - suffix.length);
}

// Welds every patch with triangles and gives it strips; a patch welded to
// nothing is reported and left as it was.
void weld_and_strip(jxxglscene& scene, uint32 verbose_mode)
{
    for (jxxglgeometry* geometry : scene.geometry_list) {
        if (geometry == nullptr)
            continue;
        const string8 name = geometry->name.ToString8();
        for (jxxglpatch& patch : geometry->patch_list) {
            if (patch.index_list.IsEmpty())
                continue;
            weld_patch(patch);
            // A patch with no faces left after welding counts an error and keeps its unstripped
            // indices; the other patches go on.
            if (patch.num_faces == 0) {
                const uint32 errors = count_error();
                jxlog_error(kTag, "(bad geometry '%s'. errors=%u)\n\n", geometry->name, errors);
                continue;
            }
            build_patch_strips(patch, name, verbose_mode >= 2);
            // The index list is freed only when strips were built, so a patch that got no strips
            // keeps its plain indices.
            if (!patch.strip_index_list.IsEmpty())
                patch.FreeIndexList();
        }
    }
}

}  // namespace

place_object_match match_place_object(const jxsimulator_scenery_place& place, const jxpath& input,
                                      const jxpath& folder)
{
    place_object_match match;
    // The first object whose geometry the path names wins, and plain objects are searched before
    // animated ones; index counts within the list it was found in.
    for (uint64 i = 0; i < place.objects.count; ++i) {
        const jxsimulator_scenery_object& object = place.objects.items[i];
        if (!names_geometry(input, object.geometry))
            continue;
        bool named = false;
        match.found = true;
        match.index = i;
        match.kind = place_geometry_kind_of_type(object.type, &named);
        if (named)
            jxlog_info(kTag, "    type = '%s'\n", object.type);
        // Height follows the ground when the object's override is positive or the place asks for
        // it.
        match.autoheight = object.autoheight_override > 0 || place.autoheight;
        return match;
    }
    for (uint64 i = 0; i < place.objects_animated.count; ++i) {
        if (!names_geometry(input, place.objects_animated.items[i].geometry))
            continue;
        match.found = true;
        match.animated = true;
        match.index = i;
        jxlog_info(kTag, "additional folder = %s\n", folder);
        return match;
    }
    return match;
}

bool convert_geometry_place(const geometry_place_request& request)
{
    const jxpath& input = *request.input;
    const jxpath& output = *request.output;
    const jxsimulator_scenery_place empty_place{};
    // Without a place, an empty place stands in, so its sname is empty and the file is handled as
    // xref.
    const jxsimulator_scenery_place& place = request.place != nullptr ? *request.place : empty_place;
    const bool xref = request.is_xref || request.place == nullptr;

    jxlog_info(kTag, "  converting geometry file '%s'...\n", input);
    const jxpath folder = folder_of(input);
    const jxlist<string8u> folder_images = folder_image_names(*request.folder_files);
    const jxlist<string8u> known =
        known_texture_names(folder_images, folder, request.pair->input_folder, *request.textures_shared);

    place_geometry_kind kind = place_geometry_kind::xref;
    bool autoheight = false;
    // Every image of the folder is checked against the whole check scene
    // (in a "poi" folder, every object of the place), but only the file's
    // own textures must be provided.
    jxxglscene xref_check;
    // Used when the caller passes no check scene; it is then prepared anew on every call.
    place_check_scene own_place_check;  // for a caller that keeps none
    const jxxglscene* check = &xref_check;
    check_scene_part own;
    if (xref) {
        if (!load_xref_check_scene(input, xref_check, request.verbose_mode))
            return false;
        // For an xref file, the file itself is the whole check scene, and its own part spans all
        // of its materials.
        own = check_scene_part{input, 0, xref_check.material_list.count};
    } else {
        const place_object_match match = match_place_object(place, input, folder);
        // A file that no object of the place names is a counted error and is not converted.
        if (!match.found) {
            const uint32 errors = count_error();
            jxlog_error(kTag, "(file '%s' is NOT in tsc file. skipping file. errors=%u)\n\n", input, errors);
            return false;
        }
        kind = match.kind;
        autoheight = match.autoheight;
        place_check_scene& place_check = request.check_scene != nullptr ? *request.check_scene : own_place_check;
        if (!place_check.Prepare(place, folder, request.verbose_mode))
            return false;
        check = &place_check.Scene();
        own = place_check.PartOf(match.animated, match.index);
    }

    // "__low." files skip the unused-image report but still have their own textures checked.
    if (!is_low_detail(input))
        report_unreferenced_images(folder_images, *check, *request.unreferenced_image_names);
    // Textures are checked before the geometry is loaded, so a missing texture can end the
    // conversion without any load.
    if (!check_missing_textures(*check, own, known, place.sname, request.continue_on_error))
        return false;

    jxxglscene scene;
    if (!load_source_geometry(input, scene, request.verbose_mode, source_drops::counted))
        return false;

    collision_geometries collision;
    // The collision geometries are taken out of the scene before the material rules run; the
    // collision meshes are built from them and they are destroyed only after the marker objects
    // are placed.
    collision.TakeFrom(scene.geometry_list);
    apply_place_material_rules(scene, kind, place.sname);

    place_collision_settings collision_settings;
    collision_settings.kind = kind;
    collision_settings.autoheight = autoheight;
    collision_settings.quality = request.geometry_settings->collision_mesh_quality;
    // A runway file is one whose path contains "_rwy" in any case, at a position after its first
    // character.
    collision_settings.runway_file = occurs_after_start(input, "_rwy", true);
    collision_settings.verbose_mode = request.verbose_mode;
    build_place_collision_meshes(scene, collision, collision_settings);

    place_marker_objects(scene, place, request.cult, kind);
    // Only xref files lose the "_orig" suffix; virtual geometries lose "_virtual" in every case.
    if (kind == place_geometry_kind::xref) {
        for (jxxglgeometry* geometry : scene.geometry_list) {
            if (geometry != nullptr)
                drop_name_suffix(*geometry, "_orig");
        }
    }
    collision.Destroy();
    for (jxxglgeometry_virtual& geometry : scene.virtual_geometry_list)
        drop_name_suffix(geometry, "_virtual");
    remove_empty_geometries(scene.geometry_list);
    weld_and_strip(scene, request.verbose_mode);

    jxlog_info(kTag, "  saving '%s':  geom=%u  materials=%u\n", output, uint32(scene.geometry_list.count),
               uint32(scene.material_list.count));
    if (!save_converted_geometry(output, scene, request.write_text_format))
        return false;
    if (request.geometry_settings->write_object_summary)
        write_scene_summary(scene, output);
    // The shared counter rises only after a successful save.
    geometries_converted.fetch_add(1);
    return true;
}

bool check_place_geometry_images(const geometry_place_request& request)
{
    const jxpath& input = *request.input;
    // Low-detail files return true without being loaded.
    if (is_low_detail(input))
        return true;
    jxlog_info(kTag, "  checking the images of the folder against geometry file '%s'...\n", input);
    jxxglscene check;
    if (!load_xref_check_scene(input, check, request.verbose_mode))
        return false;
    report_unreferenced_images(folder_image_names(*request.folder_files), check, *request.unreferenced_image_names);
    return true;
}

}  // namespace jx
