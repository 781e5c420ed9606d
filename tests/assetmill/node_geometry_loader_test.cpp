// Exporter node geometry read into the scene model: the same tree in every
// file form, the keys of patches, materials, textures, uniforms, references
// and virtual geometries, material positions when unused materials are left
// out, reflection twins of colour textures, missing and mistyped keys,
// patches whose vertices cannot hold their layout or whose indices name no
// vertex, strips with restarts, nested geometries, uniforms that are not
// numbers, and files that are missing, broken or hold nothing usable.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "assetmill_test_support.h"
#include "geometry/node_geometry_loader.h"
#include "geometry_test_support.h"
#include "jx/scene/scene.h"
#include "jx/foundation/string_view.h"

using namespace jx;

namespace {

using exporter_test::str;
using jxtest::add_geometry;
using jxtest::add_material;
using jxtest::add_patch;
using jxtest::add_texture;
using jxtest::node_entry;
using jxtest::node_tree;

// Channel keys are the hash values of the lower-case channel names. HasTexture and GetTexture take
// these keys, so a texture written as "Diffuse" must land under the same key as "diffuse".
constexpr uint64 kDiffuse = jxstringhash("diffuse").value;
constexpr uint64 kNormal = jxstringhash("normal").value;
constexpr uint64 kReflection = jxstringhash("reflection").value;

// The triangle has three vertices of eight float32 values each, 24 values in all. Each vertex
// holds a position (x, y, z), a normal of (0, 0, 1) and two texture coordinates. This matches the
// sizes {3, 3, 0, 0, 2} and offsets {0, 3, -1, -1, 6} that the first test expects. The layout
// tests rely on the 24-value total.
const std::vector<float32> kTriangle = {
    0, 0, 0, 0, 0, 1, 0, 0,
    1, 0, 0, 0, 0, 1, 1, 0,
    0, 1, 0, 0, 0, 1, 0, 1,
};

// Two geometries (the second with two patches), two materials, a reference
// and a virtual geometry.
node_tree sample_tree()
{
    // Starts from the helper's base tree. Every geometry, material, reference and virtual geometry
    // below is added under its root.
    node_tree tree = jxtest::geometry_tree();
    // The id 7 is what the reference further down names. The first test expects that reference to
    // point at this geometry.
    node_entry& wing = add_geometry(tree, "wing", 7);
    // A double matrix whose elements 12 to 14 hold (5, 6, 7). The test reads m[12] as 5 and m[14]
    // as 7.
    wing.add("jxmatrix4d", "matrix", "1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1");
    // Material id 4 is the file id of "paint". The loader turns it into a position in the material
    // list, which is 0 here.
    add_patch(wing, 4, kTriangle, {0, 1, 2});
    node_entry& tail = add_geometry(tree, "tail", 9);
    // This geometry gives a float "m_matrix" instead of "matrix". Scale 2 sits on the diagonal and
    // (1, 2, 3) on the translation, so the loaded m[13] must read 2.
    tail.add("jxmatrix4f", "m_matrix", "2 0 0 0 0 2 0 0 0 0 2 0 1 2 3 1");
    // The same triangle is written with 16-bit and then 8-bit indices. Together with wing's
    // default index type, one file carries three index widths. Each patch winds differently, so
    // mixed-up index lists would show.
    add_patch(tail, 4, kTriangle, {0, 2, 1}, "vecnuint16");
    add_patch(tail, 5, kTriangle, {2, 1, 0}, "vecnuint8");

    // Id 4 and shader hint "metal". Both of tail's first patch and wing's patch use it, so it
    // stays first.
    node_entry& paint = add_material(tree, "paint", 4, "metal");
    // The channel is capitalised and the path has a Windows folder and an upper-case extension.
    // The base name must still come out as "hull". The wrap vector reads count 2 and then (1, 0):
    // s wraps and t clamps.
    add_texture(paint, "Diffuse", "C:\\art\\Hull.PNG").add("vecnuint8", "wrap", "2 1 0");
    // No wrap node is given, so the test expects both clamp flags set.
    add_texture(paint, "normal", "hull_n.png");
    // A uniform with two values, "2 0.5 2" (count first). The loader pads these to four places
    // with zeros.
    node_entry& uniform = paint.add("generic", "shader_fixed_uniform");
    uniform.add("string8", "uniform_name", "gloss");
    uniform.add("vecnfloat32", "values", "2 0.5 2");
    // Id 5 is used only by tail's second patch. That keeps "glass" in the scene as the second
    // material.
    add_material(tree, "glass", 5);

    // The reference names geometry "wing" by both name and id 7. Its translation puts 9 in m[14].
    node_entry& reference = tree.root().add("string8", "geometry_reference", "wing_copy");
    reference.add("string8", "reference_name", "wing");
    reference.add("int32", "reference_id", "7");
    reference.add("jxmatrix4d", "matrix", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 9 1");
    // A virtual geometry with a float matrix whose translation x is 3. The first test reads m[12]
    // as 3.
    tree.root().add("string8", "geometry_virtual", "light_left").add("jxmatrix4f", "m_matrix",
                                                                     "1 0 0 0 0 1 0 0 0 0 1 0 3 0 0 1");
    return tree;
}

// The fixture's SetUp starts a log for each test. Tests that loop over cases call start_log again
// so that count_lines only sees the lines of the case at hand.
class node_geometry_loader : public jxtest::run_fixture {
protected:
    void SetUp() override { start_log(); }

    // Writes the tree in a form as name (the form's extension appended).
    jxpath write_tree(const node_tree& tree, const std::string& name, jxtest::node_form form,
                      const char* extension)
    {
        // The file name is the given name plus "." and the extension. The path that write returns
        // is turned into a jxpath for the loader.
        return jxtest::to_path(write(name + "." + extension, jxtest::node_file_content(tree, form)));
    }

    // Binary form under ".tgb". Tests that need a file in its own folder pass a name such as
    // "twin/model".
    jxpath write_tgb(const node_tree& tree, const std::string& name = "model")
    {
        return write_tree(tree, name, jxtest::node_form::binary, "tgb");
    }
};

// ---------------------------------------------------------------------------
// A whole file

TEST_F(node_geometry_loader, every_form_gives_the_same_scene)
{
    // The package keys are held for the whole loop so that the package form can be opened. A later
    // test shows a package is refused without them.
    const jxtest::scoped_package_keys keys;
    // Each row pairs a file form with its extension. The same sample tree must load into the same
    // scene in every form.
    for (const jxtest::node_form_row& row : jxtest::kNodeForms) {
        SCOPED_TRACE(row.extension + std::to_string(int(row.form)));
        // Each form writes its own file name, so no form reads a file written by another.
        const jxpath file = write_tree(sample_tree(), "sample" + std::to_string(int(row.form)), row.form,
                                       row.extension);
        jxxglscene scene;
        ASSERT_EQ(load_node_geometry(file, scene), kNodeGeometryLoaded) << log();

        // Only the two "geometry" entries land in geometry_list. The reference and the virtual
        // geometry have lists of their own.
        ASSERT_EQ(scene.geometry_list.count, 2u);
        const jxxglgeometry& wing = *scene.geometry_list.items[0];
        const jxxglgeometry& tail = *scene.geometry_list.items[1];
        EXPECT_EQ(str(wing.name), "wing");
        EXPECT_EQ(wing.id, 7);
        EXPECT_EQ(wing.matrix.m[12], 5.0);
        EXPECT_EQ(wing.matrix.m[14], 7.0);
        EXPECT_EQ(str(tail.name), "tail");
        // The first value is 2 and not 1, which shows the float "m_matrix" was read when "matrix"
        // is absent.
        EXPECT_EQ(tail.matrix.m[0], 2.0);  // widened from m_matrix
        EXPECT_EQ(tail.matrix.m[13], 2.0);

        ASSERT_EQ(wing.patch_list.count, 1u);
        ASSERT_EQ(tail.patch_list.count, 2u);
        const jxxglpatch& first = wing.patch_list.items[0];
        // Patch names number the patches over the whole file. Wing's patch is 1 and tail's are 2
        // and 3.
        EXPECT_EQ(str(first.name), "dummy_patch_name_1");
        EXPECT_EQ(str(tail.patch_list.items[1].name), "dummy_patch_name_3");
        // Three indices make one face.
        EXPECT_EQ(first.num_faces, 1u);
        // vf_size counts the float values per vertex: 8 for kTriangle.
        EXPECT_EQ(first.vf_size, 8);
        // Slot 0 holds the position (3 values at offset 0), slot 1 the normal (3 at offset 3) and
        // slot 4 two values at offset 6. Every absent slot reads size 0 and offset -1.
        const int32 sizes[8] = {3, 3, 0, 0, 2, 0, 0, 0};
        const int32 offsets[8] = {0, 3, -1, -1, 6, -1, -1, -1};
        for (int slot = 0; slot < 8; ++slot) {
            EXPECT_EQ(first.vertex_attrib_size[slot], sizes[slot]) << slot;
            EXPECT_EQ(first.vertex_attrib_offset[slot], offsets[slot]) << slot;
        }
        // The vertex values come through unchanged.
        EXPECT_EQ(std::vector<float32>(first.vertices.begin(), first.vertices.end()), kTriangle);
        EXPECT_EQ(std::vector<uint32>(first.index_list.begin(), first.index_list.end()),
                  (std::vector<uint32>{0, 1, 2}));
        // Indices written as 16-bit and 8-bit values come out as the same uint32 numbers.
        const jxlist<uint32>& sixteen = tail.patch_list.items[0].index_list;
        EXPECT_EQ(std::vector<uint32>(sixteen.begin(), sixteen.end()), (std::vector<uint32>{0, 2, 1}));
        const jxlist<uint32>& eight = tail.patch_list.items[1].index_list;
        EXPECT_EQ(std::vector<uint32>(eight.begin(), eight.end()), (std::vector<uint32>{2, 1, 0}));

        // Material ids are positions in the material list.
        EXPECT_EQ(first.material_id, 0);
        // Tail's patches name material ids 4 and 5, which become positions 0 and 1.
        EXPECT_EQ(tail.patch_list.items[0].material_id, 0);
        EXPECT_EQ(tail.patch_list.items[1].material_id, 1);
        // The material pointer points into the scene's own list at the patch's position.
        EXPECT_EQ(first.material, &scene.material_list.items[0]);
        ASSERT_EQ(scene.material_list.count, 2u);
        const jxxglmaterial& paint = scene.material_list.items[0];
        EXPECT_EQ(str(paint.name), "paint");
        EXPECT_EQ(str(paint.shader_hint), "metal");
        EXPECT_EQ(str(scene.material_list.items[1].name), "glass");

        // Textures are named by their lower-cased base name, "Diffuse" is a
        // channel name in any case, and a wrap of (1, 0) clamps only t.
        ASSERT_TRUE(paint.HasTexture(kDiffuse));
        // The diffuse texture is looked up by the hash of "diffuse", whatever the case of the
        // written channel name.
        const jxtexture& hull = paint.GetTexture(kDiffuse);
        ASSERT_FALSE(hull.IsEmpty());
        // Base names drop the folder and extension and are lower-cased: "C:\\art\\Hull.PNG" gives
        // "hull".
        EXPECT_EQ(str(hull.GetBaseName()), "hull");
        // The wrap (1, 0) leaves s unclamped (0) and clamps t (1).
        EXPECT_EQ(hull.GetClampS(), 0u);
        EXPECT_EQ(hull.GetClampT(), 1u);
        ASSERT_TRUE(paint.HasTexture(kNormal));
        // The normal texture has no wrap node, so both directions clamp.
        EXPECT_EQ(paint.GetTexture(kNormal).GetClampS(), 1u);
        EXPECT_EQ(paint.GetTexture(kNormal).GetClampT(), 1u);
        ASSERT_EQ(paint.uniform_list.count, 1u);
        EXPECT_EQ(str(paint.uniform_list.items[0].uniform_name), "gloss");
        const auto& values = paint.uniform_list.items[0].value_list;
        // Two values, 0.5 and 2, fill the first two of four places, and the rest stay zero.
        EXPECT_EQ(std::vector<float32>(values.begin(), values.end()), (std::vector<float32>{0.5f, 2.0f, 0, 0}));

        ASSERT_EQ(scene.reference_geometry_list.count, 1u);
        const jxxglgeometry_reference& reference = scene.reference_geometry_list.items[0];
        EXPECT_EQ(str(reference.name), "wing_copy");
        EXPECT_EQ(str(reference.ref_name), "wing");
        EXPECT_EQ(reference.ref_id, 7);
        // A resolved reference holds the address of the scene's wing geometry.
        EXPECT_EQ(reference.geometry, &wing);
        EXPECT_EQ(reference.matrix.m[14], 9.0);
        ASSERT_EQ(scene.virtual_geometry_list.count, 1u);
        EXPECT_EQ(str(scene.virtual_geometry_list.items[0].name), "light_left");
        EXPECT_EQ(scene.virtual_geometry_list.items[0].matrix.m[12], 3.0);
        // The complete sample tree causes no reader error, so no summary with errors may be
        // logged.
        EXPECT_EQ(count_lines("file errors"), 0) << log();
    }
}

TEST_F(node_geometry_loader, a_scene_that_holds_content_already_takes_the_file_after_it)
{
    // The scene already holds one material. New materials are appended after it.
    jxxglscene scene;
    scene.material_list.Append(jxxglmaterial(string8u("old"), string8u()));
    ASSERT_EQ(load_node_geometry(write_tgb(sample_tree()), scene), kNodeGeometryLoaded);
    // "old" plus paint and glass make three materials.
    ASSERT_EQ(scene.material_list.count, 3u);
    ASSERT_EQ(scene.geometry_list.count, 2u);
    // Positions count from the start of the scene's list, so paint now sits at 1 and not 0.
    EXPECT_EQ(scene.geometry_list.items[0]->patch_list.items[0].material_id, 1);
    EXPECT_EQ(scene.geometry_list.items[0]->patch_list.items[0].material, &scene.material_list.items[1]);
}

// ---------------------------------------------------------------------------
// Materials

TEST_F(node_geometry_loader, unused_materials_are_left_out_and_patches_keep_their_own_material)
{
    // Ids 0, 1, 2 where no patch uses 1: the id-2 patch must get "blue", now
    // the second material, never whatever sits at position 2.
    node_tree tree = jxtest::geometry_tree();
    // The patches name ids 2, 0 and 7. No patch names id 1.
    node_entry& g = add_geometry(tree, "g", 1);
    add_patch(g, 2, kTriangle, {0, 1, 2});
    add_patch(g, 0, kTriangle, {0, 1, 2});
    add_patch(g, 7, kTriangle, {0, 1, 2});  // no material has id 7
    add_material(tree, "red", 0);
    add_material(tree, "green", 1);
    add_material(tree, "blue", 2);
    jxxglscene scene;
    ASSERT_EQ(load_node_geometry(write_tgb(tree), scene), kNodeGeometryLoaded);
    // Green, which no patch uses, is left out. Red and blue close up to positions 0 and 1.
    ASSERT_EQ(scene.material_list.count, 2u);
    EXPECT_EQ(str(scene.material_list.items[0].name), "red");
    EXPECT_EQ(str(scene.material_list.items[1].name), "blue");
    const jxlist<jxxglpatch>& patches = scene.geometry_list.items[0]->patch_list;
    // The patch with id 2 gets position 1, where blue now is, and not position 2.
    EXPECT_EQ(patches.items[0].material_id, 1);
    EXPECT_EQ(patches.items[0].material, &scene.material_list.items[1]);
    EXPECT_EQ(patches.items[1].material_id, 0);
    // An id that matches no material gives -1.
    EXPECT_EQ(patches.items[2].material_id, -1);
}

TEST_F(node_geometry_loader, a_file_without_used_materials_still_gives_its_geometries)
{
    // The loop runs without a material and with one that the patch's id 3 does not name. Both runs
    // must still load the geometry.
    for (const bool with_material : {false, true}) {
        node_tree tree = jxtest::geometry_tree();
        add_patch(add_geometry(tree, "g", 1), 3, kTriangle, {0, 1, 2});
        if (with_material)
            add_material(tree, "spare", 8);
        jxxglscene scene;
        ASSERT_EQ(load_node_geometry(write_tgb(tree), scene), kNodeGeometryLoaded);
        // An unused material is left out even when it is the file's only one, and the result is
        // still "loaded".
        EXPECT_EQ(scene.material_list.count, 0u);
        // No material has id 3, so the patch gets -1.
        EXPECT_EQ(scene.geometry_list.items[0]->patch_list.items[0].material_id, -1);
    }
}

TEST_F(node_geometry_loader, texture_channels_come_from_the_channel_or_the_id)
{
    // Each case gives a channel name, an optional "id" node and the channel the texture must land
    // in.
    struct Case {
        const char* channel;  // "" for none
        const char* id;       // nullptr for none
        const char* want;     // channel the texture lands in, "" for none
        int errors;           // reader errors
    };
    // An explicit channel wins and is lower-cased. Without one, id 0 gives diffuse and id 1 gives
    // normal. A missing id reads as 0 and counts one reader error. Ids or names that map to no
    // engine channel drop the texture with an "is unknown" line.
    const Case kCases[] = {
        // channel       id        want          errors
        {  "SPECULAR",   nullptr,  "specular",   0 },
        {  "",           "0",      "diffuse",    0 },
        {  "",           "1",      "normal",     0 },
        {  "",           nullptr,  "diffuse",    1 },  // the id is needed and missing: reads 0
        {  "",           "3",      "",           0 },  // "tex3" is no channel of the engine
        {  "",           "11",     "",           0 },
        {  "lightmap",   nullptr,  "",           0 },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.channel) + "/" + (c.id != nullptr ? c.id : "-"));
        node_tree tree = jxtest::geometry_tree();
        add_patch(add_geometry(tree, "g", 1), 0, kTriangle, {0, 1, 2});
        // An empty channel string means the texture is written without a channel name.
        node_entry& texture = add_texture(add_material(tree, "m", 0), c.channel, "stone.png");
        if (c.id != nullptr)
            texture.add("int32", "id", c.id);
        // The log restarts for each case so that line counts belong to that case alone.
        start_log();
        jxxglscene scene;
        ASSERT_EQ(load_node_geometry(write_tgb(tree), scene), kNodeGeometryLoaded);
        const jxxglmaterial& material = scene.material_list.items[0];
        // An empty wanted channel means the texture must be left out and reported once as unknown.
        if (*c.want == 0) {
            EXPECT_EQ(material.texture_list.count, 0u);
            EXPECT_EQ(count_lines("is unknown"), 1) << log();
        } else {
            ASSERT_EQ(material.texture_list.count, 1u);
            // The wanted channel is hashed at run time from its characters, which gives the same
            // key as the constants above.
            EXPECT_TRUE(material.HasTexture(jxstringhash(c.want, std::strlen(c.want)).value));
        }
        // The summary "(file errors=N)" appears once when there are errors. For the error-free
        // cases, the search text "(file errors=0)" must not appear, so no summary is logged
        // without errors.
        EXPECT_EQ(count_lines("(file errors=" + std::to_string(c.errors) + ")"), c.errors != 0 ? 1 : 0) << log();
    }
}

