// Kinds of place geometry from the types of place objects.
#include "place/place_geometry_kind.h"

#include "place_test_support.h"

using namespace jx;

namespace {

using namespace place_test;

// Exactly five type strings select their own kind and set named to true; any other string,
// including a capitalised name, a trailing space, an empty string or an unknown type, gives object
// with named false.
TEST(place_geometry_kind, five_type_names_compared_exactly_and_object_for_the_rest)
{
    using k = place_geometry_kind;
    struct Case {
        const char* type;
        place_geometry_kind kind;
        bool named;
    };
    const Case kCases[] = {
        {"ground", k::ground, true},
        {"ground_mesh", k::ground_mesh, true},
        {"object", k::object, true},
        {"decal", k::decal, true},
        {"object_transparent_atc", k::object_transparent_atc, true},
        {"Ground", k::object, false},
        {"ground ", k::object, false},
        {"object_binary_alpha", k::object, false},
        {"", k::object, false},
        {"xref", k::object, false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.type);
        // Starting named at the opposite of the expected value shows the call writes the flag in
        // every case.
        bool named = !c.named;
        EXPECT_EQ(place_geometry_kind_of_type(u8(c.type), &named), c.kind);
        EXPECT_EQ(named, c.named);
    }
}

}  // namespace
