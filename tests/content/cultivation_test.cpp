// Filling a cultivation (plants, lights, airport lights, light groups),
// HasObjects, the checks of Validate with their error lines, and Save.

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "content/cultivation_test_support.h"
#include "jx/content/cultivation.h"
#include "jx/reflect/property_file.h"
#include "jx/reflect/type_ids.h"

using namespace jx;

namespace {

using jxtest::binary_of;
using jxtest::golden;
using jxtest::kCultivationLine;

constexpr float64 kNaN = std::numeric_limits<float64>::quiet_NaN();
constexpr float64 kInf = std::numeric_limits<float64>::infinity();
constexpr float32 kNaN32 = std::numeric_limits<float32>::quiet_NaN();
constexpr float32 kInf32 = std::numeric_limits<float32>::infinity();

// Reads exactly `length` bytes, with no terminator needed, so a group that fills all 12 bytes and
// a group holding a zero byte both compare whole against the wanted text.
std::string text(const char* chars, uint8 length) { return std::string(chars, length); }

// Every byte of s, zero bytes included.
string8u bytes(const std::string& s)
{
    // Built one character at a time so that the zero inside "a\0b" reaches AddPlant as a byte of
    // the text instead of ending it.
    string8u out;
    for (char ch : s)
        out.AppendChar(ch);
    return out;
}

// An empty subclass that gives the TEST_F cases below a name. Its base provides `log_text`,
// `file_bytes` and `folder`, and each test runs in its own working folder.
class cultivation_ops : public jxtest::cultivation_fixture {};

// ---------------------------------------------------------------------------
// Filling

TEST(cultivation_add, plants_keep_the_first_12_bytes_of_the_group_and_8_of_the_species)
{
    // The `want_` columns are what AddPlant stores: the group is cut to 12 bytes and the species
    // to 8, for example 20 and 11 bytes become 12 and 8.
    struct Case { std::string group; std::string species; std::string want_group; std::string want_species; };
    const Case kCases[] = {
        // group                   species          stored group     stored species
        { "oak",                   "robur",         "oak",           "robur" },
        { "",                      "",              "",              "" },
        { "abcdefghijkl",          "12345678",      "abcdefghijkl",  "12345678" },      // exactly full
        { "abcdefghijklmnopqrst",  "12345678901",   "abcdefghijkl",  "12345678" },      // 20 and 11 bytes
        { std::string(300, 'g'),   "x",             std::string(12, 'g'), "x" },
        { std::string("a\0b", 3),  "\xc3\xa9t\xc3\xa9", std::string("a\0b", 3), "\xc3\xa9t\xc3\xa9" },  // bytes as they are
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.want_group);
        cultivation cult;
        cult.AddPlant({8.5, 47.25}, 410.5f, {2, 6.5f}, bytes(c.group), bytes(c.species));
        ASSERT_EQ(cult.plant_list.count, 1u);
        const plant& p = cult.plant_list.items[0];
        EXPECT_EQ(p.position.x, 8.5);
        EXPECT_EQ(p.position.y, 47.25);
        EXPECT_EQ(p.altitude, 410.5f);
        EXPECT_EQ(p.height_range.x, 2);
        EXPECT_EQ(p.height_range.y, 6.5f);
        EXPECT_EQ(text(p.group.chars, p.group.length), c.want_group);
        EXPECT_EQ(text(p.species.chars, p.species.length), c.want_species);
        // Past the stored length, the fixed arrays must hold zeros. For "oak" that is group bytes
        // 3 to 11, and for an empty species it is all 8 bytes.
        for (uint64 i = p.group.length; i < 12; ++i)
            EXPECT_EQ(p.group.chars[i], 0);
        for (uint64 i = p.species.length; i < 8; ++i)
            EXPECT_EQ(p.species.chars[i], 0);
    }
}

