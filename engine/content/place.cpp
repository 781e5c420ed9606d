/*
 * Registers the reflection descriptors of the full place definition and of its reduced place-list
 * record. Each is built once in a function-local static that maps member names in files to fields.
 * The table order differs from the struct order: height precedes tower_position, and
 * start_positions precede parking_positions. A file-scope object calls GetType for every place
 * part and for both place records during static initialisation.
 */
#include "jx/content/place.h"

#include "jx/reflect/reflect_class.h"

namespace jx {

const jxtype_descriptor* jxsimulator_scenery_place_simple::GetType()
{
    using C = jxsimulator_scenery_place_simple;
    // Holds only what the place list needs. Its objects are the copies MakeSimple makes, with the
    // renamed kinds already given their new names.
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_scenery_place_simple", {
        //  name                    field
        {   "name",                 &C::name                },
        {   "coordinate_system",    &C::coordinate_system   },
        {   "autoheight",           &C::autoheight          },
        {   "geometry",             &C::geometry            },
        {   "cultivation",          &C::cultivation         },
        {   "objects",              &C::objects             },
    });
    return type;
}

const jxtype_descriptor* jxsimulator_scenery_place::GetType()
{
    using C = jxsimulator_scenery_place;
    // height sits between position and tower_position here, not after both as in the struct. The
    // table, not the struct, gives the member order.
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_scenery_place", {
        //  name                    field
        {   "sname",                &C::sname               },
        {   "lname",                &C::lname               },
        {   "icao",                 &C::icao                },
        {   "country",              &C::country             },
        {   "coordinate_system",    &C::coordinate_system   },
        {   "position",             &C::position            },
        {   "height",               &C::height              },
        {   "tower_position",       &C::tower_position      },
        {   "autoheight",           &C::autoheight          },
        {   "autoheight_method",    &C::autoheight_method   },
        {   "geometry",             &C::geometry            },
        {   "objects",              &C::objects             },
        {   "objects_animated",     &C::objects_animated    },
        {   "runways",              &C::runways             },
        {   "helipads",             &C::helipads            },
        {   "start_positions",      &C::start_positions     },
        {   "parking_positions",    &C::parking_positions   },
        {   "cultivation_files",    &C::cultivation_files   },
    });
    return type;
}

namespace {

// Every descriptor of a place exists before main runs.
struct descriptors_at_start {
    // The parts come first, then the two records that hold them in lists. Each descriptor is a
    // cached static, so any later call returns the one built here.
    descriptors_at_start()
    {
        jxsimulator_helipad::GetType();
        jxsimulator_parking_position::GetType();
        jxsimulator_runway::GetType();
        jxsimulator_scenery_cultivation::GetType();
        jxsimulator_scenery_object::GetType();
        jxsimulator_scenery_object_animated::GetType();
        jxsimulator_startposition::GetType();
        jxsimulator_view_position::GetType();
        jxsimulator_scenery_place_simple::GetType();
        jxsimulator_scenery_place::GetType();
    }
} g_descriptors_at_start;

}  // namespace

}  // namespace jx
