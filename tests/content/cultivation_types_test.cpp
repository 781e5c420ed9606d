// The cultivation types: ids, stored member order, type names and defaults,
// the reference files of an empty and of a full cultivation in binary and
// text form, round trips in every form, and the fixed texts, arrays and the
// point list as the cultivation members hold them.

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "content/cultivation_test_support.h"
#include "jx/content/cultivation.h"
#include "jx/reflect/member_descriptor.h"
#include "jx/reflect/property_file.h"
#include "reflect/class_descriptor_check.h"
#include "reflect/property_test_support.h"
#include "jx/reflect/type_ids.h"

using namespace jx;

namespace {

using jxtest::binary_of;
using jxtest::golden;

using jxtest::load_bytes;
using jxtest::text_of;
using jxtest::write_text;

// Writes the member's value in object in its text form, the form text files use. The result is
// converted to std::string so rows compare against plain literals.
std::string member_text(const jxmember_descriptor* m, const void* object)
{
    string8 text;
    m->WriteText(text, object);
    return text_of(text);
}

// Copies exactly length characters from the view, so the view's text need not be followed by a
// terminator.
std::string name_of(const jxstring_view& v) { return std::string(v.data, v.length); }

// Members are found by the hash of their name. A name that matches no member gives null, which
// callers assert against.
const jxmember_descriptor* member(const jxtype_descriptor* type, const char* name)
{
    return type->FindMember(jxstringhash(name, std::strlen(name)).value);
}

// ---------------------------------------------------------------------------
// Identity, order, names, defaults

TEST(cultivation_types, ids_are_the_hashes_of_the_names)
{
    // Each expected id is compared as an exact 64-bit value, and the name column is checked
    // against the descriptor's own name.
    struct Case { const jxtype_descriptor* type; const char* name; uint64 id; };
    const Case kCases[] = {
        // type                            name                   id
        { cultivation::GetType(),          "cultivation",         0xe10fde540b1c7dcdull },
        { airport_light::GetType(),        "airport_light",       0xc4a71dd55f273de5ull },
        { building::GetType(),             "building",            0x272571e74018b2cfull },
        { building_complex::GetType(),     "building_complex",    0x1351491b66b56b0aull },
        { building_shaped::GetType(),      "building_shaped",     0x15c84501340a9637ull },
        { generic_object::GetType(),       "generic_object",      0x4672d789273adaf4ull },
        { light::GetType(),                "light",               0x3a891e8a64d1fa7dull },
        { lightc::GetType(),               "lightc",              0x4a35702951d9284cull },
        { lightc_group::GetType(),         "lightc_group",        0xa172e427b1144108ull },
        { plant::GetType(),                "plant",               0xe7b8a9b006ccf5b6ull },
        { plant_collection::GetType(),     "plant_collection",    0x412aca0bb9d85cd5ull },
        { plant_collections::GetType(),    "plant_collections",   0x9364d4ecca127cc4ull },
        { xref::GetType(),                 "xref",                0x27b401b8e3acae78ull },
    };
    // Each type must also have no base class and no member called object, so every record type
    // stands alone.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type->type_id, c.id);
        EXPECT_EQ(name_of(c.type->name), c.name);
        EXPECT_EQ(c.type->bases.count, 0u);
        EXPECT_EQ(c.type->FindMember(jxstringhash("object").value), nullptr);
    }
}

// One row per member in stored order: name, reflected type name and the text
// of the default value (null for records and lists, which start empty).
struct member_row { const char* name; const char* type; const char* value; };
struct type_rows { const jxtype_descriptor* type; std::vector<member_row> rows; };

