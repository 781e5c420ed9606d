// Loading exporter scene files: the three file forms, failures of the read,
// textures found through the cache (Windows names included), and patches
// that cannot be read safely dropped with a line naming their geometry.

#include "jx/content/exporter/scene_impexp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "exporter_test_support.h"
#include "jx/scene/texture_cache.h"
#include "jx/scene/texture_load.h"

using namespace jx;

namespace {

using namespace exporter_test;

class scene_impexp_load : public jxtest::content_fixture {
protected:
    scene_impexp_load() { std::filesystem::create_directory(path_text("tex")); }

    std::string path_text(const std::string& name) const { return std::string(path(name).ToUtf8().AsStringView()); }

    // A 2 x 2 RGBA texture file of one grey value.
    void write_ttx(const std::string& name, uint8 grey)
    {
        jxlist<uint8> pixels(16, grey);
        // Sixteen bytes make 2 x 2 pixels of four channels each, all set to the same grey. Any
        // pixel's first channel therefore reads back as that grey, for example 10 for stone.ttx.
        jxtexture t = jxtexture_create_2d(string8(name.c_str()), kTextureTypeRGBA, 2, 2, &pixels, true, 0, 0, 0, 0.0f,
                                          true);
        // An ASSERT inside a void helper returns only from the helper. The test records the
        // failure and keeps running, with the log attached to the message.
        ASSERT_TRUE(jxtexture_save(t, path(name), false)) << log();
    }

    // A scene whose four top-level lists are all empty is what a refused load gives back. The
    // tests use this as the sign that nothing was read.
    static bool is_empty(const jxxglscene_impexp& scene)
    {
        return scene.material_list.count == 0 && scene.geometry_list.count == 0 &&
               scene.reference_geometry_list.count == 0 && scene.virtual_geometry_list.count == 0;
    }

