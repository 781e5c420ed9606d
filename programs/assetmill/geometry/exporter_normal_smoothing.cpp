/*
 * Fills a normal_smoothing_patch view for each patch of one exporter geometry from its vertex,
 * index and face-attribute lists and format sizes. It then runs smooth_normals over all the views
 * at once, so candidates can come from any patch of the geometry. The face total is summed only
 * for the verbose line.
 */
#include "exporter_normal_smoothing.h"

#include <vector>

#include "jx/content/exporter/geometry_impexp.h"
#include "jx/foundation/log.h"
#include "normal_smoothing.h"

namespace jx {

void ProcessNormalSmoothing(jxxglgeometry_impexp& geometry, float64 distance, bool verbose)
{
    std::vector<normal_smoothing_patch> views;
    // Reserving the patch count up front means push_back never reallocates while the views are
    // built.
    views.reserve(geometry.patch_list.Count());
    uint32 faces = 0;
    for (jxxglpatch_impexp& patch : geometry.patch_list) {
        normal_smoothing_patch v;
        v.vertex_list = patch.vertex_list.items;
        v.vertex_value_count = patch.vertex_list.count;
        v.vertex_format_size = patch.vertex_format_size;
        v.vertex_attrib_size = patch.vertex_attrib_size;
        v.vertex_attrib_offset = patch.vertex_attrib_offset;
        v.index_list = patch.index_list.items;
        v.index_count = patch.index_list.count;
        v.face_attrib_list = patch.face_attrib_list.items;
        v.face_attrib_count = patch.face_attrib_list.count;
        v.num_faces = patch.num_faces;
        views.push_back(v);
        faces += patch.num_faces;
    }
    const normal_smoothing_counts counts = smooth_normals(views.data(), views.size(), distance);
    if (verbose) {
        constexpr jxstring_view kTag = "vorlu-exporter";
        jxlog_info(kTag, "ProcessNormalSmoothing:  patches=%2u  faces=%6u/%6u  geometry='%s'  ",
                   uint32(geometry.patch_list.Count()), counts.corners / 3, faces, geometry.name);
        jxlog_info(kTag, "normals smoothed = %u\n", counts.smoothed);
    }
}

}  // namespace jx
