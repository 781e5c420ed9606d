// Geometry files: saving in the three forms, loading with textures and
// references, merging scenes, and refusing broken files.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jx/scene/geometry_file.h"
#include "scene_test_fixtures.h"
#include "jx/reflect/type_ids.h"

using namespace jx;

namespace {

namespace fs = std::filesystem;

// Tests saving and loading geometry scenes. It covers the compressed, binary and text file forms
// and the binding of textures, materials and references on load. It also covers renumbering of ids
// when a file is merged into a scene that already holds geometry, and the refusal of missing,
// truncated or damaged files. Before each test, the geometry_file fixture writes two BMP textures
// and saves the scene from fill_scene to models/house.jxb; its load helper reads that file back
// with chosen options. The scene_append tests call jxxglscene::Append directly to fix the id
// offsets, the material binding, and how lists are moved or grown.
std::string str(const string8u& s) { return std::string(s.AsStringView()); }

jxpath path_of(const std::string& s) { return jxpath(jxstring_view(s.data(), s.size())); }

void write_file(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // Creates the parent folder first. A bare name has an empty parent, so '.' is used in its
    // place.
    fs::create_directories(fs::path(name).parent_path().empty() ? fs::path(".") : fs::path(name).parent_path());
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

std::vector<uint8_t> read_file(const std::string& name)
{
    std::ifstream in(name, std::ios::binary);
    // Reads the whole file. A missing file yields an empty vector.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// A w x h BMP texture file.
void write_texture(const std::string& name, uint32_t w = 2, uint32_t h = 2)
{
    // Uses 24 bits per pixel with pattern8's content. search_folder_order tells the 2x2 default
    // from the 4x4 variant by width.
    write_file(name, scene_test::make_bmp(w, h, 24, scene_test::pattern8(w, h, 3)));
}

// A material with entries of these channels and texture names.
jxxglmaterial make_material(const char* name, std::initializer_list<std::pair<const char*, const char*>> entries)
{
    jxxglmaterial m(string8u(name), string8u("lit"));
    // Every entry repeats in s and scales UVs by 2. The load tests expect clamp_s 0, clamp_t 1 and
    // a uv scale of 2.0 from these settings.
    for (const auto& [channel, texture] : entries) {
        jx_jxtexture_index_pair* e = m.texture_list.AppendDefault();
        e->SetChannel(string8u(channel));
        e->name = string8(texture);
        e->repeat_s = true;
        e->uvscaling = 2.0f;
    }
    return m;
}

// A geometry with one triangle patch of that material.
jxxglgeometry* make_geometry(int32 id, const char* name, int32 material_id)
{
    // Allocated with new and handed to a scene's geometry_list.
    auto* g = new jxxglgeometry();
    g->id = id;
    g->name = string8u(name);
    jxxglpatch* p = g->patch_list.Append(jxxglpatch());
    // One position attribute of 3 floats per vertex: the 9 floats below make 3 vertices, and
    // indices 0,1,2 make one face.
    p->AddVertexAttribute(kSlotPosition, 3);
    for (float32 v : {0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f})
        p->vertices.Append(v);
    for (uint32 i : {0u, 1u, 2u})
        p->index_list.Append(i);
    p->num_faces = 1;
    p->material_id = material_id;
    return g;
}

// Two materials (the second's diffuse texture is missing), three
// geometries, references to geometry 7 and to nothing, a virtual geometry.
void fill_scene(jxxglscene& s)
{
    // rock backs stone's diffuse entry and glass's specular entry, so loading must share one
    // texture between them. absent has no file.
    s.material_list.Append(make_material("stone", {{"diffuse", "rock"}, {"normal", "rock_n"}}));
    s.material_list.Append(make_material("glass", {{"diffuse", "absent"}, {"specular", "rock"}}));
    s.geometry_list.Append(make_geometry(7, "wall", 0));
    s.geometry_list.Append(make_geometry(2, "window", 1));
    // Id -1 with material -1 gives a geometry without a material. It checks that negative ids stay
    // unbound.
    s.geometry_list.Append(make_geometry(-1, "loose", -1));
    s.reference_geometry_list.Append(
        jxxglgeometry_reference(string8u("wall copy"), kMatrix4Identity, nullptr, 7, string8u("wall")));
    // No geometry has id 99, so loading must drop this reference.
    s.reference_geometry_list.Append(
        jxxglgeometry_reference(string8u("dangling"), kMatrix4Identity, nullptr, 99, string8u("none")));
    jxxglgeometry_virtual v;
    v.name = string8u("anchor");
    s.AppendVirtualGeometry(v);
}

class geometry_file : public ::testing::Test {
protected:
    void SetUp() override
    {
        write_texture("models/rock.bmp");
        write_texture("models/rock_n.bmp");
        jxxglscene s;
        fill_scene(s);
        // Saved compressed, not as text. Every test in this fixture starts from this file.
        ASSERT_TRUE(jxxgl_save_geometry(path_of("models/house.jxb"), s, true, false));
    }

    int32 load(jxxglscene& target, bool load_textures = true, const jxlist<jxpath>* folders = nullptr,
               const jxlist<string8u>& excluded = {})
    {
        return jxxgl_load_geometry(path_of("models/house.jxb"), folders, load_textures, excluded, 0, target);
    }

    scene_test::scoped_log_folder log;
};

TEST_F(geometry_file, saves_in_the_three_forms)
{
    jxxglscene s;
    fill_scene(s);
    ASSERT_TRUE(jxxgl_save_geometry(path_of("c.jxb"), s, true, false));
    ASSERT_TRUE(jxxgl_save_geometry(path_of("b.jxb"), s, false, false));
    ASSERT_TRUE(jxxgl_save_geometry(path_of("t.jxb"), s, true, true));  // text whatever compressed says
    // The first 8 bytes tell the forms apart. Compressed files start with kFileCompressed, binary
    // files with the hash of the root type name, and text files with the file header.
    uint64_t first = 0;
    std::memcpy(&first, read_file("c.jxb").data(), 8);
    EXPECT_EQ(first, jxtype_id::kFileCompressed);
    std::memcpy(&first, read_file("b.jxb").data(), 8);
    EXPECT_EQ(first, jxstringhash("jxxglscene").value);
    const std::vector<uint8_t> text = read_file("t.jxb");
    EXPECT_EQ(std::string(text.begin(), text.begin() + 20), "<[file][][]\n    <[jx");
    for (const char* name : {"c.jxb", "b.jxb", "t.jxb"}) {
        SCOPED_TRACE(name);
        jxxglscene back;
        // Each form must load back the same scene with texture loading off.
        ASSERT_EQ(jxxgl_load_geometry(path_of(name), nullptr, false, {}, 0, back), 1);
        ASSERT_EQ(back.geometry_list.count, 3u);
        EXPECT_EQ(str(back.geometry_list.items[1]->name), "window");
        EXPECT_EQ(back.geometry_list.items[1]->patch_list.items[0].vertices.count, 9u);
        EXPECT_EQ(back.material_list.items[1].texture_list.count, 2u);
        EXPECT_EQ(back.virtual_geometry_list.count, 1u);
    }
    // Saving into a folder that does not exist fails.
    EXPECT_FALSE(jxxgl_save_geometry(path_of("no/such/folder/x.jxb"), s, false, false));
}

TEST_F(geometry_file, loading_into_an_empty_scene_binds_everything)
{
    jxxglscene target;
    ASSERT_EQ(load(target), kGeometryLoaded);
    ASSERT_EQ(target.geometry_list.count, 3u);
    EXPECT_EQ(target.geometry_list.capacity, 3u);  // cut to its count
    EXPECT_EQ(target.geometry_list.items[0]->id, 7);  // nothing renumbered
    ASSERT_EQ(target.material_list.count, 2u);

    // Textures: found next to the file, the missing one's entry removed.
    const jxxglmaterial& stone = target.material_list.items[0];
    ASSERT_EQ(stone.texture_list.count, 2u);
    EXPECT_FALSE(stone.texture_list.items[0].texture.IsEmpty());
    EXPECT_EQ(stone.texture_list.items[0].texture->clamp_s, 0u);  // from repeat_s
    EXPECT_EQ(stone.texture_list.items[0].texture->clamp_t, 1u);
    // The entries' uvscaling of 2 is copied into the material's scale for each channel.
    EXPECT_EQ(stone.uv_scale_diffuse, 2.0);
    EXPECT_EQ(stone.uv_scale_normal, 2.0);
    const jxxglmaterial& glass = target.material_list.items[1];
    ASSERT_EQ(glass.texture_list.count, 1u);
    EXPECT_EQ(str(glass.texture_list.items[0].GetChannelName()), "specular");
    // One texture file, one shared texture.
    EXPECT_TRUE(glass.texture_list.items[0].texture == stone.texture_list.items[0].texture);
    // UseCount 2 means the stone diffuse entry and the glass specular entry hold the same texture.
    EXPECT_EQ(stone.texture_list.items[0].texture.UseCount(), 2);

    // Patches point at their materials; no material stays none.
    EXPECT_EQ(target.geometry_list.items[0]->patch_list.items[0].material, &target.material_list.items[0]);
    EXPECT_EQ(target.geometry_list.items[1]->patch_list.items[0].material, &target.material_list.items[1]);
    // Material id -1 is kept and gets no material pointer.
    EXPECT_EQ(target.geometry_list.items[2]->patch_list.items[0].material_id, -1);
    EXPECT_EQ(target.geometry_list.items[2]->patch_list.items[0].material, nullptr);

    // The dangling reference is dropped without a line, the other bound.
    ASSERT_EQ(target.reference_geometry_list.count, 1u);
    // The kept reference binds to the geometry with id 7, which is first in the list.
    EXPECT_EQ(target.reference_geometry_list.items[0].geometry, target.geometry_list.items[0]);

    const std::string text = log.Text();
    // The log reports the missing file and then the removal of its entry, naming the entry by its
    // channel.
    EXPECT_NE(text.find("ERROR:  (texture 'absent' not found)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ERROR:  (remove invalid texture at index 'diffuse')\n"), std::string::npos) << text;
    // The name of the dropped reference never appears in the log.
    EXPECT_EQ(text.find("dangling"), std::string::npos);
}

TEST_F(geometry_file, loading_twice_renumbers_the_second_copy)
{
    jxxglscene target;
    // Both loads go into the same scene, so the second copy's three geometries and two materials
    // follow the first's.
    ASSERT_EQ(load(target), 1);
    ASSERT_EQ(load(target), 1);
    ASSERT_EQ(target.geometry_list.count, 6u);
    ASSERT_EQ(target.material_list.count, 4u);
    // Largest id 7: offset 1008 + 8.
    EXPECT_EQ(target.geometry_list.items[3]->id, 7 + 1016);
    EXPECT_EQ(target.geometry_list.items[4]->id, 2 + 1016);
    EXPECT_EQ(target.geometry_list.items[5]->id, -1 + 1016);
    // The second copy's material ids shift by the two materials already present: 0 becomes 2 and 1
    // becomes 3. -1 stays as it is.
    EXPECT_EQ(target.geometry_list.items[3]->patch_list.items[0].material_id, 2);
    EXPECT_EQ(target.geometry_list.items[4]->patch_list.items[0].material_id, 3);
    EXPECT_EQ(target.geometry_list.items[5]->patch_list.items[0].material_id, -1);
    EXPECT_EQ(target.geometry_list.items[5]->patch_list.items[0].material, nullptr);
    // Pointers into the grown material list are refreshed.
    for (uint64 g : {0, 1, 3, 4}) {
        const jxxglpatch& p = target.geometry_list.items[g]->patch_list.items[0];
        EXPECT_EQ(p.material, &target.material_list.items[p.material_id]) << g;
    }
    ASSERT_EQ(target.reference_geometry_list.count, 2u);
    // ref_id shifts by the same 1016 as the geometry ids, so 7 becomes 1023. The reference binds
    // to the second wall at index 3, while the first reference keeps the first wall.
    EXPECT_EQ(target.reference_geometry_list.items[1].ref_id, 7 + 1016);
    EXPECT_EQ(target.reference_geometry_list.items[0].geometry, target.geometry_list.items[0]);
    EXPECT_EQ(target.reference_geometry_list.items[1].geometry, target.geometry_list.items[3]);
    EXPECT_EQ(target.virtual_geometry_list.count, 2u);
}

TEST_F(geometry_file, search_folder_order)
{
    // "rock" also lives in a 4x4 version in the search folder.
    write_texture("shared/rock.bmp", 4, 4);
    struct Case {
        const char* what;
        std::vector<std::string> folders;
        int32 width;
    };
    // A search folder is tried before the file's folder. An empty first entry stands for the
    // file's folder and puts it first. An empty list leaves only the file's folder. A trailing
    // slash on a folder is accepted.
    const Case kCases[] = {
        {"search folders first", {"shared"}, 4},
        {"an empty first entry puts the file's folder first", {"", "shared/"}, 2},
        {"no search folders: the file's folder", {}, 2},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        jxlist<jxpath> folders;
        for (const std::string& f : c.folders)
            folders.Append(path_of(f));
        jxxglscene target;
        ASSERT_EQ(load(target, true, &folders), 1);
        // The width of stone's diffuse texture shows which rock.bmp was loaded: 4 means shared and
        // 2 means models.
        EXPECT_EQ(target.material_list.items[0].texture_list.items[0].texture->width, c.width);
    }
}

TEST_F(geometry_file, excluded_channels_and_no_textures)
{
    jxlist<string8u> excluded;
    excluded.Append(string8u("normal"));
    jxxglscene without_normals;
    // Excluding normal drops stone's normal entry and leaves uv_scale_normal at its default of
    // 1.0.
    ASSERT_EQ(load(without_normals, true, nullptr, excluded), 1);
    ASSERT_EQ(without_normals.material_list.items[0].texture_list.count, 1u);
    EXPECT_EQ(str(without_normals.material_list.items[0].texture_list.items[0].GetChannelName()), "diffuse");
    EXPECT_EQ(without_normals.material_list.items[0].uv_scale_normal, 1.0);

    jxxglscene untextured;
    // With texture loading off, the exclusion list has no effect and every entry stays with an
    // empty texture. The uv scales are still taken from the entries, and the references are still
    // bound.
    ASSERT_EQ(load(untextured, false, nullptr, excluded), 1);
    const jxxglmaterial& stone = untextured.material_list.items[0];
    ASSERT_EQ(stone.texture_list.count, 2u);  // nothing dropped without texture loading
    EXPECT_TRUE(stone.texture_list.items[0].texture.IsEmpty());
    EXPECT_EQ(stone.uv_scale_normal, 2.0);
    EXPECT_EQ(untextured.material_list.items[1].texture_list.count, 2u);
    ASSERT_EQ(untextured.reference_geometry_list.count, 1u);
    EXPECT_EQ(untextured.reference_geometry_list.items[0].geometry, untextured.geometry_list.items[0]);
}

TEST_F(geometry_file, material_textures_report_what_was_not_found)
{
    jxlist<jxpath> folders;
    folders.Append(path_of("nowhere"));
    folders.Append(path_of("models/"));
    jxxglmaterial found = make_material("m", {{"diffuse", "rock"}});
    // Returns false when every texture was found and true when any was not. rock fails in nowhere
    // and is then found in models/, so it counts as found.
    EXPECT_FALSE(jxxgl_load_material_textures(found, folders, 0));
    EXPECT_FALSE(found.texture_list.items[0].texture.IsEmpty());
    jxxglmaterial partly = make_material("m", {{"diffuse", "rock"}, {"normal", "absent"}});
    EXPECT_TRUE(jxxgl_load_material_textures(partly, folders, 0));
    EXPECT_FALSE(partly.texture_list.items[0].texture.IsEmpty());
    EXPECT_TRUE(partly.texture_list.items[1].texture.IsEmpty());
    EXPECT_EQ(partly.texture_list.count, 2u);  // removing is the loader's step
}

TEST_F(geometry_file, textures_shared_between_two_geometry_files)
{
    jxxglscene a, b;
    ASSERT_EQ(load(a), 1);
    ASSERT_EQ(load(b), 1);
    const jxtexture& ta = a.material_list.items[0].texture_list.items[0].texture;
    const jxtexture& tb = b.material_list.items[0].texture_list.items[0].texture;
    // Two separate scenes that load the same file get the same texture object for rock.
    EXPECT_TRUE(ta == tb);
    EXPECT_EQ(ta.UseCount(), 4);  // diffuse and specular entries of both scenes
}

TEST_F(geometry_file, missing_empty_and_broken_files)
{
    jxxglscene target;
    // A geometry already in the target must survive each failed load untouched.
    target.geometry_list.Append(make_geometry(1, "kept", -1));
    write_file("empty.jxb", {});
    write_file("garbage.jxb", std::vector<uint8_t>(100, 0x5a));
    struct Case {
        const char* path;
        int32 result;
        const char* line;
    };
    // An empty file and a folder are reported like a missing file. Only content that cannot be
    // parsed gives kGeometryUnreadable, with its own log line.
    const Case kCases[] = {
        {"missing.jxb", kGeometryNotFound, "ERROR:  (geometry 'missing.jxb' not found)\n"},
        {"empty.jxb", kGeometryNotFound, "ERROR:  (geometry 'empty.jxb' not found)\n"},
        {"garbage.jxb", kGeometryUnreadable, "ERROR:  (error loading geometry 'garbage.jxb')\n"},
        {"models", kGeometryNotFound, "ERROR:  (geometry 'models' not found)\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(jxxgl_load_geometry(path_of(c.path), nullptr, true, {}, 0, target), c.result);
        EXPECT_NE(log.Text().find(c.line), std::string::npos) << log.Text();
        EXPECT_EQ(target.geometry_list.count, 1u);
    }
}

TEST_F(geometry_file, cut_short_extended_and_broken_files_are_refused)
{
    jxxglscene s;
    fill_scene(s);
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed);
        ASSERT_TRUE(jxxgl_save_geometry(path_of("whole.jxb"), s, compressed, false));
        const std::vector<uint8_t> whole = read_file("whole.jxb");
        std::vector<std::vector<uint8_t>> broken;
        // Every prefix through the first records, then every 13th.
        for (size_t n = 1; n < whole.size(); n += n < 160 ? 1 : 13)
            broken.emplace_back(whole.begin(), whole.begin() + n);
        broken.push_back(whole);
        broken.back().push_back(0);  // one trailing byte
        if (compressed) {
            // A damaged packed stream. (A damaged first byte makes the file a
            // binary record of another type, which the property files read
            // as holding no member of the scene.)
            broken.push_back(whole);
            // Flips one bit in the middle of the packed data.
            broken.back()[whole.size() / 2] ^= 0x10;
        }
        for (const std::vector<uint8_t>& bytes : broken) {
            write_file("broken.jxb", bytes);
            jxxglscene target;
            // Every damaged variant must fail as unreadable and leave the target without geometry
            // or materials, so no partly loaded scene is kept.
            EXPECT_EQ(jxxgl_load_geometry(path_of("broken.jxb"), nullptr, false, {}, 0, target),
                      kGeometryUnreadable)
                << bytes.size();
            EXPECT_EQ(target.geometry_list.count, 0u);
            EXPECT_EQ(target.material_list.count, 0u);
        }
    }
}

TEST_F(geometry_file, bad_indices_from_a_file_are_skipped)
{
    jxxglscene s;
    jxxglgeometry* g = make_geometry(1, "bad", -1);
    // Adds a second face 0,5,1 whose index 5 lies past the 3 vertices. The save and the load both
    // still succeed.
    g->patch_list.items[0].index_list.Append(0);
    g->patch_list.items[0].index_list.Append(5);
    g->patch_list.items[0].index_list.Append(1);
    g->patch_list.items[0].num_faces = 2;
    s.geometry_list.Append(g);
    ASSERT_TRUE(jxxgl_save_geometry(path_of("bad.jxb"), s, false, false));
    jxxglscene back;
    ASSERT_EQ(jxxgl_load_geometry(path_of("bad.jxb"), nullptr, false, {}, 0, back), 1);
    // Building the mesh keeps only the valid face's 3 indices and logs how many triangles were
    // dropped.
    const jxxglmesh mesh = back.geometry_list.items[0]->CreateMeshFromPatchList();
    EXPECT_EQ(mesh.face_indices_list.count, 3u);
    EXPECT_NE(log.Text().find("1 triangles skipped"), std::string::npos) << log.Text();
}

// ---------------------------------------------------------------------------
// Merging scenes directly.

TEST(scene_append, offsets_of_geometry_ids)
{
    struct Case {
        int32 largest;
        int32 expected_offset;
    };
    // Pairs the target's largest id with the offset expected for the appended scene's ids. 5 gives
    // 1012, 1999 gives 3000 and 0 gives 1002, while a negative largest id gives no offset. The -3
    // geometry below shows that only the largest id counts.
    const Case kCases[] = {{5, 1012}, {1999, 3000}, {0, 1002}, {-1, 0}, {-5, 0}};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.largest);
        jxxglscene target;
        target.geometry_list.Append(make_geometry(c.largest, "own", -1));
        target.geometry_list.Append(make_geometry(-3, "lower", -1));
        jxxglscene other;
        other.geometry_list.Append(make_geometry(4, "new", -1));
        other.reference_geometry_list.Append(jxxglgeometry_reference());
        other.reference_geometry_list.items[0].ref_id = 4;
        target.Append(other);
        EXPECT_EQ(target.geometry_list.items[2]->id, 4 + c.expected_offset);
        // ref_id shifts with the geometry ids, so it still names geometry 4 under its new id.
        EXPECT_EQ(target.reference_geometry_list.items[0].ref_id, 4 + c.expected_offset);
    }
}

