// patch_impexp.h: jxxglpatch_impexp, a patch of the modelling exporter's
// scene files: a triangle list with one material, its vertices interleaved
// float64 values (vertex_format_size per vertex), one attribute value per
// triangle (non-zero marks it for normal smoothing). Eight attribute slots
// say where each attribute lies in a vertex, as in the engine's patch:
//   0 position (3)   1 normal (3)   2 colour (1 to 4)   3 weights
//   4 first texture coordinates   5 second texture coordinates   6, 7 further
// A slot of size 0 is absent; an absent slot's offset is whatever the file
// gives (0 when it gives none), so code that reads a slot asks HasAttribute.
// Also the check that a patch can be read safely (CheckLayout), which the
// scene loader applies to every patch it reads; its vertex layout part is
// patch_layout.h's.
// Uses foundation (lists), reflect and the layout check (patch_layout.h).
#pragma once

#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/content/exporter/patch_layout.h"

namespace jx {

class jxtype_descriptor;

struct jxxglpatch_impexp {
    uint32 num_vertices = 0;  // as the exporter wrote it; nothing reads it
    uint32 num_faces = 0;
    jxlist<float64> vertex_list;
    jxlist<uint32> index_list;        // three vertex indices per triangle
    jxlist<uint32> face_attrib_list;  // one value per triangle
    int32 material_id = 0;  // position in the scene's material list; out of range: none
    int32 vertex_format_size = 0;
    int32 vertex_attrib_size[kImpexpAttribSlots] = {0, 0, 0, 0, 0, 0, 0, 0};
    int32 vertex_attrib_offset[kImpexpAttribSlots] = {0, 0, 0, 0, 0, 0, 0, 0};

    // Members in record order: "num_vertices", "num_faces", "material_id",
    // "vertex_format_size", "vertex_attrib_size", "vertex_attrib_offset",
    // "vertex_list", "index_list", "face_attrib_list".
    static const jxtype_descriptor* GetType();

    // vertex_list count / vertex_format_size; 0 when that size is below 1.
    uint64 GetVertexCount() const;
    // The slot holds at least `floats` values (1 or more) and they lie
    // inside a vertex. Read a slot only when this is true.
    bool HasAttribute(uint32 slot, uint32 floats) const;
    // The face's attribute; 0 beyond the end of face_attrib_list.
    uint32 GetFaceAttribute(uint64 face) const;

    // Whether every read through the patch's indices stays inside its
    // lists: every index is below the vertex count, the vertex size is at
    // least 1 and every present slot (size 1 or more; a negative size counts
    // as present) lies inside a vertex. A patch without indices is never
    // read through them and passes. num_faces is not looked at: the index
    // list decides how many triangles a patch has (the loader sets
    // num_faces from it), and a face attribute list shorter than that is no
    // fault.
    jxxglpatch_impexp_check CheckLayout() const;
};

}  // namespace jx
