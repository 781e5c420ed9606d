// Value nodes of node files: binary and text forms of every value type,
// their agreement with ComputeSize, flushing of denormal float32 values, the
// text rules of bool and the counted arrays, and the refusal of payloads
// that cannot hold their value.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "jx/reflect/node_file_module.h"
#include "node_file_test_support.h"
#include "jx/reflect/node_file_values.h"
#include "jx/reflect/type_ids.h"

using namespace jx;

using jxtest::hash_of;

namespace {

using node_ptr = std::unique_ptr<jxfile_node>;

node_ptr make(const char* type_name)
{
    return node_ptr(jxfile_create_node(jxfile_type_id_of_name(string8(type_name))));
}

std::string text_of(const jxfile_node& node)
{
    jxfile_text_writer writer;
    node.WriteText(writer);
    return std::string(writer.text.ToString8u().AsStringView());
}

jxlist<uint8> binary_of(const jxfile_node& node)
{
    jxlist<uint8> out;
    node.WriteBinary(out);
    return out;
}

std::vector<uint8> bytes(const jxlist<uint8>& l) { return std::vector<uint8>(l.items, l.items + l.count); }

template <class T>
std::vector<uint8> le(T v)
{
    std::vector<uint8> out(sizeof v);
    std::memcpy(out.data(), &v, sizeof v);
    return out;
}

std::vector<uint8> cat(std::initializer_list<std::vector<uint8>> parts)
{
    std::vector<uint8> out;
    for (const auto& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(node_file_values, every_type_reads_back_its_binary_and_text_forms)
{
    struct Case {
        const char* type;
        const char* text;       // read with ReadText
        const char* written;    // WriteText after a binary round trip
        uint64 payload_length;  // padded binary payload
    };
    const Case kCases[] = {
        // type               text                                  written                        payload
        {"bool",           "true",                              "true",                              8},
        {"bool",           "false",                             "false",                             8},
        {"int32",          "-5",                                "-5",                                8},
        {"int32",          "4294967297",                        "1",                                 8},  // low 32 bits
        {"uint32",         "4000000000",                        "4000000000",                        8},
        {"int64",          "-9000000000",                       "-9000000000",                       8},
        {"uint64",         "18446744073709551615",              "18446744073709551615",              8},
        {"float32",        "2.5",                               "2.5",                               8},
        {"float32",        "0.1",                               "0.100000001490116",                 8},
        {"float64",        "0.1",                               "0.1",                               8},
        {"jxvector3f",     "1 2.5 -3",                          "1 2.5 -3",                          16},
        {"jxvector3f",     "1",                                 "1 0 0",                             16},  // missing read 0
        {"jxvector4f",     "1 2 3 4",                           "1 2 3 4",                           16},
        {"jxmatrix3f",     "1 2 3 4 5 6 7 8 9",                 "1 2 3 4 5 6 7 8 9",                 40},
        {"jxmatrix4f",     "1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1",   "1 0 0 0 0 1 0 0 0 0 1 0 5 6 7 1",   64},
        {"jxvector3d",     "0.1 0.2 0.3",                       "0.1 0.2 0.3",                       24},
        {"jxvector4d",     "0.1 0.2 0.3 0.4",                   "0.1 0.2 0.3 0.4",                   32},
        {"jxmatrix3d",     "9 8 7 6 5 4 3 2 1",                 "9 8 7 6 5 4 3 2 1",                 72},
        {"jxmatrix4d",     "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16", 128},
        {"string8",        "abc",                               "abc",                               16},
        {"string8",        "exactly8",                          "exactly8",                          16},
        {"string8",        "",                                  "",                                  8},
        {"vecnuint8",      "3 1 2 255",                         "3 1 2 255",                         16},
        {"vecnuint16",     "2 65535 7",                         "2 65535 7",                         16},
        {"vecnuint32",     "1 4000000000",                      "1 4000000000",                      16},
        {"vecnint32",      "2 -1 4294967297",                   "2 -1 1",                            16},
        {"vecnfloat32",    "3 1 2.5 -4",                        "3 1 2.5 -4",                        24},
        {"vecnfloat64",    "2 0.1 -0.2",                        "2 0.1 -0.2",                        24},
        {"vecnjxvector3f", "2 1 2 3 4 5 6",                     "2 1 2 3 4 5 6",                     32},
        {"vecnjxvector4f", "1 1 2 3 4",                         "1 1 2 3 4",                         24},
        {"vecnfloat32",    "0",                                 "0",                                 8},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.type) + " '" + c.text + "'");
        node_ptr from_text = make(c.type);
        from_text->ReadText(string8(c.text));
        const jxlist<uint8> payload = binary_of(*from_text);
        EXPECT_EQ(payload.count, c.payload_length);
        const jxfile_tree_node lone{from_text.get()};
        EXPECT_EQ(from_text->ComputeSize(lone), 32 + c.payload_length);
        EXPECT_EQ(from_text->first_child_offset, 32 + c.payload_length);

        node_ptr from_binary = make(c.type);
        ASSERT_TRUE(from_binary->ReadBinary(payload.items, payload.count));
        EXPECT_EQ(text_of(*from_binary), c.written);
        EXPECT_EQ(bytes(binary_of(*from_binary)), bytes(payload));
    }
}

TEST(node_file_values, binary_payloads_are_laid_out_little_endian_and_padded)
{
    node_ptr v = make("jxvector3f");
    v->ReadText(string8("1 2.5 -3"));
    EXPECT_EQ(bytes(binary_of(*v)), cat({le(1.0f), le(2.5f), le(-3.0f), {0, 0, 0, 0}}));

    node_ptr s = make("string8");
    s->ReadText(string8("abc"));
    EXPECT_EQ(bytes(binary_of(*s)), cat({le(uint64(3)), {'a', 'b', 'c', 0, 0, 0, 0, 0}}));
    const jxfile_tree_node lone{s.get()};
    EXPECT_EQ(s->ComputeSize(lone), 48u);
    EXPECT_EQ(s->first_child_offset, 48u);

    node_ptr wide = make("string8");
    wide->ReadText(string8(2, reinterpret_cast<const uint16*>(u"a\u263A")));
    EXPECT_EQ(bytes(binary_of(*wide)), cat({le(uint64(2)), {'a', '?', 0, 0, 0, 0, 0, 0}}));

    node_ptr b = make("bool");
    b->ReadText(string8("true"));
    EXPECT_EQ(bytes(binary_of(*b)), le(uint64(1)));

    node_ptr i = make("int32");
    i->ReadText(string8("-2"));
    EXPECT_EQ(bytes(binary_of(*i)), cat({le(int32(-2)), {0, 0, 0, 0}}));

    node_ptr h = make("jxstringhash");
    h->ReadText(string8("mesh"));
    EXPECT_EQ(bytes(binary_of(*h)), le(hash_of("mesh")));
    EXPECT_EQ(text_of(*h), std::to_string(hash_of("mesh")));

    node_ptr a = make("vecnuint16");
    a->ReadText(string8("3 1 2 3"));
    EXPECT_EQ(bytes(binary_of(*a)), cat({le(uint64(3)), le(uint16(1)), le(uint16(2)), le(uint16(3)), {0, 0}}));
}

TEST(node_file_values, a_node_size_counts_its_children)
{
    node_ptr parent = make("string8");
    parent->ReadText(string8("abc"));  // 48
    node_ptr first = make("int32");      // 40
    node_ptr second = make("vecnuint8");
    second->ReadText(string8("9 1 2 3 4 5 6 7 8 9"));  // 32 + 8 + 16
    jxfile_tree_node p{parent.get()}, c1{first.get()}, c2{second.get()};
    p.AppendChild(&c1);
    p.AppendChild(&c2);
    EXPECT_EQ(parent->ComputeSize(p), 48u + 40u + 56u);
    EXPECT_EQ(second->node_size, 56u);
}

TEST(node_file_values, string_hash_nodes_read_the_hash_of_a_string_payload)
{
    struct Case {
        const char* what;
        std::vector<uint8> payload;
        uint64 want;
    };
    const Case kCases[] = {
        {"string",          cat({le(uint64(4)), {'m', 'e', 's', 'h', 0, 0, 0, 0}}), hash_of("mesh")},
        {"empty string",    le(uint64(0)),                                          hash_of("")},
        // The node's own binary form: the hash alone, 8 bytes that cannot
        // hold a string of that length.
        {"hash as written", le(hash_of("mesh")),                                    hash_of("mesh")},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        node_ptr h = make("jxstringhash");
        ASSERT_TRUE(h->ReadBinary(c.payload.data(), c.payload.size()));
        EXPECT_EQ(jxfile_node_as<jxfile_value_node<jxstringhash>>(h.get())->value.value, c.want);
    }
}

TEST(node_file_values, string_hash_nodes_read_back_what_they_write)
{
    node_ptr written = make("jxstringhash");
    written->ReadText(string8("geometry_reference"));
    const jxlist<uint8> payload = binary_of(*written);
    ASSERT_EQ(payload.count, 8u);
    node_ptr read = make("jxstringhash");
    ASSERT_TRUE(read->ReadBinary(payload.items, payload.count));
    EXPECT_EQ(jxfile_node_as<jxfile_value_node<jxstringhash>>(read.get())->value.value,
              hash_of("geometry_reference"));
}

TEST(node_file_values, denormal_float32_values_read_as_positive_zero)
{
    struct Case {
        uint32 bits;
        uint32 want;
    };
    const Case kCases[] = {
        {0x00000001u, 0x00000000u},  // smallest denormal
        {0x80000001u, 0x00000000u},  // negative denormal: +0
        {0x007FFFFFu, 0x00000000u},  // largest denormal
        {0x80000000u, 0x80000000u},  // -0 stays
        {0x00800000u, 0x00800000u},  // smallest normal stays
        {0x7F800001u, 0x7F800001u},  // NaN stays
        {0xFF800000u, 0xFF800000u},  // -infinity stays
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.bits);
        node_ptr f = make("float32");
        const std::vector<uint8> payload = cat({le(c.bits), {0, 0, 0, 0}});
        ASSERT_TRUE(f->ReadBinary(payload.data(), payload.size()));
        uint32 got = 0;
        std::memcpy(&got, f->payload, 4);
        EXPECT_EQ(got, c.want);

        // The components of vectors and matrices too.
        node_ptr m = make("jxmatrix4f");
        std::vector<uint8> matrix;
        for (int i = 0; i < 16; ++i)
            matrix = cat({matrix, le(i == 7 ? c.bits : 0x3F800000u)});
        ASSERT_TRUE(m->ReadBinary(matrix.data(), matrix.size()));
        std::memcpy(&got, static_cast<const uint8*>(m->payload) + 28, 4);
        EXPECT_EQ(got, c.want);
    }

