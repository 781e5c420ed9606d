/*
 * Re-centres ground, ground mesh and decal geometry, then adjusts the attributes of each patch.
 * Decals gain coordinates taken from the moved positions, and the ground kinds turn vertex colours
 * into weights. This is why recentre runs before the patch loop of each geometry.
 */
#include "place/place_recentre.h"

#include "jx/scene/geometry.h"
#include "jx/scene/matrix4.h"
#include "jx/scene/scene.h"

namespace jx {

namespace {

void add_decal_coordinates(jxxglpatch& patch)
{
    // Existing coordinates 1 are kept, and a patch whose slot cannot be added is left unchanged. A
    // vertex now at (4, -2) gets (2, -1).
    if (patch.HasVertexAttribute(kSlotTexCoord1) || !patch.AddVertexAttribute(kSlotTexCoord1, 2))
        return;
    const uint64 n = patch.GetVertexCount();
    for (uint64 v = 0; v < n; ++v) {
        const vector3_float32 p = patch.GetVertexPosition(uint32(v));
        const float32 uv[2] = {0.5f * p.x, 0.5f * p.y};
        patch.SetVertexAttribute<kSlotTexCoord1>(uint32(v), uv);
    }
}

void colours_to_weights(jxxglpatch& patch, uint8 weights)
{
    if (!patch.HasVertexAttribute(kSlotColour) || patch.HasVertexAttribute(kSlotWeights))
        return;
    // weights is the attribute's component count: 1 for ground, 2 for ground_mesh. The colour is
    // removed only after the weights are filled. For example, alpha 0.25 and red 0.8 give (0.75,
    // 0.8).
    if (!patch.AddVertexAttribute(kSlotWeights, weights))
        return;
    const uint64 n = patch.GetVertexCount();
    for (uint64 v = 0; v < n; ++v) {
        const vector4_float32 colour = patch.GetVertexColor(uint32(v));
        const float32 w[2] = {1.0f - colour.w, colour.x};
        patch.SetVertexAttribute<kSlotWeights>(uint32(v), w);
    }
    patch.RemoveVertexAttribute(kSlotColour);
}

void recentre(jxxglgeometry& geometry)
{
    const jxxglbox box = geometry.GetBoundingBox();
    const float64 cx = (box.min.x + box.max.x) / 2.0;
    const float64 cy = (box.min.y + box.max.y) / 2.0;
    const float64* m = geometry.matrix.m;
    // Keeps the upper 3x3 of the matrix and replaces its translation slots with (-cx, -cy, 0). For
    // example, a box from 10 to 30 in x gives cx 20: the vertices move by -20 in x, and the
    // translation read through m gains 20.
    const matrix4_float64 move{{m[0], m[1], m[2], 0, m[4], m[5], m[6], 0, m[8], m[9], m[10], 0, -cx, -cy, 0, 1}};
    geometry.Transform(move);
    matrix4_float64 placed = kMatrix4Identity;
    placed.m[12] = m[12] + cx;
    placed.m[13] = m[13] + cy;
    placed.m[14] = m[14];
    geometry.SetMatrix(placed);
}

}  // namespace

void recentre_place_geometry(jxxglscene& scene, place_geometry_kind kind)
{
    if (kind != place_geometry_kind::ground && kind != place_geometry_kind::ground_mesh &&
        kind != place_geometry_kind::decal)
        return;
    for (jxxglgeometry* geometry : scene.geometry_list) {
        if (geometry == nullptr)
            continue;
        recentre(*geometry);
        for (jxxglpatch& patch : geometry->patch_list) {
            if (kind == place_geometry_kind::decal)
                add_decal_coordinates(patch);
            else
                colours_to_weights(patch, kind == place_geometry_kind::ground ? 1 : 2);
        }
    }
}

}  // namespace jx
