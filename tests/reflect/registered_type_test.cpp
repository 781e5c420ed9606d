// The self-test runtime's descriptors and registry: start-up order, base and
// derived links, creation by name and id, removal on destruction, member
// names and the base operation table.
#include <memory>

#include "registered_test_support.h"
#include "jx/reflect/registered_value_kinds.h"
#include "jx/reflect/registered_value_types.h"
#include "jx/selftest/selftest_types.h"
#include "jx/reflect/type_ids.h"

using namespace jx;

namespace {

::testing::Environment* const kStartup = ::testing::AddGlobalTestEnvironment(new jxtest::selftest_startup);

using jxtest::narrow;

// Hashes the name's bytes without the terminator through jxstringhash, the same way the support
// header's registered_member turns a name into the hash that member names and most class ids are
// compared with.
uint64 hash_of(const char* name) { return jxstringhash(name, std::strlen(name)).value; }

// Collects the narrowed names from index first to the end of the list; a nonzero first lets a test
// skip the entries registered at start-up and look only at the ones it added itself.
std::vector<std::string> names_of(const jxlist<const jxregistered_type*>& types, uint64 first = 0)
{
    std::vector<std::string> names;
    for (uint64 i = first; i < types.count; ++i)
        names.push_back(narrow(types.items[i]->name));
    return names;
}

// Checks the registry's whole content after start-up, position by position, so adding, removing or
// reordering any registration means changing this table.
TEST(registered_type, registry_holds_the_classes_then_the_value_types_in_start_up_order)
{
    struct Row {
        const char* name;
        uint64 id;
    };
    // Rows follow registry order, the classes first and then the value types. Eight class ids are
    // the hash of the class name, while jxfile_compressed uses a named constant and test_animal
    // and every value type use a literal.
    const Row kRows[] = {
        //  name                 id
        {   "test_object_type",  hash_of("test_object_type")     },
        {   "jxfile_compressed", jxtype_id::kFileCompressed       },
        {   "test_animal",       0xf7270f2f957358beull            },  // FNV-1a 64 of the name and a zero
        {   "base_class",        hash_of("base_class")           },
        {   "test_bear",         hash_of("test_bear")            },
        {   "test_cat",          hash_of("test_cat")             },
        {   "test_dog",          hash_of("test_dog")             },
        {   "test_kitten",       hash_of("test_kitten")          },
        {   "member_class",      hash_of("member_class")         },
        {   "member_subclass",   hash_of("member_subclass")      },
        {   "bool",              0xc101010101010101ull            },
        {   "float64",           0xb82349a9e5cba34full            },
        {   "float32",           0xb8eaac75a0647f08ull            },
        {   "int16",             0xc34164716ed123a2ull            },
        {   "int32",             0xc34634723ed123a2ull            },
        {   "int64",             0x9fde9219ac209addull            },
        {   "int8",              0xc324212624272126ull            },
        {   "matrix3_float64",   0xa318435745784758ull            },
        {   "matrix3_float32",   0xa318431234564758ull            },
        {   "matrix4_float64",   0x39890127a0ef821aull            },
        {   "matrix4_float32",   0xa428431234564758ull            },
        {   "string8",           0xa428768cbd736e62ull            },
        {   "jxstringhash",      0xa19fe82145ac8924ull            },
        {   "vector2_float64",   0xba736781080a9c0full            },
        {   "vector2_float32",   0x8a8e9f739a901835ull            },
        {   "vector3_float64",   0xa343a2d3a4c23425ull            },
        {   "vector3_float32",   0xa343cd24ade23425ull            },
        {   "vector4_float64",   0x6445a21d8de3a4c9ull            },
        {   "vector4_float32",   0x64457f37658e3789ull            },
        {   "uint16",            0xc231609164af169eull            },
        {   "uint32",            0xc23e709884af8c9eull            },
        {   "uint64",            0xf382702ad28e62bcull            },
        {   "uint8",             0x020202020256769eull            },
    };
    const jxlist<const jxregistered_type*> registry = jxtype_registry::Snapshot();
    // ASSERT rather than EXPECT, because the loop below indexes kRows by the registry's count and
    // must not run past the table; on a mismatch the message prints every registered name so the
    // differing entry can be found.
    ASSERT_EQ(registry.count, std::size(kRows)) << ::testing::PrintToString(names_of(registry));
    for (uint64 i = 0; i < registry.count; ++i) {
        SCOPED_TRACE(kRows[i].name);
        EXPECT_EQ(narrow(registry.items[i]->name), kRows[i].name);
        EXPECT_EQ(registry.items[i]->type_id, kRows[i].id);
    }
    // The getters hand out the registered descriptors.
    EXPECT_EQ(registry.items[2], test_animal::GetType());
    // Pointer comparisons: the getters must return the very descriptors the registry holds. Index
    // 1 is jxfile_compressed and index 32 is uint8 in kRows.
    EXPECT_EQ(registry.items[1], jxregistered_file_compressed_type());
    EXPECT_EQ(registry.items[32], jxregistered_type_of<uint8>());
    // Start-up runs once.
    jxselftest_register_types();
    // Compared with the table size, so a second call that registered anything again would raise
    // the count and fail here.
    EXPECT_EQ(jxtype_registry::Snapshot().count, std::size(kRows));
}

// Each derived list keeps link order, here bear, cat, dog. test_kitten links only to test_cat, so
// it appears under test_cat and not directly under test_animal.
TEST(registered_type, derived_types_link_to_their_bases_in_link_order)
{
    EXPECT_EQ(names_of(test_animal::GetType()->derived),
              (std::vector<std::string>{"test_bear", "test_cat", "test_dog"}));
    EXPECT_EQ(names_of(test_cat::GetType()->derived), std::vector<std::string>{"test_kitten"});
    EXPECT_EQ(names_of(test_kitten::GetType()->bases), std::vector<std::string>{"test_cat"});
    EXPECT_EQ(names_of(base_class::GetType()->derived), std::vector<std::string>{"member_class"});
    EXPECT_EQ(names_of(member_class::GetType()->bases), std::vector<std::string>{"base_class"});
    EXPECT_TRUE(test_animal::GetType()->bases.IsEmpty());
    EXPECT_TRUE(test_object_type::GetType()->derived.IsEmpty());
}

// Each name is tried through CreateByName and through CreateById with the name's hash, and both
// paths must give the same answer.
TEST(registered_type, creation_by_name_and_id_searches_depth_first)
{
    struct Case {
        const char* name;      // asked of test_animal
        const char* created;   // null: nothing
    };
    const Case kCases[] = {
        //  name             created
        {   "test_animal",   "test_animal"  },
        {   "test_kitten",   "test_kitten"  },
        {   "test_dog",      "test_dog"     },
        {   "nothing",       nullptr        },
        {   "",              nullptr        },
        {   "Test_Cat",      nullptr        },  // names compare exactly
    };
    const jxregistered_type* animal = test_animal::GetType();
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Both refs are built in the initializer list before the loop body runs, so both creations
        // happen before either is checked.
        for (const jxregistered_ref& ref : {animal->CreateByName(string8(c.name)), animal->CreateById(hash_of(c.name))}) {
            // A miss leaves both fields null, for the empty name as well as for unknown or
            // differently cased ones.
            if (c.created == nullptr) {
                EXPECT_EQ(ref.type, nullptr);
                EXPECT_EQ(ref.object, nullptr);
                continue;
            }
            ASSERT_NE(ref.object, nullptr);
            EXPECT_EQ(narrow(ref.type->name), c.created);
            // The cast holds because every type created here is test_animal or derives from it.
            auto* created = static_cast<test_animal*>(ref.object);
            EXPECT_EQ(created->GetObjectType(), ref.type);
            // Destroyed through ref.type, the descriptor that made the object, so the matching
            // destructor runs.
            ref.type->DestroyInstance(ref.object);
        }
    }
    // test_cat's id finds test_cat itself, before its derived test_kitten.
    const jxregistered_ref cat = animal->CreateById(test_cat::GetType()->type_id);
    EXPECT_EQ(cat.type, test_cat::GetType());
    // The test_cat instance is freed through its own descriptor, as in the loop.
    cat.type->DestroyInstance(cat.object);
    // A derived type is not searched upwards.
    const jxregistered_ref none = test_kitten::GetType()->CreateByName(string8("test_cat"));
    EXPECT_EQ(none.type, nullptr);
}

