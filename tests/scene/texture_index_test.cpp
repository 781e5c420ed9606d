// The texture channel table, its lookup, and the texture entry of a
// material with its stored form.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <string>
#include <utility>

#include "jx/reflect/property_file.h"
#include "property_records.h"
#include "reflect/property_test_support.h"
#include "scene_test_fixtures.h"
#include "jx/scene/texture_cache.h"
#include "jx/scene/texture_index_pair.h"
#include "jx/reflect/type_descriptor.h"

using namespace jx;

namespace {

using namespace scene_records;

// Tests for the texture channel table, lookup by name hash, and the jx_jxtexture_index_pair entry,
// which pairs one table row with a cached texture handle and its name, repeat flags and uv scale.
// The table is checked for its 45 rows, the rule that links long and short names, and hashes that
// differ across all pairs. The entry is checked for its defaults, construction, SetTexture,
// GetName, SetChannel and move assignment, and for how clamp flags are derived from either the
// texture or the negated repeat flags. The last tests write and read the entry through the
// property file writer and loader, and check the exact bytes and text form. Textures come from
// jxtexture_register, so they live in the shared cache and their UseCount shows when an entry lets
// go of one.
std::string str(const string8u& s) { return std::string(s.AsStringView()); }
std::string str(const string8& s) { return jxtest::text_of(s); }

// A cached texture whose value has this path and these clamp flags.
jxtexture make_texture(const char* path, uint32 clamp_s, uint32 clamp_t, float32 uvscale = 1.0f)
{
    // The clamp flags and uvscale are stored in the value, and the path later gives an entry its
    // name. Registering moves the value into the cache and returns a counted handle.
    jxtexturevalue value(0, clamp_s, clamp_t, uvscale, 0, 0.0f, jxpath(jxstring_view::FromCString(path)));
    return jxtexture_register(std::move(value));
}

// Checks every field of one row. The hash is compared with fnv of the short name, not the long
// one: for example, the diffuse row must hash to fnv("diffuse").
void expect_row(const jxtexture_index& row, int32 index, const char* name, int32 kind, int32 binding,
                const char* short_name)
{
    EXPECT_EQ(row.index, index);
    EXPECT_EQ(str(row.name), name);
    EXPECT_EQ(row.kind, kind);
    EXPECT_EQ(row.binding, binding);
    EXPECT_EQ(row.hash, fnv(short_name));
    EXPECT_EQ(str(row.short_name), short_name);
}

TEST(texture_index, table_rows_match_their_channel_numbers_and_hashes)
{
    struct Case {
        int32 index;
        const char* name;
        const char* short_name;
        int32 kind;
        int32 binding;
    };
    // The sample rows cover each kind and binding the table uses, for example bone_transform with
    // kind 5 and binding 1, and vertex_data with kind 0 and binding 1.
    const Case kCases[] = {
        //  index                       name                                short name               kind binding
        {   JX_TEXTURE_0,               "JX_TEXTURE_0",                     "0",                     0,   2 },
        {   JX_TEXTURE_10,              "JX_TEXTURE_10",                    "10",                    0,   2 },
        {   JX_TEXTURE_ARRAY_0,         "JX_TEXTURE_ARRAY_0",               "array_0",               1,   2 },
        {   JX_TEXTURE_DIFFUSE,         "JX_TEXTURE_DIFFUSE",               "diffuse",               0,   2 },
        {   JX_TEXTURE_ENVIRONMENT,     "JX_TEXTURE_ENVIRONMENT",           "environment",           2,   2 },
        {   JX_TEXTURE_VERTEX_DATA,     "JX_TEXTURE_VERTEX_DATA",           "vertex_data",           0,   1 },
        {   JX_TEXTURE_BONE_TRANSFORM,  "JX_TEXTURE_BONE_TRANSFORM",        "bone_transform",        5,   1 },
        {   JX_TEXTURE_TREE_DATA_2D_OTHER, "JX_TEXTURE_TREE_DATA_2D_OTHER", "tree_data_2d_other",    0,   1 },
        {   JX_TEXTURE_TREE_IMAGES,     "JX_TEXTURE_TREE_IMAGES",           "tree_images",           1,   2 },
        {   JX_TEXTURE_SHADOWMAP_LOOKUP, "JX_TEXTURE_SHADOWMAP_LOOKUP",     "shadowmap_lookup",      0,   2 },
    };
    const jxlist<jxtexture_index>& table = jxtexture_index_table();
    // The loops below rely on this count, so adding or removing a channel has to change it.
    ASSERT_EQ(table.count, 45u);
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        expect_row(table.items[c.index], c.index, c.name, c.kind, c.binding, c.short_name);
    }
    // Each row's index must equal its position, which is why items[c.index] above can index the
    // table directly.
    for (uint64 i = 0; i < table.count; ++i) {
        EXPECT_EQ(table.items[i].index, int32(i));
        // Long names are the upper-cased short names after "JX_TEXTURE_".
        std::string expected = "JX_TEXTURE_";
        // Example: the short name "array_0" must give the long name "JX_TEXTURE_ARRAY_0".
        for (char ch : str(table.items[i].short_name))
            expected.push_back(char(std::toupper(static_cast<unsigned char>(ch))));
        EXPECT_EQ(str(table.items[i].name), expected);
        // Compares every pair of rows, 45 * 44 / 2 = 990 in all, because a lookup by hash needs
        // each hash to pick out one row.
        for (uint64 j = i + 1; j < table.count; ++j)
            EXPECT_NE(table.items[i].hash, table.items[j].hash) << i << " " << j;
    }
}