// Built once on the first call and shared by all tests. Rows must follow registration order,
// because the order test compares them position by position. Array defaults end in a space since
// each element is written followed by one. cone_data's 0.9 prints as 0.899999976158142, which is
// the float32 nearest 0.9 written with 15 significant digits.
const std::vector<type_rows>& stored_members()
{
    // plants_raw_data is a list of numbers rather than records, so it has an empty text default
    // instead of null. plant_collection_list is an embedded record, and its null row only asserts
    // that the member exists.
    static const std::vector<type_rows> kTypes = {
        { cultivation::GetType(), {
            //  name                         type                        default
            { "coordinate_system",          "string8",                  "lonlat" },
            { "buildings_texture_folder",   "string8",                  "" },
            { "plant_list",                 "list_plant",               nullptr },
            { "plant_collection_list",      "plant_collections",        nullptr },
            { "building_list",              "list_building",            nullptr },
            { "building_shaped_list",       "list_building_shaped",     nullptr },
            { "building_complex_list",      "list_building_complex",    nullptr },
            { "light_list",                 "list_light",               nullptr },
            { "lightc_group_list",          "list_lightc_group",        nullptr },
            { "airport_light_list",         "list_airport_light",       nullptr },
            { "generic_object_list",        "list_generic_object",      nullptr },
            { "xref_list",                  "list_xref",                nullptr },
        }},
        { plant::GetType(), {
            { "position",       "vector2_float64",  "0 0" },
            { "altitude",       "float32",          "0" },
            { "height_range",   "vector2_float32",  "0 0" },
            { "group",          "stringt8c",        "" },
            { "species",        "stringt8c",        "" },
        }},
        { plant_collections::GetType(), {
            { "num_plants",         "uint32",                  "0" },
            { "plants_raw_data",    "list_uint8",              "" },
            { "plant_collections",  "list_plant_collection",   nullptr },
        }},
        { plant_collection::GetType(), {
            { "world_grid_position",  "vector2_float64",  "0 0" },
            { "world_grid_size",      "float64",          "0" },
            { "plant_group",          "string8u",         "" },
            { "plant_species",        "uint8",            "0" },
            { "num_plants",           "uint32",           "0" },
            { "first_index",          "uint32",           "0" },
        }},
        { building::GetType(), {
            { "position",   "vector3_float64",  "0 0 0" },
            { "direction",  "float32",          "0" },
            { "length",     "float32",          "1" },
            { "width",      "float32",          "0" },
            { "floors",     "int32",            "1" },
            { "roof",       "stringt8c",        "gable" },
            { "usage",      "stringt8c",        "residential" },
        }},
        { building_shaped::GetType(), {
            { "position",   "vector3_float64",  "0 0 0" },
            { "size_dir",   "vector4_float32",  "1 1 1 0" },
            { "usage",      "stringt8c",        "none" },
            { "form",       "stringt8c",        "none" },
            { "roof",       "stringt8c",        "flat" },
            { "shape",      "uint32",           "0" },
            { "i_val",      "array_uint32",     "0 0 0 0 " },
            { "f_val",      "array_float32",    "0 0 " },
        }},
        { building_complex::GetType(), {
            { "position",   "vector3_float64",              "0 0 0" },
            { "size_dir",   "vector4_float32",              "1 1 1 0" },
            { "usage",      "stringt8c",                    "none" },
            { "form",       "stringt8c",                    "none" },
            { "roof",       "stringt8c",                    "flat" },
            { "point",      "list_fixed_vector2_float32",   "" },
            { "ival",       "uint32",                       "0" },
        }},
        { light::GetType(), {
            { "position",            "vector3_float64",  "0 0 0" },
            { "direction1",          "vector3_float32",  "0 0 0" },
            { "direction1_falloff",  "vector2_float32",  "-2 -1" },
            { "color",               "vector3_float32",  "1 1 1" },
            { "intensity",           "float32",          "0" },
            { "flashing",            "vector4_float32",  "0 0 1 0" },
            { "group_index",         "uint32",           "0" },
        }},
        { lightc::GetType(), {
            { "position",   "vector3_float64",  "0 0 0" },
            { "direction",  "vector3_float64",  "0 0 -1" },
            // 248/255, 238/255, 227/255 as the nearest float32 values
            { "color",      "vector4_float32",  "0.972549021244049 0.933333337306976 0.890196084976196 1" },
            { "intensity",  "float32",          "5" },
            { "radius",     "float32",          "50" },
            { "cone_data",  "vector2_float32",  "0.5 0.899999976158142" },
        }},
        { lightc_group::GetType(), {
            { "name",    "string8u",     "" },
            { "lights",  "list_lightc",  nullptr },
        }},
        { airport_light::GetType(), {
            { "type_name",      "string8u",         "" },
            { "configuration",  "string8u",         "" },
            { "position",       "vector3_float64",  "0 0 0" },
            { "orientation",    "float64",          "0" },
            { "group_index",    "uint32",           "0" },
        }},
        { generic_object::GetType(), {
            { "type",      "string8u",         "" },
            { "tags",      "string8u",         "" },
            { "position",  "vector3_float64",  "0 0 0" },
            { "size_dir",  "vector4_float32",  "1 1 1 0" },
            { "i_val",     "array_int64",      "0 0 " },
            { "u_val",     "array_uint64",     "0 0 " },
            { "f_val",     "array_float32",    "0 0 " },
        }},
        { xref::GetType(), {
            { "name",          "string8u",         "" },
            { "position",      "vector3_float64",  "0 0 0" },
            { "direction",     "float32",          "0" },
            { "scale_factor",  "float32",          "1" },
        }},
    };
    return kTypes;
}

