// The self-test types: the generator, the content their constructors draw
// and its order, the static objects made at start-up, and the runtime's own
// jxfile_compressed descriptor.
#include <bit>
#include <cmath>
#include <limits>

#include "jx/reflect/file_compressed.h"
#include "registered_test_support.h"
#include "jx/selftest/selftest_random.h"
#include "jx/selftest/selftest_types.h"
#include "jx/reflect/type_ids.h"

using namespace jx;

namespace {

using jxtest::narrow;

// Floats are compared as bit patterns, so -0.0 differs from 0.0 and a NaN would equal itself; the
// negative-zero case depends on this.
uint64 bits(float64 value) { return std::bit_cast<uint64>(value); }
uint32 bits(float32 value) { return std::bit_cast<uint32>(value); }

// Each case feeds one state to the step; the third starts from the second's result, so the steps
// chain, and state 0 still moves to a non-zero value.
TEST(selftest_random, each_draw_hashes_the_state_bytes)
{
    struct Case {
        uint64 state;
        uint64 next;
    };
    const Case kCases[] = {
        //  state                    next: FNV-1a 64 of the 8 state bytes, low byte first
        {   0,                       0xa8c7f832281a39c5ull },
        {   kSelftestSeed,           0x51ec0ecb800f5c13ull },
        {   0x51ec0ecb800f5c13ull,   0x44b3ef219113eb0bull },
    };
    for (const Case& c : kCases)
        EXPECT_EQ(jxselftest_random_step(c.state), c.next) << std::hex << c.state;
    EXPECT_EQ(kSelftestSeed, 0x30303a35313a3830ull);  // "08:15:00"
}

// The low 32 bits of g are read as a float32 when finite, as the normal, negative-zero and
// subnormal cases show; for infinity or NaN the result is g taken as a signed 64-bit integer and
// converted, so g = 0x7f800000 gives 2139095040.0f.
TEST(selftest_random, test_floats_replace_nan_and_infinity)
{
    struct Case {
        const char* label;
        uint64 g;
        float32 want;
    };
    const Case kCases[] = {
        //  label              g                          want
        {   "normal",          0x123456783f800000ull,     1.0f                                           },
        {   "negative zero",   0x0000000080000000ull,     -0.0f                                          },
        {   "subnormal",       0x0000000000000001ull,     std::numeric_limits<float32>::denorm_min()     },
        {   "infinity",        0x000000007f800000ull,     2139095040.0f                                  },
        {   "NaN",             0xffffffff7fc00001ull,     float32(int64(0xffffffff7fc00001ull))          },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(bits(jxselftest_float32(c.g)), bits(c.want));
    }
    EXPECT_EQ(jxselftest_float64(0x3ff8000000000000ull), 1.5);
}

// What a base_class holds when it draws after state; state moves past its draws.
struct drawn_geometry {
    vector4_float32 vertices[17];
    std::vector<uint16> indices;
};

// Replays the draws of a base_class constructor: four per vertex for all 17 vertices, filling w,
// z, y, x in that order, then one draw whose low four bits give an index count of 0 to 15, then
// one draw per index keeping its low 16 bits.
drawn_geometry expected_geometry(uint64& state)
{
    // Each draw steps state and returns the new value, so the draw itself is the next state.
    auto draw = [&state] { return state = jxselftest_random_step(state); };
    drawn_geometry out;
    for (vector4_float32& vertex : out.vertices) {
        vertex.w = jxselftest_float32(draw());
        vertex.z = jxselftest_float32(draw());
        vertex.y = jxselftest_float32(draw());
        vertex.x = jxselftest_float32(draw());
    }
    const uint64 n = draw() & 15;
    for (uint64 i = 0; i < n; ++i)
        out.indices.push_back(uint16(draw()));
    return out;
}

// Expects GeometryArray's five objects to hold the first draws from kSelftestSeed, each continuing
// where the previous stopped, with no gains listed and a creation count of 0 at that point.
TEST(selftest_types, geometry_array_holds_the_first_draws_of_every_run)
{
    uint64 state = kSelftestSeed;
    base_class (&array)[5] = test_object_type::GeometryArray();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const drawn_geometry want = expected_geometry(state);
        for (int v = 0; v < 17; ++v) {
            EXPECT_EQ(bits(array[i].Vertices[v].x), bits(want.vertices[v].x)) << v;
            EXPECT_EQ(bits(array[i].Vertices[v].y), bits(want.vertices[v].y)) << v;
            EXPECT_EQ(bits(array[i].Vertices[v].z), bits(want.vertices[v].z)) << v;
            EXPECT_EQ(bits(array[i].Vertices[v].w), bits(want.vertices[v].w)) << v;
        }
        EXPECT_EQ(std::vector<uint16>(array[i].Indices.begin(), array[i].Indices.end()), want.indices);
    }
    EXPECT_TRUE(test_object_type::GainList().IsEmpty());
    EXPECT_EQ(test_object_type::CreationCount, 0u);
}

// Each new object draws further; the index count stays within 15 because only four bits of a draw
// give it, and components stay finite because infinity and NaN are replaced.
TEST(selftest_types, new_base_class_is_well_formed)
{
    for (int round = 0; round < 20; ++round) {
        const base_class object;
        EXPECT_LE(object.Indices.count, 15u);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(object.Orientation.m[i], i % 5 == 0 ? 1.0f : 0.0f);
        for (const vector4_float32& v : object.Vertices) {
            for (float32 component : {v.x, v.y, v.z, v.w})
                EXPECT_TRUE(std::isfinite(component));
        }
    }
}