TEST(cultivation_add, lights_get_no_direction_and_the_standard_falloff)
{
    cultivation c;
    // The arguments are position, colour, intensity, group index and flashing. No direction is
    // passed, so the zero direction and the falloff of -2 and -1 checked below come from AddLight
    // itself.
    c.AddLight({1, 2, 3}, {0.25f, 0.5f, 1}, 7.5f, 4, {0.5f, 0, 1, 0});
    ASSERT_EQ(c.light_list.count, 1u);
    const light& l = c.light_list.items[0];
    EXPECT_EQ(l.position.z, 3);
    EXPECT_EQ(l.direction1.x, 0);
    EXPECT_EQ(l.direction1.y, 0);
    EXPECT_EQ(l.direction1.z, 0);
    EXPECT_EQ(l.direction1_falloff.x, -2);
    EXPECT_EQ(l.direction1_falloff.y, -1);
    EXPECT_EQ(l.color.x, 0.25f);
    EXPECT_EQ(l.color.z, 1);
    EXPECT_EQ(l.intensity, 7.5f);
    EXPECT_EQ(l.group_index, 4u);
    EXPECT_EQ(l.flashing.x, 0.5f);
    EXPECT_EQ(l.flashing.z, 1);
}

// The orientation is passed as float32 and stored as float64.
TEST(cultivation_add, airport_lights_store_the_orientation_as_float64)
{
    cultivation c;
    c.AddAirportLight(string8u("edge"), string8u("white"), {1, 2, 3}, 1.5f, 9);
    c.AddAirportLight(string8u(""), string8u(""), {0, 0, 0}, 0.1f, 0);
    ASSERT_EQ(c.airport_light_list.count, 2u);
    const airport_light& a = c.airport_light_list.items[0];
    EXPECT_EQ(a.type_name, string8u("edge"));
    EXPECT_EQ(a.configuration, string8u("white"));
    EXPECT_EQ(a.position.y, 2);
    EXPECT_EQ(a.orientation, 1.5);
    EXPECT_EQ(a.group_index, 9u);
    // 0.1f widened is not 0.1, so the test compares with float64(0.1f). The stored value must be
    // the exact widening of the float32, with no fresh rounding from the decimal value.
    EXPECT_EQ(c.airport_light_list.items[1].orientation, float64(0.1f));  // widened, not re-rounded
}

// Growth takes the capacity c to c + c/2 + 4. From 0 that gives 4, then 4 + 2 + 4 = 10, then 10 +
// 5 + 4 = 19, so the capacity changes on the 1st, 5th and 11th adds.
TEST(cultivation_add, lists_grow_by_half_plus_four_and_arguments_may_refer_into_them)
{
    cultivation c;
    const uint64 kWant[] = {4, 4, 4, 4, 10, 10, 10, 10, 10, 10, 19};
    for (uint64 want : kWant) {
        c.AddPlant({1, 2}, 0, {0, 0}, string8u("g"), string8u("s"));
        EXPECT_EQ(c.plant_list.capacity, want);
    }

    // Full lists: the arguments live in the block that the append replaces.
    cultivation d;
    // Four entries in each list fill a capacity of 4 exactly, so the fifth append of each kind
    // must move the list to a new block.
    for (int i = 0; i < 4; ++i) {
        d.AddAirportLight(string8u("a long type name beyond the inline room of a string"),
                          string8u("configuration"), {1, 2, 3}, 0.5f, 1);
        d.AddLight({4, 5, 6}, {1, 1, 1}, 1, 0, {0, 0, 1, 0});
        d.AddPlant({7, 8}, 0, {0, 0}, string8u("g"), string8u("s"));
    }
    // `first` and the `items[0]` arguments below refer into the old block. The appends must take
    // their values before that block is freed. The long type name puts the string's text outside
    // the entry as well.
    const airport_light& first = d.airport_light_list.items[0];
    // AddAirportLight takes a float32 orientation, so the stored float64 is narrowed here to pass
    // it back in.
    d.AddAirportLight(first.type_name, first.configuration, first.position, float32(first.orientation), 2);
    d.AddLight(d.light_list.items[0].position, d.light_list.items[0].color, d.light_list.items[0].intensity, 3,
               d.light_list.items[0].flashing);
    d.AddPlant(d.plant_list.items[0].position, d.plant_list.items[0].altitude, d.plant_list.items[0].height_range,
               string8u("h"), string8u("t"));
    // The fifth entries must hold the values read from the replaced block: the long name, z 3, y 5
    // and x 7.
    ASSERT_EQ(d.airport_light_list.count, 5u);
    EXPECT_EQ(d.airport_light_list.items[4].type_name,
              string8u("a long type name beyond the inline room of a string"));
    EXPECT_EQ(d.airport_light_list.items[4].position.z, 3);
    EXPECT_EQ(d.light_list.items[4].position.y, 5);
    EXPECT_EQ(d.plant_list.items[4].position.x, 7);
}