// Linear search by descriptor pointer. A type with no rows records a test failure and falls back
// to the first entry, so the caller keeps going with a valid reference.
const type_rows& rows_of(const jxtype_descriptor* type)
{
    for (const type_rows& t : stored_members()) {
        if (t.type == type)
            return t;
    }
    ADD_FAILURE() << "no rows for " << name_of(type->name);
    return stored_members().front();
}

// A record in its default state: every value member reads its default and
// every list and embedded record is empty.
void expect_defaults(const jxtype_descriptor* type, void* object)
{
    // Rows with a text compare the member's written text. For null rows, lists need a count of
    // zero, while an embedded record such as plant_collection_list passes here and is checked
    // member by member in root_defaults.
    const type_rows& t = rows_of(type);
    for (const member_row& row : t.rows) {
        SCOPED_TRACE(row.name);
        const jxmember_descriptor* m = member(type, row.name);
        ASSERT_NE(m, nullptr);
        if (row.value != nullptr)
            EXPECT_EQ(member_text(m, object), row.value);
        else
            EXPECT_EQ(m->IsList() ? m->GetCount(object) : 0u, 0u);
    }
}

TEST(cultivation_types, members_are_registered_in_stored_order_with_their_type_names)
{
    // 13 matches the number of types in the id table. For each type, the rows become a class_case
    // of names and type names, in order, for the shared descriptor check.
    ASSERT_EQ(stored_members().size(), 13u);
    for (const type_rows& t : stored_members()) {
        const std::string name = name_of(t.type->name);
        jxtest::class_case c{t.type, name.c_str(), {}};
        for (const member_row& row : t.rows)
            c.members.push_back({row.name, row.type});
        jxtest::expect_class_descriptor(c);
    }
}

TEST(cultivation_types, factories_make_records_in_their_default_state)
{
    for (const type_rows& t : stored_members()) {
        SCOPED_TRACE(name_of(t.type->name));
        // Each instance comes from the type's own factory and goes back through its
        // DestroyInstance.
        void* object = t.type->CreateInstance();
        ASSERT_NE(object, nullptr);
        expect_defaults(t.type, object);
        t.type->DestroyInstance(object);
    }
    // The fixed texts hold nothing past their length.
    std::unique_ptr<building> b(static_cast<building*>(building::GetType()->CreateInstance()));
    // gable is 5 characters in 8 and residential 11 in 16, so the comparisons include 3 and 5
    // trailing zeros. The characters past the length must be zero, not merely unused.
    EXPECT_EQ(b->roof.length, 5);
    EXPECT_EQ(std::string(b->roof.chars, 8), std::string("gable\0\0\0", 8));
    EXPECT_EQ(std::string(b->usage.chars, 16), std::string("residential\0\0\0\0\0", 16));
}

