// node_geometry_loader.h: geometry files that the modelling exporter writes
// as node files (binary tgb, text tgt, enciphered package tgc) read into the
// scene model: geometries with their patches, materials with named textures
// and fixed uniforms, reference geometries and virtual geometries.
// Uses foundation (paths, files, log), reflect (the node-file reader) and the
// scene model (scene, textures registered by name). Messages go to the log on
// the tag "vorlu-exporter".
//
// The tree, looked up by the name hash of each key:
//   root       "version" int32; "geometry", "material", "geometry_reference",
//              "geometry_virtual" (repeated; each named by its own string8
//              value)
//   geometry   "id" int32, "matrix" jxmatrix4d or "m_matrix" jxmatrix4f,
//              "patch" (repeated)
//   patch      "nverts", "nfaces", "vf_size", "vf_coordsize",
//              "vf_coordoffset", optional "vf_<slot>size"/"vf_<slot>offset"
//              pairs, "materialid" (int32); "vertices" vecnfloat32;
//              "indices" or else "stripindices" (vecnuint8/16/32; in a
//              16-bit strip 0xFFFF restarts the strip)
//   material   "id" int32, optional "shader" string8, "shader_fixed_uniform"
//              {"uniform_name", optional "values" vecnfloat32} and "texture"
//              {optional "channel", "id", "name", optional "wrap" vecnuint8}
//   reference  "reference_name" string8, "reference_id" int32, matrix keys
//   virtual    matrix keys
// A required key that is missing or of another type counts one error of the
// reader and leaves the default; the count is logged once at the end. A
// patch with vertex values that do not hold its vertex layout (a vertex size
// below 1 or above the values given, or a slot outside a vertex), with an
// index (of its triangles or its strip) that is not below its vertex count,
// or that holds a value that is not a number (NaN, infinite) is dropped
// with an error line naming its geometry (patch_layout.h) and counts one
// reader error; so is a geometry, reference or virtual geometry whose matrix
// is not finite, a geometry nested in a geometry node (only the root's
// geometries are read), and a uniform whose values hold one that is not a
// number. A patch with "indices" has the whole triples of its index list as
// triangles, and a strip patch the triangles of its strip, as a triangle
// list, whatever "nfaces" says (an information line tells when the two
// differ). A reference whose geometry cannot be found is left out with an
// error line. Handed an error counter, the loader raises it once for every
// item it drops, and those lines are counted ones.
#pragma once

#include <atomic>

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/path.h"

namespace jx {

class jxxglscene;

// Results of load_node_geometry.
constexpr int32 kNodeGeometryLoaded = 1;
constexpr int32 kNodeGeometryNotFound = -1;      // "(loading geometry '%s' failed%s)"
constexpr int32 kNodeGeometryUnreadable = -2;    // "(error loading geometry '%s'%s)"
constexpr int32 kNodeGeometryEmpty = -20;        // neither geometry nor virtual geometry

// Reads the node file at path (its lower-cased extension picks the form:
// "tgt" text, "tgc" enciphered package, anything else binary) and appends
// what it holds to target (as jxxglscene::Append does). Patch material ids
// are positions in the scene's material list; materials that no patch uses
// are left out. Textures are registered in the texture cache by their
// lower-cased base name, never read. Returns one of the results above;
// target is unchanged unless the result is kNodeGeometryLoaded. With
// error_counter, every dropped item raises it: "(geometry '%s' in '%s':
// patch %u dropped, ... errors=%u)", "(geometry '%s' in '%s' dropped,
// matrix not finite. errors=%u)" (also "reference geometry" and "virtual
// geometry"), "(geometry '%s' in '%s' dropped, nested in geometry '%s'.
// errors=%u)", "(material '%s' in '%s': uniform '%s' dropped, value %u not a
// number. errors=%u)" and "(unable to resolve reference geometry '%s' id=%u
// for '%s': reference dropped. errors=%u)"; without, the same drops log
// uncounted lines.
int32 load_node_geometry(const jxpath& path, jxxglscene& target, std::atomic<uint32>* error_counter = nullptr);

}  // namespace jx
