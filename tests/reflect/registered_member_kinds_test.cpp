// The self-test runtime's member kinds, exercised through the members of the
// self-test types: type names and shapes, addresses, byte and text forms,
// element access and creation, polymorphic pointers and lists, accessors
// and statics.
#include <bit>
#include <cmath>

#include "jx/reflect/file_compressed.h"
#include "registered_test_support.h"
#include "jx/reflect/registered_value_types.h"
#include "jx/selftest/selftest_random.h"
#include "jx/selftest/selftest_types.h"

using namespace jx;

namespace {

using jxtest::narrow;
using jxtest::read_binary;
using jxtest::type_name;
using jxtest::write_binary;
using jxtest::write_text;

// Finds a registered member of test_object_type by name; most tests below take their member under
// test from here.
const jxregistered_member& object_member(const char* name)
{
    return jxtest::registered_member(test_object_type::GetType(), name);
}

// Finds a registered member of member_class by name, for the members the tests reach through an
// embedded compound such as WeightAndCount.
const jxregistered_member& compound_member(const char* name)
{
    return jxtest::registered_member(member_class::GetType(), name);
}

// Joins times copies of text with nothing between them; zero or a negative count gives an empty
// string. For example, repeat("ab ", 2) gives "ab ab ".
std::string repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += text;
    return out;
}

// A reference with neither a type nor an object: the result the create and find calls give when
// they made or found nothing.
bool is_none(const jxregistered_ref& ref) { return ref.type == nullptr && ref.object == nullptr; }

// The lowest count bytes of value, least significant first, for count up to 8. For example,
// le_bytes(0x0102, 3) gives {0x02, 0x01, 0x00}.
std::vector<uint8> le_bytes(uint64 value, int count)
{
    std::vector<uint8> out;
    for (int i = 0; i < count; ++i)
        out.push_back(uint8(value >> (8 * i)));
    return out;
}

