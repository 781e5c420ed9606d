// material.h: jxxglmaterial, a material of the scene model (name, shader
// hint, texture entries bound to channels, fixed shader uniforms) and
// jx_shader_fixed_uniform. The material's texture operations set, find,
// test, clear and remove entries and keep four UV scale factors in step
// with them (material_textures.cpp).
// Uses the texture entries (texture_index_pair.h) and reflect.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"
#include "jx/scene/texture.h"
#include "jx/scene/texture_index_pair.h"

namespace jx {

class jxtype_descriptor;

// One constant shader parameter: a name and up to four values in place
// (more go to the heap).
struct jx_shader_fixed_uniform {
    string8u uniform_name;
    jxlist_inline<float32, 4> value_list;

    // Members "uniform_name", "value_list".
    static const jxtype_descriptor* GetType();
};

class jxxglmaterial {
public:
    jxxglmaterial() = default;
    jxxglmaterial(const string8u& name, const string8u& shader_hint);
    // Strings moved, entries and uniforms taken over, scale factors copied.
    jxxglmaterial(jxxglmaterial&& other) noexcept = default;
    jxxglmaterial& operator=(jxxglmaterial&& other) noexcept = default;
    jxxglmaterial(const jxxglmaterial&) = delete;
    jxxglmaterial& operator=(const jxxglmaterial&) = delete;
    ~jxxglmaterial() = default;

    void SetShaderHint(const string8u& hint) { shader_hint = hint; }
    // Moves uniform to the end of uniform_list.
    void AppendUniform(jx_shader_fixed_uniform&& uniform);

    // Texture entries (material_textures.cpp). Channels are named by short
    // name or by jxstringhash of it.

    // Binds texture to the channel: replaces the handle of the channel's
    // first entry when it holds another texture, else appends an entry;
    // then the scale factors are refreshed. Unknown channel: error line
    // "index name '%s' is unknown", false, nothing changed.
    bool SetTexture(const string8u& short_name, jxtexture&& texture);
    // The handle of the channel's first entry; a shared empty handle when
    // the material has none (never change it).
    const jxtexture& GetTexture(uint64 short_name_hash) const;
    // Whether an entry of the channel exists (its handle may be empty).
    bool HasTexture(uint64 short_name_hash) const;
    // Destroys every entry (storage kept), then UpdateUVScaling.
    void ClearTextures();
    // Removes every entry of the channel (the last entry fills each gap, so
    // the order changes), then UpdateUVScaling.
    void RemoveTexture(uint64 short_name_hash);
    // Keeps the first entry of every channel and removes later ones, each
    // with an error line; the order of the rest is kept. Then UpdateUVScaling.
    void RemoveDoubleIndexNames();
    // Removes entries without a texture, each with an error line; returns
    // how many. The scale factors are left as they were.
    int64 RemoveInvalidTextures();
    // Scale factors from the entries' uvscaling: 1 for a channel without an
    // entry; a later entry of a channel wins.
    void UpdateUVScaling();
    // Removes entry i (below the count): the last entry takes its place.
    // The scale factors are left as they were.
    void RemoveTextureAt(uint64 i);

    // Members in record order: "name", "shader_hint", "texture_list",
    // "uniform_list".
    static const jxtype_descriptor* GetType();

    string8u name;
    string8u shader_hint;
    jxlist<jx_jxtexture_index_pair> texture_list;
    jxlist_inline<jx_shader_fixed_uniform, 1> uniform_list;
    // Not stored: the uvscaling of the last "diffuse", "normal", "specular"
    // and "luminance" entries, as of the last UpdateUVScaling.
    float64 uv_scale_diffuse = 1.0;
    float64 uv_scale_normal = 1.0;
    float64 uv_scale_specular = 1.0;
    float64 uv_scale_luminance = 1.0;
};

}  // namespace jx