// Private descriptors built on the stack for this test only: root, a factory-less plain type and a
// jxregistered_class<item>, both of the last two named "twin" and both linked under root.
TEST(registered_type, a_matching_type_without_factory_answers_alone_but_is_passed_over_by_its_base)
{
    struct item {
        int32 value = 7;
    };
    jxregistered_type root(0x1001, "root");
    jxregistered_type plain(0x1002, "twin");  // no factory
    jxregistered_class<item> made(0x1003, "twin");
    // plain is linked before made, so a search from root reaches plain first.
    plain.LinkBase(root);
    made.LinkBase(root);

    // Asked directly, plain reports itself as the match but has no factory, so the object is null.
    const jxregistered_ref alone = plain.CreateByName(string8("twin"));
    EXPECT_EQ(alone.type, &plain);
    EXPECT_EQ(alone.object, nullptr);

    // Through root, plain's match without an object does not end the search; it goes on to made,
    // which builds an item holding its default value 7.
    const jxregistered_ref through_base = root.CreateByName(string8("twin"));
    EXPECT_EQ(through_base.type, &made);
    ASSERT_NE(through_base.object, nullptr);
    EXPECT_EQ(static_cast<item*>(through_base.object)->value, 7);
    // The item is freed through made, the descriptor that created it.
    made.DestroyInstance(through_base.object);

    // Only plain carries id 0x1002 (made has 0x1003), so no later type can answer this id.
    const jxregistered_ref by_id = root.CreateById(0x1002);
    EXPECT_EQ(by_id.object, nullptr);
    EXPECT_EQ(by_id.type, nullptr);  // through the base: no object, so the search goes on and ends
}

