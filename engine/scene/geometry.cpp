/*
 * Holds the out-of-line members of the geometry types: the patch-list exchange, the reference
 * constructor, and one reflection descriptor per type. Each descriptor lists only the members that
 * scene files hold, so the bounds caches and the reference's geometry pointer are neither read nor
 * written.
 */
#include "jx/scene/geometry.h"

#include <utility>

#include "jx/reflect/reflect_class.h"

namespace jx {

void jxxglgeometry::SetPatchList(jxlist<jxxglpatch>& patches)
{
    // Clearing first means the caller's list gets back this geometry's emptied storage, not its
    // old patches. Passing patch_list itself just clears it.
    patch_list.Clear();
    if (&patches != &patch_list)
        std::swap(patch_list, patches);
}

// No check ties id or referenced_name to the referenced geometry. All three are stored as given,
// and the pointer is not owned.
jxxglgeometry_reference::jxxglgeometry_reference(const string8u& reference_name, const matrix4_float64& m,
                                                 jxxglgeometry* referenced, int32 id, const string8u& referenced_name)
    : name(reference_name), matrix(m), ref_id(id), ref_name(referenced_name), geometry(referenced)
{
}

const jxtype_descriptor* jxxglgeometry::GetType()
{
    // mesh_collision is listed, so the collision mesh is stored, while the bounding caches are
    // not.
    static const jxtype_descriptor* type = jxreflect_class<jxxglgeometry>("jxxglgeometry", {
        //  name               field
        {   "id",              &jxxglgeometry::id              },
        {   "name",            &jxxglgeometry::name            },
        {   "tag",             &jxxglgeometry::tag             },
        {   "matrix",          &jxxglgeometry::matrix          },
        {   "mesh_collision",  &jxxglgeometry::mesh_collision  },
        {   "patch_list",      &jxxglgeometry::patch_list      },
    });
    return type;
}

const jxtype_descriptor* jxxglgeometry_reference::GetType()
{
    // geometry is not listed, so a loaded reference keeps ref_id and ref_name and the pointer
    // stays null until it is bound.
    static const jxtype_descriptor* type = jxreflect_class<jxxglgeometry_reference>("jxxglgeometry_reference", {
        //  name         field
        {   "name",      &jxxglgeometry_reference::name      },
        {   "matrix",    &jxxglgeometry_reference::matrix    },
        {   "ref_id",    &jxxglgeometry_reference::ref_id    },
        {   "ref_name",  &jxxglgeometry_reference::ref_name  },
    });
    return type;
}

const jxtype_descriptor* jxxglgeometry_virtual::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<jxxglgeometry_virtual>("jxxglgeometry_virtual", {
        //  name       field
        {   "name",    &jxxglgeometry_virtual::name    },
        {   "tag",     &jxxglgeometry_virtual::tag     },
        {   "matrix",  &jxxglgeometry_virtual::matrix  },
    });
    return type;
}

}  // namespace jx