// The left operand is taken by value, so its copy is extended and returned; this lets expected
// byte forms be written as le_bytes(...) + record(...).
std::vector<uint8> operator+(std::vector<uint8> a, const std::vector<uint8>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A string8 record: length field, characters, zero padding to 8.
std::vector<uint8> record(uint64 length_field, const std::string& chars)
{
    // The length field is written as given, not taken from chars, so tests can build records whose
    // length disagrees with their characters.
    std::vector<uint8> out = le_bytes(length_field, 8);
    out.insert(out.end(), chars.begin(), chars.end());
    // Pads the record to the next multiple of 8. For example, record(4, "Rex?") is 8 + 4 = 12
    // bytes, padded to 16; record(0, "") is already 8 and gets no padding.
    while (out.size() % 8 != 0)
        out.push_back(0);
    return out;
}

// Walks the members of test_object_type by index and checks each against one table row: names,
// type names, element types, kind flags, element count and flags.
TEST(registered_kinds, members_of_the_test_object_type_in_registration_order)
{
    // count is what GetCount reports on a default-constructed object; flags are compared as a
    // whole word.
    struct Row {
        const char* member;
        const char* type_name;
        const char* element;  // name of the type of operation 4
        bool object, list, array, pointer;
        uint64 count;         // on a new object
        uint32 flags;
    };
    // Row i is paired with members.items[i], so the table must list the members in the order they
    // are registered.
    const Row kRows[] = {
        //  member             type name                          element             obj    list   array  ptr    count flags
        {   "Integer",         "int32",                           "int32",            false, false, false, false, 0,    0x200000 },
        {   "WeightAndCount",  "member_class",                    "member_class",     true,  false, false, false, 0,    0        },
        {   "Sides",           "array_int32",                     "int32",            false, false, true,  false, 4,    0        },
        {   "AllWeights",      "array_member_class",              "member_class",     true,  false, true,  false, 2,    0        },
        {   "ListOfCompounds", "list_member_class",               "member_class",     true,  true,  false, false, 0,    0        },
        {   "CreationCount",   "uint32",                          "uint32",           false, false, false, false, 0,    0        },
        {   "Indices",         "list_uint16",                     "uint16",           false, true,  false, false, 0,    0        },
        {   "GateKeeper",      "pointer_base_class",              "base_class",       true,  false, false, true,  0,    0        },
        {   "ListOfPointers",  "pointer_list_member_class",       "member_class",     true,  true,  false, false, 0,    0        },
        {   "IntList",         "pointer_list_int32",              "int32",            false, true,  false, false, 3,    0        },
        {   "Animals",         "pointer_list_test_animal",        "test_animal",      true,  true,  false, false, 3,    0x100000 },
        {   "Sentences",       "array_string8",                   "string8",          false, false, true,  false, 4,    0        },
        {   "GainList",        "list_member_subclass",            "member_subclass",  true,  true,  false, false, 0,    0        },
        {   "GeometryArray",   "array_base_class",                "base_class",       true,  false, true,  false, 5,    0        },
        {   "KingOfAnimals",   "pointer_test_animal",             "test_animal",      true,  false, false, true,  0,    0x100000 },
    };
    const jxregistered_type* type = test_object_type::GetType();
    // Checked before the loop indexes kRows with the member index, so a member count that
    // disagrees with the table stops the test instead of reading past the table.
    ASSERT_EQ(type->members.count, std::size(kRows));
    // One default object serves every row, so the counts show the starting state: Sides 4,
    // AllWeights 2, IntList 3, Animals 3, GeometryArray 5, and the plain lists empty.
    test_object_type object;
    for (uint64 i = 0; i < type->members.count; ++i) {
        const Row& row = kRows[i];
        const jxregistered_member& member = *type->members.items[i];
        SCOPED_TRACE(row.member);
        EXPECT_STREQ(member.name, row.member);
        EXPECT_EQ(type_name(member), row.type_name);
        // Asserted rather than expected, because the next line dereferences the element type.
        ASSERT_NE(member.GetType(), nullptr);
        EXPECT_EQ(narrow(member.GetType()->name), row.element);
        EXPECT_EQ(member.IsObject(), row.object);
        EXPECT_EQ(member.IsList(), row.list);
        EXPECT_EQ(member.IsArray(), row.array);
        EXPECT_EQ(member.IsPointer(), row.pointer);
        EXPECT_EQ(member.GetCount(&object), row.count);
        EXPECT_EQ(member.flags, uint32(row.flags));
    }
}

// For each further class, collects member names and type names in the order the member list yields
// them and compares both sequences with the table.
TEST(registered_kinds, members_of_the_other_classes)
{
    struct Row {
        const jxregistered_type* type;
        std::vector<std::string> members;
        std::vector<std::string> type_names;
    };
    const Row kRows[] = {
        {   base_class::GetType(),
            {"Vertices", "Indices", "Orientation"},
            {"array_vector4_float32", "list_uint16", "matrix4_float32"}                                  },
        {   member_subclass::GetType(), {"GainX", "GainY"}, {"float64", "float64"}                      },
        {   member_class::GetType(),
            {"Weight", "Count", "Gain", "Direction", "Hidden", "Number", "TrueOrFalse", "LargeNumber"},
            {"float64", "int32", "member_subclass", "vector3_float64", "string8", "float64", "bool", "uint64"} },
        {   test_animal::GetType(), {"Name"}, {"string8"}                                               },
        {   test_bear::GetType(), {"Salmon"}, {"float64"}                                               },
        {   test_cat::GetType(), {"Mouse"}, {"int32"}                                                   },
        {   test_dog::GetType(), {"Barker"}, {"bool"}                                                   },
        {   test_kitten::GetType(), {"Toy"}, {"string8"}                                                },
        {   jxregistered_file_compressed_type(),
            {"SizeUncompressed", "SizeCompressed", "ChecksumUncompressed", "ChecksumCompressed", "Compressed"},
            {"uint64", "uint64", "uint32", "uint32", "list_uint8"}                                     },
    };
    for (const Row& row : kRows) {
        SCOPED_TRACE(narrow(row.type->name));
        std::vector<std::string> members, type_names;
        // Iterating the member list directly yields registration order, which the vectors in each
        // row must match.
        for (const jxregistered_member* member : row.type->members) {
            members.push_back(member->name);
            type_names.push_back(type_name(*member));
        }
        EXPECT_EQ(members, row.members);
        EXPECT_EQ(type_names, row.type_names);
    }
    // These flags are checked apart from the table: Hidden on member_class and Mouse on test_cat
    // carry the same 0x200000 flag as Integer.
    EXPECT_EQ(compound_member("Hidden").flags, 0x200000u);
    EXPECT_EQ(jxtest::registered_member(test_cat::GetType(), "Mouse").flags, 0x200000u);
}

// Checks GetAddress and GetElementAddress for plain fields, arrays, lists, pointer lists, statics,
// pointers and accessors.
TEST(registered_kinds, addresses_of_each_place)
{
    test_object_type object;
    EXPECT_EQ(object_member("Integer").GetAddress(&object), &object.Integer);
    EXPECT_EQ(object_member("Sentences").GetAddress(&object), &object.Sentences);
    // Element addresses are bounded by the element count: AllWeights holds 2, so index 2 is out of
    // range; Sides holds 4, so index 4 is.
    EXPECT_EQ(object_member("AllWeights").GetElementAddress(&object, 1), &object.AllWeights[1]);
    EXPECT_EQ(object_member("AllWeights").GetElementAddress(&object, 2), nullptr);
    EXPECT_EQ(object_member("Sides").GetElementAddress(&object, 3), &object.Sides[3]);
    EXPECT_EQ(object_member("Sides").GetElementAddress(&object, 4), nullptr);
    // For a pointer list, the element address is the stored pointer itself, not the address of the
    // slot that holds it.
    EXPECT_EQ(object_member("IntList").GetElementAddress(&object, 2), object.IntList.items[2]);
    EXPECT_EQ(object_member("IntList").GetElementAddress(&object, 3), nullptr);
    EXPECT_EQ(object_member("Animals").GetElementAddress(&object, 0), object.Animals.items[0]);
    EXPECT_EQ(object_member("Animals").GetElementAddress(&object, 3), nullptr);
    // Indices starts empty, so even index 0 has no address.
    EXPECT_EQ(object_member("Indices").GetElementAddress(&object, 0), nullptr);  // empty list
    // Statics: the same address for every object.
    EXPECT_EQ(object_member("CreationCount").GetAddress(&object), &test_object_type::CreationCount);
    // A static member ignores the object argument, so a null object still yields the static's
    // address.
    EXPECT_EQ(object_member("CreationCount").GetAddress(nullptr), &test_object_type::CreationCount);
    EXPECT_EQ(object_member("GainList").GetAddress(&object), &test_object_type::GainList());
    EXPECT_EQ(object_member("GeometryArray").GetAddress(&object), &test_object_type::GeometryArray());
    EXPECT_EQ(object_member("GeometryArray").GetElementAddress(&object, 4), &test_object_type::GeometryArray()[4]);
    EXPECT_EQ(object_member("GeometryArray").GetElementAddress(&object, 5), nullptr);
    // The largest index is also refused, so the bounds check cannot wrap around.
    EXPECT_EQ(object_member("GeometryArray").GetElementAddress(&object, ~uint64(0)), nullptr);
    // Pointer: the pointee; accessor: none.
    EXPECT_EQ(object_member("GateKeeper").GetAddress(&object), nullptr);
    member_class compound;
    // Hidden and Number are reached through accessors and have no address; Gain and LargeNumber
    // are plain fields and do.
    EXPECT_EQ(compound_member("Hidden").GetAddress(&compound), nullptr);
    EXPECT_EQ(compound_member("Number").GetAddress(&compound), nullptr);
    EXPECT_EQ(compound_member("Gain").GetAddress(&compound), &compound.Gain);
    EXPECT_EQ(compound_member("LargeNumber").GetAddress(&compound), &compound.LargeNumber);
    EXPECT_EQ(object_member("KingOfAnimals").GetAddress(&object), nullptr);
}

// Writes the byte form of several value members, then reads every prefix of each form back into a
// fresh object.
TEST(registered_kinds, value_byte_forms)
{
    test_object_type object;
    member_class& compound = object.WeightAndCount;
    // As int32, -2 is 0xfffffffe, so its little-endian form is fe ff ff ff.
    object.Integer = -2;
    compound.LargeNumber = 0x0123456789abcdefull;
    compound.Weight = 1.5;
    compound.Direction = {1, -2, 0.5};
    // Only element 1 of the 16-float matrix is set; its bytes are checked on their own below.
    compound.Orientation.m[1] = 2;
    test_dog dog;
    dog.Barker = true;
    dog.Name = string8("Rex");
    dog.Name.AppendUnit(0x263A);  // beyond 8 bits: written as '?'

    // Each case pairs a member with the object that holds it and the full byte form expected.
    struct Case {
        const char* label;
        const jxregistered_member& member;
        void* object;
        std::vector<uint8> bytes;
    };
    const Case kCases[] = {
        { "Integer",     object_member("Integer"),    &object,   le_bytes(0xfffffffe, 4)                          },
        { "LargeNumber", compound_member("LargeNumber"), &compound, le_bytes(0x0123456789abcdefull, 8)          },
        { "Weight",      compound_member("Weight"),   &compound, le_bytes(std::bit_cast<uint64>(1.5), 8)          },
        { "Barker",      jxtest::registered_member(test_dog::GetType(), "Barker"), &dog, {1}                      },
        { "Name",        jxtest::registered_member(test_animal::GetType(), "Name"), &dog, record(4, "Rex?")       },
        { "Direction",   compound_member("Direction"), &compound,
          le_bytes(std::bit_cast<uint64>(1.0), 8) + le_bytes(std::bit_cast<uint64>(-2.0), 8) +
              le_bytes(std::bit_cast<uint64>(0.5), 8)                                                           },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(write_binary(c.member, c.object), c.bytes);
    }
    // The 64-byte matrix form (16 floats of 4 bytes) is checked outside the table: bytes 4 to 8
    // must hold element 1, which is 2.0f.
    const std::vector<uint8> orientation = write_binary(compound_member("Orientation"), &compound);
    ASSERT_EQ(orientation.size(), 64u);
    EXPECT_EQ(std::vector<uint8>(orientation.begin() + 4, orientation.begin() + 8),
              le_bytes(std::bit_cast<uint32>(2.0f), 4));

    // Read back into fresh objects; every cut-short form leaves the value as it was.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        test_object_type fresh;
        test_dog fresh_dog;
        // Picks a fresh object of the same kind as the case's object: the dog cases read into
        // fresh_dog, Integer into fresh, and the member_class cases into fresh.WeightAndCount.
        void* target = c.object == &dog ? static_cast<void*>(&fresh_dog)
                       : c.object == &object ? static_cast<void*>(&fresh)
                                             : static_cast<void*>(&fresh.WeightAndCount);
        // The byte form of the fresh value, kept to show that a cut-short read changed nothing.
        const std::vector<uint8> untouched = write_binary(c.member, target);
        // For Name, only cuts shorter than the 8-byte length field must leave the text alone,
        // because longer partial records still set the characters present (see the next test).
        // Every other member needs its whole form.
        const uint64 shortest_taken = c.label == std::string("Name") ? 8 : c.bytes.size();
        // The cuts start at 0, so an empty input is checked too.
        for (uint64 cut = 0; cut < shortest_taken; ++cut) {
            read_binary(c.member, target, std::vector<uint8>(c.bytes.begin(), c.bytes.begin() + cut));
            EXPECT_EQ(write_binary(c.member, target), untouched) << cut;
        }
        // The full form read back and written again must give the same bytes: a round trip.
        read_binary(c.member, target, c.bytes);
        EXPECT_EQ(write_binary(c.member, target), c.bytes);
    }
}

