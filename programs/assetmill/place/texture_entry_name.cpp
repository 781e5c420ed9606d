/*
 * Registers a data-less texture under a new path and sets it on an entry: give_texture_named uses
 * the entry's uvscaling, and rename_texture_entry uses the held texture's uvscale, or only sets
 * the stored name when no texture is held.
 */
#include "place/texture_entry_name.h"

#include <utility>

#include "jx/foundation/path.h"
#include "jx/scene/texture_cache.h"
#include "jx/scene/texture_index_pair.h"

namespace jx {

namespace {

void set_named_texture(jx_jxtexture_index_pair& entry, const string8& name, float32 uv_scale)
{
    jxtexturevalue value(0, entry.GetClampS(), entry.GetClampT(), uv_scale, 1, 1.0f, jxpath(name));
    entry.SetTexture(jxtexture_register(std::move(value)));
}

}  // namespace

void give_texture_named(jx_jxtexture_index_pair& entry, const string8& name)
{
    set_named_texture(entry, name, entry.uvscaling);
}

void rename_texture_entry(jx_jxtexture_index_pair& entry, const string8& name)
{
    if (entry.texture)
        set_named_texture(entry, name, entry.texture->uvscale);
    else
        entry.name = name;
}

}  // namespace jx
