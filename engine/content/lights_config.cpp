/*
 * Registers the reflection descriptors of the three lights configuration records and reads a
 * configuration file through them. Each GetType builds its descriptor once, in a function-local
 * static that maps member names in files to fields. Load passes the root descriptor and the config
 * to the property-file reader, then lower-cases the group names. A file-scope object calls all
 * three GetType functions while static objects are constructed.
 */
#include "jx/content/lights_config.h"

#include "jx/reflect/property_file.h"
#include "jx/reflect/reflect_class.h"

namespace jx {

const jxtype_descriptor* jxlight_config_light::GetType()
{
    using C = jxlight_config_light;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxlight_config_light", {
        //  name            field
        {   "position",     &C::position    },
        {   "direction",    &C::direction   },
        {   "color",        &C::color       },
        {   "intensity",    &C::intensity   },
        {   "radius",       &C::radius      },
        {   "cone",         &C::cone        },
    });
    return type;
}

const jxtype_descriptor* jxlight_config_group::GetType()
{
    using C = jxlight_config_group;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxlight_config_group", {
        //  name        field
        {   "name",     &C::name    },
        {   "lights",   &C::lights  },
    });
    return type;
}

const jxtype_descriptor* jxlights_config::GetType()
{
    using C = jxlights_config;
    static const jxtype_descriptor* type = jxreflect_class<C>("jxlights_config", {
        //  name                field
        {   "light_groups",     &C::light_groups    },
    });
    return type;
}

bool jxlights_config::Load(const jxpath& file, jxlights_config& config)
{
    jx2file context;
    if (!context.LoadFile(file, {GetType(), &config}, string8u()))
        return false;
    // This runs only after a successful read, so on failure the group names keep the case the file
    // gave them.
    for (jxlight_config_group& group : config.light_groups)
        group.name.ToLower();
    return true;
}

namespace {

// Built at file scope so that each GetType runs during static initialisation. Because each
// descriptor lives in a function-local static, an earlier call from elsewhere also finds it built,
// whatever the initialisation order.
struct descriptors_at_start {
    descriptors_at_start()
    {
        jxlight_config_light::GetType();
        jxlight_config_group::GetType();
        jxlights_config::GetType();
    }
} g_descriptors_at_start;

}  // namespace

}  // namespace jx