TEST(cultivation_types, list_appends_and_readers_make_records_in_their_default_state)
{
    // Every record list of every holder: one element by AppendElement, one by
    // the text reader's one-element-per-token rule, one by reading a binary
    // element record that holds no members.
    for (const type_rows& holder : stored_members()) {
        for (uint64 i = 0; i < holder.type->members.count; ++i) {
            const jxmember_descriptor* m = holder.type->members.items[i];
            // Only members that are lists of records are tested; value lists, single values and
            // the embedded plant_collections record are skipped.
            if (!m->IsObject() || !m->IsList())
                continue;
            SCOPED_TRACE(name_of(holder.type->name) + "." + name_of(m->name));
            void* object = holder.type->CreateInstance();
            // AppendElement returns the address of the new element, which must already be in its
            // default state.
            void* appended = m->AppendElement(object);
            ASSERT_EQ(m->GetCount(object), 1u);
            expect_defaults(m->GetType(), appended);

            // Two tokens leave the list at two elements here, and the element at index 1 must also
            // hold defaults.
            m->ReadText(object, string8("x y"));
            ASSERT_EQ(m->GetCount(object), 2u);
            expect_defaults(m->GetType(), m->GetElementAddress(object, 1));
            holder.type->DestroyInstance(object);
        }
    }

    // A building element without member records, read from a file.
    cultivation c;
    // A length of 99 marks this building, so the count check shows the file's empty building list
    // replaced it rather than adding to it.
    c.building_list.AppendDefault()->length = 99;
    std::string bytes = golden("empty.toc");
    ASSERT_TRUE(load_bytes(bytes, {cultivation::GetType(), &c}));
    EXPECT_EQ(c.building_list.count, 0u);  // the file's empty list replaces the list
    cultivation one;
    one.building_list.AppendDefault();
    // One default building is written out and read back into a fresh cultivation. It must come
    // back as a building whose members all equal the defaults.
    std::string with_building = binary_of(one);
    cultivation read;
    ASSERT_TRUE(load_bytes(with_building, {cultivation::GetType(), &read}));
    ASSERT_EQ(read.building_list.count, 1u);
    expect_defaults(building::GetType(), &read.building_list.items[0]);
}

TEST(cultivation_types, root_defaults)
{
    cultivation c;
    expect_defaults(cultivation::GetType(), &c);
    // plant_collection_list is an embedded record, not a list, so its three members are checked
    // here one by one. A new cultivation must also report no objects.
    EXPECT_EQ(c.plant_collection_list.num_plants, 0u);
    EXPECT_EQ(c.plant_collection_list.plants_raw_data.count, 0u);
    EXPECT_EQ(c.plant_collection_list.plant_collections.count, 0u);
    EXPECT_FALSE(c.HasObjects());
}

// ---------------------------------------------------------------------------
// Reference files

TEST(cultivation_types, a_new_cultivation_writes_the_reference_bytes)
{
    cultivation c;
    // A default-built cultivation must match the empty reference byte for byte, so any change to
    // member order, ids or defaults shows up here.
    EXPECT_EQ(binary_of(c), golden("empty.toc"));
}

TEST(cultivation_types, a_full_cultivation_writes_the_reference_files)
{
    cultivation c;
    jxtest::fill_sample(c);
    // The same filled cultivation must produce both the binary and the text reference exactly.
    EXPECT_EQ(binary_of(c), golden("sample.toc"));
    EXPECT_EQ(write_text({cultivation::GetType(), &c}), golden("sample.toc.txt"));
}

