// Material and patch rules of place geometry: bump maps renamed to normal
// maps, doubled channels and terrain-ground diffuse maps removed, undrawable
// patches dropped, and which rules each geometry kind gets.
#include "place/place_material_rules.h"

#include "assetmill_run_state.h"
#include "place_test_support.h"

using namespace jx;

namespace {

using namespace place_test;

// Vertex-slot masks for patches with and without texture coordinates; together with the material's
// diffuse map, whether a patch has them decides if it survives.
constexpr uint32 kWithTexCoords = slots({kTexCoords});
constexpr uint32 kBare = slots({});

class material_rules : public place_fixture {};

// Only the first normal entry of a material is looked at: wall's diffuse entry named wall_bump and
// its second normal stay as they are, roof keeps roof2_bump because its first normal does not end
// in _bump, and the bare suffix _bump still becomes _normal.
TEST_F(material_rules, the_first_normal_entry_named_bump_is_renamed)
{
    jxxglscene scene;
    jxxglmaterial& wall = add_material(scene, "wall");
    add_entry(wall, "diffuse", "wall_bump");
    add_entry(wall, "normal", "wall_bump");
    add_entry(wall, "normal", "other_bump");
    jxxglmaterial& roof = add_material(scene, "roof");
    add_entry(roof, "normal", "roof_normal");
    add_entry(roof, "normal", "roof2_bump");
    jxxglmaterial& short_name = add_material(scene, "short");
    add_entry(short_name, "normal", "_bump");
    rename_bump_normal_maps(scene);
    EXPECT_EQ(entry_names(wall), (std::vector<std::string>{"wall_bump", "wall_normal", "other_bump"}));
    EXPECT_EQ(entry_names(roof), (std::vector<std::string>{"roof_normal", "roof2_bump"}));
    EXPECT_EQ(entry_names(short_name), (std::vector<std::string>{"_normal"}));
    EXPECT_EQ(count_lines("    rename normal material from 'wall_bump' to 'wall_normal'"), 1);
    // The two renames, for wall and short, each log one line; roof logs nothing.
    EXPECT_EQ(count_lines("rename normal material"), 2);
}

TEST_F(material_rules, a_renamed_entry_keeps_its_new_name_when_it_holds_a_texture)
{
    jxxglscene scene;
    jxxglmaterial& wall = add_material(scene, "wall");
    jx_jxtexture_index_pair& normal = add_entry(wall, "normal", "wall_bump", true);
    normal.texture = make_texture("tex/wall_bump.png", 0, 3.0f);
    add_entry(wall, "normal", "second_normal");  // makes the clean-up read the first entry's name
    rename_bump_normal_maps(scene);
    clean_material_textures(scene);
    // The second normal entry is removed as a doubled channel, so only the renamed one remains,
    // with both its reported and stored names changed, clamp left at zero, and its texture and uv
    // scale carried over.
    ASSERT_EQ(wall.texture_list.count, 1u);
    jx_jxtexture_index_pair& kept = wall.texture_list[0];
    EXPECT_EQ(str(kept.GetName()), "wall_normal");
    EXPECT_EQ(str(kept.name), "wall_normal");
    EXPECT_EQ(kept.GetClampS(), 0u);
    ASSERT_TRUE(kept.texture);
    EXPECT_EQ(kept.texture->uvscale, 3.0f);
}

TEST_F(material_rules, doubled_channels_and_terrain_ground_diffuse_maps_go)
{
    jxxglscene scene;
    jxxglmaterial& doubled = add_material(scene, "doubled");
    add_entry(doubled, "diffuse", "a_color");
    add_entry(doubled, "normal", "a_normal");
    add_entry(doubled, "diffuse", "b_color");
    jxxglmaterial& ground = add_material(scene, "ground", "terrain_ground");
    add_entry(ground, "diffuse", "g_color");
    add_entry(ground, "normal", "g_normal");
    add_entry(ground, "diffuse", "h_color");
    clean_material_textures(scene);
    EXPECT_EQ(entry_names(doubled), (std::vector<std::string>{"a_color", "a_normal"}));
    // In an ordinary material only the later diffuse entry goes; in a terrain_ground material
    // every diffuse entry goes and the normal map stays.
    EXPECT_EQ(entry_names(ground), (std::vector<std::string>{"g_normal"}));
}

TEST_F(material_rules, undrawable_patches_are_dropped_with_a_line_each)
{
    jxxglscene scene;
    add_material(scene, "bare");                                            // 0: no textures
    add_entry(add_material(scene, "lit"), "diffuse", "lit_color");          // 1: diffuse
    add_entry(add_material(scene, "bumpy"), "normal", "b_normal");          // 2: no diffuse
    jxxglmaterial& terrain = add_material(scene, "terrain", "terrain_ground");  // 3: no diffuse, terrain
    add_entry(terrain, "normal", "t_normal");
    jxxglgeometry& g = add_geometry(scene, "house");
    struct Case {
        uint32 slots;
        int32 material;
        bool kept;
        int errors;
    };
    const Case kCases[] = {
        {kWithTexCoords, 1, true, 0},
        {kBare, 1, false, 1},          // diffuse without texture coordinates
        {kWithTexCoords, 2, false, 1}, // texture coordinates without a diffuse map
        {kBare, 2, true, 0},
        {kWithTexCoords, 3, true, 0},  // terrain ground needs no diffuse map
        {kBare, 0, false, 1},          // no textures
        {kWithTexCoords, 0, false, 2}, // no textures, and no diffuse map
        {kWithTexCoords, 7, false, 1}, // no material
        {kBare, -1, false, 1},
    };
    for (const Case& c : kCases)
        g.patch_list.Append(quad(0, 0, 1, 1, c.slots, c.material));
    bind_materials(scene);

    // Six of the nine patches go but seven errors are counted, because material 0 with texture
    // coordinates fails two checks; the errors= count in each line climbs with every error across
    // patches.
    EXPECT_EQ(remove_undrawable_patches(scene, s8("EDDF")), 6u);
    std::vector<int32> kept;
    for (const jxxglpatch& patch : g.patch_list)
        kept.push_back(patch.material_id);
    EXPECT_EQ(kept, (std::vector<int32>{1, 2, 3}));
    EXPECT_EQ(error_count.load(), 7u);
    EXPECT_EQ(count_lines("ERROR:  (place 'EDDF' -> geometry 'house' tries to use material 'lit' but has no "
                          "texture coordinates. patch has 2 faces. deleting patch. errors=1)"),
              1);
    EXPECT_EQ(count_lines("tries to use material 'bumpy' but has no diffuse texture. patch has 2 faces. deleting "
                          "patch. errors=2)"),
              1);
    // Material bare fails the no-textures check in both of its patches, but only the one with
    // texture coordinates also fails the diffuse check.
    EXPECT_EQ(count_lines("tries to use material 'bare' but has no textures."), 2);
    EXPECT_EQ(count_lines("tries to use material 'bare' but has no diffuse texture."), 1);
    // Material ids 7 and -1 name no material, so both lines show an empty name.
    EXPECT_EQ(count_lines("tries to use material '' but has no textures. patch has 2 faces. deleting patch."), 2);
}

TEST_F(material_rules, kinds_choose_the_rules)
{
    using k = place_geometry_kind;
    for (const place_geometry_kind kind : {k::ground, k::ground_mesh, k::object, k::decal, k::xref}) {
        SCOPED_TRACE(int(kind));
        // Resetting the run state on each pass lets the error count be checked from zero for every
        // kind.
        assetmill_reset_run_state();
        jxxglscene scene;
        jxxglmaterial& runway = add_material(scene, "x__airport__runway");
        add_entry(runway, "diffuse", "asphalt_runway__typestd__brightness03_color");
        add_entry(runway, "normal", "asphalt_bump");
        jxxglgeometry& g = add_geometry(scene, "g");
        // A diffuse map without texture coordinates makes this patch undrawable, so it is dropped
        // with one error for every kind here except ground.
        g.patch_list.Append(quad(0, 0, 1, 1, kBare, 0));  // no texture coordinates
        bind_materials(scene);
        apply_place_material_rules(scene, kind, s8("(none)"));

        // Only ground gets the runway shader hint, one uniform and the shortened diffuse name, and
        // keeps the patch; every kind, xref included, renames the bump normal map.
        const bool ground = kind == k::ground;
        EXPECT_EQ(str(runway.shader_hint), ground ? "terrain_rwy_t1g1r0d0d1" : "");
        EXPECT_EQ(runway.uniform_list.count, ground ? 1u : 0u);
        EXPECT_EQ(entry_names(runway)[0], ground ? "asphalt_runway_color" : "asphalt_runway__typestd__brightness03_color");
        EXPECT_EQ(entry_names(runway)[1], "asphalt_normal");
        EXPECT_EQ(g.patch_list.count, ground ? 1u : 0u);
        EXPECT_EQ(error_count.load(), ground ? 0u : 1u);
    }
}

}  // namespace
