// place_geometry_conversion.h: an exporter geometry file of an "xref" or a
// "poi" folder into an engine geometry file (jxb), optionally with its text
// twin and its scene summary (jxi). Beyond the default conversion it checks
// the file's textures against the folder and the shared textures, applies
// the material and patch rules of place geometry, gives every geometry a
// collision mesh by the rules of its kind and, in a "poi" folder, turns the
// marker objects into entries of the place's cultivation.
// Uses the place rules of this folder, the exporter loading and mesh
// processing of the geometry conversions, the place and cultivation types.
#pragma once

#include "assetmill_converters.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/path.h"
#include "place/place_geometry_kind.h"

namespace jx {

struct jxsimulator_scenery_place;

// The kind of a "poi" geometry and whether it is placed at the terrain's
// height, from the place object that names it.
struct place_object_match {
    bool found = false;
    place_geometry_kind kind = place_geometry_kind::object;
    bool autoheight = false;
    bool animated = false;  // the object is one of objects_animated
    uint64 index = 0;       // in objects, or in objects_animated
};

// The first object of the place whose geometry occurs in input (A to Z
// compared without regard to case), else the first animated object; its
// type gives the kind (logging "    type = '%s'" for a known type) and its
// autoheight_override above 0, or the place's autoheight, the autoheight
// flag. An animated object gives kind object without autoheight and logs
// "additional folder = %s" with folder.
place_object_match match_place_object(const jxsimulator_scenery_place& place, const jxpath& input,
                                      const jxpath& folder);

// Converts request.input into request.output. True when the geometry file
// was written, after which geometries_converted has been raised by one. False
// when nothing was written: the file is not in the place definition, a
// geometry cannot be loaded, a texture of the file (of the object that names
// it, in a "poi" folder) is missing without continue_on_error,
// or the geometry file cannot be saved; each has its own error line, and the
// caller reports the file and ends its loop. A request without a place
// converts as an "xref" file of an empty place.
bool convert_geometry_place(const geometry_place_request& request);

// The unused-image check of an "xref" file alone, as convert_geometry_place
// makes it, for a file whose output is up to date while images of its
// folder are still to be converted: logs "  checking the images of the
// folder against geometry file '%s'..." and reports every folder image the
// file does not use (a counted error each, appended to the request's
// unreferenced image names). Nothing is written. A "...__low." file is not
// checked. False, after the counted error lines of a conversion, when the
// file cannot be loaded.
bool check_place_geometry_images(const geometry_place_request& request);

}  // namespace jx