// Descriptors join the end of the registry when constructed and leave it when destroyed;
// destroying middle first shows that the removal keeps its neighbours in their order.
TEST(registered_type, destroying_a_descriptor_removes_exactly_its_own_entry)
{
    // The count after start-up also serves as the index of the first entry this test adds.
    const uint64 before = jxtype_registry::Snapshot().count;
    auto first = std::make_unique<jxregistered_type>(0x2001, "first");
    auto middle = std::make_unique<jxregistered_type>(0x2002, "middle");
    auto last = std::make_unique<jxregistered_type>(0x2003, "last");
    EXPECT_EQ(names_of(jxtype_registry::Snapshot(), before), (std::vector<std::string>{"first", "middle", "last"}));

    middle.reset();
    EXPECT_EQ(names_of(jxtype_registry::Snapshot(), before), (std::vector<std::string>{"first", "last"}));
    first.reset();
    last.reset();
    const jxlist<const jxregistered_type*> after = jxtype_registry::Snapshot();
    EXPECT_EQ(after.count, before);
    // The first start-up entry is still in place, so the removals took out only the test's own
    // descriptors.
    EXPECT_EQ(after.items[0], test_object_type::GetType());
}

// CreateInstance and the create calls of value types give default values: identity matrices,
// false, an empty string8, a zero vector.
TEST(registered_type, value_types_create_their_default_values)
{
    auto destroy = [](const jxregistered_type* type, void* object) { type->DestroyInstance(object); };
    {
        const jxregistered_type* type = jxregistered_type_of<matrix4_float32>();
        auto* m = static_cast<matrix4_float32*>(type->CreateInstance());
        // The 16 floats of a 4x4 identity have 1 at indices 0, 5, 10 and 15, the multiples of 5;
        // for example i = 5 expects 1.0f and i = 4 expects 0.0f.
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(m->m[i], i % 5 == 0 ? 1.0f : 0.0f) << i;
        destroy(type, m);
    }
    {
        const jxregistered_type* type = jxregistered_type_of<matrix3_float64>();
        auto* m = static_cast<matrix3_float64*>(type->CreateInstance());
        // For 3x3 the diagonal lies at indices 0, 4 and 8, the multiples of 4.
        for (int i = 0; i < 9; ++i)
            EXPECT_EQ(m->m[i], i % 4 == 0 ? 1.0 : 0.0) << i;
        destroy(type, m);
    }
    {
        // A value type's descriptor asked for its own id finds itself and creates an instance.
        const jxregistered_ref ref = jxregistered_type_of<bool>()->CreateById(jxtype_id::kBool);
        ASSERT_NE(ref.object, nullptr);
        EXPECT_FALSE(*static_cast<bool*>(ref.object));
        destroy(ref.type, ref.object);
    }
    {
        const jxregistered_ref ref = jxregistered_type_of<string8>()->CreateByName(string8("string8"));
        ASSERT_NE(ref.object, nullptr);
        EXPECT_EQ(static_cast<string8*>(ref.object)->length, 0u);
        destroy(ref.type, ref.object);
    }
    {
        const jxregistered_type* type = jxregistered_type_of<vector4_float64>();
        auto* v = static_cast<vector4_float64*>(type->CreateInstance());
        EXPECT_EQ(v->x + v->y + v->z + v->w, 0.0);
        destroy(type, v);
    }
    // Value types such as uint16 register no members.
    EXPECT_TRUE(jxregistered_type_of<uint16>()->members.IsEmpty());
}

