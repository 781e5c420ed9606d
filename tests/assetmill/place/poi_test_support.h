// poi_test_support.h: places for "poi" folder tests: place definitions
// (tsc) written as property text, places made in memory, and the exporter
// geometry files their objects name; the fixture is place_test_support.h's.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "assetmill/assetmill_test_converters.h"
#include "assetmill/assetmill_test_support.h"
#include "assetmill/geometry_test_support.h"
#include "content/exporter/exporter_test_support.h"
#include "jx/foundation/path.h"
#include "jx/content/place.h"
#include "place_test_support.h"

using namespace jx;

namespace poi_test {

// One object of a place definition.
struct object_spec {
    std::string type{};
    std::string geometry{};
    std::string position = "0 0 0";
    std::string coordinate_system{};
    std::string tag{};
    bool has_position = true;  // false: the object has no position line
};

// A place definition's text: the place's own member lines (see
// jxtest::member) and its objects.
inline std::string place_text(const std::string& members, const std::vector<object_spec>& objects = {})
{
    std::string text = "<[file][][]\n<[jxsimulator_scenery_place][][]\n" + members;
    text += "<[list_jxsimulator_scenery_object][objects][]\n";
    for (size_t i = 0; i < objects.size(); ++i) {
        const object_spec& o = objects[i];
        text += "<[jxsimulator_scenery_object][element][" + std::to_string(i) + "]\n";
        text += jxtest::member("string8u", "type", o.type) + jxtest::member("string8u", "tag", o.tag) +
                jxtest::member("string8u", "geometry", o.geometry) +
                (o.has_position ? jxtest::member("vector3_float64", "position", o.position) : std::string()) +
                jxtest::member("string8u", "coordinate_system", o.coordinate_system);
        text += ">\n";
    }
    return text + ">\n>\n>\n";
}

// The place "EXMP" (lon-lat, no automatic heights) with objects of these
// types and geometries, all at one position.
inline jxsimulator_scenery_place make_place(const std::vector<std::pair<std::string, std::string>>& objects)
{
    jxsimulator_scenery_place place;
    place.sname = place_test::s8("EXMP");
    place.coordinate_system = string8u("lonlat");
    place.autoheight = false;
    for (const auto& [type, geometry] : objects) {
        jxsimulator_scenery_object* object = place.objects.AppendDefault();
        object->type = place_test::u8(type);
        object->geometry = place_test::u8(geometry);
        object->position = {8.5, 47.25, 400};
    }
    return place;
}

// An exporter geometry file: one grid geometry with a patch per material
// (each material with one diffuse texture), virtual geometries named as
// given, and its faces marked for normal smoothing when asked for.
struct part_spec {
    std::string geometry;
    std::vector<std::pair<std::string, std::string>> materials = {{"paint", "wall_color"}};  // name, texture
    std::vector<std::string> markers{};
    bool smoothed = false;
};

// Writes the part to the file name (text form), its folders made first.
inline void write_part(const std::string& name, const part_spec& part)
{
    const std::filesystem::path folder = std::filesystem::path(name).parent_path();
    if (!folder.empty())
        std::filesystem::create_directories(folder);
    jxxglscene_impexp scene;
    jxxglgeometry_impexp* grid = exporter_test::add_geometry(scene, 1, string8(part.geometry.c_str()));
    for (size_t i = 0; i < part.materials.size(); ++i) {
        const auto& [material_name, texture] = part.materials[i];
        jxxglmaterial_impexp* material =
            exporter_test::add_material(scene, string8(material_name.c_str()), string8("lit"));
        exporter_test::add_texture(*material, "diffuse", string8(texture.c_str()));
        const std::vector<uint32> marks = part.smoothed ? std::vector<uint32>{1, 1} : std::vector<uint32>{};
        grid->patch_list.Append(jxtest::impexp_grid_patch(jxtest::make_corner_grid(2), marks, int32(i)));
    }
    for (const std::string& marker : part.markers)
        scene.virtual_geometry_list.AppendDefault()->name = string8(marker.c_str());
    ASSERT_TRUE(exporter_test::save_scene(scene, jxtest::to_path(name), exporter_test::file_form::text));
}

// A part of one material "paint" whose diffuse map is texture.
inline void write_part(const std::string& name, const std::string& geometry,
                       const std::vector<std::string>& markers = {}, const char* texture = "wall_color")
{
    write_part(name, part_spec{geometry, {{"paint", texture}}, markers});
}

inline std::string str(const jxpath& p) { return jxtest::to_std(p); }
using place_test::str;

using poi_fixture = place_test::place_fixture;

}  // namespace poi_test
