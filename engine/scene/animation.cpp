/*
 * Builds the reflection descriptors of the four animation record types and loads and saves
 * animation files through the property-file layer. Each GetType builds its descriptor on its first
 * call, in a function-local static, and lists only the members that files hold. The load and save
 * functions give jx2file the root descriptor and the object's address, and the nested frame, bone
 * and sequence records are reached through the listed members. A static initialiser at the end
 * forces all four descriptors before main.
 */
#include "jx/scene/animation.h"

#include "jx/reflect/property_file.h"
#include "jx/reflect/reflect_class.h"

namespace jx {

const jxtype_descriptor* jxxgl_animation_frame::GetType()
{
    // The static is built once, on the first call. The quoted names are the keys the file layer
    // reads and writes, so renaming one changes the format.
    static const jxtype_descriptor* type = jxreflect_class<jxxgl_animation_frame>("jxxgl_animation_frame", {
        //  name            field
        {   "time",         &jxxgl_animation_frame::time         },
        {   "position",     &jxxgl_animation_frame::position     },
        {   "orientation",  &jxxgl_animation_frame::orientation  },
    });
    return type;
}

const jxtype_descriptor* jxxgl_animation_bone::GetType()
{
    // base_position and frame_data_list nest the frame record, so frames are stored through this
    // descriptor's members.
    static const jxtype_descriptor* type = jxreflect_class<jxxgl_animation_bone>("jxxgl_animation_bone", {
        //  name                field
        {   "id",               &jxxgl_animation_bone::id               },
        {   "base_position",    &jxxgl_animation_bone::base_position    },
        {   "frame_data_list",  &jxxgl_animation_bone::frame_data_list  },
    });
    return type;
}

const jxtype_descriptor* jxxgl_animation_sequence::GetType()
{
    // aux_list is not listed, so it is neither read nor written.
    static const jxtype_descriptor* type = jxreflect_class<jxxgl_animation_sequence>("jxxgl_animation_sequence", {
        //  name                   field
        {   "geometry_name_list",  &jxxgl_animation_sequence::geometry_name_list  },
        {   "geometry_name",       &jxxgl_animation_sequence::geometry_name       },
        {   "frame_data_list",     &jxxgl_animation_sequence::frame_data_list     },
    });
    return type;
}

const jxtype_descriptor* jxxgl_animation::GetType()
{
    // aux_value is not listed, so a loaded animation keeps whatever value it had before the load.
    static const jxtype_descriptor* type = jxreflect_class<jxxgl_animation>("jxxgl_animation", {
        //  name              field
        {   "duration",       &jxxgl_animation::duration       },
        {   "bone_list",      &jxxgl_animation::bone_list      },
        {   "sequence_list",  &jxxgl_animation::sequence_list  },
    });
    return type;
}

bool jxxgl_load_animation(jxxgl_animation& animation, const jxpath& path)
{
    // Each call uses a new jx2file, so no state carries over from one load to the next.
    jx2file file;
    return file.LoadFile(path, {jxxgl_animation::GetType(), &animation}, string8u());
}

bool jxxgl_save_animation(const jxxgl_animation& animation, const jxpath& compressed_path, const jxpath& text_path)
{
    // The writers only read the animation.
    const jxobject_ref object{jxxgl_animation::GetType(), const_cast<jxxgl_animation*>(&animation)};
    bool compressed_ok = true;
    if (!compressed_path.IsEmpty()) {
        jx2file file;
        // A failed compressed write only clears compressed_ok, so the text write below still runs.
        compressed_ok = file.SaveFile(compressed_path, object, 1, 3, string8u());
    }
    bool text_ok = true;
    if (!text_path.IsEmpty()) {
        jx2file file;
        text_ok = file.SaveTextFile(text_path, object);
    }
    return compressed_ok && text_ok;
}

namespace {
// The descriptors exist before main.
[[maybe_unused]] const bool kAnimationTypesBuilt = [] {
    // Each call forces its function-local static, so the descriptors are built during static
    // initialisation rather than on first use. The bool exists only to run this lambda.
    jxxgl_animation::GetType();
    jxxgl_animation_bone::GetType();
    jxxgl_animation_frame::GetType();
    jxxgl_animation_sequence::GetType();
    return true;
}();
}  // namespace

}  // namespace jx