// Reads string8 records into a cat's Name; the text kept is limited by the length field, the bytes
// actually present, and the first zero byte.
TEST(registered_kinds, string8_records_are_cut_to_their_bytes)
{
    struct Case {
        const char* label;
        std::vector<uint8> bytes;
        const char* want;
    };
    // In the third case, 0x100000002 has low 32 bits equal to 2, so two characters are read; in
    // the second, a length of 100 with 3 bytes present keeps "abc".
    const Case kCases[] = {
        //  label                               bytes                                                  want
        {   "exact",                            record(5, "Hasso"),                                    "Hasso"  },
        {   "length beyond the bytes",          le_bytes(100, 8) + std::vector<uint8>{'a', 'b', 'c'},  "abc"    },
        {   "only the low 32 bits count",       record(0x100000002ull, "xy"),                          "xy"     },
        {   "a zero byte ends the text",        record(4, std::string("ab\0d", 4)),                   "ab"     },
        {   "length field only",                le_bytes(3, 8),                                        ""       },
        {   "empty",                            record(0, ""),                                         ""       },
    };
    const jxregistered_member& name = jxtest::registered_member(test_animal::GetType(), "Name");
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.label);
        test_cat cat;
        // Starting from "before" shows that a read giving "" replaced the text rather than leaving
        // it as it was.
        cat.Name = string8("before");
        read_binary(name, &cat, c.bytes);
        EXPECT_EQ(narrow(cat.Name), c.want);
    }
}