    // Gives one item to each of the four lists. The values checked after a reload are all set
    // here: scale 0.5, uniform value 0.25, id 4, m[13] = -2.5, and a reference to id 4.
    static jxxglscene_impexp sample_scene()
    {
        jxxglscene_impexp scene;
        jxxglmaterial_impexp* material = add_material(scene, s8("stone"), s8("lit"));
        add_texture(*material, "diffuse", s8("tex/rock.png"))->uvscaling = 0.5f;
        jx_shader_fixed_uniform_impexp* uniform = material->uniform_list.AppendDefault();
        uniform->uniform_name = s8("tint");
        uniform->value_list.Append(0.25f);
        jxxglgeometry_impexp* geometry = add_geometry(scene, 4, s8("hull"));
        // This differs from the identity's value. A reload that fell back to the default matrix
        // would fail the check of m[13].
        geometry->matrix.m[13] = -2.5;
        geometry->patch_list.Append(triangle_patch(0));
        jxxglgeometry_reference_impexp* reference = scene.reference_geometry_list.AppendDefault();
        reference->name = s8("hull_copy");
        // Points at the geometry added just above with id 4. The reload check expects the same id
        // back.
        reference->ref_id = 4;
        scene.virtual_geometry_list.AppendDefault()->name = s8("light");
        return scene;
    }
};

// Saves one scene in text, binary and compressed form under the same name and loads each. Every
// form must give back the same values. The texture named rock.png must be found, although only
// rock.ttx exists on disk.
TEST_F(scene_impexp_load, every_file_form_gives_the_same_scene)
{
    // The scene names tex/rock.png, so the non-empty texture check depends on the loader reaching
    // this .ttx file through the cache.
    write_ttx("tex/rock.ttx", 90);
    const jxxglscene_impexp saved = sample_scene();
    for (file_form form : {file_form::text, file_form::binary, file_form::compressed}) {
        // The enum is cast to int so the trace prints which form a failure came from.
        SCOPED_TRACE(int(form));
        // Each pass overwrites ship.tgi, so each load reads only that pass's form.
        ASSERT_TRUE(save_scene(saved, path("ship.tgi"), form));
        const jxxglscene_impexp scene = jxxglscene_impexp::Load(path("ship.tgi"));
        ASSERT_EQ(scene.material_list.count, 1u);
        const jxxglmaterial_impexp& material = *scene.material_list.items[0];
        EXPECT_TRUE(material.name == string8("stone"));
        ASSERT_EQ(material.texture_list.count, 1u);
        EXPECT_EQ(material.texture_list.items[0].uvscaling, 0.5f);
        EXPECT_FALSE(material.texture_list.items[0].texture.IsEmpty());
        ASSERT_EQ(material.uniform_list.count, 1u);
        EXPECT_EQ(material.uniform_list.items[0].value_list.items[0], 0.25f);
        ASSERT_EQ(scene.geometry_list.count, 1u);
        EXPECT_EQ(scene.geometry_list.items[0].id, 4);
        EXPECT_EQ(scene.geometry_list.items[0].matrix.m[13], -2.5);
        ASSERT_EQ(scene.geometry_list.items[0].patch_list.count, 1u);
        const jxxglpatch_impexp& patch = scene.geometry_list.items[0].patch_list.items[0];
        // 24 values are three vertices of eight values each. Value 13 and the offset 6 of slot 4
        // come from triangle_patch and must survive every form.
        EXPECT_EQ(patch.vertex_list.count, 24u);
        EXPECT_EQ(patch.vertex_list.items[13], 1.0);
        EXPECT_EQ(patch.vertex_attrib_offset[4], 6);
        ASSERT_EQ(scene.reference_geometry_list.count, 1u);
        EXPECT_EQ(scene.reference_geometry_list.items[0].ref_id, 4);
        ASSERT_EQ(scene.virtual_geometry_list.count, 1u);
        EXPECT_TRUE(scene.virtual_geometry_list.items[0].name == string8("light"));
    }
    // Checked once after all three passes, so an ERROR line from any form fails the test.
    EXPECT_EQ(log().find("ERROR"), std::string::npos) << log();
}

// A missing file does not make Load fail outright. It returns an empty scene and logs two error
// lines: first the file loader's own failure, then the geometry line naming the same path.
TEST_F(scene_impexp_load, a_missing_file_gives_two_lines_and_an_empty_scene)
{
    const jxxglscene_impexp scene = jxxglscene_impexp::Load(path("none.tgi"));
    EXPECT_TRUE(is_empty(scene));
    const std::string name = path_text("none.tgi");
    // The expected text embeds the path as path_text renders it, followed by the system's error
    // message.
    EXPECT_NE(log().find("ERROR:  (jx2file::LoadFile failed. error loading file '" + name +
                         "': No such file or directory)\n"),
              std::string::npos) << log();
    EXPECT_NE(log().find("ERROR:  (error loading geometry '" + name + "')\n"), std::string::npos) << log();
}

// Unlike a missing file, a file that exists but holds only 1 or 11 bytes leads to the geometry
// line alone. No file-loader line appears, and the scene still comes back empty.
TEST_F(scene_impexp_load, a_file_too_short_for_a_property_file_gives_only_the_geometry_line)
{
    for (size_t size : {size_t(1), size_t(11)}) {
        SCOPED_TRACE(size);
        jxsysdebug::Setup(false, false);
        write("tiny.tgi", std::string(size, 'x'));
        EXPECT_TRUE(is_empty(jxxglscene_impexp::Load(path("tiny.tgi"))));
        // The comparison covers the whole set of error lines, so any extra error line fails the
        // pass.
        EXPECT_EQ(error_messages(log()), "ERROR:  (error loading geometry '" + path_text("tiny.tgi") + "')\n");
    }
}

// Saves a small binary scene, then feeds the reader damaged copies. The first group must give an
// empty scene. The second group may give anything, as long as every patch that survives passes its
// layout check.
TEST_F(scene_impexp_load, damaged_binary_files_are_refused_or_read_safely)
{
    jxxglscene_impexp small;
    add_material(small, s8("m"), s8(""));
    add_geometry(small, 1, s8("g"))->patch_list.Append(triangle_patch(0));
    ASSERT_TRUE(save_scene(small, path("whole.tgi"), file_form::binary));
    const std::string whole = read("whole.tgi");

    // Cut-short prefixes (each length below 40, then every fifth: the root
    // size check refuses them all alike), one trailing byte and a broken
    // root size are refused.
    std::string broken_root = whole;
    // The eight bytes from offset 16 hold the root size; the second loop writes a uint64 there.
    // Flipping one bit of the first byte makes the size disagree with the file's real length.
    broken_root[16] ^= 0x40;
    // A single trailing zero byte is enough to be refused, just as a bad root size is.
    std::vector<std::string> refused = {whole + '\0', broken_root};
    // n steps by 1 below 40 and by 5 afterwards: 1, 2, …, 39, 40, 45, 50, and so on. Every prefix
    // is shorter than whole, so none matches its stored root size.
    for (size_t n = 1; n < whole.size(); n += n < 40 ? 1 : 5)
        refused.push_back(whole.substr(0, n));
    for (const std::string& bytes : refused) {
        SCOPED_TRACE(bytes.size());
        write("damaged.tgi", bytes);
        EXPECT_TRUE(is_empty(jxxglscene_impexp::Load(path("damaged.tgi"))));
    }

    // Prefixes whose root size is made to match cut the records inside:
    // whatever the reader makes of them, what reaches the scene is safe to
    // read through its faces.
    for (size_t n = 32; n < whole.size(); ++n) {
        SCOPED_TRACE(n);
        std::string bytes = whole.substr(0, n);
        const uint64_t size = n;
        // Overwrites the eight root-size bytes at offset 16 with n, so the stored size equals the
        // prefix's length.
        bytes.replace(16, 8, jxtest::bytes_of(size));
        write("damaged.tgi", bytes);
        const jxxglscene_impexp scene = jxxglscene_impexp::Load(path("damaged.tgi"));
        // No emptiness check is made here. The reader may keep or drop what it reads, but every
        // kept patch must pass CheckLayout and hold at least one face attribute per face.
        for (const jxxglgeometry_impexp& geometry : scene.geometry_list) {
            for (const jxxglpatch_impexp& patch : geometry.patch_list) {
                EXPECT_EQ(patch.CheckLayout().fault, jxxglpatch_impexp_fault::none);
                EXPECT_GE(patch.face_attrib_list.count, patch.num_faces);
            }
        }
    }
}

// Each case adds one texture entry to a single material. After a binary round trip the test checks
// three things: which entries got a texture, that each name is kept as written, and what the log
// says, both by default and when not-found lines are asked for.
TEST_F(scene_impexp_load, textures_are_found_through_the_cache_names_and_windows_paths)
{
    write_ttx("tex/stone.ttx", 10);
    // a.ttx does exist, yet the case named a.px is still expected not to find a texture.
    write_ttx("a.ttx", 20);
    // A file under the .ttx name that holds no texture. The lookup reaches it, and the texture
    // loader then fails on it.
    write("tex/broken.ttx", "not a texture file at all, just some bytes");
    // "C:" followed by the fixture's absolute path with every slash turned into a backslash. For
    // example, /tmp/x/tex/stone.png becomes C:\tmp\x\tex\stone.png, and it must still resolve to
    // stone.ttx.
    std::string absolute = "C:" + path_text("tex/stone.png");
    for (char& c : absolute)
        c = c == '/' ? '\\' : c;

    jxxglscene_impexp scene;
    jxxglmaterial_impexp* material = add_material(scene, s8("m"), s8(""));
    struct Case { const char* what; std::string name; bool found; };
    const Case kCases[] = {
        {"png name beside a ttx file", "tex/stone.png", true},
        {"drive, backslashes and another case", "C:tex\\STONE.png", true},
        {"absolute Windows path", absolute, true},
        {"name shorter than five units", "a.px", false},
        {"no file of that name", "tex/none.png", false},
        {"a folder", "tex/folder", false},
        {"a file the loader cannot read", "tex/broken.png", false},
    };
    // The directory is made before the save and load. This way "tex/folder" names something that
    // exists but must not count as a texture.
    std::filesystem::create_directory(path_text("tex/folder"));
    for (const Case& c : kCases)
        add_texture(*material, "diffuse", s8(c.name.c_str()));
    ASSERT_TRUE(save_scene(scene, path("textured.tgi"), file_form::binary));

    jxsysdebug::Setup(false, false);
    const jxxglscene_impexp loaded = jxxglscene_impexp::Load(path("textured.tgi"));
    ASSERT_EQ(loaded.material_list.count, 1u);
    // Entries keep the order they were added in, so index i lines up with kCases[i].
    const jxlist<jx_jxtexture_index_pair_impexp>& entries = loaded.material_list.items[0]->texture_list;
    // A dropped or merged entry would shift every later case, so the count is checked first.
    ASSERT_EQ(entries.count, std::size(kCases));
    for (uint64 i = 0; i < entries.count; ++i) {
        SCOPED_TRACE(kCases[i].what);
        EXPECT_TRUE(entries.items[i].name == string8(kCases[i].name.c_str()));  // kept as written
        ASSERT_EQ(!entries.items[i].texture.IsEmpty(), kCases[i].found);
        if (kCases[i].found) {
            EXPECT_EQ(entries.items[i].texture.GetWidth(), 2);
            // Every found case must resolve to stone.ttx, which was written with grey 10. a.ttx
            // holds 20, so reading 10 also shows that no other file was taken.
            EXPECT_EQ(entries.items[i].texture.GetData().items[0], 10);
        }
    }
    // Only the unreadable file is reported, by the texture loader.
    const std::string text = log();
    // The default load logs only the file it could not read. Names with no file behind them leave
    // no trace.
    EXPECT_NE(text.find("broken.ttx"), std::string::npos) << text;
    EXPECT_EQ(text.find("none"), std::string::npos) << text;
    EXPECT_EQ(text.find("a.px"), std::string::npos) << text;

    // Asked to, the loader tells every texture that is not found, as written,
    // in an information line (the unreadable one was found).
    const jxxglscene_impexp told = jxxglscene_impexp::Load(path("textured.tgi"), nullptr, true);
    // The log keeps growing across loads, so the second load's lines are the text after the first
    // load's.
    const std::string more = log().substr(text.size());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        const std::string line = "(material 'm': texture '" + c.name + "' not found)\n";
        // A line is expected for every case that is not found except broken.png, whose file
        // exists. The name appears as written, for example "(material 'm': texture 'tex/none.png'
        // not found)".
        EXPECT_EQ(more.find(line) != std::string::npos, !c.found && c.name != "tex/broken.png") << more;
    }
    // The lines are information, not errors.
    EXPECT_EQ(error_messages(more).find("not found"), std::string::npos) << more;
}

