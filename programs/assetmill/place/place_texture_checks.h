// place_texture_checks.h: the texture checks of a place geometry, in both
// directions. Every image of the geometry's folder should be used by some
// texture of the check scene (else it is reported, passed over by the folder
// job's texture conversion and listed in the run summary), and every texture
// the check scene uses should be provided: by an image of the folder or of
// the shared texture folders, or by the shared texture sets.
// Uses the scene model (materials, texture entries), the folder listing of
// the folder job and the run state.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"

namespace jx {

class jxxglscene;

// The lower-cased names (without their extension) of the folder job's file
// names that end in ".bmp", ".tif", ".tiff", ".png", ".jpg" or ".jpeg" (any
// case), in order ("x.png" gives "x", ".png" an empty name). Other names
// contribute nothing.
jxlist<string8u> folder_image_names(const jxlist<string8u>& folder_files);

// The names a texture may be provided by: the folder image names, then the
// "*.bmp", "*.png", "*.tif" and "*.tiff" images (without extension) of the shared
// texture folders three and four levels above folder ("textures_shared/"
// with "ground/", "objects/", "objects_legacy/") and of input_folder + each
// entry of textures_shared, all lower-cased. Missing folders add nothing.
jxlist<string8u> known_texture_names(const jxlist<string8u>& folder_images, const jxpath& folder,
                                     const string8& input_folder, const jxlist<string8>& textures_shared);

// Whether a texture named texture uses the folder image image: the same
// name; a "_normal" texture and its "_bump" image; a "_specular" texture and
// its "_specular_alpha" image; a "_color" texture and the images of the same
// stem that the texture conversion derives from it ("_normal",
// "_detail_bump" and the like). Case counts.
bool texture_uses_image(const string8& texture, const string8u& image);

// Every folder image that no texture entry of the scene uses is appended to
// unreferenced_image_names and to the run's unreferenced_textures, with the
// counted error "(texture '%s' is not used by any geometry. errors=%u)".
// The entries' names are those GetName gives (so they follow an attached
// texture), read without changing the scene. Never fails.
void report_unreferenced_images(const jxlist<string8u>& folder_images, const jxxglscene& scene,
                                jxlist<string8>& unreferenced_image_names);

// Whether a texture named texture is provided: a known name equals it, or it
// is a "_normal" texture with a known "_bump" name of the same stem, or it
// contains a shared texture name (A to Z compared without regard to case).
bool texture_is_provided(const string8& texture, const jxlist<string8u>& known);

// The materials [first_material, end_material) of a check scene, which the
// geometry file file brought into it.
struct check_scene_part {
    jxpath file;
    uint64 first_material = 0;
    uint64 end_material = 0;
};

// Every texture entry of the part's materials (those within the scene) that
// is not provided gets the counted error "(place '%s' -> texture '%s' of
// '%s' is missing. errors=%u)" with place_name and the part's file (names as
// for report_unreferenced_images). Without continue_on_error the first
// missing texture returns false at once; otherwise all are reported and the
// result is true.
bool check_missing_textures(const jxxglscene& scene, const check_scene_part& part, const jxlist<string8u>& known,
                            const string8& place_name, bool continue_on_error);

}  // namespace jx
