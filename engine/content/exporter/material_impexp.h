// material_impexp.h: the materials of the modelling exporter's scene files:
// jxxglmaterial_impexp with its texture entries (jx_jxtexture_index_pair_impexp)
// and fixed shader uniforms (jx_shader_fixed_uniform_impexp). They mirror the
// engine's material types but keep the exporter's forms: every name is a
// string8, which may hold characters the engine's 8-bit names cannot take.
// Uses foundation (lists, strings), the texture handle and reflect.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"
#include "jx/scene/texture.h"

namespace jx {

class jxtype_descriptor;

// One texture of a material.
struct jx_jxtexture_index_pair_impexp {
    string8 channel;          // short name of a texture channel ("diffuse", "normal", ...)
    string8 name;             // the texture file as the exporter wrote it
    bool repeat_s = false;    // repeats along s (else clamped)
    bool repeat_t = false;    // repeats along t (else clamped)
    float32 uvscaling = 1.0f; // scale of the texture coordinates
    // Not stored: the texture loaded for this entry (empty when none was).
    jxtexture texture;

    // Members in record order: "channel", "name", "repeat_s", "repeat_t",
    // "uvscaling".
    static const jxtype_descriptor* GetType();
};

// One fixed value of a shader uniform.
struct jx_shader_fixed_uniform_impexp {
    string8 uniform_name;
    jxlist<float32> value_list;

    // Members in record order: "uniform_name", "value_list".
    static const jxtype_descriptor* GetType();
};

struct jxxglmaterial_impexp {
    jxxglmaterial_impexp() = default;
    explicit jxxglmaterial_impexp(const string8& material_name) : name(material_name) {}

    string8 name;
    string8 shader_hint;  // the shader the material asks for
    jxlist<jx_jxtexture_index_pair_impexp> texture_list;
    jxlist<jx_shader_fixed_uniform_impexp> uniform_list;

    // Members in record order: "name", "shader_hint", "texture_list",
    // "uniform_list".
    static const jxtype_descriptor* GetType();
};

}  // namespace jx