// Reads each text with ReadText and compares what WriteText then gives back.
TEST(registered_kinds, value_text_forms)
{
    struct Case {
        const char* member;  // of member_class, or "Integer" of test_object_type
        const char* text;    // read with ReadText
        const char* want;    // then written with WriteText
    };
    // Some cases do not round-trip: 4294967297 is 2^32 + 1 and keeps 1 in 32 bits; "abc" reads as
    // 0; a vector given one number fills the rest with 0; "TRUE" reads as true but "yes" reads as
    // false.
    const Case kCases[] = {
        //  member          text                       want
        {   "Integer",      "-42",                     "-42"                  },
        {   "Count",        "4294967297",              "1"                    },  // cut to 32 bits
        {   "Count",        "abc",                     "0"                    },
        {   "LargeNumber",  "18446744073709551615",    "18446744073709551615" },
        {   "Weight",       "0.1",                     "0.1"                  },
        {   "Weight",       "1e300",                   "1e+300"               },
        {   "Direction",    "1 2.5 -3",                "1 2.5 -3"             },
        {   "Direction",    "7",                       "7 0 0"                },
        {   "Orientation",  "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16",
                            "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16"          },
        {   "Hidden",       "Maier",                   "Maier"                },
        {   "Number",       "-0.25",                   "-0.25"                },
        {   "TrueOrFalse",  "TRUE",                    "true"                 },
        {   "TrueOrFalse",  "yes",                     "false"                },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.member) + " " + c.text);
        test_object_type object;
        // Integer lives on test_object_type itself; every other case names a member of the
        // embedded WeightAndCount.
        const bool own = std::string(c.member) == "Integer";
        const jxregistered_member& member = own ? object_member(c.member) : compound_member(c.member);
        void* target = own ? static_cast<void*>(&object) : static_cast<void*>(&object.WeightAndCount);
        member.ReadText(target, string8(c.text));
        EXPECT_EQ(write_text(member, target), c.want);
    }
    // Barker is checked apart from the table because it belongs to test_dog, not to either type
    // the table covers.
    test_dog dog;
    const jxregistered_member& barker = jxtest::registered_member(test_dog::GetType(), "Barker");
    barker.ReadText(&dog, string8("true"));
    EXPECT_TRUE(dog.Barker);
    EXPECT_EQ(write_text(barker, &dog), "true");
}

// Byte forms of lists keep only whole elements, and an empty read keeps the list's storage.
TEST(registered_kinds, lists_read_whole_elements_only)
{
    const jxregistered_member& indices = object_member("Indices");
    test_object_type object;

    // Seven bytes hold three uint16 values (1, 2 and 0xffff) plus one stray byte, which is
    // dropped.
    read_binary(indices, &object, {1, 0, 2, 0, 0xff, 0xff, 9});
    ASSERT_EQ(object.Indices.count, 3u);
    EXPECT_EQ(object.Indices.capacity, 3u);  // exactly the elements read
    EXPECT_EQ(object.Indices.items[2], 0xffff);
    EXPECT_EQ(write_binary(indices, &object), (std::vector<uint8>{1, 0, 2, 0, 0xff, 0xff}));
    // Each element of a list's text form is followed by a space, including the last.
    EXPECT_EQ(write_text(indices, &object), "1 2 65535 ");

    // A single byte is less than one uint16, so the list ends up empty.
    read_binary(indices, &object, {7});
    EXPECT_EQ(object.Indices.count, 0u);

    jxfile_compressed packed;
    const jxregistered_member& bytes = jxtest::registered_member(jxregistered_file_compressed_type(), "Compressed");
    read_binary(bytes, &packed, {4, 5, 6});
    // The storage pointer is kept so the empty read can be shown to reuse the same allocation,
    // with its capacity of 3 unchanged.
    const uint8* storage = packed.Compressed.items;
    read_binary(bytes, &packed, {});
    EXPECT_EQ(packed.Compressed.count, 0u);
    EXPECT_EQ(packed.Compressed.items, storage);  // storage kept
    EXPECT_EQ(packed.Compressed.capacity, 3u);
}

// AppendElement, AppendValue, SetElementFromText and Clear on value lists, including how capacity
// grows from zero.
TEST(registered_kinds, list_elements_are_set_appended_and_cleared)
{
    const jxregistered_member& indices = object_member("Indices");
    test_object_type object;
    // The new element starts at zero; growth from capacity 0 adds a type-dependent step: 32 for
    // this uint16 list and 64 for the byte list below.
    auto* first = static_cast<uint16*>(indices.AppendElement(&object));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, 0);
    EXPECT_EQ(object.Indices.capacity, 32u);  // 0 * 3 / 2 + 32
    const uint16 nine = 9;
    // AppendValue returns null here even though it appends: index 1 is addressable on the next
    // line.
    EXPECT_EQ(indices.AppendValue(&object, &nine), nullptr);
    EXPECT_EQ(indices.GetElementAddress(&object, 1), &object.Indices.items[1]);

    // 70000 mod 65536 is 4464. Index 2 equals the count of 2, so that text is dropped and nothing
    // is appended, which leaves "4464 9 ".
    indices.SetElementFromText(&object, string8("70000"), 0);  // cut to 16 bits
    indices.SetElementFromText(&object, string8("5"), 2);      // beyond the count
    EXPECT_EQ(write_text(indices, &object), "4464 9 ");

    // Clear resets the count and keeps the capacity.
    indices.Clear(&object);
    EXPECT_EQ(indices.GetCount(&object), 0u);
    EXPECT_EQ(object.Indices.capacity, 32u);

    jxfile_compressed packed;
    const jxregistered_member& bytes = jxtest::registered_member(jxregistered_file_compressed_type(), "Compressed");
    // One element is appended first, so the count of 1 afterwards shows ReadText added nothing.
    bytes.AppendElement(&packed);
    EXPECT_EQ(packed.Compressed.capacity, 64u);  // 0 * 3 / 2 + 64
    // ReadText does nothing for lists: elements are set one by one.
    bytes.ReadText(&packed, string8("1 2 3"));
    EXPECT_EQ(packed.Compressed.count, 1u);
}