// Each drawn field must be the step of the one drawn before it, compared as raw bits: GainX,
// GainY, Weight, the Direction parts, NumberValue, then LargeNumber.
TEST(selftest_types, member_class_draws_in_its_order)
{
    const member_class object;
    auto next = [](uint64 g) { return jxselftest_random_step(g); };
    const uint64 gain_x = bits(object.Gain.GainX);
    EXPECT_EQ(bits(object.Gain.GainY), next(gain_x));
    EXPECT_EQ(bits(object.Weight), next(bits(object.Gain.GainY)));
    // Direction = (c, b, a) of the draws a, b, c after Weight.
    EXPECT_EQ(bits(object.Direction.z), next(bits(object.Weight)));
    EXPECT_EQ(bits(object.Direction.y), next(bits(object.Direction.z)));
    EXPECT_EQ(bits(object.Direction.x), next(bits(object.Direction.y)));
    EXPECT_EQ(bits(object.NumberValue), next(bits(object.Direction.x)));
    EXPECT_EQ(object.LargeNumber, next(bits(object.NumberValue)));
    // HiddenValue is not drawn; it holds kSelftestSurname, and Count and TrueOrFalseValue keep
    // their defaults.
    EXPECT_EQ(narrow(object.HiddenValue), kSelftestSurname);
    EXPECT_EQ(std::string(kSelftestSurname).size(), 7u);
    EXPECT_EQ(object.Count, 0);
    EXPECT_FALSE(object.TrueOrFalseValue);

    // Reading the accessor goes through the getter.
    string8 text;
    jxtest::registered_member(member_class::GetType(), "Hidden").WriteText(text, &object);
    EXPECT_EQ(narrow(text), kSelftestSurname);
}

// Expects dog, bear and cat in that order, and drawing that continues across members: IntList
// follows AllWeights[1], and AllWeights[0] starts after WeightAndCount's LargeNumber.
TEST(selftest_types, test_object_type_content)
{
    const test_object_type object;
    ASSERT_EQ(object.Animals.count, 3u);
    struct Animal {
        const jxregistered_type* type;
        const char* name;
    };
    const Animal kAnimals[] = {
        {   test_dog::GetType(),    "Hasso"  },
        {   test_bear::GetType(),   "Teddy"  },
        {   test_cat::GetType(),    "Minka"  },
    };
    for (uint64 i = 0; i < 3; ++i) {
        EXPECT_EQ(object.Animals.items[i]->GetObjectType(), kAnimals[i].type) << i;
        EXPECT_EQ(narrow(object.Animals.items[i]->Name), kAnimals[i].name) << i;
    }
    ASSERT_EQ(object.IntList.count, 3u);
    // The item keeps the low 32 bits of the draw, read as signed.
    EXPECT_EQ(*object.IntList.items[0], int32(uint32(jxselftest_random_step(object.AllWeights[1].LargeNumber))));
    // Each member_class starts drawing after the one before.
    EXPECT_EQ(bits(object.AllWeights[0].Vertices[0].w),
              bits(jxselftest_float32(jxselftest_random_step(object.WeightAndCount.LargeNumber))));
    EXPECT_TRUE(object.ListOfCompounds.IsEmpty());
    EXPECT_TRUE(object.ListOfPointers.IsEmpty());
    EXPECT_TRUE(object.Indices.IsEmpty());
    EXPECT_EQ(object.GateKeeper, nullptr);
    EXPECT_EQ(object.KingOfAnimals, nullptr);
    EXPECT_EQ(object.Integer, 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(object.Sides[i], 0);
        EXPECT_EQ(object.Sentences[i].length, 0u);
    }
}

// Objects made by name are freed through the descriptor returned with them, made.type.
TEST(selftest_types, descriptors_create_default_objects)
{
    const jxregistered_ref made = test_object_type::GetType()->CreateByName(string8("test_object_type"));
    ASSERT_NE(made.object, nullptr);
    EXPECT_EQ(static_cast<test_object_type*>(made.object)->Animals.count, 3u);
    made.type->DestroyInstance(made.object);

    const jxregistered_type* compound = member_class::GetType();
    auto* object = static_cast<member_class*>(compound->CreateInstance());
    EXPECT_EQ(narrow(object->HiddenValue), kSelftestSurname);
    compound->DestroyInstance(object);
    // Through its base.
    const jxregistered_ref derived = base_class::GetType()->CreateByName(string8("member_class"));
    EXPECT_EQ(derived.type, compound);
    derived.type->DestroyInstance(derived.object);
}

TEST(selftest_types, own_jxfile_compressed_descriptor_beside_the_main_one)
{
    const jxregistered_type* type = jxregistered_file_compressed_type();
    EXPECT_EQ(type->type_id, jxtype_id::kFileCompressed);
    EXPECT_EQ(type->type_id, jxfile_compressed::GetType()->type_id);
    EXPECT_EQ(narrow(type->name), "jxfile_compressed");
    auto* record = static_cast<jxfile_compressed*>(type->CreateInstance());
    EXPECT_EQ(record->SizeUncompressed, 0u);
    EXPECT_TRUE(record->Compressed.IsEmpty());

    const jxregistered_member& checksum = jxtest::registered_member(type, "ChecksumCompressed");
    // The four bytes are read low byte first and written as decimal: 0x12345678 is 305419896.
    jxtest::read_binary(checksum, record, {0x78, 0x56, 0x34, 0x12});
    EXPECT_EQ(record->ChecksumCompressed, 0x12345678u);
    EXPECT_EQ(jxtest::write_text(checksum, record), "305419896");
    type->DestroyInstance(record);
}

}  // namespace
