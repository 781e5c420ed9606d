/*
 * Implements the ownership side of the scene root and its reflection. The destructor and the move
 * assignment delete the geometries the scene holds by pointer, while the other lists destroy their
 * own elements. SetTag spreads one tag over both real and virtual geometries. GetType builds the
 * scene's descriptor once. A namespace-scope initializer calls the channel table and every
 * scene-model GetType in a fixed order during static initialization.
 */
#include "jx/scene/scene.h"

#include <utility>

#include "jx/reflect/reflect_class.h"
#include "jx/scene/scene_info.h"
#include "jx/scene/texture_index.h"
#include "jx/scene/texture_value.h"

namespace jx {

jxxglscene::~jxxglscene()
{
    // Deleting a null entry does nothing, so null entries need no check here.
    for (jxxglgeometry* geometry : geometry_list)
        delete geometry;
}

jxxglscene& jxxglscene::operator=(jxxglscene&& other) noexcept
{
    // A self-move would delete the geometries and then take back the same deleted pointers; the
    // check leaves the scene untouched.
    if (this != &other) {
        for (jxxglgeometry* geometry : geometry_list)
            delete geometry;
        // A list of pointers does not delete what it points to, which is why the geometries were
        // deleted just above before their list is replaced.
        geometry_list = std::move(other.geometry_list);
        material_list = std::move(other.material_list);
        reference_geometry_list = std::move(other.reference_geometry_list);
        virtual_geometry_list = std::move(other.virtual_geometry_list);
    }
    return *this;
}

void jxxglscene::SetTag(const string8u& tag)
{
    // The check is needed here because the pointer is dereferenced.
    for (jxxglgeometry* geometry : geometry_list) {
        if (geometry != nullptr)
            geometry->tag = tag;
    }
    for (jxxglgeometry_virtual& geometry : virtual_geometry_list)
        geometry.tag = tag;
}

const jxtype_descriptor* jxxglscene::GetType()
{
    // A function-local static: the descriptor is built on the first call and the same pointer is
    // returned afterwards.
    static const jxtype_descriptor* type = jxreflect_class<jxxglscene>("jxxglscene", {
        //  name                        field
        {   "material_list",            &jxxglscene::material_list            },
        {   "geometry_list",            &jxxglscene::geometry_list            },
        {   "reference_geometry_list",  &jxxglscene::reference_geometry_list  },
        {   "virtual_geometry_list",    &jxxglscene::virtual_geometry_list    },
    });
    return type;
}

namespace {

// The channel table, then the descriptors of the scene model, built during
// start-up in a fixed order.
[[maybe_unused]] const bool kSceneTypesBuilt = [] {
    // The channel table is built before any of the descriptors.
    jxtexture_index_table();
    jx_shader_fixed_uniform::GetType();
    jx_jxtexture_index_pair::GetType();
    jxtexturevalue::GetType();
    jxxface::GetType();
    jxxglgeometry::GetType();
    jxxglgeometry_reference::GetType();
    jxxglgeometry_virtual::GetType();
    jxxglmaterial::GetType();
    jxxglmesh::GetType();
    jxxglpatch::GetType();
    jxxglscene::GetType();
    jxxglscene_info::GetType();
    jxxglscene_info_entry::GetType();
    return true;
}();

}  // namespace

}  // namespace jx
