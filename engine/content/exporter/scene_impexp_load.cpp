// Reading an exporter scene file: the property file, the textures of its
// materials, and the patches that cannot be read safely dropped.

#include "scene_impexp.h"

#include "log.h"
#include "property_file.h"
#include "texture_load.h"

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

// Gives every texture entry whose file exists its texture from the cache.
void load_textures(jxxglscene_impexp& scene)
{
    for (jxxglmaterial_impexp* material : scene.material_list) {
        if (material == nullptr)
            continue;
        for (jx_jxtexture_index_pair_impexp& entry : material->texture_list) {
            const jxpath file = exporter_texture_path(entry.name);
            if (!jxtexture_file_exists(file))
                continue;
            entry.texture = jxtexture_load(file, kTextureRole, entry.repeat_s ? 0 : 1, entry.repeat_t ? 0 : 1,
                                           entry.uvscaling, kHasMipmaps, false, true, kAnisotropy, false);
        }
    }
}

// Drops the patches that cannot be read safely, each with its line (counted
// with an error counter), and completes the face attributes of the others.
void drop_unreadable_patches(const jxpath& file, jxxglscene_impexp& scene, std::atomic<uint32>* error_counter)
{
    for (jxxglgeometry_impexp& geometry : scene.geometry_list) {
        jxlist<jxxglpatch_impexp>& patches = geometry.patch_list;
        uint64 kept = 0;
        for (uint64 i = 0; i < patches.count; ++i) {
            jxxglpatch_impexp& patch = patches.items[i];
            const jxxglpatch_impexp_check check = patch.CheckLayout();
            if (check.fault != jxxglpatch_impexp_fault::none) {
                jxlog_dropped_patch(file, geometry.name, i, check, patch.vertex_format_size, error_counter);
                continue;
            }
            if (patch.face_attrib_list.count < patch.num_faces) {
                patch.face_attrib_list.Reserve(patch.num_faces);
                while (patch.face_attrib_list.count < patch.num_faces)
                    patch.face_attrib_list.Append(0u);
            }
            if (kept != i)
                patches.items[kept] = std::move(patch);
            ++kept;
        }
        while (patches.count > kept)
            patches.RemoveLast();
    }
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

jxxglscene_impexp jxxglscene_impexp::Load(jxpath path, std::atomic<uint32>* error_counter)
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
    load_textures(scene);
    drop_unreadable_patches(path, scene, error_counter);
    return scene;
}
