// selftest_types.h: the reflection self-test types: classes that together use
// every member kind of the self-test runtime (values, lists, arrays, embedded
// objects, object arrays and lists, owned pointers, a polymorphic pointer and
// pointer list over the test_animal hierarchy, accessors and statics), their
// start-up registration, and the runtime's own descriptor of
// jxfile_compressed.
// Uses the self-test runtime (registered_*.h), the test-data generator and
// the compressed-file record (its layout only).
//
// Constructors fill objects with deterministic content drawn from
// jxselftest_random, so an object's content depends on how many values were
// drawn before it. jxselftest_register_types fixes the first draws and the
// order of the registry.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/reflect/registered_type.h"
#include "jx/foundation/string8.h"

namespace jx {

// The root of the polymorphic hierarchy.
class test_animal {
public:
    test_animal() = default;
    // The descriptor of the object's own class.
    virtual const jxregistered_type* GetObjectType() const;
    virtual ~test_animal() = default;

    static const jxregistered_type* GetType();

    string8 Name;
};

class test_bear : public test_animal {
public:
    const jxregistered_type* GetObjectType() const override;
    static const jxregistered_type* GetType();

    float64 Salmon = 0;
};

class test_cat : public test_animal {
public:
    const jxregistered_type* GetObjectType() const override;
    static const jxregistered_type* GetType();

    int32 Mouse = 0;
};

class test_dog : public test_animal {
public:
    const jxregistered_type* GetObjectType() const override;
    static const jxregistered_type* GetType();

    bool Barker = false;
};

class test_kitten : public test_cat {
public:
    const jxregistered_type* GetObjectType() const override;
    static const jxregistered_type* GetType();

    string8 Toy;
};

struct base_class {
    // 17 vertices of four drawn test floats each (stored last component
    // first), then (draw & 15) indices of the low 16 bits of a draw each;
    // Orientation the identity.
    base_class();

    static const jxregistered_type* GetType();

    vector4_float32 Vertices[17];
    jxlist<uint16> Indices;
    matrix4_float32 Orientation;
};

struct member_subclass {
    // GainX, then GainY: one draw each, as float64 bit patterns.
    member_subclass();

    static const jxregistered_type* GetType();

    float64 GainX = 0;
    float64 GainY = 0;
};

// The surname every new member_class holds.
constexpr const char* kSelftestSurname = "Brenner";

struct member_class : base_class {
    // The base_class part, Gain, then Weight, Direction (three draws a, b, c
    // stored as (c, b, a)), the surname, NumberValue and LargeNumber, each a
    // draw of its own; Count 0 and TrueOrFalseValue false.
    member_class();

    static const jxregistered_type* GetType();

    float64 Weight = 0;
    int32 Count = 0;
    member_subclass Gain;
    vector3_float64 Direction;
    string8 HiddenValue;        // reached through the accessor member "Hidden"
    float64 NumberValue = 0;    // ... "Number"
    bool TrueOrFalseValue = false;  // ... "TrueOrFalse"
    uint64 LargeNumber = 0;
};

// Owns what its pointers and pointer lists reach: the destructor deletes it.
struct test_object_type {
    // WeightAndCount, AllWeights[0] and [1] as new member_class objects; three
    // new int32 values in IntList (the low 32 bits of a draw each); a test_dog
    // "Hasso", a test_bear "Teddy" and a test_cat "Minka" in Animals. Every
    // other list empty, the pointers null.
    test_object_type();
    ~test_object_type();

    test_object_type(const test_object_type&) = delete;
    test_object_type& operator=(const test_object_type&) = delete;

    static const jxregistered_type* GetType();

    int32 Integer = 0;
    member_class WeightAndCount;
    int32 Sides[4] = {};
    member_class AllWeights[2];
    jxlist<member_class> ListOfCompounds;
    jxlist<member_class*> ListOfPointers;
    jxlist<int32*> IntList;
    base_class* GateKeeper = nullptr;
    jxlist<uint16> Indices;
    jxlist<test_animal*> Animals;
    test_animal* KingOfAnimals = nullptr;
    string8 Sentences[4];

    // Shared by all objects; nothing changes it.
    static inline uint32 CreationCount = 0;
    // Empty at start-up.
    static jxlist<member_subclass>& GainList();
    // Five base_class objects, the first draws of the generator at start-up.
    static base_class (&GeometryArray())[5];
};

// The self-test runtime's descriptor of jxfile_compressed (fixed type id
// jxtype_id::kFileCompressed), apart from the main runtime's.
const jxregistered_type* jxregistered_file_compressed_type();

// Start-up of the self-test types, once per process, in this order: the
// static GainList, the static GeometryArray (the generator's first draws),
// the class descriptors (test_object_type, jxfile_compressed, test_animal,
// base_class, test_bear, test_cat, test_dog, test_kitten, member_class,
// member_subclass), then the 23 value types. Later calls do nothing.
void jxselftest_register_types();

}  // namespace jx
