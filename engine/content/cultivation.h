// cultivation.h: the root record of a cultivation file (toc): what the
// simulation places on the terrain of one place, and the operations that fill
// it, drop entries with faulty numbers and save it. The entry records are
// cultivation_entries.h. Uses foundation (lists, strings, paths, log) and
// reflect (descriptors, property files).
//
// The thirteen cultivation types register their members in stored order,
// which for cultivation, plant_collections and xref differs from the order
// of their fields. Their descriptors exist before main runs.
#pragma once

#include "jx/content/cultivation_entries.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"
#include "jx/foundation/string_view.h"

namespace jx {

class jxtype_descriptor;

// Tag of the cultivation's log lines.
constexpr jxstring_view kCultivationLogTag("jxterrain_cultivation");

class cultivation {
public:
    // coordinate_system "lonlat"; everything else empty or zero.
    cultivation();
    // Destroys every list with its elements, the plant collections and both
    // strings.
    ~cultivation();

    cultivation(const cultivation&) = default;
    cultivation& operator=(const cultivation&) = default;
    cultivation(cultivation&&) = default;
    cultivation& operator=(cultivation&&) = default;

    // Appends a plant. group keeps its first 12 bytes and species its first
    // 8; longer texts are cut without a message. The arguments may refer
    // into this cultivation.
    void AddPlant(const vector2_float64& position, float32 altitude, const vector2_float32& height_range,
                  const string8u& group, const string8u& species);

    // Appends a light with direction1 (0, 0, 0) and direction1_falloff
    // (-2, -1).
    void AddLight(const vector3_float64& position, const vector3_float32& color, float32 intensity,
                  uint32 group_index, const vector4_float32& flashing);

    // Appends an airport light; the orientation is stored widened to float64.
    void AddAirportLight(const string8u& type_name, const string8u& configuration,
                         const vector3_float64& position, float32 orientation, uint32 group_index);

    // lightc_group_list becomes a copy of groups; the groups held before are
    // dropped.
    void SetLightGroups(const jxlist<lightc_group>& groups);

    // True when any entry list holds an element or the plant collections
    // count plants (their own list and raw bytes are not looked at).
    bool HasObjects() const;

    // Drops every plant, light, airport light, generic object, building and
    // xref whose position is not finite or whose direction is NaN, with one
    // error line each; the others keep their order. Light groups and plant
    // collections are not checked.
    void Validate();

    // Validates, then writes the file: the text form when text is set
    // (method and level unused), else the binary form for method 0 and the
    // compressed form otherwise (method 2 zlib, any other LZHAM) at the given
    // level. True when the file was written; the cultivation keeps the
    // validated entries also when the write fails. A failed write gives the
    // error line "(error writing cultivation file '%s')", after any line of
    // the property-file writer.
    bool Save(const jxpath& file, bool text, uint32 method, uint32 level);

    static const jxtype_descriptor* GetType();

    // Fields in memory order; the stored order is that of GetType.
    string8 coordinate_system;
    jxlist<plant> plant_list;
    plant_collections plant_collection_list;
    jxlist<light> light_list;
    jxlist<lightc_group> lightc_group_list;
    jxlist<airport_light> airport_light_list;
    jxlist<generic_object> generic_object_list;
    string8 buildings_texture_folder;
    jxlist<building> building_list;
    jxlist<building_shaped> building_shaped_list;
    jxlist<building_complex> building_complex_list;
    jxlist<xref> xref_list;
};

}  // namespace jx
