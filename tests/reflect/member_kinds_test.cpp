/*
 * Exercises each reflected member kind of test_all through its descriptor: the reported type names
 * and shape flags, and how value lists, string lists, fixed-text lists, arrays, fixed lists,
 * object and pointer lists and properties read and write their binary and text forms. The helpers
 * find a member by the stringhash of its name and turn the descriptor's string8 and byte-list
 * outputs into std::string and std::vector for comparison. Binary input goes through a private
 * copy, so a reader sees an allocation of exactly the given size. Later tests cover growth rules,
 * accessor binding and readers handed a null object.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "jx/reflect/member_kinds.h"
#include "test_types.h"

using namespace jx;

namespace {

const jxmember_descriptor& member(const char* name)
{
    const jxmember_descriptor* m = test_all::GetType()->FindMember(jxstringhash(name, std::strlen(name)).value);
    EXPECT_NE(m, nullptr) << name;
    return *m;
}

// Units below 256 become the matching char and any other unit becomes '?', so results compare
// against plain ASCII literals.
std::string text_of(const string8& s)
{
    std::string out;
    for (uint64 i = 0; i < s.length; ++i)
        out.push_back(s.data[i] < 256 ? char(s.data[i]) : '?');
    return out;
}

std::string write_text(const char* name, const test_all& object)
{
    string8 out;
    member(name).WriteText(out, &object);
    return text_of(out);
}

void read_text(const char* name, test_all& object, const char* text)
{
    member(name).ReadText(&object, string8(text));
}

// Reads a member from exactly these value bytes (their own allocation).
void read_binary(const char* name, test_all& object, const std::vector<uint8>& bytes)
{
    std::vector<uint8> copy(bytes);
    // An empty vector reaches the reader as a null pointer with a size of 0.
    const uint8* data = copy.empty() ? nullptr : copy.data();
    member(name).ReadBinary(data, 0, copy.size(), &object);
}

std::vector<uint8> write_binary(const char* name, const test_all& object)
{
    jxlist<uint8> out;
    member(name).WriteBinary(out, &object);
    return std::vector<uint8>(out.items, out.items + out.count);
}

TEST(member_kinds, type_names_and_shapes)
{
    struct Case {
        const char* member;
        const char* type_name;
        bool is_object, is_list, is_array;
    };
    const Case kCases[] = {
        //  member        type name                        object list   array
        {   "count",      "uint32",                        false, false, false },
        {   "scale",      "float64",                       false, false, false },
        {   "flag",       "bool",                          false, false, false },
        {   "title",      "string8",                       false, false, false },
        {   "direction",  "vector3_float32",               false, false, false },
        {   "matrix",     "matrix4_float64",               false, false, false },
        {   "indices",    "list_uint32",                   false, true,  false },
        {   "names",      "list_string8u",                 false, true,  false },
        {   "points",     "list_vector3_float32",          false, true,  false },
        {   "values",     "list_float32",                  false, true,  false },
        {   "slots",      "array_int32",                   false, false, true  },
        {   "uvs",        "list_fixed_vector2_float32",    false, true,  false },
        {   "code",       "stringt8c",                     false, false, false },
        {   "inner",      "test_inner",                    true,  false, false },
        {   "items",      "list_test_inner",               true,  true,  false },
        {   "owned",      "pointer_list_test_inner",       true,  true,  false },
        {   "uvscaling",  "float32",                       false, false, false },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.member);
        const jxmember_descriptor& m = member(c.member);
        string8u name;
        m.GetTypeName(name);
        EXPECT_EQ(std::string(name.AsStringView()), c.type_name);
        EXPECT_EQ(m.IsObject(), c.is_object);
        EXPECT_EQ(m.IsList(), c.is_list);
        EXPECT_EQ(m.IsArray(), c.is_array);
        // No member here is a pointer, link or text-hidden member, and all were registered with
        // zero flags.
        EXPECT_FALSE(m.IsPointer());
        EXPECT_FALSE(m.IsLink());
        EXPECT_FALSE(m.IsHiddenInText());
        EXPECT_EQ(m.flags, 0u);
    }
    // For lists GetType gives the element type; the fixed text reports jxstringt8c<8> although its
    // type name, stringt8c, carries no size.
    EXPECT_EQ(member("indices").GetType(), jxtype_of<uint32>());
    EXPECT_EQ(member("items").GetType(), test_inner::GetType());
    EXPECT_EQ(member("code").GetType(), jxtype_of<jxstringt8c<8>>());
}

TEST(member_kinds, value_list_reads_as_many_elements_as_the_bytes_hold)
{
    test_all o;
    for (uint32 i = 0; i < 100; ++i)
        o.indices.Append(i);
    const uint64 capacity = o.indices.Capacity();
    // A binary read replaces the list with as many 4-byte elements as the input holds; the block
    // left from 100 elements is large enough, so the capacity does not change.
    read_binary("indices", o, {5, 0, 0, 0});
    ASSERT_EQ(o.indices.count, 1u);
    EXPECT_EQ(o.indices.items[0], 5u);
    EXPECT_EQ(o.indices.Capacity(), capacity);

    read_binary("indices", o, std::vector<uint8>(10, 1));  // remainder ignored
    EXPECT_EQ(o.indices.count, 2u);
    // Three bytes hold no whole uint32, so the list ends up empty.
    read_binary("indices", o, {1, 2, 3});
    EXPECT_EQ(o.indices.count, 0u);

    // An empty list: an exact block for what the bytes hold.
    test_all fresh;
    read_binary("indices", fresh, std::vector<uint8>(12, 0));
    EXPECT_EQ(fresh.indices.count, 3u);
    EXPECT_EQ(fresh.indices.Capacity(), 3u);
}

TEST(member_kinds, list_of_strings_in_bytes_and_text)
{
    test_all o;
    o.names.Append(string8u("a"));
    o.names.Append(string8u("bc"));
    // Each string is an 8-byte length, its characters and zero padding up to the next multiple of
    // 8.
    const std::vector<uint8> bytes = write_binary("names", o);
    EXPECT_EQ(bytes.size(), 32u);  // 8 + 1 + 7 + 8 + 2 + 6
    test_all back;
    back.names.Append(string8u("old"));
    // Reading replaces the old contents, so the earlier "old" is not kept.
    read_binary("names", back, bytes);
    ASSERT_EQ(back.names.count, 2u);
    EXPECT_EQ(std::string(back.names.items[1].AsStringView()), "bc");

    // A last element whose stored length runs past the bytes is cut.
    std::vector<uint8> cut(bytes.begin(), bytes.end() - 7);
    // Dropping 7 bytes leaves 25: the second element starts at byte 16, its length field ends at
    // 24, and only one of its two characters remains, giving "b".
    read_binary("names", back, cut);
    ASSERT_EQ(back.names.count, 2u);
    EXPECT_EQ(std::string(back.names.items[1].AsStringView()), "b");

    // In text each element is followed by one space, and a quoted token keeps its inner space as
    // one element.
    EXPECT_EQ(write_text("names", o), "a bc ");
    read_text("names", back, "\"x y\" z");
    ASSERT_EQ(back.names.count, 2u);
    EXPECT_EQ(std::string(back.names.items[0].AsStringView()), "x y");
}

// Fixed texts in a list take their own byte form (length field, characters,
// padding), not their in-memory image.
TEST(member_kinds, list_of_fixed_texts_in_bytes)
{
    struct holder {
        jxlist<jxstringt8c<8>> codes;
    };
    // Built directly rather than through a type, with offset 0 since codes is holder's only field.
    const jxmember_list<jxstringt8c<8>> codes(jxstring_view("codes"), 0, 0);
    holder o;
    jxstringt8c<8> ab;
    ab.chars[0] = 'a';
    ab.chars[1] = 'b';
    ab.length = 2;
    o.codes.Append(ab);
    jxstringt8c<8> full;
    std::memcpy(full.chars, "12345678", 8);
    full.length = 8;
    o.codes.Append(full);

    jxlist<uint8> out;
    codes.WriteBinary(out, &o);
    // Each element is its length as 8 little-endian bytes, then the characters padded with zeros
    // to the capacity 8; the full text needs no padding.
    const std::vector<uint8> want = {
        2, 0, 0, 0, 0, 0, 0, 0,  'a', 'b', 0, 0, 0, 0, 0, 0,
        8, 0, 0, 0, 0, 0, 0, 0,  '1', '2', '3', '4', '5', '6', '7', '8',
    };
    EXPECT_EQ(std::vector<uint8>(out.items, out.items + out.count), want);

    holder back;
    codes.ReadBinary(want.data(), 0, want.size(), &back);
    ASSERT_EQ(back.codes.count, 2u);
    EXPECT_EQ(back.codes.items[0].length, 2);
    EXPECT_EQ(std::string(back.codes.items[0].chars, 2), "ab");
    EXPECT_EQ(back.codes.items[1].length, 8);
    EXPECT_EQ(std::string(back.codes.items[1].chars, 8), "12345678");
}

TEST(member_kinds, value_lists_in_text)
{
    test_all o;
    o.indices.Append(1);
    o.indices.Append(2);
    o.indices.Append(3);
    // Reading the three tokens back leaves an exact capacity of 3.
    EXPECT_EQ(write_text("indices", o), "1 2 3 ");
    test_all back;
    read_text("indices", back, "1 2 3 ");
    EXPECT_EQ(back.indices.count, 3u);
    EXPECT_EQ(back.indices.Capacity(), 3u);

    o.points.Append(vector3_float32{0, 0, 1});
    o.points.Append(vector3_float32{1, 0, 0});
    // Vector elements are written and read in parentheses.
    EXPECT_EQ(write_text("points", o), "(0 0 1) (1 0 0) ");
    read_text("points", back, "(0 0 1) (1 0 0) ");
    ASSERT_EQ(back.points.count, 2u);
    EXPECT_EQ(back.points.items[1].x, 1.0f);

    // Each token yields one element whether or not it parses: 70000 fits a uint32, while -1 and x
    // both become 0.
    read_text("indices", back, "70000 -1 x");
    ASSERT_EQ(back.indices.count, 3u);
    EXPECT_EQ(back.indices.items[0], 70000u);
    EXPECT_EQ(back.indices.items[1], 0u);  // the 8-bit parser refuses '-' for unsigned
    EXPECT_EQ(back.indices.items[2], 0u);
}

TEST(member_kinds, inline_value_list_grows_by_the_list_rule)
{
    test_all o;
    const jxmember_descriptor& values = member("values");
    // Four appends stay inline and the fifth does not, so values holds exactly four elements in
    // place; the spill gives a capacity of 22.
    for (int i = 0; i < 4; ++i)
        values.AppendElement(&o);
    EXPECT_TRUE(o.values.IsInline());
    values.AppendElement(&o);
    EXPECT_FALSE(o.values.IsInline());
    EXPECT_EQ(o.values.Capacity(), 22u);

    test_all r;
    // 20 bytes are five float32 values, so the list gets an exact block of 5; the following
    // 12-byte read shrinks the count to 3 but keeps that block.
    read_binary("values", r, std::vector<uint8>(20, 0));
    EXPECT_EQ(r.values.count, 5u);
    EXPECT_EQ(r.values.Capacity(), 5u);
    read_binary("values", r, std::vector<uint8>(12, 0));
    EXPECT_EQ(r.values.count, 3u);
    EXPECT_EQ(r.values.Capacity(), 5u);
}

TEST(member_kinds, arrays_keep_what_the_data_does_not_cover)
{
    test_all o;
    const jxmember_descriptor& slots = member("slots");
    // slots is a 3-element array: index 2 is the last valid address and index 3 gives null.
    EXPECT_EQ(slots.GetCount(&o), 3u);
    EXPECT_EQ(slots.GetElementAddress(&o, 2), &o.slots[2]);
    EXPECT_EQ(slots.GetElementAddress(&o, 3), nullptr);

    o.slots[2] = 42;
    read_binary("slots", o, {1, 0, 0, 0, 2, 0, 0, 0, 9, 9});  // partial third element dropped
    EXPECT_EQ(o.slots[0], 1);
    EXPECT_EQ(o.slots[1], 2);
    // Only whole 4-byte groups are written, so slots[2] keeps the 42 set beforehand.
    EXPECT_EQ(o.slots[2], 42);
    // Text fills from the front: tokens past the third are ignored, and a shorter text leaves the
    // remaining elements as they were, hence -3 8 9.
    read_text("slots", o, "7 8 9 10");
    EXPECT_EQ(o.slots[2], 9);
    read_text("slots", o, "-3");
    EXPECT_EQ(o.slots[0], -3);
    EXPECT_EQ(o.slots[1], 8);
    EXPECT_EQ(write_text("slots", o), "-3 8 9 ");
    // The binary form covers all three elements: 3 × 4 = 12 bytes.
    EXPECT_EQ(write_binary("slots", o).size(), 12u);
}

// The fixed list kind answers to both of its names.
static_assert(std::is_same_v<jxmember_list_fixed<vector2_float32, 16>, jxmember_fixed_list<vector2_float32, 16>>);

// Only the value types with a descriptor can be reflected members; the
// types whose codecs serve the node files and the self-test runtime alone
// cannot.
static_assert(jxis_builtin_value<matrix4_float64> && jxis_builtin_value<vector3_float64>);
static_assert(!jxis_builtin_value<uint16> && !jxis_builtin_value<vector4_float64> &&
              !jxis_builtin_value<matrix3_float32> && !jxis_builtin_value<matrix3_float64> &&
              !jxis_builtin_value<matrix4_float32>);

TEST(member_kinds, fixed_list_appends_up_to_its_capacity)
{
    test_all o;
    const jxmember_descriptor& uvs = member("uvs");
    // Fifteen appends leave one free slot of the 16.
    for (int i = 0; i < 15; ++i)
        ASSERT_NE(uvs.AppendElement(&o), nullptr);
    // Text reading on a fixed list appends without clearing: only (1 2) fits in the last slot and
    // the other two tokens are dropped.
    read_text("uvs", o, "(1 2) (3 4) (5 6)");
    EXPECT_EQ(o.uvs.count, 16u);
    EXPECT_EQ(o.uvs.items[15].x, 1.0f);
    // A full list hands out its last element and changes nothing.
    EXPECT_EQ(uvs.AppendElement(&o), &o.uvs.items[15]);
    EXPECT_EQ(o.uvs.count, 16u);
    EXPECT_EQ(o.uvs.items[15].x, 1.0f);
    EXPECT_EQ(uvs.GetElementAddress(&o, 16), nullptr);

    test_all f;
    f.uvs.count = 1;
    // The first 8 bytes are the little-endian float32 values 1 and 2, appended after the existing
    // element; the trailing 2 bytes do not make a whole element.
    read_binary("uvs", f, {0, 0, 0x80, 0x3f, 0, 0, 0, 0x40, 1, 2});  // not cleared first
    ASSERT_EQ(f.uvs.count, 2u);
    EXPECT_EQ(f.uvs.items[1].y, 2.0f);
    EXPECT_EQ(write_text("uvs", f), "(0 0) (1 2) ");
    uvs.Clear(&f);
    EXPECT_EQ(f.uvs.count, 0u);
}

TEST(member_kinds, object_lists_and_pointer_lists)
{
    test_all o;
    const jxmember_descriptor& items = member("items");
    // Each token produces one element, although test_inner has no text conversion, as its written
    // text below shows.
    read_text("items", o, "a b c");
    EXPECT_EQ(o.items.count, 3u);
    o.items.items[0].id = 5;
    // AppendElement returns a new default element with id 0, unaffected by the id set on the first
    // one.
    auto* element = static_cast<test_inner*>(items.AppendElement(&o));
    EXPECT_EQ(element->id, 0);
    EXPECT_EQ(items.GetCount(&o), 4u);
    EXPECT_EQ(items.GetElementAddress(&o, 4), nullptr);
    items.Clear(&o);
    items.AppendElement(&o);
    items.AppendElement(&o);
    EXPECT_EQ(write_text("items", o), "no conversion defined no conversion defined ");

    const jxmember_descriptor& owned = member("owned");
    // A pointer list allocates the pointee and stores its address; GetElementAddress returns the
    // pointee rather than the slot holding it.
    auto* pointee = static_cast<test_inner*>(owned.AppendElement(&o));
    ASSERT_EQ(o.owned.count, 1u);
    EXPECT_EQ(o.owned.items[0], pointee);
    EXPECT_EQ(owned.GetElementAddress(&o, 0), pointee);
    EXPECT_EQ(pointee->id, 0);
    owned.Clear(&o);  // deletes the pointee (the sanitizer sees a leak otherwise)
    EXPECT_EQ(o.owned.count, 0u);
    owned.AppendElement(&o);  // freed by the holder's destructor

    // An embedded object's address is the field itself, and its text is the same no-conversion
    // marker as list elements.
    EXPECT_EQ(member("inner").GetAddress(&o), &o.inner);
    EXPECT_EQ(write_text("inner", o), "no conversion defined");
}

// Object lists grow to capacity*3/2 + 4 elements whatever the element size;
// pointer lists to capacity*3/2 + 8 entries.
struct test_tiny {
    int32 v = 0;

    static const jxtype_descriptor* GetType()
    {
        static const jxtype_descriptor* type = jxreflect_class<test_tiny>("test_tiny", {
            {   "v",    &test_tiny::v   },
        });
        return type;
    }
};

TEST(member_kinds, object_lists_grow_by_their_own_rule)
{
    struct holder {
        jxlist<test_tiny> tiny;
        jxlist<test_tiny*> owned;
        // The list holds raw pointers; the pointees made by AppendElement are deleted here.
        ~holder()
        {
            for (uint64 i = 0; i < owned.count; ++i)
                delete owned.items[i];
        }
    };
    const jxmember_object_list<test_tiny> tiny(jxstring_view("tiny"), offsetof(holder, tiny), 0);
    const jxmember_pointer_list<test_tiny> owned(jxstring_view("owned"), offsetof(holder, owned), 0);
    holder h;
    // From 0 the object list grows to 0 + 4 = 4, when full at 4 to 6 + 4 = 10, and when full at 10
    // to 15 + 4 = 19.
    const uint64 kWant[] = {4, 4, 4, 4, 10, 10, 10, 10, 10, 10, 19};
    for (uint64 want : kWant) {
        tiny.AppendElement(&h);
        EXPECT_EQ(h.tiny.Capacity(), want) << h.tiny.count;
    }
    // The pointer list grows from 0 to 8, and when full at 8 to 12 + 8 = 20.
    const uint64 kWantOwned[] = {8, 8, 8, 8, 8, 8, 8, 8, 20};
    for (uint64 want : kWantOwned) {
        owned.AppendElement(&h);
        EXPECT_EQ(h.owned.Capacity(), want) << h.owned.count;
    }
}

TEST(member_kinds, property_goes_through_its_functions)
{
    test_all o;
    test_property_calls calls;
    o.calls = &calls;
    const jxmember_descriptor& scaling = member("uvscaling");
    // A property has no stored field, so it reports no address.
    EXPECT_EQ(scaling.GetAddress(&o), nullptr);
    o.hidden_scale = 0.5f;
    // 0.5f as little-endian float32 bytes, produced by the one getter call that
    // test_property_calls counts.
    EXPECT_EQ(write_binary("uvscaling", o), (std::vector<uint8>{0, 0, 0, 0x3f}));
    EXPECT_EQ(calls.gets, 1);
    read_binary("uvscaling", o, {0, 0, 0x80, 0x3f});
    EXPECT_EQ(calls.sets, 1);
    EXPECT_EQ(o.hidden_scale, 1.0f);
    read_binary("uvscaling", o, {0, 0});  // too short: the setter is not called
    EXPECT_EQ(calls.sets, 1);
    EXPECT_EQ(write_text("uvscaling", o), "1");
    // Text reading also goes through the setter, raising the count to 2.
    read_text("uvscaling", o, "2.5");
    EXPECT_EQ(o.hidden_scale, 2.5f);
    EXPECT_EQ(calls.sets, 2);
}

TEST(member_kinds, bound_accessor_reads_the_current_value)
{
    test_all o;
    jxmember_accessor<uint32> accessor;
    jxmember_accessor<float64> wrong;
    // A type mismatch makes binding fail and leaves the accessor unbound.
    EXPECT_FALSE(jxmember_bind_accessor(member("count"), &o, wrong));
    EXPECT_EQ(wrong.object, nullptr);
    ASSERT_TRUE(jxmember_bind_accessor(member("count"), &o, accessor));
    EXPECT_EQ(accessor.object, &o);
    o.count = 3;
    // The getter reads the object on each call, so it follows later changes: 3, then 4.
    EXPECT_EQ(accessor.getter(), 3u);
    o.count = 4;
    EXPECT_EQ(accessor.getter(), 4u);

    jxmember_accessor<test_inner> inner;
    ASSERT_TRUE(jxmember_bind_accessor(member("inner"), &o, inner));
    o.inner.label = string8u("copy");
    EXPECT_EQ(std::string(inner.getter().label.AsStringView()), "copy");
    // A property member does not bind an accessor.
    EXPECT_FALSE(member("uvscaling").BindAccessor(&o, &accessor, jxtype_of<float32>()));
}

TEST(member_kinds, null_objects_are_ignored_by_readers)
{
    for (const char* name : {"count", "indices", "slots", "uvs", "items", "uvscaling"}) {
        SCOPED_TRACE(name);
        const uint8 bytes[8] = {};
        // Readers handed a null object must return without touching anything; the test passes by
        // not crashing.
        member(name).ReadBinary(bytes, 0, sizeof(bytes), nullptr);
        member(name).ReadText(nullptr, string8("1"));
    }
}

}  // namespace

namespace {

// An embedded object that cannot be copied: no accessor, everything else works.
struct holds_uncopyable {
    test_all all;

    static const jxtype_descriptor* GetType()
    {
        static const jxtype_descriptor* type = jxreflect_class<holds_uncopyable>("holds_uncopyable", {
            {   "all",  &holds_uncopyable::all },
        });
        return type;
    }
};

TEST(member_kinds, uncopyable_embedded_object_has_no_accessor)
{
    holds_uncopyable h;
    const jxmember_descriptor* all = holds_uncopyable::GetType()->members.items[0];
    EXPECT_EQ(all->GetAddress(&h), &h.all);
    jxmember_accessor<uint32> accessor;
    // test_all cannot be copied, so binding an accessor fails even with the matching type, while
    // the address is still reported.
    EXPECT_FALSE(all->BindAccessor(&h, &accessor, test_all::GetType()));
}

}  // namespace
