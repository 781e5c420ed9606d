// The descriptors of the thirteen cultivation types and the root's
// construction. Each member table is in stored order.

#include "jx/content/cultivation.h"

#include "jx/reflect/reflect_class.h"

namespace jx {

// Entry lists grow to capacity*3/2 + 4 when an append finds them full.
static_assert(jxlist<plant>::kGrowthStep == 4 && jxlist<plant_collection>::kGrowthStep == 4 &&
              jxlist<building>::kGrowthStep == 4 && jxlist<building_shaped>::kGrowthStep == 4 &&
              jxlist<building_complex>::kGrowthStep == 4 && jxlist<light>::kGrowthStep == 4 &&
              jxlist<lightc>::kGrowthStep == 4 && jxlist<lightc_group>::kGrowthStep == 4 &&
              jxlist<airport_light>::kGrowthStep == 4 && jxlist<generic_object>::kGrowthStep == 4 &&
              jxlist<xref>::kGrowthStep == 4);

// A new root starts with "lonlat" as its coordinate system; every other member gets its default
// member initializer or default construction.
cultivation::cultivation() : coordinate_system("lonlat") {}

cultivation::~cultivation() = default;

// The descriptor is built on the first call, since a function-local static is initialized once
// even with concurrent callers, and every later call returns the same pointer.
const jxtype_descriptor* cultivation::GetType()
{
    // Rows are in stored order, not memory order, so moving a row changes the order a reader
    // expects. A member missing from this table gets no entry in the descriptor.
    static const jxtype_descriptor* type = jxreflect_class<cultivation>("cultivation", {
        //  name                          field
        {   "coordinate_system",          &cultivation::coordinate_system          },
        {   "buildings_texture_folder",   &cultivation::buildings_texture_folder   },
        {   "plant_list",                 &cultivation::plant_list                 },
        {   "plant_collection_list",      &cultivation::plant_collection_list      },
        {   "building_list",              &cultivation::building_list              },
        {   "building_shaped_list",       &cultivation::building_shaped_list       },
        {   "building_complex_list",      &cultivation::building_complex_list      },
        {   "light_list",                 &cultivation::light_list                 },
        {   "lightc_group_list",          &cultivation::lightc_group_list          },
        {   "airport_light_list",         &cultivation::airport_light_list         },
        {   "generic_object_list",        &cultivation::generic_object_list        },
        {   "xref_list",                  &cultivation::xref_list                  },
    });
    return type;
}

// The same pattern holds for every entry type below: one table of name and member pointer per
// type, built once and returned by pointer.
const jxtype_descriptor* plant::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<plant>("plant", {
        //  name              field
        {   "position",       &plant::position      },
        {   "altitude",       &plant::altitude      },
        {   "height_range",   &plant::height_range  },
        {   "group",          &plant::group         },
        {   "species",        &plant::species       },
    });
    return type;
}

const jxtype_descriptor* plant_collections::GetType()
{
    // Inside a member function of plant_collections, the plain name plant_collections finds the
    // list member, so the struct keyword is needed to name the type. In &plant_collections::...,
    // the name before :: is looked up as a class, so those rows need no keyword.
    static const jxtype_descriptor* type = jxreflect_class<struct plant_collections>("plant_collections", {
        //  name                  field
        {   "num_plants",         &plant_collections::num_plants        },
        {   "plants_raw_data",    &plant_collections::plants_raw_data   },
        {   "plant_collections",  &plant_collections::plant_collections },
    });
    return type;
}

// Rows follow the declaration order, so the stored and memory orders agree for this type.
const jxtype_descriptor* plant_collection::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<plant_collection>("plant_collection", {
        //  name                    field
        {   "world_grid_position",  &plant_collection::world_grid_position  },
        {   "world_grid_size",      &plant_collection::world_grid_size      },
        {   "plant_group",          &plant_collection::plant_group          },
        {   "plant_species",        &plant_collection::plant_species        },
        {   "num_plants",           &plant_collection::num_plants           },
        {   "first_index",          &plant_collection::first_index          },
    });
    return type;
}

const jxtype_descriptor* building::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<building>("building", {
        //  name           field
        {   "position",    &building::position   },
        {   "direction",   &building::direction  },
        {   "length",      &building::length     },
        {   "width",       &building::width      },
        {   "floors",      &building::floors     },
        {   "roof",        &building::roof       },
        {   "usage",       &building::usage      },
    });
    return type;
}