TEST_F(node_geometry_loader, uniform_values_fill_four_places)
{
    // The values string starts with its element count, as in the vecn nodes elsewhere.
    struct Case {
        const char* values;  // nullptr: no "values" node
        std::vector<float32> want;
    };
    // Up to four values fill places in order, and the rest stay zero. Five values take none of
    // them. An empty vector or a missing node gives four zeros.
    const Case kCases[] = {
        {"2 0.5 2", {0.5f, 2, 0, 0}},
        {"4 1 2 3 4", {1, 2, 3, 4}},
        {"5 1 2 3 4 5", {0, 0, 0, 0}},  // more than four: none taken
        {"0", {0, 0, 0, 0}},
        {nullptr, {0, 0, 0, 0}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.values != nullptr ? c.values : "none");
        node_tree tree = jxtest::geometry_tree();
        add_patch(add_geometry(tree, "g", 1), 0, kTriangle, {0, 1, 2});
        node_entry& uniform = add_material(tree, "m", 0).add("generic", "shader_fixed_uniform");
        uniform.add("string8", "uniform_name", "u");
        if (c.values != nullptr)
            uniform.add("vecnfloat32", "values", c.values);
        jxxglscene scene;
        ASSERT_EQ(load_node_geometry(write_tgb(tree), scene), kNodeGeometryLoaded);
        // The material's only uniform is the one under test.
        const auto& list = scene.material_list.items[0].uniform_list.items[0].value_list;
        EXPECT_EQ(std::vector<float32>(list.begin(), list.end()), c.want);
    }
}

