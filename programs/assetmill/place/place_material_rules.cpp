/*
 * Applies the place material rules to a converted scene. apply_place_material_rules runs the
 * airport passes for ground, then the bump rename, the re-centring and the texture clean-up, and
 * for every kind but ground it then drops the patches that cannot be drawn. The clean-up runs
 * before the patch checks, so a terrain_ground material has already lost its diffuse entries by
 * the time they are tested.
 */
#include "place/place_material_rules.h"

#include <iterator>
#include <utility>

#include "assetmill_run_state.h"
#include "jx/foundation/log.h"
#include "jx/scene/material.h"
#include "place/airport_materials.h"
#include "place/place_names.h"
#include "place/place_recentre.h"
#include "place/texture_entry_name.h"
#include "jx/scene/scene.h"
#include "jx/foundation/string_view.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

constexpr uint64 kDiffuse = jxstringhash::HashLiteral("diffuse");
constexpr uint64 kNormal = jxstringhash::HashLiteral("normal");

constexpr char kTerrainGround[] = "terrain_ground";

// Why a patch cannot be drawn: what its message says the material lacks.
enum class patch_fault { no_textures, no_texture_coordinates, no_diffuse_texture, count };

constexpr jxstring_view kPatchFaultText[] = {
    "no textures",
    "no texture coordinates",
    "no diffuse texture",
};
// Keeps the message table in step with the enum: a fault added without its text fails to compile.
static_assert(std::size(kPatchFaultText) == static_cast<size_t>(patch_fault::count));

void report_patch(patch_fault fault, const string8& place_name, const jxxglgeometry& geometry,
                  const string8u& material_name, const jxxglpatch& patch)
{
    // The error count is taken before the line is logged and is printed in it.
    const uint32 errors = count_error();
    jxlog_error(kTag,
                "(place '%s' -> geometry '%s' tries to use material '%s' but has %s. patch has %u faces. deleting "
                "patch. errors=%u)\n",
                place_name, geometry.name, material_name, kPatchFaultText[static_cast<int>(fault)], patch.num_faces,
                errors);
}

// Whether the patch can be drawn; every fault found is reported.
bool patch_is_drawable(const string8& place_name, const jxxglgeometry& geometry, const jxxglpatch& patch)
{
    const jxxglmaterial* material = patch.material;
    if (material == nullptr) {
        // A patch whose material id names no material of the scene.
        report_patch(patch_fault::no_textures, place_name, geometry, string8u(), patch);
        return false;
    }
    bool drawable = true;
    // An empty texture list is reported but the checks go on, so one patch can log two lines. For
    // example, texture coordinates 0 with no entries and a hint other than terrain_ground gives
    // "no textures" and then "no diffuse texture".
    if (material->texture_list.IsEmpty()) {
        report_patch(patch_fault::no_textures, place_name, geometry, material->name, patch);
        drawable = false;
    }
    const bool coordinates = patch.HasVertexAttribute(kSlotTexCoord0);
    const bool diffuse = material->HasTexture(kDiffuse);
    if (!coordinates && diffuse) {
        report_patch(patch_fault::no_texture_coordinates, place_name, geometry, material->name, patch);
        return false;
    }
    // terrain_ground materials are exempt because clean_material_textures has already removed
    // their diffuse entries before this check runs.
    if (coordinates && !diffuse && !(material->shader_hint == jxstring_view(kTerrainGround))) {
        report_patch(patch_fault::no_diffuse_texture, place_name, geometry, material->name, patch);
        return false;
    }
    return drawable;
}

}  // namespace

void rename_bump_normal_maps(jxxglscene& scene)
{
    for (jxxglmaterial& material : scene.material_list) {
        for (jx_jxtexture_index_pair& entry : material.texture_list) {
            if (entry.GetChannelHash() != kNormal)
                continue;
            const string8 old_name = entry.GetName();
            if (name_ends_with(old_name, "_bump")) {
                // Drops the five units of "_bump": "wall_bump" becomes "wall", then "wall_normal".
                string8 new_name = old_name.Left(old_name.length - 5);
                new_name.Append(jxstring_view("_normal"));
                jxlog_info(kTag, "    rename normal material from '%s' to '%s'\n", old_name, new_name);
                rename_texture_entry(entry, new_name);
            }
            // Only the first normal entry of a material is examined, whether or not it was
            // renamed.
            break;
        }
    }
}

void clean_material_textures(jxxglscene& scene)
{
    // Doubles are removed from every material before any terrain_ground diffuse entry is taken
    // out.
    for (jxxglmaterial& material : scene.material_list)
        material.RemoveDoubleIndexNames();
    for (jxxglmaterial& material : scene.material_list) {
        if (material.shader_hint == jxstring_view(kTerrainGround))
            material.RemoveTexture(kDiffuse);
    }
}

uint64 remove_undrawable_patches(jxxglscene& scene, const string8& place_name)
{
    uint64 dropped = 0;
    for (jxxglgeometry* geometry : scene.geometry_list) {
        if (geometry == nullptr)
            continue;
        // Drawable patches are moved into a new list, which then replaces the geometry's list; a
        // dropped patch is only counted.
        jxlist<jxxglpatch> kept;
        for (jxxglpatch& patch : geometry->patch_list) {
            if (patch_is_drawable(place_name, *geometry, patch))
                kept.Append(std::move(patch));
            else
                ++dropped;
        }
        geometry->SetPatchList(kept);
    }
    return dropped;
}

void apply_place_material_rules(jxxglscene& scene, place_geometry_kind kind, const string8& place_name)
{
    if (kind == place_geometry_kind::ground) {
        apply_airport_shader_hints(scene);
        apply_ground_texture_tags(scene);
    }
    rename_bump_normal_maps(scene);
    recentre_place_geometry(scene, kind);
    clean_material_textures(scene);
    // Ground patches are never checked, and the dropped count is not used here.
    if (kind != place_geometry_kind::ground)
        remove_undrawable_patches(scene, place_name);
}

}  // namespace jx