// Two materials name the same bmp file. Both loaded entries must hold one equal texture, whose
// repeat, clamp and scale follow the first entry, and the cache must hold that path once.
TEST_F(scene_impexp_load, entries_of_one_file_share_the_texture_of_the_first)
{
    write("tex/paint.bmp", bmp(2, 2, 200, 100, 50));
    jxxglscene_impexp scene;
    jxxglmaterial_impexp* first = add_material(scene, s8("first"), s8(""));
    jx_jxtexture_index_pair_impexp* a = add_texture(*first, "diffuse", s8("tex/paint.bmp"));
    a->repeat_s = true;
    a->uvscaling = 2.5f;
    // A material the conversion will reject still gets its textures.
    jxxglmaterial_impexp* second = add_material(scene, wide(u"\u0394elta"), s8(""));
    add_texture(*second, "normal", s8("tex/paint.bmp"))->repeat_t = true;
    ASSERT_TRUE(save_scene(scene, path("shared.tgi"), file_form::binary));

    const jxxglscene_impexp loaded = jxxglscene_impexp::Load(path("shared.tgi"));
    ASSERT_EQ(loaded.material_list.count, 2u);
    // The first entry of each material, in material order: one belongs to "first", two to the
    // second material.
    const jxtexture& one = loaded.material_list.items[0]->texture_list.items[0].texture;
    const jxtexture& two = loaded.material_list.items[1]->texture_list.items[0].texture;
    ASSERT_FALSE(one.IsEmpty());
    // The second entry's repeat_t is not applied. Clamp along t still reads 1, as the first entry
    // asked.
    EXPECT_TRUE(one == two);
    EXPECT_EQ(one.GetClampS(), 0u);  // repeats along s
    EXPECT_EQ(one.GetClampT(), 1u);  // clamped along t, as the first entry asked
    EXPECT_EQ(one->uvscale, 2.5f);
    // Neither entry sets anisotropy, yet the loaded texture carries 16.
    EXPECT_EQ(one->anisotropy, 16.0f);
    // A single cache entry serves both materials, even though two entries name the path.
    EXPECT_EQ(jxtexture_cache::CountPath(one->path), 1u);
}

