/*
 * Builds the self-test runtime's class descriptors and the constructors that fill test objects
 * with generator data. Each GetType keeps its descriptor in a function-local static made by
 * make_class. Before a derived descriptor is built, its base's getter runs, so a base always
 * precedes its derived types in the registry. Constructors draw from the process-wide generator in
 * a fixed order, so every drawn value depends on how many draws came before it.
 * jxselftest_register_types builds the static members, then the classes, then the value types,
 * once per process.
 */
#include "jx/selftest/selftest_types.h"

#include <memory>

#include "jx/reflect/file_compressed.h"
#include "jx/reflect/registered_object_kinds.h"
#include "jx/reflect/registered_value_kinds.h"
#include "jx/reflect/registered_value_types.h"
#include "jx/selftest/selftest_random.h"
#include "jx/reflect/type_ids.h"
#include "jx/reflect/value_types.h"

namespace jx {

namespace {

// A class descriptor: built with id 0 and no name, linked to its base (built
// first, so a base always precedes its derived types in the registry), given
// its members in table order, then named.
template <class C>
std::unique_ptr<jxregistered_type> make_class(const char* name, const jxregistered_type* base,
                                              std::initializer_list<jxregistered_member*> members)
{
    // The constructor registers the descriptor at once with id 0 and no name; NameClass fills both
    // in after the members are added.
    auto type = std::make_unique<jxregistered_class<C>>(0, nullptr);
    // The base is linked before any member is added, as LinkBase requires. This also puts the new
    // type into the base's derived list, which CreateByName and CreateById search.
    if (base != nullptr)
        type->LinkBase(*base);
    for (jxregistered_member* member : members)
        type->AddMember(member);
    // With id 0 and an empty name, the id becomes the name hash of name and the name becomes name.
    type->NameClass(name);
    return type;
}

template <auto Field>
using accessor = jxregistered_field_accessor<Field>;

}  // namespace

// ---------------------------------------------------------------------------
// The test_animal hierarchy

const jxregistered_type* test_animal::GetObjectType() const { return GetType(); }
// Each class returns its own descriptor, not test_animal's.
const jxregistered_type* test_bear::GetObjectType() const { return GetType(); }
const jxregistered_type* test_cat::GetObjectType() const { return GetType(); }
const jxregistered_type* test_dog::GetObjectType() const { return GetType(); }
const jxregistered_type* test_kitten::GetObjectType() const { return GetType(); }

const jxregistered_type* test_animal::GetType()
{
    // The root has no base. Its subclasses call test_animal::GetType() inside their own
    // initialisers, so the root's descriptor is registered before any of theirs.
    static const std::unique_ptr<jxregistered_type> type = make_class<test_animal>("test_animal", nullptr, {
        //  kind                                  name        field                   flags
        new jxregistered_value<string8>(          "Name",     &test_animal::Name,     0),
    });
    return type.get();
}

const jxregistered_type* test_bear::GetType()
{
    static const std::unique_ptr<jxregistered_type> type = make_class<test_bear>("test_bear", test_animal::GetType(), {
        new jxregistered_value<float64>(          "Salmon",   &test_bear::Salmon,     0),
    });
    return type.get();
}

const jxregistered_type* test_cat::GetType()
{
    static const std::unique_ptr<jxregistered_type> type = make_class<test_cat>("test_cat", test_animal::GetType(), {
        new jxregistered_value<int32>(            "Mouse",    &test_cat::Mouse,       kRegisteredFlagMarked),
    });
    return type.get();
}

const jxregistered_type* test_dog::GetType()
{
    static const std::unique_ptr<jxregistered_type> type = make_class<test_dog>("test_dog", test_animal::GetType(), {
        new jxregistered_value<bool>(             "Barker",   &test_dog::Barker,      0),
    });
    return type.get();
}

const jxregistered_type* test_kitten::GetType()
{
    // test_kitten's base is test_cat, so building it builds test_cat and test_animal first. A
    // CreateByName for "test_kitten" on test_animal's descriptor reaches it through test_cat,
    // depth-first.
    static const std::unique_ptr<jxregistered_type> type = make_class<test_kitten>("test_kitten", test_cat::GetType(), {
        new jxregistered_value<string8>(          "Toy",      &test_kitten::Toy,      0),
    });
    return type.get();
}

// ---------------------------------------------------------------------------
// base_class, member_subclass, member_class

base_class::base_class()
{
    // Components are drawn in w, z, y, x order, so the first draw of each vertex goes to w. The 17
    // vertices use 68 draws, and reordering these lines changes every later value.
    for (vector4_float32& vertex : Vertices) {
        vertex.w = jxselftest_float32(jxselftest_random());
        vertex.z = jxselftest_float32(jxselftest_random());
        vertex.y = jxselftest_float32(jxselftest_random());
        vertex.x = jxselftest_float32(jxselftest_random());
    }
    // The low four bits give 0 to 15 indices. For example, a draw ending in hex A gives 10
    // indices, and each index keeps the low 16 bits of its own draw.
    const uint64 n = jxselftest_random() & 15;
    for (uint64 i = 0; i < n; ++i)
        Indices.Append(uint16(jxselftest_random()));
    // No draw here, so one base_class object uses 69 + n draws in total.
    Orientation = jxdefault_value<matrix4_float32>();
}

const jxregistered_type* base_class::GetType()
{
    static const std::unique_ptr<jxregistered_type> type = make_class<base_class>("base_class", nullptr, {
        //  kind                                               name           field                      flags
        new jxregistered_array<vector4_float32, 17>(           "Vertices",    &base_class::Vertices,     0),
        new jxregistered_list<uint16>(                         "Indices",     &base_class::Indices,      0),
        new jxregistered_value<matrix4_float32>(               "Orientation", &base_class::Orientation,  0),
    });
    return type.get();
}

// Draws follow the order in which the members are declared, because C++ initialises members in
// that order whatever order this list shows.
member_subclass::member_subclass()
    : GainX(jxselftest_float64(jxselftest_random())), GainY(jxselftest_float64(jxselftest_random()))
{
}

const jxregistered_type* member_subclass::GetType()
{
    static const std::unique_ptr<jxregistered_type> type = make_class<member_subclass>("member_subclass", nullptr, {
        new jxregistered_value<float64>(                       "GainX",       &member_subclass::GainX,   0),
        new jxregistered_value<float64>(                       "GainY",       &member_subclass::GainY,   0),
    });
    return type.get();
}

// The base part and Gain are built (and draw) before this body runs.
member_class::member_class()
{
    Weight = jxselftest_float64(jxselftest_random());
    // Count takes no draw.
    Count = 0;
    // The three draws are stored in reverse, so Direction's first component holds c, the last of
    // the three.
    const uint64 a = jxselftest_random();
    const uint64 b = jxselftest_random();
    const uint64 c = jxselftest_random();
    Direction = {jxselftest_float64(c), jxselftest_float64(b), jxselftest_float64(a)};
    HiddenValue = string8(kSelftestSurname);
    NumberValue = jxselftest_float64(jxselftest_random());
    // LargeNumber keeps the raw draw with no float conversion.
    LargeNumber = jxselftest_random();
}

const jxregistered_type* member_class::GetType()
{
    // Hidden, Number and TrueOrFalse have no address. Their byte and text forms go through copies
    // made by the accessor Get and Set functions.
    static const std::unique_ptr<jxregistered_type> type = make_class<member_class>("member_class", base_class::GetType(), {
        //  kind                                   name           place                                                        flags
        new jxregistered_value<float64>(           "Weight",      &member_class::Weight,                                       0),
        new jxregistered_value<int32>(             "Count",       &member_class::Count,                                        0),
        new jxregistered_object<member_subclass>(  "Gain",        &member_class::Gain,                                         0),
        new jxregistered_value<vector3_float64>(   "Direction",   &member_class::Direction,                                    0),
        new jxregistered_property<string8>(        "Hidden",      accessor<&member_class::HiddenValue>::Get,
                                                                  accessor<&member_class::HiddenValue>::Set,                   kRegisteredFlagMarked),
        new jxregistered_property<float64>(        "Number",      accessor<&member_class::NumberValue>::Get,
                                                                  accessor<&member_class::NumberValue>::Set,                   0),
        new jxregistered_property<bool>(           "TrueOrFalse", accessor<&member_class::TrueOrFalseValue>::Get,
                                                                  accessor<&member_class::TrueOrFalseValue>::Set,              0),
        new jxregistered_value<uint64>(            "LargeNumber", &member_class::LargeNumber,                                  0),
    });
    return type.get();
}

// ---------------------------------------------------------------------------
// test_object_type

test_object_type::test_object_type()
{
    // Each int32 keeps the low 32 bits of its draw as a signed value. Each value sits in its own
    // allocation, owned by IntList.
    for (int i = 0; i < 3; ++i)
        IntList.Append(new int32(int32(uint32(jxselftest_random()))));
    // Names are set after construction and take no draws.
    auto name = [](test_animal* animal, const char* animal_name) {
        animal->Name = string8(animal_name);
        return animal;
    };
    // Animals holds a test_dog, a test_bear and a test_cat through test_animal pointers, which is
    // why its member carries kRegisteredFlagPolymorphic.
    Animals.Append(name(new test_dog(), "Hasso"));
    Animals.Append(name(new test_bear(), "Teddy"));
    Animals.Append(name(new test_cat(), "Minka"));
}

// This object owns everything its pointer members reach.
test_object_type::~test_object_type()
{
    // Each pointer list is emptied with delete_all. GateKeeper and KingOfAnimals are deleted
    // directly, and deleting a null pointer does nothing.
    jxregistered_detail::delete_all(ListOfPointers);
    jxregistered_detail::delete_all(IntList);
    jxregistered_detail::delete_all(Animals);
    delete GateKeeper;
    delete KingOfAnimals;
}

jxlist<member_subclass>& test_object_type::GainList()
{
    // A function-local static, so the list exists by the time GetType takes its address for the
    // static list member.
    static jxlist<member_subclass> list;
    return list;
}

base_class (&test_object_type::GeometryArray())[5]
{
    // The five base_class objects are built on the first call, and each one draws from the
    // generator. The moment of that first call therefore shifts all later draws.
    static base_class array[5];
    return array;
}

const jxregistered_type* test_object_type::GetType()
{
    using T = test_object_type;
    // Members enter the descriptor in the order of this table, which is the order CreateInstance
    // users and serialisers see.
    static const std::unique_ptr<jxregistered_type> type = make_class<T>("test_object_type", nullptr, {
        //  kind                                               name               place                  flags
        new jxregistered_value<int32>(                         "Integer",         &T::Integer,           kRegisteredFlagMarked),
        new jxregistered_object<member_class>(                 "WeightAndCount",  &T::WeightAndCount,    0),
        new jxregistered_array<int32, 4>(                      "Sides",           &T::Sides,             0),
        new jxregistered_object_array<member_class, 2>(        "AllWeights",      &T::AllWeights,        0),
        new jxregistered_object_list<member_class>(            "ListOfCompounds", &T::ListOfCompounds,   0),
        new jxregistered_static_value<uint32>(                 "CreationCount",   &T::CreationCount,     0),
        new jxregistered_list<uint16>(                         "Indices",         &T::Indices,           0),
        new jxregistered_pointer<base_class>(                  "GateKeeper",      &T::GateKeeper,        0),
        new jxregistered_pointer_list<member_class>(           "ListOfPointers",  &T::ListOfPointers,    0),
        new jxregistered_value_pointer_list<int32>(            "IntList",         &T::IntList,           0),
        new jxregistered_pointer_list<test_animal>(            "Animals",         &T::Animals,           kRegisteredFlagPolymorphic),
        new jxregistered_array<string8, 4>(                    "Sentences",       &T::Sentences,         0),
        new jxregistered_static_list<member_subclass>(         "GainList",        &T::GainList(),        0),
        new jxregistered_static_array<base_class, 5>(          "GeometryArray",   &T::GeometryArray(),   0),
        new jxregistered_pointer<test_animal>(                 "KingOfAnimals",   &T::KingOfAnimals,     kRegisteredFlagPolymorphic),
    });
    return type.get();
}

// ---------------------------------------------------------------------------
// The runtime's own jxfile_compressed descriptor

const jxregistered_type* jxregistered_file_compressed_type()
{
    using F = jxfile_compressed;
    // Built directly with its fixed id and name, so there is no NameClass step and no base.
    static const std::unique_ptr<jxregistered_type> type = [] {
        auto made = std::make_unique<jxregistered_class<F>>(jxtype_id::kFileCompressed, "jxfile_compressed");
        //                                                   name                    field                      flags
        made->AddMember(new jxregistered_value<uint64>(     "SizeUncompressed",     &F::SizeUncompressed,      0));
        made->AddMember(new jxregistered_value<uint64>(     "SizeCompressed",       &F::SizeCompressed,        0));
        made->AddMember(new jxregistered_value<uint32>(     "ChecksumUncompressed", &F::ChecksumUncompressed,  0));
        made->AddMember(new jxregistered_value<uint32>(     "ChecksumCompressed",   &F::ChecksumCompressed,    0));
        // Compressed is a list of raw uint8 values with no count in its byte form, so reading it
        // takes every whole byte of the length it is given.
        made->AddMember(new jxregistered_list<uint8>(       "Compressed",           &F::Compressed,            0));
        // Converts to the base-class pointer the static holds. The virtual destructor still
        // deletes the jxregistered_class<F>.
        return std::unique_ptr<jxregistered_type>(std::move(made));
    }();
    return type.get();
}

// ---------------------------------------------------------------------------
// Start-up

namespace {

using class_getter = const jxregistered_type* (*)();

// Registration order of the classes.
constexpr class_getter kClasses[] = {
    &test_object_type::GetType, &jxregistered_file_compressed_type, &test_animal::GetType,
    &base_class::GetType,       &test_bear::GetType,                &test_cat::GetType,
    &test_dog::GetType,         &test_kitten::GetType,              &member_class::GetType,
    &member_subclass::GetType,
};

}  // namespace

void jxselftest_register_types()
{
    // The static bool makes the body run once per process, and its initialisation is thread-safe.
    static const bool registered = [] {
        // The static members are built first, so their base_class objects draw before any object
        // made later, and the sequence stays the same from run to run.
        test_object_type::GainList();
        test_object_type::GeometryArray();
        // Registry order follows this table, except that a getter building its base first puts the
        // base earlier.
        for (class_getter get : kClasses)
            get();
        // Value descriptors are registered after the classes, unless an earlier call already built
        // them.
        jxregistered_register_value_types();
        return true;
    }();
    (void)registered;
}

}  // namespace jx
