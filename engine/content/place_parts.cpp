#include "place_parts.h"

#include "reflect_class.h"

const jxtype_descriptor* jxsimulator_helipad::GetType()
{
    using C = jxsimulator_helipad;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_helipad", {
        //  name            field
        {   "name",         &C::name        },
        {   "type_name",    &C::type_name   },
        {   "position",     &C::position    },
        {   "radius",       &C::radius      },
        {   "heading",      &C::heading     },
        {   "height",       &C::height      },
    });
    return type;
}

const jxtype_descriptor* jxsimulator_parking_position::GetType()
{
    using C = jxsimulator_parking_position;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_parking_position", {
        //  name            field
        {   "position",     &C::position    },
        {   "heading",      &C::heading     },
        {   "size",         &C::size        },
        {   "name",         &C::name        },
    });
    return type;
}

const jxtype_descriptor* jxsimulator_runway::GetType()
{
    using C = jxsimulator_runway;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_runway", {
        //  name                            field
        {   "endpoint1",                    &C::endpoint1                   },
        {   "endpoint2",                    &C::endpoint2                   },
        {   "threshold1",                   &C::threshold1                  },
        {   "threshold2",                   &C::threshold2                  },
        {   "width",                        &C::width                       },
        {   "name1",                        &C::name1                       },
        {   "name2",                        &C::name2                       },
        {   "appltsys1",                    &C::appltsys1                   },
        {   "appltsys2",                    &C::appltsys2                   },
        {   "papi1",                        &C::papi1                       },
        {   "papi2",                        &C::papi2                       },
        {   "papi1_has_custom_position",    &C::papi1_has_custom_position   },
        {   "papi2_has_custom_position",    &C::papi2_has_custom_position   },
        {   "papi1_custom_position",        &C::papi1_custom_position       },
        {   "papi2_custom_position",        &C::papi2_custom_position       },
        {   "papi1_glide_slope",            &C::papi1_glide_slope           },
        {   "papi2_glide_slope",            &C::papi2_glide_slope           },
        {   "papi1_spacing",                &C::papi1_spacing               },
        {   "papi2_spacing",                &C::papi2_spacing               },
        {   "reil1",                        &C::reil1                       },
        {   "reil2",                        &C::reil2                       },
    });
    return type;
}

const jxtype_descriptor* jxsimulator_scenery_cultivation::GetType()
{
    using C = jxsimulator_scenery_cultivation;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_scenery_cultivation", {
        //  name                            field
        {   "filename",                     &C::filename                    },
        {   "building_textures_folder",     &C::building_textures_folder    },
        {   "auto_height",                  &C::auto_height                 },
        {   "use_height_offset",            &C::use_height_offset           },
    });
    return type;
}

const jxtype_descriptor* jxsimulator_scenery_object::GetType()
{
    using C = jxsimulator_scenery_object;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_scenery_object", {
        //  name                    field
        {   "type",                 &C::type                },
        {   "tag",                  &C::tag                 },
        {   "geometry",             &C::geometry            },
        {   "position",             &C::position            },
        {   "coordinate_system",    &C::coordinate_system   },
        {   "autoheight_override",  &C::autoheight_override },
    });
    return type;
}

const jxtype_descriptor* jxsimulator_scenery_object_animated::GetType()
{
    using C = jxsimulator_scenery_object_animated;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_scenery_object_animated", {
        //  name                field
        {   "geometry",         &C::geometry        },
        {   "animation",        &C::animation       },
        {   "position",         &C::position        },
        {   "rot_in_degree",    &C::rot_in_degree   },
        {   "duration",         &C::duration        },
        {   "time_scale",       &C::time_scale      },
        {   "autoheight",       &C::autoheight      },
    });
    return type;
}

const jxtype_descriptor* jxsimulator_startposition::GetType()
{
    using C = jxsimulator_startposition;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_startposition", {
        //  name            field
        {   "runway",       &C::runway      },
        {   "aircraft",     &C::aircraft    },
        {   "heading",      &C::heading     },
    });
    return type;
}

const jxtype_descriptor* jxsimulator_view_position::GetType()
{
    using C = jxsimulator_view_position;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxsimulator_view_position", {
        //  name            field
        {   "position",     &C::position    },
        {   "height",       &C::height      },
        {   "name",         &C::name        },
    });
    return type;
}
