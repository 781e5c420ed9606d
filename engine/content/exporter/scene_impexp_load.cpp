// Reading an exporter scene file: the property file, the textures of its
// materials, and the patches that cannot be read safely dropped.

#include "jx/content/exporter/scene_impexp.h"

#include <cmath>
#include <utility>

#include "jx/foundation/log.h"
#include "jx/scene/matrix4.h"
#include "jx/reflect/property_file.h"
#include "jx/scene/texture_load.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "vorlu-exporter";


// Texture settings of exporter textures.
constexpr uint32 kTextureRole = 0;
constexpr uint8 kHasMipmaps = 1;
constexpr float32 kAnisotropy = 16.0f;

bool is_drive_letter(uint16 unit)
{
    return (unit >= 'A' && unit <= 'Z') || (unit >= 'a' && unit <= 'z');
}

// Gives every texture entry whose file exists its texture from the cache;
// with report_missing, an entry whose file does not is told.
void load_textures(jxxglscene_impexp& scene, bool report_missing)
{
    for (jxxglmaterial_impexp* material : scene.material_list) {
        if (material == nullptr)
            continue;
        for (jx_jxtexture_index_pair_impexp& entry : material->texture_list) {
            const jxpath file = exporter_texture_path(entry.name);
            if (!jxtexture_file_exists(file)) {
                if (report_missing)
                    jxlog_info(kTag, "(material '%s': texture '%s' not found)\n", material->name, entry.name);
                continue;
            }
            entry.texture = jxtexture_load(file, kTextureRole, entry.repeat_s ? 0 : 1, entry.repeat_t ? 0 : 1,
                                           entry.uvscaling, kHasMipmaps, false, true, kAnisotropy, false);
        }
    }
}

// Why a patch cannot be used: a layout that reads outside its lists, or a
// value that is not a number.
jxxglpatch_impexp_check check_patch(const jxxglpatch_impexp& patch)
{
    const jxxglpatch_impexp_check layout = patch.CheckLayout();
    if (layout.fault != jxxglpatch_impexp_fault::none)
        return layout;
    return jxcheck_finite_values(patch.vertex_list.items, patch.vertex_list.count, patch.vertex_format_size,
                                 patch.vertex_attrib_size, patch.vertex_attrib_offset);
}

// Keeps, in their order, the items for which keep(item, index) returns true,
// and removes the others.
template <class Item, class Keep>
void keep_items(jxlist<Item>& items, Keep&& keep)
{
    uint64 kept = 0;
    for (uint64 i = 0; i < items.count; ++i) {
        if (!keep(items.items[i], i))
            continue;
        if (kept != i)
            items.items[kept] = std::move(items.items[i]);
        ++kept;
    }
    while (items.count > kept)
        items.RemoveLast();
}

// Drops every texture entry whose uv scaling is not a number, and every
// uniform whose values (those a conversion takes: one to four) hold one
// that is not, each with its line (counted with an error counter); before
// the textures are loaded, so that no texture is cached with such a scale.
void drop_unusable_material_entries(const jxpath& file, jxxglscene_impexp& scene,
                                    std::atomic<uint32>* error_counter)
{
    for (jxxglmaterial_impexp* material : scene.material_list) {
        if (material == nullptr)
            continue;
        keep_items(material->texture_list, [&](const jx_jxtexture_index_pair_impexp& entry, uint64) {
            if (std::isfinite(entry.uvscaling))
                return true;
            jxlog_dropped_texture(file, material->name, entry.name, error_counter);
            return false;
        });
        keep_items(material->uniform_list, [&](const jx_shader_fixed_uniform_impexp& uniform, uint64) {
            const uint64 n = uniform.value_list.count;
            const bool taken = jxuniform_values_taken(n);
            const int64 not_finite = taken ? jxfirst_not_finite(uniform.value_list.items, n) : -1;
            if (not_finite < 0)
                return true;
            jxlog_dropped_uniform(file, material->name, uniform.uniform_name, uint64(not_finite), error_counter);
            return false;
        });
    }
}

// Drops every geometry, reference and virtual geometry whose matrix is not
// finite and every patch that cannot be used, each with its line (counted
// with an error counter); takes each patch's face count from its index list
// and completes its face attributes.
void drop_unusable_items(const jxpath& file, jxxglscene_impexp& scene, std::atomic<uint32>* error_counter)
{
    keep_items(scene.geometry_list, [&](jxxglgeometry_impexp& geometry, uint64) {
        if (!jxmatrix_is_finite(geometry.matrix)) {
            jxlog_dropped_for_matrix(file, jxexporter_item::geometry, geometry.name, error_counter);
            return false;
        }
        keep_items(geometry.patch_list, [&](jxxglpatch_impexp& patch, uint64 i) {
            // The index list decides how many triangles a patch has.
            patch.num_faces = jxtake_face_count(file, geometry.name, i, patch.num_faces, patch.index_list);
            const jxxglpatch_impexp_check check = check_patch(patch);
            if (check.fault != jxxglpatch_impexp_fault::none) {
                jxlog_dropped_patch(file, geometry.name, i, check, patch.vertex_format_size, error_counter);
                return false;
            }
            if (patch.face_attrib_list.count < patch.num_faces) {
                patch.face_attrib_list.Reserve(patch.num_faces);
                while (patch.face_attrib_list.count < patch.num_faces)
                    patch.face_attrib_list.Append(0u);
            }
            return true;
        });
        return true;
    });
    keep_items(scene.reference_geometry_list, [&](const jxxglgeometry_reference_impexp& reference, uint64) {
        if (jxmatrix_is_finite(reference.matrix))
            return true;
        jxlog_dropped_for_matrix(file, jxexporter_item::reference_geometry, reference.name, error_counter);
        return false;
    });
    keep_items(scene.virtual_geometry_list, [&](const jxxglgeometry_virtual_impexp& geometry, uint64) {
        if (jxmatrix_is_finite(geometry.matrix))
            return true;
        jxlog_dropped_for_matrix(file, jxexporter_item::virtual_geometry, geometry.name, error_counter);
        return false;
    });
}

}  // namespace

jxpath exporter_texture_path(const string8& name)
{
    uint64 start = 0;
    if (name.length >= 2 && name.data[1] == ':' && is_drive_letter(name.data[0]))
        start = 2;
    jxpath path(jxpath(name), start, name.length - start);
    path.ReplaceUnit('\\', '/');
    return path;
}

jxxglscene_impexp jxxglscene_impexp::Load(jxpath path, std::atomic<uint32>* error_counter,
                                           bool report_missing_textures)
{
    jxxglscene_impexp scene;
    bool read = false;
    {
        jx2file context;
        const string8u key{};
        read = context.LoadFile(path, {GetType(), &scene}, key);
    }
    if (!read) {
        jxlog_error(kTag, "(error loading geometry '%s')\n", path);
        return jxxglscene_impexp();
    }
    drop_unusable_material_entries(path, scene, error_counter);
    load_textures(scene, report_missing_textures);
    drop_unusable_items(path, scene, error_counter);
    return scene;
}

}  // namespace jx
