/*
 * Gives the exporter scene ownership of its materials and registers the exporter types'
 * descriptors. The destructor deletes every material pointer, and move assignment deletes its own
 * before taking the other scene's four lists, as the move constructor does. GetType builds the
 * scene's descriptor once, with members in record order.
 */
#include "jx/content/exporter/scene_impexp.h"

#include <utility>

#include "jx/reflect/reflect_class.h"

namespace jx {

jxxglscene_impexp::~jxxglscene_impexp()
{
    DeleteMaterials();
}

jxxglscene_impexp::jxxglscene_impexp(jxxglscene_impexp&& other) noexcept
    : geometry_list(std::move(other.geometry_list)),
      reference_geometry_list(std::move(other.reference_geometry_list)),
      virtual_geometry_list(std::move(other.virtual_geometry_list)),
      material_list(std::move(other.material_list))
{
}

jxxglscene_impexp& jxxglscene_impexp::operator=(jxxglscene_impexp&& other) noexcept
{
    // Skipping self-assignment keeps DeleteMaterials from deleting the materials this scene is
    // about to keep.
    if (this != &other) {
        // The current material pointers are owned here and would leak if overwritten by the move.
        DeleteMaterials();
        geometry_list = std::move(other.geometry_list);
        reference_geometry_list = std::move(other.reference_geometry_list);
        virtual_geometry_list = std::move(other.virtual_geometry_list);
        material_list = std::move(other.material_list);
    }
    return *this;
}

void jxxglscene_impexp::DeleteMaterials()
{
    for (jxxglmaterial_impexp* material : material_list)
        delete material;
    material_list.Free();
}

const jxtype_descriptor* jxxglscene_impexp::GetType()
{
    using C = jxxglscene_impexp;
    // A function-local static: the descriptor is built on the first call only, and every later
    // call returns the same pointer.
    static const jxtype_descriptor* type = jxreflect_class<C>("jxxglscene_impexp", {
        //  name                        field
        {   "material_list",            &C::material_list            },
        {   "geometry_list",            &C::geometry_list            },
        {   "reference_geometry_list",  &C::reference_geometry_list  },
        {   "virtual_geometry_list",    &C::virtual_geometry_list    },
    });
    return type;
}

namespace {

// The descriptors of the exporter's types, built during start-up.
[[maybe_unused]] const bool kExporterTypesBuilt = [] {
    // Each descriptor is built during static initialization, before main runs; the parts come
    // before the types that hold them.
    jx_jxtexture_index_pair_impexp::GetType();
    jx_shader_fixed_uniform_impexp::GetType();
    jxxglmaterial_impexp::GetType();
    jxxglpatch_impexp::GetType();
    jxxglgeometry_impexp::GetType();
    jxxglgeometry_reference_impexp::GetType();
    jxxglgeometry_virtual_impexp::GetType();
    jxxglscene_impexp::GetType();
    return true;
}();

}  // namespace

}  // namespace jx