    // Neither float64 values nor array elements are flushed.
    node_ptr d = make("float64");
    const std::vector<uint8> tiny = le(uint64(1));
    ASSERT_TRUE(d->ReadBinary(tiny.data(), tiny.size()));
    EXPECT_EQ(*static_cast<const uint64*>(d->payload), 1u);
    node_ptr a = make("vecnfloat32");
    const std::vector<uint8> array = cat({le(uint64(1)), le(0x00000001u), {0, 0, 0, 0}});
    ASSERT_TRUE(a->ReadBinary(array.data(), array.size()));
    uint32 element = 0;
    std::memcpy(&element, a->GetData(), 4);
    EXPECT_EQ(element, 1u);
}

TEST(node_file_values, bool_text_is_true_only_for_true_after_blanks)
{
    struct Case {
        const char* text;
        bool want;
    };
    const Case kCases[] = {
        {"true", true},   {"  true", true}, {"truex", true},  {"True", false}, {"TRUE", false},
        {"", false},      {"tru", false},   {"\ttrue", false}, {"1", false},    {" ", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.text);
        node_ptr b = make("bool");
        b->ReadText(string8(c.text));
        EXPECT_EQ(*static_cast<const bool*>(b->payload), c.want);
    }
    // Binary: a uint32, non-zero is true.
    node_ptr b = make("bool");
    const std::vector<uint8> payload = cat({le(0x00010000u), {0, 0, 0, 0}});
    ASSERT_TRUE(b->ReadBinary(payload.data(), payload.size()));
    EXPECT_TRUE(*static_cast<const bool*>(b->payload));
}

