// Converting exporter scenes into the engine's scene model: every member of
// every item, the items left out with their lines, material positions of
// patches after a material is left out, and the float32 narrowing.

#include "jx/content/exporter/scene_impexp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "exporter_test_support.h"
#include "jx/scene/texture_cache.h"
#include "jx/scene/texture_index.h"

using namespace jx;

namespace {

using namespace exporter_test;

// content_fixture supplies log(), the text logged during the test; logged is a plain substring
// search of it.
class scene_impexp_convert : public jxtest::content_fixture {
protected:
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
};

// Converts one item of every kind and checks each member of the engine scene, then checks that the
// exporter scene is unchanged.
TEST_F(scene_impexp_convert, every_member_reaches_the_engine_scene)
{
    // 16 bytes of 7, the RGBA pixels of the 2 x 2 texture.
    jxlist<uint8> pixels(16, uint8(7));
    jxtexture texture =
        jxtexture_create_2d(string8("rock"), kTextureTypeRGBA, 2, 2, &pixels, true, 0, 0, 0, 0.0f, true);

    jxxglscene_impexp source;
    jxxglmaterial_impexp* material = add_material(source, s8("stone"), s8("lit"));
    jx_jxtexture_index_pair_impexp* entry = add_texture(*material, "diffuse", s8("tex/Rock.png"));
    entry->repeat_s = true;
    entry->uvscaling = 2.0f;
    entry->texture = texture;
    jx_shader_fixed_uniform_impexp* uniform = material->uniform_list.AppendDefault();
    uniform->uniform_name = s8("tint");
    for (float32 v : {0.2f, 0.4f, 0.6f})
        uniform->value_list.Append(v);
    jxxglgeometry_impexp* geometry = add_geometry(source, 7, s8("box"));
    geometry->matrix.m[12] = 10.0;
    geometry->matrix_local.m[12] = 99.0;
    geometry->patch_list.Append(triangle_patch(0));
    jxxglpatch_impexp& patch = geometry->patch_list.Last();
    // The first value of the second vertex; it must come back as 0.1f after narrowing to float32.
    patch.vertex_list.items[8] = 0.1;
    // The written vertex count does not size the converted vertices; the 24 values in the list do.
    patch.num_vertices = 1234;
    patch.face_attrib_list.items[0] = 1;
    jxxglgeometry_reference_impexp* reference = source.reference_geometry_list.AppendDefault();
    reference->name = s8("box_copy");
    reference->ref_name = s8("box");
    reference->ref_id = 99;  // names no geometry of the scene: converted all the same
    reference->matrix.m[13] = 5.0;
    jxxglgeometry_virtual_impexp* virtual_geometry = source.virtual_geometry_list.AppendDefault();
    virtual_geometry->name = s8("eye");
    virtual_geometry->matrix.m[14] = 1.5;

    // Taken before conversion: the engine pair shares the texture, so the count rises by exactly
    // one.
    const long references_before = texture.UseCount();
    const jxxglscene scene = source.ConvertToScene();

    ASSERT_EQ(scene.material_list.count, 1u);
    const jxxglmaterial& m = scene.material_list.items[0];
    EXPECT_EQ(str(m.name), "stone");
    EXPECT_EQ(str(m.shader_hint), "lit");
    // The entry's uvscaling of 2 goes to the texture pair, not to the material's uv_scale_diffuse.
    EXPECT_EQ(m.uv_scale_diffuse, 1.0);
    ASSERT_EQ(m.texture_list.count, 1u);
    const jx_jxtexture_index_pair& pair = m.texture_list.items[0];
    // The channel "diffuse" fills the whole index row: number, short name, long name and binding
    // 3.
    EXPECT_EQ(pair.index.index, int32(JX_TEXTURE_DIFFUSE));
    EXPECT_EQ(str(pair.index.short_name), "diffuse");
    EXPECT_EQ(str(pair.index.name), "JX_TEXTURE_DIFFUSE");
    EXPECT_EQ(pair.index.binding, 3);
    EXPECT_TRUE(pair.name == string8("tex/Rock.png"));
    EXPECT_TRUE(pair.repeat_s);
    EXPECT_FALSE(pair.repeat_t);
    EXPECT_EQ(pair.uvscaling, 2.0f);
    EXPECT_TRUE(pair.texture == texture);
    EXPECT_EQ(texture.UseCount(), references_before + 1);
    ASSERT_EQ(m.uniform_list.count, 1u);
    EXPECT_EQ(str(m.uniform_list.items[0].uniform_name), "tint");
    // Three uniform values come out padded with one zero to four.
    const std::vector<float32> want_values = {0.2f, 0.4f, 0.6f, 0.0f};
    EXPECT_EQ(std::vector<float32>(m.uniform_list.items[0].value_list.begin(),
                                   m.uniform_list.items[0].value_list.end()),
              want_values);

    ASSERT_EQ(scene.geometry_list.count, 1u);
    const jxxglgeometry& g = *scene.geometry_list.items[0];
    EXPECT_EQ(g.id, 7);
    EXPECT_EQ(str(g.name), "box");
    EXPECT_EQ(str(g.tag), "");
    EXPECT_EQ(g.matrix.m[12], 10.0);
    EXPECT_EQ(g.matrix.m[0], 1.0);
    // -1 here: conversion does not compute a bounding sphere.
    EXPECT_EQ(g.bounding_sphere_radius, -1.0);
    ASSERT_EQ(g.patch_list.count, 1u);
    const jxxglpatch& p = g.patch_list.items[0];
    EXPECT_EQ(str(p.name), "");
    EXPECT_EQ(p.num_faces, 1u);
    // One float32 per exporter value, each the value narrowed.
    ASSERT_EQ(p.vertices.count, patch.vertex_list.count);
    for (uint64 i = 0; i < p.vertices.count; ++i)
        EXPECT_EQ(p.vertices.items[i], float32(patch.vertex_list.items[i])) << i;
    EXPECT_EQ(p.vertices.items[8], 0.1f);
    ASSERT_EQ(p.index_list.count, 3u);
    EXPECT_EQ(p.index_list.items[2], 2u);
    EXPECT_EQ(p.strip_index_list.count, 0u);
    EXPECT_EQ(p.material_id, 0);
    // The patch points into the converted scene's own material list, at its material_id.
    EXPECT_EQ(p.material, &scene.material_list.items[0]);
    EXPECT_EQ(p.vf_size, 8);
    for (uint32 i = 0; i < kImpexpAttribSlots; ++i) {
        EXPECT_EQ(p.vertex_attrib_size[i], patch.vertex_attrib_size[i]) << i;
        // Absent slots keep the file's offset (0 here), not -1.
        EXPECT_EQ(p.vertex_attrib_offset[i], patch.vertex_attrib_offset[i]) << i;
    }
    // The colour slot has size 0, so it is absent, whatever its offset.
    EXPECT_FALSE(p.HasVertexAttribute(kSlotColour));

    ASSERT_EQ(scene.reference_geometry_list.count, 1u);
    const jxxglgeometry_reference& r = scene.reference_geometry_list.items[0];
    EXPECT_EQ(str(r.name), "box_copy");
    EXPECT_EQ(str(r.ref_name), "box");
    EXPECT_EQ(r.ref_id, 99);
    EXPECT_EQ(r.matrix.m[13], 5.0);
    // The reference is not tied to a geometry by conversion, though a geometry named "box" exists.
    EXPECT_EQ(r.geometry, nullptr);

    ASSERT_EQ(scene.virtual_geometry_list.count, 1u);
    EXPECT_EQ(str(scene.virtual_geometry_list.items[0].name), "eye");
    EXPECT_EQ(str(scene.virtual_geometry_list.items[0].tag), "");
    EXPECT_EQ(scene.virtual_geometry_list.items[0].matrix.m[14], 1.5);

    // The exporter scene keeps what it had.
    EXPECT_EQ(source.material_list.items[0]->texture_list.items[0].texture.UseCount(), texture.UseCount());
    EXPECT_EQ(source.geometry_list.items[0].patch_list.items[0].vertex_list.items[8], 0.1);
    // A full conversion of supported items logs no error line.
    EXPECT_EQ(log().find("ERROR"), std::string::npos) << log();
}

// Materials b and d are left out, so a, c and e take positions 0, 1 and 2. Exporter id 2 maps to 1
// and id 4 maps to 2. Ids of left-out materials, id 5 (past the five materials) and negative ids
// give -1 and no material.
TEST_F(scene_impexp_convert, patches_keep_their_own_material_when_one_is_left_out)
{
    jxxglscene_impexp source;
    add_material(source, s8("a"), s8(""));
    add_material(source, wide(u"b\u0394"), s8(""));   // left out: name
    add_material(source, s8("c"), s8(""));
    add_material(source, s8("d"), wide(u"h\u4e00"));  // left out: shader hint
    add_material(source, s8("e"), s8("glass"));
    jxxglgeometry_impexp* geometry = add_geometry(source, 1, s8("g"));
    struct Case { int32 exporter_id; int32 want; const char* name; };
    const Case kCases[] = {
        {0, 0, "a"},
        {1, -1, nullptr},
        {2, 1, "c"},
        {3, -1, nullptr},
        {4, 2, "e"},
        {5, -1, nullptr},  // beyond the exporter's materials
        {-1, -1, nullptr},
        {-7, -1, nullptr},
    };
    // One patch per case, in case order, so patch i is checked against kCases[i].
    for (const Case& c : kCases)
        geometry->patch_list.Append(triangle_patch(c.exporter_id));

    const jxxglscene scene = source.ConvertToScene();
    ASSERT_EQ(scene.material_list.count, 3u);
    ASSERT_EQ(scene.geometry_list.count, 1u);
    const jxlist<jxxglpatch>& patches = scene.geometry_list.items[0]->patch_list;
    ASSERT_EQ(patches.count, std::size(kCases));
    for (uint64 i = 0; i < patches.count; ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.exporter_id);
        EXPECT_EQ(patches.items[i].material_id, c.want);
        if (c.want < 0) {
            EXPECT_EQ(patches.items[i].material, nullptr);
        } else {
            EXPECT_EQ(patches.items[i].material, &scene.material_list.items[c.want]);
            EXPECT_EQ(str(patches.items[i].material->name), c.name);
        }
    }
    // The left-out name and the left-out shader hint each write their own log line.
    EXPECT_TRUE(logged("(material '")) << log();
    EXPECT_TRUE(logged("' is not supported / no uint8 string)")) << log();
    EXPECT_TRUE(logged("(shader name hint '")) << log();
}

