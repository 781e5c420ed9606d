// assetmill_config.h: the converter's configuration: jx_config with its
// folder pairs, each carrying texture settings and geometry settings. The
// four types are reflected, so the configuration file is an ordinary
// property file (text, binary or compressed) read by jx2file::LoadFile.
// Uses foundation (lists, strings) and reflect (class descriptors).
//
// The member tables in assetmill_config.cpp give the order of the records in
// the file; it differs from the field order here where noted.
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"
#include "jx/reflect/type_descriptor.h"

namespace jx {

struct jx_config_geometry_settings {
    bool write_object_summary = false;
    bool transform_identity = false;
    bool flip_texcoord0_y = false;
    float32 collision_mesh_quality = 1.0f;
    bool create_mesh_max_points = false;
    uint32 max_points = 100;

    static const jxtype_descriptor* GetType();
};

// One texture setting: an image whose file name fully matches one of the
// expressions is converted with it. In the file `type` comes before `legacy`.
struct jx_config_texture_settings {
    jxlist<string8> regex;
    bool compressed = true;
    bool flip_vertical = true;
    bool mipmaps = true;
    uint32 max_size = 8192;
    int32 skip_mipmaps = 0;
    bool make_square = false;
    bool convert_normals = true;
    bool expand_alpha_to_white_rgba_alpha = false;
    bool dds_remove_alpha = false;
    bool texture_warn_non_square = false;
    bool compress_file = true;
    bool legacy = false;  // read, kept and copied; nothing uses it
    string8u type;        // empty: the configuration's texture_base_type

    static const jxtype_descriptor* GetType();
};

// One input folder and where its output goes. Folder texts end in '/'.
struct jx_config_folderpair {
    string8 input_folder{"./"};
    string8 output_folder{"./output/"};
    string8 type{"default"};  // "default", "place", "poi" or "xref"
    uint32 recurse_level = 1024;
    bool use_last_folder_as_output = false;
    jxlist<string8> textures_shared;
    jxlist<string8> file_types;
    jxlist<jx_config_texture_settings> texture_settings;
    jx_config_geometry_settings geometry_settings;
    jxlist<string8u> airports_filter;

    static const jxtype_descriptor* GetType();
};

// The whole configuration. In the file `folder_pairs` is the third member.
struct jx_config {
    jxlist<jx_config_folderpair> folder_pairs;
    string8 base_output_folder;
    string8u texture_base_type{"ttx_dxt"};
    bool continue_on_error = false;
    bool single_threaded = false;
    bool write_text_format = false;
    uint32 verbose_mode = 0;
    // Key material of enciphered node files (tgc), which the run hands to the
    // node-file module: all three or none. Without it such files are refused.
    string8u node_package_header_key;
    string8u node_package_body_key_outer;
    string8u node_package_body_key_inner;

    static const jxtype_descriptor* GetType();
};

}  // namespace jx
