// cultivation_entries.h: the twelve entry records of a cultivation file:
// single plants and grid cells of plants, three kinds of buildings, point
// lights, groups of cone lights, airport lights, generic objects and cross
// references to other geometry. Plain data with the defaults a new record
// has (from a constructor, a list's append or a reader). The root record and
// its operations are cultivation.h. Uses foundation (lists, strings) and
// reflect (descriptors, fixed texts and lists).
//
// Positions are in the coordinate system named by the root's
// coordinate_system. A size_dir holds the extents in x, y, z and the
// direction in w. The other numbers (directions, altitude, height ranges,
// flashing, cone data, group indices, shape parameters, species and the
// packed plant bytes) are stored and passed on unchanged; this layer gives
// them no meaning beyond the checks of cultivation::Validate.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"
#include "jx/reflect/value_types.h"

namespace jx {

class jxtype_descriptor;

// Extents (1, 1, 1) and direction 0: the default of every size_dir.
constexpr vector4_float32 kCultivationSizeDir{1, 1, 1, 0};

struct plant {
    vector2_float64 position{};
    float32 altitude = 0;
    vector2_float32 height_range{};
    jxstringt8c<12> group{};
    jxstringt8c<8> species{};

    static const jxtype_descriptor* GetType();
};

// One grid cell of plants.
struct plant_collection {
    vector2_float64 world_grid_position{};
    float64 world_grid_size = 0;
    string8u plant_group;
    uint8 plant_species = 0;
    uint32 num_plants = 0;
    uint32 first_index = 0;

    static const jxtype_descriptor* GetType();
};

// The grid cells of a cultivation with their packed plant data. Fields in
// memory order; the stored order is num_plants, plants_raw_data,
// plant_collections.
struct plant_collections {
    jxlist<uint8> plants_raw_data;
    uint32 num_plants = 0;
    jxlist<plant_collection> plant_collections;

    static const jxtype_descriptor* GetType();
};

struct building {
    vector3_float64 position{};
    float32 direction = 0;
    float32 length = 1;
    float32 width = 0;
    int32 floors = 1;
    jxstringt8c<8> roof = jxstringt8c_from<8>("gable");
    jxstringt8c<16> usage = jxstringt8c_from<16>("residential");

    static const jxtype_descriptor* GetType();
};

struct building_shaped {
    vector3_float64 position{};
    vector4_float32 size_dir = kCultivationSizeDir;
    jxstringt8c<16> usage = jxstringt8c_from<16>("none");
    jxstringt8c<16> form = jxstringt8c_from<16>("none");
    jxstringt8c<8> roof = jxstringt8c_from<8>("flat");
    uint32 shape = 0;
    uint32 i_val[4] = {};
    float32 f_val[2] = {};

    static const jxtype_descriptor* GetType();
};

struct building_complex {
    vector3_float64 position{};
    vector4_float32 size_dir = kCultivationSizeDir;
    jxstringt8c<16> usage = jxstringt8c_from<16>("none");
    jxstringt8c<16> form = jxstringt8c_from<16>("none");
    jxstringt8c<8> roof = jxstringt8c_from<8>("flat");
    jxfixed_list<vector2_float32, 16> point{};
    uint32 ival = 0;

    static const jxtype_descriptor* GetType();
};

// A point light.
struct light {
    vector3_float64 position{};
    vector3_float32 direction1{};
    vector2_float32 direction1_falloff{-2, -1};
    vector3_float32 color{1, 1, 1};
    float32 intensity = 0;
    vector4_float32 flashing{0, 0, 1, 0};
    uint32 group_index = 0;

    static const jxtype_descriptor* GetType();
};

// A light with a radius and a cone.
struct lightc {
    vector3_float64 position{};
    vector3_float64 direction{0, 0, -1};
    vector4_float32 color{248.0f / 255.0f, 238.0f / 255.0f, 227.0f / 255.0f, 1};
    float32 intensity = 5;
    float32 radius = 50;
    vector2_float32 cone_data{0.5f, 0.9f};

    static const jxtype_descriptor* GetType();
};

// A named group of cone lights.
struct lightc_group {
    string8u name;
    jxlist<lightc> lights;

    static const jxtype_descriptor* GetType();
};

struct airport_light {
    string8u type_name;
    string8u configuration;
    vector3_float64 position{};
    float64 orientation = 0;
    uint32 group_index = 0;

    static const jxtype_descriptor* GetType();
};

struct generic_object {
    string8u type;
    string8u tags;
    vector3_float64 position{};
    vector4_float32 size_dir = kCultivationSizeDir;
    int64 i_val[2] = {};
    uint64 u_val[2] = {};
    float32 f_val[2] = {};

    static const jxtype_descriptor* GetType();
};

// A reference to other geometry. Fields in memory order; the stored order is
// name, position, direction, scale_factor.
struct xref {
    vector3_float64 position{};
    float32 direction = 0;
    float32 scale_factor = 1;
    string8u name;

    static const jxtype_descriptor* GetType();
};

}  // namespace jx