// Some patches are dropped with an error line: one with vertex size 0, one with an index past the
// vertices, and one with an attribute slot reaching past the vertex. Others are kept and repaired:
// one with cleared face attributes, an empty one, and one with too many faces written.
TEST_F(scene_impexp_load, patches_that_cannot_be_read_safely_are_dropped_with_a_line)
{
    jxxglscene_impexp scene;
    jxxglgeometry_impexp* hull = add_geometry(scene, 1, s8("hull"));
    hull->patch_list.Append(triangle_patch(0));            // 0: kept
    hull->patch_list.Append(triangle_patch(0));            // 1: vertex size 0
    // Last() is the patch just appended, so each change touches only its own case.
    hull->patch_list.Last().vertex_format_size = 0;
    hull->patch_list.Append(triangle_patch(0));            // 2: kept, its face attributes completed
    hull->patch_list.Last().face_attrib_list.Clear();
    hull->patch_list.Append(triangle_patch(0));            // 3: index beyond the vertices
    // The expected line gives "index 9 of 3 vertices". The patch has three vertices, so 9 is out
    // of range.
    hull->patch_list.Last().index_list.items[2] = 9;
    hull->patch_list.Append(jxxglpatch_impexp());          // 4: empty, kept
    hull->patch_list.Append(triangle_patch(0));            // 5: kept, more faces written than indices
    // Four faces are written against three indices. The patch is kept, with num_faces cut to 1.
    hull->patch_list.Last().num_faces = 4;
    jxxglgeometry_impexp* deck = add_geometry(scene, 2, s8("deck"));
    deck->patch_list.Append(triangle_patch(0));            // 0: normal outside the vertex
    // Slot 1 at offset 6 with size 3 ends at value 9, past a vertex of 8 values (6 + 3 = 9 > 8).
    deck->patch_list.Last().vertex_attrib_offset[1] = 6;
    ASSERT_TRUE(save_scene(scene, path("hull.tgi"), file_form::binary));

    const jxxglscene_impexp loaded = jxxglscene_impexp::Load(path("hull.tgi"));
    ASSERT_EQ(loaded.geometry_list.count, 2u);
    const jxlist<jxxglpatch_impexp>& kept = loaded.geometry_list.items[0].patch_list;
    // Patches 1 and 3 of the six are dropped. The kept ones, indexed 0 to 3, are the original 0,
    // 2, 4 and 5.
    ASSERT_EQ(kept.count, 4u);
    EXPECT_EQ(kept.items[0].face_attrib_list.count, 1u);
    ASSERT_EQ(kept.items[1].face_attrib_list.count, 1u);
    // The cleared face attributes are completed to one zero entry, one entry per face.
    EXPECT_EQ(kept.items[1].face_attrib_list.items[0], 0u);
    EXPECT_EQ(kept.items[1].vertex_list.count, 24u);
    EXPECT_EQ(kept.items[2].index_list.count, 0u);
    EXPECT_EQ(kept.items[3].num_faces, 1u);
    // deck loses its only patch but stays in the scene with an empty patch list.
    EXPECT_EQ(loaded.geometry_list.items[1].patch_list.count, 0u);

    // Loaded again with an error counter, every drop raises it and its line
    // shows the count.
    std::atomic<uint32> errors{10};
    // The second load of the same file appends three more error lines to the log.
    const jxxglscene_impexp counted = jxxglscene_impexp::Load(path("hull.tgi"), &errors);
    EXPECT_EQ(counted.geometry_list.items[0].patch_list.count, 4u);
    // Three drops raise the counter by exactly three.
    EXPECT_EQ(errors.load(), 13u);

    const std::string file = path_text("hull.tgi");
    const std::string kLines[] = {
        "ERROR:  (geometry 'hull' in '" + file + "': patch 1 dropped, vertex size 0",
        "ERROR:  (geometry 'hull' in '" + file + "': patch 3 dropped, index 9 of 3 vertices",
        "ERROR:  (geometry 'deck' in '" + file +
            "': patch 0 dropped, attribute slot 1 (offset 6, size 3) outside a vertex of 8 values",
    };
    // The log holds the first load's three lines without a count. The same three then follow with
    // ". errors=11" through ". errors=13".
    std::string want;
    for (const std::string& line : kLines)
        want += line + ")\n";
    for (size_t i = 0; i < std::size(kLines); ++i)
        want += kLines[i] + ". errors=" + std::to_string(11 + i) + ")\n";
    EXPECT_EQ(error_messages(log()), want);
}

