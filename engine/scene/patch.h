// patch.h: jxxglpatch, vertices and triangles drawn with one material.
// Vertices are interleaved float32, vf_size floats each; eight attribute
// slots say where each attribute lies in a vertex (size and offset counted in
// floats, offset -1 for an absent slot):
//   0 position (3)   1 normal (3)   2 colour (1 to 4)   3 further (weights)
//   4 first texture coordinates (u, v)   5 second texture coordinates
//   6, 7 further
// Triangles come from index_list (three indices per face) or, when that is
// empty, from strip_index_list (0xFFFFFFFF restarts a strip).
// The attribute operations are in patch_attributes.cpp.
// Uses the vertex format (vertex_format.h) and reflect.
//
// Patches read from files are not trusted: a vf_size of 0 or less counts as
// no vertices, and an attribute whose floats do not fit inside a vertex is
// neither read nor written.
#pragma once

#include <memory>

#include "jx/scene/bounds.h"
#include "jx/foundation/jxtypes.h"
#include "jx/foundation/list.h"
#include "jx/foundation/string8.h"
#include "jx/scene/triangle_strip.h"
#include "jx/scene/vertex_format.h"

namespace jx {

class jxtype_descriptor;
class jxxglmaterial;

// Attribute slots with a fixed role.
enum jxxglpatch_slot : uint8 {
    kSlotPosition = 0,
    kSlotNormal = 1,
    kSlotColour = 2,
    kSlotWeights = 3,
    kSlotTexCoord0 = 4,
    kSlotTexCoord1 = 5,
};

// Run-time byte buffers a patch can carry; nothing here fills them.
constexpr uint32 kPatchAttachmentBuffers = 5;

// Reverses the corner order of every whole triple of a triangle list:
// (a, b, c) becomes (c, b, a). A trailing partial triple stays as it is.
void jxreverse_triangle_list(jxlist<uint32>& triangles);

class jxxglpatch {
public:
    jxxglpatch() = default;
    explicit jxxglpatch(string8u patch_name);
    // Lists, name and the shared attachment are taken over; numbers, the
    // format and the bounds copied. The new patch starts without attachment
    // buffers; the source keeps its own.
    jxxglpatch(jxxglpatch&& other) noexcept;
    // The same, after letting go of what this patch held (its attachment
    // buffers included).
    jxxglpatch& operator=(jxxglpatch&& other) noexcept;
    jxxglpatch(const jxxglpatch&) = delete;
    jxxglpatch& operator=(const jxxglpatch&) = delete;
    ~jxxglpatch() = default;

    // vertices count / vf_size; 0 when vf_size is 0 or less.
    uint64 GetVertexCount() const;
    // Whether slot's first `floats` floats lie inside a vertex (offset 0 or
    // more, offset + floats <= vf_size).
    bool SlotFits(uint32 slot, uint32 floats) const;
    // Slot 0 holds three floats that fit: positions can be read. A smaller
    // slot 0 counts as absent, so other attributes are never read as positions.
    bool HasPositions() const
    {
        return vertex_attrib_size[kSlotPosition] >= 3 && SlotFits(kSlotPosition, 3);
    }

    // Frees index_list (count and capacity 0); num_faces stays.
    void FreeIndexList() { index_list.Free(); }

    // Triangles (patch_triangles.cpp).

    // Appends the patch's triangles as index triples, each index plus base:
    // the first num_faces triples of index_list when it is not empty, else
    // the triangles of strip_index_list (a restart resets the winding, a
    // degenerate triple emits nothing and flips it). A triangle with an index
    // of the vertex count or more is skipped, with one error line per call;
    // a short index_list gives the faces it holds, with an error line.
    void AppendTriangleIndices(jxlist<uint32>& out, int32 base) const;
    // A new list filled by AppendTriangleIndices.
    jxlist<uint32> GetTriangleIndices(int32 base) const;

    // Reverses the corner order of every triangle, turning it over:
    // index_list triples (a, b, c) become (c, b, a), and every strip of
    // strip_index_list (from its start and after each restart) gets its
    // first index repeated in front, which moves its triangles to places of
    // the other parity (one index more per strip). num_faces stays.
    void ReverseWinding();