// SetLightGroups stores its own deep copy, names and cone lights included. Changing `groups`
// afterwards must not reach the cultivation.
TEST(cultivation_add, light_groups_are_replaced_by_a_copy)
{
    jxlist<lightc_group> groups;
    lightc_group* g = groups.AppendDefault();
    g->name = string8u("apron");
    g->lights.AppendDefault()->radius = 20;
    g->lights.AppendDefault()->radius = 30;

    cultivation c;
    c.SetLightGroups(groups);
    g->name = string8u("changed");
    g->lights.items[0].radius = 99;
    ASSERT_EQ(c.lightc_group_list.count, 1u);
    EXPECT_EQ(c.lightc_group_list.items[0].name, string8u("apron"));
    ASSERT_EQ(c.lightc_group_list.items[0].lights.count, 2u);
    EXPECT_EQ(c.lightc_group_list.items[0].lights.items[0].radius, 20);

    // A second call replaces the whole list rather than appending to it: the count is 2, not 3.
    jxlist<lightc_group> second;
    second.AppendDefault()->name = string8u("taxiway");
    second.AppendDefault()->name = string8u("runway");
    c.SetLightGroups(second);
    ASSERT_EQ(c.lightc_group_list.count, 2u);
    EXPECT_EQ(c.lightc_group_list.items[0].name, string8u("taxiway"));
    EXPECT_EQ(c.lightc_group_list.items[1].lights.count, 0u);

    // An empty list clears the groups, and with nothing else added HasObjects is false again.
    c.SetLightGroups(jxlist<lightc_group>());
    EXPECT_EQ(c.lightc_group_list.count, 0u);
    EXPECT_FALSE(c.HasObjects());
}

// For the plant collection, only `num_plants` counts. Grid cells or raw bytes without a plant
// count, and a texture folder alone, leave HasObjects false.
TEST(cultivation_add, has_objects_looks_at_every_entry_list_and_the_plant_count)
{
    struct Case { const char* what; std::function<void(cultivation&)> fill; bool want; };
    const Case kCases[] = {
        { "new",                        [](cultivation&) {},                                         false },
        { "plant",                      [](cultivation& c) { c.plant_list.AppendDefault(); },          true },
        { "light",                      [](cultivation& c) { c.AddLight({}, {}, 0, 0, {}); },          true },
        { "light group",                [](cultivation& c) { c.lightc_group_list.AppendDefault(); },   true },
        { "airport light",              [](cultivation& c) { c.airport_light_list.AppendDefault(); },  true },
        { "generic object",             [](cultivation& c) { c.generic_object_list.AppendDefault(); }, true },
        { "building",                   [](cultivation& c) { c.building_list.AppendDefault(); },       true },
        { "shaped building",            [](cultivation& c) { c.building_shaped_list.AppendDefault(); }, true },
        { "building complex",           [](cultivation& c) { c.building_complex_list.AppendDefault(); }, true },
        { "xref",                       [](cultivation& c) { c.xref_list.AppendDefault(); },           true },
        { "plant count 1",              [](cultivation& c) { c.plant_collection_list.num_plants = 1; }, true },
        { "grid cells, no plant count", [](cultivation& c) { c.plant_collection_list.plant_collections.AppendDefault(); }, false },
        { "raw bytes, no plant count",  [](cultivation& c) { c.plant_collection_list.plants_raw_data.Append(uint8(1)); }, false },
        { "texture folder only",        [](cultivation& c) { c.buildings_texture_folder = string8("t/"); }, false },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        cultivation cult;
        c.fill(cult);
        EXPECT_EQ(cult.HasObjects(), c.want);
    }
}

// ---------------------------------------------------------------------------
// Validation