TEST(node_file_values, array_text_counts_only_the_elements_present)
{
    struct Case {
        const char* type;
        const char* text;
        const char* written;
    };
    const Case kCases[] = {
        // type               text                          written
        {"vecnuint8",      "2 7 300",                    "2 7 44"},          // low 8 bits
        {"vecnfloat32",    "1 5 6",                      "1 5"},             // count below the tokens
        {"vecnfloat32",    "1000000000000 5 6",          "2 5 6"},           // count above: cut
        {"vecnfloat32",    "-1 5",                       "1 5"},             // a wrapped count
        {"vecnjxvector3f", "2 1 2 3 4",                  "2 1 2 3 4 0 0"},   // a started element counts
        {"vecnjxvector3f", "5 1 2 3 4 5 6",              "2 1 2 3 4 5 6"},
        {"vecnfloat32",    "3 1\t2 3",                   "2 1 3"},           // only blanks separate
        {"vecnfloat32",    "   2   1    2  ",            "2 1 2"},
        {"vecnuint32",     "",                           "0"},
        {"vecnuint32",     "x 1 2",                      "0"},               // no count
        {"vecnint32",      "2 abc -7",                   "2 0 -7"},          // a token that does not parse
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.type) + " '" + c.text + "'");
        node_ptr a = make(c.type);
        a->ReadText(string8(c.text));
        EXPECT_TRUE(a->owns_payload);
        EXPECT_EQ(text_of(*a), c.written);
    }

    node_ptr v = make("vecnjxvector3f");
    v->ReadText(string8("2 1 2 3 4 5 6"));
    ASSERT_EQ(v->GetCount(), 2u);
    const auto* e = jxfile_node_as<jxfile_vecn_node<vector3_float32>>(v.get())->Elements();
    EXPECT_EQ(e[1].x, 4);
    EXPECT_EQ(e[1].z, 6);
}