// With no materials, ids 0 and 3 both become -1 with a null material.
TEST_F(scene_impexp_convert, a_scene_without_materials_gives_patches_without_material)
{
    jxxglscene_impexp source;
    jxxglgeometry_impexp* geometry = add_geometry(source, 1, s8("g"));
    geometry->patch_list.Append(triangle_patch(0));
    geometry->patch_list.Append(triangle_patch(3));
    const jxxglscene scene = source.ConvertToScene();
    ASSERT_EQ(scene.geometry_list.items[0]->patch_list.count, 2u);
    for (const jxxglpatch& patch : scene.geometry_list.items[0]->patch_list) {
        EXPECT_EQ(patch.material_id, -1);
        EXPECT_EQ(patch.material, nullptr);
    }
}

// A channel must match a known name exactly; entries that match none are dropped, and the rest
// keep their order and binding 3.
TEST_F(scene_impexp_convert, texture_channels_must_name_a_channel_exactly)
{
    jxxglscene_impexp source;
    jxxglmaterial_impexp* material = add_material(source, s8("m"), s8(""));
    struct Case { string8 channel; int32 want_row; };
    const Case kCases[] = {
        {s8("diffuse"), JX_TEXTURE_DIFFUSE},
        {s8("Diffuse"), -1},                 // case counts
        {s8("error"), -1},                   // the lookup's own answer for unknown names
        {wide(u"\u0164iffuse"), -1},         // hashes like "diffuse" by its low bytes
        {s8(""), -1},
        {s8("normal"), JX_TEXTURE_NORMAL},
        {s8("10"), JX_TEXTURE_10},
        {s8("shadowmap_lookup"), JX_TEXTURE_SHADOWMAP_LOOKUP},
    };
    // Every entry names a.png; only its channel differs between the cases.
    for (const Case& c : kCases)
        add_texture(*material, "", s8("a.png"))->channel = c.channel;

    const jxxglscene scene = source.ConvertToScene();
    ASSERT_EQ(scene.material_list.count, 1u);
    const jxlist<jx_jxtexture_index_pair>& entries = scene.material_list.items[0].texture_list;
    std::vector<int32> rows;
    for (const jx_jxtexture_index_pair& pair : entries) {
        rows.push_back(pair.index.index);
        EXPECT_EQ(pair.index.binding, 3);
        EXPECT_TRUE(pair.texture.IsEmpty());  // no texture was loaded: converted all the same
    }
    std::vector<int32> want;
    for (const Case& c : kCases) {
        if (c.want_row >= 0)
            want.push_back(c.want_row);
    }
    // The kept rows in source order: diffuse, normal, 10, shadowmap_lookup.
    EXPECT_EQ(rows, want);
    // The line names the material, the rejected channel and the texture, and ends with a newline.
    EXPECT_TRUE(logged("(material 'm' uses unknown index name 'Diffuse' and texture 'a.png')\n")) << log();
    EXPECT_TRUE(logged("(material 'm' uses unknown index name 'error' and texture 'a.png')\n")) << log();
    EXPECT_TRUE(logged("(material 'm' uses unknown index name '' and texture 'a.png')\n")) << log();
}

