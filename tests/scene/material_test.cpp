// The texture operations of a material and its uniforms.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "jx/scene/material.h"
#include "reflect/property_test_support.h"
#include "scene_test_fixtures.h"
#include "jx/scene/texture_cache.h"

using namespace jx;

namespace {

// These are the hashes of the channel names, computed at compile time. They are the keys that
// GetTexture, HasTexture and RemoveTexture take.
constexpr uint64 kDiffuse = jxstringhash::HashLiteral("diffuse");
constexpr uint64 kNormal = jxstringhash::HashLiteral("normal");
constexpr uint64 kSpecular = jxstringhash::HashLiteral("specular");
constexpr uint64 kReflection = jxstringhash::HashLiteral("reflection");

std::string str(const string8u& s) { return std::string(s.AsStringView()); }
std::string str(const string8& s) { return jxtest::text_of(s); }

// Registers a texture for the path and returns a handle to it. The use counts below count the
// handles the test holds plus those in a material.
jxtexture make_texture(const std::string& path)
{
    jxtexturevalue value(0, 1, 1, 1.0f, 0, 0.0f, jxpath(jxstring_view(path.data(), path.size())));
    return jxtexture_register(std::move(value));
}

// An entry of the channel, holding a texture named `name` unless empty.
void add_entry(jxxglmaterial& m, const char* channel, const char* name, float32 uvscaling = 1.0f)
{
    // The channel's hash is mapped to a texture index row. An empty name gives an entry with an
    // empty texture handle.
    const jxtexture_index row = jxtexture_index_lookup(jxstringhash(channel, std::strlen(channel)).value, 2);
    jxtexture t = name[0] != 0 ? make_texture(std::string("tex/") + name + ".ttx") : jxtexture();
    jx_jxtexture_index_pair* e = m.texture_list.Append(jx_jxtexture_index_pair(row, std::move(t)));
    // The entry's name comes from the argument. SetTexture, by contrast, derives it from the
    // texture path, so "tex/b.ttx" gives "b".
    e->name = string8(name);
    e->uvscaling = uvscaling;
}

// "channel:name" of every entry, in order.
std::vector<std::string> entries(const jxxglmaterial& m)
{
    std::vector<std::string> out;
    for (const jx_jxtexture_index_pair& e : m.texture_list)
        out.push_back(str(e.GetChannelName()) + ":" + str(e.name));
    return out;
}

// Setting the same texture again keeps a single entry. The use count of 2 is the test's handle
// plus the entry's, because the temporary copy is released. Setting a different texture replaces
// the entry and drops the old one back to 1, and an empty handle still appends an entry for its
// channel.
TEST(material_textures, set_texture_appends_replaces_or_keeps)
{
    jxxglmaterial m(string8u("stone"), string8u("lit"));
    jxtexture a = make_texture("tex/a.ttx");
    EXPECT_TRUE(m.SetTexture(string8u("diffuse"), jxtexture(a)));
    EXPECT_TRUE(m.SetTexture(string8u("diffuse"), jxtexture(a)));  // same texture: no change
    ASSERT_EQ(m.texture_list.count, 1u);
    EXPECT_EQ(a.UseCount(), 2);
    EXPECT_EQ(str(m.texture_list.items[0].name), "a");

    jxtexture b = make_texture("tex/b.ttx");
    EXPECT_TRUE(m.SetTexture(string8u("diffuse"), jxtexture(b)));
    ASSERT_EQ(m.texture_list.count, 1u);
    EXPECT_EQ(a.UseCount(), 1);  // released
    EXPECT_TRUE(m.GetTexture(kDiffuse) == b);
    EXPECT_EQ(str(m.texture_list.items[0].name), "b");

    EXPECT_TRUE(m.SetTexture(string8u("normal"), jxtexture()));
    EXPECT_EQ(entries(m), (std::vector<std::string>{"diffuse:b", "normal:"}));
}

// Channel names are matched exactly, so "Diffuse" is unknown. The call fails, logs an error,
// leaves the list empty and does not take the moved handle.
TEST(material_textures, set_texture_with_an_unknown_channel_changes_nothing)
{
    scene_test::scoped_log_folder log;
    jxxglmaterial m;
    jxtexture t = make_texture("tex/c.ttx");
    EXPECT_FALSE(m.SetTexture(string8u("Diffuse"), std::move(t)));
    EXPECT_FALSE(t.IsEmpty());  // the argument is untouched
    EXPECT_EQ(m.texture_list.count, 0u);
    EXPECT_NE(log.Text().find("ERROR:  index name 'Diffuse' is unknown\n"), std::string::npos) << log.Text();
}

// The first entry of a channel is found, even when its handle is empty. A missing channel yields a
// reference to one empty handle that is shared across materials.
TEST(material_textures, get_and_has_texture_find_the_first_entry_of_a_channel)
{
    jxxglmaterial m;
    EXPECT_TRUE(m.GetTexture(kDiffuse).IsEmpty());
    EXPECT_FALSE(m.HasTexture(kDiffuse));
    add_entry(m, "normal", "");  // present without a texture
    add_entry(m, "diffuse", "d1");
    add_entry(m, "diffuse", "d2");
    EXPECT_TRUE(m.HasTexture(kNormal));
    EXPECT_TRUE(m.GetTexture(kNormal).IsEmpty());
    EXPECT_EQ(&m.GetTexture(kNormal), &m.texture_list.items[0].texture);
    EXPECT_TRUE(m.GetTexture(kDiffuse) == m.texture_list.items[1].texture);
    EXPECT_TRUE(m.GetTexture(kReflection).IsEmpty());
    EXPECT_EQ(&m.GetTexture(kReflection), &jxxglmaterial().GetTexture(kSpecular));  // one shared empty handle
}

// For each channel the last entry's uvscaling wins. Channels with no entry are reset to 1.0, and
// the scales change only when UpdateUVScaling runs.
TEST(material_textures, uv_scaling_takes_the_last_entry_of_each_channel)
{
    jxxglmaterial m;
    add_entry(m, "diffuse", "a", 2.0f);
    add_entry(m, "normal", "b", 0.5f);
    add_entry(m, "diffuse", "c", 4.0f);
    m.UpdateUVScaling();
    EXPECT_EQ(m.uv_scale_diffuse, 4.0);
    EXPECT_EQ(m.uv_scale_normal, 0.5);
    EXPECT_EQ(m.uv_scale_specular, 1.0);
    EXPECT_EQ(m.uv_scale_luminance, 1.0);

    add_entry(m, "luminance", "l", 3.0f);
    add_entry(m, "specular", "s", 0.25f);
    m.texture_list.items[3].texture->uvscale = 9.0f;  // the texture's own scale is not consulted
    m.UpdateUVScaling();
    EXPECT_EQ(m.uv_scale_luminance, 3.0);
    EXPECT_EQ(m.uv_scale_specular, 0.25);
}

// Removal fills each gap with the last entry and then examines that slot again. So in the fourth
// case, removing diffuse "a" moves specular "s" to the front, and the order is not kept.
TEST(material_textures, remove_texture_fills_gaps_with_the_last_entry)
{
    struct Case {
        std::vector<std::pair<const char*, const char*>> before;
        const char* channel;
        std::vector<std::string> after;
    };
    const Case kCases[] = {
        // the removed entry is the last one: nothing is moved onto itself
        {{{"normal", "n"}, {"diffuse", "d"}}, "diffuse", {"normal:n"}},
        // a single entry
        {{{"diffuse", "d"}}, "diffuse", {}},
        // the moved-in entry is of the same channel and is examined again
        {{{"diffuse", "a"}, {"normal", "n"}, {"diffuse", "b"}}, "diffuse", {"normal:n"}},
        {{{"diffuse", "a"}, {"normal", "n"}, {"specular", "s"}}, "diffuse", {"specular:s", "normal:n"}},
        // no entry of the channel
        {{{"normal", "n"}}, "reflection", {"normal:n"}},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.channel);
        jxxglmaterial m;
        for (const auto& [channel, name] : c.before)
            add_entry(m, channel, name, 2.0f);
        std::vector<jxtexture> watched;
        for (const jx_jxtexture_index_pair& e : m.texture_list)
            watched.push_back(e.texture);
        m.RemoveTexture(jxstringhash(c.channel, std::strlen(c.channel)).value);
        EXPECT_EQ(entries(m), c.after);
        // Every remaining texture is held once by the material, every removed one by nobody else.
        for (const jxtexture& t : watched) {
            bool kept = false;
            for (const jx_jxtexture_index_pair& e : m.texture_list)
                kept = kept || e.texture == t;
            EXPECT_EQ(t.UseCount(), kept ? 2 : 1);
        }
    }
}