// A patch of one square: four vertices, two triangles (six indices), the
// face count as written.
jxxglpatch_impexp square_patch(uint32 written_faces)
{
    // Starts from triangle_patch, appends a fourth vertex of eight values and a second triangle 2,
    // 1, 3. The index list then has six entries.
    jxxglpatch_impexp patch = triangle_patch(0);
    for (const double v : {1.0, 1.0, 0.0, 0.0, 0.0, 1.0, 1.0, 1.0})
        patch.vertex_list.Append(v);
    for (const uint32 i : {2u, 1u, 3u})
        patch.index_list.Append(i);
    // The face count is stored as given, free to disagree with the six indices.
    patch.num_faces = written_faces;
    return patch;
}

// The loader derives num_faces from the index list: six indices give 2 triangles, whatever count
// was written. Face attributes are completed to match. An information line is logged when the
// written count or the index count does not fit. Nothing is counted as an error.
TEST_F(scene_impexp_load, the_index_list_decides_how_many_triangles_a_patch_has)
{
    struct Case {
        const char* what;
        uint32 written;
        uint32 extra_indices;  // beyond the six of the square
        // Whether the information line is expected for this case.
        bool told;
    };
    // A partial triangle has 8 indices. That gives 2 whole triangles plus 2 left over, so the list
    // is cut back to 6.
    const Case kCases[] = {
        {"no face count written", 0, 0, true},
        {"polygons counted, not triangles", 1, 0, true},
        {"the right count", 2, 0, false},
        {"more faces than indices", 5, 0, true},
        {"a partial triangle after the list", 2, 2, true},
    };
    jxxglscene_impexp scene;
    jxxglgeometry_impexp* floor = add_geometry(scene, 1, s8("floor"));
    for (const Case& c : kCases) {
        floor->patch_list.Append(square_patch(c.written));
        for (uint32 i = 0; i < c.extra_indices; ++i)
            floor->patch_list.Last().index_list.Append(0u);
    }
    ASSERT_TRUE(save_scene(scene, path("floor.tgi"), file_form::binary));
    std::atomic<uint32> errors{0};
    const jxxglscene_impexp loaded = jxxglscene_impexp::Load(path("floor.tgi"), &errors);
    // None of these cases is an error. The counter stays 0 and the log has no error lines.
    EXPECT_EQ(errors.load(), 0u);
    EXPECT_EQ(error_messages(log()), "");
    ASSERT_EQ(loaded.geometry_list.count, 1u);
    const jxlist<jxxglpatch_impexp>& patches = loaded.geometry_list.items[0].patch_list;
    ASSERT_EQ(patches.count, std::size(kCases));
    // The converted scene must give six triangle indices for every patch, matching the repaired
    // counts.
    const jxxglscene converted = loaded.ConvertToScene();
    const std::string file = path_text("floor.tgi");
    for (uint64 i = 0; i < std::size(kCases); ++i) {
        const Case& c = kCases[i];
        SCOPED_TRACE(c.what);
        EXPECT_EQ(patches.items[i].num_faces, 2u);
        EXPECT_EQ(patches.items[i].index_list.count, 6u);
        EXPECT_EQ(patches.items[i].face_attrib_list.count, 2u);  // completed to the triangles
        EXPECT_EQ(converted.geometry_list.items[0]->patch_list.items[i].GetTriangleIndices(0).count, 6u);
        // For example, case 1 expects "patch 1 gives 1 faces but 6 indices, 2 triangles taken".
        // Case 2, written 2 with 6 indices, is the only one where this line must be absent.
        const std::string line = "(geometry 'floor' in '" + file + "': patch " + std::to_string(i) + " gives " +
                                 std::to_string(c.written) + " faces but " + std::to_string(6 + c.extra_indices) +
                                 " indices, 2 triangles taken)\n";
        EXPECT_EQ(log().find(line) != std::string::npos, c.told) << log();
    }
}