// Value lists of 0 to 4 are padded with zeros to four. A list of five becomes four zeros, not the
// first four values.
TEST_F(scene_impexp_convert, uniforms_get_exactly_four_values)
{
    struct Case { std::vector<float32> values; std::vector<float32> want; };
    const Case kCases[] = {
        {{}, {0, 0, 0, 0}},
        {{0.5f}, {0.5f, 0, 0, 0}},
        {{0.2f, 0.4f, 0.6f}, {0.2f, 0.4f, 0.6f, 0}},
        {{1, 2, 3, 4}, {1, 2, 3, 4}},
        {{1, 2, 3, 4, 5}, {0, 0, 0, 0}},
    };
    jxxglscene_impexp source;
    jxxglmaterial_impexp* material = add_material(source, s8("m"), s8(""));
    for (const Case& c : kCases) {
        jx_shader_fixed_uniform_impexp* uniform = material->uniform_list.AppendDefault();
        uniform->uniform_name = s8("u");
        for (float32 v : c.values)
            uniform->value_list.Append(v);
    }
    material->uniform_list.AppendDefault()->uniform_name = wide(u"\u00e9\u0100");  // left out

    // The uniform with a wide name is left out, so the converted count matches the cases.
    const jxxglscene scene = source.ConvertToScene();
    ASSERT_EQ(scene.material_list.count, 1u);
    const auto& uniforms = scene.material_list.items[0].uniform_list;
    ASSERT_EQ(uniforms.count, std::size(kCases));
    for (uint64 i = 0; i < uniforms.count; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::vector<float32>(uniforms.items[i].value_list.begin(), uniforms.items[i].value_list.end()),
                  kCases[i].want);
    }
    EXPECT_TRUE(logged("(uniform name '")) << log();
    EXPECT_TRUE(logged("' is not supported / no uint8 string)")) << log();
}

