// texture_entry_name.h: pointing a material's texture entry at a texture of
// another name, so that the new name stays. An entry that holds a texture
// reports the texture's base name (jx_jxtexture_index_pair::GetName), so
// changing only its stored name would be undone by the next reader.
// Uses the scene model (texture entries, texture cache).
#pragma once

#include "jx/foundation/string8.h"

namespace jx {

class jx_jxtexture_index_pair;

// The entry gets a new texture whose path is name, registered in the texture
// cache without data (nothing is read from disk): type 0, the entry's clamp
// flags (GetClampS, GetClampT), the entry's own uvscaling (not the scale of a
// texture it held), mipmaps on, anisotropy 1. Its name becomes name and its
// repeat flags follow the clamp flags.
void give_texture_named(jx_jxtexture_index_pair& entry, const string8& name);

// Renames the entry: without a texture only its stored name changes; with
// one, it gets a texture of that name as give_texture_named does, but with
// the held texture's uv scale, so that the scale the geometry file stores
// stays what it was.
void rename_texture_entry(jx_jxtexture_index_pair& entry, const string8& name);

}  // namespace jx