// Array text and byte forms, element setting past the end, and arrays cut short in bytes.
TEST(registered_kinds, array_forms_and_elements)
{
    test_object_type object;
    const jxregistered_member& sides = object_member("Sides");
    const jxregistered_member& sentences = object_member("Sentences");
    const jxregistered_member& vertices = jxtest::registered_member(base_class::GetType(), "Vertices");

    // The values are -20, -10, 0, 10 and 20; Sides holds four elements, so the 20 meant for index
    // 4 is not stored.
    for (int i = 0; i < 5; ++i)
        sides.SetElementFromText(&object, string8(std::to_string(10 * i - 20).c_str()), uint64(i));  // index 4: nothing
    EXPECT_EQ(write_text(sides, &object), "-20 -10 0 10 ");
    sentences.SetElementFromText(&object, string8("second one"), 1);
    sentences.SetElementFromText(&object, string8("fifth"), 4);
    EXPECT_EQ(narrow(object.Sentences[1]), "second one");
    // "fifth" at index 4 is dropped; the empty elements at 0, 2 and 3 each contribute only their
    // trailing space.
    EXPECT_EQ(write_text(sentences, &object), " second one   ");
    sides.ReadText(&object, string8("1 2 3 4"));  // arrays are not read whole from text
    // The whole-array ReadText left element 0 at -20.
    EXPECT_EQ(object.Sides[0], -20);

    base_class geometry;
    // The text gives one float vector; Vertices[16] takes it with z = -3.
    vertices.SetElementFromText(&geometry, string8("1 2.5 -3 4"), 16);
    EXPECT_EQ(geometry.Vertices[16].z, -3.0f);
    std::string text = write_text(vertices, &geometry);
    EXPECT_EQ(text.substr(text.size() - 13), "(1 2.5 -3 4) ");
    EXPECT_EQ(text[0], '(');
    int parentheses = 0;
    for (char c : text)
        parentheses += c == '(';
    // One opening parenthesis per element shows that Vertices has 17 elements, each written as "(x
    // y z w) ", with element 16 last.
    EXPECT_EQ(parentheses, 17);

    // Byte forms: every element one after the other; strings as records.
    object.Sentences[0] = string8("alpha");
    object.Sentences[3] = string8("a longer sentence");
    const std::vector<uint8> bytes = write_binary(sentences, &object);
    // Record sizes are 16, 24, 8 and 32, so the records start at 0, 16, 40 and 48, and the whole
    // form is 80 bytes.
    EXPECT_EQ(bytes, record(5, "alpha") + record(10, "second one") + record(0, "") + record(17, "a longer sentence"));
    test_object_type copy;
    read_binary(sentences, &copy, bytes);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(narrow(copy.Sentences[i]), narrow(object.Sentences[i])) << i;
    // Integer arrays round-trip through their byte form as well.
    read_binary(sides, &copy, write_binary(sides, &object));
    EXPECT_EQ(copy.Sides[1], -10);

    // A cut-short array sets the elements it holds whole and keeps the rest.
    for (uint64 cut = 0; cut <= bytes.size(); ++cut) {
        test_object_type target;
        target.Sentences[3] = string8("kept");
        read_binary(sentences, &target, std::vector<uint8>(bytes.begin(), bytes.begin() + cut));
        // From byte 16 on, the first record (length field, "alpha" and padding) is complete.
        // Shorter cuts are not checked for element 0.
        if (cut >= 8 + 8) {
            EXPECT_EQ(narrow(target.Sentences[0]), "alpha") << cut;
        }
        // The last record starts at byte 48; its characters at 56 (cut to what is there).
        const std::string last = cut < 56 ? "kept" : std::string("a longer sentence").substr(0, cut - 56);
        // Cuts from 48 up to 55 hold only part of the last length field, so "kept" stays. A cut of
        // 56 holds exactly the length field and gives "", and each later byte adds one character.
        EXPECT_EQ(narrow(target.Sentences[3]), last) << cut;
    }
    test_object_type partial;
    // Four bytes set Sides[0] to 7; the three remaining bytes are not a whole int32, so Sides[1]
    // keeps its starting 0.
    read_binary(sides, &partial, le_bytes(7, 4) + le_bytes(8, 3));
    EXPECT_EQ(partial.Sides[0], 7);
    EXPECT_EQ(partial.Sides[1], 0);
}