// A wide name leaves out a geometry, a reference (by either of its names) or a virtual geometry,
// each with a log line. Patches with no indices are dropped without one, so "empty" stays with no
// patches.
TEST_F(scene_impexp_convert, geometries_and_placements_with_wide_names_are_left_out)
{
    jxxglscene_impexp source;
    add_geometry(source, 1, wide(u"hull\u0100"))->patch_list.Append(triangle_patch(0));
    jxxglgeometry_impexp* empty = add_geometry(source, 2, s8("empty"));
    empty->patch_list.Append(jxxglpatch_impexp());
    empty->patch_list.Append(triangle_patch(0));
    // Patch with triangle data but no indices.
    empty->patch_list.Last().index_list.Clear();  // no triangles: left out without a line
    add_geometry(source, 3, wide(u"latin \u00e9"));  // 8-bit names with accents convert
    for (const auto& [name, ref_name] : {std::pair(wide(u"r\u0100"), s8("box")), std::pair(s8("r"), wide(u"b\u0100")),
                                         std::pair(s8("ok"), s8("box"))}) {
        jxxglgeometry_reference_impexp* reference = source.reference_geometry_list.AppendDefault();
        reference->name = name;
        reference->ref_name = ref_name;
    }
    source.virtual_geometry_list.AppendDefault()->name = wide(u"v\u0100");
    source.virtual_geometry_list.AppendDefault()->name = s8("v");

    const jxxglscene scene = source.ConvertToScene();
    ASSERT_EQ(scene.geometry_list.count, 2u);
    EXPECT_EQ(str(scene.geometry_list.items[0]->name), "empty");
    EXPECT_EQ(scene.geometry_list.items[0]->patch_list.count, 0u);
    EXPECT_EQ(scene.geometry_list.items[1]->id, 3);
    // é is U+00E9, below U+0100, so it narrows to the single byte 0xE9.
    EXPECT_EQ(scene.geometry_list.items[1]->name, string8u("latin \xe9"));
    ASSERT_EQ(scene.reference_geometry_list.count, 1u);
    EXPECT_EQ(str(scene.reference_geometry_list.items[0].name), "ok");
    ASSERT_EQ(scene.virtual_geometry_list.count, 1u);
    EXPECT_EQ(str(scene.virtual_geometry_list.items[0].name), "v");

    EXPECT_TRUE(logged("(geometry '")) << log();
    // The reference line names both the reference and the geometry it refers to.
    EXPECT_TRUE(logged("' and ref geometry 'box' is not supported / no uint8 string)")) << log();
    EXPECT_TRUE(logged("(geometry 'r' and ref geometry '")) << log();
    EXPECT_TRUE(logged("(virtual geometry '")) << log();
}