TEST(node_file_values, arrays_without_a_value_are_empty)
{
    node_ptr a = make("vecnfloat32");
    EXPECT_EQ(a->GetCount(), 0u);
    EXPECT_EQ(a->GetData(), nullptr);
    EXPECT_EQ(text_of(*a), "0");
    EXPECT_EQ(bytes(binary_of(*a)), le(uint64(0)));
    const jxfile_tree_node lone{a.get()};
    EXPECT_EQ(a->ComputeSize(lone), 40u);

    auto* typed = dynamic_cast<jxfile_vecn_node<uint16>*>(make("vecnuint16").release());
    ASSERT_NE(typed, nullptr);
    const uint16 values[] = {5, 6, 7};
    typed->Assign(values, 3);
    EXPECT_EQ(typed->GetCount(), 3u);
    EXPECT_EQ(typed->Elements()[2], 7);
    EXPECT_TRUE(typed->owns_payload);
    delete typed;
}

TEST(node_file_values, binary_arrays_point_into_the_given_bytes)
{
    const std::vector<uint8> payload = cat({le(uint64(2)), le(uint32(10)), le(uint32(20))});
    node_ptr a = make("vecnuint32");
    ASSERT_TRUE(a->ReadBinary(payload.data(), payload.size()));
    EXPECT_FALSE(a->owns_payload);
    EXPECT_EQ(a->GetData(), payload.data() + 8);
    EXPECT_EQ(a->GetCount(), 2u);
}

TEST(node_file_values, payloads_that_cannot_hold_their_value_are_refused)
{
    struct Case {
        const char* type;
        std::vector<uint8> payload;
        uint64 claimed;  // length handed to ReadBinary (0: the payload's)
    };
    const Case kCases[] = {
        {"int32",          {},                                              0},
        {"bool",           {1, 0, 0},                                       0},
        {"jxvector3f",     cat({le(1.0f), le(2.0f)}),                       0},
        {"jxmatrix4d",     std::vector<uint8>(120),                         0},
        {"string8",        {3, 0, 0, 0},                                    0},  // no length
        {"string8",        cat({le(uint64(9)), {'a', 'b', 'c', 0, 0, 0, 0, 0}}), 0},  // past the payload
        {"string8",        cat({le(~uint64(0)), {'a', 0, 0, 0, 0, 0, 0, 0}}), 0},
        {"jxstringhash",   cat({le(uint64(17)), std::vector<uint8>(8)}),    0},
        {"vecnuint8",      {1, 0, 0, 0},                                    0},  // no count
        {"vecnuint32",     cat({le(uint64(3)), le(uint32(1)), le(uint32(2))}), 0},
        {"vecnfloat64",    cat({le(uint64(1) << 61), le(0.0)}),             0},  // count * 8 wraps
        {"vecnuint8",      cat({le(uint64(1) << 32), le(uint64(0))}),       (uint64(1) << 32) + 8},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        node_ptr n = make(c.type);
        // Each payload in its own allocation, so that an over-read shows.
        std::unique_ptr<uint8[]> copy(new uint8[c.payload.size() + 1]);
        if (!c.payload.empty())
            std::memcpy(copy.get(), c.payload.data(), c.payload.size());
        EXPECT_FALSE(n->ReadBinary(copy.get(), c.claimed != 0 ? c.claimed : c.payload.size()));
    }

    // A string stops at its first zero byte.
    node_ptr s = make("string8");
    const std::vector<uint8> payload = cat({le(uint64(5)), {'a', 'b', 0, 'c', 'd', 0, 0, 0}});
    ASSERT_TRUE(s->ReadBinary(payload.data(), payload.size()));
    EXPECT_EQ(text_of(*s), "ab");
}

}  // namespace
