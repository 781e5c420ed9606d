// place_check_scene.h: what the texture checks of a "poi" folder's geometry
// files are run against: the materials of the geometry files of every object
// and animated object of the place, in the place's order, with the airport
// shader hints. It depends only on the place and its folder, never on the
// file being converted, so the place folder job keeps one for all its
// geometry files: the first file that needs it builds it, loading each
// distinct object file once, and every later file reuses it.
// Uses the exporter loading of the geometry conversions, the airport
// materials, the texture checks and the place type.
#pragma once

#include <vector>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/path.h"
#include "place/place_texture_checks.h"
#include "jx/scene/scene.h"

namespace jx {

struct jxsimulator_scenery_place;

class place_check_scene {
public:
    // Builds the check scene of place, whose object files lie in folder, on
    // the first call; later calls keep it (the owner passes the same place
    // and folder, unchanged, on every call). An object's file is folder +
    // its geometry + ".tgi", or + ".tgb" when the ".tgi" cannot be sized; an
    // animated object's is always the ".tgi". Objects naming the same file
    // share one load. False when a file cannot be loaded: on every call, the
    // counted error "(unable to load geometry '%s' that is given in tsc file
    // '%s'. errors=%u)" with the first such file in the place's order and the
    // place's sname (followed by an empty line unless the file is an
    // animated object's), or, for an object of which neither file exists,
    // "(unable to load geometry '%s' that is given in tsc file '%s':
    // neither '%s' nor '%s' exists. errors=%u)" with the object's geometry,
    // the sname, the ".tgi" and the ".tgb" file, followed by an empty line,
    // or, for an object's file that exists but is not a regular file (a named
    // pipe, a device, a folder), or such a ".tgi" without a ".tgb", which is
    // never opened, "(unable to load geometry '%s' that is given in tsc file
    // '%s': '%s' exists but is not a regular file. errors=%u)" with the
    // object's geometry, the sname and that file (followed by an empty line
    // unless the file is an animated object's); the loader's own lines come
    // with the first call. An object whose geometry leads out of
    // input_folder (the pair's; as jxsysfile::LeadsOutOf reads it) fails it
    // the same way, before anything is read through it: "(geometry '%s' that
    // is given in tsc file '%s' leads out of the input folder '%s': not read.
    // errors=%u)" with the object's geometry, the sname and the input folder,
    // followed by an empty line. Texture names of the files that lead out of
    // input_folder are dropped (uncounted lines: the checks only read them).
    bool Prepare(const jxsimulator_scenery_place& place, const jxpath& folder, const jxpath& input_folder,
                 uint32 verbose_mode);

    // After a successful Prepare: the materials of all the files, each
    // distinct file's once, with the airport shader hints (the checks read
    // nothing else, so the geometries are not kept). Read only: every file
    // of the place is checked against the same scene.
    const jxxglscene& Scene() const { return scene_; }

    // After a successful Prepare: the materials that the file of object
    // index (of the place's objects, or of its objects_animated) brought,
    // with that file. Empty for an index beyond the place's lists.
    check_scene_part PartOf(bool animated, uint64 index) const;

private:
    enum class state { unbuilt, built, failed };

    bool Build(const jxsimulator_scenery_place& place, const jxpath& folder, const jxpath& input_folder,
               uint32 verbose_mode);
    bool ReportFailure(const jxsimulator_scenery_place& place) const;

    state state_ = state::unbuilt;
    jxxglscene scene_;
    std::vector<check_scene_part> parts_;  // one per distinct file, in loading order
    std::vector<uint32> object_parts_;     // per object, then per animated object: index into parts_
    uint64 objects_ = 0;                   // the place's objects (the rest are animated)
    jxpath failed_file_;                   // the file that did not load
    bool failed_animated_ = false;         // ... as an animated object's file
    string8u failed_geometry_;             // ... for the object of this geometry
    jxpath failed_tgi_;                    // the ".tgi" looked for first, when neither file exists
    jxpath failed_outside_;                // the input folder, when the geometry leads out of it
    bool failed_not_regular_ = false;      // the file exists but is not a regular file
};

}  // namespace jx
