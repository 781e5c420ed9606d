/*
 * Loads an exporter scene and splits off its collision geometries before any processing, so they
 * are neither welded nor saved. It then welds and strips every patch, bakes the matrices and flips
 * texture coordinates when the settings ask for it, and gives each geometry a collision mesh. The
 * collision geometries are destroyed only after that step, since premade meshes are taken from
 * them. Only a successful save raises geometries_converted; a failed load or save returns false
 * without it.
 */
#include "geometry/default_geometry_conversion.h"

#include "assetmill_run_state.h"
#include "geometry/collision_geometries.h"
#include "geometry/geometry_save.h"
#include "geometry/patch_strips.h"
#include "geometry/patch_weld.h"
#include "geometry/premade_collision_mesh.h"
#include "geometry/simplify_mesh.h"
#include "geometry/source_geometry.h"
#include "jx/foundation/log.h"
#include "jx/scene/scene.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

// Welds every patch with triangles and gives it strips; a patch that ends
// with a strip keeps no triangle list.
void weld_and_strip(jxxglscene& scene, bool verbose)
{
    for (jxxglgeometry* geometry : scene.geometry_list) {
        const string8 name = geometry->name.ToString8();
        for (jxxglpatch& patch : geometry->patch_list) {
            // Patches without indices are skipped. The triangle list is freed only when stripping
            // produced strips, so a patch that got none keeps its triangles.
            if (patch.index_list.count == 0)
                continue;
            weld_patch(patch);
            build_patch_strips(patch, name, verbose);
            if (patch.strip_index_list.count != 0)
                patch.FreeIndexList();
        }
    }
}

// A premade mesh when one matches, else with create_mesh_max_points the
// geometry's own mesh, decimated to max_points.
void give_collision_meshes(jxxglscene& scene, const jx_config_geometry_settings& settings,
                           const jxlist<jxxglgeometry*>& collision)
{
    for (jxxglgeometry* geometry : scene.geometry_list) {
        // A matched premade mesh ends the work for that geometry; otherwise a mesh is built only
        // when create_mesh_max_points is set.
        if (take_premade_collision_mesh(*geometry, true, collision) || !settings.create_mesh_max_points)
            continue;
        jxxglmesh mesh = geometry->CreateMeshFromPatchList();
        // With max_points 500, a mesh of 1200 points is decimated, while one of 400 points is kept
        // as built.
        if (mesh.point_list.count > settings.max_points)
            mesh = simplify_mesh(mesh, settings.max_points, false);
        geometry->mesh_collision = std::move(mesh);
    }
}

}  // namespace

bool convert_geometry_default(const jxpath& input, const jxpath& output, bool write_text_format,
                              const jx_config_geometry_settings& settings, uint32 verbose_mode)
{
    jxxglscene scene;
    if (!load_source_geometry(input, scene, verbose_mode, source_drops::counted, missing_textures::told))
        return false;

    collision_geometries collision;
    collision.TakeFrom(scene.geometry_list);
    // Cleared so that no collision mesh from the source file survives; a geometry ends with one
    // only if give_collision_meshes sets it.
    for (jxxglgeometry* geometry : scene.geometry_list)
        geometry->mesh_collision = jxxglmesh();

    weld_and_strip(scene, verbose_mode >= 2);
    if (settings.transform_identity) {
        for (jxxglgeometry* geometry : scene.geometry_list) {
            // The geometry is transformed by its own matrix, then given the identity, so its
            // vertices keep their placement. This runs before give_collision_meshes, so built
            // collision meshes are in the same space.
            geometry->Transform(geometry->matrix);
            geometry->SetMatrix(kMatrix4Identity);
        }
    }
    if (settings.flip_texcoord0_y) {
        for (jxxglgeometry* geometry : scene.geometry_list) {
            for (jxxglpatch& patch : geometry->patch_list)
                patch.FlipTexCoord0V();
        }
    }
    give_collision_meshes(scene, settings, collision.List());
    collision.Destroy();

    for (jxxglmaterial& material : scene.material_list)
        material.RemoveDoubleIndexNames();
    jxlog_info(kTag, "  geometry '%s':  geom=%u  materials=%u\n", output, uint32(scene.geometry_list.count),
               uint32(scene.material_list.count));
    if (!save_converted_geometry(output, scene, write_text_format))
        return false;
    geometries_converted.fetch_add(1);
    return true;
}

}  // namespace jx