// A non-finite value drops its patch only when it lies inside an attribute slot. A non-finite
// matrix drops a whole geometry, reference or virtual geometry. Each drop raises the counter by
// one and logs one line.
TEST_F(scene_impexp_load, values_that_are_not_numbers_leave_out_their_patch_or_geometry)
{
    const double nan = std::nan("");
    const double inf = INFINITY;
    struct Case {
        const char* what;
        // An index into the vertex list, which holds eight values per vertex. For example, 8 is
        // vertex 1's first value.
        uint32 value;  // of the vertex list
        double set;
        const char* reason;  // after "patch N dropped, "; empty: kept
    };
    // 1e300 fits a double but not a float32, so it counts as not finite. The largest float32
    // itself is kept.
    const Case kCases[] = {
        {"NaN position", 8, nan, "position of vertex 1 not finite"},
        {"infinite normal", 21, -inf, "normal of vertex 2 not finite"},
        {"texture coordinate beyond float32", 6, 1e300, "texture coordinates 0 of vertex 0 not finite"},
        {"the largest float32", 6, 3.4028234663852886e38, ""},
        {"NaN in no slot's value", 2 * 8 + 7, nan, ""},  // vertex 2's last value: texture v
    };
    jxxglscene_impexp scene;
    jxxglgeometry_impexp* hull = add_geometry(scene, 1, s8("hull"));
    for (const Case& c : kCases) {
        hull->patch_list.Append(triangle_patch(0));
        hull->patch_list.Last().vertex_list.items[c.value] = c.set;
    }
    // The last case's value is a texture coordinate after all: narrow the
    // slot to one value so that it lies in no slot.
    hull->patch_list.Last().vertex_attrib_size[4] = 1;
    // The only change to "lost" is a NaN in its matrix, so the whole geometry is dropped.
    add_geometry(scene, 2, s8("lost"))->matrix.m[13] = nan;
    add_geometry(scene, 3, s8("deck"))->patch_list.Append(triangle_patch(0));
    jxxglgeometry_reference_impexp* reference = scene.reference_geometry_list.AppendDefault();
    reference->name = s8("copy");
    reference->ref_id = 3;
    // An infinite entry in the reference's matrix drops the reference, even though the geometry it
    // names is kept.
    reference->matrix.m[0] = inf;
    scene.virtual_geometry_list.AppendDefault()->name = s8("light");
    scene.virtual_geometry_list.AppendDefault()->name = s8("lamp");
    scene.virtual_geometry_list.Last().matrix.m[14] = -inf;
    ASSERT_TRUE(save_scene(scene, path("hull.tgi"), file_form::binary));

    std::atomic<uint32> errors{0};
    const jxxglscene_impexp loaded = jxxglscene_impexp::Load(path("hull.tgi"), &errors);
    // hull and deck remain, and lost is gone.
    ASSERT_EQ(loaded.geometry_list.count, 2u);
    EXPECT_EQ(str(loaded.ConvertToScene().geometry_list.items[1]->name), "deck");
    // Of hull's five patches, only the last two are kept: the largest float32 and the NaN outside
    // every slot.
    EXPECT_EQ(loaded.geometry_list.items[0].patch_list.count, 2u);
    EXPECT_EQ(loaded.reference_geometry_list.count, 0u);
    ASSERT_EQ(loaded.virtual_geometry_list.count, 1u);
    EXPECT_EQ(loaded.virtual_geometry_list.items[0].name, s8("light"));

    const std::string file = path_text("hull.tgi");
    std::string want;
    uint32 count = 0;
    for (uint64 i = 0; i < std::size(kCases); ++i) {
        // An empty reason marks a kept patch, which gets no line. The count follows only the
        // dropped patches (1 to 3), and the matrix lines continue at 4, 5 and 6.
        if (*kCases[i].reason != 0)
            want += "ERROR:  (geometry 'hull' in '" + file + "': patch " + std::to_string(i) + " dropped, " +
                    kCases[i].reason + ". errors=" + std::to_string(++count) + ")\n";
    }
    want += "ERROR:  (geometry 'lost' in '" + file + "' dropped, matrix not finite. errors=4)\n";
    want += "ERROR:  (reference geometry 'copy' in '" + file + "' dropped, matrix not finite. errors=5)\n";
    want += "ERROR:  (virtual geometry 'lamp' in '" + file + "' dropped, matrix not finite. errors=6)\n";
    EXPECT_EQ(error_messages(log()), want);
    EXPECT_EQ(errors.load(), 6u);
}