// One faulty or sound entry: how it is added and the line it gives. A line
// holding a NaN is checked around the NaN's rendering, which the C runtime
// decides ("nan", "-nan", ...): `before` and `after` frame it. A sound entry
// has no line.
struct check_case {
    const char* what;
    // `add` fills one entry into a fresh cultivation. `after` is the end of the line: it is empty
    // when `before` already holds the whole line, newline included.
    std::function<void(cultivation&)> add;
    const char* before;  // null: the entry passes
    const char* after;
};

// The group and species are fixed so that every plant line shows "group=conifer  species=spruce".
void add_plant(cultivation& c, float64 x, float64 y)
{
    c.AddPlant({x, y}, 0, {0, 0}, string8u("conifer"), string8u("spruce"));
}

// Appends a default entry with only its position set. The reference lets a case set a direction
// afterwards, and it stays valid only until the next append to that list moves the block.
template <class T>
T& append(jxlist<T>& list, vector3_float64 position)
{
    T& e = *list.AppendDefault();
    e.position = position;
    return e;
}

// Positions fail on NaN and on either infinity. Directions and the airport light's orientation
// fail only on NaN, an infinite one passing, while a light's direction fails on infinity too.
// Colour, intensity, extents and scale are not checked. Plant lines show the texts, and the others
// add `dir` with six decimals.
const check_case kChecks[] = {
    { "plant x NaN", [](cultivation& c) { add_plant(c, kNaN, 0); },
      "(plant has faulty data:  group=conifer  species=spruce  pos=(", " 0.000000))\n" },
    { "plant y infinite", [](cultivation& c) { add_plant(c, 0, kInf); },
      "(plant has faulty data:  group=conifer  species=spruce  pos=(0.000000 inf))\n", "" },
    { "plant short texts", [](cultivation& c) { c.AddPlant({-kInf, 1}, 0, {0, 0}, string8u(""), string8u("x")); },
      "(plant has faulty data:  group=  species=x  pos=(-inf 1.000000))\n", "" },
    { "plant full texts", [](cultivation& c) {
          // Texts of 14 and 9 bytes are stored as 12 and 8, and the line prints the stored bytes,
          // not the arguments.
          c.AddPlant({kInf, 1}, 0, {0, 0}, string8u("abcdefghijklmn"), string8u("123456789")); },
      "(plant has faulty data:  group=abcdefghijkl  species=12345678  pos=(inf 1.000000))\n", "" },
    { "plant finite", [](cultivation& c) { add_plant(c, -1e300, 1e300); }, nullptr, nullptr },

    { "light position", [](cultivation& c) { c.AddLight({1, 2, -kInf}, {1, 1, 1}, 1, 0, {}); },
      "(light has faulty data:  pos=(1.000000 2.000000 -inf))\n", "" },
    { "light direction infinite", [](cultivation& c) { append(c.light_list, {1, 2, 3}).direction1.y = kInf32; },
      "(light has faulty data:  pos=(1.000000 2.000000 3.000000))\n", "" },
    { "light direction NaN", [](cultivation& c) { append(c.light_list, {1, 2, 3}).direction1.z = kNaN32; },
      "(light has faulty data:  pos=(1.000000 2.000000 3.000000))\n", "" },
    { "light colour NaN", [](cultivation& c) { c.AddLight({1, 2, 3}, {kNaN32, 0, 0}, kNaN32, 0, {}); },
      nullptr, nullptr },

    { "airport light orientation NaN", [](cultivation& c) { c.AddAirportLight(string8u("a"), string8u("b"), {1, 2, 3}, kNaN32, 0); },
      "(airport light has faulty data:  pos=(1.000000 2.000000 3.000000))\n", "" },
    { "airport light position", [](cultivation& c) { c.AddAirportLight(string8u("a"), string8u("b"), {kNaN, 2, 3}, 0, 0); },
      "(airport light has faulty data:  pos=(", " 2.000000 3.000000))\n" },
    { "airport light orientation infinite", [](cultivation& c) { c.AddAirportLight(string8u("a"), string8u("b"), {1, 2, 3}, kInf32, 0); },
      nullptr, nullptr },

    { "generic object position", [](cultivation& c) { append(c.generic_object_list, {kInf, 2, 3}).size_dir.w = 0.5f; },
      "(generic object has faulty data:  pos=(inf 2.000000 3.000000)  dir=0.500000)\n", "" },
    { "generic object direction NaN", [](cultivation& c) { append(c.generic_object_list, {1, 2, 3}).size_dir.w = kNaN32; },
      "(generic object has faulty data:  pos=(1.000000 2.000000 3.000000)  dir=", ")\n" },
    { "generic object extents NaN", [](cultivation& c) { append(c.generic_object_list, {1, 2, 3}).size_dir.x = kNaN32; },
      nullptr, nullptr },

    { "building position", [](cultivation& c) { append(c.building_list, {1, kInf, 3}).direction = 90; },
      "(building has faulty data:  pos=(1.000000 inf 3.000000)  dir=90.000000)\n", "" },
    { "building direction NaN", [](cultivation& c) { append(c.building_list, {1, 2, 3}).direction = kNaN32; },
      "(building has faulty data:  pos=(1.000000 2.000000 3.000000)  dir=", ")\n" },
    { "building direction infinite", [](cultivation& c) { append(c.building_list, {1, 2, 3}).direction = kInf32; },
      nullptr, nullptr },

    { "shaped building position", [](cultivation& c) { append(c.building_shaped_list, {1, 2, -kInf}).size_dir.w = 45; },
      "(building shaped has faulty data:  pos=(1.000000 2.000000 -inf)  dir=45.000000)\n", "" },
    { "shaped building direction NaN", [](cultivation& c) { append(c.building_shaped_list, {1, 2, 3}).size_dir.w = kNaN32; },
      "(building shaped has faulty data:  pos=(1.000000 2.000000 3.000000)  dir=", ")\n" },

    { "building complex position", [](cultivation& c) { append(c.building_complex_list, {kInf, kInf, 0}).size_dir.w = -1.25f; },
      "(building complex has faulty data:  pos=(inf inf 0.000000)  dir=-1.250000)\n", "" },
    { "building complex direction NaN", [](cultivation& c) { append(c.building_complex_list, {1, 2, 3}).size_dir.w = kNaN32; },
      "(building complex has faulty data:  pos=(1.000000 2.000000 3.000000)  dir=", ")\n" },
    { "building complex direction infinite", [](cultivation& c) { append(c.building_complex_list, {1, 2, 3}).size_dir.w = kInf32; },
      nullptr, nullptr },

    { "xref position", [](cultivation& c) { append(c.xref_list, {1, 2, kInf}).direction = 12.5f; },
      "(xref has faulty data:  pos=(1.000000 2.000000 inf)  dir=12.500000)\n", "" },
    { "xref direction NaN", [](cultivation& c) { append(c.xref_list, {1, 2, 3}).direction = kNaN32; },
      "(xref has faulty data:  pos=(1.000000 2.000000 3.000000)  dir=", ")\n" },
    { "xref scale NaN", [](cultivation& c) { append(c.xref_list, {1, 2, 3}).scale_factor = kNaN32; },
      nullptr, nullptr },

    // Not checked at all.
    { "cone light NaN", [](cultivation& c) { c.lightc_group_list.AppendDefault()->lights.AppendDefault()->position.x = kNaN; },
      nullptr, nullptr },
    { "grid cell NaN", [](cultivation& c) {
          // Neither cone lights inside light groups nor grid cells of the plant collection are
          // validated, so a NaN there passes with no line.
          c.plant_collection_list.plant_collections.AppendDefault()->world_grid_position.x = kNaN; },
      nullptr, nullptr },
};