// Each of the seven items left out writes one error line, in conversion order. Given a file, the
// line adds " in '<path>'"; given a counter, the counter goes up per line and its new value is
// appended. Starting from 4, the lines show errors=5 to errors=11.
TEST_F(scene_impexp_convert, every_item_left_out_is_a_line_of_its_own_that_names_the_file_and_counts_when_asked)
{
    jxxglscene_impexp source;
    jxxglmaterial_impexp* paint = add_material(source, s8("paint"), s8("lit"));
    add_texture(*paint, "lightmap", s8("a.png"));  // no channel of the engine
    add_texture(*paint, "diffuse", s8("b.png"));
    paint->uniform_list.AppendDefault()->uniform_name = wide(u"\u0448\u0438\u0440\u0438\u043d\u0430");
    add_material(source, wide(u"\u043a\u0440\u0430\u0441\u043a\u0430"), s8("lit"));
    add_material(source, s8("glass"), wide(u"h\u20ac"));
    add_geometry(source, 1, wide(u"\u0434\u043e\u043c"))->patch_list.Append(triangle_patch(0));
    add_geometry(source, 2, s8("ok"))->patch_list.Append(triangle_patch(0));
    jxxglgeometry_reference_impexp* reference = source.reference_geometry_list.AppendDefault();
    reference->name = wide(u"r\u0100");
    reference->ref_name = s8("box");
    source.virtual_geometry_list.AppendDefault()->name = wide(u"v\u0100");

    // Each line: what comes before the place where the file's name goes,
    // and what comes between it and the place of the error count.
    const std::string kNoName = " is not supported / no uint8 string";
    // Each character that cannot be narrowed shows as one '?', so the six Cyrillic letters of the
    // uniform give six.
    const std::vector<std::pair<std::string, std::string>> kItems = {
        {"(material 'paint'", " uses unknown index name 'lightmap' and texture 'a.png'"},
        {"(uniform name '\?\?\?\?\?\?'", kNoName},
        {"(material '\?\?\?\?\?\?'", kNoName},
        {"(shader name hint 'h?'", kNoName},
        {"(geometry '\?\?\?'", kNoName},
        {"(geometry 'r?' and ref geometry 'box'", kNoName},
        {"(virtual geometry 'v?'", kNoName},
    };
    struct Case { const char* name; bool file; bool counted; };
    const Case kCases[] = {
        {"alone", false, false},
        {"naming the file", true, false},
        {"counted", true, true},
    };
    const jxpath file(jxstring_view("in/a.tgi"));
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        jxsysdebug::Setup(false, false);
        // Starts at 4 so the test can tell that conversion adds to the count rather than setting
        // it.
        std::atomic<uint32> errors{4};
        const jxxglscene scene = !c.file ? source.ConvertToScene()
                                         : source.ConvertToScene(file, c.counted ? &errors : nullptr);
        // A plain line after the conversion; it must stand alone, so each error line ends with its
        // own newline.
        jxlog_info("test", "next\n");

        std::vector<std::string> want;
        for (size_t i = 0; i < kItems.size(); ++i)
            want.push_back("ERROR:  " + kItems[i].first + (c.file ? " in 'in/a.tgi'" : "") + kItems[i].second +
                           (c.counted ? ". errors=" + std::to_string(5 + i) : "") + ")");
        want.push_back("next");
        // Each line without its prefix (the fixture's column width).
        constexpr size_t kPrefix = 16;
        std::vector<std::string> lines;
        const std::string text = log();
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find('\n', at);
            ASSERT_NE(end, std::string::npos) << text;  // every line ended
            lines.push_back(text.substr(at + kPrefix, end - at - kPrefix));
            at = end + 1;
        }
        EXPECT_EQ(lines, want);
        // 4 plus 7 lines gives 11 when counted; otherwise the counter is untouched.
        EXPECT_EQ(errors.load(), c.counted ? 11u : 4u);

        // What can be narrowed converts alike in every case.
        ASSERT_EQ(scene.material_list.count, 1u);
        // Only paint survives among the materials: its wide uniform and the lightmap texture are
        // dropped, and diffuse stays.
        EXPECT_EQ(str(scene.material_list.items[0].name), "paint");
        EXPECT_EQ(scene.material_list.items[0].uniform_list.count, 0u);
        ASSERT_EQ(scene.material_list.items[0].texture_list.count, 1u);
        EXPECT_EQ(scene.material_list.items[0].texture_list.items[0].index.index, JX_TEXTURE_DIFFUSE);
        ASSERT_EQ(scene.geometry_list.count, 1u);
        EXPECT_EQ(str(scene.geometry_list.items[0]->name), "ok");
        EXPECT_EQ(scene.reference_geometry_list.count, 0u);
        EXPECT_EQ(scene.virtual_geometry_list.count, 0u);
    }
}

