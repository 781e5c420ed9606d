// place_parts.h: the parts a simulator place is made of: helipads, parking
// and start positions, runways, cultivation files, placed and animated
// objects, and the view position. Plain reflected records; the member tables
// in place_parts.cpp give the order of their records in every file, which
// differs from the field order here where noted.
// Uses foundation (strings, vectors) and reflect (class descriptors).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/string8.h"
#include "jx/reflect/type_descriptor.h"

namespace jx {

// One helipad. In files: name, type_name, position, radius, heading, height.
struct jxsimulator_helipad {
    vector2_float64 position;
    float64 radius = 10.0;
    float64 heading = 0;
    float64 height = 0;
    string8 name{"none"};
    string8 type_name{"none"};

    static const jxtype_descriptor* GetType();
};

struct jxsimulator_parking_position {
    vector2_float64 position;
    float64 heading = 0;
    float64 size = 40.0;
    string8 name;

    static const jxtype_descriptor* GetType();
};

// One runway; the digit names the end a field belongs to. In files the
// custom indicator positions come before the glide slopes.
struct jxsimulator_runway {
    vector2_float64 endpoint1;
    vector2_float64 endpoint2;
    vector2_float64 threshold1;
    vector2_float64 threshold2;
    float64 width = 45.72;
    string8u name1;
    string8u name2;
    string8u appltsys1{"std"};  // approach light system
    string8u appltsys2{"std"};
    string8u papi1{"right"};    // side of the approach path indicator
    string8u papi2{"right"};
    bool papi1_has_custom_position = false;
    bool papi2_has_custom_position = false;
    float64 papi1_glide_slope = 3.0;
    float64 papi2_glide_slope = 3.0;
    vector2_float64 papi1_custom_position;
    vector2_float64 papi2_custom_position;
    float64 papi1_spacing = 6.0;
    float64 papi2_spacing = 6.0;
    string8u reil1{"none"};     // runway end identifier lights
    string8u reil2{"none"};

    static const jxtype_descriptor* GetType();
};

// One cultivation file of a place.
struct jxsimulator_scenery_cultivation {
    string8 filename;
    string8 building_textures_folder;
    bool auto_height = true;
    bool use_height_offset = false;

    static const jxtype_descriptor* GetType();
};

// What the file an object was read from gave of its position.
enum class jxposition_given : uint8 {
    absent,     // no position member: the position stays (0, 0, 0)
    whole,      // three numbers (text), 24 bytes (binary)
    cut_short,  // fewer numbers or bytes: those it lacks read 0
};

// One placed object.
struct jxsimulator_scenery_object {
    string8u type;               // such as "object_binary_alpha"
    string8u tag;
    string8u geometry;           // geometry file
    vector3_float64 position;
    string8u coordinate_system;  // empty: the place's
    int32 autoheight_override = -1;  // 1 or more: automatic height for this object
    // Not stored: set by the readers when they read the position member, so
    // that a file without one is told apart from one that gives (0, 0, 0).
    // An object made in code, or read from a file without the member, keeps
    // absent.
    jxposition_given position_given = jxposition_given::absent;

    static const jxtype_descriptor* GetType();
};

struct jxsimulator_scenery_object_animated {
    string8u geometry;
    string8u animation;
    vector3_float64 position;
    float64 rot_in_degree = 0;
    float64 duration = 0;
    float64 time_scale = 1.0;
    bool autoheight = false;
    // Not stored: what the file gave of the position, as for a placed object.
    jxposition_given position_given = jxposition_given::absent;

    static const jxtype_descriptor* GetType();
};

// One start position. In files: runway, aircraft, heading.
struct jxsimulator_startposition {
    vector2_float64 aircraft;
    float64 heading = 0;
    string8 runway;

    static const jxtype_descriptor* GetType();
};

// A view point; no other record holds one.
struct jxsimulator_view_position {
    vector2_float64 position;
    float64 height = 0;
    string8 name;

    static const jxtype_descriptor* GetType();
};

}  // namespace jx