TEST(cultivation_types, the_reference_files_read_back_into_the_same_cultivation)
{
    // Both reference files, binary and text, go through the same load_bytes call. Each must
    // rebuild the cultivation that writes the binary reference.
    const std::string want = golden("sample.toc");
    for (const char* name : {"sample.toc", "sample.toc.txt"}) {
        SCOPED_TRACE(name);
        cultivation c;
        ASSERT_TRUE(load_bytes(golden(name), {cultivation::GetType(), &c}));
        EXPECT_EQ(binary_of(c), want);
        // These are spot checks beyond the byte comparison: the largest uint64, the fixed text
        // length of 7 for conifer, and the lightc colour default that fill_sample never sets.
        EXPECT_EQ(c.generic_object_list.items[0].u_val[1], 18446744073709551615ull);
        EXPECT_EQ(c.plant_list.items[0].group.length, 7);
        EXPECT_EQ(c.lightc_group_list.items[0].lights.items[0].color.x, 248.0f / 255.0f);
    }

    // An empty file replaces every list of a full cultivation.
    cultivation full;
    jxtest::fill_sample(full);
    // Loading the empty file into a filled cultivation must reset it completely, so its binary
    // form becomes the empty reference again.
    ASSERT_TRUE(load_bytes(golden("empty.toc"), {cultivation::GetType(), &full}));
    EXPECT_EQ(binary_of(full), golden("empty.toc"));
}

// Gives the TEST_F cases the fixture's working folder and captured log.
class cultivation_files : public jxtest::cultivation_fixture {};

TEST_F(cultivation_files, round_trips_in_every_form)
{
    cultivation source;
    jxtest::fill_sample(source);
    // method and level are passed to SaveFile for binary files; text files use SaveTextFile, which
    // takes neither.
    struct Case { const char* file; bool text; uint32 method; uint32 level; };
    const Case kCases[] = {
        // file        text    method  level
        { "b.toc",     false,  0,      0 },   // binary records
        { "l0.toc",    false,  1,      0 },   // LZHAM
        { "l3.toc",    false,  1,      3 },
        { "l9.toc",    false,  7,      9 },   // any other method is LZHAM; level capped
        { "z1.toc",    false,  2,      1 },   // zlib
        { "z3.toc",    false,  2,      3 },
        { "t.toc.txt", true,   0,      0 },   // text
    };
    const std::string want = golden("sample.toc");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        const jxpath path{jxstring_view(c.file, std::strlen(c.file))};
        jx2file saver;
        const jxobject_ref ref{cultivation::GetType(), &source};
        ASSERT_TRUE(c.text ? saver.SaveTextFile(path, ref) : saver.SaveFile(path, ref, c.method, c.level));
        cultivation read;
        jx2file loader;
        // One LoadFile call reads every form: binary, compressed or text. The result is compared
        // through its binary form against the reference, so every form must agree.
        ASSERT_TRUE(loader.LoadFile(path, {cultivation::GetType(), &read}));
        EXPECT_EQ(binary_of(read), want);
    }
    // None of the saves or loads may log anything.
    EXPECT_EQ(log_text(), "");
}

TEST(cultivation_types, every_cut_short_or_lengthened_binary_file_is_refused)
{
    const std::string bytes = golden("sample.toc");
    // Every proper prefix, from 0 bytes up to one byte short of the whole file, must be refused.
    for (size_t n = 0; n < bytes.size(); ++n) {
        std::unique_ptr<char[]> prefix(new char[n + 1]);
        std::memcpy(prefix.get(), bytes.data(), n);
        cultivation c;
        EXPECT_FALSE(load_bytes(std::string(prefix.get(), n), {cultivation::GetType(), &c})) << n;
        // A refused load must leave coordinate_system at its default of lonlat.
        EXPECT_EQ(c.coordinate_system, string8("lonlat"));
    }
    cultivation c;
    // A single extra zero byte after the file is refused too, and no plant is read from it.
    EXPECT_FALSE(load_bytes(bytes + '\0', {cultivation::GetType(), &c}));
    EXPECT_EQ(c.plant_list.count, 0u);
}