// i_val and f_val are registered as whole fixed arrays, one row each, not one row per element.
const jxtype_descriptor* building_shaped::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<building_shaped>("building_shaped", {
        //  name          field
        {   "position",   &building_shaped::position  },
        {   "size_dir",   &building_shaped::size_dir  },
        {   "usage",      &building_shaped::usage     },
        {   "form",       &building_shaped::form      },
        {   "roof",       &building_shaped::roof      },
        {   "shape",      &building_shaped::shape     },
        {   "i_val",      &building_shaped::i_val     },
        {   "f_val",      &building_shaped::f_val     },
    });
    return type;
}

// point is a fixed list of at most 16 points and is registered as one member.
const jxtype_descriptor* building_complex::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<building_complex>("building_complex", {
        //  name          field
        {   "position",   &building_complex::position  },
        {   "size_dir",   &building_complex::size_dir  },
        {   "usage",      &building_complex::usage     },
        {   "form",       &building_complex::form      },
        {   "roof",       &building_complex::roof      },
        {   "point",      &building_complex::point     },
        {   "ival",       &building_complex::ival      },
    });
    return type;
}

// The defaults a fresh record carries, such as flashing (0, 0, 1, 0), come from the struct's
// initializers; this table adds no defaults of its own.
const jxtype_descriptor* light::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<light>("light", {
        //  name                    field
        {   "position",             &light::position            },
        {   "direction1",           &light::direction1          },
        {   "direction1_falloff",   &light::direction1_falloff  },
        {   "color",                &light::color               },
        {   "intensity",            &light::intensity           },
        {   "flashing",             &light::flashing            },
        {   "group_index",          &light::group_index         },
    });
    return type;
}

const jxtype_descriptor* lightc::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<lightc>("lightc", {
        //  name           field
        {   "position",    &lightc::position   },
        {   "direction",   &lightc::direction  },
        {   "color",       &lightc::color      },
        {   "intensity",   &lightc::intensity  },
        {   "radius",      &lightc::radius     },
        {   "cone_data",   &lightc::cone_data  },
    });
    return type;
}

// lights is a list of lightc records, so a group stores each light with the members listed in
// lightc's table.
const jxtype_descriptor* lightc_group::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<lightc_group>("lightc_group", {
        //  name       field
        {   "name",    &lightc_group::name    },
        {   "lights",  &lightc_group::lights  },
    });
    return type;
}

const jxtype_descriptor* airport_light::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<airport_light>("airport_light", {
        //  name              field
        {   "type_name",      &airport_light::type_name      },
        {   "configuration",  &airport_light::configuration  },
        {   "position",       &airport_light::position       },
        {   "orientation",    &airport_light::orientation    },
        {   "group_index",    &airport_light::group_index    },
    });
    return type;
}

// type and tags are string8u texts; the arrays i_val, u_val and f_val are stored whole, like those
// of building_shaped.
const jxtype_descriptor* generic_object::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<generic_object>("generic_object", {
        //  name          field
        {   "type",       &generic_object::type      },
        {   "tags",       &generic_object::tags      },
        {   "position",   &generic_object::position  },
        {   "size_dir",   &generic_object::size_dir  },
        {   "i_val",      &generic_object::i_val     },
        {   "u_val",      &generic_object::u_val     },
        {   "f_val",      &generic_object::f_val     },
    });
    return type;
}

const jxtype_descriptor* xref::GetType()
{
    // name leads the stored order although it is the last field in memory.
    static const jxtype_descriptor* type = jxreflect_class<xref>("xref", {
        //  name              field
        {   "name",           &xref::name          },
        {   "position",       &xref::position      },
        {   "direction",      &xref::direction     },
        {   "scale_factor",   &xref::scale_factor  },
    });
    return type;
}

namespace {

// Builds every descriptor during start-up, root first.
[[maybe_unused]] const bool kCultivationTypesBuilt = [] {
    // Running this lambda during this unit's static initialization builds all thirteen descriptors
    // up front. Any later GetType call then only returns the stored pointer.
    cultivation::GetType();
    airport_light::GetType();
    building::GetType();
    building_complex::GetType();
    building_shaped::GetType();
    generic_object::GetType();
    light::GetType();
    lightc::GetType();
    lightc_group::GetType();
    plant::GetType();
    plant_collection::GetType();
    plant_collections::GetType();
    xref::GetType();
    return true;
}();

}  // namespace

}  // namespace jx
