/*
 * Loads a geometry property file into a scene of its own and, on request, filters and loads each
 * material's textures from an ordered folder list. It then binds references to geometries by id
 * and appends the result to the caller's scene. It also saves a scene as text, plain binary or
 * compressed. jxxgl_load_geometry checks the file and builds the folder order before calling
 * jxxgl_read_scene. jxxgl_read_scene works on a local scene, so target changes only through the
 * final Append.
 */
#include "jx/scene/geometry_file.h"

#include "jx/foundation/file_system.h"
#include "jx/foundation/log.h"
#include "jx/reflect/property_file.h"
#include "jx/scene/texture_load.h"

namespace jx {

namespace {

constexpr jxstring_view kTag("jxxgl");

// Room the reading scene reserves, so that typical files load without
// reallocating.
constexpr uint64 kReserveGeometries = 1024;
constexpr uint64 kReserveMaterials = 1024;
constexpr uint64 kReserveReferences = 512;
constexpr uint64 kReserveVirtualGeometries = 4096;

// Texture loading settings of geometry files.
constexpr uint32 kTextureUsercode = 0;
constexpr float32 kTextureUvScale = 1.0f;
constexpr uint8 kTextureMipmaps = 1;
constexpr float32 kTextureAnisotropy = 16.0f;

// Linear scan with exact name comparison. An empty exclusion list keeps every channel.
bool is_excluded(const string8u& short_name, const jxlist<string8u>& excluded)
{
    for (const string8u& name : excluded) {
        if (name == short_name)
            return true;
    }
    return false;
}

void drop_excluded_channels(jxxglmaterial& material, const jxlist<string8u>& excluded)
{
    uint64 i = 0;
    // i is not advanced after a removal, so the entry that then sits at i is checked too.
    while (i < material.texture_list.count) {
        if (is_excluded(material.texture_list.items[i].GetChannelName(), excluded))
            material.RemoveTextureAt(i);
        else
            ++i;
    }
}

// Binds every reference to the first geometry of its ref_id; references to
// no geometry are removed (the last one takes the place).
void bind_references(jxxglscene& scene)
{
    jxlist<jxxglgeometry_reference>& references = scene.reference_geometry_list;
    uint64 i = 0;
    while (i < references.count) {
        jxxglgeometry_reference& reference = references.items[i];
        // Reset first, so a pointer from an earlier binding never survives a failed lookup.
        reference.geometry = nullptr;
        for (jxxglgeometry* geometry : scene.geometry_list) {
            if (geometry != nullptr && geometry->id == reference.ref_id) {
                reference.geometry = geometry;
                break;
            }
        }
        if (reference.geometry != nullptr) {
            ++i;
            continue;
        }
        // The last reference moves into slot i and i stays, so the moved one is checked next. The
        // order changes: [A, X, B] with X unbound becomes [A, B].
        references.RemoveAtMovingLast(i);
    }
}

}  // namespace

int32 jxxgl_load_geometry(const jxpath& path, const jxlist<jxpath>* search_folders, bool load_textures,
                          const jxlist<string8u>& excluded_channels, int32 reserved, jxxglscene& target)
{
    // A size of zero or below covers both a missing and an empty file.
    if (jxsysfile::GetFileSize(path) <= 0) {
        jxlog_error(kTag, "(geometry '%s' not found)\n", path);
        return kGeometryNotFound;
    }
    const jxpath own_folder = path.GetDirectory();
    jxlist<jxpath> folders;
    // With search folders {"tex"} the order is tex, own folder. With {"", "tex"} it is own folder,
    // "", tex.
    if (search_folders == nullptr || search_folders->IsEmpty()) {
        folders.Append(own_folder);
    } else if (!search_folders->items[0].IsEmpty()) {
        folders.Append(*search_folders);
        folders.Append(own_folder);
    } else {
        folders.Append(own_folder);
        folders.Append(*search_folders);
    }
    // Any result of zero or below counts as a failure, and target has not been touched.
    if (jxxgl_read_scene(path, folders, load_textures, reserved, excluded_channels, target) <= 0) {
        jxlog_error(kTag, "(error loading geometry '%s')\n", path);
        return kGeometryUnreadable;
    }
    return kGeometryLoaded;
}

int32 jxxgl_read_scene(const jxpath& path, const jxlist<jxpath>& folders, bool load_textures, int32 reserved,
                       const jxlist<string8u>& excluded_channels, jxxglscene& target)
{
    jxxglscene scene;
    scene.geometry_list.Reserve(kReserveGeometries);
    scene.material_list.Reserve(kReserveMaterials);
    scene.reference_geometry_list.Reserve(kReserveReferences);
    scene.virtual_geometry_list.Reserve(kReserveVirtualGeometries);
    jx2file file;
    // The reflected type and the local scene form the root object that the file fills. Failure
    // leaves target untouched.
    if (!file.LoadFile(path, {jxxglscene::GetType(), &scene}, string8u()))
        return -1;

    // Channel exclusion is applied only when textures are loaded.
    if (load_textures) {
        for (jxxglmaterial& material : scene.material_list) {
            drop_excluded_channels(material, excluded_channels);
            material.UpdateUVScaling();
            jxxgl_load_material_textures(material, folders, reserved);
        }
        // A second pass, after every material's textures are loaded, drops entries left without a
        // texture and repeated channel entries.
        for (jxxglmaterial& material : scene.material_list) {
            material.RemoveInvalidTextures();
            material.RemoveDoubleIndexNames();
        }
    }
    bind_references(scene);
    // Runs again after the removals, and also for scenes read without textures, so the factors
    // match the final texture lists.
    for (jxxglmaterial& material : scene.material_list)
        material.UpdateUVScaling();
    target.Append(scene);
    return 1;
}

bool jxxgl_load_material_textures(jxxglmaterial& material, const jxlist<jxpath>& folders, int32 /*reserved*/)
{
    bool missing = false;
    for (jx_jxtexture_index_pair& entry : material.texture_list) {
        const string8& name = entry.GetName();
        bool found = false;
        for (const jxpath& folder : folders) {
            jxpath candidate = folder;
            // A separator is added only to a non-empty folder lacking one, so an empty folder
            // makes the candidate the bare entry name.
            if (!folder.IsEmpty() && !folder.EndsWith("/"))
                candidate.AppendUnit('/');
            candidate.Append(name);
            jxpath resolved;
            // Folders where the candidate does not resolve are skipped, and the next folder is
            // tried.
            if (!jxtexture_resolve_file(candidate, resolved))
                continue;
            // The first resolving folder wins. The texture is loaded from the candidate path with
            // the entry's own clamp flags.
            entry.SetTexture(jxtexture_load(candidate, kTextureUsercode, entry.GetClampS(), entry.GetClampT(),
                                            kTextureUvScale, kTextureMipmaps, false, true, kTextureAnisotropy, true));
            found = true;
            break;
        }
        if (!found) {
            jxlog_error(kTag, "(texture '%s' not found)\n", entry.name);
            missing = true;
        }
    }
    // True means at least one entry was found in no folder.
    return missing;
}

bool jxxgl_save_geometry(const jxpath& path, const jxxglscene& scene, bool compressed, bool text)
{
    // The writers read the scene only (the entries' getters refresh their
    // cached flags).
    const jxobject_ref object{jxxglscene::GetType(), const_cast<jxxglscene*>(&scene)};
    jx2file file;
    if (text)
        return file.SaveTextFile(path, object);
    // The flag passed as 1 or 0 selects compression, and 3 is the level.
    return file.SaveFile(path, object, compressed ? 1 : 0, 3, string8u());
}

}  // namespace jx