TEST_F(cultivation_files, unknown_records_are_skipped_silently_only_directly_in_the_root)
{
    // buildings_texture_folder's record renamed in the root, then the
    // altitude of the sample's plant renamed inside its element.
    std::string bytes = golden("sample.toc");
    // Finds the first 8 bytes equal to the name's hash in native byte order and flips the lowest
    // bit of the first one, so that record no longer matches its member. ASSERT_NE inside the
    // lambda leaves only the lambda, not the test.
    auto rename = [&bytes](const char* name) {
        const uint64 hash = jxstringhash(name, std::strlen(name)).value;
        const std::string key(reinterpret_cast<const char*>(&hash), 8);
        const size_t at = bytes.find(key);
        ASSERT_NE(at, std::string::npos);
        bytes[at] ^= 1;
    };
    rename("buildings_texture_folder");
    cultivation c;
    // With the root member's record renamed, the load still succeeds. The member keeps its empty
    // default, the rest of the file is read, and nothing is logged.
    ASSERT_TRUE(load_bytes(bytes, {cultivation::GetType(), &c}));
    EXPECT_EQ(c.buildings_texture_folder, string8(""));
    EXPECT_EQ(c.plant_list.count, 1u);
    EXPECT_EQ(log_text(), "");

    // bytes already carries the first rename, so this load sees both an unknown root record and an
    // unknown record inside the plant element.
    rename("altitude");
    cultivation d;
    ASSERT_TRUE(load_bytes(bytes, {cultivation::GetType(), &d}));
    EXPECT_EQ(d.plant_list.items[0].altitude, 0);
    // Inside an element the unknown record is also skipped, leaving altitude at 0, but this time a
    // line naming the plant context is logged.
    EXPECT_NE(log_text().find("property not found in this context plant\n"), std::string::npos) << log_text();
}

// ---------------------------------------------------------------------------
// Fixed texts, arrays and the point list as members

TEST(cultivation_types, fixed_texts_read_from_text_keep_at_most_their_capacity)
{
    const jxmember_descriptor* group = member(plant::GetType(), "group");      // 12 characters
    const jxmember_descriptor* species = member(plant::GetType(), "species");  // 8 characters
    // Input is UTF-16 text. Each case starts from fixed texts filled to capacity (previous_txt is
    // 12 characters, previous is 8), so stale characters past the new length would show.
    struct Case { const jxmember_descriptor* m; std::u16string in; std::string want; };
    // Text longer than the capacity is cut: 16 letters to 12 and 9 digits to 8. Spaces, quotes and
    // brackets are kept because the whole text is one value.
    const Case kCases[] = {
        // member   text                           stored
        { group,    u"abcdefghijklmnop",           "abcdefghijkl" },   // cut to 12
        { group,    u"pine",                       "pine" },           // rest zero
        { group,    u"",                           "" },
        { group,    u"a b\"(c)",                   "a b\"(c)" },       // whole text, no tokens
        { species,  u"x\u0151y",                   "xQy" },            // U+0151: low byte 0x51
        { species,  u"123456789",                  "12345678" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.want);
        plant p;
        p.group = jxstringt8c_from<12>("previous_txt");
        p.species = jxstringt8c_from<8>("previous");
        // string8 is built from the UTF-16 length and code units, so non-ASCII input reaches the
        // reader unchanged.
        c.m->ReadText(&p, string8(c.in.size(), reinterpret_cast<const uint16*>(c.in.data())));
        const char* chars = c.m == group ? p.group.chars : p.species.chars;
        const uint64 capacity = c.m == group ? 12 : 8;
        const uint8 length = c.m == group ? p.group.length : p.species.length;
        EXPECT_EQ(std::string(chars, length), c.want);
        // Every byte from the new length up to the capacity must be zero.
        for (uint64 i = length; i < capacity; ++i)
            EXPECT_EQ(chars[i], 0) << i;
        // Writing the member back as text must give exactly the stored characters.
        EXPECT_EQ(member_text(c.m, &p), c.want);
    }
}

