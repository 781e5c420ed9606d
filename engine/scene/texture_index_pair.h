// texture_index_pair.h: jx_jxtexture_index_pair, one texture entry of a
// material: a counted texture handle, the channel it is bound to, the
// texture's base name, two repeat flags and a UV scale. In files an entry is
// the channel's short name, the name, the flags and the scale (members
// "channel", "name", "repeat_s", "repeat_t", "uvscaling", reached through
// functions); the texture is attached when a geometry file's textures load.
// Uses the channel table (texture_index.h), the texture handle (texture.h)
// and reflect.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/string8.h"
#include "jx/scene/texture.h"
#include "jx/scene/texture_index.h"

namespace jx {

class jxtype_descriptor;

class jx_jxtexture_index_pair {
public:
    // Empty handle; channel {0, "JX_TEXTURE_0", kind 0, binding 2, hash and
    // short name of "uninitialized"}; empty name; flags false; scale 1.
    jx_jxtexture_index_pair();
    // Takes over texture (the argument is left empty) and copies row; with a
    // texture, name = its base name and the repeat flags = its negated clamp
    // flags. The scale stays 1.
    jx_jxtexture_index_pair(const jxtexture_index& row, jxtexture&& texture);
    jx_jxtexture_index_pair(jx_jxtexture_index_pair&& other) noexcept;
    // Takes the source's handle and lets go of the old texture (the source
    // is left empty); strings moved, the rest copied. Self-assignment does
    // nothing.
    jx_jxtexture_index_pair& operator=(jx_jxtexture_index_pair&& other) noexcept;
    jx_jxtexture_index_pair(const jx_jxtexture_index_pair&) = delete;
    jx_jxtexture_index_pair& operator=(const jx_jxtexture_index_pair&) = delete;
    ~jx_jxtexture_index_pair();

    // Binds the entry to the channel whose short name is short_name (same
    // bytes). Unknown: error line "(index name '%s' not supported.
    // texture='%s')" and the channel stays.
    void SetChannel(const string8u& short_name);
    // With a texture: name and repeat flags from it first. Then the entry
    // holds texture and the old one is let go; an empty argument empties the
    // handle and keeps name and flags.
    void SetTexture(jxtexture&& texture);
    // The name, refreshed from the held texture's base name when they differ.
    string8& GetName();
    // The texture's clamp flag; without texture 0 when the repeat flag is
    // set, else 1.
    uint32 GetClampS() const;
    uint32 GetClampT() const;

    const jxtexture& GetTexture() const { return texture; }
    // The channel's hash and short name.
    uint64 GetChannelHash() const { return index.hash; }
    const string8u& GetChannelName() const { return index.short_name; }

    // Members in record order: "channel", "name", "repeat_s", "repeat_t",
    // "uvscaling".
    static const jxtype_descriptor* GetType();

    jxtexture texture;
    jxtexture_index index;
    string8 name;
    // Writing an entry that holds a texture stores the texture's flags and
    // scale here first (the writer works on a const entry).
    mutable bool repeat_s = false;
    mutable bool repeat_t = false;
    mutable float32 uvscaling = 1.0f;
};

}  // namespace jx
