// assetmill_converters.h: the converters a folder job dispatches to, one
// entry per kind of file. An entry that is still null means the converter is
// not part of this build: the folder job then reports each such file as not
// converted (a counted error), never as done.
// Uses foundation (lists, strings, paths) and the configuration types.
#pragma once

#include <atomic>

#include "assetmill_config.h"
#include "jx/content/cultivation.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/content/place.h"
#include "jx/foundation/string8.h"

namespace jx {

class place_check_scene;

// What the place geometry conversion gets from the job of an "xref" or a
// "poi" folder.
struct geometry_place_request {
    const jxpath* input = nullptr;
    const jxpath* output = nullptr;
    const jxlist<string8u>* folder_files = nullptr;     // the job's file list
    const jx_config_folderpair* pair = nullptr;
    const jxlist<string8>* textures_shared = nullptr;
    // "poi": the folder's place; "xref": a default-constructed one.
    const jxsimulator_scenery_place* place = nullptr;
    // "poi": the folder's cultivation under assembly (appended); "xref": null.
    cultivation* cult = nullptr;
    const jx_config_geometry_settings* geometry_settings = nullptr;
    bool continue_on_error = false;
    bool write_text_format = false;
    uint32 verbose_mode = 0;
    jxlist<string8>* unreferenced_image_names = nullptr;  // appended by the converter
    bool is_xref = true;
    // "poi": the scene the job's geometry files are checked against, built
    // by the first of them that needs it and reused by the others (one per
    // job: it belongs to the place and the folder); null: each call builds
    // its own.
    place_check_scene* check_scene = nullptr;
};

struct assetmill_converter_table {
    // (input, output) -> true when converted. Each counts its own successes.
    bool (*convert_wav)(const jxpath& input, const jxpath& output) = nullptr;
    bool (*resave_geometry)(const jxpath& input, const jxpath& output) = nullptr;
    bool (*resave_sound)(const jxpath& input, const jxpath& output) = nullptr;
    bool (*convert_animation)(const jxpath& input, const jxpath& output) = nullptr;
    // Exporter geometry of a "default" folder.
    bool (*convert_geometry_default)(const jxpath& input, const jxpath& output, bool write_text_format,
                                     const jx_config_geometry_settings& settings,
                                     uint32 verbose_mode) = nullptr;
    // Exporter geometry of an "xref" or a "poi" folder.
    bool (*convert_geometry_place)(const geometry_place_request& request) = nullptr;
    // The unused-image check alone of an "xref" geometry file whose output
    // is up to date (it appends to the request's unreferenced image names);
    // false when the file cannot be loaded. Null: such files are not checked.
    bool (*check_place_geometry_images)(const geometry_place_request& request) = nullptr;
    // One queued image; raises *textures_copied for every texture written.
    bool (*convert_texture)(const jxpath& input, const jxpath& output,
                            const jx_config_texture_settings& settings, bool verbose,
                            std::atomic<uint32>* error_counter,
                            std::atomic<uint32>* textures_written) = nullptr;
};

// The converters of this build.
const assetmill_converter_table& assetmill_builtin_converters();

}  // namespace jx
