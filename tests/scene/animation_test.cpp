// Animations: defaults, stored form and animation files.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <iterator>
#include <fstream>
#include <string>
#include <vector>

#include "jx/scene/animation.h"
#include "jx/reflect/member_descriptor.h"
#include "reflect/property_test_support.h"
#include "scene_test_fixtures.h"
#include "jx/reflect/type_descriptor.h"

using namespace jx;

namespace {

namespace fs = std::filesystem;

// Tests the animation types: their default values and reflected type descriptors, their exact text
// form against a golden string, and the save and load functions that write a compressed file, a
// text file, or both. fill builds an animation whose values are all distinct, and expect_filled
// checks them after a round trip. The bone id lies above 2^31, so a signed 32-bit read of it would
// fail the check. The file tests use the animation_file fixture, which holds a scoped_log_folder
// for the test's lifetime, and they write files by relative names.
std::string str(const string8u& s) { return std::string(s.AsStringView()); }

jxpath path_of(const char* s) { return jxpath(jxstring_view::FromCString(s)); }

// Checks the default frame: time zero, x zero and orientation (1,0,0,0), with q[0] as the leading
// component. y, z and q[2] are not checked.
void expect_identity_frame(const jxxgl_animation_frame& f)
{
    EXPECT_EQ(f.time, 0.0);
    EXPECT_EQ(f.position.x, 0.0);
    EXPECT_EQ(f.orientation.q[0], 1.0);
    EXPECT_EQ(f.orientation.q[1], 0.0);
    EXPECT_EQ(f.orientation.q[3], 0.0);
}

// Derives the position from x, so x=2 gives (2,-2,4). The orientation is (qw,0.5,0.25,0.125), so
// each component can be told apart after a round trip.
jxxgl_animation_frame frame(float64 time, float64 x, float64 qw)
{
    jxxgl_animation_frame f;
    f.time = time;
    f.position = {x, -x, 2 * x};
    f.orientation = {{qw, 0.5, 0.25, 0.125}};
    return f;
}

// Gives the first bone a base frame and two keyframes. The second bone keeps every default except
// its id. The single sequence gets two geometry names and one frame. expect_filled checks exactly
// these values.
void fill(jxxgl_animation& a)
{
    a.duration = 2.5;
    jxxgl_animation_bone* bone = a.bone_list.AppendDefault();
    bone->id = 4000000000u;  // above 2^31
    bone->base_position = frame(0, 1, 0.5);
    bone->frame_data_list.Append(frame(0, 1, 1));
    bone->frame_data_list.Append(frame(1.25, 2, 0.75));
    a.bone_list.AppendDefault()->id = 3;
    jxxgl_animation_sequence* sequence = a.sequence_list.AppendDefault();
    sequence->geometry_name_list.Append(string8u("door_left"));
    sequence->geometry_name_list.Append(string8u("door_right"));
    sequence->geometry_name = string8u("doors");
    sequence->frame_data_list.Append(frame(0.5, 3, 1));
}

// Samples one component per field written by fill. The ASSERTs on counts stop the check before it
// indexes past a shorter list.
void expect_filled(const jxxgl_animation& a)
{
    EXPECT_EQ(a.duration, 2.5);
    ASSERT_EQ(a.bone_list.count, 2u);
    const jxxgl_animation_bone& bone = a.bone_list.items[0];
    EXPECT_EQ(bone.id, 4000000000u);
    EXPECT_EQ(bone.base_position.position.z, 2.0);
    EXPECT_EQ(bone.base_position.orientation.q[0], 0.5);
    ASSERT_EQ(bone.frame_data_list.count, 2u);
    EXPECT_EQ(bone.frame_data_list.items[1].time, 1.25);
    EXPECT_EQ(bone.frame_data_list.items[1].position.y, -2.0);
    EXPECT_EQ(bone.frame_data_list.items[1].orientation.q[3], 0.125);
    EXPECT_EQ(a.bone_list.items[1].id, 3u);
    // The second bone's base_position was never set, so it must come back as the default identity
    // frame.
    expect_identity_frame(a.bone_list.items[1].base_position);
    ASSERT_EQ(a.sequence_list.count, 1u);
    const jxxgl_animation_sequence& sequence = a.sequence_list.items[0];
    ASSERT_EQ(sequence.geometry_name_list.count, 2u);
    EXPECT_EQ(str(sequence.geometry_name_list.items[1]), "door_right");
    EXPECT_EQ(str(sequence.geometry_name), "doors");
    ASSERT_EQ(sequence.frame_data_list.count, 1u);
    EXPECT_EQ(sequence.frame_data_list.items[0].position.x, 3.0);
}

TEST(animation, defaults_and_descriptors)
{
    jxxgl_animation a;
    EXPECT_EQ(a.duration, 0.0);
    EXPECT_EQ(a.aux_value, 1.0);
    EXPECT_EQ(a.bone_list.count, 0u);
    // Creating through the type descriptor must apply the same defaults as the constructor. The
    // instance is released through DestroyInstance of the same descriptor.
    auto* f = static_cast<jxxgl_animation_frame*>(jxxgl_animation_frame::GetType()->CreateInstance());
    expect_identity_frame(*f);
    jxxgl_animation_frame::GetType()->DestroyInstance(f);

    // Each case gives a type's reflected name and its members, in order, with their type names.
    // aux_value is not among jxxgl_animation's members.
    struct Case {
        const jxtype_descriptor* type;
        const char* name;
        std::vector<std::pair<const char*, const char*>> members;
    };
    const Case kCases[] = {
        {jxxgl_animation::GetType(), "jxxgl_animation",
         {{"duration", "float64"}, {"bone_list", "list_jxxgl_animation_bone"},
          {"sequence_list", "list_jxxgl_animation_sequence"}}},
        {jxxgl_animation_bone::GetType(), "jxxgl_animation_bone",
         {{"id", "uint32"}, {"base_position", "jxxgl_animation_frame"},
          {"frame_data_list", "list_jxxgl_animation_frame"}}},
        {jxxgl_animation_frame::GetType(), "jxxgl_animation_frame",
         {{"time", "float64"}, {"position", "vector3_float64"}, {"orientation", "quaternion_float64"}}},
        {jxxgl_animation_sequence::GetType(), "jxxgl_animation_sequence",
         {{"geometry_name_list", "list_string8u"}, {"geometry_name", "string8u"},
          {"frame_data_list", "list_jxxgl_animation_frame"}}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(c.type->name.AsStringView()), c.name);
        // The type id must equal the string hash of the name, taken over its bytes without the
        // terminator.
        EXPECT_EQ(c.type->type_id, jxstringhash(c.name, std::strlen(c.name)).value);
        ASSERT_EQ(c.type->members.count, c.members.size());
        // Members are compared by index, so the reflected order matters as well as the set.
        for (uint64 i = 0; i < c.members.size(); ++i) {
            string8u type_name;
            c.type->members.items[i]->GetTypeName(type_name);
            EXPECT_EQ(std::string(c.type->members.items[i]->name.AsStringView()), c.members[i].first);
            EXPECT_EQ(str(type_name), c.members[i].second);
        }
    }
}

TEST(animation, text_form_matches_the_golden_file)
{
    jxxgl_animation a;
    a.duration = 1.5;
    jxxgl_animation_bone* bone = a.bone_list.AppendDefault();
    bone->id = 7;
    bone->frame_data_list.Append(frame(0.5, 1, 1));
    a.sequence_list.AppendDefault()->geometry_name = string8u("arm");
    a.sequence_list.items[0].geometry_name_list.Append(string8u("arm"));
    // Each node is <[type][name][value]>, and its children are indented four more spaces. List
    // elements are named element and carry their index as their value. A string list is written as
    // its items, each followed by a space, as in 'arm '. The unset base_position is still written
    // with its default values.
    const char kText[] =
        "<[file][][]\n"
        "    <[jxxgl_animation][][]\n"
        "        <[float64][duration][1.5]>\n"
        "        <[list_jxxgl_animation_bone][bone_list][]\n"
        "            <[jxxgl_animation_bone][element][0]\n"
        "                <[uint32][id][7]>\n"
        "                <[jxxgl_animation_frame][base_position][]\n"
        "                    <[float64][time][0]>\n"
        "                    <[vector3_float64][position][0 0 0]>\n"
        "                    <[quaternion_float64][orientation][1 0 0 0]>\n"
        "                >\n"
        "                <[list_jxxgl_animation_frame][frame_data_list][]\n"
        "                    <[jxxgl_animation_frame][element][0]\n"
        "                        <[float64][time][0.5]>\n"
        "                        <[vector3_float64][position][1 -1 2]>\n"
        "                        <[quaternion_float64][orientation][1 0.5 0.25 0.125]>\n"
        "                    >\n"
        "                >\n"
        "            >\n"
        "        >\n"
        "        <[list_jxxgl_animation_sequence][sequence_list][]\n"
        "            <[jxxgl_animation_sequence][element][0]\n"
        "                <[list_string8u][geometry_name_list][arm ]>\n"
        "                <[string8u][geometry_name][arm]>\n"
        "                <[list_jxxgl_animation_frame][frame_data_list][]\n"
        "                >\n"
        "            >\n"
        "        >\n"
        "    >\n"
        ">\n";
    // Writes through the reflected type and compares the whole text byte for byte.
    EXPECT_EQ(jxtest::write_text({jxxgl_animation::GetType(), &a}), kText);

    // A frame without an orientation entry keeps the identity.
    std::string without = kText;
    const std::string line = "                        <[quaternion_float64][orientation][1 0.5 0.25 0.125]>\n";
    // find returns the first match. That match is the keyframe's orientation, because
    // base_position's orientation has the value 1 0 0 0.
    without.erase(without.find(line), line.size());
    jxxgl_animation back;
    // The load must accept the absent member instead of failing, and it must leave the default
    // orientation in place.
    ASSERT_TRUE(jxtest::load_bytes(without, {jxxgl_animation::GetType(), &back}));
    ASSERT_EQ(back.bone_list.items[0].frame_data_list.count, 1u);
    EXPECT_EQ(back.bone_list.items[0].frame_data_list.items[0].time, 0.5);
    EXPECT_EQ(back.bone_list.items[0].frame_data_list.items[0].orientation.q[0], 1.0);
    EXPECT_EQ(back.bone_list.items[0].frame_data_list.items[0].orientation.q[1], 0.0);
}

class animation_file : public ::testing::Test {
protected:
    scene_test::scoped_log_folder log;
};

TEST_F(animation_file, round_trips_in_both_forms)
{
    jxxgl_animation a;
    fill(a);
    // The first path gets the compressed file and the second gets the text file. Both are then
    // loaded back the same way.
    ASSERT_TRUE(jxxgl_save_animation(a, path_of("walk.jxa"), path_of("walk.jxa.txt")));
    for (const char* name : {"walk.jxa", "walk.jxa.txt"}) {
        SCOPED_TRACE(name);
        jxxgl_animation back;
        // aux_value is set before loading. This shows that loading keeps members the file does not
        // hold instead of resetting them.
        back.aux_value = 2.5;
        ASSERT_TRUE(jxxgl_load_animation(back, path_of(name)));
        expect_filled(back);
        EXPECT_EQ(back.aux_value, 2.5);  // not in the file
    }
    // Reads the first 8 bytes in host byte order and compares them with the value the test expects
    // at the start of the compressed form.
    std::ifstream in("walk.jxa", std::ios::binary);
    uint64_t first = 0;
    in.read(reinterpret_cast<char*>(&first), 8);
    EXPECT_EQ(first, 0xb7eb3cb7c724feb5ull);  // the compressed form
}

TEST_F(animation_file, saves_only_what_is_asked)
{
    jxxgl_animation a;
    fill(a);
    // Counts the entries in the working folder. This shows that saving with two empty paths writes
    // nothing and still returns true.
    const auto files_before = std::distance(fs::directory_iterator("."), fs::directory_iterator());
    EXPECT_TRUE(jxxgl_save_animation(a, jxpath(), jxpath()));
    EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), files_before);
    EXPECT_TRUE(jxxgl_save_animation(a, jxpath(), path_of("only.txt")));
    EXPECT_TRUE(fs::exists("only.txt"));
    EXPECT_TRUE(jxxgl_save_animation(a, path_of("only.jxa"), jxpath()));
    EXPECT_TRUE(fs::exists("only.jxa"));
    // The compressed write fails, the text one still happens.
    EXPECT_FALSE(jxxgl_save_animation(a, path_of("missing/folder/x.jxa"), path_of("still.txt")));
    EXPECT_TRUE(fs::exists("still.txt"));
    // A failing text write also makes the call return false, even though the compressed path is
    // valid.
    EXPECT_FALSE(jxxgl_save_animation(a, path_of("fine.jxa"), path_of("missing/folder/x.txt")));
}

TEST_F(animation_file, unreadable_files_fail)
{
    jxxgl_animation a;
    // A missing file and a file of 64 'x' bytes both fail. After the failed load the animation
    // still has no bones.
    EXPECT_FALSE(jxxgl_load_animation(a, path_of("none.jxa")));
    std::ofstream("garbage.jxa") << std::string(64, 'x');
    EXPECT_FALSE(jxxgl_load_animation(a, path_of("garbage.jxa")));
    EXPECT_EQ(a.bone_list.count, 0u);
}

}  // namespace