TEST_F(node_geometry_loader, a_colour_texture_gets_its_reflection_twin_when_the_file_is_there)
{
    // Each case names the diffuse texture, a file placed beside the geometry file, and the
    // reflection base name expected.
    struct Case {
        const char* diffuse;
        const char* beside;  // file written beside the geometry file, "" for none
        const char* want;    // reflection texture, "" for none
    };
    // The twin's name replaces everything from the last "_color" of the lower-cased base name with
    // "_reflection". For example, "a_color_color2" gives "a_color_reflection". The file is found
    // whatever its extension: a ".bmp" texture finds a ".tif" twin.
    const Case kCases[] = {
        // diffuse               beside                     want
        {  "wood_color.png",     "wood_reflection.png",     "wood_reflection"      },
        {  "Wood_Color.png",     "wood_reflection.ttx",     "wood_reflection"      },
        {  "a_color_color2.bmp", "a_color_reflection.tif",  "a_color_reflection"   },  // from the last "_color" on
        {  "wood_color.png",     "",                        ""                     },
        {  "wood.png",           "wood_reflection.png",     ""                     },  // no "_color"
    };
    // Each case writes into its own folder. Otherwise the file from the first case would also let
    // the fourth case, which writes none, find a twin.
    int folder = 0;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.diffuse);
        const std::string dir = "twin" + std::to_string(folder++) + "/";
        // The content is not empty. The next test shows that an empty twin file adds nothing.
        if (*c.beside != 0)
            write(dir + c.beside, "image");
        node_tree tree = jxtest::geometry_tree();
        add_patch(add_geometry(tree, "g", 1), 0, kTriangle, {0, 1, 2});
        // The wrap "1 1" is a count of one and the value 1, so only s is unclamped. The twin must
        // copy this.
        add_texture(add_material(tree, "m", 0), "diffuse", c.diffuse).add("vecnuint8", "wrap", "1 1");
        start_log();
        jxxglscene scene;
        // The geometry file goes into the same folder as the twin file, since the twin is looked
        // for beside it.
        ASSERT_EQ(load_node_geometry(write_tgb(tree, dir + "model"), scene), kNodeGeometryLoaded);
        const jxxglmaterial& material = scene.material_list.items[0];
        if (*c.want == 0) {
            EXPECT_FALSE(material.HasTexture(kReflection));
            continue;
        }
        ASSERT_TRUE(material.HasTexture(kReflection));
        const jxtexture& twin = material.GetTexture(kReflection);
        EXPECT_EQ(str(twin.GetBaseName()), c.want);
        EXPECT_EQ(twin.GetClampS(), 0u);  // the diffuse texture's flags
        // Adding a twin logs one line naming the twin's base name.
        EXPECT_EQ(count_lines(std::string("automatically adding 'reflection' channel with texture '") + c.want +
                              "'"),
                  1)
            << log();
    }
}

TEST_F(node_geometry_loader, an_empty_twin_file_or_an_existing_reflection_adds_nothing)
{
    // An empty twin file sits beside the model. It must not be taken for a texture.
    write("twin/glass_reflection.png", "");
    node_tree tree = jxtest::geometry_tree();
    node_entry& g = add_geometry(tree, "g", 1);
    add_patch(g, 0, kTriangle, {0, 1, 2});
    // The second patch uses id 1, so material "own" is not left out as unused.
    add_patch(g, 1, kTriangle, {0, 1, 2});
    add_texture(add_material(tree, "empty", 0), "diffuse", "glass_color.png");
    // A twin file with content exists for "own". Since "own" already has a reflection texture, its
    // own "sky" must stay.
    write("twin/wood_reflection.png", "x");
    node_entry& own = add_material(tree, "own", 1);
    add_texture(own, "diffuse", "wood_color.png");
    add_texture(own, "reflection", "sky.png");
    jxxglscene scene;
    ASSERT_EQ(load_node_geometry(write_tgb(tree, "twin/model"), scene), kNodeGeometryLoaded);
    ASSERT_EQ(scene.material_list.count, 2u);
    // No reflection is added for the empty twin file.
    EXPECT_FALSE(scene.material_list.items[0].HasTexture(kReflection));
    EXPECT_EQ(str(scene.material_list.items[1].GetTexture(kReflection).GetBaseName()), "sky");
}

// ---------------------------------------------------------------------------
// Patches

