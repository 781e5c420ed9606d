// The checks of a configuration's values as the text reader reads them:
// numbers of the floating types are read as the nearest value of their type,
// so only a number beyond the type's largest value is a mistake.
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "assetmill_config.h"
#include "assetmill_config_checks.h"
#include "assetmill_test_support.h"
#include "jx/content/cultivation_entries.h"
#include "jx/reflect/property_file.h"
#include "jx/reflect/text_property_file.h"

using namespace jx;

namespace {

class config_checks : public jxtest::run_fixture {
protected:
    // Loads one value entry into object (of type) with the findings the run
    // takes, and returns the mistakes named among them.
    uint32 Mistakes(const std::string& entry, jxobject_ref object)
    {
        write("value.jxc", "<[file][][]\n<[object][][]\n" + entry + ">\n>\n");
        jx2file file;
        jxtext_findings findings;
        findings.values = true;
        file.text_findings = &findings;
        EXPECT_TRUE(file.LoadFile(jxpath(jxstring_view("value.jxc")), object));
        return report_config_findings(string8("value.jxc"), findings);
    }
};

TEST_F(config_checks, floating_numbers_read_as_the_nearest_value_and_only_too_large_ones_are_refused)
{
    struct float32_case {
        const char* text;
        bool refused;
        float32 read;  // when taken
    };
    const float32_case float32_cases[] = {
        // text              refused  read
        {"1e-50",            false,   0.0f},
        {"-1e-50",           false,   -0.0f},
        {"1e-40",            false,   1e-40f},          // a denormal
        {"1e-45",            false,   1e-45f},          // the smallest denormal
        {"0.5",              false,   0.5f},
        {"3.4028235e38",     false,   3.4028235e38f},   // the largest float32
        {"3.5e38",           true,    0.0f},
        {"1e39",             true,    0.0f},
        {"-1e39",            true,    0.0f},
        {"1e-50x",           true,    0.0f},            // no number
        {"inf",              true,    0.0f},
    };
    for (const float32_case& c : float32_cases) {
        SCOPED_TRACE(c.text);
        start_log();
        jx_config_geometry_settings settings;
        const uint32 mistakes = Mistakes(std::string("<[float32][collision_mesh_quality][") + c.text + "]>\n",
                                         {jx_config_geometry_settings::GetType(), &settings});
        EXPECT_EQ(mistakes, c.refused ? 1u : 0u) << log();
        EXPECT_EQ(count_lines("must be a number within the range of float32 -> '" + std::string(c.text) + "' found."),
                  c.refused ? 1 : 0)
            << log();
        if (!c.refused) {
            EXPECT_EQ(settings.collision_mesh_quality, c.read);
            EXPECT_EQ(std::signbit(settings.collision_mesh_quality), std::signbit(c.read));
        }
    }

    struct float64_case {
        const char* text;
        bool refused;
        float64 read;
    };
    const float64_case float64_cases[] = {
        // text                       refused  read
        {"1e-400",                    false,   0.0},
        {"1e-320",                    false,   1e-320},                   // a denormal
        {"4.9e-324",                  false,   4.9e-324},                 // the smallest denormal
        {"1.7976931348623157e308",    false,   1.7976931348623157e308},   // the largest float64
        {"1.8e308",                   true,    0.0},
        {"1e400",                     true,    0.0},
    };
    for (const float64_case& c : float64_cases) {
        SCOPED_TRACE(c.text);
        start_log();
        plant_collection plants;
        const uint32 mistakes = Mistakes(std::string("<[float64][world_grid_size][") + c.text + "]>\n",
                                         {plant_collection::GetType(), &plants});
        EXPECT_EQ(mistakes, c.refused ? 1u : 0u) << log();
        EXPECT_EQ(count_lines("must be a number within the range of float64"), c.refused ? 1 : 0) << log();
        if (!c.refused) {
            EXPECT_EQ(plants.world_grid_size, c.read);
        }
    }
}

}  // namespace
