// The scene model types: defaults, descriptors and record order, the stored
// forms against golden files, ownership on move and destruction.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "jx/reflect/member_descriptor.h"
#include "jx/reflect/property_file.h"
#include "property_records.h"
#include "reflect/class_descriptor_check.h"
#include "reflect/property_test_support.h"
#include "jx/scene/scene.h"
#include "jx/scene/scene_info.h"
#include "jx/scene/texture_cache.h"

using namespace jx;

namespace {

using namespace scene_records;

// Tests the scene model types: their class descriptors, the states their factories and
// constructors give, and the text and binary files they write and read back, both checked against
// golden data. It also tests how they own storage on copy, move and destruction. fill_scene builds
// one small scene. kSceneText and scene_binary hold that scene's stored forms, written out by
// hand, and expect_golden_scene checks a scene read back from either form. The helper calls
// jxtest::class_case, expect_class_descriptor, write_text, load_bytes, and the record builders
// file, container, value and fnv, come from the test support headers.
std::string str(const string8u& s) { return std::string(s.AsStringView()); }
std::string str(const string8& s) { return jxtest::text_of(s); }

TEST(scene_types, descriptors_list_their_members_in_record_order)
{
    // Each case lists a type's stored members as name and type-name pairs, in the order the
    // descriptor must give them. That order is also the record order seen in the golden files
    // below.
    const jxtest::class_case kCases[] = {
        {jxxglscene::GetType(), "jxxglscene", {
            {"material_list", "list_jxxglmaterial"},
            {"geometry_list", "pointer_list_jxxglgeometry"},
            {"reference_geometry_list", "list_jxxglgeometry_reference"},
            {"virtual_geometry_list", "list_jxxglgeometry_virtual"}}},
        {jxxglgeometry::GetType(), "jxxglgeometry", {
            {"id", "int32"}, {"name", "string8u"}, {"tag", "string8u"}, {"matrix", "matrix4_float64"},
            {"mesh_collision", "jxxglmesh"}, {"patch_list", "list_jxxglpatch"}}},
        {jxxglgeometry_reference::GetType(), "jxxglgeometry_reference", {
            {"name", "string8u"}, {"matrix", "matrix4_float64"}, {"ref_id", "int32"}, {"ref_name", "string8u"}}},
        {jxxglgeometry_virtual::GetType(), "jxxglgeometry_virtual", {
            {"name", "string8u"}, {"tag", "string8u"}, {"matrix", "matrix4_float64"}}},
        {jxxglmaterial::GetType(), "jxxglmaterial", {
            {"name", "string8u"}, {"shader_hint", "string8u"},
            {"texture_list", "list_jx_jxtexture_index_pair"}, {"uniform_list", "list_jx_shader_fixed_uniform"}}},
        {jx_shader_fixed_uniform::GetType(), "jx_shader_fixed_uniform", {
            {"uniform_name", "string8u"}, {"value_list", "list_float32"}}},
        {jx_jxtexture_index_pair::GetType(), "jx_jxtexture_index_pair", {
            {"channel", "string8u"}, {"name", "string8"}, {"repeat_s", "bool"}, {"repeat_t", "bool"},
            {"uvscaling", "float32"}}},
        {jxxglpatch::GetType(), "jxxglpatch", {
            {"num_faces", "uint32"}, {"material_id", "int32"}, {"vf_size", "int32"},
            {"vertex_attrib_size", "array_int32"}, {"vertex_attrib_offset", "array_int32"},
            {"vertices", "list_float32"}, {"index_list", "list_uint32"}, {"strip_index_list", "list_uint32"}}},
        {jxxglmesh::GetType(), "jxxglmesh", {
            {"point_list", "list_vector3_float32"}, {"face_indices_list", "list_uint32"}}},
        {jxxface::GetType(), "jxxface", {{"face", "array_uint32"}}},
        {jxxglscene_info::GetType(), "jxxglscene_info", {
            {"filename", "string8"}, {"geometries", "list_jxxglscene_info_entry"}}},
        {jxxglscene_info_entry::GetType(), "jxxglscene_info_entry", {
            {"name", "string8u"}, {"bb_min", "vector3_float64"}, {"bb_max", "vector3_float64"},
            {"bs_center", "vector3_float64"}, {"bs_radius", "float64"}}},
    };
    for (const jxtest::class_case& c : kCases)
        jxtest::expect_class_descriptor(c);
    // Index 3 of jxxglpatch is vertex_attrib_size, after num_faces, material_id and vf_size. A
    // fixed array reports its element count from the descriptor alone, so no instance is passed.
    const jxmember_descriptor* sizes = jxxglpatch::GetType()->members.items[3];
    EXPECT_EQ(sizes->GetCount(nullptr), 8u);
    EXPECT_EQ(jxxface::GetType()->members.items[0]->GetCount(nullptr), 3u);
}

// Checks the bounds a fresh geometry, mesh or patch starts with. The radius is -1, and the box is
// inverted: min holds the largest finite double and max its negative on every axis, so min exceeds
// max. Only the centre's x is checked.
void expect_invalid_bounds(const vector3_float64& centre, float64 radius, const vector3_float64& min,
                           const vector3_float64& max)
{
    EXPECT_EQ(centre.x, 0.0);
    EXPECT_EQ(radius, -1.0);
    for (float64 v : {min.x, min.y, min.z})
        EXPECT_EQ(v, 1.7976931348623157e308);
    for (float64 v : {max.x, max.y, max.z})
        EXPECT_EQ(v, -1.7976931348623157e308);
}

TEST(scene_types, factories_give_the_default_states)
{
    // Instances come from the descriptor factory, so the defaults seen here are the ones a loader
    // starts from before it applies records.
    auto* g = static_cast<jxxglgeometry*>(jxxglgeometry::GetType()->CreateInstance());
    EXPECT_EQ(g->id, -1);
    // The matrix is stored as 16 flat elements. The indices with i % 5 == 0 are 0, 5, 10 and 15,
    // the diagonal of a 4x4 matrix, so the default is the identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(g->matrix.m[i], i % 5 == 0 ? 1.0 : 0.0) << i;
    EXPECT_EQ(g->mesh_collision.point_list.count, 0u);
    expect_invalid_bounds(g->bounding_sphere_centre, g->bounding_sphere_radius, g->bounding_box_min,
                          g->bounding_box_max);
    expect_invalid_bounds(g->mesh_collision.bounding_sphere_centre, g->mesh_collision.bounding_sphere_radius,
                          g->mesh_collision.bounding_box_min, g->mesh_collision.bounding_box_max);
    jxxglgeometry::GetType()->DestroyInstance(g);

    auto* p = static_cast<jxxglpatch*>(jxxglpatch::GetType()->CreateInstance());
    EXPECT_EQ(p->material_id, -1);
    EXPECT_EQ(p->material, nullptr);
    EXPECT_EQ(p->vf_size, 0);
    EXPECT_EQ(p->name.length, 0u);
    // All 8 attribute slots start unused: size 0 and offset -1. Each format descriptor holds the
    // same constant, and the stride stays 0 until a format is built.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(p->vertex_attrib_size[i], 0);
        EXPECT_EQ(p->vertex_attrib_offset[i], -1);
        EXPECT_EQ(p->vertex_format.descriptors[i], 0x00030500u);
    }
    EXPECT_EQ(p->vertex_format.stride, 0u);
    expect_invalid_bounds(p->bounding_sphere_centre, p->bounding_sphere_radius, p->bounding_box_min,
                          p->bounding_box_max);
    jxxglpatch::GetType()->DestroyInstance(p);

