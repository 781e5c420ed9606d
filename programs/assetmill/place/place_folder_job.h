// place_folder_job.h: the job of one folder of a "poi" folder pair: the
// scenery files of one place. Reads and prepares the place (place_export.h),
// converts the folder's sounds, engine files and exporter geometry (into the
// place's geometry, with its marker objects into the place's cultivation),
// takes its light configurations into the cultivation, converts its images
// one after another, then writes the cultivation file (toc), merges the
// runway, decal and object parts into one geometry file and writes the place
// list (tsl).
// Uses foundation (lists, strings, paths, files, log), reflect (property
// files), the scene's geometry files, the place, cultivation and lights
// types, and the folder job's helpers.
#pragma once

#include "assetmill_config.h"
#include "assetmill_converters.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/path.h"

namespace jx {

// Results of convert_place_folder.
constexpr int32 kPlaceDone = 0;         // ran to its end (also: no files)
constexpr int32 kPlaceNotExported = 1;  // the place was skipped or could not be read
constexpr int32 kPlaceFailed = 2;       // folder not listed, or a failed conversion ended the file loop

// Converts folder (a path ending in '/') of a "poi" pair with the given
// converters. Every failure is logged; the counted ones raise error_count.
int32 convert_place_folder(const jx_config& config, const jx_config_folderpair& pair, const jxpath& folder,
                           const assetmill_converter_table& converters);

}  // namespace jx
