// Lights configurations: the record order, loading in every form, lower-case
// group names, defaults of lights a file gives only in part, and failures.
#include <string>

#include "content_test_support.h"
#include "jx/content/lights_config.h"
#include "jx/reflect/type_ids.h"

using namespace jx;

namespace {

using jxtest::bytes_of;
using jxtest::list_record;
using jxtest::string_bytes;
using jxtest::value_record;

// An empty subclass that gives the tests below the shared content fixture under their own suite
// name.
class lights_config : public jxtest::content_fixture {};

TEST_F(lights_config, text_form_lists_members_in_record_order)
{
    // One group holding one light built with its constructor is enough to print every light member
    // at its default. The golden text therefore also records those defaults.
    jxlights_config config;
    config.light_groups.Append(jxlight_config_group());
    config.light_groups.items[0].name = string8u("apron");
    config.light_groups.items[0].lights.Append(jxlight_config_light());
    // The golden fixes the member order and the number formatting. The float32 members print at
    // float64 precision: the colour's 248/255 stored as float32 prints as 0.972549021244049, and
    // the cone's 0.9f prints as 0.899999976158142.
    EXPECT_EQ(text_of(config),
        "<[file][][]\n"
        "    <[jxlights_config][][]\n"
        "        <[list_jxlight_config_group][light_groups][]\n"
        "            <[jxlight_config_group][element][0]\n"
        "                <[string8u][name][apron]>\n"
        "                <[list_jxlight_config_light][lights][]\n"
        "                    <[jxlight_config_light][element][0]\n"
        "                        <[vector3_float64][position][0 0 0]>\n"
        "                        <[vector3_float64][direction][0 0 -1]>\n"
        "                        <[vector4_float32][color][0.972549021244049 0.933333337306976 0.890196084976196 1]>\n"
        "                        <[float32][intensity][5]>\n"
        "                        <[float32][radius][50]>\n"
        "                        <[vector2_float32][cone][0.5 0.899999976158142]>\n"
        "                    >\n"
        "                >\n"
        "            >\n"
        "        >\n"
        "    >\n"
        ">\n");
}

TEST_F(lights_config, binary_form_matches_a_file_written_by_hand)
{
    jxlights_config config;
    config.light_groups.Append(jxlight_config_group());
    config.light_groups.items[0].name = string8u("rwy");
    jxlight_config_light light;
    // Only position and intensity move away from their defaults. The golden below must still show
    // every other light member at its constructor value.
    light.position = {1, 2, 3};
    light.intensity = 2;
    config.light_groups.items[0].lights.Append(light);

    // Each member is one value record made of a type id, a name and the raw value bytes. The
    // colour is computed as float32 divisions so that its bytes equal the default colour bit for
    // bit.
    const std::string light_members =
        value_record(jxtype_id::kVector3Float64, "position", bytes_of(1.0) + bytes_of(2.0) + bytes_of(3.0)) +
        value_record(jxtype_id::kVector3Float64, "direction", bytes_of(0.0) + bytes_of(0.0) + bytes_of(-1.0)) +
        value_record(jxtype_id::kVector4Float32, "color",
                     bytes_of(248.0f / 255.0f) + bytes_of(238.0f / 255.0f) + bytes_of(227.0f / 255.0f) +
                         bytes_of(1.0f)) +
        value_record(jxtype_id::kFloat32, "intensity", bytes_of(2.0f)) +
        value_record(jxtype_id::kFloat32, "radius", bytes_of(50.0f)) +
        value_record(jxtype_id::kVector2Float32, "cone", bytes_of(0.5f) + bytes_of(0.9f));
    // The group's members are its name followed by a list record whose single element holds the
    // light's member bytes.
    const std::string group_members = value_record(jxtype_id::kString8u, "name", string_bytes("rwy")) +
                                      list_record("jxlight_config_light", "lights", {light_members});
    // binary_file wraps the top-level list in the file record of type jxlights_config.
    const std::string golden = jxtest::binary_file(
        "jxlights_config", list_record("jxlight_config_group", "light_groups", {group_members}));
    EXPECT_EQ(binary_of(config), golden);
}

TEST_F(lights_config, load_lower_cases_group_names_and_keeps_light_fields)
{
    // The group name mixes upper and lower case. The second light gives only a position, so it
    // tests the defaults of a light given in part.
    write("lights.jxc",
          "<[file][][]\n<[jxlights_config][][]\n"
          "<[list_jxlight_config_group][light_groups][]\n"
          "  <[jxlight_config_group][element][0]\n"
          "    <[string8u][name][Apron_NORTH-1]>\n"
          "    <[list_jxlight_config_light][lights][]\n"
          "      <[jxlight_config_light][element][0]\n"
          "        <[vector3_float64][position][1 2 3]>\n"
          "        <[vector3_float64][direction][0 1 0]>\n"
          "        <[vector4_float32][color][0.25 0.5 0.75 0.5]>\n"
          "        <[float32][intensity][7.5]>\n"
          "        <[float32][radius][12]>\n"
          "        <[vector2_float32][cone][0.25 0.75]>\n"
          "      >\n"
          "      <[jxlight_config_light][element][1]\n"
          "        <[vector3_float64][position][4 5 6]>\n"
          "      >\n"
          "    >\n"
          "  >\n"
          ">\n>\n>\n");
    jxlights_config config;
    ASSERT_TRUE(jxlights_config::Load(path("lights.jxc"), config));
    ASSERT_EQ(config.light_groups.count, 1u);
    const jxlight_config_group& group = config.light_groups.items[0];
    // Load lower-cases the group name: "Apron_NORTH-1" becomes "apron_north-1", and the digit,
    // underscore and hyphen are unchanged.
    EXPECT_EQ(group.name, string8u("apron_north-1"));
    ASSERT_EQ(group.lights.count, 2u);

    // The first light gives every member, so each value must come back exactly as written.
    const jxlight_config_light& written = group.lights.items[0];
    EXPECT_EQ(written.position.z, 3);
    EXPECT_EQ(written.direction.y, 1);
    EXPECT_EQ(written.color.x, 0.25f);
    EXPECT_EQ(written.color.w, 0.5f);
    EXPECT_EQ(written.intensity, 7.5f);
    EXPECT_EQ(written.radius, 12.0f);
    EXPECT_EQ(written.cone.y, 0.75f);

    // The second light's missing members must keep the constructor defaults. They are checked both
    // against a freshly built light and against the literal values from the golden text above.
    const jxlight_config_light& partial = group.lights.items[1];
    const jxlight_config_light fresh;
    EXPECT_EQ(partial.position.x, 4);
    EXPECT_EQ(partial.direction.z, -1);
    EXPECT_EQ(partial.color.x, fresh.color.x);
    EXPECT_EQ(partial.color.y, 238.0f / 255.0f);
    EXPECT_EQ(partial.color.w, 1.0f);
    EXPECT_EQ(partial.intensity, 5.0f);
    EXPECT_EQ(partial.radius, 50.0f);
    EXPECT_EQ(partial.cone.x, 0.5f);
    EXPECT_EQ(partial.cone.y, 0.9f);
}

TEST_F(lights_config, binary_and_compressed_files_load_alike)
{
    jxlights_config source;
    source.light_groups.Append(jxlight_config_group());
    source.light_groups.items[0].name = string8u("TAXI");
    source.light_groups.items[0].lights.Append(jxlight_config_light());
    // The radius moves off its default of 50 so that a member value is seen to survive each of the
    // three forms.
    source.light_groups.items[0].lights.items[0].radius = 20;
    const jxobject_ref ref{jxlights_config::GetType(), &source};
    jx2file saver;
    // The same object is saved three times, with the last two arguments set to (0,0), (1,3) and
    // (2,3). Load must read each file alike.
    ASSERT_TRUE(saver.SaveFile(path("plain.jxc"), ref, 0, 0));
    ASSERT_TRUE(saver.SaveFile(path("lzham.jxc"), ref, 1, 3));
    ASSERT_TRUE(saver.SaveFile(path("zlib.jxc"), ref, 2, 3));
    // Each form must come back with "TAXI" lower-cased to "taxi", so the lower-casing happens in
    // Load whatever the file's form.
    for (const char* name : {"plain.jxc", "lzham.jxc", "zlib.jxc"}) {
        SCOPED_TRACE(name);
        jxlights_config config;
        ASSERT_TRUE(jxlights_config::Load(path(name), config));
        ASSERT_EQ(config.light_groups.count, 1u);
        EXPECT_EQ(config.light_groups.items[0].name, string8u("taxi"));
        ASSERT_EQ(config.light_groups.items[0].lights.count, 1u);
        EXPECT_EQ(config.light_groups.items[0].lights.items[0].radius, 20.0f);
    }
}

TEST_F(lights_config, a_file_without_groups_loads_empty)
{
    // The config record carries no light_groups list. Load still succeeds, and the list is left
    // empty rather than treated as an error.
    write("none.jxc", "<[file][][]\n<[jxlights_config][][]\n>\n>\n");
    jxlights_config config;
    EXPECT_TRUE(jxlights_config::Load(path("none.jxc"), config));
    EXPECT_EQ(config.light_groups.count, 0u);
}

TEST_F(lights_config, missing_and_empty_files_fail_with_the_reader_line)
{
    // Only the empty file is written; "missing.jxc" never exists.
    write("empty.jxc", "");
    struct Case { const char* name; const char* reason; };
    // The missing file's log line ends with the system's reason. The empty file's line has nothing
    // after the quoted path.
    for (const Case& c : {Case{"missing.jxc", ": No such file or directory"}, Case{"empty.jxc", ""}}) {
        SCOPED_TRACE(c.name);
        jxlights_config config;
        EXPECT_FALSE(jxlights_config::Load(path(c.name), config));
        // The whole log line is matched, including the two spaces after "ERROR:" and the quotes
        // around the path. On failure the full log is printed.
        EXPECT_NE(log().find("ERROR:  (jx2file::LoadFile failed. error loading file '" +
                             std::string(path(c.name).ToUtf8().AsStringView()) + "'" + c.reason + ")\n"),
                  std::string::npos)
            << log();
    }
}

}  // namespace