// Embedded objects and object arrays have no text conversion and no byte form, and setting an
// element from text remakes it.
TEST(registered_kinds, embedded_objects_and_object_arrays)
{
    test_object_type object;
    // A single object writes the phrase without a trailing space; arrays write it once per
    // element, each followed by a space.
    EXPECT_EQ(write_text(object_member("WeightAndCount"), &object), "no conversion defined");
    EXPECT_EQ(write_text(object_member("AllWeights"), &object), "no conversion defined no conversion defined ");
    EXPECT_EQ(write_text(object_member("GeometryArray"), &object), repeat("no conversion defined ", 5));
    EXPECT_TRUE(write_binary(object_member("WeightAndCount"), &object).empty());

    // SetElementFromText makes the element anew (the text is not read).
    const jxregistered_member& weights = object_member("AllWeights");
    // Element 1 is changed first so that remaking it can be seen.
    object.AllWeights[1].Indices.Append(uint16(1));
    object.AllWeights[1].HiddenValue = string8("Changed");
    const uint64 before = object.AllWeights[1].LargeNumber;
    weights.SetElementFromText(&object, string8("ignored"), 1);
    // The remade element has the default HiddenValue again and a different LargeNumber, so it was
    // made anew rather than left as it was.
    EXPECT_EQ(narrow(object.AllWeights[1].HiddenValue), kSelftestSurname);
    EXPECT_NE(object.AllWeights[1].LargeNumber, before);
    const uint64 first = object.AllWeights[0].LargeNumber;
    // Index 2 is beyond the two-element array; element 0 must come through unchanged.
    weights.SetElementFromText(&object, string8("ignored"), 2);
    EXPECT_EQ(object.AllWeights[0].LargeNumber, first);
}

// Object lists: appending default elements, deep-copying values in, and emptying on bytes, Clear
// or text.
TEST(registered_kinds, object_lists_append_copy_and_empty)
{
    const jxregistered_member& compounds = object_member("ListOfCompounds");
    test_object_type object;
    // The appended element is made in place in the list's storage, with capacity growing to 4.
    auto* appended = static_cast<member_class*>(compounds.AppendElement(&object));
    ASSERT_EQ(object.ListOfCompounds.count, 1u);
    EXPECT_EQ(appended, &object.ListOfCompounds.items[0]);
    EXPECT_EQ(object.ListOfCompounds.capacity, 4u);  // 0 * 3 / 2 + 4
    EXPECT_EQ(narrow(appended->HiddenValue), kSelftestSurname);

    member_class source;
    // source gets one index and is appended by value; changing source afterwards must not reach
    // the copy.
    source.Indices.Clear();
    source.Indices.Append(uint16(42));
    EXPECT_EQ(compounds.AppendValue(&object, &source), nullptr);
    source.Indices.items[0] = 0;
    source.HiddenValue = string8("Other");
    const member_class& copy = object.ListOfCompounds.items[1];
    ASSERT_EQ(copy.Indices.count, source.Indices.count);
    EXPECT_EQ(copy.Indices.items[0], 42);  // a deep copy
    EXPECT_EQ(narrow(copy.HiddenValue), kSelftestSurname);
    EXPECT_EQ(compounds.GetElementAddress(&object, 1), &object.ListOfCompounds.items[1]);
    EXPECT_EQ(compounds.GetElementAddress(&object, 2), nullptr);

    EXPECT_EQ(write_text(compounds, &object), "no conversion defined no conversion defined ");
    // Object lists have no byte form, so any byte read leaves them empty.
    read_binary(compounds, &object, {1, 2, 3});  // no byte form: the list is emptied
    EXPECT_EQ(compounds.GetCount(&object), 0u);
    compounds.AppendElement(&object);
    compounds.Clear(&object);
    EXPECT_EQ(object.ListOfCompounds.count, 0u);
    // SetElementFromText at index 0 of an empty list adds nothing.
    compounds.SetElementFromText(&object, string8("x"), 0);
    EXPECT_EQ(object.ListOfCompounds.count, 0u);
}

// A pointer to a plain class: CreatePointee makes a default pointee, while the by-name and by-id
// calls make nothing.
TEST(registered_kinds, pointer_to_a_plain_class_makes_default_pointees)
{
    const jxregistered_member& keeper = object_member("GateKeeper");
    test_object_type object;
    jxregistered_ref out;
    // The new pointee is stored in the member, returned, and copied into out.
    const jxregistered_ref made = keeper.CreatePointee(out, &object);
    EXPECT_EQ(made.type, base_class::GetType());
    EXPECT_EQ(made.object, object.GateKeeper);
    EXPECT_EQ(out.object, made.object);
    EXPECT_EQ(keeper.GetAddress(&object), object.GateKeeper);
    EXPECT_EQ(keeper.GetElementAddress(&object, 0), object.GateKeeper);
    // A second pointee replaces (and frees) the first.
    keeper.CreatePointee(out, &object);
    EXPECT_EQ(out.object, object.GateKeeper);
    // Not polymorphic: nothing is made by type.
    EXPECT_TRUE(is_none(keeper.CreatePointeeByName(out, &object, string8("base_class"))));
    EXPECT_TRUE(is_none(keeper.CreatePointeeById(out, &object, base_class::GetType()->type_id)));
    EXPECT_EQ(keeper.GetDynamicType(object.GateKeeper), nullptr);
}

// A polymorphic pointer: pointees are made only by type name or type id, and unknown types leave
// the pointer as it was.
TEST(registered_kinds, polymorphic_pointer_makes_pointees_by_type)
{
    const jxregistered_member& king = object_member("KingOfAnimals");
    test_object_type object;
    jxregistered_ref out;
    // A null object has no dynamic type.
    EXPECT_EQ(king.GetDynamicType(nullptr), nullptr);

    const jxregistered_ref kitten = king.CreatePointeeByName(out, &object, string8("test_kitten"));
    EXPECT_EQ(kitten.type, test_kitten::GetType());
    EXPECT_EQ(kitten.object, static_cast<void*>(object.KingOfAnimals));
    // GetDynamicType reports the type of the object made, not the declared test_animal.
    EXPECT_EQ(king.GetDynamicType(object.KingOfAnimals), test_kitten::GetType());

    const test_animal* kept = object.KingOfAnimals;
    // An unknown name or id returns none, also resets out to none, and keeps the current pointee.
    EXPECT_TRUE(is_none(king.CreatePointeeByName(out, &object, string8("nothing"))));
    EXPECT_TRUE(is_none(out));
    EXPECT_TRUE(is_none(king.CreatePointeeById(out, &object, 12345)));
    EXPECT_EQ(object.KingOfAnimals, kept);

    // Making by id replaces the kitten with a bear.
    const jxregistered_ref bear = king.CreatePointeeById(out, &object, test_bear::GetType()->type_id);
    EXPECT_EQ(bear.type, test_bear::GetType());
    EXPECT_EQ(king.GetDynamicType(object.KingOfAnimals), test_bear::GetType());
    // Made only by type.
    EXPECT_TRUE(is_none(king.CreatePointee(out, &object)));
    EXPECT_EQ(king.GetDynamicType(object.KingOfAnimals), test_bear::GetType());
}

