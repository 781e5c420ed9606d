// Airport ground materials: shader hints from material names, colour tags
// read from texture names into the "base_color" uniform.
#include "place/airport_materials.h"

#include "place_test_support.h"

using namespace jx;

namespace {

using namespace place_test;

// The material's "base_color" values, or nothing.
std::vector<float32> base_color(const jxxglmaterial& material)
{
    // Returns the values of the first uniform named "base_color", copied as float32. An empty
    // vector means the material has no such uniform, which lets the tests tell "no colour" apart
    // from a set colour.
    for (const jx_shader_fixed_uniform& uniform : material.uniform_list) {
        if (str(uniform.uniform_name) == "base_color")
            return std::vector<float32>(uniform.value_list.begin(), uniform.value_list.end());
    }
    return {};
}

// Hints are matched as double-underscore words in any case. "__airport__runway" and
// "__airport__apron" give terrain_rwy_t1g1r0d0d1, and "__airport__outside" gives
// terrain_rwy_t1g0r0d0d0. When both kinds appear, the later word decides, as in the fourth row.
// With single underscores, as in "airport_runway", nothing matches.
TEST(airport_shader_hints, chosen_by_words_in_the_name_later_ones_winning)
{
    struct Case {
        const char* name;
        const char* hint;
        bool textures_kept;
    };
    const Case kCases[] = {
        // name                                     hint                        textures kept
        {"x__airport__runway_01",                   "terrain_rwy_t1g1r0d0d1",   true},
        {"X__AIRPORT__APRON",                       "terrain_rwy_t1g1r0d0d1",   true},
        {"field__Airport__Outside",                 "terrain_rwy_t1g0r0d0d0",   false},
        {"a__airport__runway__airport__outside",    "terrain_rwy_t1g0r0d0d0",   false},
        {"airport_runway",                          "keep",                     true},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        jxxglscene scene;
        // Every material starts with the hint "keep", so a "keep" expectation means the pass left
        // the material alone. The single diffuse entry lets the texture count show whether
        // textures were dropped.
        jxxglmaterial& material = add_material(scene, c.name, "keep");
        add_entry(material, "diffuse", "grass_color");
        apply_airport_shader_hints(scene);
        EXPECT_EQ(str(material.shader_hint), c.hint);
        // Only rows with the outside hint expect the texture list emptied. The runway and apron
        // hints leave the one entry in place.
        EXPECT_EQ(material.texture_list.count, c.textures_kept ? 1u : 0u);
        // Choosing hints adds no uniforms; the colour comes from the separate tag pass tested
        // below.
        EXPECT_TRUE(material.uniform_list.IsEmpty());
    }
}

// A tagged name holds "__type<word>__brightness<NN>" or "__type<word>__variation<NN>". The tag is
// cut out of the entry name, keeping what precedes it and what follows the number. Type and tag
// words match in any case. Brightness is kept within 0..7: 12 reads as 7, while -1 and unreadable
// digits read as 0. A name cut off right after "brightness" still reads as brightness 0.
TEST(ground_texture_tags, brightness_and_variation_tags_become_colours)
{
    struct Case {
        const char* texture;
        const char* untagged;
        float64 r, g, b;
    };
    const Case kCases[] = {
        {"asphalt_runway__typeblue__brightness05_color", "asphalt_runway_color", 0.5080, 0.5656, 0.6267},
        {"asphalt_apron__typestd__brightness00_color", "asphalt_apron_color", 0.0274, 0.0291, 0.0309},
        {"asphalt_apron__typestd__brightness03_color", "asphalt_apron_color", 0.3260, 0.3411, 0.3568},
        {"asphalt_apron__typeBLUE__brightness07_color", "asphalt_apron_color", 0.6870, 0.7466, 0.8067},
        {"asphalt_apron__typestd__brightness12_color", "asphalt_apron_color", 0.7266, 0.7466, 0.7665},  // to 7
        {"asphalt_apron__typestd__brightness-1_color", "asphalt_apron_color", 0.0274, 0.0291, 0.0309},  // to 0
        {"asphalt_apron__typestd__brightnessxx_color", "asphalt_apron_color", 0.0274, 0.0291, 0.0309},  // no number
        {"concrete_ground_green__typestd__variation03_color", "concrete_ground_green_color", 76 / 255.0,
         116 / 255.0, 76 / 255.0},
        {"concrete_ground_green__typestd__variation06_color", "concrete_ground_green_color", 88 / 255.0,
         107 / 255.0, 76 / 255.0},
        {"x__TYPEstd__VARIATION01", "x", 75 / 255.0, 107 / 255.0, 85 / 255.0},
        // "__brightness" before "__type": read as a variation tag.
        {"x__brightness03__typestd__variation02_color", "x__brightness03_color", 47 / 255.0, 77 / 255.0, 73 / 255.0},
        // Tags cut short at the end of the name.
        {"x__typestd__brightness", "x", 0.0274, 0.0291, 0.0309},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.texture);
        jxxglscene scene;
        // The material starts with hint terrain_rwy_t1g1r0d1d1, and every row expects
        // terrain_rwy_t1g1r0d0d1 afterwards, so the tag pass rewrites this hint whatever the tag
        // says.
        jxxglmaterial& material = add_material(scene, "ground", "terrain_rwy_t1g1r0d1d1");
        add_entry(material, "diffuse", c.texture);
        apply_ground_texture_tags(scene);
        EXPECT_EQ(entry_names(material), std::vector<std::string>{c.untagged});
        // Renaming puts a texture object for the untagged name into the entry, not just a new
        // string.
        ASSERT_TRUE(material.texture_list[0].texture) << "the entry holds a texture of the untagged name";
        const std::vector<float32> colour = base_color(material);
        // The colour is RGBA with alpha fixed at 1. The 5e-5 tolerance covers the four-decimal
        // expectations of the brightness rows.
        ASSERT_EQ(colour.size(), 4u);
        EXPECT_NEAR(colour[0], c.r, 5e-5);
        EXPECT_NEAR(colour[1], c.g, 5e-5);
        EXPECT_NEAR(colour[2], c.b, 5e-5);
        EXPECT_EQ(colour[3], 1.0f);
        EXPECT_EQ(str(material.shader_hint), "terrain_rwy_t1g1r0d0d1");
    }
}

