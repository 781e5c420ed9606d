// poi_test_support.h: place definitions (tsc) written as property text for
// "poi" folder tests; the fixture is place_test_support.h's.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assetmill/assetmill_test_converters.h"
#include "assetmill/assetmill_test_support.h"
#include "path.h"
#include "place_test_support.h"

namespace poi_test {

// One object of a place definition.
struct object_spec {
    std::string type{};
    std::string geometry{};
    std::string position = "0 0 0";
    std::string coordinate_system{};
    std::string tag{};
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
                jxtest::member("vector3_float64", "position", o.position) +
                jxtest::member("string8u", "coordinate_system", o.coordinate_system);
        text += ">\n";
    }
    return text + ">\n>\n>\n";
}

inline std::string str(const jxpath& p) { return jxtest::to_std(p); }
using place_test::str;

using poi_fixture = place_test::place_fixture;

}  // namespace poi_test
