// source_geometry.h: how both geometry conversions start: an exporter
// geometry file (a "tgi" scene file, or a node file of any other extension)
// loaded into the scene model, and geometries without patches removed.
// Uses foundation (paths, lists, log), content (the exporter scene), the
// scene model, the node geometry loader, normal smoothing and the run's
// counters. Lines go to the log on the tag "tvj9_cc".
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/path.h"

namespace jx {

class jxxglgeometry;
class jxxglscene;

// How the patches, references and names that a loader drops are reported:
// counted (each raises the run's error count) when the scene is the one
// written, uncounted when it only serves checks.
enum class source_drops {
    counted,
    uncounted,
};

// Whether the textures of a "tgi" scene that are not found are told: where
// no texture check follows (a "default" folder), each gives the information
// line "(material '%s': texture '%s' not found)"; place folders check their
// textures against the folder and the shared sets themselves.
enum class missing_textures {
    told,
    checked_elsewhere,
};

// Fills scene (empty) from the exporter file at path. Extension "tgi"
// (exactly, no case folding): the exporter scene is loaded, the normals of
// every geometry with a marked face are smoothed (verbose lines from
// verbose_mode 2) and the scene is converted; any other extension is read
// by load_node_geometry. False, after the counted error line "(loading '%s'
// failed. errors=%u)", when the file cannot be read or gives neither a
// geometry nor a virtual geometry. Every item the loader drops from a file
// it reads (a patch that cannot be read, holds a value that is not a number
// or has an index that names no vertex; a geometry, reference or virtual
// geometry whose matrix is not finite; a geometry nested in a node file's
// geometry; an unresolved reference; a uniform or texture entry holding a
// value that is not a number; a texture entry of an unknown channel; an item
// of an exporter scene left out for a name that 8-bit names cannot hold) is
// one error line naming the file, counted when drops is counted; the rest of
// the file is still used. A patch's triangles are the whole triples of its
// index list (or of the strip a node file gives instead), whatever face
// count the file gives.
bool load_source_geometry(const jxpath& path, jxxglscene& scene, uint32 verbose_mode, source_drops drops,
                          missing_textures textures = missing_textures::checked_elsewhere);

// Deletes every geometry without patches, each with the counted error line
// "(bad geometry '%s'. empty patch list. errors=%u)"; the last geometry of the
// list fills each emptied slot, which is examined again. Returns how many
// were removed.
uint64 remove_empty_geometries(jxlist<jxxglgeometry*>& geometries);

}  // namespace jx