TEST_F(node_geometry_loader, strip_indices_are_read_only_without_a_triangle_list)
{
    // Strips become the triangle lists they stand for; a strip that would
    // turn the triangle round shows that it was not read.
    node_tree tree = jxtest::geometry_tree();
    // This patch carries both a triangle list and a strip. The strip "2 1 0" would reverse the
    // winding, so getting {0, 1, 2} shows the list was taken.
    node_entry& g = add_geometry(tree, "g", 1);
    add_patch(g, 0, kTriangle, {0, 1, 2}).add("vecnuint32", "stripindices", "3 2 1 0");
    // This patch's triangle list is empty. Its 16-bit strip of count 4 ends in a restart and gives
    // the one triangle 0, 1, 2.
    node_entry& strip_only = add_patch(g, 0, kTriangle, {}, "vecnuint16");
    strip_only.add("vecnuint16", "stripindices", "4 0 1 2 65535");
    // The "indices" node here has a type the loader refuses. The 8-bit strip is read instead and
    // gives the reversed triangle {2, 1, 0}.
    node_entry& wrong_type = add_patch(g, 0, kTriangle, {});
    // "indices" of a type the loader does not take.
    wrong_type.children.back() = std::make_unique<node_entry>("vecnint32", "indices", "3 0 1 2");
    wrong_type.add("vecnuint8", "stripindices", "3 2 1 0");
    jxxglscene scene;
    ASSERT_EQ(load_node_geometry(write_tgb(tree), scene), kNodeGeometryLoaded);
    const jxlist<jxxglpatch>& patches = scene.geometry_list.items[0]->patch_list;
    // These are the triangles the three patches must give, in order.
    const std::vector<std::vector<uint32>> kWant = {{0, 1, 2}, {0, 1, 2}, {2, 1, 0}};
    ASSERT_EQ(patches.count, kWant.size());
    for (uint64 i = 0; i < kWant.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(std::vector<uint32>(patches.items[i].index_list.begin(), patches.items[i].index_list.end()),
                  kWant[i]);
        // Strips become triangle lists, so no patch keeps strip indices.
        EXPECT_EQ(patches.items[i].strip_index_list.count, 0u);
        EXPECT_EQ(patches.items[i].num_faces, 1u);
    }
}

// Eight vertices of two ribbons of two triangles each: vertex v lies at
// x = 2 (v / 4) + v % 2, y = (v % 4) / 2, facing +z.
std::vector<float32> two_ribbons()
{
    // Vertex 5, for example, gets x = 2·1 + 1 = 3 and y = (5 % 4) / 2 = 0, so it sits at (3, 0).
    // Vertices 0 to 3 form the left square and 4 to 7 the right.
    std::vector<float32> vertices;
    for (int v = 0; v < 8; ++v) {
        const float32 x = float32(2 * (v / 4) + v % 2);
        const float32 y = float32((v % 4) / 2);
        // Each vertex holds a position, a normal of +z and the texture coordinates (x / 4, y):
        // eight values in the same layout as kTriangle.
        vertices.insert(vertices.end(), {x, y, 0, 0, 0, 1, x / 4, y});
    }
    return vertices;
}