    auto* f = static_cast<jxxface*>(jxxface::GetType()->CreateInstance());
    // Each of the three face indices starts at the largest uint32 value. Only the first and last
    // slots are checked here. The face test below shows the middle one too.
    EXPECT_EQ(f->face[0], 0xFFFFFFFFu);
    EXPECT_EQ(f->face[2], 0xFFFFFFFFu);
    jxxface::GetType()->DestroyInstance(f);

    // Unlike geometries and patches, a summary entry starts with zeroed bounds and radius.
    auto* e = static_cast<jxxglscene_info_entry*>(jxxglscene_info_entry::GetType()->CreateInstance());
    EXPECT_EQ(e->name.length, 0u);
    EXPECT_EQ(e->bb_min.x, 0.0);
    EXPECT_EQ(e->bs_radius, 0.0);
    jxxglscene_info_entry::GetType()->DestroyInstance(e);

    // Direct construction is checked for references and materials. A reference has no target
    // geometry and an identity matrix. A material starts with both uv scales at 1, and its uniform
    // list uses inline storage.
    jxxglgeometry_reference r;
    EXPECT_EQ(r.ref_id, 0);
    EXPECT_EQ(r.geometry, nullptr);
    EXPECT_EQ(r.matrix.m[15], 1.0);
    jxxglmaterial m;
    EXPECT_EQ(m.uv_scale_diffuse, 1.0);
    EXPECT_EQ(m.uv_scale_luminance, 1.0);
    EXPECT_TRUE(m.uniform_list.IsInline());
}