TEST_F(cultivation_ops, validate_drops_faulty_entries_with_one_line_each)
{
    for (const check_case& c : kChecks) {
        SCOPED_TRACE(c.what);
        // Each case starts from an emptied log, so the checks below see only the lines that this
        // case's Validate writes.
        jxsysdebug::Setup(false, false);  // empties the log
        cultivation cult;
        c.add(cult);
        // Taken before Validate so that a passing case can show Validate changed no byte of the
        // object, not merely its counts.
        const std::string before_save = binary_of(cult);
        cult.Validate();
        const std::string log = log_text();
        if (c.before == nullptr) {
            EXPECT_EQ(log, "");
            EXPECT_EQ(binary_of(cult), before_save);
            continue;
        }
        // Each faulty case holds a single entry, so after the drop the cultivation must match a
        // new one byte for byte.
        EXPECT_FALSE(cult.HasObjects());
        EXPECT_EQ(binary_of(cult), binary_of(*std::make_unique<cultivation>()));
        const std::string head = std::string(kCultivationLine) + c.before;
        // Guards the `substr` calls below against a log shorter than the expected head and tail.
        ASSERT_GE(log.size(), head.size() + std::strlen(c.after));
        EXPECT_EQ(log.substr(0, head.size()), head) << log;
        EXPECT_EQ(log.substr(log.size() - std::strlen(c.after)), c.after) << log;
        // The only newline is the last character. When `after` is empty, `head` already ends in a
        // newline, so the log must equal the head exactly.
        EXPECT_EQ(log.find('\n'), log.size() - 1) << log;  // one line
        // What lies between the head and the tail is the runtime's rendering of the NaN, such as
        // "nan" or "-nan". It is allowed at most 9 characters.
        if (c.after[0] != '\0') {  // the NaN's rendering is one short word
            EXPECT_LE(log.size() - head.size() - std::strlen(c.after), 9u) << log;
        }
    }
}