TEST_F(scene_impexp_load, uniforms_and_texture_entries_that_are_not_numbers_are_dropped)
{
    // The first entry of the texture asks for a NaN scale: dropped before
    // any texture is loaded, so the entry after it loads the texture with
    // its own scale. A uniform is looked at in the values it gives to the
    // conversion (one to four).
    write("tex/paint.bmp", bmp(2, 2, 200, 100, 50));
    const float32 nan = std::nanf("");
    jxxglscene_impexp scene;
    jxxglmaterial_impexp* paint = add_material(scene, s8("paint"), s8("lit"));
    add_texture(*paint, "normal", s8("tex/paint.bmp"))->uvscaling = nan;
    add_texture(*paint, "diffuse", s8("tex/paint.bmp"))->uvscaling = 2.0f;
    // The missing file is not what drops this entry. Its line names the uv scaling, and -INFINITY
    // reads as "not a number" too.
    add_texture(*paint, "specular", s8("tex/gone.png"))->uvscaling = -INFINITY;
    struct Uniform { const char* name; std::vector<float32> values; };
    const Uniform kUniforms[] = {
        {"tint", {0.5f, nan}},        // dropped: value 1
        {"gloss", {0.25f}},
        {"far", {INFINITY}},          // dropped: value 0
        {"spare", {nan, 1, 2, 3, 4}}, // five values: four zeros are taken
    };
    for (const Uniform& u : kUniforms) {
        jx_shader_fixed_uniform_impexp* uniform = paint->uniform_list.AppendDefault();
        uniform->uniform_name = s8(u.name);
        for (const float32 v : u.values)
            uniform->value_list.Append(v);
    }
    add_geometry(scene, 1, s8("hull"))->patch_list.Append(triangle_patch(0));
    ASSERT_TRUE(save_scene(scene, path("paint.tgi"), file_form::binary));

    // The same file is loaded without and with a counter. Only the endings of the error lines
    // differ.
    for (const bool counted : {false, true}) {
        SCOPED_TRACE(counted);
        jxsysdebug::Setup(false, false);
        std::atomic<uint32> errors{0};
        const jxxglscene_impexp loaded = jxxglscene_impexp::Load(path("paint.tgi"), counted ? &errors : nullptr);
        ASSERT_EQ(loaded.material_list.count, 1u);
        const jxxglmaterial_impexp& material = *loaded.material_list.items[0];
        // Of three texture entries only "diffuse" survives. Its texture is loaded with its own
        // scale of 2.
        ASSERT_EQ(material.texture_list.count, 1u);
        const jx_jxtexture_index_pair_impexp& entry = material.texture_list.items[0];
        EXPECT_EQ(entry.channel, s8("diffuse"));
        ASSERT_FALSE(entry.texture.IsEmpty());
        EXPECT_EQ(entry.texture->uvscale, 2.0f);
        // Two of the four uniforms survive, in their original order: gloss, then spare.
        ASSERT_EQ(material.uniform_list.count, 2u);
        EXPECT_EQ(material.uniform_list.items[0].uniform_name, s8("gloss"));
        EXPECT_EQ(material.uniform_list.items[1].uniform_name, s8("spare"));

        const std::string file = path_text("paint.tgi");
        // Gives the line ending: ". errors=n)\n" when counted, plain ")\n" otherwise.
        const auto end = [&](uint32 n) {
            return counted ? ". errors=" + std::to_string(n) + ")\n" : std::string(")\n");
        };
        const std::string want =
            "ERROR:  (material 'paint' in '" + file + "': texture 'tex/paint.bmp' dropped, uv scaling not a number" +
            end(1) + "ERROR:  (material 'paint' in '" + file +
            "': texture 'tex/gone.png' dropped, uv scaling not a number" + end(2) + "ERROR:  (material 'paint' in '" +
            file + "': uniform 'tint' dropped, value 1 not a number" + end(3) + "ERROR:  (material 'paint' in '" +
            file + "': uniform 'far' dropped, value 0 not a number" + end(4);
        EXPECT_EQ(error_messages(log()), want);
        // Without a counter the local atomic is never passed in, so it stays 0.
        EXPECT_EQ(errors.load(), counted ? 4u : 0u);
    }
}

// exporter_texture_path makes these changes. Backslashes become slashes. A letter drive with its
// colon is dropped. A leading double backslash keeps both slashes. A digit before a colon is kept.
// A bare drive or empty name gives an empty path. Non-ASCII letters come through as UTF-8.
TEST(exporter_texture_path, windows_names_become_paths_of_this_system)
{
    struct Case { std::u16string name; const char* want; };
    const Case kCases[] = {
        {u"tex/a.png", "tex/a.png"},
        {u"tex\\sub\\a.png", "tex/sub/a.png"},
        {u"C:\\art\\tex\\a.png", "/art/tex/a.png"},
        {u"d:tex\\a.png", "tex/a.png"},
        {u"\\\\server\\share\\a.png", "//server/share/a.png"},
        {u"1:\\a.png", "1:/a.png"},  // not a drive letter
        {u"C:", ""},
        {u"", ""},
        {u"C:\\\u00e9t\u00e9\\a.png", "/\u00e9t\u00e9/a.png"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.want);
        const jxpath path = exporter_texture_path(wide(c.name));
        // The expected text is compared as UTF-8, so é must appear in its UTF-8 encoding.
        EXPECT_EQ(std::string(path.ToUtf8().AsStringView()), c.want);
    }
}

}  // namespace