// add_entry does not touch the scales. RemoveTexture recomputes them even when no entry matches,
// and resets diffuse to 1.0 once its last entry is gone.
TEST(material_textures, remove_texture_refreshes_the_scale_factors_even_without_a_match)
{
    jxxglmaterial m;
    add_entry(m, "diffuse", "a", 2.0f);
    EXPECT_EQ(m.uv_scale_diffuse, 1.0);  // stale until refreshed
    m.RemoveTexture(kReflection);
    EXPECT_EQ(m.uv_scale_diffuse, 2.0);
    m.RemoveTexture(kDiffuse);
    EXPECT_EQ(m.uv_scale_diffuse, 1.0);
}

// Entries with empty handles are removed, counted and logged by channel, with gaps filled from the
// end as in RemoveTexture. In the second case specular "c" moves into the slot of normal. The
// scales are left as they were.
TEST(material_textures, remove_invalid_textures_counts_and_keeps_the_scale_factors)
{
    scene_test::scoped_log_folder log;
    struct Case {
        std::vector<std::pair<const char*, const char*>> before;  // empty name: no texture
        int64 removed;
        std::vector<std::string> after;
    };
    const Case kCases[] = {
        {{{"diffuse", ""}, {"normal", "b"}, {"specular", ""}}, 2, {"normal:b"}},
        {{{"diffuse", "a"}, {"normal", ""}, {"specular", "c"}}, 1, {"diffuse:a", "specular:c"}},
        {{{"diffuse", "a"}, {"normal", ""}}, 1, {"diffuse:a"}},
        {{{"normal", ""}}, 1, {}},
        {{{"normal", "x"}}, 0, {"normal:x"}},
    };
    for (const Case& c : kCases) {
        jxxglmaterial m;
        for (const auto& [channel, name] : c.before)
            add_entry(m, channel, name, 3.0f);
        m.UpdateUVScaling();
        const float64 diffuse_before = m.uv_scale_diffuse;
        EXPECT_EQ(m.RemoveInvalidTextures(), c.removed);
        EXPECT_EQ(entries(m), c.after);
        EXPECT_EQ(m.uv_scale_diffuse, diffuse_before);  // not recomputed, even when stale
    }
    EXPECT_NE(log.Text().find("ERROR:  (remove invalid texture at index 'diffuse')\n"), std::string::npos);
    EXPECT_NE(log.Text().find("ERROR:  (remove invalid texture at index 'specular')\n"), std::string::npos);
}