// A polymorphic pointer list: elements are found by name and made by type name or id only.
TEST(registered_kinds, polymorphic_pointer_list_finds_and_makes_elements_by_type)
{
    const jxregistered_member& animals = object_member("Animals");
    test_object_type object;
    jxregistered_ref out;

    // A kitten with an empty name: an empty name still finds nothing.
    const jxregistered_ref kitten = animals.CreateElementByName(out, &object, string8("test_kitten"));
    EXPECT_EQ(kitten.type, test_kitten::GetType());
    ASSERT_EQ(object.Animals.count, 4u);
    EXPECT_EQ(static_cast<void*>(object.Animals.items[3]), kitten.object);
    EXPECT_TRUE(is_none(animals.FindElement(out, &object, string8(""))));

    // Minka is element 2, a test_cat; the match is case-sensitive, so "minka" finds nothing.
    const jxregistered_ref minka = animals.FindElement(out, &object, string8("Minka"));
    EXPECT_EQ(minka.type, test_cat::GetType());
    EXPECT_EQ(minka.object, static_cast<void*>(object.Animals.items[2]));
    EXPECT_EQ(out.object, minka.object);
    EXPECT_TRUE(is_none(animals.FindElement(out, &object, string8("minka"))));

    string8 name;
    // GetElementName puts the element's name into the given string and returns it; element 1 is a
    // bear.
    EXPECT_EQ(narrow(animals.GetElementName(name, object.Animals.items[0])), "Hasso");
    EXPECT_EQ(animals.GetDynamicType(object.Animals.items[1]), test_bear::GetType());

    // Unknown names and ids append nothing; the count stays 4 until a dog is made by test_dog's
    // id.
    EXPECT_TRUE(is_none(animals.CreateElementByName(out, &object, string8("nothing"))));
    EXPECT_TRUE(is_none(animals.CreateElementById(out, &object, 7)));
    EXPECT_EQ(object.Animals.count, 4u);
    const jxregistered_ref dog = animals.CreateElementById(out, &object, test_dog::GetType()->type_id);
    EXPECT_EQ(dog.type, test_dog::GetType());
    EXPECT_EQ(object.Animals.count, 5u);
    // AppendElement makes nothing for this list, which the five entries in the text form confirm.
    EXPECT_EQ(animals.AppendElement(&object), nullptr);  // made only by type
    EXPECT_EQ(write_text(animals, &object), repeat("no conversion defined ", 5));

    animals.Clear(&object);  // deletes the animals (the sanitizer sees a leak otherwise)
    EXPECT_EQ(object.Animals.count, 0u);
}

// A pointer list of a plain class: AppendElement makes a default object and stores its pointer;
// nothing is made by name.
TEST(registered_kinds, pointer_list_of_a_plain_class_appends_default_objects)
{
    const jxregistered_member& pointers = object_member("ListOfPointers");
    test_object_type object;
    // The list holds the pointer returned, with capacity growing to 8.
    auto* made = static_cast<member_class*>(pointers.AppendElement(&object));
    ASSERT_EQ(object.ListOfPointers.count, 1u);
    EXPECT_EQ(object.ListOfPointers.items[0], made);
    EXPECT_EQ(object.ListOfPointers.capacity, 8u);  // 0 * 3 / 2 + 8
    EXPECT_EQ(pointers.GetElementAddress(&object, 0), made);
    EXPECT_EQ(write_text(pointers, &object), "no conversion defined ");
    jxregistered_ref out;
    EXPECT_TRUE(is_none(pointers.CreateElementByName(out, &object, string8("member_class"))));
    // The name starts out non-empty, and GetElementName still returns an empty text: the plain
    // class has no element name.
    string8 name("kept?");
    EXPECT_EQ(pointers.GetElementName(name, made).length, 0u);
    pointers.AppendElement(&object);  // left for the destructor
}

// IntList stores each int32 behind its own pointer; its text and byte forms go through the
// pointed-to values.
TEST(registered_kinds, value_pointer_list_holds_each_value_apart)
{
    const jxregistered_member& ints = object_member("IntList");
    test_object_type object;
    *object.IntList.items[0] = -1;
    *object.IntList.items[1] = 2;
    *object.IntList.items[2] = 300;
    EXPECT_EQ(write_text(ints, &object), "-1 2 300 ");
    const std::vector<uint8> bytes = write_binary(ints, &object);
    // -1 as int32 is 0xffffffff, so its form is four ff bytes.
    EXPECT_EQ(bytes, le_bytes(0xffffffff, 4) + le_bytes(2, 4) + le_bytes(300, 4));

    // Nine bytes are two whole int32 values and one stray byte, so the list ends with two
    // elements.
    read_binary(ints, &object, std::vector<uint8>(bytes.begin(), bytes.begin() + 9));  // two whole values
    ASSERT_EQ(object.IntList.count, 2u);
    EXPECT_EQ(*object.IntList.items[1], 2);

    // Index 1 takes -77; index 2 equals the count, so "5" is dropped.
    ints.SetElementFromText(&object, string8("-77"), 1);
    ints.SetElementFromText(&object, string8("5"), 2);
    EXPECT_EQ(write_text(ints, &object), "-1 -77 ");
    // The appended value starts at zero, and its element address is the stored pointer.
    auto* appended = static_cast<int32*>(ints.AppendElement(&object));
    EXPECT_EQ(*appended, 0);
    EXPECT_EQ(ints.GetElementAddress(&object, 2), appended);
    ints.Clear(&object);
    EXPECT_EQ(ints.GetCount(&object), 0u);
    // After Clear, a full byte read brings all three values back.
    read_binary(ints, &object, bytes);
    EXPECT_EQ(write_text(ints, &object), "-1 2 300 ");
}