TEST(cultivation_types, fixed_texts_in_binary)
{
    const jxmember_descriptor* roof = member(building::GetType(), "roof");  // 8 characters
    struct Case { const char* what; std::string payload; std::string want; };
    // A payload is an 8-byte little-endian length followed by the characters. The octal escape \24
    // is 20, so 20 letters arrive and the first 8 are kept. \10 is 8, so a length of 8 with only 3
    // or 0 characters present keeps just what is there.
    const Case kCases[] = {
        // what                  payload                                                           stored
        { "gable",               std::string("\5\0\0\0\0\0\0\0gable\0\0\0", 16),                  "gable" },
        { "empty",               std::string(8, '\0'),                                            "" },
        { "longer than 8",       std::string("\24\0\0\0\0\0\0\0abcdefghijklmnopqrst\0\0\0\0", 32), "abcdefgh" },
        { "cut-short payload",   std::string("\10\0\0\0\0\0\0\0abc", 11),                         "abc" },
        { "length field only",   std::string("\10\0\0\0\0\0\0\0", 8),                             "" },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        building b;
        std::unique_ptr<uint8[]> payload(new uint8[c.payload.size()]);  // exact size for the sanitizer
        std::memcpy(payload.get(), c.payload.data(), c.payload.size());
        // ReadBinary takes the buffer, a start offset of 0 and the payload size.
        roof->ReadBinary(payload.get(), 0, c.payload.size(), &b);
        EXPECT_EQ(std::string(b.roof.chars, b.roof.length), c.want);
        for (uint64 i = b.roof.length; i < 8; ++i)
            EXPECT_EQ(b.roof.chars[i], 0) << i;
    }

    // Written: the length in 8 bytes, the characters, zeros to a multiple of 8.
    building b;
    jxlist<uint8> out;
    // The default roof, gable, writes 16 bytes: 8 for the length 5, then 5 characters and 3 zeros
    // to reach a multiple of 8.
    roof->WriteBinary(out, &b);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.items), out.count),
              std::string("\5\0\0\0\0\0\0\0gable\0\0\0", 16));
    b.roof = jxstringt8c<8>{};
    out.Clear();
    roof->WriteBinary(out, &b);
    // An empty text writes only the 8-byte length, since 0 characters need no padding.
    EXPECT_EQ(out.count, 8u);
}