TEST_F(node_geometry_loader, a_strip_restart_starts_a_new_ribbon_and_bad_indices_drop_their_patch)
{
    // A 16-bit exporter ends a ribbon with 0xFFFF; each ribbon after it
    // starts with its own winding, so both face +z. An index that names no
    // vertex (0xFF is no restart in 8 bits, nor 0xFFFF in a triangle list;
    // vertices of another type than float32 are no vertices) drops its
    // patch, counted and naming the file. A patch without indices names
    // none and stays.
    struct Case {
        const char* what;
        const char* key;  // "indices" or "stripindices"; null: neither
        const char* type;
        const char* values;
        const char* nfaces;
        const char* vertices;      // the type of "vertices"
        std::vector<uint32> want;  // the triangles, when kept
        const char* line;          // after "patch 0 ", when one is logged
    };
    // The strip 0 1 2 3 gives (0, 1, 2) and then (3, 2, 1), with every second triangle turned to
    // keep the winding. After a restart, 4 5 6 7 starts afresh with (4, 5, 6) and (7, 6, 5) rather
    // than continuing the turned parity.
    const std::vector<uint32> kBoth = {0, 1, 2, 3, 2, 1, 4, 5, 6, 7, 6, 5};
    // Leading and doubled restarts add nothing. A written face count that disagrees with the strip
    // is only reported. An index equal to or past the vertex count drops the patch: 255 is no
    // restart in 8 bits, and 65535 none in a triangle list. Float64 vertices count as none, so any
    // index drops the patch, while a patch with no indices is kept empty.
    const Case kCases[] = {
        {"16-bit restart", "stripindices", "vecnuint16", "9 0 1 2 3 65535 4 5 6 7", "4", "vecnfloat32", kBoth,
         nullptr},
        {"32-bit restart", "stripindices", "vecnuint32", "9 0 1 2 3 4294967295 4 5 6 7", "4", "vecnfloat32", kBoth,
         nullptr},
        {"restarts in a row", "stripindices", "vecnuint16", "11 65535 0 1 2 3 65535 65535 4 5 6 7", "4",
         "vecnfloat32", kBoth, nullptr},
        {"faces counted otherwise", "stripindices", "vecnuint16", "9 0 1 2 3 65535 4 5 6 7", "7", "vecnfloat32", kBoth,
         "gives 7 faces but 9 strip indices, 4 triangles taken)"},
        {"8-bit 0xFF", "stripindices", "vecnuint8", "9 0 1 2 3 255 4 5 6 7", "4", "vecnfloat32", {},
         "dropped, index 255 of 8 vertices. errors=1)"},
        {"index at the vertex count", "stripindices", "vecnuint16", "5 0 1 2 3 8", "3", "vecnfloat32", {},
         "dropped, index 8 of 8 vertices. errors=1)"},
        {"0xFFFF in a triangle list", "indices", "vecnuint16", "6 0 1 2 65535 4 5", "2", "vecnfloat32", {},
         "dropped, index 65535 of 8 vertices. errors=1)"},
        {"triangles without vertices", "indices", "vecnuint32", "3 0 1 2", "1", "vecnfloat64", {},
         "dropped, vertex size 8 but 0 vertex values. errors=1)"},
        {"strip without vertices", "stripindices", "vecnuint32", "3 0 1 2", "1", "vecnfloat64", {},
         "dropped, vertex size 8 but 0 vertex values. errors=1)"},
        {"no indices, no vertices", nullptr, "", "", "0", "vecnfloat64", {}, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        node_tree tree = jxtest::geometry_tree();
        // The patch starts from two_ribbons. Its index and vertex nodes are then removed so each
        // case can add its own.
        node_entry& patch = add_patch(add_geometry(tree, "deck", 1), 0, two_ribbons(), {});
        patch.children.erase(std::remove_if(patch.children.begin(), patch.children.end(),
                                            [](const auto& child) {
                                                return child->name == "indices" || child->name == "vertices";
                                            }),
                             patch.children.end());
        // Float32 vertices are written as elements. Other types get a short three-value vector
        // that the loader does not take as vertices.
        if (std::string(c.vertices) == "vecnfloat32")
            patch.add(c.vertices, "vertices").set_elements(two_ribbons());
        else
            patch.add(c.vertices, "vertices", "3 1 2 3");
        // A null key writes neither indices nor strip indices.
        if (c.key != nullptr)
            patch.add(c.type, c.key, c.values);
        jxtest::set_child(patch, "nfaces", "int32", c.nfaces);
        start_log();
        const jxpath file = write_tgb(tree);
        // The counter passed here is where the loader adds one per dropped patch.
        std::atomic<uint32> errors{0};
        jxxglscene scene;
        ASSERT_EQ(load_node_geometry(file, scene, &errors), kNodeGeometryLoaded) << log();
        const jxlist<jxxglpatch>& patches = scene.geometry_list.items[0]->patch_list;
        const std::string name(file.ToString8u().AsStringView());
        // Every patch line names the geometry, the file path and the patch's place in the file.
        const std::string where = "(geometry 'deck' in '" + name + "': patch 0 ";
        // A case expects exactly one line for patch 0 when it has one, and none otherwise.
        EXPECT_EQ(count_lines(where), c.line != nullptr ? 1 : 0) << log();
        if (c.line != nullptr) {
            EXPECT_EQ(count_lines(where + c.line), 1) << log();
        }
        // Only lines that begin with "dropped" mean a drop. A face-count line is a notice, and the
        // patch stays.
        const bool dropped = c.line != nullptr && std::string(c.line).find("dropped") == 0;
        // The counter goes up by one only for a drop. A face-count mismatch adds nothing.
        EXPECT_EQ(errors.load(), dropped ? 1u : 0u);
        if (dropped) {
            EXPECT_EQ(patches.count, 0u);
            continue;
        }
        ASSERT_EQ(patches.count, 1u);
        const jxxglpatch& p = patches.items[0];
        EXPECT_EQ(std::vector<uint32>(p.index_list.begin(), p.index_list.end()), c.want);
        EXPECT_EQ(p.strip_index_list.count, 0u);
        // num_faces follows the triangle list: twelve indices give 4, an empty list gives 0.
        EXPECT_EQ(p.num_faces, c.want.size() / 3);
        // Every triangle faces +z, the way the vertices' normals point.
        for (uint64 t = 0; t < p.index_list.count; t += 3) {
            const vector3_float32 a = p.GetVertexPosition(p.index_list[t]);
            const vector3_float32 b = p.GetVertexPosition(p.index_list[t + 1]);
            const vector3_float32 d = p.GetVertexPosition(p.index_list[t + 2]);
            // This is the z of the cross product of (b − a) and (d − a). It is positive only when
            // the triangle turns counter-clockwise seen from +z, the way the normals point.
            EXPECT_GT((b.x - a.x) * (d.y - a.y) - (b.y - a.y) * (d.x - a.x), 0.0f) << t;
        }
    }
}

TEST_F(node_geometry_loader, slots_without_a_size_or_an_offset_are_absent)
{
    node_tree tree = jxtest::geometry_tree();
    node_entry& patch = add_patch(add_geometry(tree, "g", 1), 0, kTriangle, {0, 1, 2});
    // A size with offset -1 leaves the slot absent.
    patch.add("int32", "vf_colorsize", "3");
    patch.add("int32", "vf_coloroffset", "-1");
    // Size 0 leaves the slot absent even with an offset of 4.
    patch.add("int32", "vf_weightssize", "0");
    patch.add("int32", "vf_weightsoffset", "4");
    patch.add("int32", "vf_texcoord3size", "2");  // its offset is missing: one error
    jxxglscene scene;
    ASSERT_EQ(load_node_geometry(write_tgb(tree), scene), kNodeGeometryLoaded);
    const jxxglpatch& p = scene.geometry_list.items[0]->patch_list.items[0];
    // The three slots these keys address must all read size 0 and offset -1.
    for (int slot : {2, 3, 7}) {
        EXPECT_EQ(p.vertex_attrib_size[slot], 0) << slot;
        EXPECT_EQ(p.vertex_attrib_offset[slot], -1) << slot;
    }
    // Only the missing offset counts as a reader error. A size of 0 or an offset of -1 costs
    // nothing.
    EXPECT_EQ(count_lines("(file errors=1)"), 1) << log();
}

TEST_F(node_geometry_loader, patches_whose_vertices_cannot_hold_their_layout_are_dropped_with_a_line)
{
    // Each case gives the second of three patches of "hull" a key that its
    // 24 vertex values cannot hold; the first and third patches stay.
    struct Case {
        const char* what;
        const char* key;
        const char* value;
        const char* line;  // after "patch 1 dropped, "
    };
    // Each case shows a different way the layout fails. 25 values per vertex is more than the 24
    // given. Sizes of 0 or below are refused. An offset of 6 plus a size of 3 reaches 9, past a
    // vertex of 8. A normal size near the int32 limit, added to offset 3, must still be reported
    // as outside the vertex.
    const Case kCases[] = {
        // what                      key              value          line
        {  "huge vertex size",       "vf_size",       "2147483647",  "vertex size 2147483647 but 24 vertex values" },
        {  "one vertex too large",   "vf_size",       "25",          "vertex size 25 but 24 vertex values"         },
        {  "vertex size 0",          "vf_size",       "0",           "vertex size 0"                               },
        {  "negative vertex size",   "vf_size",       "-8",          "vertex size -8"                              },
        {  "position past the end",  "vf_coordoffset", "6",
           "attribute slot 0 (offset 6, size 3) outside a vertex of 8 values"                                      },
        {  "huge normal",            "vf_normalsize", "2147483647",
           "attribute slot 1 (offset 3, size 2147483647) outside a vertex of 8 values"                             },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        node_tree tree = jxtest::geometry_tree();
        node_entry& hull = add_geometry(tree, "hull", 1);
        add_patch(hull, 0, kTriangle, {0, 1, 2});
        node_entry& bad = add_patch(hull, 1, kTriangle, {0, 1, 2});
        // Only the middle patch gets the bad key. The first and third stay as written.
        jxtest::set_child(bad, c.key, "int32", c.value);
        // The third patch winds the other way, so it can be told apart from the first.
        add_patch(hull, 2, kTriangle, {2, 1, 0});
        add_material(tree, "paint", 0);
        // Only the bad patch uses id 1. Once that patch is dropped, the material is unused.
        add_material(tree, "only_on_the_bad_patch", 1);
        add_material(tree, "glass", 2);
        start_log();
        const jxpath file = write_tgb(tree);
        jxxglscene scene;
        ASSERT_EQ(load_node_geometry(file, scene), kNodeGeometryLoaded) << log();

        const jxlist<jxxglpatch>& patches = scene.geometry_list.items[0]->patch_list;
        // The two kept patches have names 1 and 3. The dropped patch still took number 2.
        ASSERT_EQ(patches.count, 2u);
        EXPECT_EQ(str(patches.items[0].name), "dummy_patch_name_1");
        EXPECT_EQ(str(patches.items[1].name), "dummy_patch_name_3");
        // The dropped patch's material is used by nothing and left out.
        ASSERT_EQ(scene.material_list.count, 2u);
        // "glass" moves up to position 1, and the third patch's material id follows it.
        EXPECT_EQ(str(scene.material_list.items[1].name), "glass");
        EXPECT_EQ(patches.items[1].material_id, 1);
        const std::string where = "(geometry 'hull' in '" + std::string(file.ToString8u().AsStringView()) + "': ";
        // The error line names the geometry, the file and the patch's place in the file, then the
        // reason.
        EXPECT_EQ(count_lines("ERROR:  " + where + "patch 1 dropped, " + c.line + ")"), 1) << log();
        EXPECT_EQ(count_lines("(file errors=1)"), 1) << log();
    }
}

TEST_F(node_geometry_loader, a_patch_of_one_dropped_vertex_layout_leaves_an_empty_geometry)
{
    // The file's only patch states a vertex of 2^31 - 1 values: dropped
    // before anything is made of it, the geometry stays without patches.
    node_tree tree = jxtest::geometry_tree();
    // The only patch of the only geometry states a vertex size of 2^31 − 1.
    node_entry& patch = add_patch(add_geometry(tree, "hull", 1), 0, kTriangle, {0, 1, 2});
    jxtest::set_child(patch, "vf_size", "int32", "2147483647");
    jxxglscene scene;
    // An empty geometry still counts as a loaded file.
    ASSERT_EQ(load_node_geometry(write_tgb(tree), scene), kNodeGeometryLoaded);
    EXPECT_EQ(scene.geometry_list.items[0]->patch_list.count, 0u);
    EXPECT_EQ(count_lines("patch 0 dropped, vertex size 2147483647 but 24 vertex values"), 1) << log();
}

TEST_F(node_geometry_loader, patch_names_count_over_the_whole_file)
{
    node_tree tree = jxtest::geometry_tree();
    // Each of the two geometries holds one patch.
    add_patch(add_geometry(tree, "a", 1), 0, kTriangle, {0, 1, 2});
    add_patch(add_geometry(tree, "b", 2), 0, kTriangle, {0, 1, 2});
    jxxglscene scene;
    ASSERT_EQ(load_node_geometry(write_tgb(tree), scene), kNodeGeometryLoaded);
    // The second geometry's patch is named 2 and not 1, because the count runs over the whole
    // file.
    EXPECT_EQ(str(scene.geometry_list.items[0]->patch_list.items[0].name), "dummy_patch_name_1");
    EXPECT_EQ(str(scene.geometry_list.items[1]->patch_list.items[0].name), "dummy_patch_name_2");
}

TEST_F(node_geometry_loader, missing_and_mistyped_keys_count_reader_errors_and_keep_defaults)
{
    // This tree is built without the helper and has no "version" node.
    node_tree tree;  // no "version"
    // The geometry's value is an int32 and not a string8, so it has no readable name.
    node_entry& g = tree.root().add("int32", "geometry", "5");  // a name that is no string8
    // A "matrix" node of the wrong type leaves the identity in place. The float "m_matrix" beside
    // it is not used, so m[0] stays 1 and not 2.
    g.add("float32", "matrix", "1");                            // mistyped matrix: identity, no m_matrix
    g.add("jxmatrix4f", "m_matrix", "2 0 0 0 0 2 0 0 0 0 2 0 0 0 0 1");
    // The patch has none of the keys that describe its size, layout or material.
    node_entry& patch = g.add("generic", "patch");  // no nverts, nfaces, vf_size, coord keys, materialid
    // Float64 vertices are not taken, so the patch keeps no vertex values.
    patch.add("vecnfloat64", "vertices", "3 1 2 3");  // not float32: kept without vertices
    // No indices: indices over no vertices would drop the patch.
    tree.root().add("string8", "geometry_virtual");  // a virtual geometry without name
    jxxglscene scene;
    ASSERT_EQ(load_node_geometry(write_tgb(tree), scene), kNodeGeometryLoaded);
    const jxxglgeometry& geometry = *scene.geometry_list.items[0];
    EXPECT_EQ(geometry.name.length, 0u);
    // A missing id reads as -1.
    EXPECT_EQ(geometry.id, -1);
    EXPECT_EQ(geometry.matrix.m[0], 1.0);
    const jxxglpatch& p = geometry.patch_list.items[0];
    // With no "nfaces" node, the face count comes from the empty index list.
    EXPECT_EQ(p.num_faces, 0u);  // the index list's, without "nfaces"
    EXPECT_EQ(p.vf_size, 0);
    EXPECT_EQ(p.vertex_attrib_size[0], 0);
    // With no coordinate keys, the position slot is absent.
    EXPECT_EQ(p.vertex_attrib_offset[0], -1);
    EXPECT_EQ(p.vertices.count, 0u);
    EXPECT_EQ(p.index_list.count, 0u);
    EXPECT_EQ(scene.virtual_geometry_list.items[0].name.length, 0u);
    // version, name, id, matrix, nverts, nfaces, vf_size, vf_coordsize,
    // vf_coordoffset, vertices, materialid; the virtual geometry's name
    // counts nothing: an empty string8 is a name.
    EXPECT_EQ(count_lines("(file errors=11)"), 1) << log();
}

// ---------------------------------------------------------------------------
// References and virtual geometries

TEST_F(node_geometry_loader, references_resolve_to_the_first_geometry_of_their_id)
{
    // Two geometries share id 3.
    node_tree tree = jxtest::geometry_tree();
    add_patch(add_geometry(tree, "a", 3), 0, kTriangle, {0, 1, 2});
    add_patch(add_geometry(tree, "b", 3), 0, kTriangle, {0, 1, 2});
    node_entry& good = tree.root().add("string8", "geometry_reference", "copy");
    good.add("string8", "reference_name", "a");
    good.add("int32", "reference_id", "3");
    // This reference names a geometry and an id that the file does not hold.
    node_entry& unknown = tree.root().add("string8", "geometry_reference", "lost");
    unknown.add("string8", "reference_name", "z");
    unknown.add("int32", "reference_id", "44");
    // A reference with id 3 but no name must stay unresolved, so the id alone does not resolve it.
    tree.root().add("string8", "geometry_reference", "bare").add("int32", "reference_id", "3");
    // A reference with a name but no id reads id 0, which no geometry has.
    tree.root().add("string8", "geometry_reference", "nameless").add("string8", "reference_name", "a");
    const jxpath file = write_tgb(tree);
    jxxglscene scene;
    ASSERT_EQ(load_node_geometry(file, scene), kNodeGeometryLoaded);
    // Only "copy" resolves. The other three are dropped.
    ASSERT_EQ(scene.reference_geometry_list.count, 1u);
    // The resolved reference points at geometry "a", the first of the two with id 3.
    EXPECT_EQ(scene.reference_geometry_list.items[0].geometry, scene.geometry_list.items[0]);
    // Each failure line ends by naming the file.
    const std::string where = "for '" + std::string(file.ToString8u().AsStringView()) + "'";
    EXPECT_EQ(count_lines("unable to resolve reference geometry 'z' id=44 " + where), 1) << log();
    EXPECT_EQ(count_lines("unable to resolve reference geometry '' id=3 " + where), 1) << log();
    // The missing reference id shows up as 0 in the line.
    EXPECT_EQ(count_lines("unable to resolve reference geometry 'a' id=0 " + where), 1) << log();
}

TEST_F(node_geometry_loader, a_given_error_counter_counts_every_dropped_patch_and_reference)
{
    node_tree tree = jxtest::geometry_tree();
    node_entry& hull = add_geometry(tree, "hull", 1);
    add_patch(hull, 0, kTriangle, {0, 1, 2});
    // The second patch's vertex size of 0 drops it.
    jxtest::set_child(add_patch(hull, 0, kTriangle, {0, 1, 2}), "vf_size", "int32", "0");
    node_entry& lost = tree.root().add("string8", "geometry_reference", "lost");
    lost.add("string8", "reference_name", "z");
    lost.add("int32", "reference_id", "44");
    const jxpath file = write_tgb(tree);
    const std::string name(file.ToString8u().AsStringView());

    // The counter starts at 5. The loader adds to it and does not reset it.
    std::atomic<uint32> errors{5};
    jxxglscene scene;
    ASSERT_EQ(load_node_geometry(file, scene, &errors), kNodeGeometryLoaded) << log();
    // One dropped patch and one dropped reference take the counter from 5 to 7.
    EXPECT_EQ(errors.load(), 7u);
    EXPECT_EQ(scene.geometry_list.items[0]->patch_list.count, 1u);
    EXPECT_EQ(scene.reference_geometry_list.count, 0u);
    // Each error line shows the counter's running value at that point: 6 after the patch and 7
    // after the reference.
    EXPECT_EQ(count_lines("ERROR:  (geometry 'hull' in '" + name + "': patch 1 dropped, vertex size 0. errors=6)"), 1)
        << log();
    EXPECT_EQ(count_lines("ERROR:  (unable to resolve reference geometry 'z' id=44 for '" + name +
                          "': reference dropped. errors=7)"),
              1)
        << log();
    // The file summary reports 1.
    EXPECT_EQ(count_lines("(file errors=1)"), 1) << log();
}

TEST_F(node_geometry_loader, the_index_list_decides_how_many_triangles_a_patch_has)
{
    // A square of two triangles under several written face counts; a strip
    // patch has the triangles its strip gives, by the same rule.
    const std::vector<float32> square = {
        0, 0, 0, 0, 0, 1, 0, 0,  1, 0, 0, 0, 0, 1, 1, 0,  0, 1, 0, 0, 0, 1, 0, 1,  1, 1, 0, 0, 0, 1, 1, 1,
    };
    // Two triangles that share the edge from 1 to 2 cover the square.
    const std::vector<uint32> two_triangles = {0, 1, 2, 2, 1, 3};
    struct Case {
        const char* nfaces;  // empty: no key
        std::vector<uint32> indices;
        bool told;
    };
    // A face count is reported when it is missing, too small, too large or unmatched by the number
    // of indices. An index list of 7 keeps its first 6 as two triangles. Only the matching case,
    // "2" with six indices, logs nothing.
    const Case kCases[] = {
        {"", two_triangles, true},
        {"1", two_triangles, true},
        {"2", two_triangles, false},
        {"5", two_triangles, true},
        {"2", {0, 1, 2, 2, 1, 3, 0}, true},
    };
    node_tree tree = jxtest::geometry_tree();
    node_entry& floor = add_geometry(tree, "floor", 1);
    for (const Case& c : kCases) {
        node_entry& patch = add_patch(floor, 0, square, c.indices);
        // An empty face-count string removes the node altogether.
        if (*c.nfaces == 0)
            patch.children.erase(std::remove_if(patch.children.begin(), patch.children.end(),
                                                [](const auto& child) { return child->name == "nfaces"; }),
                                 patch.children.end());
        else
            jxtest::set_child(patch, "nfaces", "int32", c.nfaces);
    }
    // The last patch has only the strip 0 1 2 3, which gives two triangles, and a written count of
    // 7.
    node_entry& strip = add_patch(floor, 0, square, {});
    strip.children.erase(std::remove_if(strip.children.begin(), strip.children.end(),
                                        [](const auto& child) { return child->name == "indices"; }),
                         strip.children.end());
    strip.add("vecnuint32", "stripindices").set_elements(std::vector<uint32>{0, 1, 2, 3});
    jxtest::set_child(strip, "nfaces", "int32", "7");
    const jxpath file = write_tgb(tree);
    const std::string name(file.ToString8u().AsStringView());

    std::atomic<uint32> errors{0};
    jxxglscene scene;
    ASSERT_EQ(load_node_geometry(file, scene, &errors), kNodeGeometryLoaded) << log();
    // Face-count mismatches are reported but never added to the error counter.
    EXPECT_EQ(errors.load(), 0u);
    const jxlist<jxxglpatch>& patches = scene.geometry_list.items[0]->patch_list;
    ASSERT_EQ(patches.count, std::size(kCases) + 1);
    for (uint64 i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(i);
        // Each list patch has two triangles, whatever face count was written.
        EXPECT_EQ(patches.items[i].num_faces, 2u);
        EXPECT_EQ(patches.items[i].index_list.count, 6u);
        // A missing face count appears as 0 in the line.
        const std::string written = *c.nfaces == 0 ? "0" : c.nfaces;
        EXPECT_EQ(count_lines("(geometry 'floor' in '" + name + "': patch " + std::to_string(i) + " gives " + written +
                              " faces but " + std::to_string(c.indices.size()) + " indices, 2 triangles taken)"),
                  c.told ? 1 : 0)
            << log();
    }
    // The strip patch has its strip's triangles, as a triangle list.
    EXPECT_EQ(patches.items[std::size(kCases)].num_faces, 2u);
    EXPECT_EQ(patches.items[std::size(kCases)].index_list.count, 6u);
    // The strip patch is patch 5, after the five list patches, and its line counts strip indices.
    EXPECT_EQ(count_lines("(geometry 'floor' in '" + name + "': patch 5 gives 7 faces but 4 strip indices, 2 triangles "
                          "taken)"),
              1)
        << log();
    EXPECT_EQ(count_lines("(file errors=1)"), 1) << log();  // the missing "nfaces"
}

TEST_F(node_geometry_loader, values_that_are_not_numbers_leave_out_their_patch_or_item)
{
    const float32 nan = std::nanf("");
    node_tree tree = jxtest::geometry_tree();
    node_entry& hull = add_geometry(tree, "hull", 1);
    add_patch(hull, 0, kTriangle, {0, 1, 2});
    std::vector<float32> bad_position = kTriangle;
    // Vertex 1 starts at value 8, and the value after it is its position y.
    bad_position[8 + 1] = nan;
    // The patch whose position has a NaN is expected to be dropped.
    add_patch(hull, 0, bad_position, {0, 1, 2});
    std::vector<float32> bad_normal = kTriangle;
    // Vertex 2 starts at value 16, and offset 5 is the last value of its normal.
    bad_normal[16 + 5] = INFINITY;
    add_patch(hull, 0, bad_normal, {0, 1, 2});
    // A double matrix with a NaN translation x, used for a geometry, a reference and a virtual
    // geometry.
    matrix4_float64 broken = kMatrix4Identity;
    broken.m[12] = std::nan("");
    node_entry& lost = add_geometry(tree, "lost", 2);
    lost.add("jxmatrix4d", "matrix").set(broken);
    add_patch(lost, 0, kTriangle, {0, 1, 2});
    matrix4_float32 far = {};
    // Positions 0, 5, 10 and 15 are the diagonal, so this is the identity before m[13] is set.
    for (int i = 0; i < 16; ++i)
        far.m[i] = i % 5 == 0 ? 1.0f : 0.0f;
    // An infinite translation y in the float matrix.
    far.m[13] = -INFINITY;
    node_entry& gone = add_geometry(tree, "gone", 3);
    gone.add("jxmatrix4f", "m_matrix").set(far);
    node_entry& copy = tree.root().add("string8", "geometry_reference", "copy");
    copy.add("string8", "reference_name", "hull");
    copy.add("int32", "reference_id", "1");
    copy.add("jxmatrix4d", "matrix").set(broken);
    tree.root().add("string8", "geometry_virtual", "lamp").add("jxmatrix4d", "matrix").set(broken);
    // A virtual geometry with no matrix keeps the default and stays.
    tree.root().add("string8", "geometry_virtual", "light");
    const jxpath file = write_tgb(tree);
    const std::string name(file.ToString8u().AsStringView());

    std::atomic<uint32> errors{0};
    jxxglscene scene;
    ASSERT_EQ(load_node_geometry(file, scene, &errors), kNodeGeometryLoaded) << log();
    // "lost" and "gone" are dropped, which leaves "hull" with its one good patch.
    ASSERT_EQ(scene.geometry_list.count, 1u);
    EXPECT_EQ(scene.geometry_list.items[0]->patch_list.count, 1u);
    EXPECT_EQ(scene.reference_geometry_list.count, 0u);
    ASSERT_EQ(scene.virtual_geometry_list.count, 1u);
    EXPECT_EQ(str(scene.virtual_geometry_list.items[0].name), "light");
    // The error lines come in the order the loader meets the cases. Each ends with the counter
    // after that drop, from 1 to 6.
    const std::string kLines[] = {
        "ERROR:  (geometry 'hull' in '" + name + "': patch 1 dropped, position of vertex 1 not finite. errors=1)",
        "ERROR:  (geometry 'hull' in '" + name + "': patch 2 dropped, normal of vertex 2 not finite. errors=2)",
        "ERROR:  (geometry 'lost' in '" + name + "' dropped, matrix not finite. errors=3)",
        "ERROR:  (geometry 'gone' in '" + name + "' dropped, matrix not finite. errors=4)",
        "ERROR:  (reference geometry 'copy' in '" + name + "' dropped, matrix not finite. errors=5)",
        "ERROR:  (virtual geometry 'lamp' in '" + name + "' dropped, matrix not finite. errors=6)",
    };
    for (const std::string& line : kLines)
        EXPECT_EQ(count_lines(line), 1) << line << "\n" << log();
    // Each of the six drops adds one to the counter, and the file summary gives the same count.
    EXPECT_EQ(errors.load(), 6u);
    EXPECT_EQ(count_lines("(file errors=6)"), 1) << log();
}

TEST_F(node_geometry_loader, uniforms_whose_values_are_not_numbers_are_dropped)
{
    // Only the values a uniform takes are looked at: more than four give
    // four zeros, whatever they hold.
    const float32 nan = std::nanf("");
    struct Case {
        const char* what;
        std::vector<float32> values;
        const char* line;  // after "uniform 'u' dropped, "; null: kept
    };
    // A NaN or infinity among the first four values drops the uniform, and the line names the
    // value's position. Five values are not taken at all, so their NaN is never looked at.
    const Case kCases[] = {
        {"NaN second", {0.5f, nan}, "value 1 not a number"},
        {"infinite", {INFINITY}, "value 0 not a number"},
        {"fourth", {1, 2, 3, -INFINITY}, "value 3 not a number"},
        {"five values, not taken", {nan, 2, 3, 4, 5}, nullptr},
        {"numbers", {0.5f, 2}, nullptr},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        node_tree tree = jxtest::geometry_tree();
        add_patch(add_geometry(tree, "g", 1), 0, kTriangle, {0, 1, 2});
        node_entry& material = add_material(tree, "paint", 0);
        node_entry& uniform = material.add("generic", "shader_fixed_uniform");
        uniform.add("string8", "uniform_name", "u");
        uniform.add("vecnfloat32", "values").set_elements(c.values);
        // A second uniform with plain numbers is always kept. Its presence shows that one bad
        // uniform drops only itself.
        node_entry& kept = material.add("generic", "shader_fixed_uniform");
        kept.add("string8", "uniform_name", "gloss");
        kept.add("vecnfloat32", "values", "1 0.25");
        start_log();
        const jxpath file = write_tgb(tree);
        std::atomic<uint32> errors{0};
        jxxglscene scene;
        ASSERT_EQ(load_node_geometry(file, scene, &errors), kNodeGeometryLoaded) << log();
        const auto& uniforms = scene.material_list.items[0].uniform_list;
        // "gloss" is last whether or not the first uniform was dropped.
        EXPECT_EQ(str(uniforms.Last().uniform_name), "gloss");
        ASSERT_EQ(uniforms.count, c.line != nullptr ? 1u : 2u);
        for (const jx_shader_fixed_uniform& u : uniforms) {
            // Kept uniforms hold only finite values, including the zeros that fill a five-value
            // uniform.
            for (const float32 v : u.value_list)
                EXPECT_TRUE(std::isfinite(v));
        }
        // Only a dropped uniform adds to the counter.
        EXPECT_EQ(errors.load(), c.line != nullptr ? 1u : 0u);
        if (c.line != nullptr) {
            EXPECT_EQ(count_lines("ERROR:  (material 'paint' in '" + std::string(file.ToString8u().AsStringView()) +
                                  "': uniform 'u' dropped, " + c.line + ". errors=1)"),
                      1)
                << log();
            EXPECT_EQ(count_lines("(file errors=1)"), 1) << log();
        }
    }
}

TEST_F(node_geometry_loader, geometries_nested_in_a_geometry_are_left_out_with_a_line_each)
{
    // Only the root's geometries are read: a door inside the body, and a
    // handle inside the door, are each a dropped geometry.
    node_tree tree = jxtest::geometry_tree();
    // The body holds a door, and the door holds a handle. Only "body" and "wing" sit at the root.
    node_entry& body = add_geometry(tree, "body", 1);
    add_patch(body, 0, kTriangle, {0, 1, 2});
    node_entry& door = body.add("string8", "geometry", "door");
    door.add("int32", "id", "2");
    add_patch(door, 0, kTriangle, {0, 1, 2});
    door.add("string8", "geometry", "handle").add("int32", "id", "3");
    add_patch(add_geometry(tree, "wing", 4), 0, kTriangle, {0, 1, 2});
    const jxpath file = write_tgb(tree);
    const std::string name(file.ToString8u().AsStringView());

    // The same file is loaded once with a counter and once with none.
    for (const bool counted : {true, false}) {
        SCOPED_TRACE(counted);
        start_log();
        std::atomic<uint32> errors{0};
        jxxglscene scene;
        // A null counter is accepted. The loader still reports each nested geometry.
        ASSERT_EQ(load_node_geometry(file, scene, counted ? &errors : nullptr), kNodeGeometryLoaded) << log();
        ASSERT_EQ(scene.geometry_list.count, 2u);
        EXPECT_EQ(str(scene.geometry_list.items[0]->name), "body");
        // The door's patch does not join the body, which keeps its own one patch.
        EXPECT_EQ(scene.geometry_list.items[0]->patch_list.count, 1u);
        EXPECT_EQ(str(scene.geometry_list.items[1]->name), "wing");
        // Wing's patch is numbered 2, so the door's patch was never counted.
        EXPECT_EQ(str(scene.geometry_list.items[1]->patch_list.items[0].name), "dummy_patch_name_2");
        const std::string kLines[] = {
            "ERROR:  (geometry 'door' in '" + name + "' dropped, nested in geometry 'body'",
            "ERROR:  (geometry 'handle' in '" + name + "' dropped, nested in geometry 'door'",
        };
        for (uint32 i = 0; i < 2; ++i) {
            // With a counter, each line ends in its running count. Without one, the line ends
            // straight after the reason.
            const std::string end = counted ? ". errors=" + std::to_string(i + 1) + ")" : ")";
            EXPECT_EQ(count_lines(kLines[i] + end), 1) << log();
        }
        EXPECT_EQ(errors.load(), counted ? 2u : 0u);
        // The file summary counts both nested geometries in either run.
        EXPECT_EQ(count_lines("(file errors=2)"), 1) << log();
    }
}

TEST_F(node_geometry_loader, a_file_of_virtual_geometries_alone_is_a_scene)
{
    node_tree tree = jxtest::geometry_tree();
    // A virtual geometry without a matrix.
    tree.root().add("string8", "geometry_virtual", "v1");
    tree.root().add("string8", "geometry_virtual", "v2").add("jxmatrix4d", "matrix",
                                                             "1 0 0 0 0 1 0 0 0 0 1 0 0 4 0 1");
    jxxglscene scene;
    // A file holding only virtual geometries still counts as loaded.
    ASSERT_EQ(load_node_geometry(write_tgb(tree), scene), kNodeGeometryLoaded);
    ASSERT_EQ(scene.virtual_geometry_list.count, 2u);
    EXPECT_EQ(str(scene.virtual_geometry_list.items[1].name), "v2");
    // The matrix string puts 4 in m[13].
    EXPECT_EQ(scene.virtual_geometry_list.items[1].matrix.m[13], 4.0);
    // No tag was written, so the tag is empty.
    EXPECT_EQ(scene.virtual_geometry_list.items[0].tag.length, 0u);
}

// ---------------------------------------------------------------------------
// Files that give nothing

TEST_F(node_geometry_loader, files_without_geometry_leave_the_scene_unchanged)
{
    node_tree references;
    // This tree has a version, two references and a material, but no geometry.
    references.root().add("int32", "version", "1");
    for (const char* name : {"r1", "r2"}) {
        node_entry& r = references.root().add("string8", "geometry_reference", name);
        r.add("string8", "reference_name", "x");
        r.add("int32", "reference_id", "1");
    }
    add_material(references, "m", 0);
    jxxglscene scene;
    // Without a geometry, the loader reports the file as empty.
    EXPECT_EQ(load_node_geometry(write_tgb(references), scene), kNodeGeometryEmpty);
    // Both references fail to resolve and each is logged.
    EXPECT_EQ(count_lines("unable to resolve reference geometry"), 2) << log();
    // The material of an empty file is not added, so the scene keeps nothing from it.
    EXPECT_EQ(scene.material_list.count, 0u);
    EXPECT_EQ(scene.reference_geometry_list.count, 0u);
}

TEST_F(node_geometry_loader, missing_and_unreadable_files_are_refused_with_their_lines)
{
    // A null content means the file is never written, so the loader sees a path with no file.
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
        int32 want;
        const char* line;
    };
    // A path with no file is "not found", with its own line. An empty file or text that is no node
    // file is "unreadable", whatever the extension. This includes an upper-case package extension
    // and an empty ".tgt".
    const Case kCases[] = {
        {"absent.tgb", nullptr, kNodeGeometryNotFound, "(loading geometry '%s' failed)"},
        {"empty.tgb", "", kNodeGeometryUnreadable, "(error loading geometry '%s')"},
        {"noise.tgb", "this is not a node file at all, just text", kNodeGeometryUnreadable,
         "(error loading geometry '%s')"},
        {"noise.TGC", "this is not a package either", kNodeGeometryUnreadable, "(error loading geometry '%s')"},
        {"empty.tgt", "", kNodeGeometryUnreadable, "(error loading geometry '%s')"},
    };
    // The package keys are held so that the ".TGC" case is refused for its content.
    const jxtest::scoped_package_keys keys;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        start_log();
        // For the absent case, path gives the place the file would have without writing anything.
        const std::string file = c.content != nullptr ? write(c.name, c.content) : path(c.name);
        jxxglscene scene;
        EXPECT_EQ(load_node_geometry(jxtest::to_path(file), scene), c.want);
        std::string line = c.line;
        // The file's path replaces "%s" in the expected line.
        line.replace(line.find("%s"), 2, file);
        EXPECT_EQ(count_lines("ERROR:  " + line), 1) << log();
        // A refused file adds no geometry.
        EXPECT_EQ(scene.geometry_list.count, 0u);
    }
}

