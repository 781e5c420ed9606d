// poi_test_support.h: place definitions (tsc) written as property text for
// "poi" folder tests, and a fixture with the log set up as a run sets it up.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "assetmill/assetmill_test_support.h"
#include "log.h"
#include "path.h"
#include "reflect/property_test_support.h"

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

inline jxpath path_of(const std::string& text)
{
    return jxpath::FromUtf8(text.data(), text.size());
}

inline std::string str(const jxpath& p)
{
    const string8u bytes = p.ToUtf8();
    return std::string(bytes.AsStringView());
}

inline std::string str(const string8u& s) { return std::string(s.AsStringView()); }

class poi_fixture : public jxtest::run_fixture {
protected:
    poi_fixture()
    {
        jxsysdebug::SetShowTag(false);
        jxsysdebug::SetColumnWidth(16);
        jxsysdebug::Setup(false, false);
    }
};

}  // namespace poi_test
