// The texture operations of jxxglmaterial.

#include <cassert>
#include <utility>

#include "jx/foundation/log.h"
#include "jx/scene/material.h"

namespace jx {

namespace {

// The tag carried by every error line in this file.
constexpr jxstring_view kTag("jxxgl");

// Hashed at compile time and compared with the entries' channel hashes in UpdateUVScaling.
constexpr uint64 kDiffuse = jxstringhash::HashLiteral("diffuse");
constexpr uint64 kNormal = jxstringhash::HashLiteral("normal");
constexpr uint64 kSpecular = jxstringhash::HashLiteral("specular");
constexpr uint64 kLuminance = jxstringhash::HashLiteral("luminance");

}  // namespace

bool jxxglmaterial::SetTexture(const string8u& short_name, jxtexture&& texture)
{
    const uint64 hash = jxstringhash(short_name).value;
    // An unknown channel is rejected before texture_list is touched.
    const jxtexture_index* row = jxtexture_index_find_hash(hash);
    if (row == nullptr) {
        jxlog_error(kTag, "index name '%s' is unknown\n", short_name);
        return false;
    }
    // Only the channel's first entry is replaced; any later entry of the same channel stays as it
    // is.
    for (jx_jxtexture_index_pair& entry : texture_list) {
        if (entry.GetChannelHash() != hash)
            continue;
        // The same texture leaves everything unchanged, with no refresh, and still returns true.
        if (!(entry.texture == texture)) {
            entry.SetTexture(std::move(texture));
            UpdateUVScaling();
        }
        return true;
    }
    texture_list.Append(jx_jxtexture_index_pair(*row, std::move(texture)));
    UpdateUVScaling();
    return true;
}

const jxtexture& jxxglmaterial::GetTexture(uint64 short_name_hash) const
{
    for (const jx_jxtexture_index_pair& entry : texture_list) {
        if (entry.GetChannelHash() == short_name_hash)
            return entry.texture;
    }
    // One empty handle is shared by every material and every call.
    static const jxtexture empty;
    return empty;
}

bool jxxglmaterial::HasTexture(uint64 short_name_hash) const
{
    for (const jx_jxtexture_index_pair& entry : texture_list) {
        if (entry.GetChannelHash() == short_name_hash)
            return true;
    }
    return false;
}

void jxxglmaterial::ClearTextures()
{
    texture_list.Clear();
    UpdateUVScaling();
}

void jxxglmaterial::RemoveTextureAt(uint64 i)
{
    texture_list.RemoveAtMovingLast(i);
}

void jxxglmaterial::RemoveTexture(uint64 short_name_hash)
{
    uint64 i = 0;
    // i is not advanced after a removal, because the last entry moved into slot i must be tested
    // too. Example: removing diffuse from [diffuse, normal, diffuse] gives [diffuse, normal] at i
    // 0, then [normal].
    while (i < texture_list.count) {
        if (texture_list.items[i].GetChannelHash() == short_name_hash)
            RemoveTextureAt(i);
        else
            ++i;
    }
    UpdateUVScaling();
}

int64 jxxglmaterial::RemoveInvalidTextures()
{
    int64 removed = 0;
    uint64 i = 0;
    while (i < texture_list.count) {
        jx_jxtexture_index_pair& entry = texture_list.items[i];
        // A handle that tests false counts as invalid.
        if (entry.texture) {
            ++i;
            continue;
        }
        jxlog_error(kTag, "(remove invalid texture at index '%s')\n", entry.GetChannelName());
        // i stays, because the moved last entry now sits at i.
        RemoveTextureAt(i);
        ++removed;
    }
    return removed;
}

void jxxglmaterial::RemoveDoubleIndexNames()
{
    for (uint64 i = 0; i < texture_list.count; ++i) {
        // j does not advance after a removal, because the shift brings the next entry into slot j.
        uint64 j = i + 1;
        while (j < texture_list.count) {
            jx_jxtexture_index_pair& first = texture_list.items[i];
            jx_jxtexture_index_pair& later = texture_list.items[j];
            if (later.GetChannelHash() != first.GetChannelHash()) {
                ++j;
                continue;
            }
            jxlog_error(kTag, "(remove double index name texture (%s %s) -> (%s %s)\n", first.GetChannelName(),
                        first.GetName(), later.GetChannelName(), later.GetName());
            // Unlike RemoveTextureAt, shifting later entries down one keeps the order. RemoveLast
            // then drops the moved-from last slot.
            for (uint64 k = j + 1; k < texture_list.count; ++k)
                texture_list.items[k - 1] = std::move(texture_list.items[k]);
            texture_list.RemoveLast();
        }
    }
    UpdateUVScaling();
}

void jxxglmaterial::UpdateUVScaling()
{
    // Reset first so that a channel without an entry ends at 1. The loop overwrites in order, so
    // the last entry of a channel wins.
    uv_scale_diffuse = 1.0;
    uv_scale_normal = 1.0;
    uv_scale_specular = 1.0;
    uv_scale_luminance = 1.0;
    for (const jx_jxtexture_index_pair& entry : texture_list) {
        const uint64 hash = entry.GetChannelHash();
        if (hash == kDiffuse)
            uv_scale_diffuse = entry.uvscaling;
        else if (hash == kNormal)
            uv_scale_normal = entry.uvscaling;
        else if (hash == kSpecular)
            uv_scale_specular = entry.uvscaling;
        else if (hash == kLuminance)
            uv_scale_luminance = entry.uvscaling;
    }
}

}  // namespace jx