TEST(texture_index, lookup_takes_the_callers_binding_and_falls_back_to_error)
{
    // The detail_normal hash finds row 23, but the returned row carries the caller's binding 3 in
    // place of the table's 2.
    expect_row(jxtexture_index_lookup(jxstringhash("detail_normal").value, 3), 23, "JX_TEXTURE_DETAIL_NORMAL", 0, 3,
               "detail_normal");
    EXPECT_EQ(jxtexture_index_table().items[23].binding, 2);  // the table is not changed

    // "Diffuse" with a capital letter hashes to nothing in the table. The lookup then returns the
    // row whose index is 11, with long name JX_TEXTURE_0 and short name "error", and it still
    // carries the caller's binding 7.
    expect_row(jxtexture_index_lookup(fnv("Diffuse"), 7), 11, "JX_TEXTURE_0", 0, 7, "error");
}

TEST(texture_index_pair, default_entry_is_uninitialized)
{
    // A default entry holds row 0, yet its channel name is "uninitialized" rather than row 0's
    // short name "0". GetChannelName and GetChannelHash therefore do not just read the row.
    jx_jxtexture_index_pair e;
    EXPECT_TRUE(e.texture.IsEmpty());
    EXPECT_EQ(e.index.index, 0);
    EXPECT_EQ(str(e.index.name), "JX_TEXTURE_0");
    EXPECT_EQ(e.index.binding, 2);
    EXPECT_EQ(str(e.GetChannelName()), "uninitialized");
    EXPECT_EQ(e.GetChannelHash(), fnv("uninitialized"));
    EXPECT_EQ(e.name.length, 0u);
    EXPECT_FALSE(e.repeat_s);
    EXPECT_FALSE(e.repeat_t);
    EXPECT_EQ(e.uvscaling, 1.0f);
}

TEST(texture_index_pair, constructor_takes_the_texture_and_its_name_and_flags)
{
    jxtexture t = make_texture("data/tex/rock.wall.ttx", 1, 0, 4.0f);
    // The texture is moved in, so t is left empty. The name is the file name without its directory
    // and without its last extension: "data/tex/rock.wall.ttx" becomes "rock.wall". Each repeat
    // flag is the negated clamp flag, so clamp_s 1 gives repeat_s false and clamp_t 0 gives
    // repeat_t true.
    jx_jxtexture_index_pair e(jxtexture_index_table().items[JX_TEXTURE_NORMAL], std::move(t));
    EXPECT_TRUE(t.IsEmpty());
    EXPECT_FALSE(e.texture.IsEmpty());
    EXPECT_EQ(str(e.name), "rock.wall");
    EXPECT_FALSE(e.repeat_s);
    EXPECT_TRUE(e.repeat_t);
    EXPECT_EQ(e.uvscaling, 1.0f);  // not taken from the texture here
    EXPECT_EQ(str(e.GetChannelName()), "normal");

    // With an empty texture there is nothing to take a name or flags from, so the name stays empty
    // and repeat_s stays false.
    jx_jxtexture_index_pair none(jxtexture_index_table().items[JX_TEXTURE_DIFFUSE], jxtexture());
    EXPECT_EQ(none.name.length, 0u);
    EXPECT_FALSE(none.repeat_s);
}

TEST(texture_index_pair, clamp_flags_come_from_the_texture_or_the_negated_repeat_flags)
{
    jx_jxtexture_index_pair e;
    // With no texture, each clamp flag is the negated repeat flag: the default repeat false gives
    // clamp 1.
    EXPECT_EQ(e.GetClampS(), 1u);
    EXPECT_EQ(e.GetClampT(), 1u);
    e.repeat_s = true;
    EXPECT_EQ(e.GetClampS(), 0u);
    EXPECT_EQ(e.GetClampT(), 1u);
    // Once a texture is attached, the clamp values come from it (0 and 1), whatever repeat_t is
    // later set to.
    e.SetTexture(make_texture("a/b.ttx", 0, 1));
    e.repeat_t = true;  // the texture wins over the stored flag
    EXPECT_EQ(e.GetClampS(), 0u);
    EXPECT_EQ(e.GetClampT(), 1u);
}

