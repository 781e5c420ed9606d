/*
 * Builds the summary record of one named geometry from a box and a sphere, and provides the
 * reflection descriptors of that record and of the summary root. Each descriptor is built by the
 * first GetType call and lists its members in the order the record holds them.
 */
#include "jx/scene/scene_info.h"

#include "jx/reflect/reflect_class.h"

namespace jx {

// The box corners and the sphere's centre and radius are copied into flat members that reflection
// can name one by one.
jxxglscene_info_entry::jxxglscene_info_entry(const string8u& entry_name, const jxxglbox& bounding_box,
                                             const jxxglsphere& bounding_sphere)
    : name(entry_name),
      bb_min(bounding_box.min),
      bb_max(bounding_box.max),
      bs_center(bounding_sphere.centre),
      bs_radius(bounding_sphere.radius)
{
}

const jxtype_descriptor* jxxglscene_info_entry::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<jxxglscene_info_entry>("jxxglscene_info_entry", {
        //  name          field
        {   "name",       &jxxglscene_info_entry::name       },
        {   "bb_min",     &jxxglscene_info_entry::bb_min     },
        {   "bb_max",     &jxxglscene_info_entry::bb_max     },
        {   "bs_center",  &jxxglscene_info_entry::bs_center  },
        {   "bs_radius",  &jxxglscene_info_entry::bs_radius  },
    });
    return type;
}

const jxtype_descriptor* jxxglscene_info::GetType()
{
    static const jxtype_descriptor* type = jxreflect_class<jxxglscene_info>("jxxglscene_info", {
        //  name           field
        {   "filename",    &jxxglscene_info::filename    },
        {   "geometries",  &jxxglscene_info::geometries  },
    });
    return type;
}

}  // namespace jx
