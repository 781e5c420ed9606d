/*
 * Checks type descriptors against values worked out here: the fixed ids and names of the built-in
 * types, the id constants, the ids of reflected classes, the default objects that descriptors
 * create, and member lookup with offsets. fnv1a_with_zero recomputes the name hash locally, so a
 * name-derived id is checked without relying on the hashing under test. Objects from
 * CreateInstance are always returned through the same descriptor's DestroyInstance.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "jx/reflect/file_compressed.h"
#include "jx/reflect/member_descriptor.h"
#include "test_types.h"
#include "jx/reflect/type_ids.h"
#include "jx/reflect/value_types.h"

using namespace jx;

namespace {

// FNV-1a 64 over the name and one zero byte, computed here independently.
uint64 fnv1a_with_zero(const char* name)
{
    // Start value and multiplier are the FNV-1a 64 offset basis and prime.
    uint64 h = 0xcbf29ce484222325ull;
    for (const char* p = name;; ++p) {
        // Each char goes through int8 before widening, so bytes of 0x80 and above are
        // sign-extended and flip the upper 56 bits too; plain ASCII names are unaffected.
        h ^= uint64(int64(int8_t(*p)));
        h *= 0x100000001b3ull;
        // The terminator is hashed before the loop stops, so even the empty name mixes in one zero
        // byte.
        if (*p == 0)
            break;
    }
    return h;
}

// Copies exactly length characters, so the name needs no terminator.
std::string name_of(const jxtype_descriptor* type) { return std::string(type->name.data, type->name.length); }

// Each built-in descriptor must carry its fixed id and its name, and its name hash must equal
// fnv1a_with_zero of that name; the three fixed-text sizes share one id, the hash of jxstringt8c,
// while their name is stringt8c.
TEST(type_ids, builtin_descriptors_carry_the_fixed_ids_and_names)
{
    struct Case {
        const jxtype_descriptor* type;
        uint64 id;
        const char* name;
    };
    const Case kCases[] = {
        //  descriptor                              id                         name
        {   jxtype_of<bool>(),                      0xc101010101010101ull,     "bool"               },
        {   jxtype_of<uint8>(),                     0x020202020256769eull,     "uint8"              },
        {   jxtype_of<int32>(),                     0xc34634723ed123a2ull,     "int32"              },
        {   jxtype_of<uint32>(),                    0xc23e709884af8c9eull,     "uint32"             },
        {   jxtype_of<int64>(),                     0x9fde9219ac209addull,     "int64"              },
        {   jxtype_of<uint64>(),                    0xf382702ad28e62bcull,     "uint64"             },
        {   jxtype_of<float32>(),                   0xb8eaac75a0647f08ull,     "float32"            },
        {   jxtype_of<float64>(),                   0xb82349a9e5cba34full,     "float64"            },
        {   jxtype_of<vector2_float32>(),           0x8a8e9f739a901835ull,     "vector2_float32"    },
        {   jxtype_of<vector2_float64>(),           0xba736781080a9c0full,     "vector2_float64"    },
        {   jxtype_of<vector3_float32>(),           0xa343cd24ade23425ull,     "vector3_float32"    },
        {   jxtype_of<vector3_float64>(),           0xa343a2d3a4c23425ull,     "vector3_float64"    },
        {   jxtype_of<vector4_float32>(),           0x64457f37658e3789ull,     "vector4_float32"    },
        {   jxtype_of<matrix4_float64>(),           0x39890127a0ef821aull,     "matrix4_float64"    },
        {   jxtype_of<string8>(),                   0xa428768cbd736e62ull,     "string8"            },
        {   jxtype_of<string8u>(),                  0xbdd1ac684b2ddb9dull,     "string8u"           },
        {   jxtype_of<quaternion_float64>(),        0xbaaff7597da4879aull,     "quaternion_float64" },
        {   jxtype_of<jxstringt8c<8>>(),            fnv1a_with_zero("jxstringt8c"), "stringt8c"     },
        {   jxtype_of<jxstringt8c<12>>(),           fnv1a_with_zero("jxstringt8c"), "stringt8c"     },
        {   jxtype_of<jxstringt8c<16>>(),           fnv1a_with_zero("jxstringt8c"), "stringt8c"     },
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.type->type_id, c.id);
        EXPECT_EQ(name_of(c.type), c.name);
        EXPECT_EQ(c.type->name.hash.value, fnv1a_with_zero(c.name));
        EXPECT_EQ(c.type, c.type->type_id == c.id ? c.type : nullptr);
    }
}

// Pins each constant to its table value, then checks the ones that are hashes of a name; kString8
// is shown not to be one, so ids can't in general be rebuilt from names.
TEST(type_ids, constants_header_matches_the_shared_table)
{
    struct Case {
        uint64 constant;
        uint64 want;
    };
    const Case kCases[] = {
        {jxtype_id::kBool, 0xc101010101010101ull},          {jxtype_id::kUInt8, 0x020202020256769eull},
        {jxtype_id::kInt8, 0xc324212624272126ull},          {jxtype_id::kInt16, 0xc34164716ed123a2ull},
        {jxtype_id::kUInt16, 0xc231609164af169eull},        {jxtype_id::kInt32, 0xc34634723ed123a2ull},
        {jxtype_id::kUInt32, 0xc23e709884af8c9eull},        {jxtype_id::kInt64, 0x9fde9219ac209addull},
        {jxtype_id::kUInt64, 0xf382702ad28e62bcull},        {jxtype_id::kFloat32, 0xb8eaac75a0647f08ull},
        {jxtype_id::kFloat64, 0xb82349a9e5cba34full},       {jxtype_id::kVector2Float32, 0x8a8e9f739a901835ull},
        {jxtype_id::kVector2Float64, 0xba736781080a9c0full}, {jxtype_id::kVector3Float32, 0xa343cd24ade23425ull},
        {jxtype_id::kVector3Float64, 0xa343a2d3a4c23425ull}, {jxtype_id::kVector4Float32, 0x64457f37658e3789ull},
        {jxtype_id::kVector4Float64, 0x6445a21d8de3a4c9ull}, {jxtype_id::kMatrix3Float32, 0xa318431234564758ull},
        {jxtype_id::kMatrix3Float64, 0xa318435745784758ull}, {jxtype_id::kMatrix4Float32, 0xa428431234564758ull},
        {jxtype_id::kMatrix4Float64, 0x39890127a0ef821aull}, {jxtype_id::kString8, 0xa428768cbd736e62ull},
        {jxtype_id::kStringHash, 0xa19fe82145ac8924ull},    {jxtype_id::kVecnUInt8, 0xaf71235123426888ull},
        {jxtype_id::kVecnUInt16, 0xab74e35153b48b43ull},    {jxtype_id::kVecnInt32, 0xaf7822e52657d842ull},
        {jxtype_id::kVecnUInt32, 0xaf72e25d5a346b42ull},    {jxtype_id::kVecnFloat32, 0xafea342342429bb2ull},
        {jxtype_id::kVecnFloat64, 0xdd64a342cfea2933ull},   {jxtype_id::kVecnVector3f, 0xa4f5e7c293abd5bbull},
        {jxtype_id::kVecnVector4f, 0xa3464f5e7c29cc64ull},  {jxtype_id::kNodeFile, 0x553cf4296aab1edcull},
        {jxtype_id::kNodeCompress, 0xda0977ba6de84e16ull},  {jxtype_id::kNodeDictionary, 0x64f3e3ea7ade1031ull},
        {jxtype_id::kNodeGeneric, 0x8556c55368cf7e85ull},   {jxtype_id::kFileCompressed, 0xb7eb3cb7c724feb5ull},
        {jxrecord_hash::kRoot, 0xec5f6d20cb86e3c3ull},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.constant, c.want);
    // The hashed ids are the hashes of their names.
    EXPECT_EQ(jxtype_id::kString8u, fnv1a_with_zero("string8u"));
    EXPECT_EQ(jxtype_id::kQuaternionFloat64, fnv1a_with_zero("quaternion_float64"));
    EXPECT_EQ(jxtype_id::kStringT8c, fnv1a_with_zero("jxstringt8c"));
    EXPECT_EQ(jxrecord_hash::kObject, fnv1a_with_zero("object"));
    // kEmpty is the hash of the lone zero byte that fnv1a_with_zero mixes in for an empty name.
    EXPECT_EQ(jxrecord_hash::kEmpty, fnv1a_with_zero(""));
    // ... and "string8" is not.
    EXPECT_NE(jxtype_id::kString8, fnv1a_with_zero("string8"));
}

// A reflected class takes the hash of its name as its id, but jxfile_compressed keeps the fixed
// kFileCompressed value while its name hash differs; GetType gives one pointer on every call.
TEST(type_descriptor, class_ids_are_name_hashes_except_the_compressed_record)
{
    EXPECT_EQ(test_inner::GetType()->type_id, fnv1a_with_zero("test_inner"));
    EXPECT_EQ(name_of(test_inner::GetType()), "test_inner");
    const jxtype_descriptor* compressed = jxfile_compressed::GetType();
    EXPECT_EQ(compressed->type_id, 0xb7eb3cb7c724feb5ull);
    EXPECT_EQ(compressed->name.hash.value, fnv1a_with_zero("jxfile_compressed"));
    EXPECT_NE(compressed->type_id, compressed->name.hash.value);
    EXPECT_EQ(test_inner::GetType(), test_inner::GetType());
}

// A default object is the type's starting value: the identity for the matrix, (1, 0, 0, 0) for the
// quaternion, zero bytes for fixed text and numbers, and an empty compressed record.
TEST(type_descriptor, default_instances)
{
    {
        auto* m = static_cast<matrix4_float64*>(jxtype_of<matrix4_float64>()->CreateInstance());
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(m->m[i], (i % 5 == 0) ? 1.0 : 0.0) << i;
        jxtype_of<matrix4_float64>()->DestroyInstance(m);
    }
    {
        auto* q = static_cast<quaternion_float64*>(jxtype_of<quaternion_float64>()->CreateInstance());
        EXPECT_EQ(q->q[0], 1.0);
        EXPECT_EQ(q->q[1], 0.0);
        EXPECT_EQ(q->q[2], 0.0);
        EXPECT_EQ(q->q[3], 0.0);
        jxtype_of<quaternion_float64>()->DestroyInstance(q);
    }
    // The three fixed-text sizes: separate descriptors, 9, 13 and 17 zero bytes.
    const jxtype_descriptor* fixed[] = {jxtype_of<jxstringt8c<8>>(), jxtype_of<jxstringt8c<12>>(),
                                        jxtype_of<jxstringt8c<16>>()};
    // Fixed text of N characters takes N + 1 bytes, so 8, 12 and 16 give 9, 13 and 17.
    const size_t sizes[] = {sizeof(jxstringt8c<8>), sizeof(jxstringt8c<12>), sizeof(jxstringt8c<16>)};
    EXPECT_EQ(sizes[0], 9u);
    EXPECT_EQ(sizes[1], 13u);
    EXPECT_EQ(sizes[2], 17u);
    // Different sizes get different descriptors even though they share one id.
    EXPECT_NE(fixed[0], fixed[1]);
    EXPECT_NE(fixed[1], fixed[2]);
    for (int i = 0; i < 3; ++i) {
        auto* bytes = static_cast<uint8*>(fixed[i]->CreateInstance());
        for (size_t b = 0; b < sizes[i]; ++b)
            EXPECT_EQ(bytes[b], 0) << i << " " << b;
        fixed[i]->DestroyInstance(bytes);
    }
    auto* u = static_cast<uint32*>(jxtype_of<uint32>()->CreateInstance());
    EXPECT_EQ(*u, 0u);
    jxtype_of<uint32>()->DestroyInstance(u);

    auto* compressed = static_cast<jxfile_compressed*>(jxfile_compressed::GetType()->CreateInstance());
    EXPECT_EQ(compressed->SizeUncompressed, 0u);
    EXPECT_EQ(compressed->Compressed.count, 0u);
    jxfile_compressed::GetType()->DestroyInstance(compressed);
}

// FindMember takes a name hash: test_derived's one own member is found, label comes from
// test_inner's table as the very same member object, and an unknown hash yields null.
TEST(type_descriptor, find_member_searches_own_members_then_bases)
{
    const jxtype_descriptor* derived = test_derived::GetType();
    ASSERT_EQ(derived->members.count, 1u);
    jxmember_descriptor* extra = derived->FindMember(fnv1a_with_zero("extra"));
    jxmember_descriptor* label = derived->FindMember(fnv1a_with_zero("label"));
    ASSERT_NE(extra, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label, test_inner::GetType()->FindMember(fnv1a_with_zero("label")));
    EXPECT_EQ(derived->FindMember(fnv1a_with_zero("missing")), nullptr);

    // Members keep the table's order and the fields' offsets.
    const jxtype_descriptor* all = test_all::GetType();
    // test_all's 16 fields and one property stay in table order.
    ASSERT_EQ(all->members.count, 17u);
    EXPECT_EQ(std::string(all->members.items[0]->name.data, all->members.items[0]->name.length), "count");
    EXPECT_EQ(std::string(all->members.items[16]->name.data, all->members.items[16]->name.length), "uvscaling");
    test_all object;
    const char* base = reinterpret_cast<const char*>(&object);
    // offset is the byte distance from the object's start, and GetAddress adds it back to give the
    // field's address.
    EXPECT_EQ(all->members.items[1]->offset, uint64(reinterpret_cast<const char*>(&object.scale) - base));
    EXPECT_EQ(all->members.items[14]->offset, uint64(reinterpret_cast<const char*>(&object.items) - base));
    EXPECT_EQ(all->members.items[1]->GetAddress(&object), &object.scale);
}

}  // namespace
