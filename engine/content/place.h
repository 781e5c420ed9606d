// place.h: a place of the simulation (an airfield or another point of
// interest): jxsimulator_scenery_place, the root object of a place definition
// (tsc), and jxsimulator_scenery_place_simple, the reduced record of the
// place list (tsl); with the operations the place conversion uses.
// Uses foundation (lists, strings) and reflect (class descriptors).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/content/place_parts.h"
#include "jx/foundation/string8.h"
#include "jx/reflect/type_descriptor.h"

namespace jx {

// Codes of a place's coordinate system.
constexpr int32 kCoordinatesSwiss = 0;        // Swiss grid easting and northing
constexpr int32 kCoordinatesWebMercator = 1;  // web Mercator (any unknown name too)
constexpr int32 kCoordinatesLonLat = 2;       // longitude and latitude in degrees

// The place list record of a place.
struct jxsimulator_scenery_place_simple {
    string8 name;
    string8u coordinate_system;
    bool autoheight = true;
    string8u geometry;
    string8u cultivation;  // the first cultivation file of the place
    jxlist_inline<jxsimulator_scenery_object, 4> objects;

    static const jxtype_descriptor* GetType();
};

// The place definition. In files `height` comes before `tower_position`, and
// `start_positions` before `parking_positions`.
struct jxsimulator_scenery_place {
    string8 sname{"(none)"};  // short name
    string8 lname;            // long name
    string8u icao;
    string8u country;
    string8u coordinate_system;  // "swiss", "lonlat", "flat" or "web_mercator"
    vector2_float64 position;
    vector2_float64 tower_position;
    float64 height = 0;
    bool autoheight = true;
    string8u autoheight_method;
    string8u geometry;
    jxlist<jxsimulator_scenery_object> objects;
    jxlist<jxsimulator_scenery_object_animated> objects_animated;
    jxlist<jxsimulator_runway> runways;
    jxlist<jxsimulator_helipad> helipads;
    jxlist<jxsimulator_parking_position> parking_positions;
    jxlist<jxsimulator_startposition> start_positions;
    jxlist<jxsimulator_scenery_cultivation> cultivation_files;

    static const jxtype_descriptor* GetType();

    // The place list record: sname, coordinate system, autoheight, geometry,
    // the first cultivation file's name (units above 255 as '?') and a copy
    // of every object, with the kinds that were renamed given their new
    // names. The place itself is not changed.
    jxsimulator_scenery_place_simple MakeSimple() const;

    // The code of `coordinate_system`, compared exactly: "swiss" 0, "lonlat"
    // and "flat" 2, any other text (the empty one too) 1.
    int32 GetCoordinateSystem() const;

    // Appends one entry to `cultivation_files`.
    void AddCultivationFile(const string8& filename, const string8& building_textures_folder, bool auto_height,
                            bool use_height_offset);

    // Sets `geometry` to a copy of the text.
    void SetGeometry(const string8u& new_geometry);
};

// The current name of an object kind: the four kinds that were renamed
// ("object_binary_alpha_cull" and the like, compared exactly) get their new
// name, every other kind stays.
void jxsimulator_rename_object_type(string8u& type);

}  // namespace jx