// Each float64 vertex value becomes the nearest float32. 1e-50 underflows to 0. FLT_MAX times (1 +
// 2^-30) is about 2^98 above FLT_MAX, under half a step (2^103), so it rounds down. FLT_MAX +
// 2^103 is exactly half a step; the tie goes to the even side, which overflows to infinity.
TEST_F(scene_impexp_convert, vertex_values_become_the_nearest_float32)
{
    const float32 kInf = std::numeric_limits<float32>::infinity();
    struct Case { float64 value; float32 want; };
    const Case kCases[] = {
        {0.1, 0.1f},
        {-2.5, -2.5f},
        {1e-50, 0.0f},
        {double(FLT_MAX) * (1 + 0x1p-30), FLT_MAX},  // rounds down to the largest float32
        {-double(FLT_MAX) * (1 + 0x1p-30), -FLT_MAX},
        {double(FLT_MAX) + 0x1p103, kInf},          // half-way from the largest: rounds to infinity
        {1e300, kInf},
        {-1e300, -kInf},
    };
    jxxglscene_impexp source;
    // The one index keeps the patch in the converted geometry, unlike a patch whose index list is
    // empty.
    jxxglpatch_impexp& patch = add_geometry(source, 1, s8("g"))->patch_list.AppendDefault()[0];
    patch.index_list.Append(0u);
    for (const Case& c : kCases)
        patch.vertex_list.Append(c.value);
    // Last value: NaN must stay NaN, checked with isnan since NaN equals nothing.
    patch.vertex_list.Append(std::numeric_limits<float64>::quiet_NaN());

    const jxxglscene scene = source.ConvertToScene();
    const jxlist<float32>& values = scene.geometry_list.items[0]->patch_list.items[0].vertices;
    // One converted value per case, plus the NaN.
    ASSERT_EQ(values.count, std::size(kCases) + 1);
    for (uint64 i = 0; i < std::size(kCases); ++i) {
        SCOPED_TRACE(kCases[i].value);
        EXPECT_EQ(values.items[i], kCases[i].want);
    }
    EXPECT_TRUE(std::isnan(values.items[std::size(kCases)]));
}

}  // namespace