TEST(texture_index_pair, set_texture_replaces_and_releases_the_old_texture)
{
    jx_jxtexture_index_pair e;
    e.SetTexture(make_texture("x/first.ttx", 1, 1));
    // The count of 2 is this copy plus the entry's own handle.
    jxtexture first = e.texture;  // a second handle, to watch the count
    EXPECT_EQ(first.UseCount(), 2);
    EXPECT_EQ(str(e.name), "first");

    // Replacing the texture drops the entry's reference, so first falls back to 1. Clamp flags 0
    // and 0 become repeat flags true and true, and the name follows the new path.
    e.SetTexture(make_texture("x/second.ttx", 0, 0));
    EXPECT_EQ(first.UseCount(), 1);  // the entry let go of it
    EXPECT_EQ(str(e.name), "second");
    EXPECT_TRUE(e.repeat_s);
    EXPECT_TRUE(e.repeat_t);

    // An empty texture empties the handle, name and flags stay.
    e.SetTexture(jxtexture());
    EXPECT_TRUE(e.texture.IsEmpty());
    EXPECT_EQ(str(e.name), "second");
    EXPECT_TRUE(e.repeat_s);
}

TEST(texture_index_pair, get_name_refreshes_from_the_texture)
{
    jx_jxtexture_index_pair e;
    // A name set by hand is returned as long as no texture is attached.
    e.name = string8("stale");
    EXPECT_EQ(str(e.GetName()), "stale");
    jxtexture t = make_texture("folder/fresh.png", 1, 1);
    e.texture = t;  // attached without SetTexture: the name is stale
    EXPECT_EQ(str(e.name), "stale");
    // GetName takes the name from the attached texture's path ("folder/fresh.png" gives "fresh")
    // and writes it back into the name field.
    EXPECT_EQ(str(e.GetName()), "fresh");
    EXPECT_EQ(str(e.name), "fresh");
}

TEST(texture_index_pair, set_channel_copies_the_row_or_logs_and_keeps_it)
{
    // Captures the log so that the error line written for an unknown channel name can be checked.
    scene_test::scoped_log_folder log;
    jx_jxtexture_index_pair e;
    e.name = string8("rock");
    // SetChannel copies the whole table row, including its binding of 2.
    e.SetChannel(string8u("specular"));
    EXPECT_EQ(e.index.index, JX_TEXTURE_SPECULAR);
    EXPECT_EQ(e.index.binding, 2);
    EXPECT_EQ(str(e.GetChannelName()), "specular");

    // The lookup is case sensitive. An unknown name leaves the current channel in place and logs
    // an error that quotes the entry's name.
    e.SetChannel(string8u("Specular"));  // case counts
    EXPECT_EQ(str(e.GetChannelName()), "specular");
    EXPECT_NE(log.Text().find("ERROR:  (index name 'Specular' not supported.  texture='rock')\n"),
              std::string::npos)
        << log.Text();
}

TEST(texture_index_pair, move_assignment_takes_the_texture_and_survives_self_assignment)
{
    jxtexture a = make_texture("m/a.ttx", 1, 1);
    jxtexture b = make_texture("m/b.ttx", 1, 1);
    jx_jxtexture_index_pair target(jxtexture_index_table().items[JX_TEXTURE_DIFFUSE], jxtexture(a));
    jx_jxtexture_index_pair source(jxtexture_index_table().items[JX_TEXTURE_NORMAL], jxtexture(b));
    EXPECT_EQ(a.UseCount(), 2);

    // Move assignment gives up the target's texture (a drops from 2 to 1) and takes the source's
    // texture, channel and name. The source keeps no texture.
    target = std::move(source);
    EXPECT_EQ(a.UseCount(), 1);  // the old texture was let go, not handed to the source
    EXPECT_TRUE(source.texture.IsEmpty());
    EXPECT_TRUE(target.texture == b);
    EXPECT_EQ(str(target.GetChannelName()), "normal");
    EXPECT_EQ(str(target.name), "b");

    jx_jxtexture_index_pair& alias = target;
    // Moving an entry into itself keeps its texture. b's count of 2 is the local b plus the
    // target's handle.
    target = std::move(alias);
    EXPECT_TRUE(target.texture == b);
    EXPECT_EQ(b.UseCount(), 2);
    EXPECT_EQ(str(target.GetChannelName()), "normal");
}

