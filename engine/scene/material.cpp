/*
 * Builds a jxxglmaterial from a name and a shader hint, appends fixed uniforms, and registers
 * reflection descriptors for jx_shader_fixed_uniform and jxxglmaterial. Each descriptor maps
 * record names to member pointers. It is built once, on the first GetType call; later calls return
 * the same pointer.
 */
#include "jx/scene/material.h"

#include <utility>

#include "jx/reflect/reflect_class.h"

namespace jx {

// Only the two strings are set; the texture and uniform lists start empty and the four scale
// factors start at 1.
jxxglmaterial::jxxglmaterial(const string8u& material_name, const string8u& hint)
    : name(material_name), shader_hint(hint)
{
}

void jxxglmaterial::AppendUniform(jx_shader_fixed_uniform&& uniform) { uniform_list.Append(std::move(uniform)); }

const jxtype_descriptor* jx_shader_fixed_uniform::GetType()
{
    // A function-local static, so the table is registered once and its initialisation is
    // thread-safe under C++11.
    static const jxtype_descriptor* type = jxreflect_class<jx_shader_fixed_uniform>("jx_shader_fixed_uniform", {
        //  name             field
        {   "uniform_name",  &jx_shader_fixed_uniform::uniform_name  },
        {   "value_list",    &jx_shader_fixed_uniform::value_list    },
    });
    return type;
}

const jxtype_descriptor* jxxglmaterial::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<jxxglmaterial>("jxxglmaterial", {
        //  name             field
        {   "name",          &jxxglmaterial::name          },
        {   "shader_hint",   &jxxglmaterial::shader_hint   },
        {   "texture_list",  &jxxglmaterial::texture_list  },
        {   "uniform_list",  &jxxglmaterial::uniform_list  },
    });
    return type;
}

}  // namespace jx
