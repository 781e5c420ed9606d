// The node-file module: registered and computed type ids, name hashes, node
// creation by type id, the module object and the package key setting.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "jx/reflect/node_file_module.h"
#include "node_file_test_support.h"
#include "jx/reflect/node_file_values.h"
#include "jx/foundation/sha1.h"
#include "jx/reflect/type_ids.h"

using namespace jx;

using jxtest::hash_of;

namespace {

// Compares the node's dynamic type exactly, so a node of a derived class does not match.
template <class Node>
bool is(const jxfile_node* node)
{
    return typeid(*node) == typeid(Node);
}

// The SHA-1 fold of a byte string, as the fixed ids of "file" and six
// companions were made.
uint64 fold_of_bytes(const std::string& bytes)
{
    // Byte i of the id is d[i] ^ d[i+8], also XORed with d[i+16] for i below 4, so all 20 digest
    // bytes count; byte 0 goes lowest.
    const std::array<uint8, 20> d = jxsha1_result(bytes.data(), bytes.size()).GetDigest();
    uint64 id = 0;
    for (int i = 0; i < 8; ++i)
        id |= uint64(uint8(d[i] ^ d[i + 8] ^ (i < 4 ? d[i + 16] : 0))) << (8 * i);
    return id;
}

// Reinterprets the UTF-16 code units as uint16 and builds a string8 of that many units.
string8 units(const std::u16string& s) { return string8(s.size(), reinterpret_cast<const uint16*>(s.data())); }

TEST(node_file_module, registered_names_have_fixed_ids_and_node_classes)
{
    struct Case {
        const char* name;
        uint64 id;
        bool (*made_by)(const jxfile_node*);
    };
    const Case kCases[] = {
        // name              id                                 node class
        {"file",           0x553cf4296aab1edcull,  is<jxfile_node>},
        {"compress",       0xda0977ba6de84e16ull,  is<jxfile_node>},
        {"dictionary",     0x64f3e3ea7ade1031ull,  is<jxfile_node>},
        {"generic",        0x8556c55368cf7e85ull,  is<jxfile_node>},
        {"bool",           0xc101010101010101ull,  is<jxfile_value_node<bool>>},
        {"int32",          0xc34634723ed123a2ull,  is<jxfile_value_node<int32>>},
        {"uint32",         0xc23e709884af8c9eull,  is<jxfile_value_node<uint32>>},
        {"int64",          0x9fde9219ac209addull,  is<jxfile_value_node<int64>>},
        {"uint64",         0xf382702ad28e62bcull,  is<jxfile_value_node<uint64>>},
        {"float32",        0xb8eaac75a0647f08ull,  is<jxfile_value_node<float32>>},
        {"float64",        0xb82349a9e5cba34full,  is<jxfile_value_node<float64>>},
        {"jxvector3f",     0xa343cd24ade23425ull,  is<jxfile_value_node<vector3_float32>>},
        {"jxvector4f",     0x64457f37658e3789ull,  is<jxfile_value_node<vector4_float32>>},
        {"jxmatrix3f",     0xa318431234564758ull,  is<jxfile_value_node<matrix3_float32>>},
        {"jxmatrix4f",     0xa428431234564758ull,  is<jxfile_value_node<matrix4_float32>>},
        {"jxvector3d",     0xa343a2d3a4c23425ull,  is<jxfile_value_node<vector3_float64>>},
        {"jxvector4d",     0x6445a21d8de3a4c9ull,  is<jxfile_value_node<vector4_float64>>},
        {"jxmatrix3d",     0xa318435745784758ull,  is<jxfile_value_node<matrix3_float64>>},
        {"jxmatrix4d",     0x39890127a0ef821aull,  is<jxfile_value_node<matrix4_float64>>},
        {"string8",        0xa428768cbd736e62ull,  is<jxfile_value_node<string8>>},
        {"jxstringhash",   0xa19fe82145ac8924ull,  is<jxfile_value_node<jxstringhash>>},
        {"vecnuint8",      0xaf71235123426888ull,  is<jxfile_vecn_node<uint8>>},
        {"vecnuint16",     0xab74e35153b48b43ull,  is<jxfile_vecn_node<uint16>>},
        {"vecnuint32",     0xaf72e25d5a346b42ull,  is<jxfile_vecn_node<uint32>>},
        {"vecnint32",      0xaf7822e52657d842ull,  is<jxfile_vecn_node<int32>>},
        {"vecnfloat32",    0xafea342342429bb2ull,  is<jxfile_vecn_node<float32>>},
        {"vecnfloat64",    0xdd64a342cfea2933ull,  is<jxfile_vecn_node<float64>>},
        {"vecnjxvector3f", 0xa4f5e7c293abd5bbull,  is<jxfile_vecn_node<vector3_float32>>},
        {"vecnjxvector4f", 0xa3464f5e7c29cc64ull,  is<jxfile_vecn_node<vector4_float32>>},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(jxfile_type_id_of_name(string8(c.name)), c.id);
        // Every registered id creates its own node class, with default header fields: the default
        // name hash, node_size 32 and not expanded.
        std::unique_ptr<jxfile_node> node(jxfile_create_node(c.id));
        EXPECT_TRUE(c.made_by(node.get()));
        EXPECT_EQ(node->type_id, c.id);
        EXPECT_EQ(node->name_hash, kNodeDefaultNameHash);
        EXPECT_EQ(node->node_size, 32u);
        EXPECT_FALSE(node->IsExpanded());
    }
}

TEST(node_file_module, seven_fixed_ids_are_folds_of_the_names_bytes)
{
    // For these seven the id equals the fold of the name's plain 8-bit bytes; the other registered
    // ids are only checked against their fixed values.
    for (const char* name : {"file", "compress", "dictionary", "generic", "uint32", "float32", "string8"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(jxfile_type_id_of_name(string8(name)), fold_of_bytes(name));
    }
}

TEST(node_file_module, unregistered_names_get_the_fold_of_their_units)
{
    // An unregistered name is folded from its units in the wide layout laid out in the next test,
    // so its id differs from the 8-bit fold; the same name gives the same id, and creating a node
    // for it falls back to a plain jxfile_node.
    const uint64 abc = jxfile_type_id_of_name(string8("abc"));
    EXPECT_EQ(abc, 0x41f04cb792c2aaf8ull);
    EXPECT_NE(abc, fold_of_bytes("abc"));  // 0x0643563fdac3778f: the 8-bit fold
    EXPECT_EQ(jxfile_type_id_of_name(string8("abc")), abc);
    std::unique_ptr<jxfile_node> node(jxfile_create_node(abc));
    EXPECT_TRUE(is<jxfile_node>(node.get()));
    EXPECT_EQ(node->type_id, abc);

    // Names are matched exactly: "Int32" is not "int32".
    EXPECT_NE(jxfile_type_id_of_name(string8("Int32")), jxtype_id::kInt32);
    // The empty name folds the empty message.
    EXPECT_EQ(jxfile_type_id_of_name(string8()), fold_of_bytes(""));
}

TEST(node_file_module, long_and_wide_names_fold_their_first_511_units)
{
    // Four bytes per unit of the name, at most 1024, of which the first 511
    // units count.
    const std::u16string x511(511, u'x');
    // Units after the first 511 do not count: 511 x followed by 89 y gives the same id as 511 x
    // alone.
    EXPECT_EQ(jxfile_type_id_of_name(units(x511 + std::u16string(89, u'y'))), jxfile_type_id_of_name(units(x511)));
    const auto x_units = [](int count, int bytes) {
        std::string s(bytes, '\0');
        for (int i = 0; i < count; ++i)
            s[2 * i] = 'x';
        return s;
    };
    // The hashed bytes are the units as little-endian pairs followed by as many zero bytes, 4
    // bytes per unit up to 1024: 255 units give 1020 bytes, 256 give 1024, and 300 units give
    // their 600 unit bytes plus 424 zeros.
    EXPECT_EQ(jxfile_type_id_of_name(units(std::u16string(255, u'x'))), fold_of_bytes(x_units(255, 1020)));
    EXPECT_EQ(jxfile_type_id_of_name(units(std::u16string(256, u'x'))), fold_of_bytes(x_units(256, 1024)));
    EXPECT_EQ(jxfile_type_id_of_name(units(std::u16string(300, u'x'))), fold_of_bytes(x_units(300, 1024)));

    // The 1024 hashed bytes of a 600-unit name, laid out by hand.
    std::u16string name(600, u'n');
    name[3] = u'\u263A';  // a unit of 256 or more reads '?'
    std::string bytes(1024, '\0');
    // 511 units take 1022 bytes, leaving the last 2 of the 1024 as zeros.
    for (int i = 0; i < 511; ++i)
        bytes[2 * i] = i == 3 ? '?' : 'n';
    EXPECT_EQ(jxfile_type_id_of_name(units(name)), fold_of_bytes(bytes));

    // A short name: its units little-endian, then as many zero bytes.
    const std::string ab = std::string("a\0b\0", 4) + std::string(4, '\0');
    EXPECT_EQ(jxfile_type_id_of_name(units(u"ab")), fold_of_bytes(ab));
}

TEST(node_file_module, name_hashes_are_the_engine_hash_of_the_low_bytes)
{
    // The name hash of "mesh" is the engine's stringhash of its bytes.
    EXPECT_EQ(jxfile_name_hash_of(string8("mesh")), hash_of("mesh"));
    EXPECT_EQ(jxfile_name_hash_of(string8("mesh")), hash_of("mesh"));  // from the cache
    // The empty name gives the empty-record hash.
    EXPECT_EQ(jxfile_name_hash_of(string8()), jxrecord_hash::kEmpty);
    // High bytes are ignored; a low byte of 0x80 or more enters signed.
    EXPECT_EQ(jxfile_name_hash_of(units(u"a\u01E9")), hash_of("a\xE9"));
}

TEST(node_file_module, new_nodes_carry_the_padded_payload_of_their_type)
{
    struct Case {
        uint64 id;
        uint64 first_child_offset;
    };
    // Each offset is the 32-byte header plus the payload rounded up to 8: a vector3 of float32 is
    // 12 bytes, padded to 16, giving 48; a matrix3 of float32 is 36, padded to 40, giving 72; a
    // bool is 1, padded to 8, giving 40.
    const Case kCases[] = {
        // id                           32 + padded payload
        {jxtype_id::kBool,            40},
        {jxtype_id::kInt32,           40},
        {jxtype_id::kFloat64,         40},
        {jxtype_id::kVector3Float32,  48},
        {jxtype_id::kVector4Float32,  48},
        {jxtype_id::kMatrix3Float32,  72},
        {jxtype_id::kMatrix4Float32,  96},
        {jxtype_id::kVector3Float64,  56},
        {jxtype_id::kVector4Float64,  64},
        {jxtype_id::kMatrix3Float64,  104},
        {jxtype_id::kMatrix4Float64,  160},
        {jxtype_id::kString8,         40},
        {jxtype_id::kStringHash,      40},
        {jxtype_id::kVecnUInt8,       40},
        {jxtype_id::kNodeFile,        32},
        {jxtype_id::kNodeDictionary,  32},
        {0x1234,                      32},  // unknown id: a plain node
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.id);
        std::unique_ptr<jxfile_node> node(jxfile_create_node(c.id));
        EXPECT_EQ(node->first_child_offset, c.first_child_offset);
        EXPECT_EQ(node->type_id, c.id);
    }

    std::unique_ptr<jxfile_node> v(jxfile_create_node(jxtype_id::kVector3Float32));
    // A value node points its payload at its own value member and does not own it; it counts one
    // value and exposes no separate data block.
    const auto* vector = jxfile_node_as<jxfile_value_node<vector3_float32>>(v.get());
    ASSERT_NE(vector, nullptr);
    EXPECT_EQ(vector->value.x, 0);
    EXPECT_EQ(vector->value.y, 0);
    EXPECT_EQ(vector->value.z, 0);
    EXPECT_EQ(v->payload, &vector->value);
    EXPECT_FALSE(v->owns_payload);
    EXPECT_EQ(v->GetCount(), 1u);
    EXPECT_EQ(v->GetData(), nullptr);

    std::unique_ptr<jxfile_node> m(jxfile_create_node(jxtype_id::kMatrix4Float64));
    const auto& matrix = jxfile_node_as<jxfile_value_node<matrix4_float64>>(m.get())->value;
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(matrix.m[i], i % 5 == 0 ? 1.0 : 0.0) << i;
}

TEST(node_file_module, the_module_is_jxfile_of_priority_4_and_builds_the_registry)
{
    jxfile_module module;  // registers itself; the list is this test's
    EXPECT_STREQ(module.GetName(), "jxfile");
    EXPECT_EQ(module.GetPriority(), 4);
    EXPECT_EQ(module.Init(), 1);
    EXPECT_EQ(jxfile_type_registry::Build(), 1);  // again: nothing changes
    // After Build, registered names resolve through the registry.
    EXPECT_EQ(jxfile_type_id_of_name(string8("int32")), jxtype_id::kInt32);
}

TEST(node_file_module, package_keys_are_a_setting_that_must_be_complete)
{
    jxfile_package_keys keys;
    // The keys are process-wide, so the test starts by clearing them.
    jxfile_module::ClearPackageKeys();
    EXPECT_FALSE(jxfile_module::GetPackageKeys(keys));

    jxfile_package_keys partial;
    partial.header_key = string8u("a");
    partial.body_key_outer = string8u("b");
    // Two of the three parts are set; the keys stay unavailable until body_key_inner is set too.
    jxfile_module::SetPackageKeys(partial);
    EXPECT_FALSE(jxfile_module::GetPackageKeys(keys));

    partial.body_key_inner = string8u("c");
    jxfile_module::SetPackageKeys(partial);
    ASSERT_TRUE(jxfile_module::GetPackageKeys(keys));
    EXPECT_TRUE(keys.header_key == string8u("a"));
    EXPECT_TRUE(keys.body_key_inner == string8u("c"));

    jxfile_module::ClearPackageKeys();
    EXPECT_FALSE(jxfile_module::GetPackageKeys(keys));
}

TEST(node_file_module, lookups_from_many_threads_agree)
{
    // Every thread asks for the same new names; each must get the fold.
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i)
        names.push_back("threaded_type_" + std::to_string(i));
    std::vector<std::vector<uint64>> ids(4);
    std::vector<std::thread> threads;
    for (auto& out : ids) {
        threads.emplace_back([&names, &out] {
            for (const std::string& name : names) {
                const string8 s(name.c_str());
                // Each thread records the id XOR the name hash for every name and creates and
                // deletes a node in between, so lookups and node creation run concurrently.
                out.push_back(jxfile_type_id_of_name(s) ^ jxfile_name_hash_of(s));
                delete jxfile_create_node(jxtype_id::kString8);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
    for (size_t i = 0; i < names.size(); ++i) {
        // The expected value is built on the main thread: each character as a low byte and a zero
        // byte, then as many zero bytes again, folded and XORed with the stringhash of the 8-bit
        // name.
        const std::u16string wide(names[i].begin(), names[i].end());
        std::string bytes;
        for (char16_t u : wide)
            bytes += std::string{char(u), '\0'};
        bytes += std::string(bytes.size(), '\0');
        const uint64 want = fold_of_bytes(bytes) ^ jxstringhash(names[i].c_str(), names[i].size()).value;
        // All four threads must agree with it for every name.
        for (const auto& out : ids)
            ASSERT_EQ(out[i], want) << names[i];
    }
}

}  // namespace