// The scene of the golden files.
void fill_scene(jxxglscene& s)
{
    // Append stores a copy of the material and returns a pointer to the stored element. The
    // texture and uniform lists are then filled through that pointer.
    jxxglmaterial* m = s.material_list.Append(jxxglmaterial(string8u("stone"), string8u("lit")));
    jx_jxtexture_index_pair* e = m->texture_list.AppendDefault();
    // The channel is set by name. After loading, expect_golden_scene checks that the name maps to
    // JX_TEXTURE_DIFFUSE in index.index. repeat_t is left false, and the golden files show that
    // default.
    e->SetChannel(string8u("diffuse"));
    e->name = string8("rock");
    e->repeat_s = true;
    e->uvscaling = 2.0f;
    jx_shader_fixed_uniform u;
    u.uniform_name = string8u("tint");
    u.value_list.Append(0.5f);
    u.value_list.Append(1.0f);
    // The uniform is moved in, so the material takes over its two-element value list.
    m->AppendUniform(std::move(u));

    // The scene holds geometries through a pointer list. The destruction and move tests below show
    // that the scene deletes them, so no delete follows here.
    auto* g = new jxxglgeometry();
    s.geometry_list.Append(g);
    g->id = 3;
    g->name = string8u("box");
    g->tag = string8u("t");
    // Elements 12 to 14 carry 1, 2 and 3. These show up as the 13th to 15th numbers of the stored
    // matrix in both golden forms.
    g->matrix.m[12] = 1;
    g->matrix.m[13] = 2;
    g->matrix.m[14] = 3;
    g->mesh_collision.point_list.Append({0, 0, 0});
    g->mesh_collision.point_list.Append({1, 0, 0});
    g->mesh_collision.point_list.Append({0, 1, 0});
    for (uint32 i : {0u, 1u, 2u})
        g->mesh_collision.face_indices_list.Append(i);
    // The patch name is not among jxxglpatch's stored members. The golden files leave it out, and
    // a read-back patch has an empty name.
    jxxglpatch* p = g->patch_list.Append(jxxglpatch(string8u("not stored")));
    p->num_faces = 1;
    p->material_id = 0;
    // One attribute in slot 0 with size 3 sets vertex_attrib_size[0] to 3, vertex_attrib_offset[0]
    // to 0 and vf_size to 3, as the golden files record.
    ASSERT_TRUE(p->AddVertexAttribute(0, 3));
    for (float32 v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        p->vertices.Append(v);
    for (uint32 i : {0u, 1u, 2u})
        p->index_list.Append(i);

    // The reference is built with a pointer to g, ref_id 3 and ref_name "box". Only the id and
    // name are stored; the pointer is not written.
    s.reference_geometry_list.Append(
        jxxglgeometry_reference(string8u("ref"), kMatrix4Identity, g, 3, string8u("box")));
    jxxglgeometry_virtual v;
    v.name = string8u("v");
    v.tag = string8u("t");
    s.virtual_geometry_list.Append(v);
}

// Text form: each record opens with <[type][name][value]. A record with children closes with > on
// its own line after them. A list's children are named element and carry their index as the value.
// Scalar lists write each item followed by a space, so an empty list gives [].
const char kSceneText[] =
    "<[file][][]\n"
    "    <[jxxglscene][][]\n"
    "        <[list_jxxglmaterial][material_list][]\n"
    "            <[jxxglmaterial][element][0]\n"
    "                <[string8u][name][stone]>\n"
    "                <[string8u][shader_hint][lit]>\n"
    "                <[list_jx_jxtexture_index_pair][texture_list][]\n"
    "                    <[jx_jxtexture_index_pair][element][0]\n"
    "                        <[string8u][channel][diffuse]>\n"
    "                        <[string8][name][rock]>\n"
    "                        <[bool][repeat_s][true]>\n"
    "                        <[bool][repeat_t][false]>\n"
    "                        <[float32][uvscaling][2]>\n"
    "                    >\n"
    "                >\n"
    "                <[list_jx_shader_fixed_uniform][uniform_list][]\n"
    "                    <[jx_shader_fixed_uniform][element][0]\n"
    "                        <[string8u][uniform_name][tint]>\n"
    "                        <[list_float32][value_list][0.5 1 ]>\n"
    "                    >\n"
    "                >\n"
    "            >\n"
    "        >\n"
    "        <[pointer_list_jxxglgeometry][geometry_list][]\n"
    "            <[jxxglgeometry][element][0]\n"
    "                <[int32][id][3]>\n"
    "                <[string8u][name][box]>\n"
    "                <[string8u][tag][t]>\n"
    "                <[matrix4_float64][matrix][1 0 0 0 0 1 0 0 0 0 1 0 1 2 3 1]>\n"
    "                <[jxxglmesh][mesh_collision][]\n"
    "                    <[list_vector3_float32][point_list][(0 0 0) (1 0 0) (0 1 0) ]>\n"
    "                    <[list_uint32][face_indices_list][0 1 2 ]>\n"
    "                >\n"
    "                <[list_jxxglpatch][patch_list][]\n"
    "                    <[jxxglpatch][element][0]\n"
    "                        <[uint32][num_faces][1]>\n"
    "                        <[int32][material_id][0]>\n"
    "                        <[int32][vf_size][3]>\n"
    "                        <[array_int32][vertex_attrib_size][3 0 0 0 0 0 0 0 ]>\n"
    "                        <[array_int32][vertex_attrib_offset][0 -1 -1 -1 -1 -1 -1 -1 ]>\n"
    "                        <[list_float32][vertices][0 0 0 1 0 0 0 1 0 ]>\n"
    "                        <[list_uint32][index_list][0 1 2 ]>\n"
    "                        <[list_uint32][strip_index_list][]>\n"
    "                    >\n"
    "                >\n"
    "            >\n"
    "        >\n"
    "        <[list_jxxglgeometry_reference][reference_geometry_list][]\n"
    "            <[jxxglgeometry_reference][element][0]\n"
    "                <[string8u][name][ref]>\n"
    "                <[matrix4_float64][matrix][1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1]>\n"
    "                <[int32][ref_id][3]>\n"
    "                <[string8u][ref_name][box]>\n"
    "            >\n"
    "        >\n"
    "        <[list_jxxglgeometry_virtual][virtual_geometry_list][]\n"
    "            <[jxxglgeometry_virtual][element][0]\n"
    "                <[string8u][name][v]>\n"
    "                <[string8u][tag][t]>\n"
    "                <[matrix4_float64][matrix][1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1]>\n"
    "            >\n"
    "        >\n"
    "    >\n"
    ">\n";

// Builds the 16 float64 values of an identity matrix with x, y and z in elements 12 to 14,
// matching the order in which fill_scene sets them.
bytes identity_with(double x, double y, double z)
{
    return f64s({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1});
}

// The golden binary file of the scene above, record by record.
bytes scene_binary()
{
    // Record keys use fnv of the type and member names. Each list is written as a container keyed
    // by the element type and the member name, and every element repeats that same key pair as a
    // nested container.
    const uint64_t material = fnv("jxxglmaterial");
    const uint64_t pair = fnv("jx_jxtexture_index_pair");
    const uint64_t uniform = fnv("jx_shader_fixed_uniform");
    const uint64_t geometry = fnv("jxxglgeometry");
    const uint64_t patch = fnv("jxxglpatch");
    const uint64_t reference = fnv("jxxglgeometry_reference");
    const uint64_t virtual_geometry = fnv("jxxglgeometry_virtual");
    using namespace jxtype_id;
    return file("jxxglscene", {
        container(material, fnv("material_list"), {
            container(material, fnv("material_list"), {
                value(kString8u, "name", text("stone")),
                value(kString8u, "shader_hint", text("lit")),
                container(pair, fnv("texture_list"), {
                    container(pair, fnv("texture_list"), {
                        value(kString8u, "channel", text("diffuse")),
                        value(kString8, "name", text("rock")),
                        value(kBool, "repeat_s", {1}),
                        value(kBool, "repeat_t", {0}),
                        value(kFloat32, "uvscaling", f32s({2})),
                    }),
                }),
                container(uniform, fnv("uniform_list"), {
                    container(uniform, fnv("uniform_list"), {
                        value(kString8u, "uniform_name", text("tint")),
                        value(kFloat32, "value_list", f32s({0.5f, 1})),
                    }),
                }),
            }),
        }),
        container(geometry, fnv("geometry_list"), {
            container(geometry, fnv("geometry_list"), {
                value(kInt32, "id", i32(3)),
                value(kString8u, "name", text("box")),
                value(kString8u, "tag", text("t")),
                value(kMatrix4Float64, "matrix", identity_with(1, 2, 3)),
                container(fnv("jxxglmesh"), fnv("mesh_collision"), {
                    value(kVector3Float32, "point_list", f32s({0, 0, 0, 1, 0, 0, 0, 1, 0})),
                    value(kUInt32, "face_indices_list", u32s({0, 1, 2})),
                }),
                container(patch, fnv("patch_list"), {
                    container(patch, fnv("patch_list"), {
                        value(kUInt32, "num_faces", u32(1)),
                        value(kInt32, "material_id", i32(0)),
                        value(kInt32, "vf_size", i32(3)),
                        value(kInt32, "vertex_attrib_size", i32s({3, 0, 0, 0, 0, 0, 0, 0})),
                        value(kInt32, "vertex_attrib_offset", i32s({0, -1, -1, -1, -1, -1, -1, -1})),
                        value(kFloat32, "vertices", f32s({0, 0, 0, 1, 0, 0, 0, 1, 0})),
                        value(kUInt32, "index_list", u32s({0, 1, 2})),
                        value(kUInt32, "strip_index_list", {}),
                    }),
                }),
            }),
        }),
        container(reference, fnv("reference_geometry_list"), {
            container(reference, fnv("reference_geometry_list"), {
                value(kString8u, "name", text("ref")),
                value(kMatrix4Float64, "matrix", identity_with(0, 0, 0)),
                value(kInt32, "ref_id", i32(3)),
                value(kString8u, "ref_name", text("box")),
            }),
        }),
        container(virtual_geometry, fnv("virtual_geometry_list"), {
            container(virtual_geometry, fnv("virtual_geometry_list"), {
                value(kString8u, "name", text("v")),
                value(kString8u, "tag", text("t")),
                value(kMatrix4Float64, "matrix", identity_with(0, 0, 0)),
            }),
        }),
    });
}

// Copies the characters up to strlen and leaves out the terminating null, so the loader sees just
// the text.
bytes text_bytes(const char* t) { return bytes(t, t + std::strlen(t)); }

TEST(scene_types, scene_writers_match_the_golden_files)
{
    jxxglscene s;
    fill_scene(s);
    jxlist<uint8> out;
    // The binary writer appends to a byte list, and the whole list must equal the golden bytes
    // exactly. Any change in member order, keys or encoding fails here.
    jx2file::WriteRootRecord(out, {jxxglscene::GetType(), &s});
    EXPECT_EQ(to_bytes(out), scene_binary());
    EXPECT_EQ(jxtest::write_text({jxxglscene::GetType(), &s}), kSceneText);
}

// Shared by the binary and text read-back paths, so both forms must give the same scene.
void expect_golden_scene(const jxxglscene& s)
{
    ASSERT_EQ(s.material_list.count, 1u);
    const jxxglmaterial& m = s.material_list.items[0];
    EXPECT_EQ(str(m.name), "stone");
    EXPECT_EQ(str(m.shader_hint), "lit");
    ASSERT_EQ(m.texture_list.count, 1u);
    EXPECT_EQ(str(m.texture_list.items[0].GetChannelName()), "diffuse");
    // Reading the channel name back also sets the texture index, so the stored name alone is
    // enough to restore it.
    EXPECT_EQ(m.texture_list.items[0].index.index, JX_TEXTURE_DIFFUSE);
    EXPECT_EQ(str(m.texture_list.items[0].name), "rock");
    EXPECT_TRUE(m.texture_list.items[0].repeat_s);
    EXPECT_FALSE(m.texture_list.items[0].repeat_t);
    EXPECT_EQ(m.texture_list.items[0].uvscaling, 2.0f);
    ASSERT_EQ(m.uniform_list.count, 1u);
    EXPECT_EQ(str(m.uniform_list.items[0].uniform_name), "tint");
    ASSERT_EQ(m.uniform_list.items[0].value_list.count, 2u);
    EXPECT_EQ(m.uniform_list.items[0].value_list.items[1], 1.0f);

    ASSERT_EQ(s.geometry_list.count, 1u);
    const jxxglgeometry& g = *s.geometry_list.items[0];
    EXPECT_EQ(g.id, 3);
    EXPECT_EQ(str(g.name), "box");
    EXPECT_EQ(str(g.tag), "t");
    EXPECT_EQ(g.matrix.m[13], 2.0);
    EXPECT_EQ(g.matrix.m[15], 1.0);
    ASSERT_EQ(g.mesh_collision.point_list.count, 3u);
    EXPECT_EQ(g.mesh_collision.point_list.items[2].y, 1.0f);
    EXPECT_EQ(g.mesh_collision.face_indices_list.count, 3u);
    ASSERT_EQ(g.patch_list.count, 1u);
    const jxxglpatch& p = g.patch_list.items[0];
    EXPECT_EQ(p.name.length, 0u);  // not stored
    EXPECT_EQ(p.num_faces, 1u);
    EXPECT_EQ(p.material_id, 0);
    // The material pointer is not stored, so after loading it is null even though material_id is
    // 0.
    EXPECT_EQ(p.material, nullptr);
    EXPECT_EQ(p.vf_size, 3);
    EXPECT_EQ(p.vertex_attrib_size[0], 3);
    EXPECT_EQ(p.vertex_attrib_offset[0], 0);
    EXPECT_EQ(p.vertex_attrib_offset[7], -1);
    EXPECT_EQ(p.vertices.count, 9u);
    EXPECT_EQ(p.vertices.items[3], 1.0f);
    EXPECT_EQ(p.index_list.count, 3u);
    EXPECT_EQ(p.strip_index_list.count, 0u);
    EXPECT_EQ(p.vertex_format.stride, 0u);  // built on demand

    ASSERT_EQ(s.reference_geometry_list.count, 1u);
    EXPECT_EQ(str(s.reference_geometry_list.items[0].name), "ref");
    EXPECT_EQ(s.reference_geometry_list.items[0].ref_id, 3);
    EXPECT_EQ(str(s.reference_geometry_list.items[0].ref_name), "box");
    EXPECT_EQ(s.reference_geometry_list.items[0].geometry, nullptr);  // bound by the geometry loader
    ASSERT_EQ(s.virtual_geometry_list.count, 1u);
    EXPECT_EQ(str(s.virtual_geometry_list.items[0].tag), "t");
}

TEST(scene_types, golden_files_read_back_into_the_scene)
{
    jxxglscene from_binary;
    ASSERT_TRUE(jxtest::load_bytes(scene_binary(), {jxxglscene::GetType(), &from_binary}));
    expect_golden_scene(from_binary);
    jxxglscene from_text;
    ASSERT_TRUE(jxtest::load_bytes(text_bytes(kSceneText), {jxxglscene::GetType(), &from_text}));
    expect_golden_scene(from_text);
}

TEST(scene_types, scene_summary_golden_files)
{
    jxxglscene_info info;
    // One entry is built from a box and a sphere. The sphere's centre is left at its default,
    // which is written as 0 0 0, and its radius is set to 3.5.
    info.filename = string8("a.jxb");
    jxxglbox box;
    box.min = {-1, -2, -3};
    box.max = {1, 2, 3};
    jxxglsphere sphere;
    sphere.radius = 3.5;
    info.geometries.Append(jxxglscene_info_entry(string8u("box"), box, sphere));
    // The copy must carry the box bounds: bb_max.z comes from box.max's z of 3.
    jxxglscene_info_entry copy(info.geometries.items[0]);
    EXPECT_EQ(copy.bb_max.z, 3.0);

    const char kText[] =
        "<[file][][]\n"
        "    <[jxxglscene_info][][]\n"
        "        <[string8][filename][a.jxb]>\n"
        "        <[list_jxxglscene_info_entry][geometries][]\n"
        "            <[jxxglscene_info_entry][element][0]\n"
        "                <[string8u][name][box]>\n"
        "                <[vector3_float64][bb_min][-1 -2 -3]>\n"
        "                <[vector3_float64][bb_max][1 2 3]>\n"
        "                <[vector3_float64][bs_center][0 0 0]>\n"
        "                <[float64][bs_radius][3.5]>\n"
        "            >\n"
        "        >\n"
        "    >\n"
        ">\n";
    const uint64_t entry = fnv("jxxglscene_info_entry");
    // filename is a top-level value record ahead of the geometries list, in descriptor order. The
    // list uses the same doubled container key as the scene lists.
    const bytes binary = file("jxxglscene_info", {
        value(jxtype_id::kString8, "filename", text("a.jxb")),
        container(entry, fnv("geometries"), {
            container(entry, fnv("geometries"), {
                value(jxtype_id::kString8u, "name", text("box")),
                value(jxtype_id::kVector3Float64, "bb_min", f64s({-1, -2, -3})),
                value(jxtype_id::kVector3Float64, "bb_max", f64s({1, 2, 3})),
                value(jxtype_id::kVector3Float64, "bs_center", f64s({0, 0, 0})),
                value(jxtype_id::kFloat64, "bs_radius", f64s({3.5})),
            }),
        }),
    });
    EXPECT_EQ(jxtest::write_text({jxxglscene_info::GetType(), &info}), kText);
    jxlist<uint8> out;
    jx2file::WriteRootRecord(out, {jxxglscene_info::GetType(), &info});
    EXPECT_EQ(to_bytes(out), binary);

    // Both golden forms are loaded into a fresh summary and must give the same fields.
    for (const bytes& source : {binary, text_bytes(kText)}) {
        jxxglscene_info back;
        ASSERT_TRUE(jxtest::load_bytes(source, {jxxglscene_info::GetType(), &back}));
        EXPECT_EQ(str(back.filename), "a.jxb");
        ASSERT_EQ(back.geometries.count, 1u);
        EXPECT_EQ(str(back.geometries.items[0].name), "box");
        EXPECT_EQ(back.geometries.items[0].bb_min.y, -2.0);
        EXPECT_EQ(back.geometries.items[0].bs_radius, 3.5);
    }
}

TEST(scene_types, a_face_is_stored_as_an_array_of_three)
{
    jxxface f;
    // Only the middle index is set. The other two keep the default largest uint32 value and are
    // written along with it as one three-element uint32 value.
    f.face[1] = 7;
    jxlist<uint8> out;
    jx2file::WriteRootRecord(out, {jxxface::GetType(), &f});
    EXPECT_EQ(to_bytes(out), file("jxxface", {value(jxtype_id::kUInt32, "face", u32s({0xFFFFFFFFu, 7, 0xFFFFFFFFu}))}));
}

TEST(scene_types, set_patch_list_exchanges_storage)
{
    jxxglgeometry g;
    g.patch_list.Append(jxxglpatch(string8u("old")));
    jxlist<jxxglpatch> patches;
    patches.Append(jxxglpatch(string8u("a")));
    patches.Append(jxxglpatch(string8u("b")));
    // The address of the list's buffer is kept so the test can show the buffer is handed over
    // rather than copied.
    const jxxglpatch* storage = patches.items;
    // SetPatchList exchanges buffers: the geometry takes the argument's storage, and the argument
    // gets the geometry's old storage, emptied. The old patch "old" is why that storage still has
    // capacity.
    g.SetPatchList(patches);
    ASSERT_EQ(g.patch_list.count, 2u);
    EXPECT_EQ(g.patch_list.items, storage);
    EXPECT_EQ(str(g.patch_list.items[1].name), "b");
    EXPECT_EQ(patches.count, 0u);
    EXPECT_NE(patches.capacity, 0u);  // the geometry's emptied storage

    // Passing the geometry's own list leaves it empty but keeps the same buffer.
    g.SetPatchList(g.patch_list);
    EXPECT_EQ(g.patch_list.count, 0u);
    EXPECT_EQ(g.patch_list.items, storage);
}

TEST(scene_types, set_tag_reaches_geometries_and_virtual_geometries_only)
{
    jxxglscene s;
    fill_scene(s);
    // A null geometry entry must be passed over without being touched.
    s.geometry_list.Append(nullptr);  // skipped
    // SetTag writes the tag to every non-null geometry and every virtual geometry. References and
    // materials keep their names.
    s.SetTag(string8u("x"));
    EXPECT_EQ(str(s.geometry_list.items[0]->tag), "x");
    EXPECT_EQ(str(s.virtual_geometry_list.items[0].tag), "x");
    EXPECT_EQ(str(s.reference_geometry_list.items[0].name), "ref");
    EXPECT_EQ(str(s.material_list.items[0].name), "stone");
    // Freeing the virtual geometry list releases its storage, so capacity drops to 0 as well as
    // count.
    s.FreeVirtualGeometryList();
    EXPECT_EQ(s.virtual_geometry_list.count, 0u);
    EXPECT_EQ(s.virtual_geometry_list.capacity, 0u);
}

TEST(scene_types, patch_move_takes_lists_and_the_shared_attachment_not_the_buffers)
{
    jxxglpatch p(string8u("p"));
    p.num_faces = 4;
    p.material_id = 2;
    // One attribute of size 1 in slot 0. After the move, q reports a stride of 4, the size of one
    // float32.
    ASSERT_TRUE(p.AddVertexAttribute(0, 1));
    p.vertices.Append(1.0f);
    p.bounding_sphere_radius = 5;
    p.attachment_buffers[0].Append(9);
    p.attachment = std::make_shared<int>(1);
    const float32* vertices = p.vertices.items;

    // The move constructor takes the vertex buffer itself, so the address is unchanged and p is
    // left with no vertices. It copies the name, the counts, the attribute layout, the format and
    // the bounds.
    jxxglpatch q(std::move(p));
    EXPECT_EQ(q.vertices.items, vertices);
    EXPECT_EQ(p.vertices.count, 0u);
    EXPECT_EQ(str(q.name), "p");
    EXPECT_EQ(q.num_faces, 4u);
    EXPECT_EQ(q.material_id, 2);
    EXPECT_EQ(q.vertex_attrib_offset[0], 0);
    EXPECT_EQ(q.vertex_format.stride, 4u);
    EXPECT_EQ(q.bounding_sphere_radius, 5.0);
    // The shared attachment is moved, leaving the source null. The attachment buffers are not
    // carried over: the new patch starts empty and the source keeps its one entry.
    EXPECT_TRUE(q.attachment != nullptr);
    EXPECT_TRUE(p.attachment == nullptr);
    EXPECT_EQ(q.attachment_buffers[0].count, 0u);  // starts without buffers
    EXPECT_EQ(p.attachment_buffers[0].count, 1u);  // the source keeps its own

    jxxglpatch r;
    r.attachment_buffers[1].Append(3);
    // Move assignment takes the vertex buffer too, and it clears the target's own attachment
    // buffers rather than keeping them.
    r = std::move(q);
    EXPECT_EQ(r.vertices.items, vertices);
    EXPECT_EQ(r.attachment_buffers[1].count, 0u);
    EXPECT_EQ(r.num_faces, 4u);
    // Freeing the moved-from patch's index list leaves num_faces as it was.
    p.FreeIndexList();
    EXPECT_EQ(p.num_faces, 4u);
}

TEST(scene_types, references_virtual_geometries_and_meshes_copy_and_move)
{
    jxxglgeometry target;
    // A reference holds a raw pointer to its target. Copy and move both keep the same address, and
    // the move keeps the id and the long name intact.
    jxxglgeometry_reference r(string8u("long reference name that lives on the heap"), kMatrix4Identity, &target, 5,
                              string8u("t"));
    jxxglgeometry_reference copied(r);
    EXPECT_EQ(copied.geometry, &target);
    jxxglgeometry_reference moved(std::move(r));
    EXPECT_EQ(moved.geometry, &target);
    EXPECT_EQ(moved.ref_id, 5);
    EXPECT_EQ(str(moved.name), "long reference name that lives on the heap");

    jxxglgeometry_virtual v;
    v.name = string8u("v");
    v.matrix.m[12] = 4;
    jxxglgeometry_virtual w(v);
    EXPECT_EQ(str(w.name), "v");
    EXPECT_EQ(w.matrix.m[12], 4.0);

    jxxglmesh mesh;
    for (int i = 0; i < 3; ++i)
        mesh.point_list.Append({float32(i), 0, 0});
    mesh.face_indices_list.Append(0);
    mesh.bounding_sphere_radius = 2;
    // A copied mesh allocates exactly the number of elements it holds, so capacity equals count: 3
    // points and 1 index.
    jxxglmesh copy(mesh);
    EXPECT_EQ(copy.point_list.capacity, 3u);
    EXPECT_EQ(copy.face_indices_list.capacity, 1u);
    EXPECT_EQ(copy.bounding_sphere_radius, 2.0);
}

TEST(scene_types, destroying_a_scene_releases_geometries_and_textures)
{
    // The texture is registered, and watched is a handle to it. Its use count is 1 at first and
    // rises to 2 once the scene's texture entry holds it too.
    jxtexturevalue value(0, 1, 1, 1.0f, 0, 0.0f, jxpath(jxstring_view("owned/t.ttx")));
    jxtexture watched = jxtexture_register(std::move(value));
    {
        jxxglscene s;
        fill_scene(s);
        s.material_list.items[0].texture_list.items[0].texture = watched;
        // A null entry and an empty owned geometry are added so that scene destruction must handle
        // both.
        s.geometry_list.Append(nullptr);
        s.geometry_list.Append(new jxxglgeometry());
        EXPECT_EQ(watched.UseCount(), 2);
    }
    // After the scene goes, only watched still holds the texture.
    EXPECT_EQ(watched.UseCount(), 1);  // the leak checker sees the geometries
}

TEST(scene_types, moving_a_scene_keeps_material_pointers_and_owns_each_geometry_once)
{
    jxxglscene source;
    fill_scene(source);
    jxxglpatch& patch = source.geometry_list.items[0]->patch_list.items[0];
    // The patch points at an element inside the source's material list. The move must keep that
    // address valid.
    patch.material = &source.material_list.items[0];
    jxxglgeometry* geometry = source.geometry_list.items[0];

    // Moving the scene takes the list buffers rather than copying the elements. The material
    // address stays the same, so the patch's pointer now refers to the moved scene's material. The
    // source is left with empty lists, so the geometry has a single owner and is not deleted
    // twice.
    jxxglscene moved(std::move(source));
    EXPECT_EQ(source.geometry_list.count, 0u);
    EXPECT_EQ(source.material_list.count, 0u);
    ASSERT_EQ(moved.geometry_list.count, 1u);
    EXPECT_EQ(moved.geometry_list.items[0], geometry);
    EXPECT_EQ(moved.geometry_list.items[0]->patch_list.items[0].material, &moved.material_list.items[0]);

    jxxglscene assigned;
    assigned.geometry_list.Append(new jxxglgeometry());  // deleted by the assignment
    // Move assignment gives assigned the moved scene's geometry and materials, and it leaves moved
    // with an empty geometry list.
    assigned = std::move(moved);
    ASSERT_EQ(assigned.geometry_list.count, 1u);
    EXPECT_EQ(assigned.geometry_list.items[0], geometry);
    EXPECT_EQ(str(assigned.material_list.items[0].name), "stone");
    EXPECT_EQ(moved.geometry_list.count, 0u);
}

}  // namespace