// A one-digit number reads like its two-digit form, so brightness5 gives the same colour as
// brightness05. The untagged name is "x" because nothing follows the number.
TEST(ground_texture_tags, a_single_digit_reads_as_its_value)
{
    jxxglscene scene;
    jxxglmaterial& material = add_material(scene, "ground");
    add_entry(material, "diffuse", "x__typestd__brightness5");
    apply_ground_texture_tags(scene);
    jxxglscene reference;
    jxxglmaterial& five = add_material(reference, "ground");
    add_entry(five, "diffuse", "x__typestd__brightness05");
    apply_ground_texture_tags(reference);
    EXPECT_EQ(base_color(material), base_color(five));
    EXPECT_EQ(entry_names(material), std::vector<std::string>{"x"});
}

// Untagged entries are skipped, and a tag counts on any entry, here a normal map. The first tagged
// entry found sets the colour: variation04 gives 118, 156, 97. The later "specular" tag is neither
// read nor removed from its name.
TEST(ground_texture_tags, untagged_entries_are_passed_over_and_only_the_first_tag_counts)
{
    jxxglscene scene;
    jxxglmaterial& material = add_material(scene, "ground");
    add_entry(material, "detail", "__typestd__brightness05_color");  // tag at position 0: no tag
    add_entry(material, "diffuse", "plain_color");
    add_entry(material, "normal", "grass__typestd__variation04_normal");
    add_entry(material, "specular", "rock__typeblue__brightness07_color");
    apply_ground_texture_tags(scene);
    EXPECT_EQ(entry_names(material),
              (std::vector<std::string>{"__typestd__brightness05_color", "plain_color", "grass_normal",
                                        "rock__typeblue__brightness07_color"}));
    const std::vector<float32> colour = base_color(material);
    ASSERT_EQ(colour.size(), 4u);
    EXPECT_FLOAT_EQ(colour[0], float32(118 / 255.0));
    EXPECT_FLOAT_EQ(colour[1], float32(156 / 255.0));
    EXPECT_FLOAT_EQ(colour[2], float32(97 / 255.0));
}

// A material with no tagged entry, or with no entries and a hint such as "lit", still gets opaque
// white, and "lit" is left unchanged. The material with the outside hint gets no uniform at all.
TEST(ground_texture_tags, white_without_tags_and_no_colour_for_the_outside_hint)
{
    jxxglscene scene;
    jxxglmaterial& plain = add_material(scene, "plain", "terrain_rwy_t1g1r0d0d1");
    add_entry(plain, "diffuse", "grass_color");
    jxxglmaterial& outside = add_material(scene, "outside", "terrain_rwy_t1g0r0d0d0");
    jxxglmaterial& other = add_material(scene, "other", "lit");
    apply_ground_texture_tags(scene);
    EXPECT_EQ(base_color(plain), (std::vector<float32>{1, 1, 1, 1}));
    EXPECT_TRUE(outside.uniform_list.IsEmpty());
    EXPECT_EQ(base_color(other), (std::vector<float32>{1, 1, 1, 1}));
    EXPECT_EQ(str(other.shader_hint), "lit");
}

// A renamed entry's new texture takes its sampling from the entry, not from the texture the entry
// held. Scale 1.5 replaces the cached one. The repeat flags set the clamps: repeat_s true gives
// clamp S 0, and repeat_t false gives clamp T 1. The texture is made with mipmaps on, anisotropy 1
// and no pixel data.
TEST(ground_texture_tags, the_new_texture_keeps_the_entry_sampling)
{
    jxxglscene scene;
    jxxglmaterial& material = add_material(scene, "ground");
    jx_jxtexture_index_pair& held = add_entry(material, "diffuse", "a__typestd__brightness01_color", true);
    // The cache already held the tagged texture with another scale than this entry's.
    held.texture = make_texture("tex/a__typestd__brightness01_color.png", 0, 2.5f);
    held.uvscaling = 1.5f;
    jxxglmaterial& bare = add_material(scene, "bare");
    jx_jxtexture_index_pair& named = add_entry(bare, "diffuse", "b__typestd__variation01_color");
    named.repeat_s = true;
    named.repeat_t = false;
    named.uvscaling = 4.0f;
    apply_ground_texture_tags(scene);

    ASSERT_TRUE(held.texture);
    EXPECT_EQ(str(held.GetName()), "a_color");
    EXPECT_EQ(held.GetClampS(), 0u);
    EXPECT_EQ(held.texture->uvscale, 1.5f) << "the entry's own scale, which the geometry file then stores";
    EXPECT_EQ(held.texture->mipmapflag, 1);
    EXPECT_EQ(held.texture->anisotropy, 1.0f);
    EXPECT_TRUE(held.texture->data.IsEmpty());

    ASSERT_TRUE(named.texture);
    EXPECT_EQ(str(named.GetName()), "b_color");
    EXPECT_EQ(named.GetClampS(), 0u);
    EXPECT_EQ(named.GetClampT(), 1u);
    EXPECT_TRUE(named.repeat_s);
    EXPECT_FALSE(named.repeat_t);
    EXPECT_EQ(named.texture->uvscale, 4.0f);
}

}  // namespace