// The stored form of one entry: channel, name, repeat flags, scale.
bytes pair_file(const char* channel, const char* name, bool repeat_s, bool repeat_t, float uvscaling)
{
    // Builds the expected bytes with the test's record helpers, fields in this order. Each bool is
    // one byte and the scale is one float32.
    return file("jx_jxtexture_index_pair", {
        value(jxtype_id::kString8u, "channel", text(channel)),
        value(jxtype_id::kString8, "name", text(name)),
        value(jxtype_id::kBool, "repeat_s", {uint8_t(repeat_s)}),
        value(jxtype_id::kBool, "repeat_t", {uint8_t(repeat_t)}),
        value(jxtype_id::kFloat32, "uvscaling", f32s({uvscaling})),
    });
}

TEST(texture_index_pair, stored_form_writes_the_textures_flags_and_scale)
{
    const jxtype_descriptor* type = jx_jxtexture_index_pair::GetType();
    // The type id is the fnv hash of the type's name.
    EXPECT_EQ(type->type_id, fnv("jx_jxtexture_index_pair"));

    jx_jxtexture_index_pair e;
    e.SetChannel(string8u("luminance"));
    e.name = string8("glow");
    e.repeat_s = true;
    e.uvscaling = 0.5f;
    jxlist<uint8> out;
    jx2file::WriteRootRecord(out, {type, &e});
    // With no texture, the fields are written exactly as set, and repeat_t keeps its default of
    // false.
    EXPECT_EQ(to_bytes(out), pair_file("luminance", "glow", true, false, 0.5f));

    // With a texture the writer records the texture's flags and scale, and
    // stores them in the entry; the stored name is written unchanged.
    e.texture = make_texture("t/other.ttx", 1, 0, 3.0f);
    // Clearing the buffer keeps the second write from being appended after the first.
    out.Clear();
    jx2file::WriteRootRecord(out, {type, &e});
    // The texture's clamp_s 1 and clamp_t 0 become repeat_s false and repeat_t true, and its
    // uvscale of 3 replaces 0.5. The checks that follow show the entry itself was changed by the
    // write.
    EXPECT_EQ(to_bytes(out), pair_file("luminance", "glow", false, true, 3.0f));
    EXPECT_FALSE(e.repeat_s);
    EXPECT_TRUE(e.repeat_t);
    EXPECT_EQ(e.uvscaling, 3.0f);

    // The text form writes the scale 3.0f as "3" and each bool as false or true.
    EXPECT_EQ(jxtest::write_text({type, &e}),
              "<[file][][]\n"
              "    <[jx_jxtexture_index_pair][][]\n"
              "        <[string8u][channel][luminance]>\n"
              "        <[string8][name][glow]>\n"
              "        <[bool][repeat_s][false]>\n"
              "        <[bool][repeat_t][true]>\n"
              "        <[float32][uvscaling][3]>\n"
              "    >\n"
              ">\n");
}

TEST(texture_index_pair, reading_sets_the_stored_fields_through_the_setters)
{
    jx_jxtexture_index_pair e;
    // Reading goes through SetChannel, so the channel name picks the detail_diffuse row. The file
    // holds no texture, so the handle stays empty.
    ASSERT_TRUE(jxtest::load_bytes(pair_file("detail_diffuse", "moss", true, true, 2.0f),
                                   {jx_jxtexture_index_pair::GetType(), &e}));
    EXPECT_EQ(e.index.index, JX_TEXTURE_DETAIL_DIFFUSE);
    EXPECT_EQ(str(e.name), "moss");
    EXPECT_TRUE(e.repeat_s);
    EXPECT_TRUE(e.repeat_t);
    EXPECT_EQ(e.uvscaling, 2.0f);
    EXPECT_TRUE(e.texture.IsEmpty());
}

TEST(texture_index_pair, an_uninitialized_channel_survives_a_round_trip_with_a_line)
{
    scene_test::scoped_log_folder log;
    jx_jxtexture_index_pair e;
    e.name = string8("n");
    // A default entry writes its channel as "uninitialized", not as the short name of row 0.
    const std::string written = jxtest::write_text({jx_jxtexture_index_pair::GetType(), &e});
    EXPECT_NE(written.find("<[string8u][channel][uninitialized]>"), std::string::npos);

    jx_jxtexture_index_pair back;
    // On reading, "uninitialized" is not a table name, so SetChannel logs an error and keeps the
    // default channel, which itself reports "uninitialized". The round trip therefore still ends
    // where it began.
    ASSERT_TRUE(jxtest::load_bytes(written, {jx_jxtexture_index_pair::GetType(), &back}));
    EXPECT_EQ(str(back.GetChannelName()), "uninitialized");
    EXPECT_EQ(back.GetChannelHash(), fnv("uninitialized"));
    EXPECT_NE(log.Text().find("(index name 'uninitialized' not supported.  texture='')"), std::string::npos)
        << log.Text();
}

}  // namespace
