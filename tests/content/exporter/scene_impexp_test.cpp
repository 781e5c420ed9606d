// The exporter's scene types: descriptors and record order, defaults, the
// text form, the value rules of the reader, and ownership of materials.

#include "jx/content/exporter/scene_impexp.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "exporter_test_support.h"
#include "reflect/class_descriptor_check.h"
#include "jx/reflect/type_ids.h"

using namespace jx;

namespace {

using namespace exporter_test;
using jxtest::bytes_of;
using jxtest::value_record;

// Adds nothing to content_fixture. Tests that write files or read the log use it, while the
// descriptor tests need no fixture.
class scene_impexp : public jxtest::content_fixture {};

// For each type, the descriptor must give the type's name and list every member with its type name
// in this exact order. That order is the record order of the files, as kSceneText shows.
TEST(scene_impexp_types, descriptors_list_their_members_in_record_order)
{
    // Only material_list is a pointer list; the other three lists hold their items by value. This
    // is why the tests dereference material_list.items[i].
    const jxtest::class_case kCases[] = {
        {jxxglscene_impexp::GetType(), "jxxglscene_impexp", {
            {"material_list", "pointer_list_jxxglmaterial_impexp"},
            {"geometry_list", "list_jxxglgeometry_impexp"},
            {"reference_geometry_list", "list_jxxglgeometry_reference_impexp"},
            {"virtual_geometry_list", "list_jxxglgeometry_virtual_impexp"}}},
        {jxxglmaterial_impexp::GetType(), "jxxglmaterial_impexp", {
            {"name", "string8"}, {"shader_hint", "string8"},
            {"texture_list", "list_jx_jxtexture_index_pair_impexp"},
            {"uniform_list", "list_jx_shader_fixed_uniform_impexp"}}},
        {jx_jxtexture_index_pair_impexp::GetType(), "jx_jxtexture_index_pair_impexp", {
            {"channel", "string8"}, {"name", "string8"}, {"repeat_s", "bool"}, {"repeat_t", "bool"},
            {"uvscaling", "float32"}}},
        {jx_shader_fixed_uniform_impexp::GetType(), "jx_shader_fixed_uniform_impexp", {
            {"uniform_name", "string8"}, {"value_list", "list_float32"}}},
        {jxxglgeometry_impexp::GetType(), "jxxglgeometry_impexp", {
            {"id", "int32"}, {"name", "string8"}, {"matrix", "matrix4_float64"},
            {"matrix_local", "matrix4_float64"}, {"patch_list", "list_jxxglpatch_impexp"}}},
        {jxxglgeometry_reference_impexp::GetType(), "jxxglgeometry_reference_impexp", {
            {"name", "string8"}, {"matrix", "matrix4_float64"}, {"ref_id", "int32"}, {"ref_name", "string8"}}},
        {jxxglgeometry_virtual_impexp::GetType(), "jxxglgeometry_virtual_impexp", {
            {"name", "string8"}, {"matrix", "matrix4_float64"}}},
        {jxxglpatch_impexp::GetType(), "jxxglpatch_impexp", {
            {"num_vertices", "uint32"}, {"num_faces", "uint32"}, {"material_id", "int32"},
            {"vertex_format_size", "int32"}, {"vertex_attrib_size", "array_int32"},
            {"vertex_attrib_offset", "array_int32"}, {"vertex_list", "list_float64"},
            {"index_list", "list_uint32"}, {"face_attrib_list", "list_uint32"}}},
    };
    // Each case is checked and reported on its own, so one wrong descriptor does not hide the
    // others.
    for (const jxtest::class_case& c : kCases)
        jxtest::expect_class_descriptor(c);
}

// Objects made through each type's descriptor start with identity matrices, zero ids, uv scale 1,
// repeat flags off, no texture, and zero attribute sizes and offsets. Each object is handed back
// to the same descriptor to be destroyed.
TEST(scene_impexp_types, factories_make_default_objects)
{
    // The lambda compares all sixteen values for exact equality, with no tolerance. A default off
    // by rounding would fail.
    constexpr matrix4_float64 kIdentity = kMatrix4Identity;
    auto same_matrix = [](const matrix4_float64& a, const matrix4_float64& b) {
        return std::equal(std::begin(a.m), std::end(a.m), std::begin(b.m));
    };

    auto* geometry = static_cast<jxxglgeometry_impexp*>(jxxglgeometry_impexp::GetType()->CreateInstance());
    EXPECT_EQ(geometry->id, 0);
    EXPECT_TRUE(same_matrix(geometry->matrix, kIdentity));
    EXPECT_TRUE(same_matrix(geometry->matrix_local, kIdentity));
    jxxglgeometry_impexp::GetType()->DestroyInstance(geometry);

    auto* entry = static_cast<jx_jxtexture_index_pair_impexp*>(
        jx_jxtexture_index_pair_impexp::GetType()->CreateInstance());
    EXPECT_EQ(entry->uvscaling, 1.0f);
    EXPECT_FALSE(entry->repeat_s);
    EXPECT_FALSE(entry->repeat_t);
    EXPECT_TRUE(entry->texture.IsEmpty());
    jx_jxtexture_index_pair_impexp::GetType()->DestroyInstance(entry);

    auto* patch = static_cast<jxxglpatch_impexp*>(jxxglpatch_impexp::GetType()->CreateInstance());
    EXPECT_EQ(patch->material_id, 0);
    EXPECT_EQ(patch->vertex_format_size, 0);
    // Covers every attribute slot. The text arrays show eight.
    for (uint32 i = 0; i < kImpexpAttribSlots; ++i) {
        EXPECT_EQ(patch->vertex_attrib_size[i], 0);
        EXPECT_EQ(patch->vertex_attrib_offset[i], 0);
    }
    jxxglpatch_impexp::GetType()->DestroyInstance(patch);

    // A loop over a single type. Only the reference descriptor is checked this way.
    for (const jxtype_descriptor* type : {jxxglgeometry_reference_impexp::GetType()}) {
        auto* reference = static_cast<jxxglgeometry_reference_impexp*>(type->CreateInstance());
        EXPECT_TRUE(same_matrix(reference->matrix, kIdentity));
        EXPECT_EQ(reference->ref_id, 0);
        type->DestroyInstance(reference);
    }
    // The virtual geometry has only a name and a matrix, so the matrix is the one default to
    // check.
    auto* virtual_geometry =
        static_cast<jxxglgeometry_virtual_impexp*>(jxxglgeometry_virtual_impexp::GetType()->CreateInstance());
    EXPECT_TRUE(same_matrix(virtual_geometry->matrix, kIdentity));
    jxxglgeometry_virtual_impexp::GetType()->DestroyInstance(virtual_geometry);
}

// A scene with one item of every kind, in the text form the reader takes.
const char kSceneText[] =
    "<[file][][]\n"
    "    <[jxxglscene_impexp][][]\n"
    "        <[pointer_list_jxxglmaterial_impexp][material_list][]\n"
    "            <[jxxglmaterial_impexp][element][0]\n"
    "                <[string8][name][stone]>\n"
    "                <[string8][shader_hint][lit]>\n"
    "                <[list_jx_jxtexture_index_pair_impexp][texture_list][]\n"
    "                    <[jx_jxtexture_index_pair_impexp][element][0]\n"
    "                        <[string8][channel][diffuse]>\n"
    "                        <[string8][name][tex/rock.png]>\n"
    "                        <[bool][repeat_s][true]>\n"
    "                        <[bool][repeat_t][false]>\n"
    "                        <[float32][uvscaling][2]>\n"
    "                    >\n"
    "                >\n"
    "                <[list_jx_shader_fixed_uniform_impexp][uniform_list][]\n"
    "                    <[jx_shader_fixed_uniform_impexp][element][0]\n"
    "                        <[string8][uniform_name][tint]>\n"
    "                        <[list_float32][value_list][0.5 1 ]>\n"
    "                    >\n"
    "                >\n"
    "            >\n"
    "        >\n"
    "        <[list_jxxglgeometry_impexp][geometry_list][]\n"
    "            <[jxxglgeometry_impexp][element][0]\n"
    "                <[int32][id][7]>\n"
    "                <[string8][name][box]>\n"
    "                <[matrix4_float64][matrix][1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1]>\n"
    "                <[matrix4_float64][matrix_local][1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1]>\n"
    "                <[list_jxxglpatch_impexp][patch_list][]\n"
    "                    <[jxxglpatch_impexp][element][0]\n"
    "                        <[uint32][num_vertices][3]>\n"
    "                        <[uint32][num_faces][1]>\n"
    "                        <[int32][material_id][0]>\n"
    "                        <[int32][vertex_format_size][3]>\n"
    "                        <[array_int32][vertex_attrib_size][3 0 0 0 0 0 0 0 ]>\n"
    "                        <[array_int32][vertex_attrib_offset][0 0 0 0 0 0 0 0 ]>\n"
    "                        <[list_float64][vertex_list][0 0 0 1 0 0 0.1 1 0 ]>\n"
    "                        <[list_uint32][index_list][0 1 2 ]>\n"
    "                        <[list_uint32][face_attrib_list][1 ]>\n"
    "                    >\n"
    "                >\n"
    "            >\n"
    "        >\n"
    "        <[list_jxxglgeometry_reference_impexp][reference_geometry_list][]\n"
    "            <[jxxglgeometry_reference_impexp][element][0]\n"
    "                <[string8][name][box_copy]>\n"
    "                <[matrix4_float64][matrix][1 0 0 0 0 1 0 0 0 0 1 0 5 0 0 1]>\n"
    "                <[int32][ref_id][7]>\n"
    "                <[string8][ref_name][box]>\n"
    "            >\n"
    "        >\n"
    "        <[list_jxxglgeometry_virtual_impexp][virtual_geometry_list][]\n"
    "            <[jxxglgeometry_virtual_impexp][element][0]\n"
    "                <[string8][name][eyepoint]>\n"
    "                <[matrix4_float64][matrix][1 0 0 0 0 1 0 0 0 0 1 0 0 0 9 1]>\n"
    "            >\n"
    "        >\n"
    "    >\n"
    ">\n";

// Reads kSceneText into a scene and checks a value from each member group. It then writes the
// scene back as text and expects identical bytes. Layout, number format and trailing spaces must
// all match what the writer produces.
TEST_F(scene_impexp, text_form_reads_and_writes_every_member)
{
    jxxglscene_impexp scene;
    ASSERT_TRUE(load_into(scene, kSceneText)) << log();
    ASSERT_EQ(scene.material_list.count, 1u);
    const jxxglmaterial_impexp& material = *scene.material_list.items[0];
    EXPECT_TRUE(material.name == string8("stone"));
    EXPECT_TRUE(material.shader_hint == string8("lit"));
    ASSERT_EQ(material.texture_list.count, 1u);
    EXPECT_TRUE(material.texture_list.items[0].channel == string8("diffuse"));
    EXPECT_TRUE(material.texture_list.items[0].name == string8("tex/rock.png"));
    EXPECT_TRUE(material.texture_list.items[0].repeat_s);
    EXPECT_FALSE(material.texture_list.items[0].repeat_t);
    // The text "2" reads as 2.0f.
    EXPECT_EQ(material.texture_list.items[0].uvscaling, 2.0f);
    ASSERT_EQ(material.uniform_list.count, 1u);
    EXPECT_TRUE(material.uniform_list.items[0].uniform_name == string8("tint"));
    ASSERT_EQ(material.uniform_list.items[0].value_list.count, 2u);
    // "0.5 1 " ends in a space, yet the list holds exactly two values.
    EXPECT_EQ(material.uniform_list.items[0].value_list.items[1], 1.0f);

    ASSERT_EQ(scene.geometry_list.count, 1u);
    const jxxglgeometry_impexp& geometry = scene.geometry_list.items[0];
    EXPECT_EQ(geometry.id, 7);
    EXPECT_EQ(geometry.matrix.m[14], 3.0);
    ASSERT_EQ(geometry.patch_list.count, 1u);
    const jxxglpatch_impexp& patch = geometry.patch_list.items[0];
    EXPECT_EQ(patch.num_vertices, 3u);
    EXPECT_EQ(patch.vertex_format_size, 3);
    EXPECT_EQ(patch.vertex_attrib_size[0], 3);
    ASSERT_EQ(patch.vertex_list.count, 9u);
    // The text 0.1 must read as the same double the literal gives.
    EXPECT_EQ(patch.vertex_list.items[6], 0.1);
    ASSERT_EQ(patch.face_attrib_list.count, 1u);
    EXPECT_EQ(patch.face_attrib_list.items[0], 1u);

    ASSERT_EQ(scene.reference_geometry_list.count, 1u);
    EXPECT_EQ(scene.reference_geometry_list.items[0].ref_id, 7);
    // m[12] of the reference comes from its thirteenth matrix value, 5.
    EXPECT_EQ(scene.reference_geometry_list.items[0].matrix.m[12], 5.0);
    ASSERT_EQ(scene.virtual_geometry_list.count, 1u);
    EXPECT_EQ(scene.virtual_geometry_list.items[0].matrix.m[14], 9.0);

    // The writer must reproduce each value's text exactly. For example, uvscaling must come out as
    // "2" with no decimal point, and value lists as "0.5 1 " with the trailing space.
    EXPECT_EQ(text_of(scene), kSceneText);
}

// A file that names only some members. Those it leaves out keep their defaults: uvscaling 1 and
// the identity matrix. Array slots past the two values given stay 0.
TEST_F(scene_impexp, members_a_file_lacks_keep_their_defaults)
{
    jxxglscene_impexp scene;
    ASSERT_TRUE(load_into(scene,
        "<[file][][]\n"
        "    <[jxxglscene_impexp][][]\n"
        "        <[pointer_list_jxxglmaterial_impexp][material_list][]\n"
        "            <[jxxglmaterial_impexp][element][0]\n"
        "                <[list_jx_jxtexture_index_pair_impexp][texture_list][]\n"
        "                    <[jx_jxtexture_index_pair_impexp][element][0]\n"
        "                        <[string8][channel][diffuse]>\n"
        "                    >\n"
        "                >\n"
        "            >\n"
        "        >\n"
        "        <[list_jxxglgeometry_impexp][geometry_list][]\n"
        "            <[jxxglgeometry_impexp][element][0]\n"
        "                <[list_jxxglpatch_impexp][patch_list][]\n"
        "                    <[jxxglpatch_impexp][element][0]\n"
        "                        <[array_int32][vertex_attrib_size][3 3 ]>\n"
        "                    >\n"
        "                >\n"
        "            >\n"
        "        >\n"
        "    >\n"
        ">\n")) << log();
    ASSERT_EQ(scene.material_list.count, 1u);
    ASSERT_EQ(scene.material_list.items[0]->texture_list.count, 1u);
    EXPECT_EQ(scene.material_list.items[0]->texture_list.items[0].uvscaling, 1.0f);
    ASSERT_EQ(scene.geometry_list.count, 1u);
    const jxxglgeometry_impexp& geometry = scene.geometry_list.items[0];
    EXPECT_EQ(geometry.matrix.m[0], 1.0);
    EXPECT_EQ(geometry.matrix.m[5], 1.0);
    // m[12] stays 0, as in the identity matrix.
    EXPECT_EQ(geometry.matrix.m[12], 0.0);
    ASSERT_EQ(geometry.patch_list.count, 1u);
    const jxxglpatch_impexp& patch = geometry.patch_list.items[0];
    // Only the first two sizes come from the file. The remaining six stay at their default of 0.
    const int32 want_sizes[kImpexpAttribSlots] = {3, 3, 0, 0, 0, 0, 0, 0};
    for (uint32 i = 0; i < kImpexpAttribSlots; ++i) {
        EXPECT_EQ(patch.vertex_attrib_size[i], want_sizes[i]) << i;
        EXPECT_EQ(patch.vertex_attrib_offset[i], 0) << i;
    }
}

// Text that begins with "true" in any letter case reads as true, even with more words after it.
// Anything else reads as false, including "1", "yes" and the cut-short "tru".
TEST_F(scene_impexp, repeat_flags_read_true_only_from_the_word_true)
{
    struct Case { const char* text; bool want; };
    const Case kCases[] = {
        {"true", true},
        {"TRUE", true},
        {"True", true},
        {"trUE and more", true},
        {"1", false},
        {"yes", false},
        {"tru", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        jx_jxtexture_index_pair_impexp entry;
        // Builds a file whose root is a single texture entry, holding only the repeat_s record
        // with the case's text.
        ASSERT_TRUE(load_into(entry, std::string("<[file][][]\n    <[jx_jxtexture_index_pair_impexp][][]\n"
                                                 "        <[bool][repeat_s][") + c.text + "]>\n    >\n>\n"));
        EXPECT_EQ(entry.repeat_s, c.want);
    }
}

// The record keeps only whole float64 values. A 20-byte payload gives two values and ignores 4
// bytes. A 7-byte payload gives none. The read replaces whatever the list held before.
TEST_F(scene_impexp, binary_value_lists_take_the_whole_elements_of_a_record)
{
    struct Case { size_t payload; uint64 want; };
    const Case kCases[] = {
        {20, 2},  // two float64 and 4 bytes over
        {7, 0},   // not one whole element
        {16, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.payload);
        std::string values;
        for (double v : {1.5, -2.0, 3.0})
            values += bytes_of(v);
        jxxglpatch_impexp patch;
        // If the read appended rather than replaced, a 16-byte payload would leave three values,
        // not two.
        patch.vertex_list.Append(9.0);  // dropped by the read
        // binary_file wraps the single value record in a binary file whose root is the patch.
        ASSERT_TRUE(load_into(patch, jxtest::binary_file("jxxglpatch_impexp",
            value_record(jxtype_id::kFloat64, "vertex_list", values.substr(0, c.payload)))));
        ASSERT_EQ(patch.vertex_list.count, c.want);
        // Checks the first two values when two whole values are expected.
        if (c.want == 2) {
            EXPECT_EQ(patch.vertex_list.items[0], 1.5);
            EXPECT_EQ(patch.vertex_list.items[1], -2.0);
        }
    }
}

// Ten values meet eight slots. The first eight are taken in order, the last two are ignored, and
// the load still succeeds.
TEST_F(scene_impexp, attribute_arrays_take_at_most_eight_values)
{
    jxxglpatch_impexp patch;
    ASSERT_TRUE(load_into(patch,
        "<[file][][]\n    <[jxxglpatch_impexp][][]\n"
        "        <[array_int32][vertex_attrib_offset][1 2 3 4 5 6 7 8 9 10 ]>\n    >\n>\n"));
    for (uint32 i = 0; i < kImpexpAttribSlots; ++i)
        EXPECT_EQ(patch.vertex_attrib_offset[i], int32(i + 1));
}

// The pointer list holds separate objects, one per element. Moving a scene hands them over and
// leaves the source empty. Move assignment frees what the target held and takes over the moved
// objects.
TEST_F(scene_impexp, materials_are_separate_objects_the_scene_owns)
{
    jxxglscene_impexp scene;
    ASSERT_TRUE(load_into(scene,
        "<[file][][]\n"
        "    <[jxxglscene_impexp][][]\n"
        "        <[pointer_list_jxxglmaterial_impexp][material_list][]\n"
        "            <[jxxglmaterial_impexp][element][0]\n"
        "                <[string8][name][a]>\n"
        "            >\n"
        "            <[jxxglmaterial_impexp][element][1]\n"
        "                <[string8][name][b]>\n"
        "            >\n"
        "        >\n"
        "    >\n"
        ">\n"));
    ASSERT_EQ(scene.material_list.count, 2u);
    // Different addresses show that each element was made as its own object.
    EXPECT_NE(scene.material_list.items[0], scene.material_list.items[1]);
    EXPECT_TRUE(scene.material_list.items[1]->name == string8("b"));

    // Moving hands the materials over; the leak checker sees each deleted once.
    jxxglscene_impexp moved(std::move(scene));
    // The source is read after the move because the test expects the move to leave its material
    // list empty.
    EXPECT_EQ(scene.material_list.count, 0u);
    ASSERT_EQ(moved.material_list.count, 2u);
    jxxglscene_impexp assigned;
    add_material(assigned, s8("old"), s8(""));
    // The "old" material belongs to assigned until this line. The leak checker would report it if
    // the assignment did not delete it.
    assigned = std::move(moved);
    ASSERT_EQ(assigned.material_list.count, 2u);
    // The moved materials keep their order, with "a" first.
    EXPECT_TRUE(assigned.material_list.items[0]->name == string8("a"));
}

}  // namespace
