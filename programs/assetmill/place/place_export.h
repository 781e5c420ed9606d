// place_export.h: the first step of a "poi" folder: read the folder's place
// definition (tsc), keep or skip the place by the pair's airports filter,
// give the renamed object kinds their new names, make the place's output
// folder (named with a location prefix when the place has no identifier) and,
// when the output of anything listed is not up to date, find the place files
// of an earlier run in that folder, which go once the place is written anew.
// Uses foundation (lists, strings, paths, files, geodesy, log), reflect
// (property files), the place types, the configuration types and the folder
// job's output folders.
#pragma once

#include "assetmill_config.h"
#include "jx/foundation/file_system.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"
#include "jx/content/place.h"
#include "jx/foundation/string8.h"

namespace jx {

// What export_place decided.
enum class place_export_result {
    exported,  // read, wanted, its output folder exists: go on with the folder
    skipped,   // left out on purpose by the airports filter (no error)
    failed,    // cannot be exported (a counted error line has said why)
};

// A place file of an earlier run ("*.tsc", "*.jxb" or "*.tll" of the
// place's output folder) as export_place found it. It stays while the place
// is made anew, so that the place list of the earlier run, which names it,
// stays whole when the run fails; the up-to-date rule meanwhile takes it as
// missing, so everything it stood for is converted again.
struct earlier_place_file {
    jxpath path;                  // output folder + name as on disk
    jxsysfile_identity identity;  // as found
    jxsysfile_identity twin;      // of its text twin (path + ".txt"), as found
};

// Reads the place of folder (a path ending in '/') from the names of files
// that end in "tsc" (any case) and prepares its output folder. exported when
// the place was read, is wanted and its output folder exists: the caller goes
// on with the folder. skipped, after an information line, when the airports
// filter leaves the place out. failed after a counted error line (a
// definition that does not load or whose path is too long, a placed or
// animated object without a position or with one of fewer than three
// numbers, a place without identifier that cannot be named by where it lies,
// an output folder that cannot be made or that overlaps the input). Unless
// exported, the out parameters hold what was filled. When the output of
// anything listed does not look up to date (output_looks_up_to_date), earlier_files gets the place files of an earlier
// run in the output folder (nothing is removed here); else it stays empty.
// place is default-constructed and definition_path and earlier_files are
// empty on entry.
place_export_result export_place(const jx_config_folderpair& pair, const jxpath& folder, const jxlist<string8u>& files,
                  const jxpath& base_output_folder, uint32 verbose_mode, jxpath& output_folder,
                  jxsimulator_scenery_place& place, jxpath& definition_path,
                  jxlist<earlier_place_file>& earlier_files);

// Whether file is still the one export_place found: not written anew, nor
// removed, since.
bool is_still_earlier(const earlier_place_file& file);

// Whether path (ASCII case ignored) names one of files that is still the
// earlier one (is_still_earlier).
bool names_earlier_file(const jxlist<earlier_place_file>& files, const jxpath& path);

// Once the place is written anew: removes each of files that is still the
// earlier one, with its text twin (remove_text_twin); one written anew by
// this run stays, and loses an earlier text twin that was not written anew
// with it. One that cannot be removed is a counted error line, "(cannot
// remove '%s' of an earlier run. errors=%u)", and the others go on.
void remove_earlier_place_files(const jxlist<earlier_place_file>& files);

// What place_location_prefix found.
enum class location_prefix_result {
    made,
    bad_coordinate_system,  // not "web_mercator", "lonlat" or "flat" (exactly)
    no_objects,             // nothing to take a mean position of
    no_position,            // the mean is not finite, or the earth's centre
};

// The location prefix of a place without identifier, such as
// "e00854n4745_": the mean earth-centred position of its objects (each read
// by its own coordinate system, or the place's when that is empty) as
// longitude and latitude in hundredths of a degree. prefix is left empty
// unless the result is made.
location_prefix_result place_location_prefix(const jxsimulator_scenery_place& place, string8& prefix);

}  // namespace jx
