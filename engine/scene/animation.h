// animation.h: the keyframed animation model (bones and geometry sequences,
// each with frames of time, position and orientation) and animation files
// (extension "jxa"), property files whose root object is one
// jxxgl_animation. The engine stores and converts animations; nothing here
// evaluates them. Uses foundation (lists, strings, paths) and reflect.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/foundation/string8.h"

namespace jx {

class jxtype_descriptor;

// One key. Plain numbers: lists of frames are copied as raw storage.
struct jxxgl_animation_frame {
    float64 time = 0.0;
    vector3_float64 position;
    quaternion_float64 orientation{{1, 0, 0, 0}};  // identity: first component 1

    // Members "time", "position", "orientation".
    static const jxtype_descriptor* GetType();
};

struct jxxgl_animation_bone {
    uint32 id = 0;
    jxxgl_animation_frame base_position;
    jxlist<jxxgl_animation_frame> frame_data_list;

    // Members "id", "base_position", "frame_data_list".
    static const jxtype_descriptor* GetType();
};

struct jxxgl_animation_sequence {
    jxlist<string8u> geometry_name_list;
    string8u geometry_name;
    jxlist<float32> aux_list;  // never filled, not stored
    jxlist<jxxgl_animation_frame> frame_data_list;

    // Members "geometry_name_list", "geometry_name", "frame_data_list".
    static const jxtype_descriptor* GetType();
};

struct jxxgl_animation {
    float64 duration = 0.0;  // seconds
    float64 aux_value = 1.0;  // not stored
    jxlist<jxxgl_animation_bone> bone_list;
    jxlist<jxxgl_animation_sequence> sequence_list;

    // Members "duration", "bone_list", "sequence_list".
    static const jxtype_descriptor* GetType();
};

// Reads the animation file (text, binary or compressed form) into animation
// member by member; the animation is not reset first. False when the file
// cannot be read (the property-file layer has logged why); what was read
// stays.
bool jxxgl_load_animation(jxxgl_animation& animation, const jxpath& path);

// Writes the compressed form (LZHAM, level 3) to compressed_path and the text
// form to text_path; an empty path is skipped and counts as success. The
// text file is written even when the compressed one fails. True when both
// succeeded.
bool jxxgl_save_animation(const jxxgl_animation& animation, const jxpath& compressed_path, const jxpath& text_path);

}  // namespace jx
