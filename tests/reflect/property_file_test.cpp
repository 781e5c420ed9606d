/*
 * Checks that reflected objects are written to and read from a property file in two forms: a
 * binary form of nested 32-byte record headers, and a bracketed text form. The binary golden file
 * is built byte by byte with put, header and bytes, and the text golden is a literal. Writers must
 * reproduce these exactly, readers must fill objects from them, and writing again after a load
 * must give the same bytes. Damaged, truncated or lengthened binary files and cut-short texts must
 * be refused. The text reader must accept comments, CRLF, tabs, a byte-order mark and loose
 * layouts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "jx/reflect/file_compressed.h"
#include "jx/reflect/property_file.h"
#include "property_test_support.h"
#include "test_types.h"
#include "jx/reflect/type_ids.h"
#include "jx/foundation/file_system.h"
#include "jx/reflect/text_property_file.h"

using namespace jx;

namespace {

// Record headers hold names as this hash of the name's bytes, so the golden file can be built from
// member and type names alone.
uint64 fnv(const char* name) { return jxstringhash(name, std::strlen(name)).value; }

// The object of the golden files: one value, one string, a list of one object.
struct test_golden {
    uint32 a = 0;
    string8u s;
    jxlist<test_inner> items;

    // The descriptor is built on the first call and kept in a function-local static. Each member
    // is listed by name so that the reader can match records to members by name hash.
    static const jxtype_descriptor* GetType()
    {
        static const jxtype_descriptor* type = jxreflect_class<test_golden>("test_golden", {
            //  name        field
            {   "a",        &test_golden::a     },
            {   "s",        &test_golden::s     },
            {   "items",    &test_golden::items },
        });
        return type;
    }
};

// The same member names with other types and order, and one member less.
struct test_other {
    string8u s;
    uint32 a = 0;

    // s is listed before a here, the reverse of test_golden, so a load that fills both shows
    // matching by name rather than by position.
    static const jxtype_descriptor* GetType()
    {
        static const jxtype_descriptor* type = jxreflect_class<test_other>("test_other", {
            {   "s",        &test_other::s },
            {   "a",        &test_other::a },
        });
        return type;
    }
};

// Appends v as eight bytes, least significant first, which is the order the tests read back with
// memcpy into a uint64.
void put(std::vector<uint8>& out, uint64 v)
{
    for (int i = 0; i < 8; ++i)
        out.push_back(uint8(v >> (8 * i)));
}

// One 32-byte header: type id at +0, name hash at +8, record size at +16 and first-child offset at
// +24. Size and first child count from the record's own start, so the root's first child 32 points
// at offset 32, and the object's first child 32 points at 64.
void header(std::vector<uint8>& out, uint64 type_id, uint64 name_hash, uint64 size, uint64 first_child)
{
    put(out, type_id);
    put(out, name_hash);
    put(out, size);
    put(out, first_child);
}

void bytes(std::vector<uint8>& out, std::initializer_list<uint8> b) { out.insert(out.end(), b); }

// The golden binary file of {a = 7, s = "abc", items = [{id = -1, label = ""}]},
// laid out by hand from the record format.
std::vector<uint8> golden_binary()
{
    const uint64 golden = fnv("test_golden");
    const uint64 inner = fnv("test_inner");
    std::vector<uint8> f;
    // Root and object both span to the end: 296 and 296 - 32 = 264. Their name hashes are fixed
    // constants rather than hashes computed here.
    header(f, golden, 0xec5f6d20cb86e3c3ull, 296, 32);                 //   0 root
    header(f, golden, 0x26d45b846b0825ceull, 264, 32);                 //  32 object
    // a is 36 bytes (32 header + 4 value), but the next record starts at 104 because values are
    // padded to eight bytes. A first child of 40 points at that padded end, meaning a has no
    // children.
    header(f, jxtype_id::kUInt32, fnv("a"), 36, 40);                   //  64 a
    bytes(f, {7, 0, 0, 0, 0, 0, 0, 0});                                //     value, padding
    // s is 48 bytes: header 32, length 8, then 3 chars padded to 8, so s runs from 104 to 152.
    header(f, jxtype_id::kString8u, fnv("s"), 48, 48);                 // 104 s
    put(f, 3);                                                         //     length
    bytes(f, {'a', 'b', 'c', 0, 0, 0, 0, 0});                          //     chars, padding
    // The list and its element both carry the element type's id and the list member's name hash.
    // The list spans 152 to 296, and its element spans 32 + 40 (id) + 40 (empty label) = 112 bytes
    // from 184.
    header(f, inner, fnv("items"), 144, 32);                           // 152 items
    header(f, inner, fnv("items"), 112, 32);                           // 184 element 0
    header(f, jxtype_id::kInt32, fnv("id"), 36, 40);                   // 216 id
    bytes(f, {0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0});
    header(f, jxtype_id::kString8u, fnv("label"), 40, 40);             // 256 label
    put(f, 0);                                                         //     empty
    // Guards the hand-built layout: the record sizes above must add up to the root's 296.
    EXPECT_EQ(f.size(), 296u);
    return f;
}

// Each entry is '<' with three bracketed fields (type name, member name, value), nested four
// blanks deeper. An entry with children closes with '>' on its own line; a leaf closes on the same
// line. List elements are named element, and their value is their index.
const char kGoldenText[] =
    "<[file][][]\n"
    "    <[test_golden][][]\n"
    "        <[uint32][a][7]>\n"
    "        <[string8u][s][abc]>\n"
    "        <[list_test_inner][items][]\n"
    "            <[test_inner][element][0]\n"
    "                <[int32][id][-1]>\n"
    "                <[string8u][label][]>\n"
    "            >\n"
    "        >\n"
    "    >\n"
    ">\n";

// Gives the golden data: the single list element keeps an empty label.
void fill_golden(test_golden& g)
{
    g.a = 7;
    g.s = string8u("abc");
    g.items.AppendDefault()->id = -1;
}

// Copies the list's count bytes so that whole files can be compared with EXPECT_EQ.
std::vector<uint8> to_vector(const jxlist<uint8>& l) { return std::vector<uint8>(l.items, l.items + l.count); }

using jxtest::load_bytes;
using jxtest::text_of;
using jxtest::write_text;

TEST(binary_property_file, writer_matches_the_golden_file)
{
    test_golden g;
    fill_golden(g);
    jxlist<uint8> out;
    // WriteRootRecord returns the bytes written, here the whole 296-byte golden file.
    EXPECT_EQ(jx2file::WriteRootRecord(out, {test_golden::GetType(), &g}), 296u);
    EXPECT_EQ(to_vector(out), golden_binary());
}

TEST(binary_property_file, reader_fills_the_object_from_the_golden_file)
{
    test_golden g;
    // Two stale elements are already present; a count of 1 afterwards shows the file's list
    // replaces the member's list instead of appending to it.
    g.items.AppendDefault();
    g.items.AppendDefault();  // replaced by the file's list
    ASSERT_TRUE(load_bytes(golden_binary(), {test_golden::GetType(), &g}));
    EXPECT_EQ(g.a, 7u);
    EXPECT_EQ(std::string(g.s.AsStringView()), "abc");
    ASSERT_EQ(g.items.count, 1u);
    EXPECT_EQ(g.items.items[0].id, -1);
}

TEST(binary_property_file, record_sizes_of_single_values)
{
    struct sizes {
        uint32 u32 = 0;
        uint64 u64 = 0;
        jxlist<uint32> empty;
        jxlist<test_inner> no_objects;
        static const jxtype_descriptor* GetType()
        {
            static const jxtype_descriptor* type = jxreflect_class<sizes>("sizes", {
                {"u32", &sizes::u32}, {"u64", &sizes::u64}, {"empty", &sizes::empty},
                {"no_objects", &sizes::no_objects},
            });
            return type;
        }
    } s;
    jxlist<uint8> out;
    // An object record on its own has no root header in front, so the first member starts at
    // offset 32.
    jx2file::WriteObjectRecord(out, {sizes::GetType(), &s});
    const std::vector<uint8> f = to_vector(out);
    auto field = [&](uint64 at) {
        uint64 v = 0;
        std::memcpy(&v, f.data() + at, 8);
        return v;
    };
    // Object header 32, u32 40 (36 padded), u64 40, then two bare 32-byte lists, giving 176 in all
    // with members at 32, 72, 112 and 144.
    ASSERT_EQ(f.size(), 32u + 40 + 40 + 32 + 32);
    EXPECT_EQ(field(32 + 16), 36u);   // uint32: 36 bytes, then 4 of padding
    EXPECT_EQ(field(32 + 24), 40u);
    EXPECT_EQ(field(72 + 16), 40u);   // uint64: no padding
    EXPECT_EQ(field(112 + 16), 32u);  // empty value list
    EXPECT_EQ(field(112 + 24), 32u);
    EXPECT_EQ(field(144 + 16), 32u);  // empty object list: a bare container
    EXPECT_EQ(field(144 + 24), 32u);
}

TEST(binary_property_file, round_trip_gives_the_same_bytes_again)
{
    test_all a;
    a.count = 3;
    a.scale = 0.1;
    a.flag = true;
    a.title = string8("title");
    a.direction = {1, 2, 3};
    a.matrix.m[3] = 4;
    a.indices.Append(9);
    a.names.Append(string8u("n"));
    a.points.Append(vector3_float32{1, 1, 1});
    a.values.Append(2.5f);
    a.slots[1] = -7;
    // uvs has fixed capacity and is filled through items and count directly.
    a.uvs.items[a.uvs.count++] = {0.5f, 0.25f};
    a.code.chars[0] = 'c';
    a.code.length = 1;
    a.inner.id = 11;
    a.items.AppendDefault()->label = string8u("first");
    a.items.AppendDefault()->id = 2;
    // b starts with no owned pointer, so the checks below show the reader creates a test_inner for
    // the stored element and fills it.
    a.owned.Append(new test_inner());
    a.owned.items[0]->id = 77;
    a.hidden_scale = 3;

    jxlist<uint8> first;
    jx2file::WriteRootRecord(first, {test_all::GetType(), &a});
    test_all b;
    ASSERT_TRUE(load_bytes(to_vector(first), {test_all::GetType(), &b}));
    jxlist<uint8> second;
    jx2file::WriteRootRecord(second, {test_all::GetType(), &b});
    // Byte equality of the two writes, padding included, shows that every member written for a
    // came back into b.
    EXPECT_EQ(to_vector(first), to_vector(second));
    EXPECT_EQ(b.owned.count, 1u);
    EXPECT_EQ(b.owned.items[0]->id, 77);
    EXPECT_EQ(b.items.items[0].label, string8u("first"));
    EXPECT_EQ(b.uvs.count, 1u);
    EXPECT_EQ(b.hidden_scale, 3.0f);
}

TEST(binary_property_file, members_are_matched_by_name_across_types)
{
    test_other o;
    o.a = 1;
    // The file's items record has no member of that name in test_other and is passed over. Both
    // named members are still filled.
    ASSERT_TRUE(load_bytes(golden_binary(), {test_other::GetType(), &o}));
    EXPECT_EQ(o.a, 7u);
    EXPECT_EQ(std::string(o.s.AsStringView()), "abc");
}

TEST(binary_property_file, every_cut_short_or_lengthened_file_is_refused)
{
    const std::vector<uint8> good = golden_binary();
    // Every prefix from 0 to 295 bytes must fail, even those holding a's whole record, and a must
    // stay 0: a refused file leaves the object untouched.
    for (size_t n = 0; n < good.size(); ++n) {
        std::vector<uint8> prefix(good.begin(), good.begin() + n);
        test_golden g;
        EXPECT_FALSE(load_bytes(prefix, {test_golden::GetType(), &g})) << n;
        EXPECT_EQ(g.a, 0u);
    }
    // One extra byte makes the file 297 long while the root still says 296, and that is refused.
    std::vector<uint8> longer = good;
    longer.push_back(0);
    test_golden g;
    EXPECT_FALSE(load_bytes(longer, {test_golden::GetType(), &g}));
}

TEST(binary_property_file, inconsistent_records_are_refused)
{
    struct Case {
        const char* what;
        uint64 at;  // field offset in the file
        uint64 value;
    };
    // Each case overwrites one header field: +16 is the size and +24 the first child, for records
    // at 0, 32, 64, 152 and 184. For example, 265 at 32 reaches 297, one byte past the file; 120
    // at 184 reaches 304, past the list's end at 296; ~0 - 7 added to 184 wraps around; 48 for a
    // points past its padded end at 40.
    const Case kCases[] = {
        {"object record past the end", 24, 296},
        {"object record inside the root header", 24, 8},
        {"object size beyond the file", 32 + 16, 265},
        {"member size below 32", 64 + 16, 31},
        {"member reaching past its parent", 64 + 16, 1000},
        {"list element size 0", 184 + 16, 0},
        {"element reaching past the list", 184 + 16, 120},
        {"first-child offset inside the header", 184 + 24, 8},
        {"huge size", 152 + 16, ~0ull},
        {"huge first-child offset", 184 + 24, ~0ull - 7},
        {"element's first child past its end", 184 + 24, 120},
        {"list's first child at 2^40", 152 + 24, 1ull << 40},
        {"object's first child at 2^40", 32 + 24, 1ull << 40},
        {"value's first child past its padded end", 64 + 24, 48},
        {"root type id damaged", 0, 0x1234},  // still the same records: loads
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8> f = golden_binary();
        std::memcpy(f.data() + c.at, &c.value, 8);
        test_golden g;
        // Only the case at offset 0 should load: the root's type id is not compared with the
        // target type.
        EXPECT_EQ(load_bytes(f, {test_golden::GetType(), &g}), c.at == 0);
    }

    // A first-child offset at the record's end means no children.
    std::vector<uint8> f = golden_binary();
    // 112 is the element's own size, so its first child lies at its end. The element therefore has
    // no members, and its id keeps the default 0.
    const uint64 at_end = 112;
    std::memcpy(f.data() + 184 + 24, &at_end, 8);
    test_golden g;
    ASSERT_TRUE(load_bytes(f, {test_golden::GetType(), &g}));
    ASSERT_EQ(g.items.count, 1u);
    EXPECT_EQ(g.items.items[0].id, 0);
}

TEST(binary_property_file, records_of_another_kind_are_read_safely)
{
    // A value record where an object list is expected is read as a list of
    // no elements; a string record read into a list of numbers gives numbers.
    struct holder {
        jxlist<test_inner> a;
        jxlist<uint8> s;
        static const jxtype_descriptor* GetType()
        {
            static const jxtype_descriptor* type = jxreflect_class<holder>("holder", {
                {"a", &holder::a}, {"s", &holder::s},
            });
            return type;
        }
    } h;
    // A stale element, which a count of 0 afterwards shows is cleared by the mismatched record.
    h.a.AppendDefault();
    ASSERT_TRUE(load_bytes(golden_binary(), {holder::GetType(), &h}));
    EXPECT_EQ(h.a.count, 0u);
    // 16 is s's record size 48 minus its 32-byte header: the list takes the string record's
    // payload, length word and padded chars alike, as one byte per element.
    EXPECT_EQ(h.s.count, 16u);
}

TEST(binary_property_file, compressed_record_layout)
{
    jxfile_compressed c;
    c.SizeUncompressed = 5;
    c.SizeCompressed = 3;
    c.ChecksumUncompressed = 0x11223344;
    c.ChecksumCompressed = 0x55667788;
    c.Compressed.Append(1);
    c.Compressed.Append(2);
    c.Compressed.Append(3);
    jxlist<uint8> out;
    jx2file::WriteRootRecord(out, {jxfile_compressed::GetType(), &c});
    const std::vector<uint8> f = to_vector(out);
    // root 32, object 32, two records of 40, two of 40 (36 + 4), one of 40 (35 + 5)
    ASSERT_EQ(f.size(), 32u + 32 + 40 + 40 + 40 + 40 + 40);
    // The first eight bytes are the root record's type id for this type, compared as fixed bytes.
    EXPECT_EQ(std::vector<uint8>(f.begin(), f.begin() + 8),
              (std::vector<uint8>{0xb5, 0xfe, 0x24, 0xc7, 0xb7, 0x3c, 0xeb, 0xb7}));
    uint64 size = 0;
    // Members start at 64, and each earlier record here is 40 bytes, so 64 + 80 is the third
    // member, a 4-byte value of size 36, and 64 + 160 is the fifth, the 3-byte list of size 35.
    std::memcpy(&size, f.data() + 64 + 80 + 16, 8);
    EXPECT_EQ(size, 36u);
    std::memcpy(&size, f.data() + 64 + 160 + 16, 8);
    EXPECT_EQ(size, 35u);
    // Read back as a plain record (the binary reader does not unpack).
    jxfile_compressed back;
    jx2file file;
    file.contents = out;
    ASSERT_TRUE(file.LoadBinary({jxfile_compressed::GetType(), &back}));
    EXPECT_EQ(back.ChecksumCompressed, 0x55667788u);
    EXPECT_EQ(back.Compressed.count, 3u);
}

// ---------------------------------------------------------------------------
// Text form

TEST(text_property_file, writer_matches_the_golden_text)
{
    test_golden g;
    fill_golden(g);
    // The text must match character for character, indentation and line breaks included.
    EXPECT_EQ(write_text({test_golden::GetType(), &g}), kGoldenText);
}

TEST(text_property_file, golden_text_reads_and_writes_the_same_bytes)
{
    const std::string golden = kGoldenText;
    test_golden g;
    // load_bytes is handed text bytes here and binary bytes in the tests above, and fills the
    // object in both cases.
    ASSERT_TRUE(load_bytes(std::vector<uint8>(golden.begin(), golden.end()), {test_golden::GetType(), &g}));
    EXPECT_EQ(g.a, 7u);
    ASSERT_EQ(g.items.count, 1u);
    EXPECT_EQ(g.items.items[0].id, -1);
    EXPECT_EQ(write_text({test_golden::GetType(), &g}), golden);
}

TEST(text_property_file, every_member_kind_round_trips)
{
    test_all a;
    // This count is above the int32 range, and 1/3 has a long decimal form; both must give the
    // same text after a load and a second write.
    a.count = 4000000000u;
    a.scale = 1.0 / 3.0;
    a.title = string8("T");
    a.direction = {0.1f, 0.2f, 0.3f};
    a.indices.Append(1);
    a.indices.Append(2);
    a.names.Append(string8u("x"));
    a.points.Append(vector3_float32{0, 0, 1});
    a.values.Append(0.5f);
    a.slots[2] = 9;
    a.uvs.items[a.uvs.count++] = {1, 2};
    a.code.chars[0] = 'k';
    a.code.length = 1;
    a.inner.label = string8u("in");
    a.items.AppendDefault()->id = 4;
    a.owned.Append(new test_inner());
    a.owned.items[0]->label = string8u("p");
    const std::string first = write_text({test_all::GetType(), &a});
    test_all b;
    ASSERT_TRUE(load_bytes(std::vector<uint8>(first.begin(), first.end()), {test_all::GetType(), &b}));
    EXPECT_EQ(write_text({test_all::GetType(), &b}), first);
    // A fixed list of vectors is written as parenthesized tuples each followed by a blank, and a
    // pointer list is named pointer_list_ with elements written like those of an object list.
    EXPECT_NE(first.find("        <[list_fixed_vector2_float32][uvs][(1 2) ]>\n"), std::string::npos);
    EXPECT_NE(first.find("        <[pointer_list_test_inner][owned][]\n"
                         "            <[test_inner][element][0]\n"),
              std::string::npos);
}

string8 units(std::initializer_list<uint16> list)
{
    // Built from raw UTF-16 units, so that a lone surrogate can be stored, which a string literal
    // would not give.
    string8 out;
    for (uint16 u : list)
        out.AppendUnit(u);
    return out;
}

// Values whose text the reader would give back otherwise are refused, the
// first one named by its path from the stored object; values the form holds
// ('[', '<', '>', line breaks, "//" inside a line, quote marks inside a list
// element) come back whole and write the same text again.
TEST(text_property_file, values_the_text_form_cannot_hold_are_refused_by_name)
{
    struct Case {
        const char* what;
        void (*set)(test_all&);
        const char* member;  // empty: the value is written whole
        const char* reason;  // how the reason begins
    };
    // A case with a member expects a refusal naming that member by its path, with dotted members
    // and indexed list elements. A case with an empty member expects the value to be written, read
    // back and written again unchanged.
    const Case kCases[] = {
        {"']' in a string",
         [](test_all& a) { a.title = string8("b<r>a[v]o"); }, "title", "holds ']'"},
        {"']' in a fixed string",
         [](test_all& a) { a.code = {}; a.code.chars[0] = ']'; a.code.length = 1; }, "code", "holds ']'"},
        {"CR in an embedded object's string",
         [](test_all& a) { a.inner.label = string8u("a\rb"); }, "inner.label", "holds a carriage return"},
        {"TAB in a list element's string",
         [](test_all& a) { a.items.AppendDefault(); a.items.AppendDefault()->label = string8u("a\tb"); },
         "items[1].label", "holds a tab"},
        {"']' in a pointee's string",
         [](test_all& a) { a.owned.Append(new test_inner()); a.owned.items[0]->label = string8u("x]"); },
         "owned[0].label", "holds ']'"},
        {"a line that begins with //",
         [](test_all& a) { a.title = string8("note\n  \n    // not a comment"); }, "title",
         "holds a line that begins with '//'"},
        {"a lone surrogate",
         [](test_all& a) { a.title = units({'a', 0xD800, 'b'}); }, "title", "holds half of a UTF-16"},
        {"a blank in a list of strings",
         [](test_all& a) { a.names.Append(string8u("x")); a.names.Append(string8u("a b")); }, "names[1]",
         "holds a blank"},
        {"an empty string in a list",
         [](test_all& a) { a.names.Append(string8u("x")); a.names.Append(string8u("")); }, "names[1]",
         "is empty"},
        {"a list element that opens a quote",
         [](test_all& a) { a.names.Append(string8u("\"q")); }, "names[0]", "begins with a quote mark"},
        {"'[', '<' and '>'",
         [](test_all& a) { a.title = string8("b<r>a[v>o"); a.inner.label = string8u("[x<y>"); }, "", ""},
        {"line breaks and // inside a line",
         [](test_all& a) { a.title = string8("two\nlines // not\n/x\n"); }, "", ""},
        {"a surrogate pair",
         [](test_all& a) { a.title = units({0xD83D, 0xDE00}); }, "", ""},
        {"quote marks and ')' inside list elements",
         [](test_all& a) { a.names.Append(string8u("a\"b")); a.names.Append(string8u("q)")); }, "", ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        test_all a;
        c.set(a);
        string8 text;
        jxtext_unwritable unwritable;
        // WriteText returns false when some value cannot be held, and records the first such
        // member and a reason in unwritable.
        const bool whole = jx2file::WriteText(text, {test_all::GetType(), &a}, &unwritable);
        if (*c.member != 0) {
            EXPECT_FALSE(whole);
            EXPECT_TRUE(unwritable.found);
            EXPECT_EQ(jxtest::text_of(unwritable.member), c.member);
            // rfind with position 0 finds the expected text only at the start, so this checks that
            // the reason begins with it.
            EXPECT_EQ(std::string(unwritable.reason).rfind(c.reason, 0), 0u) << unwritable.reason;
            continue;
        }
        ASSERT_TRUE(whole) << jxtest::text_of(unwritable.member) << " " << unwritable.reason;
        jxlist<uint8> bytes;
        // WriteText produces UTF-16 text; the loader is given its UTF-8 bytes.
        ASSERT_EQ(jxsysfile::Utf16ToUtf8(text, bytes, false), jxsysfile::kUtfOk);
        test_all b;
        jx2file loader;
        loader.file_name = jxpath(jxstring_view("memory"));
        // The loader reads these in-memory bytes through the general Load call.
        loader.contents = std::move(bytes);
        ASSERT_TRUE(loader.Load({test_all::GetType(), &b}));
        EXPECT_TRUE(b.title == a.title);
        EXPECT_EQ(b.inner.label, a.inner.label);
        ASSERT_EQ(b.names.count, a.names.count);
        for (uint64 i = 0; i < a.names.count; ++i)
            EXPECT_EQ(b.names.items[i], a.names.items[i]);
        string8 again;
        EXPECT_TRUE(jx2file::WriteText(again, {test_all::GetType(), &b}));
        // A second write matching the first shows the value came back whole.
        EXPECT_TRUE(again == text);
    }
}

std::string with_crlf_and_tabs(const std::string& text)
{
    // Prepends the UTF-8 byte-order mark, turns each LF into CRLF and each blank into a tab, so
    // the indentation becomes tabs as well.
    std::string out = "\xEF\xBB\xBF";
    for (char c : text) {
        if (c == '\n')
            out += "\r\n";
        else if (c == ' ')
            out += '\t';
        else
            out += c;
    }
    return out;
}

TEST(text_property_file, forgiving_reader)
{
    struct Case {
        const char* what;
        std::string text;
        uint32 want_a;
        const char* want_s;
        uint64 want_items;
    };
    const std::string golden = kGoldenText;
    // In these cases: a value ends at its first ']', so "x]y]" gives "x"; an element's own three
    // fields are not checked, and each entry makes one element; the short form puts [name][value]
    // pairs straight after the object's head. Bytes that are not valid UTF-8 are taken one char
    // per byte, while C3 A9 decodes to the same one char.
    const Case kCases[] = {
        {"crlf, tabs and byte-order mark", with_crlf_and_tabs(golden), 7, "abc", 1},
        {"comment lines",
         "<[file][][]\n// head comment\n  // x\n    <[test_golden][][]\n      // <[uint32][a][9]>\n"
         "        <[uint32][a][5]>\n    >\n>\n",
         5, "", 0},
        {"comment after the last entry on a line", "<[file][][]<[x][][]<[uint32][a][5]> // [s][zz]\n>>", 5, "", 0},
        {"comment inside a value stays", "<[file][][]<[x][][]<[string8u][s][a//b]>>>", 0, "a//b", 0},
        {"string cut at ]", "<[file][][]<[x][][]<[string8u][s][x]y]>>>", 0, "x", 0},
        {"root type name is not compared", "<[file][][]<[whatever][][]<[uint32][a][3]>>>", 3, "", 0},
        {"element lines may say anything",
         "<[file][][]<[x][][]<[list_x][items][]<[a][b][c]<[int32][id][1]>><[][][]>>>>", 0, "", 2},
        {"short member form", "<[file][][]<[x][][][a][12][s][q]>>", 12, "q", 0},
        {"unknown member skipped with nested entries",
         "<[file][][]<[x][][]<[list_y][nope][]<[y][element][0]<[uint32][a][99]>>><[uint32][a][8]>>>", 8, "", 0},
        {"head line only", "<[file][][]\n", 0, "", 0},
        {"the file's own '>' missing", "<[file][][]<[x][][]<[uint32][a][5]>>", 5, "", 0},
        {"latin-1 fallback", "<[file][][]<[x][][]<[string8u][s][\xE9t\xE9]>>>", 0, "\xE9t\xE9", 0},
        {"utf-8", "<[file][][]<[x][][]<[string8u][s][\xC3\xA9]>>>", 0, "\xE9", 0},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        test_golden g;
        ASSERT_TRUE(load_bytes(std::vector<uint8>(c.text.begin(), c.text.end()), {test_golden::GetType(), &g}));
        EXPECT_EQ(g.a, c.want_a);
        EXPECT_EQ(std::string(g.s.AsStringView()), c.want_s);
        EXPECT_EQ(g.items.count, c.want_items);
    }
}

// A text whose object is still open at its end was cut short: what follows
// the cut would silently keep its defaults, so it does not load.
TEST(text_property_file, text_that_ends_before_its_object_closes_does_not_load)
{
    // Each text ends with an entry or object still open. In the last, the '>' sits after "//" and
    // so belongs to a comment.
    const char* kCut[] = {
        "<[file][][]<[x]",                                                    // root line cut
        "<[file][][]<[x][][]",                                                // no member, no '>'
        "<[file][][]<[x][][]<[uint32][a][5",                                  // field open
        "<[file][][]<[x][][]<[uint32][a]>",                                   // third field missing
        "<[file][][]<[x][][]<[uint32][a][5]",                                 // value entry open
        "<[file][][]<[x][][]<[uint32][a][5]>",                                // object open
        "<[file][][]<[x][][]<[list_x][items][]<[a][b][c]<[int32][id][1]>",    // element and list open
        "<[file][][]<[x][][]<[list_x][items][]<[a][b][c]<[int32][id][1]>>",   // list open
        "<[file][][]<[x][][]<[list_y][nope][]<[y][element][0]>",              // unknown member open
        "<[file][][]<[x][][][a][12]",                                         // short form without value
        "<[file][][]<[x][][]<[uint32][a][5]> // >\n",                         // '>' inside a comment
    };
    for (const char* text : kCut) {
        SCOPED_TRACE(text);
        test_golden g;
        EXPECT_FALSE(load_bytes(std::string(text), {test_golden::GetType(), &g}));
    }

    // Every cut of the golden text, plain and with CRLF, tabs and a
    // byte-order mark, from inside the root type line up to its '>', fails;
    // a cut before the root line leaves the head alone and loads nothing,
    // and a cut after the root's '>' loads it all. Each cut is a copy of
    // its own, so the sanitizer sees any read past it.
    for (const std::string& whole : {std::string(kGoldenText), with_crlf_and_tabs(kGoldenText)}) {
        // root_open is where the object's line begins. root_close is the object's closing '>', the
        // last '>' before the file's own final one.
        const size_t root_open = whole.find("<[test_golden]");
        const size_t root_close = whole.rfind('>', whole.rfind('>') - 1);
        // Starts at 12, the length of the plain head line. A cut loads only if it ends at or
        // before root_open, where the object has not begun, or after root_close, where the object
        // is whole and only the file's '>' may be missing.
        for (size_t n = 12; n <= whole.size(); ++n) {
            SCOPED_TRACE(n);
            const std::vector<uint8> cut(whole.begin(), whole.begin() + n);
            test_golden g;
            const bool loaded = load_bytes(cut, {test_golden::GetType(), &g});
            EXPECT_EQ(loaded, n <= root_open || n > root_close);
            if (n > root_close) {
                EXPECT_EQ(g.items.count, 1u);
            }
        }
    }
}

TEST(text_property_file, short_files_and_other_heads)
{
    test_golden g;
    // An eleven-byte head that never completes its brackets is refused.
    EXPECT_FALSE(load_bytes(std::vector<uint8>{'<', '[', 'f', 'i', 'l', 'e', '[', ']', '[', ']', '['}, {test_golden::GetType(), &g}));
    // A head word other than file makes the bytes unreadable as text, and the refused load leaves
    // a at 0.
    const std::string not_text = "<[fil][][]<[x][][]<[uint32][a][5]>>>";
    EXPECT_FALSE(load_bytes(std::vector<uint8>(not_text.begin(), not_text.end()), {test_golden::GetType(), &g}));
    EXPECT_EQ(g.a, 0u);
}

}  // namespace
