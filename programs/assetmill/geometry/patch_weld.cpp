/*
 * Welds one patch with weld_triangle_list and keeps num_faces and the strip list in step with the
 * renumbered triangles.
 */
#include "patch_weld.h"

#include "jx/scene/patch.h"
#include "vertex_weld.h"

namespace jx {

void weld_patch(jxxglpatch& patch)
{
    const int64 kept = weld_triangle_list(patch.vertices, patch.vf_size, patch.vertex_attrib_size,
                                          patch.vertex_attrib_offset, patch.index_list, patch.num_faces);
    // A negative count leaves num_faces and the strip list as they were.
    if (kept < 0)
        return;
    patch.num_faces = uint32(kept);
    patch.strip_index_list.Free();
}

}  // namespace jx