TEST(scene_append, material_ids_outside_the_list_get_no_material)
{
    jxxglscene target;  // no materials
    jxxglscene other;
    other.material_list.Append(jxxglmaterial(string8u("m"), string8u("")));
    other.geometry_list.Append(make_geometry(1, "a", 0));
    other.geometry_list.Append(make_geometry(2, "b", 5));   // beyond the list
    other.geometry_list.Append(make_geometry(3, "c", -1));
    // A null geometry entry is accepted by Append.
    other.geometry_list.Append(nullptr);
    target.Append(other);
    // Material id 0 lies in the list and binds. Out-of-range 5 and -1 both get a null material.
    EXPECT_EQ(target.geometry_list.items[0]->patch_list.items[0].material, &target.material_list.items[0]);
    EXPECT_EQ(target.geometry_list.items[1]->patch_list.items[0].material, nullptr);
    EXPECT_EQ(target.geometry_list.items[2]->patch_list.items[0].material, nullptr);
    // Append leaves the other scene empty.
    EXPECT_EQ(other.geometry_list.count, 0u);
    EXPECT_EQ(other.material_list.count, 0u);

    // A second merge shifts only real material ids.
    jxxglscene more;
    more.material_list.Append(jxxglmaterial());
    more.geometry_list.Append(make_geometry(1, "d", 0));
    more.geometry_list.Append(make_geometry(2, "e", -1));
    target.Append(more);
    // d's material 0 becomes 1, after the one material already present. b's out-of-range id 5 is
    // not shifted again and still has no material.
    EXPECT_EQ(target.geometry_list.items[4]->patch_list.items[0].material_id, 1);
    EXPECT_EQ(target.geometry_list.items[4]->patch_list.items[0].material, &target.material_list.items[1]);
    EXPECT_EQ(target.geometry_list.items[5]->patch_list.items[0].material_id, -1);
    EXPECT_EQ(target.geometry_list.items[1]->patch_list.items[0].material_id, 5);
    EXPECT_EQ(target.geometry_list.items[1]->patch_list.items[0].material, nullptr);
}