TEST(cultivation_types, the_point_list_holds_at_most_16_points)
{
    const jxmember_descriptor* point = member(building_complex::GetType(), "point");
    building_complex x;
    x.point.count = 2;
    x.point.items[0] = {1, 2};
    x.point.items[1] = {3, 4};
    // In text form, each point is its two numbers in brackets followed by a space.
    EXPECT_EQ(member_text(point, &x), "(1 2) (3 4) ");
    jxlist<uint8> out;
    point->WriteBinary(out, &x);
    // The binary form is the raw float32 pairs with no count: 2 points times 2 values times 4
    // bytes gives 16 bytes.
    ASSERT_EQ(out.count, 16u);
    const float32 want[] = {1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(out.items, want, 16), 0);

    // A file with 20 points reads as its first 16.
    jxlist<uint8> twenty;
    // 20 points of 8 bytes make 160 bytes. Point i is (i, -i), so the last kept point, at index
    // 15, is (15, -15).
    for (int i = 0; i < 20; ++i) {
        const float32 xy[] = {float32(i), float32(-i)};
        twenty.AppendRange(reinterpret_cast<const uint8*>(xy), 8);
    }
    building_complex read;
    point->ReadBinary(twenty.items, 0, twenty.count, &read);
    ASSERT_EQ(read.point.count, 16u);
    EXPECT_EQ(read.point.items[15].x, 15);
    EXPECT_EQ(read.point.items[15].y, -15);

    // Readers append to what the list holds.
    point->ReadText(&x, string8("(5 6) (7 8)"));
    // x held 2 points and the text adds 2 more, so the count is 4 and index 3 is (7 8).
    ASSERT_EQ(x.point.count, 4u);
    EXPECT_EQ(x.point.items[3].x, 7);

    // An append to a full list hands out the last point and changes nothing.
    void* last = point->AppendElement(&read);
    // read already holds 16 points, so no slot is left.
    EXPECT_EQ(last, &read.point.items[15]);
    EXPECT_EQ(read.point.count, 16u);
    EXPECT_EQ(read.point.items[15].x, 15);
    // x has 4 points, so the append takes slot 4 and the count becomes 5.
    void* appended = point->AppendElement(&x);
    EXPECT_EQ(appended, &x.point.items[4]);
    EXPECT_EQ(x.point.count, 5u);
}

TEST(cultivation_types, arrays_and_small_numbers_from_text)
{
    struct Case { const jxtype_descriptor* type; const char* name; const char* in; const char* want; };
    // 4294967297 is 2^32+1, so 32 bits keep 1, and 263 is 256+7, so 8 bits keep 7. The int64 and
    // uint64 cases use -(2^63-1) and 2^64-1 to show the full range passes through text.
    const Case kCases[] = {
        // type                         member           text                    stored
        { building_shaped::GetType(),   "i_val",         "7",                    "7 0 0 0 " },    // others kept
        { building_shaped::GetType(),   "i_val",         "1 2 3 4 5",            "1 2 3 4 " },    // at most 4
        { building_shaped::GetType(),   "i_val",         "4294967297",           "1 0 0 0 " },    // cut to 32 bits
        { building_shaped::GetType(),   "f_val",         "0.5 -2.25",            "0.5 -2.25 " },
        { generic_object::GetType(),    "i_val",         "-9223372036854775807", "-9223372036854775807 0 " },
        { generic_object::GetType(),    "u_val",         "0 18446744073709551615", "0 18446744073709551615 " },
        { plant_collection::GetType(),  "plant_species", "263",                  "7" },           // cut to 8 bits
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.in);
        void* object = c.type->CreateInstance();
        const jxmember_descriptor* m = member(c.type, c.name);
        // Each case starts from a fresh default instance, so elements without a token show as 0.
        m->ReadText(object, string8(c.in));
        EXPECT_EQ(member_text(m, object), c.want);
        c.type->DestroyInstance(object);
    }

    // Elements without a token keep what they held.
    building_shaped s;
    s.i_val[0] = 1, s.i_val[1] = 2, s.i_val[2] = 3, s.i_val[3] = 4;
    // Starting from 1 2 3 4, the single token replaces only the first element, leaving 7 2 3 4.
    member(building_shaped::GetType(), "i_val")->ReadText(&s, string8("7"));
    EXPECT_EQ(s.i_val[0], 7u);
    EXPECT_EQ(s.i_val[3], 4u);

    // A binary array takes whole elements while bytes remain.
    const uint32 three[] = {5, 6, 7};
    // 10 bytes hold two whole uint32 values and 2 bytes left over, so the elements become 5 and 6
    // and the third keeps the 3 it held.
    member(building_shaped::GetType(), "i_val")->ReadBinary(reinterpret_cast<const uint8*>(three), 0, 10, &s);
    EXPECT_EQ(s.i_val[0], 5u);
    EXPECT_EQ(s.i_val[1], 6u);
    EXPECT_EQ(s.i_val[2], 3u);  // only 2 bytes of the third element
}

}  // namespace
