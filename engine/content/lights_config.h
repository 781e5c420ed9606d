// lights_config.h: a lights configuration: named groups of lights with their
// positions, directions, colours, intensities, radii and cones, read from a
// property file (text, binary or compressed) whose root is a jxlights_config.
// Uses foundation (lists, strings, paths) and reflect (class descriptors,
// property files).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"
#include "jx/reflect/type_descriptor.h"

namespace jx {

struct jxlight_config_light {
    vector3_float64 position;
    vector3_float64 direction{0, 0, -1};
    vector4_float32 color{248.0f / 255.0f, 238.0f / 255.0f, 227.0f / 255.0f, 1.0f};
    float32 intensity = 5.0f;
    float32 radius = 50.0f;
    vector2_float32 cone{0.5f, 0.9f};

    static const jxtype_descriptor* GetType();
};

struct jxlight_config_group {
    string8u name;  // lower case after Load
    jxlist<jxlight_config_light> lights;

    static const jxtype_descriptor* GetType();
};

struct jxlights_config {
    jxlist<jxlight_config_group> light_groups;

    static const jxtype_descriptor* GetType();

    // Reads the file into config and lower-cases (A-Z) the group names.
    // False when the property reader fails (it logs why); config then holds
    // whatever the reader had filled in.
    static bool Load(const jxpath& file, jxlights_config& config);
};

}  // namespace jx
