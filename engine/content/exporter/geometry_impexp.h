// geometry_impexp.h: the geometries of the modelling exporter's scene files:
// jxxglgeometry_impexp (an id, a name, two transforms and its patches),
// jxxglgeometry_reference_impexp (a further placement of a geometry of the
// same scene) and jxxglgeometry_virtual_impexp (a named transform without a
// mesh). Names are string8, as the exporter writes them.
// Uses the exporter patch (patch_impexp.h), foundation and reflect.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/scene/matrix4.h"
#include "jx/content/exporter/patch_impexp.h"
#include "jx/foundation/string8.h"

namespace jx {

class jxtype_descriptor;

struct jxxglgeometry_impexp {
    int32 id = 0;  // carried into the engine geometry; references name it
    string8 name;
    matrix4_float64 matrix = kMatrix4Identity;        // the transform the conversion uses
    matrix4_float64 matrix_local = kMatrix4Identity;  // the exporter's local transform; kept, unused
    jxlist<jxxglpatch_impexp> patch_list;

    // Members in record order: "id", "name", "matrix", "matrix_local",
    // "patch_list".
    static const jxtype_descriptor* GetType();
};

struct jxxglgeometry_reference_impexp {
    string8 name;
    matrix4_float64 matrix = kMatrix4Identity;
    int32 ref_id = 0;  // id of the placed geometry
    string8 ref_name;  // name of the placed geometry

    // Members in record order: "name", "matrix", "ref_id", "ref_name".
    static const jxtype_descriptor* GetType();
};

struct jxxglgeometry_virtual_impexp {
    string8 name;
    matrix4_float64 matrix = kMatrix4Identity;

    // Members in record order: "name", "matrix".
    static const jxtype_descriptor* GetType();
};

}  // namespace jx