TEST(scene_append, lists_are_taken_whole_or_appended)
{
    jxxglscene target;
    jxxglscene other;
    other.geometry_list.Reserve(50);
    other.geometry_list.Append(make_geometry(1, "a", -1));
    other.virtual_geometry_list.Reserve(1);
    other.virtual_geometry_list.Append(jxxglgeometry_virtual());
    const jxxglgeometry_virtual* virtual_storage = other.virtual_geometry_list.items;
    target.Append(other);
    // The target's geometry list has capacity 1, not the 50 reserved in the source.
    EXPECT_EQ(target.geometry_list.capacity, 1u);
    EXPECT_EQ(target.virtual_geometry_list.items, virtual_storage);  // taken, not copied
    EXPECT_EQ(target.reference_geometry_list.capacity, 0u);  // empty lists hold no storage
    EXPECT_EQ(other.virtual_geometry_list.count, 0u);

    jxxglscene second;
    second.virtual_geometry_list.Append(jxxglgeometry_virtual());
    second.virtual_geometry_list.items[0].name = string8u("second");
    target.Append(second);
    EXPECT_EQ(target.virtual_geometry_list.count, 2u);
    EXPECT_EQ(target.virtual_geometry_list.capacity, 2u);  // exactly the sum
    EXPECT_EQ(str(target.virtual_geometry_list.items[1].name), "second");

    target.Append(target);  // nothing happens
    EXPECT_EQ(target.geometry_list.count, 1u);

    // A virtual geometry of the same list can be appended, also when it grows.
    target.virtual_geometry_list.items[0].name = string8u("first");
    target.AppendVirtualGeometry(target.virtual_geometry_list.items[0]);
    // Appending an element of the same list while it grows from capacity 2 gives capacity 2*3/2+4
    // = 7. The copy must still read first after the storage moves.
    EXPECT_EQ(target.virtual_geometry_list.capacity, 2u * 3 / 2 + 4);
    EXPECT_EQ(str(target.virtual_geometry_list.items[2].name), "first");
}

}  // namespace
