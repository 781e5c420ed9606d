/*
 * Checks a place geometry's textures in both directions. folder_image_names and
 * known_texture_names build the lower-cased name lists. report_unreferenced_images matches each
 * folder image against every texture entry of the scene with texture_uses_image.
 * check_missing_textures tests each entry of one part of the scene with texture_is_provided. Entry
 * names come from entry_name, which reads them without writing to the scene.
 */
#include "place/place_texture_checks.h"

#include "assetmill_folder_job.h"
#include "assetmill_run_state.h"
#include "jx/foundation/log.h"
#include "jx/scene/material.h"
#include "place/place_names.h"
#include "place/shared_texture_names.h"
#include "jx/scene/scene.h"
#include "jx/foundation/string_view.h"

namespace jx {

namespace {

constexpr jxstring_view kTag = "tvj9_cc";

// Extensions of folder images (lower case, with their dot): "jpeg" and
// "tiff" files are the same images as "jpg" and "tif" ones.
constexpr jxstring_view kFolderImageExtensions[] = {".bmp", ".tif", ".png", ".jpg", ".jpeg", ".tiff"};

// Shared texture folders, relative to the geometry's folder.
constexpr jxstring_view kSharedFolders[] = {
    "../../../textures_shared/ground/",
    "../../../textures_shared/objects/",
    "../../../textures_shared/objects_legacy/",
    "../../../../textures_shared/ground/",
    "../../../../textures_shared/objects/",
    "../../../../textures_shared/objects_legacy/",
};

// Images the texture conversion makes from, or merges into, a "_color"
// texture of the same stem.
constexpr jxstring_view kColorCompanions[] = {
    "_normal",
    "_specular",
    "_specular_alpha",
    "_reflection",
    "_light",
    "_detail_color",
    "_detail_normal",
    "_detail_bump",
    "_detail_specular",
    "_detail_specular_alpha",
};

// Whether texture and image end in the suffixes and are equal before them.
bool same_stem(const string8& texture, const jxstring_view& texture_suffix, const string8u& image,
               const jxstring_view& image_suffix)
{
    // "rock_normal" with "_normal" and "rock_bump" with "_bump" both leave the four-unit stem
    // "rock", so they match. Stems of different lengths never match.
    if (!name_ends_with(texture, texture_suffix) || !name_ends_with(image, image_suffix))
        return false;
    const uint64 stem = texture.length - texture_suffix.length;
    return stem == image.length - image_suffix.length && name_units_equal(texture, 0, image, 0, stem);
}

// Rule of a "_color" texture and the images derived from its stem.
bool color_companion(const string8& texture, const string8u& image)
{
    if (!name_ends_with(texture, "_color"))
        return false;
    const uint64 stem = texture.length - 6;
    // An image shorter than the stem fails here, so the length difference below cannot wrap.
    if (!name_units_equal(texture, 0, image, 0, stem))
        return false;
    for (const jxstring_view& suffix : kColorCompanions) {
        // The rest of the image must be exactly one suffix: "roof_color" matches
        // "roof_detail_normal" but not "roof_detail_normal2".
        if (image.length - stem == suffix.length && name_has_at(image, stem, suffix))
            return true;
    }
    return false;
}

// The name GetName gives the entry (an attached texture's base name, else
// the stored name), read without refreshing the stored one: the scene the
// checks read may be shared by every geometry file of a place.
const string8& entry_name(const jx_jxtexture_index_pair& entry, string8& scratch)
{
    // scratch holds the derived name, and the returned reference stays valid only until the next
    // call with the same scratch; each caller uses it at once.
    if (!entry.texture)
        return entry.name;
    scratch = entry.texture->path.GetBaseName().ToString8();
    return scratch;
}

}  // namespace

jxlist<string8u> folder_image_names(const jxlist<string8u>& folder_files)
{
    jxlist<string8u> names;
    for (const string8u& file : folder_files) {
        for (const jxstring_view& known : kFolderImageExtensions) {
            // The tail is compared in a lower-cased copy, so "X.PNG" gives "x". ".tif" fails on
            // "x.tiff" because its last four bytes are "tiff", which leaves ".tiff" to match.
            if (file.length < known.length)
                continue;
            string8u extension = file.Right(known.length);
            extension.ToLower();
            if (extension != known)
                continue;
            string8u name = file.Left(file.length - known.length);
            name.ToLower();
            names.Append(std::move(name));
            break;
        }
    }
    return names;
}

jxlist<string8u> known_texture_names(const jxlist<string8u>& folder_images, const jxpath& folder,
                                     const string8& input_folder, const jxlist<string8>& textures_shared)
{
    // Folder images come first, then the six fixed shared folders, then each entry of
    // textures_shared joined to input_folder.
    jxlist<string8u> known = folder_images;
    for (const jxstring_view& shared : kSharedFolders)
        list_folder_images(folder + shared, known);
    for (const string8& entry : textures_shared) {
        jxpath shared(input_folder);
        shared.Append(entry);
        list_folder_images(shared, known);
    }
    // Lower-cased only here, so names from the shared folders are compared in the same case as the
    // folder images.
    for (string8u& name : known)
        name.ToLower();
    return known;
}

bool texture_uses_image(const string8& texture, const string8u& image)
{
    return texture == image || same_stem(texture, "_normal", image, "_bump") ||
           same_stem(texture, "_specular", image, "_specular_alpha") || color_companion(texture, image);
}

void report_unreferenced_images(const jxlist<string8u>& folder_images, const jxxglscene& scene,
                                jxlist<string8>& unreferenced_image_names)
{
    string8 scratch;
    for (const string8u& image : folder_images) {
        bool used = false;
        for (const jxxglmaterial& material : scene.material_list) {
            for (const jx_jxtexture_index_pair& entry : material.texture_list) {
                // used is reassigned for each entry, so the breaks must follow at once to keep a
                // match.
                used = texture_uses_image(entry_name(entry, scratch), image);
                if (used)
                    break;
            }
            if (used)
                break;
        }
        if (used)
            continue;
        // Each unused image goes to the caller's list and to the run's unreferenced_textures, with
        // one counted error line.
        const string8 name = image.ToString8();
        unreferenced_image_names.Append(name);
        const uint32 errors = count_error();
        jxlog_error(kTag, "(texture '%s' is not used by any geometry. errors=%u)\n\n", name, errors);
        unreferenced_textures.Append(name);
    }
}

bool texture_is_provided(const string8& texture, const jxlist<string8u>& known)
{
    for (const string8u& name : known) {
        // Only the "_bump" form of a "_normal" texture counts here; the "_specular" and "_color"
        // rules of texture_uses_image are not applied.
        if (texture == name || same_stem(texture, "_normal", name, "_bump"))
            return true;
    }
    // The shared texture sets are tried only after no known name matched.
    return contains_shared_texture_name(texture);
}

bool check_missing_textures(const jxxglscene& scene, const check_scene_part& part, const jxlist<string8u>& known,
                            const string8& place_name, bool continue_on_error)
{
    // end_material is clamped to the scene's count. For example, a part from 3 to 10 in a scene of
    // six materials checks materials 3, 4 and 5. A first_material at or past end checks nothing
    // and gives true.
    const uint64 end = part.end_material < scene.material_list.count ? part.end_material : scene.material_list.count;
    string8 scratch;
    for (uint64 i = part.first_material; i < end; ++i) {
        for (const jx_jxtexture_index_pair& entry : scene.material_list.items[i].texture_list) {
            const string8& name = entry_name(entry, scratch);
            if (texture_is_provided(name, known))
                continue;
            const uint32 errors = count_error();
            jxlog_error(kTag, "(place '%s' -> texture '%s' of '%s' is missing. errors=%u)\n\n", place_name, name,
                        part.file, errors);
            // With continue_on_error, every missing entry is logged and the loop goes on.
            if (!continue_on_error)
                return false;
        }
    }
    return true;
}

}  // namespace jx