TEST_F(cultivation_ops, validate_keeps_the_order_of_the_surviving_entries)
{
    cultivation c;
    // The NaN and the infinity are dropped, leaving 1, 3, 5 and 6 in their first order.
    const float64 xs[] = {1, kNaN, 3, kInf, 5, 6};
    for (float64 x : xs)
        add_plant(c, x, 0);
    for (int i = 0; i < 3; ++i)
        append(c.xref_list, {float64(i), 0, 0}).direction = i == 1 ? kNaN32 : float32(i);
    c.Validate();

    ASSERT_EQ(c.plant_list.count, 4u);
    EXPECT_EQ(c.plant_list.items[0].position.x, 1);
    EXPECT_EQ(c.plant_list.items[1].position.x, 3);
    EXPECT_EQ(c.plant_list.items[2].position.x, 5);
    EXPECT_EQ(c.plant_list.items[3].position.x, 6);
    // Six adds had grown the capacity to 10 by the rule tested above. After Validate it is 6, the
    // count before the drops.
    EXPECT_EQ(c.plant_list.capacity, 6u);  // room for the old number of entries
    ASSERT_EQ(c.xref_list.count, 2u);
    EXPECT_EQ(c.xref_list.items[1].position.x, 2);

    // The plants are checked before the xrefs, and a line follows each drop.
    const std::string log = log_text();
    // The second plant line is searched for starting just past the first one, so finding it proves
    // that both drops wrote a line.
    const size_t plant_line = log.find("(plant has faulty data:");
    const size_t second_plant = log.find("(plant has faulty data:", plant_line + 1);
    const size_t xref_line = log.find("(xref has faulty data:");
    EXPECT_NE(second_plant, std::string::npos);
    EXPECT_NE(xref_line, std::string::npos);
    EXPECT_LT(second_plant, xref_line);

    // Nothing left to drop.
    jxsysdebug::Setup(false, false);
    c.Validate();
    EXPECT_EQ(log_text(), "");
}

// The lists are filled in reverse, yet their lines must come in Validate's own order: plants,
// lights, airport lights, generic objects, buildings, shaped buildings, building complexes, then
// xrefs.
TEST_F(cultivation_ops, the_lists_are_checked_in_their_fixed_order)
{
    cultivation c;
    append(c.xref_list, {kInf, 0, 0});
    append(c.building_complex_list, {kInf, 0, 0});
    append(c.building_shaped_list, {kInf, 0, 0});
    append(c.building_list, {kInf, 0, 0});
    append(c.generic_object_list, {kInf, 0, 0});
    c.AddAirportLight(string8u(""), string8u(""), {kInf, 0, 0}, 0, 0);
    c.AddLight({kInf, 0, 0}, {}, 0, 0, {});
    add_plant(c, kInf, 0);
    c.Validate();
    // "(building has" keeps the plain building line apart from "(building shaped" and "(building
    // complex".
    const char* kOrder[] = {"(plant ", "(light ", "(airport light ", "(generic object ", "(building has",
                            "(building shaped ", "(building complex ", "(xref "};
    const std::string log = log_text();
    size_t at = 0;
    for (const char* what : kOrder) {
        SCOPED_TRACE(what);
        const size_t found = log.find(what);
        ASSERT_NE(found, std::string::npos) << log;
        // Each line must be found no earlier than the one before it, which holds the whole
        // sequence in order.
        EXPECT_GE(found, at);
        at = found;
    }
}

