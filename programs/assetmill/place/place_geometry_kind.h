// place_geometry_kind.h: the kinds of place geometry. The rules for the
// materials, patches, collision meshes and marker objects of a converted
// place geometry depend on its kind; a "poi" file takes it from the type of
// the place object that names it, every file of an "xref" folder is xref.
// Uses foundation (strings).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/string8.h"

namespace jx {

enum class place_geometry_kind : int32 {
    ground = 0,
    ground_mesh = 1,
    object = 2,
    decal = 3,
    object_transparent_atc = 4,
    xref = 5,
};

// The kind a place object's type names ("ground", "ground_mesh", "object",
// "decal", "object_transparent_atc", compared byte by byte); object for any
// other text. *named tells whether the type was one of the five names.
place_geometry_kind place_geometry_kind_of_type(const string8u& type, bool* named);

}  // namespace jx