// EXPECT_EQ on two char pointers compares addresses, so the member must keep the literal's pointer
// itself, not merely equal text.
TEST(registered_member, keeps_the_literal_and_its_hash)
{
    static const char kWeight[] = "Weight";
    jxregistered_value<float64> member(kWeight, &member_class::Weight, kRegisteredFlagMarked);
    EXPECT_EQ(member.name, kWeight);
    EXPECT_EQ(member.name_hash, 0xd6cd852ac377d31bull);  // FNV-1a 64 of "Weight" and a zero byte
    EXPECT_EQ(member.flags, kRegisteredFlagMarked);
    // member_class's registered Weight, found through the helper, has the same hash, so the hash
    // depends only on the name text.
    EXPECT_EQ(jxtest::registered_member(member_class::GetType(), "Weight").name_hash, member.name_hash);
}

// bare overrides only GetTypeName, so every other call reaches the base implementation, which must
// answer null, zero, empty or false and leave the object unchanged.
TEST(registered_member, base_operations_answer_empty)
{
    struct bare final : jxregistered_member {
        using jxregistered_member::jxregistered_member;
        string8& GetTypeName(string8& out) const override { return out = string8("bare"); }
    };
    const bare member("bare", 0);
    int32 object = 5;
    string8 text("untouched");
    // ref starts out non-empty so the check that follows FindElement shows that the call cleared
    // it.
    jxregistered_ref ref{test_animal::GetType(), &object};
    auto is_none = [](const jxregistered_ref& r) { return r.type == nullptr && r.object == nullptr; };

    EXPECT_EQ(member.GetElementName(text, &object).length, 0u);
    EXPECT_EQ(member.GetDynamicType(&object), nullptr);
    EXPECT_EQ(member.GetType(), nullptr);
    EXPECT_TRUE(is_none(member.FindElement(ref, &object, string8("x"))));
    EXPECT_TRUE(is_none(ref));
    EXPECT_EQ(member.GetElementAddress(&object, 0), nullptr);
    EXPECT_EQ(member.GetAddress(&object), nullptr);
    EXPECT_EQ(member.Reserved8(), nullptr);
    EXPECT_EQ(member.GetCount(&object), 0u);
    EXPECT_TRUE(jxtest::write_binary(member, &object).empty());
    // The base ReadBinary must not write into object; its value is checked further down.
    jxtest::read_binary(member, &object, {1, 2, 3, 4});
    EXPECT_EQ(jxtest::write_text(member, &object), "");
    member.SetElementFromText(&object, string8("9"), 0);
    member.ReadText(&object, string8("9"));
    member.Reserved15();
    member.Reserved16();
    // After the text and binary reads and the reserved calls, object still holds 5.
    EXPECT_EQ(object, 5);
    // Each slot first resets ref to a non-empty value, so every create operation is checked both
    // for an empty result and for clearing the ref it was handed.
    for (int slot = 0; slot < 5; ++slot) {
        ref = {test_animal::GetType(), &object};
        jxregistered_ref result{};
        switch (slot) {
        case 0: result = member.CreateElementById(ref, &object, jxtype_id::kInt32); break;
        case 1: result = member.CreateElementByName(ref, &object, string8("test_dog")); break;
        case 2: result = member.CreatePointeeById(ref, &object, jxtype_id::kInt32); break;
        case 3: result = member.CreatePointeeByName(ref, &object, string8("test_dog")); break;
        case 4: result = member.CreatePointee(ref, &object); break;
        }
        EXPECT_TRUE(is_none(result)) << slot;
        EXPECT_TRUE(is_none(ref)) << slot;
    }
    EXPECT_EQ(member.AppendElement(&object), nullptr);
    const int32 value = 3;
    EXPECT_EQ(member.AppendValue(&object, &value), nullptr);
    member.Clear(&object);
    // Clear, like the appends before it, leaves the object's value alone.
    EXPECT_EQ(object, 5);
    EXPECT_FALSE(member.IsObject());
    EXPECT_FALSE(member.IsList());
    EXPECT_FALSE(member.IsArray());
    EXPECT_FALSE(member.IsPointer());
    EXPECT_FALSE(member.Reserved29());
    // GetTypeName is the only override, and the type_name helper passes its result through narrow.
    EXPECT_EQ(jxtest::type_name(member), "bare");
}

}  // namespace
