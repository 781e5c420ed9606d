/*
 * Builds the reflection descriptors of the four configuration types, each from a table that pairs
 * a record name with a member pointer. Each GetType builds its descriptor on its first call
 * through a function-local static and returns that same pointer on every later call. A
 * namespace-scope object calls all four during static initialization, so the descriptors are built
 * before main and before any file is read.
 */
#include "assetmill_config.h"

#include "jx/reflect/reflect_class.h"

namespace jx {

const jxtype_descriptor* jx_config_geometry_settings::GetType()
{
    using C = jx_config_geometry_settings;
    // The static is initialized only once, even with concurrent first calls, so the table is
    // walked once per run; the record names are the texts the configuration file uses.
    static const jxtype_descriptor* type = jxreflect_class<C>("jx_config_geometry_settings", {
        //  name                        field
        {   "write_object_summary",     &C::write_object_summary    },
        {   "transform_identity",       &C::transform_identity      },
        {   "flip_texcoord0_y",         &C::flip_texcoord0_y        },
        {   "collision_mesh_quality",   &C::collision_mesh_quality  },
        {   "create_mesh_max_points",   &C::create_mesh_max_points  },
        {   "max_points",               &C::max_points              },
    });
    // Every call returns the same pointer, so callers can compare a finding's type against
    // GetType() by address.
    return type;
}

const jxtype_descriptor* jx_config_texture_settings::GetType()
{
    using C = jx_config_texture_settings;
    // The table lists type before legacy, the reverse of their order in the struct; the table, not
    // the struct, sets the order of the records.
    static const jxtype_descriptor* type = jxreflect_class<C>("jx_config_texture_settings", {
        //  name                                    field
        {   "regex",                                &C::regex                               },
        {   "compressed",                           &C::compressed                          },
        {   "flip_vertical",                        &C::flip_vertical                       },
        {   "mipmaps",                              &C::mipmaps                             },
        {   "max_size",                             &C::max_size                            },
        {   "skip_mipmaps",                         &C::skip_mipmaps                        },
        {   "make_square",                          &C::make_square                         },
        {   "convert_normals",                      &C::convert_normals                     },
        {   "expand_alpha_to_white_rgba_alpha",     &C::expand_alpha_to_white_rgba_alpha    },
        {   "dds_remove_alpha",                     &C::dds_remove_alpha                    },
        {   "texture_warn_non_square",              &C::texture_warn_non_square             },
        {   "compress_file",                        &C::compress_file                       },
        {   "type",                                 &C::type                                },
        {   "legacy",                               &C::legacy                              },
    });
    return type;
}

const jxtype_descriptor* jx_config_folderpair::GetType()
{
    using C = jx_config_folderpair;
    // The texture_settings and geometry_settings records nest the two types described above.
    static const jxtype_descriptor* type = jxreflect_class<C>("jx_config_folderpair", {
        //  name                            field
        {   "input_folder",                 &C::input_folder                },
        {   "output_folder",                &C::output_folder               },
        {   "type",                         &C::type                        },
        {   "recurse_level",                &C::recurse_level               },
        {   "use_last_folder_as_output",    &C::use_last_folder_as_output   },
        {   "textures_shared",              &C::textures_shared             },
        {   "file_types",                   &C::file_types                  },
        {   "texture_settings",             &C::texture_settings            },
        {   "geometry_settings",            &C::geometry_settings           },
        {   "airports_filter",              &C::airports_filter             },
    });
    return type;
}

const jxtype_descriptor* jx_config::GetType()
{
    using C = jx_config;
    // folder_pairs is third here although it is the first field of the struct; keep the table as
    // it is if the file's record order must stay the same.
    static const jxtype_descriptor* type = jxreflect_class<C>("jx_config", {
        //  name                            field
        {   "base_output_folder",           &C::base_output_folder          },
        {   "texture_base_type",            &C::texture_base_type           },
        {   "folder_pairs",                 &C::folder_pairs                },
        {   "continue_on_error",            &C::continue_on_error           },
        {   "single_threaded",              &C::single_threaded             },
        {   "write_text_format",            &C::write_text_format           },
        {   "verbose_mode",                 &C::verbose_mode                },
        {   "node_package_header_key",      &C::node_package_header_key     },
        {   "node_package_body_key_outer",  &C::node_package_body_key_outer },
        {   "node_package_body_key_inner",  &C::node_package_body_key_inner },
    });
    return type;
}

namespace {

// Every descriptor exists before main runs.
struct descriptors_at_start {
    // A constructor of a namespace-scope object runs during dynamic initialization of this
    // translation unit. A GetType call from another unit's initializer that runs earlier still
    // works, because the function-local static builds the descriptor on demand.
    descriptors_at_start()
    {
        // Each call only forces its descriptor into existence; the return values are dropped.
        jx_config::GetType();
        jx_config_folderpair::GetType();
        jx_config_geometry_settings::GetType();
        jx_config_texture_settings::GetType();
    }
} g_descriptors_at_start;

}  // namespace

}  // namespace jx
