// geometry_file.h: geometry files (extension "jxb", a property file in text,
// binary or compressed form whose root object is one jxxglscene): loading
// with the material textures through the texture cache, binding references,
// merging into the caller's scene; and saving in the three forms.
// Uses the scene model, the texture loaders (texture_load.h) and reflect's
// property files. Messages are error lines on the tag "jxxgl".
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/scene/scene.h"
#include "jx/foundation/string8.h"

namespace jx {

// Results of jxxgl_load_geometry.
constexpr int32 kGeometryLoaded = 1;
constexpr int32 kGeometryNotFound = -1;
constexpr int32 kGeometryUnreadable = -2;

// Loads the file into target (merged as jxxglscene::Append does). Textures
// are looked for in the search folders and the file's own folder: the file's
// folder alone without search folders; after them when the first search
// folder is not empty; before them (the empty one included) when it is.
// -1 with "(geometry '%s' not found)" for a missing or empty file; -2 with
// "(error loading geometry '%s')" when it cannot be read; target is then
// unchanged. reserved is not used.
int32 jxxgl_load_geometry(const jxpath& path, const jxlist<jxpath>* search_folders, bool load_textures,
                          const jxlist<string8u>& excluded_channels, int32 reserved, jxxglscene& target);

// Reads the file into a scene of its own; with load_textures drops the
// entries of the excluded channels, loads every material's textures from the
// folders and removes entries without a texture and later entries of a
// channel; binds each reference to the first geometry of its ref_id (a
// reference to no geometry is removed); refreshes the UV scale factors and
// appends the scene to target. 1, or -1 when the file cannot be read
// (target unchanged).
int32 jxxgl_read_scene(const jxpath& path, const jxlist<jxpath>& folders, bool load_textures, int32 reserved,
                       const jxlist<string8u>& excluded_channels, jxxglscene& target);

// Loads the texture of every entry of the material: the first folder in
// which folder + '/' + the entry's name resolves to a texture file wins (the
// clamp flags are the held texture's or the negated repeat flags). An entry
// found in no folder keeps its handle, with "(texture '%s' not found)". True
// when at least one texture was not found.
bool jxxgl_load_material_textures(jxxglmaterial& material, const jxlist<jxpath>& folders, int32 reserved);

// Writes the scene: the text form when text is set, else compressed (LZHAM,
// level 3) or as a plain binary property file. True when written; nothing is
// logged here.
bool jxxgl_save_geometry(const jxpath& path, const jxxglscene& scene, bool compressed, bool text);

}  // namespace jx
