// marker_names.h: what the name of a marker object says. In the modelling
// tool lights, airport lights and plants of a place are virtual geometries
// whose names carry their settings: "light_..._dummy_virtual" with colour,
// intensity and flash words, "airport_light_<type>__<configuration>__..."
// with a heading from the marker's matrix and an optional "__gid<n>" group,
// and "plant_type_<group>_t<species>_s<size>". This file reads those names;
// marker_objects.h places the markers and adds them to the cultivation.
// Uses foundation (strings) and the geometry kinds.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "place/place_geometry_kind.h"
#include "jx/foundation/string8.h"

namespace jx {

enum class marker_type {
    none,           // not a marker: the virtual geometry stays in the scene
    light,
    airport_light,
    plant,
};

// The marker a virtual geometry of that name is in a geometry of that kind:
// lights and airport lights only in object geometry, plants in every kind.
// Prefixes and suffixes are compared with regard to case.
marker_type marker_type_of(const string8u& name, place_geometry_kind kind);

struct light_marker {
    vector3_float32 colour = {1.0f, 1.0f, 1.0f};
    float32 intensity = 1.0f;
    float32 flash = 0.0f;
};

// The colour, intensity and flash value a light marker's name gives; words
// are found without regard to case, and a word at the very start counts not.
// Characters a rule reads past the end of the name count as absent.
light_marker read_light_marker(const string8u& name);

struct airport_light_marker {
    string8u type_name;
    string8u configuration;
    uint32 group_index = 0;
};

// Type name, configuration and group index of an airport light's name.
airport_light_marker read_airport_light_marker(const string8u& name);

// The heading in degrees (0 to 360) of a marker whose matrix has the
// elements m4 and m5: (1, 0) gives 180, (-1, 0) 0, (0, -1) 270, (0, 1) 90.
float64 airport_light_heading(float64 m4, float64 m5);

struct plant_marker {
    string8u group;
    string8u species;
    vector2_float32 height_range;  // (0, 0) without a numeric size
};

// Group, species and height range of a plant marker's name.
plant_marker read_plant_marker(const string8u& name);

}  // namespace jx