// Hidden, Number and TrueOrFalse have no fields of their own; text and byte forms reach them
// through a getter and a setter.
TEST(registered_kinds, accessor_members_go_through_getter_and_setter)
{
    member_class compound;
    const jxregistered_member& hidden = compound_member("Hidden");
    // The getter gives the default HiddenValue; ReadText passes "Maier" through the setter.
    EXPECT_EQ(write_text(hidden, &compound), kSelftestSurname);
    hidden.ReadText(&compound, string8("Maier"));
    EXPECT_EQ(narrow(compound.HiddenValue), "Maier");
    const std::vector<uint8> bytes = write_binary(hidden, &compound);
    EXPECT_EQ(bytes, record(5, "Maier"));
    member_class other;
    // Seven bytes do not reach the end of the 8-byte length field, so the setter is never called
    // and the default stays.
    read_binary(hidden, &other, std::vector<uint8>(bytes.begin(), bytes.begin() + 7));  // too short: no call
    EXPECT_EQ(narrow(other.HiddenValue), kSelftestSurname);
    read_binary(hidden, &other, bytes);
    EXPECT_EQ(narrow(other.HiddenValue), "Maier");

    const jxregistered_member& number = compound_member("Number");
    read_binary(number, &other, le_bytes(std::bit_cast<uint64>(-3.5), 8));
    EXPECT_EQ(other.NumberValue, -3.5);
    EXPECT_EQ(write_text(number, &other), "-3.5");
    const jxregistered_member& flag = compound_member("TrueOrFalse");
    // Any non-zero byte reads as true, and true is written back as 1.
    read_binary(flag, &other, {2});
    EXPECT_TRUE(other.TrueOrFalseValue);
    EXPECT_EQ(write_binary(flag, &other), std::vector<uint8>{1});
    // GetCount is 0 for a member that is neither a list nor an array.
    EXPECT_EQ(flag.GetCount(&other), 0u);
}

// Static members are the same for every object, and a null object may be passed to reach them.
TEST(registered_kinds, static_members_are_shared_by_every_object)
{
    test_object_type object;
    const jxregistered_member& count = object_member("CreationCount");
    EXPECT_EQ(write_text(count, &object), "0");
    // A static is written from a null object without any instance at all.
    EXPECT_EQ(write_binary(count, nullptr), le_bytes(0, 4));

    // The static list: elements made from the generator; restored afterwards.
    const jxregistered_member& gains = object_member("GainList");
    // GainList is one shared list, so the test starts by requiring it empty.
    jxlist<member_subclass>& list = test_object_type::GainList();
    ASSERT_EQ(list.count, 0u);
    auto* gain = static_cast<member_subclass*>(gains.AppendElement(&object));
    ASSERT_EQ(list.count, 1u);
    EXPECT_EQ(gain, &list.items[0]);
    EXPECT_EQ(list.capacity, 4u);
    // A default-made element derives GainY from the bits of GainX through jxselftest_random_step.
    EXPECT_EQ(std::bit_cast<uint64>(gain->GainY), jxselftest_random_step(std::bit_cast<uint64>(gain->GainX)));
    const float64 before = gain->GainX;
    // Index 0 is remade with a new GainX; index 1 equals the count, so nothing is appended.
    gains.SetElementFromText(&object, string8("ignored"), 0);
    EXPECT_NE(list.items[0].GainX, before);
    gains.SetElementFromText(&object, string8("ignored"), 1);
    EXPECT_EQ(list.count, 1u);
    EXPECT_EQ(write_text(gains, &object), "no conversion defined ");
    EXPECT_EQ(gains.GetCount(nullptr), 1u);
    // As with the other object lists, any byte read empties the static list.
    read_binary(gains, &object, {1, 2});
    EXPECT_EQ(list.count, 0u);
    gains.AppendElement(&object);
    gains.Clear(&object);
    EXPECT_EQ(list.count, 0u);
    // Frees the storage of the shared static list so that it is left empty for whatever runs after
    // this test.
    list.Free();

    // The static array: index 5 is beyond it; an element is made anew.
    const jxregistered_member& geometry = object_member("GeometryArray");
    // A reference to the shared five-element static array; element 0 is saved so it can be put
    // back.
    base_class (&array)[5] = test_object_type::GeometryArray();
    const base_class saved = array[0];
    // Index 5 is past the array and changes nothing; index 0 is made anew.
    geometry.SetElementFromText(&object, string8("ignored"), 5);
    geometry.SetElementFromText(&object, string8("ignored"), 0);
    // The w components are compared as bits, so the check does not depend on how the made float
    // values compare.
    EXPECT_NE(std::bit_cast<uint32>(array[0].Vertices[0].w), std::bit_cast<uint32>(saved.Vertices[0].w));
    // Restores the shared array for anything that runs after this test.
    array[0] = saved;
    EXPECT_EQ(geometry.GetCount(nullptr), 5u);
}

}  // namespace
