/*
 * Builds the reflection descriptors of the exporter's three geometry records, each once on its
 * first call, from a table of member name and member pointer in record order. The geometry's table
 * includes patch_list, so each stored geometry carries its patches with them. A reference record
 * stores both the id and the name of the geometry it places.
 */
#include "jx/content/exporter/geometry_impexp.h"

#include "jx/reflect/reflect_class.h"

namespace jx {

const jxtype_descriptor* jxxglgeometry_impexp::GetType()
{
    using C = jxxglgeometry_impexp;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxxglgeometry_impexp", {
        //  name             field
        {   "id",            &C::id            },
        {   "name",          &C::name          },
        {   "matrix",        &C::matrix        },
        {   "matrix_local",  &C::matrix_local  },
        {   "patch_list",    &C::patch_list    },
    });
    return type;
}

// matrix comes before ref_id and ref_name in this table, matching the record order named in the
// header.
const jxtype_descriptor* jxxglgeometry_reference_impexp::GetType()
{
    using C = jxxglgeometry_reference_impexp;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxxglgeometry_reference_impexp", {
        //  name         field
        {   "name",      &C::name      },
        {   "matrix",    &C::matrix    },
        {   "ref_id",    &C::ref_id    },
        {   "ref_name",  &C::ref_name  },
    });
    return type;
}

const jxtype_descriptor* jxxglgeometry_virtual_impexp::GetType()
{
    using C = jxxglgeometry_virtual_impexp;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxxglgeometry_virtual_impexp", {
        //  name       field
        {   "name",    &C::name    },
        {   "matrix",  &C::matrix  },
    });
    return type;
}

}  // namespace jx
