/*
 * Loads one source file into a scene: "tgi" files go through the exporter scene reader, other
 * extensions through the node geometry loader. Before conversion, normal smoothing runs on every
 * exporter geometry that marks faces. Failures are logged with the running error count.
 * remove_empty_geometries prunes null and patchless geometries from a list.
 */
#include "geometry/source_geometry.h"

#include "assetmill_run_state.h"
#include "jx/content/exporter/scene_impexp.h"
#include "jx/scene/geometry.h"
#include "geometry/exporter_normal_smoothing.h"
#include "geometry/node_geometry_loader.h"
#include "jx/foundation/log.h"
#include "jx/scene/scene.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

// Neighbourhood of the normal smoothing of exporter scenes.
constexpr float64 kSmoothingDistance = 0.001;

// Always returns false, so callers can return its result directly.
bool load_failed(const jxpath& path)
{
    const uint32 errors = count_error();
    jxlog_error(kTag, "(loading '%s' failed. errors=%u)\n\n", path, errors);
    return false;
}

bool has_marked_face(const jxxglgeometry_impexp& geometry)
{
    for (const jxxglpatch_impexp& patch : geometry.patch_list) {
        for (const uint32 attribute : patch.face_attrib_list) {
            if (attribute != 0)
                return true;
        }
    }
    return false;
}

}  // namespace

bool load_source_geometry(const jxpath& path, jxxglscene& scene, uint32 verbose_mode, source_drops drops,
                          missing_textures textures)
{
    // Drops are counted into error_count only when counted is asked for; otherwise the loaders get
    // a null counter.
    std::atomic<uint32>* const drop_counter = drops == source_drops::counted ? &error_count : nullptr;
    // The extension chooses the reader without regard to case, as it chose
    // the converter: House.TGI is a scene like house.tgi.
    string8 extension = path.GetExtension();
    extension.ToLower();
    if (!(extension == jxstring_view("tgi"))) {
        // The node loader counts as successful only when it returns more than zero.
        if (load_node_geometry(path, scene, drop_counter) > 0)
            return true;
        return load_failed(path);
    }
    jxxglscene_impexp source = jxxglscene_impexp::Load(path, drop_counter, textures == missing_textures::told);
    // A file with neither geometries nor virtual geometries counts as a failed load.
    if (source.geometry_list.count == 0 && source.virtual_geometry_list.count == 0)
        return load_failed(path);
    for (jxxglgeometry_impexp& geometry : source.geometry_list) {
        // Smoothing runs on the exporter geometry before ConvertToScene, and only where some face
        // attribute is non-zero; its verbose output starts at mode 2.
        if (has_marked_face(geometry))
            ProcessNormalSmoothing(geometry, kSmoothingDistance, verbose_mode >= 2);
    }
    jxxglscene converted = source.ConvertToScene(path, drop_counter);
    scene.Append(converted);
    return true;
}

uint64 remove_empty_geometries(jxlist<jxxglgeometry*>& geometries)
{
    uint64 removed = 0;
    uint64 i = 0;
    while (i < geometries.count) {
        jxxglgeometry* geometry = geometries[i];
        if (geometry != nullptr && geometry->patch_list.count != 0) {
            ++i;
            continue;
        }
        if (geometry != nullptr) {
            const uint32 errors = count_error();
            jxlog_error(kTag, "(bad geometry '%s'. empty patch list. errors=%u)\n\n", geometry->name, errors);
            delete geometry;
        }
        // The last entry moves into slot i, so i is not advanced. Example: [A, B with no patches,
        // C] deletes B, checks C at index 1, ends as [A, C] and returns 1.
        geometries.RemoveAtMovingLast(i);
        ++removed;
    }
    return removed;
}

}  // namespace jx
