#include "place/texture_entry_name.h"

#include <utility>

#include "path.h"
#include "texture_cache.h"
#include "texture_index_pair.h"

void give_texture_named(jx_jxtexture_index_pair& entry, const string8& name)
{
    const float32 uv_scale = entry.texture ? entry.texture->uvscale : entry.uvscaling;
    jxtexturevalue value(0, entry.GetClampS(), entry.GetClampT(), uv_scale, 1, 1.0f, jxpath(name));
    entry.SetTexture(jxtexture_register(std::move(value)));
}

void rename_texture_entry(jx_jxtexture_index_pair& entry, const string8& name)
{
    if (entry.texture)
        give_texture_named(entry, name);
    else
        entry.name = name;
}