    // Maps count vertices from first (clipped to the vertex count; count
    // 0xFFFFFFFF: all from first) by the matrix in float32: positions by the
    // whole matrix, normals (slot 1) by its normal matrix
    // (jxmatrix_normal_matrix: the inverse transpose of the 3x3 part, so
    // they stay at right angles to the surface under any scale) and
    // renormalised, a normal of length 2^-23 or less becoming (0, 0, 1). The
    // corner order is not changed (jxxglgeometry::Transform does that for a
    // mirroring matrix); the patch's bounds fields are not touched
    // (geometry_transform.cpp).
    void Transform(const matrix4_float64& matrix, uint32 first, uint32 count);

    // Attributes (patch_attributes.cpp).

    // The slot's offset is 0 or more and its size 1 or more.
    bool HasVertexAttribute(uint8 slot) const;
    // The format, built first when its stride is 0.
    const jxxglvertex_format& GetVertexFormat() const;
    // Adds components zeros (1 to 4; anything else adds none) to every vertex
    // at its end and gives the slot that offset and size; rebuilds the format.
    // False, nothing changed, for a present slot, a slot beyond 7, or a patch
    // with floats but a vf_size of 0 or less.
    bool AddVertexAttribute(uint8 slot, uint8 components);
    // Takes the slot's floats out of every vertex and moves the later slots
    // down; rebuilds the format. False, nothing changed, for an absent slot or
    // one that does not fit inside a vertex.
    bool RemoveVertexAttribute(uint8 slot);
    // The vertex's position; (0, 0, 0) without readable positions or for a
    // vertex beyond the count.
    vector3_float32 GetVertexPosition(uint32 vertex) const;
    // (r, g, b, a) from slot 2: one to four floats, missing ones 0 (alpha 0
    // too for three); (0, 0, 0, 1) without a colour slot (or one of size 0,
    // or not fitting), and for a vertex beyond the count.
    vector4_float32 GetVertexColor(uint32 vertex) const;
    // Copies the slot's size floats from values into the vertex (slot 3 or
    // 5); nothing for an absent or misfit slot or a vertex beyond the count.
    template <uint8 Slot>
    void SetVertexAttribute(uint32 vertex, const float32* values)
    {
        static_assert(Slot == kSlotWeights || Slot == kSlotTexCoord1, "slots 3 and 5 have writers");
        WriteSlot(Slot, vertex, values);
    }
    // v becomes 1 - v in slot 4 of every vertex, when the slot has two or
    // more floats.
    void FlipTexCoord0V();

    // Members in record order: "num_faces", "material_id", "vf_size",
    // "vertex_attrib_size", "vertex_attrib_offset", "vertices", "index_list",
    // "strip_index_list". The name is not stored.
    static const jxtype_descriptor* GetType();

    uint32 num_faces = 0;
    jxlist<float32> vertices;
    jxlist<uint32> index_list;
    jxlist<uint32> strip_index_list;
    string8u name;
    int32 material_id = -1;
    // Not owned: element material_id of the scene's material list, set when
    // a scene is loaded or merged.
    jxxglmaterial* material = nullptr;
    int32 vf_size = 0;
    int32 vertex_attrib_size[kVertexAttribSlots] = {0, 0, 0, 0, 0, 0, 0, 0};
    int32 vertex_attrib_offset[kVertexAttribSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
    // Cache of the two slot arrays. Code that changes sizes or offsets
    // directly resets it (vertex_format.Reset()) before asking for it again.
    mutable jxxglvertex_format vertex_format;
    // The patch's own bounds: initialised, copied and moved only.
    vector3_float64 bounding_sphere_centre;
    float64 bounding_sphere_radius = -1.0;
    vector3_float64 bounding_box_min = kBoxMinInvalid;
    vector3_float64 bounding_box_max = kBoxMaxInvalid;
    // Run-time attachments: owned buffers and one shared object.
    jxlist<uint8> attachment_buffers[kPatchAttachmentBuffers];
    std::shared_ptr<void> attachment;

private:
    void CopyPlainFields(const jxxglpatch& other);
    void WriteSlot(uint32 slot, uint32 vertex, const float32* values);
};

}  // namespace jx