// ---------------------------------------------------------------------------
// Saving

TEST_F(cultivation_ops, save_writes_each_form_after_validating)
{
    // These are the arguments of Save. `method` 0 writes plain binary. Any other method, 5
    // included, writes a compressed file, and `text` overrides both method and level.
    struct Case { const char* file; bool text; uint32 method; uint32 level; };
    const Case kCases[] = {
        // file            text    method  level
        { "binary.toc",    false,  0,      3 },
        { "lzham.toc",     false,  1,      3 },
        { "zlib.toc",      false,  2,      2 },
        { "other.toc",     false,  5,      1 },
        { "text.toc.txt",  true,   1,      3 },   // text, whatever method and level say
        { "text2.toc.txt", true,   2,      0 },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.file);
        jxsysdebug::Setup(false, false);
        cultivation cult;
        jxtest::fill_sample(cult);
        // Save validates before writing, so this NaN plant is dropped and logged, and the sample's
        // single plant remains.
        add_plant(cult, kNaN, kNaN);  // dropped before writing
        ASSERT_TRUE(cult.Save(jxpath(jxstring_view(c.file, std::strlen(c.file))), c.text, c.method, c.level));
        EXPECT_EQ(cult.plant_list.count, 1u);
        EXPECT_NE(log_text().find("(plant has faulty data:"), std::string::npos);

        const std::string bytes = file_bytes(c.file);
        if (c.text) {
            EXPECT_EQ(bytes, golden("sample.toc.txt"));
        } else if (c.method == 0) {
            EXPECT_EQ(bytes, golden("sample.toc"));
        } else {
            uint64 id = 0;
            ASSERT_GE(bytes.size(), 8u);
            // The first 8 bytes of a compressed file are read in native order as a type id and
            // must be kFileCompressed.
            std::memcpy(&id, bytes.data(), 8);
            EXPECT_EQ(id, jxtype_id::kFileCompressed);
        }
        cultivation read;
        jx2file loader;
        // Whatever form was written, loading it back must give the same binary form as the golden
        // plain file.
        ASSERT_TRUE(loader.LoadFile(jxpath(jxstring_view(c.file, std::strlen(c.file))), {cultivation::GetType(), &read}));
        EXPECT_EQ(binary_of(read), golden("sample.toc"));
    }
}

// The only entry is faulty, so Validate empties the cultivation. Save still writes a whole file
// equal to the golden empty one and returns true.
TEST_F(cultivation_ops, an_empty_cultivation_is_written_whole)
{
    cultivation c;
    append(c.building_list, {kInf, 0, 0});
    ASSERT_TRUE(c.Save(jxpath(jxstring_view("all_faulty.toc")), false, 0, 0));
    EXPECT_FALSE(c.HasObjects());
    EXPECT_EQ(file_bytes("all_faulty.toc"), golden("empty.toc"));
}

TEST_F(cultivation_ops, a_failed_write_returns_false_with_a_line_and_keeps_the_validation)
{
    cultivation c;
    jxtest::fill_sample(c);
    add_plant(c, kInf, 0);
    for (bool as_text : {false, true}) {
        SCOPED_TRACE(as_text);
        jxsysdebug::Setup(false, false);
        // The folder does not exist, so the write fails in both forms. The NaN plant has already
        // been dropped by then, and one error line names the path.
        EXPECT_FALSE(c.Save(jxpath(jxstring_view("no_such_folder/place.toc")), as_text, 1, 3));
        EXPECT_EQ(c.plant_list.count, 1u);
        EXPECT_NE(log_text().find(std::string(kCultivationLine) +
                                  "(error writing cultivation file 'no_such_folder/place.toc')\n"),
                  std::string::npos)
            << log_text();
    }
    // Save must not create the missing folder in trying to write.
    EXPECT_FALSE(std::filesystem::exists(folder() / "no_such_folder"));
}

}  // namespace