TEST_F(node_geometry_loader, a_package_without_keys_is_refused)
{
    // Written as a package outside any scoped_package_keys. A package is refused without keys.
    const jxpath file = write_tree(sample_tree(), "sealed", jxtest::node_form::package, "tgc");
    jxxglscene scene;
    EXPECT_EQ(load_node_geometry(file, scene), kNodeGeometryUnreadable);
    EXPECT_EQ(scene.geometry_list.count, 0u);
}

TEST_F(node_geometry_loader, every_cut_short_binary_file_is_refused_or_read_safely)
{
    // The binary form of the full sample tree, to be cut at every length.
    const std::string whole = jxtest::node_file_content(sample_tree(), jxtest::node_form::binary);
    // Lengths run from 0, an empty file, up to one byte short of the whole.
    for (size_t n = 0; n < whole.size(); ++n) {
        const jxpath file = jxtest::to_path(write("cut" + std::to_string(n) + ".tgb", whole.substr(0, n)));
        jxxglscene scene;
        const int32 result = load_node_geometry(file, scene);
        // Every cut must end in one of the three known results, never another value.
        EXPECT_TRUE(result == kNodeGeometryUnreadable || result == kNodeGeometryLoaded ||
                    result == kNodeGeometryEmpty)
            << n << ": " << result;
    }
}

}  // namespace