// Only the first entry of each channel is kept, the others are logged against it, and the
// survivors keep their relative order. The scales are then recomputed, so diffuse takes the 2.0 of
// "A".
TEST(material_textures, remove_double_index_names_keeps_the_first_in_order)
{
    scene_test::scoped_log_folder log;
    jxxglmaterial m;
    add_entry(m, "diffuse", "A", 2.0f);
    add_entry(m, "normal", "B", 0.5f);
    add_entry(m, "diffuse", "C", 4.0f);
    add_entry(m, "diffuse", "D", 8.0f);
    m.RemoveDoubleIndexNames();
    EXPECT_EQ(entries(m), (std::vector<std::string>{"diffuse:A", "normal:B"}));
    EXPECT_EQ(m.uv_scale_diffuse, 2.0);
    EXPECT_EQ(m.uv_scale_normal, 0.5);
    const std::string text = log.Text();
    // Names come from the textures (tex/A.ttx and so on).
    EXPECT_NE(text.find("ERROR:  (remove double index name texture (diffuse A) -> (diffuse C)\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("ERROR:  (remove double index name texture (diffuse A) -> (diffuse D)\n"), std::string::npos);

    jxxglmaterial order;
    add_entry(order, "normal", "n1");
    add_entry(order, "diffuse", "d1");
    add_entry(order, "normal", "n2");
    add_entry(order, "specular", "s1");
    add_entry(order, "diffuse", "d2");
    add_entry(order, "luminance", "l1");
    order.RemoveDoubleIndexNames();
    EXPECT_EQ(entries(order), (std::vector<std::string>{"normal:n1", "diffuse:d1", "specular:s1", "luminance:l1"}));
}

// Clearing empties the list but keeps its capacity. It releases every handle, leaving the watched
// copy as the only holder, and resets the scales to 1.0.
TEST(material_textures, clear_textures_releases_everything_and_resets_the_scales)
{
    jxxglmaterial m;
    add_entry(m, "diffuse", "a", 2.0f);
    m.UpdateUVScaling();
    jxtexture watched = m.texture_list.items[0].texture;
    const uint64 capacity = m.texture_list.capacity;
    m.ClearTextures();
    EXPECT_EQ(m.texture_list.count, 0u);
    EXPECT_EQ(m.texture_list.capacity, capacity);
    EXPECT_EQ(watched.UseCount(), 1);
    EXPECT_EQ(m.uv_scale_diffuse, 1.0);
}

// A single uniform is kept inline. Appending a second one moves the list to a heap block of
// capacity 5, and the first uniform comes through intact.
TEST(material, uniforms_stay_inline_until_the_second)
{
    jxxglmaterial m;
    jx_shader_fixed_uniform u;
    u.uniform_name = string8u("tint");
    u.value_list.Append(0.5f);
    m.AppendUniform(std::move(u));
    EXPECT_TRUE(m.uniform_list.IsInline());
    m.AppendUniform(jx_shader_fixed_uniform());
    EXPECT_FALSE(m.uniform_list.IsInline());
    EXPECT_EQ(m.uniform_list.Capacity(), 5u);
    EXPECT_EQ(str(m.uniform_list.items[0].uniform_name), "tint");
    EXPECT_EQ(m.uniform_list.items[0].value_list.items[0], 0.5f);
}

// Moving a material takes its texture entries, uniforms, names and scales. The source's list is
// left empty, and the watched count stays 2 because the handle is moved, not copied.
TEST(material, move_takes_entries_and_uniforms)
{
    jxxglmaterial m(string8u("glass"), string8u("clear"));
    add_entry(m, "diffuse", "g", 2.0f);
    m.UpdateUVScaling();
    jx_shader_fixed_uniform u;
    u.uniform_name = string8u("alpha");
    for (float v : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f})
        u.value_list.Append(v);
    // The address of the value block is recorded so the test can check it is handed over by
    // AppendUniform rather than reallocated.
    const float32* heap_values = u.value_list.items;
    m.AppendUniform(std::move(u));
    EXPECT_EQ(m.uniform_list.items[0].value_list.items, heap_values);  // a heap block is taken over

    jxtexture watched = m.texture_list.items[0].texture;
    jxxglmaterial moved(std::move(m));
    EXPECT_EQ(str(moved.name), "glass");
    EXPECT_EQ(str(moved.shader_hint), "clear");
    EXPECT_EQ(moved.texture_list.count, 1u);
    EXPECT_EQ(m.texture_list.count, 0u);
    EXPECT_EQ(watched.UseCount(), 2);
    ASSERT_EQ(moved.uniform_list.count, 1u);
    EXPECT_EQ(moved.uniform_list.items[0].value_list.count, 5u);
    EXPECT_EQ(moved.uv_scale_diffuse, 2.0);
    moved.SetShaderHint(string8u("opaque"));
    EXPECT_EQ(str(moved.shader_hint), "opaque");
}

}  // namespace
