// scene_info.h: jxxglscene_info, the root of a scene summary file (jxi): a
// file name and the bounds of named geometries. Uses reflect.
#pragma once

#include "jx/scene/bounds.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"

namespace jx {

class jxtype_descriptor;

struct jxxglscene_info_entry {
    string8u name;
    vector3_float64 bb_min;
    vector3_float64 bb_max;
    vector3_float64 bs_center;
    float64 bs_radius = 0.0;

    // All zeros, empty name.
    jxxglscene_info_entry() = default;
    // The name, the box and the sphere.
    jxxglscene_info_entry(const string8u& name, const jxxglbox& bounding_box, const jxxglsphere& bounding_sphere);

    // Members in record order: "name", "bb_min", "bb_max", "bs_center",
    // "bs_radius".
    static const jxtype_descriptor* GetType();
};

struct jxxglscene_info {
    string8 filename;
    jxlist<jxxglscene_info_entry> geometries;

    // Members in record order: "filename", "geometries".
    static const jxtype_descriptor* GetType();
};

}  // namespace jx
