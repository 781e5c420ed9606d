/*
 * Builds the reflection descriptors of the exporter's material records: texture entries, fixed
 * shader uniforms and the material that lists both. Each is built once on its first call from a
 * name-to-member table in record order. The texture entry's table leaves out its texture member,
 * so a loaded texture lives only in memory and is never read from or written to a record.
 */
#include "jx/content/exporter/material_impexp.h"

#include "jx/reflect/reflect_class.h"

namespace jx {

const jxtype_descriptor* jx_jxtexture_index_pair_impexp::GetType()
{
    using C = jx_jxtexture_index_pair_impexp;
    static const jxtype_descriptor* type = jxreflect_class<C>("jx_jxtexture_index_pair_impexp", {
        //  name          field
        {   "channel",    &C::channel    },
        {   "name",       &C::name       },
        {   "repeat_s",   &C::repeat_s   },
        {   "repeat_t",   &C::repeat_t   },
        {   "uvscaling",  &C::uvscaling  },
    });
    return type;
}

const jxtype_descriptor* jx_shader_fixed_uniform_impexp::GetType()
{
    using C = jx_shader_fixed_uniform_impexp;
    static const jxtype_descriptor* type = jxreflect_class<C>("jx_shader_fixed_uniform_impexp", {
        //  name             field
        {   "uniform_name",  &C::uniform_name  },
        {   "value_list",    &C::value_list    },
    });
    return type;
}

const jxtype_descriptor* jxxglmaterial_impexp::GetType()
{
    using C = jxxglmaterial_impexp;
    // texture_list and uniform_list are lists of the two records above, so a material is stored
    // with its textures and uniforms nested inside it.
    static const jxtype_descriptor* type = jxreflect_class<C>("jxxglmaterial_impexp", {
        //  name             field
        {   "name",          &C::name          },
        {   "shader_hint",   &C::shader_hint   },
        {   "texture_list",  &C::texture_list  },
        {   "uniform_list",  &C::uniform_list  },
    });
    return type;
}

}  // namespace jx
