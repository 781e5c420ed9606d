// Texture checks of place geometry: the folder's images against the textures
// a scene uses, the scene's textures against the folder, the shared texture
// folders and the shared texture sets.
#include "place/place_texture_checks.h"

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "assetmill_run_state.h"
#include "place/shared_texture_names.h"
#include "place_test_support.h"

using namespace jx;

namespace {

using namespace place_test;

// Copies the names into a list of string8u, in order.
jxlist<string8u> list_of(const std::vector<std::string>& names)
{
    jxlist<string8u> list;
    for (const std::string& name : names)
        list.Append(u8(name));
    return list;
}

TEST(shared_texture_names, hold_the_339_names_of_the_shared_sets_once_each)
{
    // The list is sized exactly to its names. Because the set is as large as the list, no name
    // appears twice.
    const jxlist<string8u>& names = shared_texture_names();
    EXPECT_EQ(names.count, kSharedTextureNameCount);
    EXPECT_EQ(names.capacity, kSharedTextureNameCount);
    const std::vector<std::string> all = strings(names);
    const std::set<std::string> unique(all.begin(), all.end());
    EXPECT_EQ(unique.size(), all.size());
    for (const char* name : {"asphalt_apron__typeblue__brightness00_color",
                             "concrete_plate__typestd__brightness07_color",
                             "concrete_ground_green__typestd__variation05_color", "asphalt_runway_color",
                             "glass_generic_21_color", "terminal_wall_03_specular", "terminal_building_garage_light"})
        EXPECT_EQ(unique.count(name), 1u) << name;
    // Near neighbours of listed names are absent.
    EXPECT_EQ(unique.count("concrete_ground_green__typestd__variation06_color"), 0u);
    EXPECT_EQ(unique.count("asphalt_apron__typestd__brightness08_color"), 0u);
}

// The one-pass search of all shared names gives what searching for each
// name in turn gives: names at the start, in the middle and at the end, in
// either case, cut short, broken by a unit above U+00FF, and begun by a part
// of another name that it then has to fall back from.
TEST(shared_texture_names, the_one_pass_search_finds_what_a_search_for_each_name_finds)
{
    // The reference is a case-insensitive search for each name in turn, stopping at the first hit.
    const auto each_name_searched = [](const string8& text) {
        for (const string8u& name : shared_texture_names()) {
            if (text.FindNoCase(name.View()) >= 0)
                return true;
        }
        return false;
    };
    const auto upper = [](std::string text) {
        for (char& c : text)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    // The fixed texts are the empty text, bare suffixes, a name begun by a partial one
    // (brightness0 followed by asphalt_runway_color), and a near miss.
    std::vector<string8> texts = {s8(""), s8("_color"), s8("wall_color"), s8("grass0_color"),
                                  s8("asphalt_apron__typeblue__brightness0asphalt_runway_color"),
                                  s8("concrete_ground_green__typestd__variation06_color"),
                                  s8("terminal_wall_0terminal_wall_04_light")};
    for (const std::string& name : strings(shared_texture_names())) {
        const std::string cut = name.substr(0, name.size() - 1);
        // Each name gives several texts: itself, upper-cased, and set inside other text. It also
        // appears without its last or first character, and behind half of its own cut prefix, so a
        // search must fall back to the name's start. Last comes its first five letters followed by
        // the whole name upper-cased.
        for (const std::string& text : {name, upper(name), "x_" + name + "_v2", cut, name.substr(1),
                                        cut.substr(0, cut.size() / 2) + name, name.substr(0, 5) + upper(name)})
            texts.push_back(s8(text));
        string8 broken = s8(name);
        // The middle unit becomes 0x100 plus the original byte, so its low byte still equals the
        // letter; only comparing whole units tells them apart.
        broken.data[name.size() / 2] = uint16(0x100 + static_cast<unsigned char>(name[name.size() / 2]));
        texts.push_back(broken);
    }
    int found = 0;
    for (const string8& text : texts) {
        SCOPED_TRACE(str(text));
        const bool expected = each_name_searched(text);
        // The one-pass search must agree with the reference on every text, hit or miss.
        EXPECT_EQ(contains_shared_texture_name(text), expected);
        found += expected ? 1 : 0;
    }
    // Every name yields at least its own text, its upper case and its x_..._v2 text as hits, which
    // alone make 339 × 3 when there are 339 names; the other hits push the count above that. The
    // upper bound shows that some texts miss, such as the empty one.
    EXPECT_GT(found, 339 * 3);  // the table holds both outcomes
    EXPECT_LT(found, int(texts.size()));
}

TEST(folder_image_names, bmp_tif_png_and_jpg_files_lower_cased_without_extension)
{
    const jxlist<string8u> files =
        list_of({"Roof_Color.PNG", "wall.bmp", "a.tif", "b.jpg", "c.tga", "d.dds", "e.ttx", "f.jpeg", "g.TIFF",
                 "readme.txt", "ab", "png", ".png", "xbmp", "h.jpeg.txt"});
    // Only bmp, tif, png and jpg files are kept, with jpeg and tiff counted as the same kinds and
    // the extension matched in any case. Names are lower-cased and their extension dropped, so
    // .png gives the empty name. Tga, dds, txt, a name without a dot, and a txt after another
    // extension are all dropped.
    EXPECT_EQ(strings(folder_image_names(files)),
              (std::vector<std::string>{"roof_color", "wall", "a", "b", "f", "g", ""}));
}

TEST(texture_checks, matching_rules_between_textures_and_images)
{
    struct Case {
        const char* texture;
        const char* image;
        bool used;
    };
    // The table gives the rules. Names match exactly, case included. A _normal texture uses the
    // _bump image of the same stem, and a _specular texture uses that image or its _alpha form. A
    // _color texture uses the stem's _detail_bump, _normal, _reflection and _detail_specular_alpha
    // images, but not _gloss or the bare stem. A different stem does not match, and even an empty
    // stem works.
    const Case kCases[] = {
        // texture                  image                           used
        {"roof_color",              "roof_color",                   true},
        {"Roof_Color",              "roof_color",                   false},  // case counts
        {"wall_normal",             "wall_bump",                    true},
        {"wall_normal",             "wall2_bump",                   false},
        {"wall_specular",           "wall_specular_alpha",          true},
        {"wall_specular",           "wall_specular",                true},
        {"wall_color",              "wall_detail_bump",             true},
        {"wall_color",              "wall_normal",                  true},
        {"wall_color",              "wall_reflection",              true},
        {"wall_color",              "wall_detail_specular_alpha",   true},
        {"wall_color",              "wall_gloss",                   false},
        {"wall_color",              "wall",                         false},
        {"wall_color",              "wall2_normal",                 false},
        {"_normal",                 "_bump",                        true},
        {"wall_normal",             "wall_normal_bump",             false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.texture) + " / " + c.image);
        EXPECT_EQ(texture_uses_image(s8(c.texture), u8(c.image)), c.used);
    }
}

TEST(texture_checks, textures_provided_by_known_names_or_the_shared_sets)
{
    const jxlist<string8u> known = list_of({"roof_color", "wall_bump"});
    struct Case {
        const char* texture;
        bool provided;
    };
    // A texture is provided when it is a known name as written, when it is a _normal texture whose
    // _bump is known, or when it contains a shared name in any case. Wall_specular is not
    // provided, with only roof_color and wall_bump known, and the cut name and the empty name
    // contain no shared name.
    const Case kCases[] = {
        {"roof_color", true},
        {"wall_normal", true},                  // its bump map
        {"wall_specular", false},
        {"Roof_Color", false},                  // known names are lower case
        {"my_asphalt_runway_color_v2", true},   // contains a shared name
        {"MY_ASPHALT_RUNWAY_COLOR", true},      // without regard to case
        {"asphalt_runway_colo", false},
        {"", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.texture);
        EXPECT_EQ(texture_is_provided(s8(c.texture), known), c.provided);
    }
}

class texture_checks_files : public place_fixture {};

TEST_F(texture_checks_files, known_names_are_the_folder_images_then_the_shared_folders)
{
    // The geometry's folder is w/a/b/c/d/; three levels up is w/a/, four w/.
    make_folder("w/a/b/c/d");
    write("w/a/textures_shared/ground/Asphalt.PNG");
    write("w/a/textures_shared/ground/sand.bmp");
    write("w/a/textures_shared/objects/door.tif");
    write("w/a/textures_shared/objects/photo.jpg");  // no shared image
    write("w/a/textures_shared/objects_legacy/sign.tga");
    write("w/textures_shared/objects/roof.png");
    write("w/textures_shared/ground/dirt.png");
    write("in/extra/Glass.png");
    write("in/more/logo.bmp");

    const jxlist<string8u> folder_images = list_of({"local_color"});
    jxlist<string8> shared;
    shared.Append(s8("extra/"));
    shared.Append(s8("missing/"));
    shared.Append(s8("more/"));
    // The expected order is: the folder's own images first, then the ground and then the objects
    // folder three levels up, then the same two four levels up. After those come each of the input
    // folder's shared folders, in list order. Missing/ adds nothing, names are lower-cased, and
    // neither photo.jpg nor objects_legacy contributes.
    const jxlist<string8u> known = known_texture_names(folder_images, at("w/a/b/c/d/"), s8(path("in/")), shared);
    EXPECT_EQ(strings(known), (std::vector<std::string>{"local_color", "sand", "asphalt", "door", "dirt", "roof",
                                                        "glass", "logo"}));
}

TEST_F(texture_checks_files, unused_folder_images_are_reported_and_listed)
{
    jxxglscene scene;
    jxxglmaterial& walls = add_material(scene, "walls");
    add_entry(walls, "diffuse", "wall_color");
    add_entry(walls, "normal", "wall_normal");
    jxxglmaterial& roof = add_material(scene, "roof");
    add_entry(roof, "diffuse", "roof_color");
    add_entry(roof, "specular", "roof_specular");

    const jxlist<string8u> images = list_of({"wall_color", "wall_bump", "roof_specular_alpha", "wall_detail_bump",
                                             "fence_color", "roof_color", "old"});
    jxlist<string8> unreferenced;
    unreferenced.Append(s8("earlier"));
    // The images used are wall_color exactly, wall_bump through wall_normal, roof_specular_alpha
    // through roof_specular, wall_detail_bump through wall_color, and roof_color. Fence_color and
    // old are used by nothing.
    report_unreferenced_images(images, scene, unreferenced);

    // Unused names are appended after what the list already held and recorded in the run's
    // unreferenced_textures. Each is counted as one error, in order.
    EXPECT_EQ(strings(unreferenced), (std::vector<std::string>{"earlier", "fence_color", "old"}));
    EXPECT_EQ(strings(unreferenced_textures.names), (std::vector<std::string>{"fence_color", "old"}));
    EXPECT_EQ(error_count.load(), 2u);
    EXPECT_EQ(count_lines("ERROR:  (texture 'fence_color' is not used by any geometry. errors=1)"), 1);
    EXPECT_EQ(count_lines("ERROR:  (texture 'old' is not used by any geometry. errors=2)"), 1);
}

TEST_F(texture_checks_files, a_scene_without_materials_uses_no_image)
{
    jxxglscene scene;
    jxlist<string8> unreferenced;
    // With no materials nothing is used, so every image is unreferenced and logged.
    report_unreferenced_images(list_of({"a", "b"}), scene, unreferenced);
    EXPECT_EQ(strings(unreferenced), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(error_count.load(), 2u);
}

TEST_F(texture_checks_files, an_attached_texture_names_its_entry)
{
    jxxglscene scene;
    jxxglmaterial& material = add_material(scene, "m");
    jx_jxtexture_index_pair& entry = add_entry(material, "diffuse", "stone_color", true);
    entry.name = s8("stale_name");
    jxlist<string8> unreferenced;
    // The match goes by the attached texture's base name, stone_color from tex/stone_color.png,
    // not by the stale name stored on the entry.
    report_unreferenced_images(list_of({"stone_color"}), scene, unreferenced);
    EXPECT_TRUE(unreferenced.IsEmpty());
}

TEST_F(texture_checks_files, missing_textures_end_the_check_unless_it_goes_on)
{
    const jxlist<string8u> known = list_of({"roof_color"});
    const auto make_scene = [](jxxglscene& scene) {
        jxxglmaterial& a = add_material(scene, "a");
        add_entry(a, "diffuse", "roof_color");
        add_entry(a, "diffuse", "lost_color");
        jxxglmaterial& b = add_material(scene, "b");
        add_entry(b, "diffuse", "lost_color");
        add_entry(b, "normal", "Roof_Color");
    };
    // The part covers materials 0 and 1, which is the whole scene.
    const check_scene_part whole{jxpath(jxstring_view("in/roofs.tgi")), 0, 2};
    {
        jxxglscene scene;
        make_scene(scene);
        // Without going on, the check stops at the first texture not provided, lost_color of a. It
        // logs that texture once and returns false.
        EXPECT_FALSE(check_missing_textures(scene, whole, known, s8("EDDF"), false));
        EXPECT_EQ(error_count.load(), 1u);
        EXPECT_EQ(count_lines("ERROR:  (place 'EDDF' -> texture 'lost_color' of 'in/roofs.tgi' is missing. errors=1)"),
                  1);
    }
    {
        jxxglscene scene;
        make_scene(scene);
        // Going on, every missing texture is logged: lost_color once per material, and Roof_Color
        // because known names are matched with case. These three errors on top of the earlier one
        // make four, and the call returns true.
        EXPECT_TRUE(check_missing_textures(scene, whole, known, s8("EDDF"), true));
        EXPECT_EQ(error_count.load(), 4u);
        EXPECT_EQ(count_lines("is missing."), 4);
        EXPECT_EQ(count_lines("(place 'EDDF' -> texture 'Roof_Color' of 'in/roofs.tgi' is missing. errors=4)"), 1);
    }
}

// Of a scene merged from several files, only the materials of the file at
// hand are checked, and the line names that file.
TEST_F(texture_checks_files, missing_textures_are_those_of_one_file_of_the_scene)
{
    const jxlist<string8u> known = list_of({"roof_color"});
    jxxglscene scene;
    add_entry(add_material(scene, "runway"), "diffuse", "lost_color");
    add_entry(add_material(scene, "decal"), "diffuse", "roof_color");
    add_entry(add_material(scene, "mark"), "diffuse", "gone_color");

    struct part_case {
        const char* file;
        uint64 first, end;
        bool provided;        // every texture of the part is provided
        const char* missing;  // the texture reported, if any
    };
    const part_case kCases[] = {
        //  file                    first  end  provided  missing
        {   "in/Harbour_rwy.tgi",   0,     1,   false,    "lost_color" },
        {   "in/Harbour_decal.tgi", 1,     2,   true,     nullptr      },
        {   "in/Harbour_obj.tgi",   2,     9,   false,    "gone_color" },  // the end is cut to the scene
        {   "in/empty.tgi",         3,     3,   true,     nullptr      },
    };
    // First and end pick materials by index, with end excluded. 0..1 is runway and 1..2 is decal.
    // 2..9 is cut to the three materials and so covers mark, and 3..3 is empty and passes.
    for (const part_case& c : kCases) {
        SCOPED_TRACE(c.file);
        // Resets the run state, so each case's error count starts at zero and its line reads
        // errors=1.
        assetmill_reset_run_state();
        const check_scene_part part{jxtest::to_path(c.file), c.first, c.end};
        EXPECT_EQ(check_missing_textures(scene, part, known, s8("HRBR"), false), c.provided);
        EXPECT_EQ(error_count.load(), c.provided ? 0u : 1u);
        if (c.missing != nullptr) {
            EXPECT_EQ(count_lines("ERROR:  (place 'HRBR' -> texture '" + std::string(c.missing) + "' of '" + c.file +
                                  "' is missing. errors=1)"),
                      1)
                << log();
        }
    }
}

}  // namespace
